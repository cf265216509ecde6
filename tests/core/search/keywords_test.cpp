/*
 * Tests keyword handling: splitting the typed text at '+' into at most ten keywords, matching that
 * needs every keyword with optional ASCII case folding, locating the first hit, cutting a snippet
 * around it, and trimming and ASCII case helpers.
 */
#include "search/keywords.h"

#include <gtest/gtest.h>

namespace tavlo::search {
namespace {

using Words = std::vector<std::string>;

TEST(Keywords, SplitAtPlusKeepsTheRestInTheTenthKeyword) {
    struct Case {
        const char* typed;
        Words expected;
    };
    // A final empty piece is dropped, as in "a+", but leading and inner empty pieces stay. Spaces
    // are kept, not trimmed.
    const Case cases[] = {
        {"abc", {"abc"}},
        {"中文+english", {"中文", "english"}},
        {"a+b+c+d+e+f+g+h+i+j+k", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j+k"}},
        {"a+b+c+d+e+f+g+h+i+j", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
        {"a+", {"a"}},
        {"a++b", {"a", "", "b"}},
        {"+a", {"", "a"}},
        {" a + b", {" a ", " b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(splitKeywords(c.typed), c.expected);
    }
}

TEST(Keywords, MatcherNeedsEveryKeyword) {
    struct Case {
        const char* typed;
        const char* text;
        bool anyCase;
        bool expected;
    };
    // An empty keyword matches any text, so "a++b" needs only 'a' and 'b'.
    const Case cases[] = {
        {"苹果+香蕉", "我有苹果，也有香蕉。", true, true},
        {"苹果+香蕉", "我只有苹果。", true, false},
        {"Apple+BANANA", "an apple and a banana", true, true},
        {"Apple", "an apple", false, false},
        {"apple", "an apple", false, true},
        {"ÄPFEL", "äpfel", true, false},  // only ASCII letters change case
        {"a++b", "ab", true, true},
        {"a+b+c+d+e+f+g+h+i+j+k", "abcdefghi j k", true, false},
        {"a+b+c+d+e+f+g+h+i+j+k", "abcdefghi j+k", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + c.text);
        std::string scratch;
        // The matcher writes into the caller's scratch string rather than allocating its own.
        EXPECT_EQ(KeywordMatcher(c.typed, c.anyCase).matches(c.text, scratch), c.expected);
    }
}

TEST(Keywords, FirstHitAndSnippet) {
    const KeywordMatcher matcher("WORLD+hello", true);
    const std::string text = "Say\r\nhello,\tbig world! And more text follows here";
    const auto hit = matcher.firstHit(text);
    ASSERT_TRUE(hit);
    // The hit is the first keyword, "WORLD", found as "world", even though "hello" comes earlier
    // in the text.
    EXPECT_EQ(text.substr(hit->first, hit->second), "world");
    // Takes 6 characters before the hit and 4 after it. The tab in "hello,\tbig" shows as a space,
    // which gives ", big world! An".
    EXPECT_EQ(snippetAround(text, hit->first, hit->second, 6, 4), ", big world! An");
    // Characters, not bytes: a snippet never cuts a Chinese character.
    const std::string chinese = "一二三四五六七八九十";
    // The position and length are bytes: 五 starts at byte 12 and is 3 bytes long. The counts are
    // characters, so 2 before and 1 after give 三四五六.
    EXPECT_EQ(snippetAround(chinese, chinese.find("五"), 3, 2, 1), "三四五六");
}

TEST(Keywords, TrimmingAndCase) {
    // Trimming removes whitespace at the front and the control character \x01 at the end.
    EXPECT_EQ(trimmedText(" \t\r\n a b \x01"), "a b");
    EXPECT_EQ(asciiUpper("zg中ä"), "ZG中ä");
    EXPECT_EQ(asciiLower("ZG中Ä"), "zg中Ä");
}

}  // namespace
}  // namespace tavlo::search
