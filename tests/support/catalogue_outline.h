#pragma once
// The small catalogues many tests start from, written as an outline: names
// (UTF-8) with their depths in tree order, each added as a new entry.

#include <initializer_list>
#include <utility>

#include "catalogue/catalogue.h"
#include "common/gbk.h"

namespace tavlo::test {

inline void addOutline(Catalogue& cat, std::initializer_list<std::pair<const char*, int>> outline) {
    const CatalogueEntry record = newEntryRecord({});
    std::vector<int> depths;
    for (const auto& [name, depth] : outline) {
        const size_t count = depths.size();
        if (count == 0) {
            cat.myaddml(std::nullopt, AddMode::Sibling, utf8ToGbk(name), record);
        } else if (depth > depths.back()) {
            cat.myaddml(count - 1, AddMode::Child, utf8ToGbk(name), record);
        } else {
            // After the whole sub-tree of the last entry at this depth.
            size_t sibling = count - 1;
            while (depths[sibling] != depth) --sibling;
            cat.myaddml(sibling, AddMode::Sibling, utf8ToGbk(name), record);
        }
        depths.push_back(depth);
    }
}

}  // namespace tavlo::test
