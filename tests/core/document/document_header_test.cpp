/*
 * Tests the 256-byte document header image: new-document defaults, where each field lies, the
 * header sum over bytes 0 to 226 and the accepted markers. It also covers the copy and opening
 * modes, which are stored as codes relative to seed bytes. Setters write straight into the image
 * and getters decode from it, so raw byte edits made through image() show up in the getters.
 * Read-version rules clear fields that older files do not define.
 */
#include "document/document_header.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/gbk.h"
#include "document/version.h"

namespace tavlo {

TEST(DocumentHeader, NewDocumentFields) {
    SeededRandom random(7);
    DocumentHeader h = DocumentHeader::forNewDocument(random);
    EXPECT_EQ(h.welcomeText(), utf8ToGbk("欢迎使用Tavlo文书"));
    EXPECT_EQ(h.author(), utf8ToGbk("未知者"));
    EXPECT_EQ(h.version(), kProgramVersion);
    EXPECT_EQ(h.marker(), "!!!tdkchina!!!");
    EXPECT_TRUE(h.markerAccepted());
    EXPECT_EQ(h.copyMode(), CopyMode::Allowed);
    EXPECT_EQ(h.openingMode(), OpeningMode::Normal);
    EXPECT_EQ(h.checksum(), 0);
    EXPECT_EQ(h.entryCount(), 0);
    // Fillers and the scramble key come from the seeded random source, so only their ranges are
    // fixed: fillers 7 to 156, key 22 to 167.
    for (uint8_t b : h.trailingFillers()) {
        EXPECT_GE(b, 7);
        EXPECT_LE(b, 156);
    }
    EXPECT_GE(h.scrambleKey(), 22);
    EXPECT_LE(h.scrambleKey(), 167);
    // Offsets as they lie on disk: the version slot at 21, the marker at 238.
    EXPECT_EQ(h.image()[21], 5);
    EXPECT_EQ(h.image()[22], '5');
    // The marker slot's first byte is its length, 14 for "!!!tdkchina!!!", and the text follows
    // from 239. The version slot at 21 works the same way with length 5.
    EXPECT_EQ(h.image()[238], 14);
    EXPECT_EQ(h.image()[239], '!');
}

TEST(DocumentHeader, FieldsLieAtTheirOffsets) {
    DocumentHeader h;
    h.setEntryCount(0x01020304);
    h.setCatalogueTextSize(11);
    h.setPageSectionSize(12);
    h.setEntryRecordsSize(13);
    h.setDescriptionSize(14);
    h.setLinkSectionSize(15);
    h.setPageBackgroundColour(16);
    h.setTreeBackgroundColour(17);
    h.setHasCustomCaption(true);
    h.setFloatingWindowWhenReadOnly(true);
    h.setStartupSkin(3);
    h.setChecksum(-2);
    h.setSaveDate("2024-01-31");
    // Four-byte fields are read with readI32 and flags are single bytes set to 1. The save text,
    // like other strings, is a length byte (10) at 76 with its characters from 77.
    const auto& b = h.image();
    EXPECT_EQ(readI32(&b[56]), 0x01020304);
    EXPECT_EQ(readI32(&b[196]), 11);
    EXPECT_EQ(readI32(&b[200]), 12);
    EXPECT_EQ(readI32(&b[204]), 13);
    EXPECT_EQ(readI32(&b[208]), 14);
    EXPECT_EQ(readI32(&b[212]), 15);
    EXPECT_EQ(readI32(&b[120]), 16);
    EXPECT_EQ(readI32(&b[124]), 17);
    EXPECT_EQ(b[216], 1);
    EXPECT_EQ(b[218], 1);
    EXPECT_EQ(b[219], 3);
    // Offset 228 is the same four bytes the document checksum is stamped into.
    EXPECT_EQ(readI32(&b[228]), -2);
    EXPECT_EQ(b[76], 10);
    EXPECT_EQ(b[77], '2');
}

TEST(DocumentHeader, HeaderSumCoversBytesUpTo226Only) {
    SeededRandom random(3);
    DocumentHeader h = DocumentHeader::forNewDocument(random);
    h.setEntryCount(5);
    // updateHeaderSum must run after the last field change, since the sum covers the entry count
    // written just before it.
    h.updateHeaderSum();
    ASSERT_TRUE(h.headerSumValid());
    unsigned sum = 0;
    for (size_t i = 0; i < 227; ++i) sum += h.image()[i];
    // The header sum is the plain sum of bytes 0 to 226, reduced modulo 187.
    EXPECT_EQ(h.headerSum(), sum % 187);

    // Bytes at both ends of the covered range, and some in between, must each break the sum.
    for (size_t at : {size_t{0}, size_t{56}, size_t{129}, size_t{226}}) {
        DocumentHeader tampered = h;
        tampered.image()[at] ^= 0x01;
        EXPECT_FALSE(tampered.headerSumValid()) << "byte " << at;
    }
    // Bytes from 228 on lie outside the sum, so changing them, the checksum field included, keeps
    // the header sum valid.
    for (size_t at : {size_t{228}, size_t{240}, size_t{255}}) {
        DocumentHeader changed = h;
        changed.image()[at] ^= 0x01;
        EXPECT_TRUE(changed.headerSumValid()) << "byte " << at;
    }
}

TEST(DocumentHeader, Markers) {
    struct Case {
        const char* marker;
        bool accepted;
        bool upgrade;
    };
    // Four lowercase markers are accepted. One extra '!' marks an upgrade file but is not accepted
    // as a plain marker, and case, length and emptiness are all checked exactly.
    const Case cases[] = {
        {"!!!tdkchina!!!", true, false},  {"!!!kmrchina!!!", true, false},
        {"!!!kzbchina!!!", true, false},  {"!!!kqwchina!!!", true, false},
        {"!!!tdkchina!!!!", false, true}, {"!!!TDKCHINA!!!", false, false},
        {"!!!tdkchina!!", false, false},  {"", false, false},
    };
    for (const Case& c : cases) {
        DocumentHeader h;
        h.setMarker(c.marker);
        EXPECT_EQ(h.markerAccepted(), c.accepted) << c.marker;
        EXPECT_EQ(h.isUpgradeFile(), c.upgrade) << c.marker;
    }
}

TEST(DocumentHeader, MarkAsUpgradeFileAppendsBangAndBumpsChecksum) {
    SeededRandom random(1);
    DocumentHeader h = DocumentHeader::forNewDocument(random);
    // Appending '!' raises the marker's length byte from 14 to 15 and changes the checksum field
    // from 0 to 1.
    h.markAsUpgradeFile();
    EXPECT_EQ(h.marker(), "!!!tdkchina!!!!");
    EXPECT_EQ(h.image()[238], 15);
    EXPECT_EQ(h.checksum(), 1);
    EXPECT_TRUE(h.isUpgradeFile());
}

TEST(DocumentHeader, CopyAndOpeningModesSurviveAnySeeds) {
    SeededRandom random(99);
    // Each round draws new seeds, so 300 rounds try many seed values against both copy modes and
    // the three opening mode values 1 to 3.
    for (int round = 0; round < 300; ++round) {
        DocumentHeader h;
        const CopyMode copy = round % 2 ? CopyMode::Forbidden : CopyMode::Allowed;
        const auto mode = static_cast<OpeningMode>(1 + round % 3);
        h.setCopyMode(copy, random);
        h.setOpeningMode(mode, random);
        ASSERT_EQ(h.copyMode(), copy);
        ASSERT_EQ(h.openingMode(), mode);
    }
}

TEST(DocumentHeader, ModeCodesDecodeFromSeeds) {
    DocumentHeader h;
    h.setCopySeeds(200, 100);  // (300) mod 234 = 66
    // With seeds that give 66, a code of 66 reads as Allowed and 77, eleven higher, reads as
    // Forbidden.
    h.setCopyCode(66);
    EXPECT_EQ(h.copyMode(), CopyMode::Allowed);
    h.setCopyCode(77);
    EXPECT_EQ(h.copyMode(), CopyMode::Forbidden);
    h.setCopyCode(67);  // off by one: neither mode
    EXPECT_EQ(h.copyMode(), std::nullopt);

    h.setModeSeeds(250, 250, 250);  // 750 mod 222 = 84
    struct Case {
        uint8_t code;
        std::optional<OpeningMode> mode;
    };
    // From the base 84, the opening codes are 84 for Normal, 96 (base + 12) for ReadOnly and 99
    // (base + 15) for Browse; 85 matches none of them.
    for (const Case& c : {Case{84, OpeningMode::Normal}, Case{96, OpeningMode::ReadOnly},
                          Case{99, OpeningMode::Browse}, Case{85, std::nullopt}}) {
        h.setModeCode(c.code);
        EXPECT_EQ(h.openingMode(), c.mode) << int(c.code);
    }
}

TEST(DocumentHeader, ReadVersionRulesClearStartupSkinOfOldFiles) {
    DocumentHeader h;
    h.setStartupSkin(4);
    // 5.0.2 keeps the startup skin while 5.0.1 clears it, so the cutoff lies between the two.
    h.applyReadVersionRules("5.0.2");
    EXPECT_EQ(h.startupSkin(), 4);
    h.applyReadVersionRules("5.0.1");
    EXPECT_EQ(h.startupSkin(), 0);
}

TEST(DocumentHeader, FromBytesRefusesShortInput) {
    // 256 bytes is the header size; one byte fewer is a FormatError.
    Bytes bytes(255, 0);
    EXPECT_THROW(DocumentHeader::fromBytes(bytes), FormatError);
    bytes.push_back(0);
    EXPECT_NO_THROW(DocumentHeader::fromBytes(bytes));
}

TEST(DocumentHeader, PasswordSlotIndexIsChecked) {
    DocumentHeader h;
    DocumentHeader::PasswordSlot slot;
    slot.fill(9);
    // Slot 2 covers bytes 150 to 169, twenty bytes after slot 1 at 130, and byte 170 is left
    // alone.
    h.setPasswordSlot(2, slot);
    EXPECT_EQ(h.image()[150], 9);
    EXPECT_EQ(h.image()[169], 9);
    EXPECT_EQ(h.image()[170], 0);
    // Index 3 lies past the slots and throws std::out_of_range.
    EXPECT_THROW(h.passwordSlot(3), std::out_of_range);
}

}  // namespace tavlo
