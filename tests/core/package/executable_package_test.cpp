/*
 * Tests the packaging step, which writes a document behind a copy of a program to make an e-book,
 * and the extraction of embedded documents back out of such files. The Packaging fixture builds a
 * PackageRequest around a DocumentFilePayload in a fresh temporary directory and calls
 * saveexefile. Each test then reads the main document slot and slot table of the output to check
 * which source bytes were kept, where the document was appended and that the run directory holds
 * no scratch files. Program images come from plainProgram, shippedProgram and the ELF and PE
 * builders in program_images.h.
 */
#include "package/executable_package.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/file_io.h"
#include "core/package/program_images.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

// A program of no known format with its slot table bytes zero.
Bytes plainProgram(size_t size = 3000) {
    Bytes b(size);
    // The fill i*7+1 wraps modulo 256, so byte 36 holds 253; content that depends on position
    // makes any shifted or dropped byte show up in the comparisons below.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    // Clears bytes 940 to 1009, the range that writeSlotTable and readSlotTable use, so the table
    // starts all zero whatever the fill put there.
    std::fill(b.begin() + 940, b.begin() + 1010, 0);
    return b;
}

// A shipped program: image, blobs and help document behind it, slots filled.
Bytes shippedProgram() {
    Bytes b = plainProgram(2048);
    SlotTable table;
    // Layout for the 2048-byte program: word blob at 2048..2347, excel blob at 2348..2547, skin
    // pack at 2548..2647 and help document at 2648..7647, which gives a total of 7648 bytes. Each
    // blob has its own fill byte, so a mix-up between blobs shows.
    table.word = {2048, 300};
    b.resize(2048 + 300, 0x57);
    table.excel = {static_cast<int32_t>(b.size()), 200};
    b.resize(b.size() + 200, 0x58);
    table.skinPack = {static_cast<int32_t>(b.size()), 100};
    b.resize(b.size() + 100, 0x59);
    const Bytes help = test::fakeDocument(5000, 77);
    // The help slot fields are marker, start, reserved and length. A marker of 400 lies inside the
    // 345..682 range that the packager is expected to write for the main slot.
    table.help = {400, static_cast<int32_t>(b.size()), 0, static_cast<int32_t>(help.size())};
    appendBytes(b, help);
    // The table is written last, once every offset is final, into bytes 940..1009 of the program
    // part.
    writeSlotTable(b, table);
    return b;
}

// runningProgram is always dir/"tavlo", so a test that writes that file controls both the fallback
// for a missing source and the check that refuses to overwrite the running program.
class Packaging : public ::testing::Test {
protected:
    PackageResult pack(const fs::path& source, const fs::path& document, const fs::path& target,
                       std::optional<fs::path> icon = std::nullopt) {
        // The request stores only a pointer to this local payload, so the request must not outlive
        // the call to saveexefile.
        DocumentFilePayload payload(document);
        PackageRequest request;
        request.source = source;
        request.runningProgram = dir / "tavlo";
        request.target = target;
        request.runDirectory = dir / "run";
        request.payload = &payload;
        request.iconFile = icon;
        return saveexefile(request);
    }
    std::vector<fs::path> runDirFiles() {
        std::vector<fs::path> files;
        std::error_code ec;
        // The error_code overload yields an empty list when the run directory was never created,
        // instead of throwing. Only file names are kept, so results compare with plain names such
        // as "tavlo1".
        for (auto& e : fs::directory_iterator(dir / "run", ec)) files.push_back(e.path().filename());
        return files;
    }

    TempDir dir;
};

// Bytes outside the main document slot.
Bytes withoutMainSlot(Bytes b) {
    // Zeroes the 16 bytes 940..955, the four 32-bit fields of the main slot, so comparisons ignore
    // the one slot that packaging rewrites. The parameter is taken by value, so the caller's
    // buffer stays unchanged.
    std::fill(b.begin() + 940, b.begin() + 956, 0);
    return b;
}

