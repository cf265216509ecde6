/*
 * Translates the settings record into choices the rest of the program uses: the program pictures'
 * names and list lines, the copied picture's file name, the catalogue pane layout and the default
 * format of new text. All of it reads the record through its accessors, except
 * setParagraphDefaults, which writes the six format values back.
 */
#include "settings/settings_choices.h"

#include <algorithm>
#include <cctype>

namespace tavlo {

ProgramPictureSlot programPictureSlot(ProgramPicture picture) {
    switch (picture) {
        case ProgramPicture::WindowBackground:
            return {"softbkimg", 1};
        case ProgramPicture::TitleBar:
            return {"windowtb", 2};
        case ProgramPicture::CatalogueBackground:
            break;
    }
    return {"softmlimg", 3};
}

std::string pictureCopyName(ProgramPicture picture, std::string_view chosenFileName) {
    std::string lower(chosenFileName);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string extension;
    // Each later match overwrites an earlier one, so "a.gif.bmp" gets ".gif", the last extension
    // checked.
    for (const char* ext : {".bmp", ".jpg", ".gif"})
        if (lower.find(ext) != std::string::npos) extension = ext;
    return programPictureSlot(picture).name + extension;
}

CataloguePaneLayout cataloguePaneLayout(const SettingsRecord& s) {
    CataloguePaneLayout layout;
    const std::array<bool, 4> hidden{s.hideCatalogueTab(), s.hideSearchTab(), s.hideBookmarkTab(),
                                     s.hideIndexTab()};
    // When every tab is hidden the pane is hidden, and buttonBar stays false whatever the style
    // option says.
    if (std::all_of(hidden.begin(), hidden.end(), [](bool h) { return h; })) {
        layout.paneVisible = false;
        layout.tabVisible = {false, false, false, false};
        return layout;
    }
    for (size_t i = 0; i < 4; ++i) layout.tabVisible[i] = !hidden[i];
    layout.buttonBar = s.catalogueButtonsStyle();
    return layout;
}

ParagraphValues paragraphDefaultsOf(const SettingsRecord& s) {
    // Format values 0..5 fill the fields in the same order in which setParagraphDefaults writes
    // them back.
    return {s.formatValue(0), s.formatValue(1), s.formatValue(2),
            s.formatValue(3), s.formatValue(4), s.formatValue(5)};
}

void setParagraphDefaults(SettingsRecord& s, const ParagraphValues& v) {
    const int32_t values[] = {v.leftIndent,  v.firstIndent, v.rightIndent,
                              v.spaceBefore, v.spaceAfter,  v.lineSpacing};
    for (size_t i = 0; i < 6; ++i) s.setFormatValue(i, values[i]);
}

DefaultPageFormat defaultPageFormatOf(const SettingsRecord& s) {
    DefaultPageFormat f;
    if (!s.documentFontName().empty()) f.fontName = s.documentFontName();
    const int32_t size = s.documentFontSize();
    // An out-of-range size keeps the font size DefaultPageFormat starts with.
    if (size >= 1 && size <= 1638) f.fontSize = size;
    // The low byte is red: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    const uint32_t c = s.documentFontColour();
    // A system colour code (high byte set) is no colour of text: black.
    if ((c & 0xFF000000u) == 0)
        f.colour = Rgb{static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                       static_cast<uint8_t>((c >> 16) & 0xFF)};
    // Each bit is tested on its own; bits above kStyleStrike are ignored.
    const uint8_t style = s.documentFontStyle();
    f.bold = style & kStyleBold;
    f.italic = style & kStyleItalic;
    f.underline = style & kStyleUnderline;
    f.strike = style & kStyleStrike;
    f.paragraph = paragraphDefaultsOf(s);
    return f;
}

}  // namespace tavlo
