/*
 * Tests the slot table stored in a program image. writeSlotTable/readSlotTable work on the whole
 * table, and writeDocumentSlot/readDocumentSlot work on one slot. The writer refuses values that
 * would collide at byte 985 and refuses images too short for the table. Depending on its mode,
 * iniopenfile either reports a document's start or switches the state into the executable.
 * locateEmbeddedDocument rejects slots that point outside the file. Images are built zero-filled
 * in memory and are written into a temporary directory only where a path is needed.
 */
#include "package/slot_table.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/file_io.h"
#include "support/test_support.h"

using namespace tavlo;

namespace {

// The image is zero-filled, so any field the test does not write reads as zero. The default of
// 4096 bytes is ample, while a 1000-byte image is refused as too short for the table.
Bytes programImage(size_t size = 4096) { return Bytes(size, 0); }

}  // namespace

// Every slot gets distinct values, so a field written over another would show in the read-back
// checks.
TEST(SlotTable, RoundTripKeepsEveryFieldAndTheSharedByte) {
    Bytes program = programImage();
    SlotTable table;
    table.main = {400, 5000, 0, 1234};
    table.help = {300, 3000, 0, 0x00FFFFFF};  // longest help length that leaves byte 985 zero
    table.word = {0x1200, 77};
    table.excel = {0x1300, 88};
    table.skinPack = {0x1400, 99};
    writeSlotTable(program, table);
    // Byte 985 must stay zero even with a help length of 0x00FFFFFF, whose top byte is zero, and a
    // word offset that is even.
    EXPECT_EQ(program[985], 0);
    const SlotTable back = readSlotTable(program);
    EXPECT_EQ(back.main.marker, 400);
    EXPECT_EQ(back.main.start, 5000);
    EXPECT_EQ(back.main.length, 1234);
    EXPECT_EQ(back.help.start, 3000);
    EXPECT_EQ(back.help.length, 0x00FFFFFF);
    EXPECT_EQ(back.word.offset, 0x1200);
    EXPECT_EQ(back.word.length, 77);
    EXPECT_EQ(back.excel.offset, 0x1300);
    EXPECT_EQ(back.skinPack.length, 99);
}

// Each case throws FormatError from the writer. A help length of 0x01000000 has a nonzero top
// byte, and an odd word offset such as 0x1201 is also refused; by the test's name, both would put
// bits into byte 985. A 1000-byte image is too short for the table.
TEST(SlotTable, WriterRefusesValuesThatWouldShareByte985) {
    Bytes program = programImage();
    SlotTable longHelp;
    longHelp.help = {300, 3000, 0, 0x01000000};
    EXPECT_THROW(writeSlotTable(program, longHelp), FormatError);
    SlotTable oddWord;
    oddWord.word = {0x1201, 10};
    EXPECT_THROW(writeSlotTable(program, oddWord), FormatError);
    Bytes tooShort(1000, 0);
    EXPECT_THROW(writeSlotTable(tooShort, SlotTable{}), FormatError);
}

// The marker is passed as 0 and is not kept; the writer draws its own. Fifty draws are checked,
// and each must fall within 345..682.
TEST(SlotTable, WriterDrawsMarkerInItsRange) {
    for (int i = 0; i < 50; ++i) {
        Bytes program = programImage();
        writeDocumentSlot(program, kMainDocumentSlot, {0, 2000, 0, 10});
        const DocumentSlot slot = readDocumentSlot(program, kMainDocumentSlot);
        EXPECT_GE(slot.marker, 345);
        EXPECT_LE(slot.marker, 682);
    }
}

// present() needs a marker strictly above 256 and a nonzero length. A marker of 256 fails and 257
// passes; a length of 0 or a marker of 0 fails.
TEST(SlotTable, PresenceNeedsMarkerAbove256AndALength) {
    struct Case {
        int32_t marker;
        int32_t length;
        bool present;
    };
    for (const Case c : {Case{256, 10, false}, Case{257, 10, true}, Case{500, 0, false}, Case{0, 10, false}})
        EXPECT_EQ((DocumentSlot{c.marker, 1, 0, c.length}.present()), c.present) << c.marker << " " << c.length;
}

// The slot's start is 1500 and its length is 500, so the document ends exactly at the 2000-byte
// file's end.
TEST(SlotTable, IniopenfileModes) {
    test::TempDir dir;
    Bytes program = programImage(2000);
    writeDocumentSlot(program, kMainDocumentSlot, {400, 1500, 0, 500});
    const auto path = dir / "book.exe";
    writeFile(path, program);

    ExecutableDocumentState state;
    // Mode 2 returns the start without entering the executable, and mode 7 returns 0. Mode 1
    // returns 1, sets inExecutable and records the start as documentBase.
    EXPECT_EQ(iniopenfile(path, kMainDocumentSlot, 2, state), 1500);
    EXPECT_FALSE(state.inExecutable);
    EXPECT_EQ(iniopenfile(path, kMainDocumentSlot, 7, state), 0);
    EXPECT_FALSE(state.inExecutable);
    EXPECT_EQ(iniopenfile(path, kMainDocumentSlot, 1, state), 1);
    EXPECT_TRUE(state.inExecutable);
    EXPECT_EQ(state.documentBase, 1500);

    ExecutableDocumentState helpState;
    // The help slot was never written, so it reads as zero and gives 0. A missing file and a file
    // shorter than the table also give 0 instead of throwing.
    EXPECT_EQ(iniopenfile(path, kHelpDocumentSlot, 0, helpState), 0);
    EXPECT_FALSE(helpState.inExecutable);
    EXPECT_EQ(iniopenfile(dir / "missing.exe", kMainDocumentSlot, 1, helpState), 0);

    // A file shorter than the table has no document.
    writeFile(dir / "tiny.exe", Bytes(100, 0xFF));
    EXPECT_EQ(iniopenfile(dir / "tiny.exe", kMainDocumentSlot, 2, helpState), 0);
}

// Start 1500 plus length 500 reaches the end of the 2000-byte file exactly and is accepted. A
// length of 501 runs one byte past the end, and a negative start is also out of range; both throw
// FormatError.
TEST(SlotTable, LocateRefusesSlotsPointingOutsideTheFile) {
    test::TempDir dir;
    Bytes program = programImage(2000);
    writeDocumentSlot(program, kMainDocumentSlot, {400, 1500, 0, 500});
    writeFile(dir / "ok.exe", program);
    const auto found = locateEmbeddedDocument(dir / "ok.exe", kMainDocumentSlot);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start, 1500u);
    EXPECT_EQ(found->length, 500u);

    writeDocumentSlot(program, kMainDocumentSlot, {400, 1500, 0, 501});
    writeFile(dir / "long.exe", program);
    EXPECT_THROW(locateEmbeddedDocument(dir / "long.exe", kMainDocumentSlot), FormatError);
    writeDocumentSlot(program, kMainDocumentSlot, {400, -5, 0, 10});
    writeFile(dir / "negative.exe", program);
    EXPECT_THROW(locateEmbeddedDocument(dir / "negative.exe", kMainDocumentSlot), FormatError);
}
