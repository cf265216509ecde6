// tdk export-epub: books of the test documents that the checker accepts, open
// passwords as the other reading commands take them, and refusals that leave
// no book behind.
#include <gtest/gtest.h>

#include "cli_fixtures.h"
#include "store/document_reader.h"
#include "support/epub_book.h"

using namespace tavlo;
using namespace tavlo::test;

namespace {

// Printed alone on stderr when the open password is missing or wrong.
const std::string kWrongPassword = "输入密码错误!!!";

// No book and no part of one is left under OUT.
void expectNoBook(const fs::path& out) {
    EXPECT_FALSE(fs::exists(out));
    // The part file is OUT with .tvpart appended, such as book.epub.tvpart; it must be gone after
    // a refusal as well.
    fs::path part = out;
    part += ".tvpart";
    EXPECT_FALSE(fs::exists(part));
}

}  // namespace

TEST(TdkExportEpub, TestDocumentsBecomeValidBooks) {
    TempDir dir;
    const fs::path sample = dir / "sample.tdk";
    // The sample comes from a separate program of the build, so this covers the document actually
    // shipped.
    const RunResult made = runProgram(MAKE_SAMPLE_BINARY, {sample.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    struct Case {
        std::string name;
        fs::path document;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {"shipped sample", sample, "8 页，2 张图片，1 页无法在电子书中显示"},
        {"inspector document", writeDocument(dir, buildDocument(inspectorSpec()), "inspect.tdk"),
         "6 页，0 张图片，2 页无法在电子书中显示"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / (c.name + ".epub");
        const RunResult r = tdk({"export-epub", c.document.string(), out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The summary line counts pages and pictures, and the pages the e-book cannot show; its
        // exact words are matched.
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        const auto entries = readBook(out);
        ASSERT_TRUE(entries);
        // An EPUB container must list mimetype as its first entry.
        EXPECT_EQ(entries->front().name, "mimetype");
        // Without epubcheck the structural checks still run for every case; the skip is reported
        // only after the loop.
        if (!epubCheckAvailable()) continue;
        const RunResult check = epubCheck(out);
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
    if (!epubCheckAvailable()) GTEST_SKIP() << "epubcheck is not installed: books written but not checked";
}

TEST(TdkExportEpub, OpenPasswordIsTakenLikeTheOtherCommands) {
    DocumentSpec spec = inspectorSpec();
    spec.openPassword = gbk("密码12");
    TempDir dir;
    const std::string path = writeDocument(dir, buildDocument(spec));
    const fs::path out = dir / "book.epub";
    struct Case {
        std::vector<std::string> extra;
        int exitCode;
    };
    // Cases run in order: no password, a wrong one that is a prefix of the right one, then the
    // right one. The failing cases come first so that expectNoBook never sees the book the last
    // case writes to the same path.
    for (const Case& c : {Case{{}, 1}, Case{{"--password", "密码1"}, 1}, Case{{"--password", "密码12"}, 0}}) {
        SCOPED_TRACE(c.extra.size());
        std::vector<std::string> args = {"export-epub", path, out.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = tdk(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode != 0) {
            EXPECT_EQ(r.err, kWrongPassword + "\n");
            expectNoBook(out);
        } else {
            EXPECT_TRUE(readBook(out));
        }
    }
}

TEST(TdkExportEpub, DamagedDocumentsAreRefusedInChinese) {
    TempDir dir;
    const Bytes good = buildDocument(inspectorSpec());
    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    Bytes tampered = good;
    // One bit is flipped inside the sealed file, with no checksum restamp.
    tampered[300] ^= 1;
    // A file cut to its first 600 bytes is reported with the tamper message, the same as a changed
    // byte.
    const std::vector<Case> cases = {
        {"not a document", toBytes("garbage"), "文书文件已损坏，无法导出电子书。"},
        {"cut short", Bytes(good.begin(), good.begin() + 600), "文件已被非法改法！"},
        {"changed after sealing", tampered, "文件已被非法改法！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeDocument(dir, c.bytes, "bad.tdk");
        const fs::path out = dir / "bad.epub";
        const RunResult r = tdk({"export-epub", path, out.string()});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        // rfind at position 0 checks that stderr starts with the message and leaves room for
        // anything after it.
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        expectNoBook(out);
    }
    // A page whose compressed data is damaged under an intact checksum.
    {
        DocumentSpec spec = inspectorSpec();
        EntrySpec broken;
        broken.name = "坏页";
        std::string letters;
        // Pattern bytes are mapped onto letters a to z, so byte 27 becomes 'b', giving a
        // 3000-letter page.
        for (const uint8_t b : patternBytes(3000, 5)) letters += static_cast<char>('a' + b % 26);
        broken.page = toBytes(richEditRtf(letters));
        spec.entries.push_back(broken);
        Bytes file = buildDocument(spec);
        const std::string path = writeDocument(dir, file, "page.tdk");
        const Document intact = openDocument(path);
        // The damaged entry is the last one. Its item starts at the page section base plus the
        // entry's own offset, both read from an intact open of the same file.
        const size_t at = intact.bases.page + static_cast<size_t>(intact.entries.back().pageOffset);
        // Bytes 8 to 39 of that item are XORed with 0x5A and the checksum is then restamped. The
        // file passes its seal, and only decoding that page fails.
        for (size_t i = 8; i < 40; ++i) file[at + i] ^= 0x5A;
        stampChecksum(file);
        // Rewritten under the same name, so path now points at the damaged file.
        writeDocument(dir, file, "page.tdk");
        const fs::path out = dir / "page.epub";
        const RunResult r = tdk({"export-epub", path, out.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind("目录“坏页”的页面数据已损坏，无法导出电子书。", 0), 0u) << r.err;
        expectNoBook(out);
    }
    // A book already there stays as it was when the export fails.
    const fs::path kept = dir / "kept.epub";
    // An existing file at the target must keep its bytes when the export is refused.
    writeFile(kept, asBytes("older book"));
    const RunResult r = tdk({"export-epub", writeDocument(dir, toBytes("garbage"), "g.tdk"), kept.string()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(toString(readFile(kept)), "older book");
    // An empty catalogue has nothing to export.
    const RunResult empty = tdk({"export-epub", writeDocument(dir, buildDocument(DocumentSpec{}), "e.tdk"),
                                 (dir / "e.epub").string()});
    // A default DocumentSpec has no entries, so there is nothing to export and no book may appear.
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.err, "没数据可导出!\n");
    expectNoBook(dir / "e.epub");
}