TEST_F(Packaging, SlotInvariantsAndPackagingAnEbookAgain) {
    const Bytes shipped = shippedProgram();
    writeFile(dir / "tavlo", shipped);
    const Bytes doc1 = test::fakeDocument(2 * kPackageChunkSize, 1);  // an exact multiple of the chunk
    const Bytes doc2 = test::fakeDocument(12345, 2);
    writeFile(dir / "a.tdk", doc1);
    writeFile(dir / "b.tdk", doc2);

    auto first = pack(dir / "tavlo", dir / "a.tdk", dir / "one.exe");
    ASSERT_EQ(first.status, PackageStatus::Written) << first.message;
    const Bytes one = readFile(dir / "one.exe");
    const DocumentSlot slot = readDocumentSlot(one, kMainDocumentSlot);
    EXPECT_GE(slot.marker, 345);
    EXPECT_LE(slot.marker, 682);
    EXPECT_EQ(slot.reserved, 0);
    // The document starts right where the 7648-byte shipped program ends, and start plus length
    // reaches the end of the file, so the document is the last thing in the file.
    EXPECT_EQ(slot.start, static_cast<int32_t>(shipped.size()));
    EXPECT_EQ(static_cast<uint64_t>(slot.start) + slot.length, one.size());
    EXPECT_EQ(Bytes(one.begin() + slot.start, one.end()), doc1);
    // The shipped program's empty main slot may hold any marker; the rest is kept.
    EXPECT_EQ(withoutMainSlot(Bytes(one.begin(), one.begin() + slot.start)), withoutMainSlot(shipped));
    EXPECT_TRUE(fs::status(dir / "one.exe").permissions() == fs::status(dir / "tavlo").permissions());

    // Packaging the e-book again replaces its document: one main document,
    // help document and blobs byte for byte the same.
    auto second = pack(dir / "one.exe", dir / "b.tdk", dir / "two.exe");
    ASSERT_EQ(second.status, PackageStatus::Written) << second.message;
    const Bytes two = readFile(dir / "two.exe");
    EXPECT_EQ(two.size(), shipped.size() + doc2.size());
    EXPECT_EQ(withoutMainSlot(Bytes(two.begin(), two.begin() + shipped.size())), withoutMainSlot(shipped));
    const SlotTable before = readSlotTable(shipped), after = readSlotTable(two);
    EXPECT_EQ(std::tie(after.help.marker, after.help.start, after.help.length, after.word.offset, after.word.length,
                       after.excel.offset, after.skinPack.length),
              std::tie(before.help.marker, before.help.start, before.help.length, before.word.offset,
                       before.word.length, before.excel.offset, before.skinPack.length));

    // The return value is the number of bytes written, which here equals the size of the document.
    EXPECT_EQ(extractEmbeddedDocument(dir / "two.exe", kMainDocumentSlot, dir / "out.tdk"), doc2.size());
    EXPECT_EQ(readFile(dir / "out.tdk"), doc2);
    extractEmbeddedDocument(dir / "two.exe", kHelpDocumentSlot, dir / "help.tdk");
    // The help document is rebuilt with the same size and seed that shippedProgram used.
    EXPECT_EQ(readFile(dir / "help.tdk"), test::fakeDocument(5000, 77));
    // Nothing is left in the run directory.
    EXPECT_TRUE(runDirFiles().empty());
}

