/*
 * Tests the extension block image: per-menu hide flags encoded relative to a permission base, the
 * upgrade password slot, field offsets, option defaults and the custom caption split. It also
 * covers the read-version rules that clear fields older files lack. As with the header, setters
 * write into the image and getters decode from it, so raw byte edits made through image() show up
 * in the getters. The last test covers the document identity string built from the day and time.
 */
#include "document/extension_block.h"

#include <gtest/gtest.h>

#include "common/gbk.h"

namespace tavlo {

TEST(ExtensionBlock, MenuPermissionBytes) {
    ExtensionBlock x;
    x.setPermissionBase(100);
    // (code, byte offset, m, c) as stored by every writer of the format.
    struct Case {
        int code;
        size_t offset;
        int m, c;
    };
    // Each hide byte stores base * m + c when hidden and base * m when shown, truncated to a byte;
    // for code 9 with base 100 that is 413, stored as 157. Codes 1 to 8 lie at 150 + code and 9 to
    // 15 at 161 + code. Codes 16 and 17 lie at 290 and 289.
    const Case cases[] = {{1, 151, 2, 5},  {2, 152, 3, 6},   {3, 153, 4, 7},   {8, 158, 3, 12},
                          {9, 170, 4, 13}, {15, 176, 4, 19}, {16, 290, 4, 20}, {17, 289, 4, 21}};
    for (const Case& c : cases) {
        x.setMenuHidden(c.code, true);
        EXPECT_EQ(x.image()[c.offset], static_cast<uint8_t>(100 * c.m + c.c)) << c.code;
        EXPECT_TRUE(x.isMenuHidden(c.code));
        x.setMenuHidden(c.code, false);
        EXPECT_EQ(x.image()[c.offset], static_cast<uint8_t>(100 * c.m)) << c.code;
        EXPECT_FALSE(x.isMenuHidden(c.code));
        // Decoding recognises only the exact hidden value; any other byte counts as shown.
        x.image()[c.offset] = 1;  // any other value: shown
        EXPECT_FALSE(x.isMenuHidden(c.code));
    }
    // Valid codes run from 1 to 17, so 0 and 18 throw.
    EXPECT_THROW(x.isMenuHidden(0), std::out_of_range);
    EXPECT_THROW(x.setMenuHidden(18, true), std::out_of_range);
}

TEST(ExtensionBlock, NewDocumentShowsEveryMenuAndChangingTheBaseKeepsState) {
    SeededRandom random(5);
    ExtensionBlock x = ExtensionBlock::forNewDocument(random, "01020304.bj");
    // The base is drawn from the random source within 10 to 159.
    EXPECT_GE(x.permissionBase(), 10);
    EXPECT_LE(x.permissionBase(), 159);
    for (int code = 1; code <= kMenuCodeCount; ++code) EXPECT_FALSE(x.isMenuHidden(code)) << code;
    EXPECT_EQ(x.identity(), "01020304.bj");
    // The upgrade base name is the identity without its .bj suffix.
    EXPECT_EQ(x.upgradeBaseName(), "01020304");
    EXPECT_EQ(x.upgradePassword(), std::nullopt);

    x.setMenuHidden(static_cast<int>(MenuCode::Print), true);
    // Changing the base must re-encode the stored bytes, because Print has to stay hidden and
    // every other menu shown under base 33.
    x.setPermissionBase(33);
    for (int code = 1; code <= kMenuCodeCount; ++code)
        EXPECT_EQ(x.isMenuHidden(code), code == static_cast<int>(MenuCode::Print)) << code;
}

TEST(ExtensionBlock, NoteCodesHonouredOnlyAfter496) {
    ExtensionBlock x;
    x.setPermissionBase(20);
    x.setMenuHidden(16, true);
    x.setMenuHidden(17, true);
    x.setMenuHidden(1, true);
    // For file version 4.9.6, codes 16 and 17 read as shown even though their bytes say hidden,
    // while code 1 is honoured.
    EXPECT_FALSE(x.isMenuHidden(16, "4.9.6"));
    EXPECT_FALSE(x.isMenuHidden(17, "4.9.6"));
    EXPECT_TRUE(x.isMenuHidden(1, "4.9.6"));
    EXPECT_TRUE(x.isMenuHidden(16, "4.9.7"));
}

TEST(ExtensionBlock, UpgradePasswordSlot) {
    SeededRandom random(11);
    for (const std::string& password : {std::string("abc"), utf8ToGbk("升级密码"), std::string(15, 'z')}) {
        ExtensionBlock x;
        x.setUpgradePassword(password, random);
        // Byte 305 is the key, 306 the length, and the password starts at 307, with each byte
        // offset by the key modulo 256.
        const uint8_t key = x.image()[305];
        EXPECT_GE(key, 55);
        EXPECT_LE(key, 224);
        EXPECT_EQ(x.image()[306], password.size());
        EXPECT_EQ(x.image()[307], static_cast<uint8_t>(static_cast<uint8_t>(password[0]) + key));
        EXPECT_EQ(x.upgradePassword(), password);
        EXPECT_TRUE(x.hasUpgradePassword("5.5.1"));
        EXPECT_FALSE(x.hasUpgradePassword("5.1.5.9"));
    }
    // Eight GBK characters (16 bytes): cut to 15 bytes without splitting one.
    ExtensionBlock x;
    // Cutting at 15 bytes would split the eighth character, so only seven characters, 14 bytes,
    // are kept.
    x.setUpgradePassword(utf8ToGbk("一二三四五六七八"), random);
    EXPECT_EQ(x.upgradePassword(), utf8ToGbk("一二三四五六七"));
    // Empty: the key byte stays at or below 50, so there is no password.
    x.setUpgradePassword("", random);
    EXPECT_GE(x.image()[305], 11);
    EXPECT_LE(x.image()[305], 40);
    EXPECT_EQ(x.upgradePassword(), std::nullopt);
    EXPECT_FALSE(x.hasUpgradePassword("5.5.1"));
}

TEST(ExtensionBlock, HostileUpgradePasswordLengthIsClamped) {
    ExtensionBlock x;
    // A key above 50 says a password is present. The length byte of 255 is then limited to the
    // 15-byte slot instead of being read past it.
    x.image()[305] = 60;
    x.image()[306] = 255;
    ASSERT_TRUE(x.upgradePassword().has_value());
    EXPECT_EQ(x.upgradePassword()->size(), 15u);
}

TEST(ExtensionBlock, ReadVersionRules) {
    ExtensionBlock full;
    full.setMusicOnByDefault(true);
    full.setShowFontSettings(true);
    full.setCoverWidth(640);
    full.setCoverHeight(480);
    full.setReserved353(1);
    full.setCoverSize(100);
    full.setTitleBarPictureSize(200);
    full.setBackgroundPictureSize(300);
    full.setReserved336(7);
    full.setNoFloatingWindowInNormalMode(true);
    full.setNotesTextSize(55);

    ExtensionBlock current = full;
    // 5.4.1 is new enough for every field, so nothing changes.
    current.applyReadVersionRules("5.4.1");
    EXPECT_EQ(current, full);

    ExtensionBlock x = full;
    // At 5.4.0 the normal-mode floating window flag is cleared, while the cover width survives.
    x.applyReadVersionRules("5.4.0");
    EXPECT_FALSE(x.noFloatingWindowInNormalMode());
    EXPECT_EQ(x.coverWidth(), 640);

    x = full;
    // At 5.2.2 the font settings flag and the cover dimensions are cleared, while reserved353 and
    // the background picture size remain. At 5.0.1 those two go as well.
    x.applyReadVersionRules("5.2.2");
    EXPECT_FALSE(x.showFontSettings());
    EXPECT_EQ(x.coverWidth(), 0);
    EXPECT_EQ(x.coverHeight(), 0);
    EXPECT_EQ(x.reserved353(), 1);
    EXPECT_EQ(x.backgroundPictureSize(), 300);

    x = full;
    x.applyReadVersionRules("5.0.1");
    EXPECT_FALSE(x.musicOnByDefault());
    EXPECT_EQ(x.coverSize(), 0);
    EXPECT_EQ(x.titleBarPictureSize(), 0);
    EXPECT_EQ(x.backgroundPictureSize(), 0);
    EXPECT_EQ(x.reserved336(), 0);
    EXPECT_EQ(x.reserved353(), 0);
    EXPECT_EQ(x.notesTextSize(), 55) << "no rule touches the notes size";
}

TEST(ExtensionBlock, FieldsLieAtTheirOffsets) {
    ExtensionBlock x;
    x.setTitle(utf8ToGbk("标题"));
    x.setWindowTop(ExtensionBlock::kMaximizedTop);
    x.setInterfaceColour(3, 0x123456);
    x.setTreeFontName("Arial");
    x.setBytesBeforeMusic(0);
    x.setCoverSize(1);
    x.setNotesTextSize(2);
    x.setTitleBarPictureSize(4);
    // updateBytesBeforeMusic replaces the 0 set above with the sum of the cover, notes and title
    // bar picture sizes, 1 + 2 + 4 = 7, stored at 300.
    x.updateBytesBeforeMusic();
    x.setLastOpeningMode(3);
    x.setSideTabHidden(SideTab::Index, true);
    x.setAttachmentRecordsPosition(4000);
    x.setDoubleClickAutoScroll(false);
    const auto& b = x.image();
    // The title is two GBK characters, so its length byte at 129 is 4; in the same way Arial gives
    // 5 at 236.
    EXPECT_EQ(b[129], 4);
    EXPECT_EQ(readI32(&b[184]), -14);
    EXPECT_EQ(readI32(&b[212]), 0x123456);
    EXPECT_EQ(b[236], 5);
    EXPECT_EQ(readI32(&b[300]), 7);
    EXPECT_EQ(b[324], 3);
    EXPECT_EQ(b[362], 1);
    EXPECT_EQ(readI32(&b[400]), 4000);
    // Turning double-click auto scroll off stores 1 at 357, so this byte reads inverted.
    EXPECT_EQ(b[357], 1);
}

TEST(ExtensionBlock, DefaultsForUnsetOptions) {
    ExtensionBlock x;
    EXPECT_EQ(x.autoScrollSpeed(), 25);
    // Speeds above 200 are ignored and the speed stays 25, while 200 itself is accepted.
    x.setAutoScrollSpeed(201);
    EXPECT_EQ(x.autoScrollSpeed(), 25);
    x.setAutoScrollSpeed(200);
    EXPECT_EQ(x.autoScrollSpeed(), 200);
    EXPECT_EQ(x.coverClickSeconds(), 1);
    EXPECT_EQ(x.coverAutoSeconds(), 3);
    x.setCoverAutoSeconds(9);
    EXPECT_EQ(x.coverAutoSeconds(), 9);
}

TEST(ExtensionBlock, CustomCaptionSplitsAtEndMarker) {
    ExtensionBlock x;
    // A fresh block has no caption, and a caption made only of spaces still counts as blank.
    EXPECT_FALSE(x.customCaptionNonBlank());
    x.setCustomCaption("   ");
    EXPECT_FALSE(x.customCaptionNonBlank());
    // !end! separates the title from the status line. Without it the whole text is the title and
    // the status line is empty.
    x.setCustomCaption("Title!end!Status");
    EXPECT_TRUE(x.customCaptionNonBlank());
    EXPECT_EQ(x.captionTitle(), "Title");
    EXPECT_EQ(x.captionStatusLine(), "Status");
    x.setCustomCaption("Only title");
    EXPECT_EQ(x.captionTitle(), "Only title");
    EXPECT_EQ(x.captionStatusLine(), "");
}

TEST(DocumentIdentity, DayHourMinuteSecond) {
    std::tm t{};
    t.tm_mday = 3;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    // Day, hour, minute and second take two digits each and are followed by .bj, eleven characters
    // in all.
    EXPECT_EQ(formatDocumentIdentity(t), "03140509.bj");
    EXPECT_EQ(documentIdentityNow().size(), 11u);
}

}  // namespace tavlo
