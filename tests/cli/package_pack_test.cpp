/*
 * Packs sample documents into executable e-books with tdk and checks the result from outside. It
 * checks the slot table, that the e-book still runs as a program, and that it opens as a document
 * in the chosen mode and unpacks byte for byte. Each test makes a fresh temporary folder, a copy
 * of tdk to pack onto and a sample document, then runs tdk as a child process and reads its exit
 * code, output and written files. Refusals come from one case table and must leave the folder as
 * it was. The last test runs only when the desktop program is built beside tdk.
 */
#include <gtest/gtest.h>

#include "package_cli_support.h"

namespace tavlo::test {
namespace {

std::string str(const fs::path& p) { return p.string(); }

// Slot invariants of a freshly written e-book.
void expectMainSlot(const fs::path& ebook) {
    // The marker and reserved fields are checked against fixed numbers only; their meaning is not
    // asserted here.
    const DocumentSlot slot = readSlotTable(ebook).main;
    EXPECT_GE(slot.marker, 345);
    EXPECT_LE(slot.marker, 682);
    EXPECT_EQ(slot.reserved, 0);
    // The main document must end exactly at the end of the file: a 1000-byte program and a
    // 500-byte document give start 1000, length 500 and a 1500-byte file. Both terms are widened
    // to 64 bits before adding, so the sum cannot overflow.
    EXPECT_EQ(static_cast<uint64_t>(slot.start) + static_cast<uint64_t>(slot.length), fileSize(ebook));
}

TEST(PackCommand, EbookStartsAndGivesItsDocumentBack) {
    TempDir dir;
    const fs::path program = programCopy(dir);
    const fs::path doc = writeSample(dir, "book.tdk");
    auto packed = tdk({"pack", str(doc), str(dir / "book"), "--program", str(program), "--mode", "browse"});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    expectMainSlot(dir / "book");
    // The document is placed right after the bare program, so its start equals the size of the
    // copy it was packed onto.
    EXPECT_EQ(readSlotTable(dir / "book").main.start, static_cast<int32_t>(fileSize(program)));

    // The copy with a filled slot table and a document behind it still runs.
    fs::permissions(dir / "book", fs::perms::owner_all, fs::perm_options::add);
    // Owner permissions are added just above because the written file is run directly; it must
    // answer "version" exactly as tdk does.
    auto run = runProgram(str(dir / "book"), {"version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "5.5.1\n");

    // The e-book opens as a document, in the chosen mode, and unpacks.
    auto info = tdk({"info", str(dir / "book")});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("kind: executable e-book"), std::string::npos);
    EXPECT_NE(info.out.find("opening mode: browse"), std::string::npos);
    auto unpacked = tdk({"unpack", str(dir / "book"), str(dir / "out.tdk")});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    const DocumentSlot slot = readSlotTable(dir / "book").main;
    // Unpacking must give back exactly the byte range the main slot points at, nothing more.
    EXPECT_EQ(readFile(dir / "out.tdk"), readFileRange(dir / "book", slot.start, slot.length));
    auto tree = tdk({"tree", str(dir / "out.tdk")});
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find("第二章"), std::string::npos);

    // Packing the e-book again replaces its document: exactly one main
    // document behind the same bare program.
    const fs::path other = writeSample(dir, "other.tdk", sampleSpec(2));
    // Here --program is the e-book itself, so pack must use only its bare program part. The new
    // slot starts where the old one did, the first 940 bytes match the original program, and mode
    // 2 of the new document shows as read-only.
    auto again = tdk({"pack", str(other), str(dir / "book2"), "--program", str(dir / "book")});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    expectMainSlot(dir / "book2");
    const DocumentSlot slot2 = readSlotTable(dir / "book2").main;
    EXPECT_EQ(slot2.start, slot.start);
    EXPECT_EQ(readFileRange(dir / "book2", 0, 940), readFileRange(program, 0, 940));
    EXPECT_NE(tdk({"info", str(dir / "book2")}).out.find("opening mode: read-only"), std::string::npos);
}

TEST(PackCommand, RefusalsWriteNothing) {
    TempDir dir;
    const fs::path program = programCopy(dir);
    const fs::path doc = writeSample(dir, "book.tdk");

    // untouched is left empty where the target already exists and must stay: the running tdk, the
    // program copy and the locked file.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
        fs::path untouched;  // must not exist afterwards (or keep its bytes)
    };
    DocumentSpec empty = sampleSpec();
    empty.entries.clear();
    const fs::path emptyDoc = writeSample(dir, "empty.tdk", empty);
    writeFile(dir / "locked", Bytes{1, 2, 3});
    // Only the owner read bit is left, so writing the e-book over this file must be refused and
    // its three bytes kept.
    fs::permissions(dir / "locked", fs::perms::owner_read);
    writeFile(dir / "noicon.ico", Bytes(766, 0));  // not an icon file

