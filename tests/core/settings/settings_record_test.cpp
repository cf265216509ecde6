/*
 * Tests SettingsRecord, a fixed-size byte image with typed accessors, and the functions that load
 * and save it. loadSettings gives the defaults for a missing file and takes a file's bytes only
 * when it is longer than 1200 bytes. upgrade resets options newer than the stored version and then
 * stamps the current version. saveSettings writes the record twice with the reserved bytes
 * cleared. Byte offsets are checked directly because other versions read those same positions.
 */
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/gbk.h"
#include "support/test_support.h"

namespace tavlo {
namespace {

using test::TempDir;

// Every option byte the upgrade may touch set away from its default.
SettingsRecord recordWithOptionsSet(std::string_view version) {
    SettingsRecord r;
    r.setBackupOnSave(false);
    r.setDefaultIconNumber(7);
    r.setImportPosition(ImportPosition::Before);
    r.setSaveWithoutAsking(true);
    r.setStoreTextAsPlainText(true);
    r.setHideCatalogueTab(true);
    r.setHideSearchTab(true);
    r.setHideBookmarkTab(true);
    r.setHideIndexTab(true);
    r.setCatalogueButtonsStyle(true);
    r.setImportedWordWithoutSearch(true);
    r.setImportedWebWithoutSearch(true);
    r.setImportedWebNotEditable(true);
    r.setNewEntriesBlank(true);
    r.setTextImportFirstLineTitle(true);
    // upgrade compares this stored version against the version each option belongs to.
    r.setVersion(version);
    return r;
}

TEST(SettingsRecord, NewRecordHasTheDefaults) {
    TempDir dir;
    const SettingsRecord r = loadSettings(dir / "missing.ini");
    EXPECT_EQ(r.mainWindowColour(), rgb(232, 238, 237));
    // rgb packs red into the low byte: (232, 238, 237) gives 0x00EDEEE8.
    EXPECT_EQ(r.mainWindowColour(), 0x00EDEEE8u);
    EXPECT_EQ(r.documentBackgroundColour(), rgb(255, 255, 255));
    EXPECT_EQ(r.catalogueBackgroundColour(), rgb(255, 255, 255));
    EXPECT_EQ(r.menuBackgroundColour(), rgb(232, 233, 230));
    EXPECT_EQ(r.selectedMenuBackgroundColour(), rgb(150, 100, 255));
    EXPECT_EQ(r.menuFontColour(), 0u);
    EXPECT_EQ(r.selectedMenuFontColour(), rgb(0, 255, 0));
    EXPECT_EQ(r.buttonColour(), rgb(194, 188, 250));
    EXPECT_EQ(r.defaultFolder(), "");
    EXPECT_EQ(r.documentFontName(), utf8ToGbk("宋体"));
    EXPECT_EQ(r.documentFontSize(), 10);
    EXPECT_EQ(r.documentFontStyle(), 0);
    // Of the six format values, the first four default to 0 and the last two to 1.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r.formatValue(i), i >= 4 ? 1 : 0) << i;
    EXPECT_EQ(r.catalogueFontName(), utf8ToGbk("宋体"));
    EXPECT_EQ(r.catalogueFontSize(), 9);
    EXPECT_EQ(r.displayTitle(), utf8ToGbk("Tavlo文书"));
    // A missing record counts as the oldest version: backup on save comes on.
    EXPECT_TRUE(r.backupOnSave());
    EXPECT_EQ(r.importPosition(), ImportPosition::Sibling);
    EXPECT_EQ(r.version(), "5.5.1");
    // Apart from byte 706, which is checked below as 1, every byte from 705 to 1723 starts at
    // zero.
    for (size_t at = 705; at < 1724; ++at)
        if (at != 706) EXPECT_EQ(r.image()[at], 0) << at;
    // Byte positions of a few fields, as other versions read them.
    EXPECT_EQ(r.image()[288], 4);  // "宋体" is four GBK bytes
    EXPECT_EQ(r.image()[340], 10);
    EXPECT_EQ(r.image()[663], 4);
    EXPECT_EQ(r.image()[688], 9);
    EXPECT_EQ(r.image()[697], 5);
    EXPECT_EQ(r.image()[706], 1);
}

TEST(SettingsRecord, UpgradeResetsOnlyOptionsNewerThanTheStoredVersion) {
    struct Case {
        const char* version;
        bool backup;     // true when reset to 1
        bool icon;       // reset to 0
        bool position;   // reset to 1
        bool saveAsk;    // reset to 0
        bool plainText;  // reset to 0
        bool tabBytes;   // 709..715 reset to 0
        bool newBlank;   // reset to 0
    };
    // Each case's flags say which options the upgrade resets for that stored version, and the
    // flags run in one order from the oldest version to the newest. An empty version counts as the
    // oldest. "5.0" resets the icon but "5.0.4" keeps it; "5.1.0" resets the position but "5.1.7"
    // keeps it.
    const Case cases[] = {
        {"", true, true, true, true, true, true, true},
        {"4.9", true, true, true, true, true, true, true},
        {"5.0", false, true, true, true, true, true, true},
        {"5.0.4", false, false, true, true, true, true, true},
        {"5.1.0", false, false, true, true, true, true, true},
        {"5.1.7", false, false, false, false, true, true, true},
        {"5.2.6", false, false, false, false, false, false, true},
        {"5.2.9", false, false, false, false, false, false, false},
        {"5.5.1", false, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        SettingsRecord r = recordWithOptionsSet(c.version);
        r.upgrade();
        EXPECT_EQ(r.backupOnSave(), c.backup);
        EXPECT_EQ(r.defaultIconNumber(), c.icon ? 0 : 7);
        EXPECT_EQ(r.importPosition(), c.position ? ImportPosition::Sibling : ImportPosition::Before);
        EXPECT_EQ(r.saveWithoutAsking(), !c.saveAsk);
        EXPECT_EQ(r.storeTextAsPlainText(), !c.plainText);
        // The setters in recordWithOptionsSet leave 1 in each of bytes 709 to 715, so a 0 here
        // shows that the upgrade reset them.
        for (size_t at = 709; at <= 715; ++at) EXPECT_EQ(r.image()[at], c.tabBytes ? 0 : 1) << at;
        EXPECT_EQ(r.newEntriesBlank(), !c.newBlank);
        // Never touched by the upgrade.
        EXPECT_TRUE(r.importedWebNotEditable());
        EXPECT_TRUE(r.textImportFirstLineTitle());
        // Whatever version was stored, upgrade leaves 5.5.1.
        EXPECT_EQ(r.version(), "5.5.1");
    }
}

TEST(SettingsRecord, FileIsReadOnlyWhenLongerThan1200Bytes) {
    TempDir dir;
    // fileImage gives the full two-copy file, and writing prefixes of it tests each file size.
    Bytes image = recordWithOptionsSet("5.5.1").fileImage();
    image[0] = 0x11;     // main window colour, low byte
    image[1000] = 0x22;  // reserved area of the first copy
    image[1300] = 0x44;
    image[1724] = 0x33;  // the second copy is never read

    struct Case {
        size_t size;
        bool read;
    };
    // A file of 1200 bytes or fewer is ignored entirely and the defaults stand. So byte 0 is not
    // 0x11 and the index tab is not hidden.
    for (const Case c : {Case{0, false}, Case{1200, false}, Case{1201, true}, Case{3448, true}}) {
        SCOPED_TRACE(c.size);
        const auto file = dir / "tvdkini1.ini";
        writeFile(file, ByteView(image).first(c.size));
        const SettingsRecord r = loadSettings(file);
        EXPECT_EQ(r.image()[0] == 0x11, c.read);
        EXPECT_EQ(r.hideIndexTab(), c.read);
        if (c.size == 1201) {
            // Bytes past the file's end keep their defaults.
            EXPECT_EQ(r.image()[1000], 0x22);
            EXPECT_EQ(r.image()[1300], 0);
        }
        if (c.size == 3448) {
            // The 0x33 at file byte 1724 lands nowhere in the record, so the last record byte
            // keeps its zero.
            EXPECT_EQ(r.image()[1723], 0);
        }
    }
}

TEST(SettingsRecord, SavedFileHoldsTheRecordTwiceWithReservedBytesCleared) {
    TempDir dir;
    Bytes image(SettingsRecord::kSize, 0);
    // The image starts all zero with two reserved bytes set, and saving must clear them.
    image[719] = 0x55;
    image[1721] = 0x66;
    SettingsRecord r = SettingsRecord::fromImage(image);
    r.setDefaultFolder(utf8ToGbk("/home/用户/文书"));
    r.setFloatingWindowText(utf8ToGbk("读书"));
    const auto file = dir / "sub" / "tvdkini1.ini";
    saveSettings(file, r);

    const Bytes written = readFile(file);
    ASSERT_EQ(written.size(), 2 * SettingsRecord::kSize);
    // The second half of the file is a byte-for-byte copy of the first.
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + 1724, written.begin() + 1724));
    EXPECT_EQ(written[719], 0);
    EXPECT_EQ(written[1721], 0);
    // The missing folder is created, and only the settings file is left in it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);

