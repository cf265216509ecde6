#pragma once
// What the settings mean for the rest of the program, kept apart from any
// widget: where the program pictures are copied, which catalogue tabs show,
// and the default format of new text.

#include <array>
#include <string>
#include <string_view>

#include "richtext/page_format.h"
#include "settings/settings_record.h"

namespace tavlo {

// The three program pictures: their name in the pictures folder and their
// line in the picture list (workspace "tdkinid").
enum class ProgramPicture { WindowBackground, TitleBar, CatalogueBackground };
struct ProgramPictureSlot {
    const char* name;
    int line;
};
ProgramPictureSlot programPictureSlot(ProgramPicture picture);

// The copy's file name for a chosen picture: the slot name plus the extension
// of the chosen file; ".bmp", ".jpg" and ".gif" are looked for in that order
// in the lower-cased name and the last one found wins (none: no extension).
std::string pictureCopyName(ProgramPicture picture, std::string_view chosenFileName);

// The catalogue pane as the four hide-tab options and the pane style ask for:
// all four hidden hides the whole pane; the button style shows a button bar
// above shrunken tab headers.
struct CataloguePaneLayout {
    bool paneVisible = true;
    std::array<bool, 4> tabVisible{true, true, true, true};  // 目录, 搜索, 书签, 索引
    bool buttonBar = false;
    bool operator==(const CataloguePaneLayout&) const = default;
};
CataloguePaneLayout cataloguePaneLayout(const SettingsRecord& settings);

// The default document font and the six paragraph values of new text. A
// damaged size (outside 1..1638) gives the usual 10 points, an empty name
// "宋体".
DefaultPageFormat defaultPageFormatOf(const SettingsRecord& settings);
ParagraphValues paragraphDefaultsOf(const SettingsRecord& settings);
void setParagraphDefaults(SettingsRecord& settings, const ParagraphValues& values);

// Font style bits of the record (and of the default page formatting).
inline constexpr uint8_t kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4, kStyleStrike = 8;

}  // namespace tavlo
