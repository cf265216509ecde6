/*
 * Holds the one table of reader options and the accessors that read and write each option's byte
 * or number at its place in a Document's header or extension block. Lookups scan the table by name
 * or by dialog control. optionValue and setOptionValue switch on the option's kind to decode or
 * encode the stored bytes; hidden menus update the extension block's masked permission bytes and
 * the document's decoded list together. The remaining functions turn text typed in the dialog into
 * stored values, clamping or falling back as each field requires, and build the custom caption.
 */
#include "store/document_options.h"

#include <array>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "common/gbk.h"

namespace tavlo {

namespace {

using B = OptionBlock;
using K = OptionKind;
using T = OptionTab;
// Upper limit of the Int32 options, so for them only negative values are refused.
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Builds a permissions-tab HiddenMenu option that takes 0 or 1. offset records the byte's place at
// X+n, but reading and writing go through the menu code.
DocumentOption menu(std::string_view name, std::string_view caption, std::string_view control, size_t offset,
                    MenuCode code) {
    return {name,          caption, control, T::Permissions,        B::Extension, offset,
            K::HiddenMenu, 0,       1,       static_cast<int>(code)};
}

// Options without a range take 0 to 1. Header offsets count from H+0 and Extension offsets from
// X+0.
const std::array kOptions = {
    // 基本信息
    DocumentOption{"music-on", "默认音乐或视频开", "CheckBox20", T::Basic, B::Extension, 304, K::Flag},
    DocumentOption{"double-click-scroll", "网页双击自滚动", "CheckBox30", T::Basic, B::Extension, 357,
                   K::InvertedFlag},
    DocumentOption{"scroll-speed", "滚动速度", "Edit11", T::Basic, B::Extension, 358, K::Byte, 0, 200},
    DocumentOption{"open-link-list", "打开图书时链接", "CheckBox39", T::Basic, B::Extension, 352, K::Flag},
    DocumentOption{"hide-catalogue", "打开文书时目录隐藏", "CheckBox36", T::Basic, B::Extension, 375,
                   K::Flag},
    DocumentOption{"music-progress-bar", "播放背景音乐时显示进度条", "CheckBox37", T::Basic, B::Extension,
                   376, K::Flag},
    DocumentOption{"no-floating-window", "普通打开方式不显示悬浮窗", "CheckBox41", T::Basic, B::Extension,
                   409, K::Flag},
    // 打开方式
    DocumentOption{"show-font-settings", "显示字体设置", "CheckBox27", T::Opening, B::Extension, 354,
                   K::Flag},
    DocumentOption{"floating-window-read-only", "显示悬浮窗", "CheckBox22", T::Opening, B::Header, 218,
                   K::Flag},
    DocumentOption{"hide-icon-bar", "不显示图标栏", "CheckBox31", T::Opening, B::Extension, 364, K::Flag},
    DocumentOption{"hide-settings", "不显示设置选项", "CheckBox32", T::Opening, B::Extension, 372, K::Flag},
    DocumentOption{"multi-page-site", "文件为多链接打包(打个整个网站要设该选项)", "CheckBox34", T::Opening,
                   B::Extension, 373, K::Flag},
    // 权限设置: "文书不显示的菜单设置"
    menu("hide-file", "文件", "CheckBox1", 151, MenuCode::File),
    menu("hide-make-executable", "生成可执行文件", "CheckBox2", 152, MenuCode::MakeExecutable),
    menu("hide-change-password", "密码修改", "CheckBox3", 153, MenuCode::ChangePassword),
    menu("hide-settings-menu", "设置", "CheckBox4", 154, MenuCode::Settings),
    menu("hide-print", "打印", "CheckBox5", 155, MenuCode::Print),
    menu("hide-help", "帮助", "CheckBox6", 156, MenuCode::Help),
    menu("hide-about", "软件信息", "CheckBox7", 157, MenuCode::About),
    menu("hide-assistant", "文书助手", "CheckBox8", 158, MenuCode::Assistant),
    menu("hide-new", "新建", "CheckBox9", 170, MenuCode::New),
    menu("hide-open", "打开", "CheckBox10", 171, MenuCode::Open),
    menu("hide-save", "保存", "CheckBox11", 172, MenuCode::Save),
    menu("hide-save-as", "另存为", "CheckBox12", 173, MenuCode::SaveAs),
    // Each box hides the menu its caption names: "导成文本文件" is code 14
    // (X+175), "添加Tavlo文件" ("合并导入文件") code 13 (X+174).
    menu("hide-export-text", "导成文本文件", "CheckBox13", 175, MenuCode::ExportText),
    menu("hide-merge", "添加Tavlo文件", "CheckBox14", 174, MenuCode::MergeImport),
    menu("hide-reopen", "重新打开", "CheckBox15", 176, MenuCode::Reopen),
    menu("hide-notes", "注释", "CheckBox18", 290, MenuCode::Notes),
    menu("hide-reading-notes", "读书笔记(BJ按纽)", "CheckBox19", 289, MenuCode::ReadingNotes),
    DocumentOption{"hide-previous", "上一页", "CheckBox28", T::Permissions, B::Extension, 355, K::Flag},
    DocumentOption{"hide-next", "下一页", "CheckBox29", T::Permissions, B::Extension, 356, K::Flag},
    DocumentOption{"hide-print-button", "打印图标", "CheckBox40", T::Permissions, B::Extension, 408, K::Flag},
    // 封面设计
    DocumentOption{"cover-click-seconds", "秒可点击进入", "Edit1", T::Cover, B::Extension, 224, K::Int32, 0,
                   kIntMax},
    DocumentOption{"cover-auto-seconds", "秒自动进入", "Edit2", T::Cover, B::Extension, 228, K::Int32, 0,
                   kIntMax},
    DocumentOption{"cover-width", "宽度：", "Edit13", T::Cover, B::Extension, 380, K::Int32, 0, kIntMax},
    DocumentOption{"cover-height", "高度：", "Edit14", T::Cover, B::Extension, 384, K::Int32, 0, kIntMax},
    // 皮肤设置
    DocumentOption{"startup-skin", "启动时默认皮肤", "ComboBox1", T::Skin, B::Header, 219, K::Byte, 0, 5},
};

// The place is the block's data plus the offset, with no check. Every offset must lie inside its
// block, with four bytes of room for Int32.
uint8_t* placeOf(Document& d, const DocumentOption& o) {
    return (o.block == B::Header ? d.header.data() : d.extension.data()) + o.offset;
}
// Const twin used by optionValue.
const uint8_t* placeOf(const Document& d, const DocumentOption& o) {
    return (o.block == B::Header ? d.header.data() : d.extension.data()) + o.offset;
}

}  // namespace

std::span<const DocumentOption> documentOptions() {
    return kOptions;
}

const DocumentOption* findDocumentOption(std::string_view name) {
    // Linear scan over the table; the names in it are distinct. Null for an unknown name, so
    // callers must check the result.
    for (const DocumentOption& o : kOptions)
        if (o.name == name) return &o;
    return nullptr;
}

const DocumentOption* findDocumentOptionByControl(std::string_view control) {
    // Same scan by control name; the controls are distinct too.
    for (const DocumentOption& o : kOptions)
        if (o.control == control) return &o;
    return nullptr;
}

int32_t optionValue(const Document& d, const DocumentOption& o) {
    const uint8_t* at = placeOf(d, o);
    switch (o.kind) {
        // Only exactly 1 reads as on; a stored 2 reports 0.
        case K::Flag:
            return *at == 1 ? 1 : 0;
        // Only exactly 0 reads as on, so 1 and 2 both report off.
        case K::InvertedFlag:
            return *at == 0 ? 1 : 0;
        case K::Byte:
            return *at;
        case K::Int32:
            // Little-endian, four bytes from the option's offset.
            return readI32(at);
        case K::HiddenMenu:
            // Read from the decoded list rather than the masked byte, so it relies on hiddenMenus
            // being in step with the extension block.
            return d.isMenuHidden(o.menuCode) ? 1 : 0;
    }
    // Reached only for a kind outside the enumerators.
    return 0;
}

void setOptionValue(Document& d, const DocumentOption& o, int32_t value) {
    // The range check comes before any write, so a refused value leaves the document unchanged.
    // E.g. scroll-speed 250 throws "scroll-speed takes 0 to 200".
    if (value < o.minimum || value > o.maximum)
        throw std::out_of_range(std::string(o.name) + " takes " + std::to_string(o.minimum) + " to " +
                                std::to_string(o.maximum));
    uint8_t* at = placeOf(d, o);
    switch (o.kind) {
        case K::Flag:
            *at = value ? 1 : 0;
            break;
        case K::InvertedFlag:
            *at = value ? 0 : 1;
            break;
        case K::Byte:
            *at = static_cast<uint8_t>(value);
            break;
        case K::Int32:
            writeI32(at, value);
            break;
        case K::HiddenMenu:
            // Both the masked byte and the decoded list change, so a later optionValue and the
            // written file agree.
            d.extension.setMenuHidden(o.menuCode, value != 0);
            d.hiddenMenus[static_cast<size_t>(o.menuCode - 1)] = value != 0;
            break;
    }
}

void redrawMenuMask(Document& d, Random& random) {
    // A new base changes how every masked byte encodes, so each menu is re-encoded straight after
    // from the decoded list.
    d.extension.setPermissionBase(static_cast<uint8_t>(random.between(10, 109)));
    // The decoded list is what the reader honours (codes 16 and 17 of old
    // files count as shown whatever their bytes say).
    for (int code = 1; code <= kMenuCodeCount; ++code) d.extension.setMenuHidden(code, d.isMenuHidden(code));
}

std::optional<int32_t> parseWholeNumber(std::string_view text) {
    // from_chars takes only '-', so a leading '+' is dropped first; a lone "+" then becomes empty
    // and is refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text such as "12a", or a number outside int32, gives nothing.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

uint8_t scrollSpeedFromText(std::string_view text) {
    const auto n = parseWholeNumber(text);
    // Examples: "300" gives 200, "-5" gives 0, "abc" gives 25.
    if (!n) return 25;
    if (*n > 200) return 200;
    if (*n < 0) return 0;
    return static_cast<uint8_t>(*n);
}

int scrollSpeedShown(uint8_t stored) {
    // A stored 0 shows as 25, the same default as text that is not a number.
    if (stored == 0) return 25;
    return stored > 200 ? 200 : stored;
}

int32_t coverSecondsFromText(std::string_view text, int32_t fallback) {
    const auto n = parseWholeNumber(text);
    if (!n) return fallback;
    // No upper clamp here; coverTimerMs caps the seconds when it makes the interval.
    return *n < 0 ? 0 : *n;
}

int coverTimerMs(int32_t seconds) {
    if (seconds <= 0) return 1000;
    // A timer's interval is an int of milliseconds.
    constexpr int32_t kMaxSeconds = std::numeric_limits<int>::max() / 1000;
    return (seconds > kMaxSeconds ? kMaxSeconds : seconds) * 1000;
}

int32_t coverSizeFromText(std::string_view text) {
    const auto n = parseWholeNumber(text);
    // Zero, negatives and non-numbers all give 0.
    return n && *n > 0 ? *n : 0;
}

std::string composeCaption(std::string_view titleGbk, std::string_view statusGbk) {
    std::string caption(titleGbk);
    if (!statusGbk.empty()) {
        // The separator is added only when there is a status. The 128-byte cut applies to the
        // whole caption, so a long title can push the status out entirely.
        caption += "!end!";
        caption += statusGbk;
    }
    return gbkTruncate(caption, 128);
}

}  // namespace tavlo
