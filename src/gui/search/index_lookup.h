#pragma once
// The rules of the index tab over GBK entry names: the sorted order of the
// list, the incremental selection while typing, which entry a listed name
// stands for, and the next duplicated name.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::search {

// Entry indices in list order: names compared byte by byte with ASCII
// letters in upper case (GB2312 characters then follow their pinyin); equal
// names keep their catalogue order.
std::vector<size_t> indexListOrder(const std::vector<std::string>& namesGbk);

// The list position to select for a typed key (GBK, trimmed, upper-cased):
// the first item whose name starts with the longest prefix of the key that
// any item starts with; with pinyin, an item's pinyin-initials form counts
// too. Nothing when the key is empty or not even its first byte matches.
std::optional<size_t> prefixSelection(const std::vector<std::string>& listedGbk, std::string_view keyGbkUpper,
                                      bool pinyin);

// The entry a list position stands for: with k items directly above it
// carrying the same name, the (k+1)-th entry of that name in catalogue order.
std::optional<size_t> entryOfListed(const std::vector<std::string>& listedGbk, size_t position,
                                    const std::vector<std::string>& namesGbk);

// The next duplicated name from position on: the second item of the first
// pair of equal neighbours after it, else of the first such pair from the
// top up to it. Nothing when no two neighbours are equal.
std::optional<size_t> nextDuplicate(const std::vector<std::string>& listedGbk, size_t position);

}  // namespace tavlo::search
