#pragma once
// The program's own preferences: a fixed 1724-byte record kept as its byte
// image, so a file written by any version reads back unchanged. Texts are GBK
// short strings (a length byte, then the bytes) in fixed slots; colours are
// 0x00BBGGRR.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "catalogue/import_position.h"

namespace tavlo {

namespace fs = std::filesystem;

constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

class SettingsRecord {
public:
    static constexpr size_t kSize = 1724;
    // The version this program stamps into every record it keeps.
    static constexpr std::string_view kCurrentVersion = "5.5.1";
    // A settings file this long or shorter is not read at all.
    static constexpr uint64_t kMinimumFileSize = 1200;

    using Image = std::array<uint8_t, kSize>;

    // Defaults of a new record: colours, fonts and option bytes set, the
    // version empty (a missing record, which the upgrade treats as oldest).
    SettingsRecord();

    // The first bytes of image laid over the defaults (a short image leaves
    // the rest at its defaults; bytes past the record are ignored).
    static SettingsRecord fromImage(ByteView image);

    const Image& image() const { return m_image; }

    // Version upgrade: option bytes introduced after the stored version get
    // their values, then the record is stamped with the current version.
    void upgrade();

    // The file image: reserved bytes zeroed, the record written twice.
    Bytes fileImage() const;

    // Colours.
    uint32_t mainWindowColour() const { return u32(0); }
    void setMainWindowColour(uint32_t c) { setU32(0, c); }
    uint32_t documentBackgroundColour() const { return u32(4); }
    void setDocumentBackgroundColour(uint32_t c) { setU32(4, c); }
    uint32_t catalogueBackgroundColour() const { return u32(8); }
    void setCatalogueBackgroundColour(uint32_t c) { setU32(8, c); }
    uint32_t menuBackgroundColour() const { return u32(12); }
    void setMenuBackgroundColour(uint32_t c) { setU32(12, c); }
    uint32_t selectedMenuBackgroundColour() const { return u32(16); }
    void setSelectedMenuBackgroundColour(uint32_t c) { setU32(16, c); }
    uint32_t menuFontColour() const { return u32(20); }
    void setMenuFontColour(uint32_t c) { setU32(20, c); }
    uint32_t selectedMenuFontColour() const { return u32(24); }
    void setSelectedMenuFontColour(uint32_t c) { setU32(24, c); }
    uint32_t buttonColour() const { return u32(28); }
    void setButtonColour(uint32_t c) { setU32(28, c); }

    // Short strings (GBK bytes). Setters cut over-long text at a character
    // boundary to the slot's limit.
    std::string defaultFolder() const { return shortString(32, 255); }
    void setDefaultFolder(std::string_view gbk) { setShortString(32, 255, gbk); }
    std::string documentFontName() const { return shortString(288, 50); }
    void setDocumentFontName(std::string_view gbk) { setShortString(288, 50, gbk); }
    std::string floatingWindowText() const { return shortString(376, 30); }
    void setFloatingWindowText(std::string_view gbk) { setShortString(376, 30, gbk); }
    std::string floatingWindowPicture() const { return shortString(407, 255); }
    void setFloatingWindowPicture(std::string_view gbk) { setShortString(407, 255, gbk); }
    std::string catalogueFontName() const { return shortString(663, 22); }
    void setCatalogueFontName(std::string_view gbk) { setShortString(663, 22, gbk); }
    std::string version() const { return shortString(697, 5); }
    void setVersion(std::string_view text) { setShortString(697, 5, text); }

    // The title the program shows: the floating-window text, or the product
    // word when that is empty.
    std::string displayTitle() const;

    // Document font of new text.
    int32_t documentFontSize() const { return i32(340); }
    void setDocumentFontSize(int32_t v) { setI32(340, v); }
    uint32_t documentFontColour() const { return u32(344); }
    void setDocumentFontColour(uint32_t c) { setU32(344, c); }
    uint8_t documentFontStyle() const { return m_image[348]; }
    void setDocumentFontStyle(uint8_t v);
    // Six paragraph and text format values of new text, index 0..5.
    int32_t formatValue(size_t index) const;
    void setFormatValue(size_t index, int32_t v);

    // Catalogue font.
    int32_t catalogueFontSize() const { return i32(688); }
    void setCatalogueFontSize(int32_t v) { setI32(688, v); }
    uint32_t catalogueFontColour() const { return u32(692); }
    void setCatalogueFontColour(uint32_t c) { setU32(692, c); }

    // Option bytes.
    bool backupOnSave() const { return m_image[696] != 0; }
    void setBackupOnSave(bool on) { m_image[696] = on; }
    uint8_t defaultIconNumber() const { return m_image[705]; }
    void setDefaultIconNumber(uint8_t v) { m_image[705] = v; }
    // Raw byte; a damaged record may hold a value outside 1..3.
    uint8_t importPositionByte() const { return m_image[706]; }
    ImportPosition importPosition() const;
    void setImportPosition(ImportPosition p) { m_image[706] = static_cast<uint8_t>(p); }
    bool saveWithoutAsking() const { return m_image[707] != 0; }
    void setSaveWithoutAsking(bool on) { m_image[707] = on; }
    bool storeTextAsPlainText() const { return m_image[708] != 0; }
    void setStoreTextAsPlainText(bool on) { m_image[708] = on; }
    bool hideCatalogueTab() const { return m_image[709] != 0; }
    void setHideCatalogueTab(bool on) { m_image[709] = on; }
    bool hideSearchTab() const { return m_image[710] != 0; }
    void setHideSearchTab(bool on) { m_image[710] = on; }
    bool hideBookmarkTab() const { return m_image[711] != 0; }
    void setHideBookmarkTab(bool on) { m_image[711] = on; }
    bool hideIndexTab() const { return m_image[712] != 0; }
    void setHideIndexTab(bool on) { m_image[712] = on; }
    // false: tabs, true: buttons.
    bool catalogueButtonsStyle() const { return m_image[713] != 0; }
    void setCatalogueButtonsStyle(bool on) { m_image[713] = on; }
    bool importedWordWithoutSearch() const { return m_image[714] != 0; }
    void setImportedWordWithoutSearch(bool on) { m_image[714] = on; }
    bool importedWebWithoutSearch() const { return m_image[715] != 0; }
    void setImportedWebWithoutSearch(bool on) { m_image[715] = on; }
    bool importedWebNotEditable() const { return m_image[716] != 0; }
    void setImportedWebNotEditable(bool on) { m_image[716] = on; }
    bool newEntriesBlank() const { return m_image[717] != 0; }
    void setNewEntriesBlank(bool on) { m_image[717] = on; }
    bool textImportFirstLineTitle() const { return m_image[718] != 0; }
    void setTextImportFirstLineTitle(bool on) { m_image[718] = on; }

private:
    uint32_t u32(size_t at) const { return readU32(&m_image[at]); }
    int32_t i32(size_t at) const { return readI32(&m_image[at]); }
    void setU32(size_t at, uint32_t v) { writeI32(&m_image[at], static_cast<int32_t>(v)); }
    void setI32(size_t at, int32_t v) { writeI32(&m_image[at], v); }
    std::string shortString(size_t at, size_t maxLength) const;
    void setShortString(size_t at, size_t maxLength, std::string_view bytes);

    Image m_image{};
};

// Reads the settings file: missing, too short or unreadable files leave the
// defaults; then the record is upgraded. Never throws.
SettingsRecord loadSettings(const fs::path& file);

// Writes the settings file atomically (creating its folder); throws IoError.
void saveSettings(const fs::path& file, const SettingsRecord& record);

}  // namespace tavlo
