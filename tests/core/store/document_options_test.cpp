/*
 * Tests the table of document options. Each DocumentOption names a block (header or extension), a
 * byte offset and a control, and setOptionValue and optionValue write and read it in a Document
 * built from a seeded random source. Flags are single bytes and counts are four-byte values, least
 * significant byte first. Hide-menu options store a byte masked with the extension's permission
 * base, which isMenuHidden decodes. Out-of-range values throw and leave the document unchanged,
 * and the text helpers clamp typed numbers and build the window caption.
 */
#include "store/document_options.h"

#include <gtest/gtest.h>

#include <set>

#include "common/gbk.h"

namespace tavlo {
namespace {

Document newDocument() {
    // Each call uses the same seed, so every case starts from the same bytes and the
    // before-and-after comparisons are meaningful.
    SeededRandom random(7);
    Document d;
    d.header = DocumentHeader::forNewDocument(random);
    d.extension = ExtensionBlock::forNewDocument(random, "01020304.bj");
    return d;
}

const DocumentOption& option(std::string_view name) {
    const DocumentOption* o = findDocumentOption(name);
    // Throwing on an unknown name makes a misspelt case fail the test instead of dereferencing
    // null.
    if (!o) throw std::invalid_argument(std::string(name));
    return *o;
}

TEST(DocumentOptions, EachOptionWritesExactlyItsBytes) {
    struct Case {
        std::string_view name;
        int32_t value;
        OptionBlock block;
        size_t offset;
        std::vector<uint8_t> bytes;  // what lies at offset afterwards
    } cases[] = {
        {"music-on", 1, OptionBlock::Extension, 304, {1}},
        {"double-click-scroll", 0, OptionBlock::Extension, 357, {1}},
        {"double-click-scroll", 1, OptionBlock::Extension, 357, {0}},
        {"scroll-speed", 200, OptionBlock::Extension, 358, {200}},
        {"open-link-list", 1, OptionBlock::Extension, 352, {1}},
        {"hide-catalogue", 1, OptionBlock::Extension, 375, {1}},
        {"music-progress-bar", 1, OptionBlock::Extension, 376, {1}},
        {"no-floating-window", 1, OptionBlock::Extension, 409, {1}},
        {"show-font-settings", 1, OptionBlock::Extension, 354, {1}},
        {"floating-window-read-only", 1, OptionBlock::Header, 218, {1}},
        {"hide-icon-bar", 1, OptionBlock::Extension, 364, {1}},
        {"hide-settings", 1, OptionBlock::Extension, 372, {1}},
        {"multi-page-site", 1, OptionBlock::Extension, 373, {1}},
        {"hide-previous", 1, OptionBlock::Extension, 355, {1}},
        {"hide-next", 1, OptionBlock::Extension, 356, {1}},
        {"hide-print-button", 1, OptionBlock::Extension, 408, {1}},
        {"cover-click-seconds", 0x01020304, OptionBlock::Extension, 224, {4, 3, 2, 1}},
        {"cover-auto-seconds", 9, OptionBlock::Extension, 228, {9, 0, 0, 0}},
        {"cover-width", 640, OptionBlock::Extension, 380, {0x80, 2, 0, 0}},
        {"cover-height", 480, OptionBlock::Extension, 384, {0xE0, 1, 0, 0}},
        {"startup-skin", 5, OptionBlock::Header, 219, {5}},
    };
    // Multi-byte values are stored least significant byte first: 640 is 0x280, written as 0x80, 2,
    // 0, 0. double-click-scroll is stored inverted, so 0 is written as 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + std::to_string(c.value));
        Document d = newDocument();
        const Document before = d;
        const DocumentOption& o = option(c.name);
        EXPECT_EQ(o.block, c.block);
        EXPECT_EQ(o.offset, c.offset);
        setOptionValue(d, o, c.value);
        EXPECT_EQ(optionValue(d, o), c.value);
        const uint8_t* now = c.block == OptionBlock::Header ? d.header.data() : d.extension.data();
        const uint8_t* was = c.block == OptionBlock::Header ? before.header.data() : before.extension.data();
        const size_t size = c.block == OptionBlock::Header ? DocumentHeader::kSize : ExtensionBlock::kSize;
        // Every byte of the block outside the option's range must keep its old value.
        for (size_t i = 0; i < size; ++i) {
            if (i >= c.offset && i < c.offset + c.bytes.size())
                EXPECT_EQ(now[i], c.bytes[i - c.offset]) << i;
            else
                EXPECT_EQ(now[i], was[i]) << "byte " << i << " changed";
        }
        // The other block is untouched.
        if (c.block == OptionBlock::Header)
            EXPECT_EQ(d.extension, before.extension);
        else
            EXPECT_EQ(d.header, before.header);
    }
}

TEST(DocumentOptions, HiddenMenusAreMaskedAndKeepTheDecodedListInStep) {
    struct Case {
        std::string_view name;
        MenuCode code;
        size_t offset;
        int m;
        int c;
    } cases[] = {
        {"hide-file", MenuCode::File, 151, 2, 5},
        {"hide-make-executable", MenuCode::MakeExecutable, 152, 3, 6},
        {"hide-change-password", MenuCode::ChangePassword, 153, 4, 7},
        {"hide-settings-menu", MenuCode::Settings, 154, 2, 8},
        {"hide-print", MenuCode::Print, 155, 3, 9},
        {"hide-help", MenuCode::Help, 156, 4, 10},
        {"hide-about", MenuCode::About, 157, 2, 11},
        {"hide-assistant", MenuCode::Assistant, 158, 3, 12},
        {"hide-new", MenuCode::New, 170, 4, 13},
        {"hide-open", MenuCode::Open, 171, 2, 14},
        {"hide-save", MenuCode::Save, 172, 3, 15},
        {"hide-save-as", MenuCode::SaveAs, 173, 4, 16},
        {"hide-merge", MenuCode::MergeImport, 174, 2, 17},
        {"hide-export-text", MenuCode::ExportText, 175, 3, 18},
        {"hide-reopen", MenuCode::Reopen, 176, 4, 19},
        {"hide-notes", MenuCode::Notes, 290, 4, 20},
        {"hide-reading-notes", MenuCode::ReadingNotes, 289, 4, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d = newDocument();
        const DocumentOption& o = option(c.name);
        EXPECT_EQ(o.offset, c.offset);
        // A hidden menu stores base * m + c and a shown one stores base * m, cut to a byte. With
        // base 20, hide-file writes 45 when hidden and 40 when shown.
        const uint8_t base = d.extension.permissionBase();
        setOptionValue(d, o, 1);
        EXPECT_EQ(d.extension.data()[c.offset], static_cast<uint8_t>(base * c.m + c.c));
        EXPECT_TRUE(d.isMenuHidden(static_cast<int>(c.code)));
        EXPECT_EQ(optionValue(d, o), 1);
        setOptionValue(d, o, 0);
        EXPECT_EQ(d.extension.data()[c.offset], static_cast<uint8_t>(base * c.m));
        EXPECT_FALSE(d.isMenuHidden(static_cast<int>(c.code)));
    }
}

TEST(DocumentOptions, TwoMaskKeysDecodeToTheSameChoices) {
    Document d = newDocument();
    setOptionValue(d, option("hide-file"), 1);
    setOptionValue(d, option("hide-reopen"), 1);
    // The scripted source hands out 20 and then 77 as the new permission base, one for each
    // redraw.
    ScriptedRandom random{20, 77};
    redrawMenuMask(d, random);
    const auto first = d.extension.image();
    EXPECT_EQ(d.extension.permissionBase(), 20);
    redrawMenuMask(d, random);
    EXPECT_EQ(d.extension.permissionBase(), 77);
    // A new base rewrites the masked bytes, so the image changes while the decoded choices stay
    // the same.
    EXPECT_NE(d.extension.image(), first);
    for (int code = 1; code <= kMenuCodeCount; ++code) {
        SCOPED_TRACE(code);
        // Code 1 is File and code 15 is Reopen, the two menus hidden above.
        const bool hidden = code == 1 || code == 15;
        EXPECT_EQ(d.extension.isMenuHidden(code), hidden);
        EXPECT_EQ(d.isMenuHidden(code), hidden);
    }
}

TEST(DocumentOptions, ForeignBytesReadAsOff) {
    // A flag byte other than 1 is off; a menu byte equal to neither value is shown.
    Document d = newDocument();
    d.extension.data()[304] = 2;
    EXPECT_EQ(optionValue(d, option("music-on")), 0);
    d.extension.data()[357] = 7;
    EXPECT_EQ(optionValue(d, option("double-click-scroll")), 0);
    // base * 2 + 1 matches neither base * 2 nor base * 2 + 5, so menu 1 reads as shown.
    d.extension.data()[151] = static_cast<uint8_t>(d.extension.permissionBase() * 2 + 1);
    EXPECT_FALSE(d.extension.isMenuHidden(1));
}

TEST(DocumentOptions, ValuesOutsideTheRangeAreRefused) {
    Document d = newDocument();
    const Document before = d;
    // Flags take 0 or 1, startup-skin takes up to 5, scroll-speed up to 200, and sizes take no
    // negatives. A refused value writes nothing.
    EXPECT_THROW(setOptionValue(d, option("music-on"), 2), std::out_of_range);
    EXPECT_THROW(setOptionValue(d, option("startup-skin"), 6), std::out_of_range);
    EXPECT_THROW(setOptionValue(d, option("scroll-speed"), 201), std::out_of_range);
    EXPECT_THROW(setOptionValue(d, option("cover-width"), -1), std::out_of_range);
    EXPECT_EQ(d.header, before.header);
    EXPECT_EQ(d.extension, before.extension);
}

TEST(DocumentOptions, NamesAndControlsAreUnique) {
    std::set<std::string_view> names, controls;
    for (const DocumentOption& o : documentOptions()) {
        EXPECT_TRUE(names.insert(o.name).second) << o.name;
        EXPECT_TRUE(controls.insert(o.control).second) << o.control;
        EXPECT_EQ(findDocumentOptionByControl(o.control), &o);
    }
    EXPECT_EQ(findDocumentOption("no-such-option"), nullptr);
}

TEST(DocumentOptions, TypedTextRules) {
    struct Case {
        std::string_view text;
        int speed;
        int click;
        int autoClose;
        int size;
    } cases[] = {
        {"0", 0, 0, 0, 0}, {"500", 200, 500, 500, 500}, {"abc", 25, 1, 3, 0}, {"", 25, 1, 3, 0},
        {"7", 7, 7, 7, 7}, {"-4", 0, 0, 0, 0},          {"12x", 25, 1, 3, 0}, {"99999999999", 25, 1, 3, 0},
    };
    // Text that is empty, not a whole number, or too large falls back to a default: 25 for speed,
    // the given default for cover seconds, and 0 for size. A negative number becomes 0, and speed
    // is capped at 200.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(scrollSpeedFromText(c.text), c.speed);
        EXPECT_EQ(coverSecondsFromText(c.text, 1), c.click);
        EXPECT_EQ(coverSecondsFromText(c.text, 3), c.autoClose);
        EXPECT_EQ(coverSizeFromText(c.text), c.size);
    }
    // Shown back: 0 as 25, above 200 as 200.
    EXPECT_EQ(scrollSpeedShown(0), 25);
    EXPECT_EQ(scrollSpeedShown(201), 200);
    EXPECT_EQ(scrollSpeedShown(60), 60);
    // The cover timer turns seconds into milliseconds, with 0 taken as one second.
    EXPECT_EQ(coverTimerMs(0), 1000);
    EXPECT_EQ(coverTimerMs(4), 4000);
}

TEST(DocumentOptions, CaptionJoinsTitleAndStatusAndIsCutAt128Bytes) {
    EXPECT_EQ(composeCaption(gbk("标题"), ""), gbk("标题"));
    // A non-empty status is joined to the title with "!end!", and an empty status leaves the title
    // alone.
    EXPECT_EQ(composeCaption(gbk("标题"), gbk("提示")), gbk("标题!end!提示"));
    // 30 + 33 Chinese characters: 131 bytes, cut to 128 on a character boundary.
    std::string title, status;
    for (int i = 0; i < 30; ++i) title += gbk("题");
    for (int i = 0; i < 33; ++i) status += gbk("示");
    const std::string caption = composeCaption(title, status);
    // The title, "!end!" and the status add up to 60 + 5 + 66 = 131 bytes. A cut at 128 would
    // split a two-byte character, so 127 bytes are kept.
    EXPECT_EQ(caption.size(), 127u);
    EXPECT_EQ(caption.substr(0, 65), title + "!end!");
    ExtensionBlock x;
    x.setCustomCaption(caption);
    EXPECT_EQ(x.captionTitle(), title);
    // The readers split at "!end!" again, giving back the title and the 31 status characters that
    // fit.
    EXPECT_EQ(x.captionStatusLine(), status.substr(0, 62));
}

}  // namespace
}  // namespace tavlo
