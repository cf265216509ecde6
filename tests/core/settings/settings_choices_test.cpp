/*
 * Covers the helpers that turn a settings record into the choices the program uses. These are the
 * file name of a copied picture and its slot line, the catalogue pane layout built from the four
 * hide options, and the default format for new text built from the font and paragraph fields. The
 * last test feeds records made of all 0xFF bytes and all zero bytes to show the helpers still give
 * usable values.
 */
#include "settings/settings_choices.h"

#include <gtest/gtest.h>

#include "common/gbk.h"

namespace tavlo {
namespace {

TEST(SettingsChoices, PictureCopyTakesTheLastKnownExtension) {
    struct Case {
        ProgramPicture picture;
        std::string chosen;
        std::string copy;
    };
    // The copy name is a fixed base for each picture plus an extension found anywhere in the
    // chosen path, matched without regard to case. So "Sky.BMP" gives ".bmp", and a folder named
    // "p.jpg" counts. A path with no known extension, such as ".png", gives the bare base.
    for (const Case& c : {
             Case{ProgramPicture::WindowBackground, "/p/Sky.BMP", "softbkimg.bmp"},
             Case{ProgramPicture::TitleBar, "/p/logo.jpg", "windowtb.jpg"},
             Case{ProgramPicture::CatalogueBackground, "/p/a.gif", "softmlimg.gif"},
             // Tested in the order bmp, jpg, gif: the last one found wins.
             Case{ProgramPicture::WindowBackground, "/p/x.gif.bmp", "softbkimg.gif"},
             Case{ProgramPicture::WindowBackground, "/p.jpg/x.bmp", "softbkimg.jpg"},
             Case{ProgramPicture::TitleBar, "/p/x.png", "windowtb"},
         }) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(pictureCopyName(c.picture, c.chosen), c.copy);
    }
    EXPECT_EQ(programPictureSlot(ProgramPicture::WindowBackground).line, 1);
    EXPECT_EQ(programPictureSlot(ProgramPicture::TitleBar).line, 2);
    EXPECT_EQ(programPictureSlot(ProgramPicture::CatalogueBackground).line, 3);
}

TEST(SettingsChoices, CataloguePaneFollowsTheHideOptions) {
    struct Case {
        std::array<bool, 4> hidden;
        bool buttons;
        CataloguePaneLayout layout;
    };
    for (const Case& c : {
             // Each layout is written as {pane shown, four tabs shown, button bar}. A tab is shown
             // exactly when its hide option is off, and the button bar follows the style option
             // only while the pane is shown.
             Case{{false, false, false, false}, false, {true, {true, true, true, true}, false}},
             Case{{false, true, false, true}, true, {true, {true, false, true, false}, true}},
             Case{{true, true, true, false}, false, {true, {false, false, false, true}, false}},
             // All four hidden: no pane, and no button bar either.
             Case{{true, true, true, true}, true, {false, {false, false, false, false}, false}},
         }) {
        SettingsRecord s;
        s.setHideCatalogueTab(c.hidden[0]);
        s.setHideSearchTab(c.hidden[1]);
        s.setHideBookmarkTab(c.hidden[2]);
        s.setHideIndexTab(c.hidden[3]);
        s.setCatalogueButtonsStyle(c.buttons);
        SCOPED_TRACE(testing::Message()
                     << c.hidden[0] << c.hidden[1] << c.hidden[2] << c.hidden[3] << c.buttons);
        EXPECT_EQ(cataloguePaneLayout(s), c.layout);
    }
}

TEST(SettingsChoices, DefaultFormatOfNewText) {
    SettingsRecord s;
    EXPECT_EQ(defaultPageFormatOf(s), DefaultPageFormat{});

    s.setDocumentFontName(utf8ToGbk("黑体"));
    s.setDocumentFontSize(14);
    s.setDocumentFontColour(rgb(10, 20, 30));
    s.setDocumentFontStyle(kStyleBold | kStyleUnderline);
    // The six paragraph values go in and come back in the same order, the negative one included.
    setParagraphDefaults(s, {20, -20, 5, 6, 7, 2});
    const DefaultPageFormat f = defaultPageFormatOf(s);
    EXPECT_EQ(f.fontName, utf8ToGbk("黑体"));
    EXPECT_EQ(f.fontSize, 14);
    EXPECT_EQ(f.colour.r, 10);
    EXPECT_EQ(f.colour.g, 20);
    EXPECT_EQ(f.colour.b, 30);
    EXPECT_TRUE(f.bold && f.underline);
    EXPECT_FALSE(f.italic || f.strike);
    EXPECT_EQ(f.paragraph, (ParagraphValues{20, -20, 5, 6, 7, 2}));
    EXPECT_EQ(paragraphDefaultsOf(s), f.paragraph);
    // The block a document keeps reads back the same.
    EXPECT_EQ(readDefaultPageFormat(writeDefaultPageFormat(f)), f);
}

TEST(SettingsChoices, DamagedFontValuesGiveUsableDefaults) {
    // A damaged record (any bytes) still gives text that can be shown.
    Bytes image(SettingsRecord::kSize, 0xFF);
    // With every byte at 0xFF, the result is still size 10, black and a non-empty font name. The
    // pane comes out hidden, as it does when all four tabs are hidden.
    const SettingsRecord damaged = SettingsRecord::fromImage(image);
    const DefaultPageFormat f = defaultPageFormatOf(damaged);
    EXPECT_EQ(f.fontSize, 10);
    EXPECT_EQ(f.colour.r + f.colour.g + f.colour.b, 0);
    EXPECT_FALSE(f.fontName.empty());
    const CataloguePaneLayout layout = cataloguePaneLayout(damaged);
    EXPECT_FALSE(layout.paneVisible);

    // An all-zero record gives the same font name as a default-built format, and size 10.
    SettingsRecord empty = SettingsRecord::fromImage(Bytes(SettingsRecord::kSize, 0));
    EXPECT_EQ(defaultPageFormatOf(empty).fontName, DefaultPageFormat{}.fontName);
    EXPECT_EQ(defaultPageFormatOf(empty).fontSize, 10);
}

}  // namespace
}  // namespace tavlo
