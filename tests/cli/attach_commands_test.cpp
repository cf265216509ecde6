// tdk attach, detach and bookmark against the real binary: what they write
// reads back byte for byte, and a refusal leaves the document as it was.
#include <gtest/gtest.h>

#include "bookmarks/bookmarks.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "package/executable_package.h"
#include "store/document_session.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::RunResult;
using test::TempDir;

RunResult tdk(const std::vector<std::string>& args) {
    return test::runProgram(TDK_BINARY, args);
}

// A document with three entries, saved through the core as the program would.
fs::path makeDocument(const TempDir& dir, const std::string& name) {
    // Each document gets its own run folder for the session's scratch files. The document has
    // entries 0, 1 and 2 only, which the refusal cases rely on.
    const fs::path run = dir / ("run-" + name);
    fs::create_directories(run);
    ScratchFiles scratch{run / "t.tmp", run / "lkt.tmp", run / "mut.tmp", run / "fjt.tmp"};
    DocumentSession session = DocumentSession::createNew(scratch);
    for (const char* entry : {"第一章", "第二章", "第三章"})
        session.catalogue().myaddml(std::nullopt, AddMode::Sibling, gbk(entry), newEntryRecord({}));
    const fs::path path = dir / name;
    SaveOptions options;
    options.mode = SaveMode::SaveAs;
    session.save(path, options);
    return path;
}

// Each byte is the top 8 bits of a 32-bit linear congruential step that wraps modulo 2^32, so a
// seed always gives the same bytes. With seed 7 the first step gives 1025555898, and the first
// byte is 61.
Bytes sample(size_t size, uint32_t seed) {
    Bytes b(size);
    for (auto& v : b) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(seed >> 24);
    }
    return b;
}

// Empty on success, so EXPECT_EQ(ok(r), "") prints stderr and stdout only when a command failed.
std::string ok(const RunResult& r) {
    return r.exitCode == 0 ? "" : r.err + r.out;
}

TEST(AttachCommands, AttachedFilesReadBackAfterSavingAndEditingAgain) {
    TempDir dir;
    const fs::path doc = makeDocument(dir, "book.tdk");
    const std::string textGbk = gbk("附件的内容\r\n");
    const Bytes text(textGbk.begin(), textGbk.end());
    const Bytes binary = sample(200000, 7);  // hardly compressible
    writeFile(dir / "说明.txt", text);
    writeFile(dir / "data.bin", binary);

    // Attachments are numbered per entry in the order given: 说明.txt is 0 and data.bin is 1.
    RunResult r =
        tdk({"attach", pathToUtf8(doc), "1", pathToUtf8(dir / "说明.txt"), pathToUtf8(dir / "data.bin")});
    ASSERT_EQ(r.exitCode, 0) << ok(r);
    EXPECT_EQ(ok(tdk({"check", pathToUtf8(doc)})), "");
    r = tdk({"attachment", pathToUtf8(doc), "1", "0", "-o", pathToUtf8(dir / "out0")});
    ASSERT_EQ(r.exitCode, 0) << ok(r);
    EXPECT_EQ(readFile(dir / "out0"), text);
    // Without -o the attachment's bytes go to standard output and are compared whole against the
    // 200000 sample bytes.
    r = tdk({"attachment", pathToUtf8(doc), "1", "1"});
    EXPECT_EQ(r.out, toString(binary));

    // Once more on the saved file: the first two now come from the document.
    writeFile(dir / "third.dat", asBytes("third"));
    ASSERT_EQ(tdk({"attach", pathToUtf8(doc), "1", pathToUtf8(dir / "third.dat")}).exitCode, 0);
    // Detaching 0 shifts the rest down: data.bin becomes 0 and third.dat becomes 1, so index 2 no
    // longer exists.
    ASSERT_EQ(ok(tdk({"detach", pathToUtf8(doc), "1", "0"})), "");
    EXPECT_EQ(ok(tdk({"check", pathToUtf8(doc)})), "");
    EXPECT_EQ(tdk({"attachment", pathToUtf8(doc), "1", "0"}).out, toString(binary));
    EXPECT_EQ(tdk({"attachment", pathToUtf8(doc), "1", "1"}).out, "third");
    EXPECT_NE(tdk({"attachment", pathToUtf8(doc), "1", "2"}).exitCode, 0);
    // Other entries have none.
    EXPECT_NE(tdk({"attachment", pathToUtf8(doc), "0", "0"}).exitCode, 0);

    // --as leaves DOC alone.
    const Bytes before = readFile(doc);
    // --as writes the edited document to copy.tdk; the byte comparison below shows book.tdk is not
    // rewritten.
    ASSERT_EQ(tdk({"attach", pathToUtf8(doc), "2", pathToUtf8(dir / "third.dat"), "--as",
                   pathToUtf8(dir / "copy.tdk")})
                  .exitCode,
              0);
    EXPECT_EQ(readFile(doc), before);
    EXPECT_EQ(tdk({"attachment", pathToUtf8(dir / "copy.tdk"), "2", "0"}).out, "third");
}

