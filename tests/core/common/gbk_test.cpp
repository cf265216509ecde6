#include "common/gbk.h"

#include <gtest/gtest.h>

namespace tavlo {

TEST(Gbk, RoundTripsChineseText) {
    const std::string utf8 = "欢迎使用Tavlo文书";
    std::string g = utf8ToGbk(utf8);
    EXPECT_EQ(g, std::string("\xBB\xB6\xD3\xAD\xCA\xB9\xD3\xC3Tavlo\xCE\xC4\xCA\xE9"));
    EXPECT_EQ(gbkToUtf8(g), utf8);
}

TEST(Gbk, UnencodableAndInvalidInputNeverFails) {
    EXPECT_EQ(utf8ToGbk("a😀b"), "a?b");
    EXPECT_EQ(utf8ToGbk(std::string("a\xFF" "b")), "a?b");
    // A lone lead byte at the end, and a lead byte before an ASCII byte.
    EXPECT_EQ(gbkToUtf8(std::string("ab\xD6")), "ab\xEF\xBF\xBD");
    EXPECT_EQ(gbkToUtf8(std::string("\xD6" "\n")), "\xEF\xBF\xBD" "\n");
}

TEST(Gbk, CountsAndTruncatesWithoutSplittingCharacters) {
    std::string g = utf8ToGbk("中文ab");
    EXPECT_EQ(gbkCharCount(g), 4u);
    EXPECT_EQ(gbkTruncate(g, 3), utf8ToGbk("中"));
    EXPECT_EQ(gbkTruncate(g, 5), utf8ToGbk("中文a"));
    EXPECT_EQ(gbkTruncate(g, 100), g);
}

}  // namespace tavlo
