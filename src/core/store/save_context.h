#pragma once
// What the window supplies when a document is saved: side-panel tabs, window
// geometry, interface colours, tree font, panel sizes, today's date and the
// random source. Every answer defaults to "keep what the document holds", so
// the command-line tool saves without a screen; the desktop program overrides
// the parts it owns.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/random.h"

namespace tavlo {

struct WindowGeometry {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 800;
    int32_t height = 600;
    bool maximized = false;  // stored as top -14
};

struct InterfaceColours {
    int32_t pageBackground = 0;        // H+120, rich-text pages
    int32_t treeBackground = 0;        // H+124, tree and lists
    int32_t windowBackground = 0;      // X+196
    std::array<int32_t, 4> further{};  // X+200 to X+212
    int32_t button = 0;                // X+216
};

struct TreeFontSetting {
    std::string name;  // GBK, at most 22 bytes
    int32_t size = 0;
    int32_t colour = 0;
};

// Side-panel tabs "目录", "搜索", "书签", "索引" (true = hidden) and the
// buttons-instead-of-tabs flag.
struct SideTabSettings {
    std::array<bool, 4> hidden{};
    bool asButtons = false;
};

struct PanelSettings {
    uint8_t attachmentIconView = 1;  // 1 large icons, 2 small icons, 3 details
    int32_t attachmentPanelHeight = 0;
    int32_t cataloguePanelWidth = 0;
};

class SaveContext {
public:
    virtual ~SaveContext() = default;

    // Nothing = keep the values the document already carries.
    virtual std::optional<SideTabSettings> sideTabs() const { return std::nullopt; }
    virtual std::optional<WindowGeometry> windowGeometry() const { return std::nullopt; }
    virtual std::optional<InterfaceColours> colours() const { return std::nullopt; }
    virtual std::optional<TreeFontSetting> treeFont() const { return std::nullopt; }
    virtual std::optional<PanelSettings> panels() const { return std::nullopt; }
    // The 396-byte default page formatting a new document starts with
    // (application settings); nothing = zeros.
    virtual std::optional<Bytes> defaultFormatting() const { return std::nullopt; }

    // "yyyy-mm-dd" of the local date, written at H+76.
    virtual std::string today() const;
    virtual Random& random() const { return defaultRandom(); }
};

// The context used when none is given: keeps everything, system random.
const SaveContext& defaultSaveContext();

}  // namespace tavlo
