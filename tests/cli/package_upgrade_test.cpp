/*
 * Runs tdk upgrade against e-books built in memory from a fake ELF program and a sample document,
 * then inspects the upgrade files it writes. A success writes a numbered .wsj file beside the
 * e-book, named from the identity of its document, and the number grows with each run. Refusals
 * come from the opening mode, an empty or differing upgrade password, and a limit of twenty files.
 */
#include <gtest/gtest.h>

#include "document/document_header.h"
#include "package_cli_support.h"

namespace tavlo::test {
namespace {

std::string str(const fs::path& p) { return p.string(); }

fs::path ebook(const TempDir& dir, const std::string& name, const DocumentSpec& spec) {
    // The e-book is assembled directly with buildExecutable rather than tdk pack, so these tests
    // do not depend on the pack command.
    writeFile(dir / name, buildExecutable(fakeElfProgram(), buildDocument(spec)));
    return dir / name;
}

TEST(UpgradeCommand, WritesTheNextNumberBesideTheEbook) {
    TempDir dir;
    // Mode 3 with upgrade password up123 is the state the upgrade command accepts here.
    const fs::path book = ebook(dir, "book.exe", sampleSpec(3, "up123"));
    DocumentSpec extraSpec = sampleSpec();
    extraSpec.entries.resize(1);
    extraSpec.entries[0].name = "新增章节";
    const fs::path extra = writeSample(dir, "extra.tdk", extraSpec);

    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        auto r = tdk({"upgrade", str(book), str(extra), "--password", "up123"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The sample identity is 24101530.bj. Run 1 writes 24101530-1.wsj and run 2 writes
        // 24101530-2.wsj, both in the e-book's folder.
        const fs::path written = dir / ("24101530-" + std::to_string(n) + ".wsj");
        EXPECT_EQ(r.out, "保存在：" + str(written) + "\n");
        const auto header = DocumentHeader::fromBytes(readFileRange(written, 0, DocumentHeader::kSize));
        EXPECT_TRUE(header.isUpgradeFile());
        auto info = tdk({"info", str(written)});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("kind: upgrade file"), std::string::npos);
        EXPECT_NE(info.out.find("upgrade password: yes"), std::string::npos);
    }
    // The document itself keeps its own (empty) upgrade password.
    EXPECT_NE(tdk({"info", str(extra)}).out.find("upgrade password: no"), std::string::npos);
}

TEST(UpgradeCommand, RefusalsWithThePendingMessages) {
    TempDir dir;
    const fs::path extra = writeSample(dir, "extra.tdk");
    struct Case {
        const char* name;
        fs::path ebook;
        std::string password;
        std::string message;
    };
    // Each ebook call writes its file while the array is built; book.exe stays behind and is used
    // again for the limit check below.
    const Case cases[] = {
        {"normal mode", ebook(dir, "normal.exe", sampleSpec(1, "up123")), "up123", "主文件要是只读或浏览打开模式！"},
        {"no upgrade password", ebook(dir, "nopass.exe", sampleSpec(3)), "up123", "主文件的升级密码不能为空！"},
        {"wrong password", ebook(dir, "book.exe", sampleSpec(2, "up123")), "nope", "升级文件密码与主文件密码不一致！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = tdk({"upgrade", str(c.ebook), str(extra), "--password", c.password});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // With numbers 1 to 20 taken, the next would be 21; the command refuses and never writes it.
    for (int n = 1; n <= 20; ++n) writeFile(dir / ("24101530-" + std::to_string(n) + ".wsj"), Bytes{1});
    auto full = tdk({"upgrade", str(dir / "book.exe"), str(extra), "--password", "up123"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("升级文件最多不能超过20个！"), std::string::npos) << full.err;
    EXPECT_FALSE(fs::exists(dir / "24101530-21.wsj"));
}

}  // namespace
}  // namespace tavlo::test
