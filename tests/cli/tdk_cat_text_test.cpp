// tdk cat --text: a text page as UTF-8 plain text.
#include <gtest/gtest.h>

#include "cli/cli_fixtures.h"
#include "core/richtext/rtf_fixtures.h"

namespace tavlo::test {
namespace {

// Drops every carriage return, so "a\r\nb" becomes "a\nb"; the text fixture is compared in this
// form.
std::string lf(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

TEST(TdkCatText, PrintsRichAndPlainTextPagesAsUtf8) {
    TempDir dir;
    DocumentSpec spec;
    const std::string rtf = readRtfFixture("richedit_sample.rtf");
    EntrySpec rich{.name = "富文本", .page = Bytes(rtf.begin(), rtf.end())};
    const std::string plain = gbk("纯文本\r\n第二行");
    EntrySpec plainPage{.name = "纯文本", .page = Bytes(plain.begin(), plain.end()), .plainText = true};
    EntrySpec picture{.name = "图片", .pageKind = 11, .page = toBytes("JPEGDATA")};
    spec.entries = {rich, plainPage, picture};
    const std::string path = writeDocument(dir, buildDocument(spec));

    RunResult r = tdk({"cat", path, "0", "--text"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The rich page must print the fixture's text, with CRLF reduced to LF, converted from GBK to
    // UTF-8.
    EXPECT_EQ(r.out, gbkToUtf8(lf(readRtfFixture("richedit_sample.txt"))));

    r = tdk({"cat", path, "1", "--text"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The plain page, stored as GBK with CRLF, comes out as UTF-8 lines ending in LF, with a
    // newline added after the last line.
    EXPECT_EQ(r.out, "纯文本\n第二行\n");

    // The picture page and the links part have no text form. Both fail, and stdout stays empty.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"cat", path, "2", "--text"},
                                                 {"cat", path, "0", "--part", "links", "--text"}}) {
        r = tdk(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace tavlo::test