TEST(AttachCommands, RefusalsLeaveTheDocumentUntouched) {
    TempDir dir;
    const fs::path doc = makeDocument(dir, "book.tdk");
    writeFile(dir / "small.txt", asBytes("small"));
    writeFile(dir / "huge.bin", asBytes("x"));
    // A file of 6291456 bytes (6 × 1024 × 1024). Attached together with small.txt, it makes the
    // whole command be refused, and neither file is added.
    fs::resize_file(dir / "huge.bin", 6291456);
    writeFile(dir / "empty.txt", {});
    const Bytes before = readFile(doc);

    struct Case {
        std::vector<std::string> args;
        std::string message;  // expected in the error output
    };
    const std::string d = pathToUtf8(doc);
    // Entries 3 and 9 do not exist, and entry 1 has no attachment for detach to remove at 0 or -1.
    const Case cases[] = {
        {{"attach", d, "1", pathToUtf8(dir / "small.txt"), pathToUtf8(dir / "huge.bin")},
         "有1个是大于6M的文件不能导入!"},
        {{"attach", d, "1", pathToUtf8(dir / "empty.txt")}, "empty"},
        {{"attach", d, "1", pathToUtf8(dir / "missing.txt")}, "no such file"},
        {{"attach", d, "3", pathToUtf8(dir / "small.txt")}, "no entry 3"},
        {{"detach", d, "1", "0"}, "请先选中要删除的附件"},
        {{"detach", d, "1", "-1"}, "请先选中要删除的附件"},
        {{"bookmark", d, "9", "on"}, "no entry 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        const RunResult r = tdk(c.args);
        // Each refusal exits with exactly 1, names its reason on stderr and leaves the file byte
        // for byte as before.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readFile(doc), before);
    }
    // A state other than on or off only has to fail; its exit code and message are not fixed.
    EXPECT_NE(tdk({"bookmark", d, "0", "maybe"}).exitCode, 0);
    EXPECT_EQ(readFile(doc), before);
}

TEST(AttachCommands, BookmarksGoIntoTheDocumentOrBesideTheEBook) {
    TempDir dir;
    const fs::path doc = makeDocument(dir, "book.tdk");
    const std::string d = pathToUtf8(doc);
    auto bookmarked = [&](const fs::path& file) { return tdk({"ls", pathToUtf8(file), "--json"}).out; };
    ASSERT_EQ(ok(tdk({"bookmark", d, "2", "on"})), "");
    EXPECT_EQ(ok(tdk({"check", d})), "");
    std::string json = bookmarked(doc);
    EXPECT_NE(json.find("\"bookmarked\": true"), std::string::npos) << json;
    ASSERT_EQ(ok(tdk({"bookmark", d, "2", "off"})), "");
    json = bookmarked(doc);
    EXPECT_EQ(json.find("\"bookmarked\": true"), std::string::npos) << json;

    // An executable e-book is never written to: its reader's side file is.
    fs::create_directories(dir / "pkg");
    DocumentFilePayload payload(doc);
    PackageRequest request;
    request.source = TDK_BINARY;
    request.runningProgram = TDK_BINARY;
    request.target = dir / "Book.exe";
    request.runDirectory = dir / "pkg";
    request.payload = &payload;
    // saveexefile packs the document into Book.exe, built from the tdk binary.
    ASSERT_EQ(saveexefile(request).status, PackageStatus::Written);
    const Bytes program = readFile(dir / "Book.exe");
    const fs::path side = dir / "book书签.ysq";

    ASSERT_EQ(ok(tdk({"bookmark", pathToUtf8(dir / "Book.exe"), "2", "on"})), "");
    ASSERT_EQ(ok(tdk({"bookmark", pathToUtf8(dir / "Book.exe"), "0", "on"})), "");
    // The side file holds the bookmarked entry indexes in ascending order, though entry 2 was
    // marked first.
    EXPECT_EQ(readBookmarkSideFile(side), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(readFile(dir / "Book.exe"), program);
    ASSERT_EQ(ok(tdk({"bookmark", pathToUtf8(dir / "Book.exe"), "0", "off"})), "");
    ASSERT_EQ(ok(tdk({"bookmark", pathToUtf8(dir / "Book.exe"), "2", "off"})), "");
    EXPECT_FALSE(fs::exists(side));  // none left: the side file goes
    EXPECT_EQ(readFile(dir / "Book.exe"), program);
}

}  // namespace
}  // namespace tavlo