TEST_F(Packaging, HowMuchOfTheSourceIsKept) {
    struct Case {
        const char* name;
        DocumentSlot slot;
        size_t kept;  // bytes of the source in front of the new document
        bool beyondEnd;
    };
    const size_t size = 3000;
    // With a 3000-byte source and a 700-byte document, the outputs are as follows. A fresh program
    // or a marker of 256 gives 3700 bytes. An e-book with start 2000 gives 2700 bytes. A start of
    // 9000 lies past the end, so all 3000 bytes are kept and sourceStartBeyondEnd is set.
    const Case cases[] = {
        {"fresh program (start 0)", {0, 0, 0, 0}, size, false},
        {"marker 256 counts as empty", {256, 2000, 0, 1000}, size, false},
        {"e-book: only the bare program", {400, 2000, 0, 1000}, 2000, false},
        {"start beyond the end: up to the end", {400, 9000, 0, 1000}, size, true},
    };
    writeFile(dir / "d.tdk", test::fakeDocument(700, 5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes source = plainProgram(size);
        // Only the main slot fields are overwritten; the rest of the fill pattern stays.
        writeDocumentSlot(source, kMainDocumentSlot, c.slot);
        writeFile(dir / "src", source);
        auto result = pack(dir / "src", dir / "d.tdk", dir / "out.exe");
        ASSERT_EQ(result.status, PackageStatus::Written);
        EXPECT_EQ(result.sourceStartBeyondEnd, c.beyondEnd);
        const Bytes out = readFile(dir / "out.exe");
        ASSERT_EQ(out.size(), c.kept + 700);
        EXPECT_EQ(withoutMainSlot(Bytes(out.begin(), out.begin() + c.kept)),
                  withoutMainSlot(Bytes(source.begin(), source.begin() + c.kept)));
        // The new main slot always begins right after the kept source bytes.
        EXPECT_EQ(readDocumentSlot(out, kMainDocumentSlot).start, static_cast<int32_t>(c.kept));
    }
}

TEST_F(Packaging, RefusalsLeaveTheTargetAlone) {
    writeFile(dir / "tavlo", plainProgram());
    writeFile(dir / "d.tdk", test::fakeDocument(500, 1));

    auto self = pack(dir / "tavlo", dir / "d.tdk", dir / "tavlo");
    EXPECT_EQ(self.status, PackageStatus::TargetIsRunningProgram);
    EXPECT_EQ(self.message, "不能生成应用程序本身，是否保存成该文件副本(.tdk)?");
    // This is the copy name offered with the refusal: the extension becomes .tdk.
    EXPECT_EQ(tdkCopyPath(dir / "book.exe"), dir / "book.tdk");
    EXPECT_EQ(readFile(dir / "tavlo"), plainProgram());

    writeFile(dir / "locked.exe", Bytes{1, 2, 3});
    fs::permissions(dir / "locked.exe", fs::perms::owner_read | fs::perms::group_read);
    auto locked = pack(dir / "tavlo", dir / "d.tdk", dir / "locked.exe");
    EXPECT_EQ(locked.status, PackageStatus::TargetReadOnly);
    EXPECT_EQ(locked.message, "该文件的属性是只读或不可写！请另存一文件!");
    EXPECT_EQ(readFile(dir / "locked.exe"), (Bytes{1, 2, 3}));

    // A missing source falls back to the running program.
    auto fallback = pack(dir / "no-such-program", dir / "d.tdk", dir / "ok.exe");
    EXPECT_EQ(fallback.status, PackageStatus::Written);
    EXPECT_EQ(fileSize(dir / "ok.exe"), plainProgram().size() + 500);

    // Not a document: nothing is written.
    writeFile(dir / "junk.tdk", Bytes(500, 9));
    try {
        pack(dir / "tavlo", dir / "junk.tdk", dir / "junk.exe");
        FAIL() << "a file without the document marker was packaged";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.code(), MessageCode::BadFormat);
    }
    EXPECT_FALSE(fs::exists(dir / "junk.exe"));

    // An ELF whose header area is in use there (linked without the reserved
    // room) would be damaged by the slot table.
    writeFile(dir / "elf", test::elfWithIcon(test::iconImage(1), 900));
    EXPECT_THROW(pack(dir / "elf", dir / "d.tdk", dir / "elf.exe"), FormatError);
    EXPECT_FALSE(fs::exists(dir / "elf.exe"));
    EXPECT_TRUE(runDirFiles().empty());
}

