#pragma once
// The reader options an author sets in "文书设置" and with `tdk set`, as one
// table: each option has a name (tdk's), the caption and control of the
// dialog, the block and offset its byte or number lies at, and the values it
// takes. The dialog, `tdk set` and `tdk info --json` all read and write the
// options through this table, so the three never disagree about a byte.
//
// Also here: the rules the dialog applies to what the author types (scroll
// speed, cover times and size) and the custom caption of title and status
// line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "store/document.h"

namespace tavlo {

enum class OptionBlock : uint8_t { Header, Extension };

enum class OptionKind : uint8_t {
    Flag,          // one byte: 1 = on, 0 = off
    InvertedFlag,  // one byte: 0 = on, 1 = off
    Byte,          // one byte holding a number
    Int32,         // a 32-bit little-endian number
    HiddenMenu,    // a masked menu permission byte (MenuCode)
};

// The dialog's tab an option is on.
enum class OptionTab : uint8_t { Basic, Opening, Permissions, Cover, Skin };

struct DocumentOption {
    std::string_view name;     // tdk's name, "music-on"
    std::string_view caption;  // the dialog's caption (UTF-8)
    std::string_view control;  // the dialog control's name, "CheckBox20"
    OptionTab tab;
    OptionBlock block;
    size_t offset;  // H+n or X+n
    OptionKind kind;
    int32_t minimum = 0;  // values accepted by setOption
    int32_t maximum = 1;
    int menuCode = 0;  // HiddenMenu: the permission code 1 to 17

    size_t size() const { return kind == OptionKind::Int32 ? 4 : 1; }
    bool isSwitch() const { return maximum == 1 && kind != OptionKind::Int32 && kind != OptionKind::Byte; }
};

// Every option, in the dialog's order.
std::span<const DocumentOption> documentOptions();
const DocumentOption* findDocumentOption(std::string_view name);
// By the dialog control's name.
const DocumentOption* findDocumentOptionByControl(std::string_view control);

// The stored value: 0 or 1 for switches (a flag byte other than 1 is off; a
// menu byte other than its hidden value is shown), the number otherwise.
int32_t optionValue(const Document& document, const DocumentOption& option);
// Stores value; throws std::out_of_range when it lies outside the option's
// range. A hidden menu keeps the document's decoded menu list in step.
void setOptionValue(Document& document, const DocumentOption& option, int32_t value);

// A new mask key (10 to 109) for the hidden menus, as every "确定" draws one;
// the hidden menus keep their state.
void redrawMenuMask(Document& document, Random& random);

// --- what the dialog does with typed text ---
// A whole number with an optional sign ("12", "-3"); nothing otherwise.
std::optional<int32_t> parseWholeNumber(std::string_view text);
// "滚动速度": 25 when not a number, above 200 stored as 200, below 0 as 0.
uint8_t scrollSpeedFromText(std::string_view text);
// What the field shows for a stored speed: 25 for 0, 200 above 200.
int scrollSpeedShown(uint8_t stored);
// "秒可点击进入" (fallback 1) and "秒自动进入" (fallback 3): the number, or
// the fallback when the text is not one.
int32_t coverSecondsFromText(std::string_view text, int32_t fallback);
// The cover timers' interval in milliseconds: 0 seconds gives 1 second.
int coverTimerMs(int32_t seconds);
// "宽度：" and "高度：": 0 when not a number (0 = the picture's own size);
// below 0 is 0.
int32_t coverSizeFromText(std::string_view text);

// --- the custom caption at X+0 (GBK) ---
// title alone when status is empty, else title + "!end!" + status; cut to
// 128 bytes without splitting a character.
std::string composeCaption(std::string_view titleGbk, std::string_view statusGbk);

}  // namespace tavlo
