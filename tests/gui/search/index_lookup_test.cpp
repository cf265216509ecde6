// The index tab's rules over GBK names: list order, the longest-prefix
// selection, which entry a listed name stands for, the next duplicate.

#include <gtest/gtest.h>

#include "common/gbk.h"
#include "index_lookup.h"

namespace tavlo::search {
namespace {

// Converts each UTF-8 literal to GBK, the encoding every lookup function here takes, keeping the
// given order.
std::vector<std::string> gbkNames(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* name : utf8) out.push_back(utf8ToGbk(name));
    return out;
}

// "Alpha"(2) and "ALPHA"(5) compare equal and keep tree order, then "beta"(1); the double-byte
// names follow, "阿"(3) before both "中国" entries (0, then 4).
TEST(IndexLookup, OrderIgnoresAsciiCaseAndKeepsEqualNamesInTreeOrder) {
    const auto names = gbkNames({"中国", "beta", "Alpha", "阿", "中国", "ALPHA"});
    EXPECT_EQ(indexListOrder(names), (std::vector<size_t>{2, 5, 1, 3, 0, 4}));
}

TEST(IndexLookup, LongestPrefixWins) {
    const auto listed = gbkNames({"ABC", "ABD", "B中国", "中国人", "中文"});
    struct Case {
        const char* key;  // upper case, as typed after trimming
        bool pinyin;
        std::optional<size_t> row;
    };
    // "ABX" shares "AB" with rows 0 and 1 and the first row wins; "中X" matches rows 3 and 4
    // through "中", giving 3; with pinyin, "ZG", "ZW" and "BZ" match initials ("中国人", "中文", "B中国"),
    // and a typed "中" still matches as written.
    const Case cases[] = {
        {"ABD", false, 1},
        {"ABX", false, 0},
        {"X", false, std::nullopt},
        {"", false, std::nullopt},
        {"中国", false, 3},
        {"中X", false, 3},
        {"ZG", false, std::nullopt},
        {"ZG", true, 3},
        {"ZW", true, 4},
        {"BZ", true, 2},
        {"中", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.pinyin ? " pinyin" : ""));
        EXPECT_EQ(prefixSelection(listed, utf8ToGbk(c.key), c.pinyin), c.row);
    }
}

// Listed rows 1 to 3 are the first, second and third "甲" in tree order, so entries 0, 2 and 4; a
// row past the end gives none.
TEST(IndexLookup, EqualNamesStandForTheirEntriesInTreeOrder) {
    const auto names = gbkNames({"甲", "乙", "甲", "丙", "甲"});
    const auto listed = gbkNames({"丙", "甲", "甲", "甲", "乙"});
    EXPECT_EQ(entryOfListed(listed, 1, names), 0u);
    EXPECT_EQ(entryOfListed(listed, 2, names), 2u);
    EXPECT_EQ(entryOfListed(listed, 3, names), 4u);
    EXPECT_EQ(entryOfListed(listed, 0, names), 3u);
    EXPECT_EQ(entryOfListed(listed, 5, names), std::nullopt);
}

TEST(IndexLookup, NextDuplicateGoesOnThenWrapsToTheTop) {
    const auto listed = gbkNames({"a", "a", "b", "c", "c", "d"});
    struct Case {
        size_t from;
        std::optional<size_t> next;
    };
    // The answer is the next row after from whose name equals the row above it: from 1 that is row
    // 4, and from 4 or 5 the search wraps to row 1.
    for (const Case c : {Case{0, 1}, Case{1, 4}, Case{3, 4}, Case{4, 1}, Case{5, 1}}) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(nextDuplicate(listed, c.from), c.next);
    }
    // No equal neighbours, or no rows at all, gives none.
    EXPECT_EQ(nextDuplicate(gbkNames({"a", "b", "c"}), 1), std::nullopt);
    EXPECT_EQ(nextDuplicate({}, 0), std::nullopt);
}

}  // namespace
}  // namespace tavlo::search
