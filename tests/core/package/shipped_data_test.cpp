/*
 * Tests appendShippedTail, which lays word and excel blobs, a skin pack and a help document behind
 * a program and records them in its slot table. It also tests the readers extractShippedBlob,
 * extractEmbeddedDocument and getpfpicture over that tail. A second test checks that packaging an
 * e-book from such a program keeps the tail reachable, and that a program without one makes the
 * readers throw.
 */
#include "package/shipped_data.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/file_io.h"
#include "package/executable_package.h"
#include "package/slot_table.h"
#include "support/document_builder.h"
#include "support/test_support.h"
#include "webfolder/packed_folder.h"

namespace tavlo {
namespace {

using test::TempDir;

Bytes skinFolderPack(const fs::path& scratch, int number) {
    const fs::path folder = scratch / std::to_string(number);
    fs::create_directories(folder);
    // Each file holds its own name as text, so files unpacked later can be checked by reading them
    // back.
    for (const char* suffix : {"1.bmp", "a.bmp", ".txt"})
        writeFile(folder / (std::to_string(number) + suffix), toBytes(std::to_string(number) + suffix));
    return packFolder(folder);
}

ShippedTail sampleTail(const fs::path& scratch) {
    ShippedTail tail;
    // Both blob sizes are multiples of 512 (18 and 11 blocks).
    tail.wordDocument = Bytes(9216, 0xD0);
    tail.excelDocument = Bytes(5632, 0x11);
    tail.skinPack = buildSkinPack({skinFolderPack(scratch, 1), skinFolderPack(scratch, 2)});
    test::DocumentSpec help;
    help.title = "帮助";
    test::EntrySpec e;
    e.name = "简介";
    e.page = toBytes("help page");
    help.entries = {e};
    tail.helpDocument = test::buildDocument(help);
    return tail;
}

TEST(ShippedData, TailIsLaidOutAndReadBack) {
    TempDir dir;
    const Bytes program = test::fakeElfProgram(5000);
    writeFile(dir / "tavlo", program);
    const ShippedTail tail = sampleTail(dir / "skins");
    appendShippedTail(dir / "tavlo", tail);

    const Bytes shipped = readFile(dir / "tavlo");
    const SlotTable t = readSlotTable(shipped);
    // Only bytes before 940 are compared, because the slot table from there on is rewritten.
    EXPECT_EQ(Bytes(shipped.begin(), shipped.begin() + 940), Bytes(program.begin(), program.begin() + 940));
    // Blobs start on a 512-byte boundary at or past the program's end. For this 5000-byte program,
    // the first such offset would be 5120.
    EXPECT_EQ(t.word.offset % 512, 0);
    EXPECT_GE(static_cast<size_t>(t.word.offset), program.size());
    EXPECT_EQ(shipped[985], 0);
    EXPECT_FALSE(t.main.present());
    EXPECT_EQ(t.main.start, 0);
    ASSERT_TRUE(t.help.present());
    EXPECT_GE(t.help.marker, 345);
    EXPECT_LE(t.help.marker, 682);
    // The help document must end the file, leaving the main slot free for packaging.
    EXPECT_EQ(static_cast<uint64_t>(t.help.start) + t.help.length, shipped.size());

    extractShippedBlob(dir / "tavlo", kWordBlobSlot, dir / "neww.doc");
    extractShippedBlob(dir / "tavlo", kExcelBlobSlot, dir / "newe.xls");
    EXPECT_EQ(readFile(dir / "neww.doc"), tail.wordDocument);
    EXPECT_EQ(readFile(dir / "newe.xls"), tail.excelDocument);
    extractEmbeddedDocument(dir / "tavlo", kHelpDocumentSlot, dir / "help.tdk");
    EXPECT_EQ(readFile(dir / "help.tdk"), tail.helpDocument);

    const fs::path skin = getpfpicture(dir / "tavlo", 2, dir / "run");
    EXPECT_EQ(skin, dir / "run" / "2");
    EXPECT_EQ(toString(readFile(skin / "2a.bmp")), "2a.bmp");
    EXPECT_EQ(toString(readFile(skin / "2.txt")), "2.txt");
    // Only two skin packs were built, so entry 3 is empty and throws, as does 21.
    EXPECT_THROW(getpfpicture(dir / "tavlo", 3, dir / "run"), TavloError);  // unused entry
    EXPECT_THROW(getpfpicture(dir / "tavlo", 21, dir / "run"), TavloError);

    // Running the build step again replaces the tail instead of stacking one.
    appendShippedTail(dir / "tavlo", tail);
    EXPECT_EQ(readFile(dir / "tavlo").size(), shipped.size());
    const SlotTable again = readSlotTable(readFile(dir / "tavlo"));
    EXPECT_EQ(again.skinPack.offset, t.skinPack.offset);
    EXPECT_EQ(again.help.length, t.help.length);
}

TEST(ShippedData, PackagingKeepsTheTailAndProgramsWithoutOneFailClearly) {
    TempDir dir;
    writeFile(dir / "tavlo", test::fakeElfProgram(3000));
    appendShippedTail(dir / "tavlo", sampleTail(dir / "skins"));
    writeFile(dir / "doc.tdk", test::buildDocument(test::DocumentSpec{}));
    DocumentFilePayload payload(dir / "doc.tdk");
    PackageRequest request;
    request.source = dir / "tavlo";
    // The source and the running program are the same file; the target differs, so the self-target
    // refusal does not apply.
    request.runningProgram = dir / "tavlo";
    request.target = dir / "book";
    request.runDirectory = dir / "run";
    request.payload = &payload;
    ASSERT_EQ(saveexefile(request).status, PackageStatus::Written);
    // The e-book still finds its skins, blobs and help document.
    EXPECT_NO_THROW(getpfpicture(dir / "book", 1, dir / "run"));
    extractShippedBlob(dir / "book", kWordBlobSlot, dir / "w.doc");
    EXPECT_EQ(readFile(dir / "w.doc"), Bytes(9216, 0xD0));

    writeFile(dir / "bare", test::fakeElfProgram(3000));
    // A bare program has no slot table entries, so both readers throw and no output file is
    // created.
    EXPECT_THROW(extractShippedBlob(dir / "bare", kWordBlobSlot, dir / "x.doc"), TavloError);
    EXPECT_THROW(getpfpicture(dir / "bare", 1, dir / "run"), TavloError);
    EXPECT_FALSE(fs::exists(dir / "x.doc"));
}

}  // namespace
}  // namespace tavlo
