// tdk stats: entries and characters of the text pages.
#include <gtest/gtest.h>

#include "cli/cli_fixtures.h"

namespace tavlo::test {
namespace {

TEST(TdkStats, CountsTheTextPages) {
    TempDir dir;
    DocumentSpec spec;
    // The plain page keeps its CRLF line break. Together with the rich page it gives the 12
    // characters expected below.
    const std::string plain = gbk("纯文本\r\n第二行");
    const std::string rtf = richEditRtf(gbk("富文本ab"));
    spec.entries = {EntrySpec{.name = "纯文本", .page = Bytes(plain.begin(), plain.end()), .plainText = true},
                    EntrySpec{.name = "富文本", .page = Bytes(rtf.begin(), rtf.end())},
                    EntrySpec{.name = "图片", .pageKind = 11, .page = toBytes("JPEGDATA")}};
    const std::string path = writeDocument(dir, buildDocument(spec));

    RunResult r = tdk({"stats", path, "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The JSON is compared as an exact string, so key order and spacing are part of the output
    // format.
    EXPECT_EQ(r.out, "{\"entries\": 3, \"textPages\": 2, \"characters\": 12, \"unreadablePages\": 0}\n");
    r = tdk({"stats", path});
    EXPECT_EQ(r.out, "文书总目录数：3\n文书总字数：12\n");
    // A missing document file gives a nonzero exit code.
    EXPECT_NE(tdk({"stats", dir.path().string() + "/none.tdk"}).exitCode, 0);
}

}  // namespace
}  // namespace tavlo::test