    const SettingsRecord back = loadSettings(file);
    EXPECT_EQ(back.defaultFolder(), utf8ToGbk("/home/用户/文书"));
    // displayTitle reads back the floating window text set above.
    EXPECT_EQ(back.displayTitle(), utf8ToGbk("读书"));
}

TEST(SettingsRecord, ShortStringsStayInsideTheirSlots) {
    // Setters cut at a character boundary.
    SettingsRecord r;
    // 48 ASCII bytes go into a slot that keeps 30.
    r.setFloatingWindowText(utf8ToGbk(std::string(16 * 3, 'x')));
    EXPECT_EQ(r.floatingWindowText().size(), 30u);
    std::string chinese;
    for (int i = 0; i < 12; ++i) chinese += "文";
    r.setCatalogueFontName(utf8ToGbk(chinese));  // 24 bytes into a 22-byte slot
    // Each character is two GBK bytes, so 11 characters fill the 22 bytes and the twelfth is
    // dropped whole. The font size after the slot stays 9.
    EXPECT_EQ(r.catalogueFontName(), utf8ToGbk(chinese.substr(0, 11 * 3)));
    EXPECT_EQ(r.catalogueFontSize(), 9);

    // Damaged length bytes never read into the next field.
    Bytes image = SettingsRecord().fileImage();
    image.resize(SettingsRecord::kSize);
    // Length bytes set to 0xFF are capped at each slot's size, giving 255, 50, 30, 255, 22 and 5
    // bytes in turn.
    for (size_t at : {32, 288, 376, 407, 663, 697}) image[at] = 0xFF;
    const SettingsRecord damaged = SettingsRecord::fromImage(image);
    EXPECT_EQ(damaged.defaultFolder().size(), 255u);
    EXPECT_EQ(damaged.documentFontName().size(), 50u);
    EXPECT_EQ(damaged.floatingWindowText().size(), 30u);
    EXPECT_EQ(damaged.floatingWindowPicture().size(), 255u);
    EXPECT_EQ(damaged.catalogueFontName().size(), 22u);
    EXPECT_EQ(damaged.version().size(), 5u);
}

}  // namespace
}  // namespace tavlo