    // Every case must be refused; a result written by any of them would also change the file count
    // checked at the end.
    const Case cases[] = {
        {"the running program itself", {"pack", str(doc), TDK_BINARY, "--program", str(program)},
         "不能生成应用程序本身，是否保存成该文件副本(.tdk)?", {}},
        {"the program built from", {"pack", str(doc), str(program), "--program", str(program)},
         "不能把电子书生成到程序文件", {}},
        {"a reader build", {"pack", str(doc), str(dir / "tdkexe.exs"), "--program", str(program)},
         "不能把电子书生成到程序文件tdkexe.exs上", dir / "tdkexe.exs"},
        {"read-only target", {"pack", str(doc), str(dir / "locked"), "--program", str(program)},
         "该文件的属性是只读或不可写！请另存一文件!", {}},
        {"empty catalogue", {"pack", str(emptyDoc), str(dir / "e1"), "--program", str(program)}, "没有数据可保存!",
         dir / "e1"},
        {"icon replacement fails", {"pack", str(doc), str(dir / "e2"), "--program", str(program), "--icon",
                                    str(dir / "noicon.ico")},
         "", dir / "e2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = tdk(c.args);
        EXPECT_EQ(r.exitCode, 1);
        // The icon case has no fixed message, so only its exit code and the missing result are
        // checked.
        if (!c.message.empty()) EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (!c.untouched.empty()) EXPECT_FALSE(fs::exists(c.untouched));
    }
    EXPECT_EQ(readFile(dir / "locked"), (Bytes{1, 2, 3}));
    // The program built from is as it was: no document behind it.
    EXPECT_FALSE(readSlotTable(program).main.present());
    // Nothing but our own files is left in the folder.
    size_t files = 0;
    // Only regular files are counted, so a directory left behind would not show in this count.
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 5u);  // program, book.tdk, empty.tdk, locked, noicon.ico
}

TEST(PackCommand, TheDesktopProgramStartsAsTheReaderOfItsDocument) {
    const fs::path tavlo = fs::path(TDK_BINARY).parent_path() / "tavlo";
    // The test is skipped, not failed, when no program named tavlo sits beside tdk.
    if (!fs::exists(tavlo)) GTEST_SKIP() << "the desktop program is not built";
    TempDir dir;
    const fs::path doc = writeSample(dir, "book.tdk");
    auto packed = tdk({"pack", str(doc), str(dir / "book"), "--program", tavlo.string()});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    expectMainSlot(dir / "book");

    // --start-probe prints the start role first. rfind at 0 checks the prefix: the bare program
    // starts as editor and the packed copy, same program, as reader.
    auto bare = runProgram(tavlo.string(), {"--start-probe"});
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_EQ(bare.out.rfind("editor\n", 0), 0u) << bare.out;
    auto book = runProgram(str(dir / "book"), {"--start-probe"});
    EXPECT_EQ(book.exitCode, 0) << book.err;
    EXPECT_EQ(book.out.rfind("reader\n", 0), 0u) << book.out;
    auto version = runProgram(str(dir / "book"), {"--version"});
    // The packed copy still answers --version with the program's own version line.
    EXPECT_EQ(version.out, "tavlo 5.5.1\n");
}

}  // namespace
}  // namespace tavlo::test