TEST_F(Packaging, IconReplacementOnTheWay) {
    writeFile(dir / "elf", test::elfWithIcon(test::iconImage(1)));
    writeFile(dir / "plain", plainProgram());
    writeFile(dir / "d.tdk", test::fakeDocument(900, 3));
    writeFile(dir / "exesofticon.ico", test::iconImage(50));

    // The icon replacement runs before the final copy, and the document must still end the file
    // afterwards.
    auto done = pack(dir / "elf", dir / "d.tdk", dir / "book", dir / "exesofticon.ico");
    ASSERT_EQ(done.status, PackageStatus::Written);
    EXPECT_TRUE(done.iconAttempted);
    EXPECT_EQ(readProgramIcon(dir / "book"), test::iconImage(50));
    const DocumentSlot slot = readDocumentSlot(readFile(dir / "book"), kMainDocumentSlot);
    EXPECT_EQ(static_cast<uint64_t>(slot.start) + slot.length, fileSize(dir / "book"));
    EXPECT_TRUE(runDirFiles().empty());

    // A failed replacement writes no e-book and leaves no scratch files.
    auto failed = pack(dir / "plain", dir / "d.tdk", dir / "book2", dir / "exesofticon.ico");
    EXPECT_EQ(failed.status, PackageStatus::IconFailed);
    EXPECT_TRUE(failed.iconAttempted);
    EXPECT_EQ(failed.message, "目的程序没有图标!");
    EXPECT_FALSE(fs::exists(dir / "book2"));
    EXPECT_TRUE(runDirFiles().empty());
}

TEST_F(Packaging, FailedFinalCopyKeepsTheWorkingCopy) {
    writeFile(dir / "tavlo", plainProgram());
    writeFile(dir / "d.tdk", test::fakeDocument(500, 1));
    // The folder "missing" does not exist, so the final copy fails. The working copy, named tavlo1
    // here, stays in the run directory.
    auto result = pack(dir / "tavlo", dir / "d.tdk", dir / "missing" / "book.exe");
    EXPECT_EQ(result.status, PackageStatus::FinalCopyFailed);
    EXPECT_NE(result.message.find("盘空间不足!!!或文件已打开"), std::string::npos);
    EXPECT_EQ(runDirFiles(), std::vector<fs::path>{"tavlo1"});
}

TEST(EmbeddedDocument, ExtractsFromWindowsEbooksAndRefusesBadSlots) {
    TempDir dir;
    // An e-book built on Windows: PE image, document behind it, slot filled.
    Bytes ebook = test::peWithIcon(test::iconImage(4));
    const Bytes doc = test::fakeDocument(3000, 8);
    const int32_t start = static_cast<int32_t>(ebook.size());
    appendBytes(ebook, doc);
    // This slot is written by hand with marker 500, so extraction is checked apart from
    // saveexefile.
    writeDocumentSlot(ebook, kMainDocumentSlot, {500, start, 0, static_cast<int32_t>(doc.size())});
    writeFile(dir / "win.exe", ebook);
    EXPECT_EQ(extractEmbeddedDocument(dir / "win.exe", kMainDocumentSlot, dir / "out.tdk"), doc.size());
    EXPECT_EQ(readFile(dir / "out.tdk"), doc);

    // No help document; a slot pointing past the end.
    EXPECT_THROW(extractEmbeddedDocument(dir / "win.exe", kHelpDocumentSlot, dir / "help.tdk"), TavloError);
    writeDocumentSlot(ebook, kMainDocumentSlot, {500, start, 0, static_cast<int32_t>(doc.size()) + 1});
    writeFile(dir / "bad.exe", ebook);
    EXPECT_THROW(extractEmbeddedDocument(dir / "bad.exe", kMainDocumentSlot, dir / "bad.tdk"), FormatError);
    EXPECT_FALSE(fs::exists(dir / "help.tdk"));
    EXPECT_FALSE(fs::exists(dir / "bad.tdk"));
}

}  // namespace
}  // namespace tavlo
