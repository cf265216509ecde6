#pragma once
// Catalogues written as "A|.A1|..A1a|B" (one dot per depth level). Every
// record carries a unique marker in pageOffset and the fixture remembers which
// name each marker belongs to, so a record that drifted from its node shows.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "catalogue/catalogue.h"

namespace tavlo::test {

class MarkedCatalogue {
public:
    explicit MarkedCatalogue(const std::string& shape) {
        std::vector<CatalogueNode> nodes;
        std::vector<CatalogueEntry> records;
        size_t pos = 0;
        while (!shape.empty() && pos <= shape.size()) {
            size_t end = shape.find('|', pos);
            if (end == std::string::npos) end = shape.size();
            std::string item = shape.substr(pos, end - pos);
            size_t dots = item.find_first_not_of('.');
            nodes.push_back({static_cast<int>(dots), item.substr(dots)});
            records.push_back(record(item.substr(dots)));
            pos = end + 1;
        }
        cat = Catalogue(CatalogueTree(nodes), records);
    }

    // A record for a new node named name, with a fresh marker.
    CatalogueEntry record(std::string_view name, CatalogueEntry base = {}) {
        base.pageOffset = m_next++;
        m_names[base.pageOffset] = std::string(name);
        return base;
    }
    void renamed(size_t index) { m_names[cat.entry(index).pageOffset] = cat.name(index); }

    std::string shape() const {
        std::string out;
        for (size_t i = 0; i < cat.size(); ++i) {
            if (i) out += '|';
            out.append(static_cast<size_t>(cat.tree().depth(i)), '.');
            out += cat.name(i);
        }
        return out;
    }

    // Well-formed pre-order list and record i still belongs to node i.
    ::testing::AssertionResult aligned() const {
        if (cat.entries().size() != cat.size())
            return ::testing::AssertionFailure() << "record count differs";
        for (size_t i = 0; i < cat.size(); ++i) {
            const int d = cat.tree().depth(i);
            if (d < 0 || d > (i == 0 ? 0 : cat.tree().depth(i - 1) + 1))
                return ::testing::AssertionFailure() << "bad depth at " << i;
            auto it = m_names.find(cat.entry(i).pageOffset);
            if (it == m_names.end() || it->second != cat.name(i))
                return ::testing::AssertionFailure()
                       << "record " << i << " does not belong to " << cat.name(i);
        }
        return ::testing::AssertionSuccess();
    }

    Catalogue cat;

private:
    int32_t m_next = 1;
    std::map<int32_t, std::string> m_names;
};

}  // namespace tavlo::test
