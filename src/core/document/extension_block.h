#pragma once
// The 656-byte extension block that follows the link section: reader options,
// window layout, section sizes of the trailing sections, menu permissions and
// the upgrade password. Kept as its exact byte image; every field has a named
// accessor and no other file should know its offsets.

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/random.h"
#include "document/document_header.h"

namespace tavlo {

// Document identity: the creation time "ddhhnnss" followed by ".bj".
std::string formatDocumentIdentity(const std::tm& localTime);
std::string documentIdentityNow();

// Menu permission codes (which items an author hid from readers).
enum class MenuCode : int {
    File = 1,            // "文件(&F)" and the four file buttons
    MakeExecutable = 2,  // "生成可执行文件(&M)"
    ChangePassword = 3,  // "密码修改(&M)"
    Settings = 4,        // "设置(&S)"
    Print = 5,           // "打印(&P)"
    Help = 6,            // "使用帮助(&H)"
    About = 7,           // "软件信息(&I)"
    Assistant = 8,       // "文书助手(&G) "
    New = 9,             // "新建(&N)"
    Open = 10,           // "打开(&O)"
    Save = 11,           // "保存(&S)"
    SaveAs = 12,         // "另存为(&A)"
    MergeImport = 13,    // "合并导入文件(&T)"
    ExportText = 14,     // "导成文本文件(&D)"
    Reopen = 15,         // "重新打开(&R)"
    Notes = 16,          // "添加 注释" and "添加注释(&T)"
    ReadingNotes = 17,   // button "BJ"
};
inline constexpr int kMenuCodeCount = 17;

// Side-panel tabs whose visibility the block carries.
enum class SideTab : int { Catalogue = 0, Search = 1, Bookmarks = 2, Index = 3 };

class ExtensionBlock {
public:
    static constexpr size_t kSize = 656;
    static constexpr size_t kUpgradePasswordMaxBytes = 15;
    static constexpr int32_t kMaximizedTop = -14;
    static constexpr int32_t kMaxLinkAddressListLength = 2000;
    using Image = std::array<uint8_t, kSize>;

    ExtensionBlock() { m_image.fill(0); }
    explicit ExtensionBlock(const Image& image) : m_image(image) {}
    // Takes the first 656 bytes; throws FormatError when there are fewer.
    static ExtensionBlock fromBytes(ByteView bytes);

    // A new document's block: random permission base with every menu shown,
    // the given identity, an empty upgrade password slot, everything else 0.
    static ExtensionBlock forNewDocument(Random& random, std::string_view identity);

    const Image& image() const { return m_image; }
    Image& image() { return m_image; }
    const uint8_t* data() const { return m_image.data(); }
    uint8_t* data() { return m_image.data(); }

    // --- texts (GBK) ---
    // Custom caption: window title, optionally "!end!" and the status line.
    std::string customCaption() const;
    void setCustomCaption(std::string_view gbk);
    // True when the caption holds anything other than spaces.
    bool customCaptionNonBlank() const;
    // The caption before "!end!" (all of it when absent) and the part after it.
    std::string captionTitle() const;
    std::string captionStatusLine() const;
    std::string title() const;
    void setTitle(std::string_view gbk);
    std::string treeFontName() const;
    void setTreeFontName(std::string_view gbk);
    std::string identity() const;
    void setIdentity(std::string_view identity);
    // The identity without ".bj": the base name of the upgrade files.
    std::string upgradeBaseName() const;

    // --- menu permissions ---
    uint8_t permissionBase() const { return m_image[kPermissionBase]; }
    // Changing the base keeps every item's hidden state.
    void setPermissionBase(uint8_t base);
    // Hidden exactly when the code byte equals B × m + c (mod 256).
    bool isMenuHidden(int code) const;
    void setMenuHidden(int code, bool hidden);
    // Codes 16 and 17 are honoured only for files newer than "4.9.6".
    bool isMenuHidden(int code, std::string_view fileVersion) const;
    uint8_t menuCodeByte(int code) const;

    // --- window ---
    int32_t windowLeft() const { return i32(kWindowLeft); }
    void setWindowLeft(int32_t v) { setI32(kWindowLeft, v); }
    int32_t windowTop() const { return i32(kWindowTop); }  // kMaximizedTop = maximized
    void setWindowTop(int32_t v) { setI32(kWindowTop, v); }
    int32_t windowWidth() const { return i32(kWindowWidth); }
    void setWindowWidth(int32_t v) { setI32(kWindowWidth, v); }
    int32_t windowHeight() const { return i32(kWindowHeight); }
    void setWindowHeight(int32_t v) { setI32(kWindowHeight, v); }

    // --- colours ---
    int32_t windowBackgroundColour() const { return i32(kWindowColour); }
    void setWindowBackgroundColour(int32_t v) { setI32(kWindowColour, v); }
    // The four further interface colours, index 0 to 3.
    int32_t interfaceColour(int index) const;
    void setInterfaceColour(int index, int32_t v);
    int32_t buttonColour() const { return i32(kButtonColour); }
    void setButtonColour(int32_t v) { setI32(kButtonColour, v); }

    // --- sizes of trailing sections ---
    int32_t coverSize() const { return i32(kCoverSize); }
    void setCoverSize(int32_t v) { setI32(kCoverSize, v); }
    int32_t notesTextSize() const { return i32(kNotesTextSize); }
    void setNotesTextSize(int32_t v) { setI32(kNotesTextSize, v); }
    int32_t titleBarPictureSize() const { return i32(kTitleBarPictureSize); }
    void setTitleBarPictureSize(int32_t v) { setI32(kTitleBarPictureSize, v); }
    int32_t musicSectionSize() const { return i32(kMusicSectionSize); }
    void setMusicSectionSize(int32_t v) { setI32(kMusicSectionSize, v); }
    // X+300: cover + notes text + title-bar picture, the distance from the end
    // of the block to the music section.
    int32_t bytesBeforeMusic() const { return i32(kBytesBeforeMusic); }
    void setBytesBeforeMusic(int32_t v) { setI32(kBytesBeforeMusic, v); }
    // Sets X+300 from the three sizes.
    void updateBytesBeforeMusic();
    int32_t backgroundPictureSize() const { return i32(kBackgroundPictureSize); }
    void setBackgroundPictureSize(int32_t v) { setI32(kBackgroundPictureSize, v); }
    int32_t reserved336() const { return i32(kReserved336); }
    void setReserved336(int32_t v) { setI32(kReserved336, v); }
    // Raw stored length; readers ignore the list when it exceeds kMaxLinkAddressListLength.
    int32_t linkAddressListLength() const { return i32(kLinkAddressListLength); }
    void setLinkAddressListLength(int32_t v) { setI32(kLinkAddressListLength, v); }
    // Packed size + 4, 0 = none.
    int32_t webFolderSize() const { return i32(kWebFolderSize); }
    void setWebFolderSize(int32_t v) { setI32(kWebFolderSize, v); }
    int32_t attachmentDataPosition() const { return i32(kAttachmentDataPosition); }
    void setAttachmentDataPosition(int32_t v) { setI32(kAttachmentDataPosition, v); }
    int32_t attachmentRecordsPosition() const { return i32(kAttachmentRecordsPosition); }
    void setAttachmentRecordsPosition(int32_t v) { setI32(kAttachmentRecordsPosition, v); }

    // --- cover ---
    // Stored seconds; 0 or less means unset.
    int32_t coverClickSecondsRaw() const { return i32(kCoverClickSeconds); }
    int32_t coverAutoSecondsRaw() const { return i32(kCoverAutoSeconds); }
    // Effective values: 1 and 3 when unset.
    int32_t coverClickSeconds() const;
    int32_t coverAutoSeconds() const;
    void setCoverClickSeconds(int32_t v) { setI32(kCoverClickSeconds, v); }
    void setCoverAutoSeconds(int32_t v) { setI32(kCoverAutoSeconds, v); }
    // 0 none, 1 picture, 2 text.
    uint8_t coverType() const { return m_image[kCoverType]; }
    void setCoverType(uint8_t v) { m_image[kCoverType] = v; }
    // 0 BMP, 1 JPG, 3 GIF.
    uint8_t coverPictureFormat() const { return m_image[kCoverPictureFormat]; }
    void setCoverPictureFormat(uint8_t v) { m_image[kCoverPictureFormat] = v; }
    int32_t coverWidth() const { return i32(kCoverWidth); }  // 0 = picture's own
    void setCoverWidth(int32_t v) { setI32(kCoverWidth, v); }
    int32_t coverHeight() const { return i32(kCoverHeight); }
    void setCoverHeight(int32_t v) { setI32(kCoverHeight, v); }

    // --- catalogue tree and panels ---
    int32_t treeFontSize() const { return i32(kTreeFontSize); }  // applied when 1 to 99
    void setTreeFontSize(int32_t v) { setI32(kTreeFontSize, v); }
    int32_t treeFontColour() const { return i32(kTreeFontColour); }
    void setTreeFontColour(int32_t v) { setI32(kTreeFontColour, v); }
    // 1 large icons, 2 small icons, 3 details.
    uint8_t attachmentIconView() const { return m_image[kAttachmentIconView]; }
    void setAttachmentIconView(uint8_t v) { m_image[kAttachmentIconView] = v; }
    int32_t attachmentPanelHeight() const { return i32(kAttachmentPanelHeight); }  // applied when > 20
    void setAttachmentPanelHeight(int32_t v) { setI32(kAttachmentPanelHeight, v); }
    int32_t cataloguePanelWidth() const { return i32(kCataloguePanelWidth); }  // applied when 21 to 399
    void setCataloguePanelWidth(int32_t v) { setI32(kCataloguePanelWidth, v); }

    // --- pictures ---
    // HTML background picture: 1 BMP, 2 JPG, 3 GIF.
    uint8_t backgroundPictureFormat() const { return m_image[kBackgroundPictureFormat]; }
    void setBackgroundPictureFormat(uint8_t v) { m_image[kBackgroundPictureFormat] = v; }
    // Title-bar picture: 1 JPG, 2 BMP, 3 GIF.
    uint8_t titleBarPictureFormat() const { return m_image[kTitleBarPictureFormat]; }
    void setTitleBarPictureFormat(uint8_t v) { m_image[kTitleBarPictureFormat] = v; }

    // --- option flags (1 = on) ---
    bool musicOnByDefault() const { return flag(kMusicOnByDefault); }
    void setMusicOnByDefault(bool v) { setFlag(kMusicOnByDefault, v); }
    bool openLinkAddressListOnOpen() const { return flag(kOpenLinkList); }
    void setOpenLinkAddressListOnOpen(bool v) { setFlag(kOpenLinkList, v); }
    uint8_t reserved353() const { return m_image[kReserved353]; }
    void setReserved353(uint8_t v) { m_image[kReserved353] = v; }
    bool showFontSettings() const { return flag(kShowFontSettings); }
    void setShowFontSettings(bool v) { setFlag(kShowFontSettings, v); }
    bool hidePreviousButton() const { return flag(kHidePrevious); }
    void setHidePreviousButton(bool v) { setFlag(kHidePrevious, v); }
    bool hideNextButton() const { return flag(kHideNext); }
    void setHideNextButton(bool v) { setFlag(kHideNext, v); }
    // X+357: 0 = double-click starts auto-scrolling, 1 = not.
    bool doubleClickAutoScroll() const { return m_image[kNoDoubleClickScroll] == 0; }
    void setDoubleClickAutoScroll(bool v) { m_image[kNoDoubleClickScroll] = v ? 0 : 1; }
    // 1 to 200; 0 or above 200 read as 25.
    int autoScrollSpeed() const;
    void setAutoScrollSpeed(uint8_t v) { m_image[kAutoScrollSpeed] = v; }
    bool sideTabHidden(SideTab tab) const { return flag(kSideTabs + static_cast<size_t>(tab)); }
    void setSideTabHidden(SideTab tab, bool v) { setFlag(kSideTabs + static_cast<size_t>(tab), v); }
    bool sideTabsAsButtons() const { return flag(kSideTabsAsButtons); }
    void setSideTabsAsButtons(bool v) { setFlag(kSideTabsAsButtons, v); }
    bool hideIconBar() const { return flag(kHideIconBar); }
    void setHideIconBar(bool v) { setFlag(kHideIconBar, v); }
    bool hideSettingsMenus() const { return flag(kHideSettingsMenus); }
    void setHideSettingsMenus(bool v) { setFlag(kHideSettingsMenus, v); }
    bool multiPageWebSite() const { return flag(kMultiPageWebSite); }
    void setMultiPageWebSite(bool v) { setFlag(kMultiPageWebSite, v); }
    bool hideCatalogueOnOpen() const { return flag(kHideCatalogueOnOpen); }
    void setHideCatalogueOnOpen(bool v) { setFlag(kHideCatalogueOnOpen, v); }
    bool musicProgressBar() const { return flag(kMusicProgressBar); }
    void setMusicProgressBar(bool v) { setFlag(kMusicProgressBar, v); }
    bool hidePrintButton() const { return flag(kHidePrintButton); }
    void setHidePrintButton(bool v) { setFlag(kHidePrintButton, v); }
    // "普通打开方式不显示悬浮窗"
    bool noFloatingWindowInNormalMode() const { return flag(kNoFloatingWindow); }
    void setNoFloatingWindowInNormalMode(bool v) { setFlag(kNoFloatingWindow, v); }

    // --- opening mode at the last save (X+324) ---
    uint8_t lastOpeningMode() const { return m_image[kLastOpeningMode]; }
    void setLastOpeningMode(uint8_t v) { m_image[kLastOpeningMode] = v; }

    // --- upgrade password (X+305, 19 bytes: key K, length, characters + K) ---
    uint8_t upgradePasswordKey() const { return m_image[kUpgradePassword]; }
    // The decoded characters when the key byte exceeds 50, else nothing. The
    // length byte is clamped to kUpgradePasswordMaxBytes.
    std::optional<std::string> upgradePassword() const;
    // Whether a file of this version carries an upgrade password: key above 50
    // and the version newer than "5.1.5.9" (and not older than "5.1.6").
    bool hasUpgradePassword(std::string_view fileVersion) const;
    // Fills X+305 to X+324 as a save does: random fillers, then the password
    // (GBK, cut to 15 bytes) with a key 55 to 224, or an empty slot with a key
    // 11 to 40; X+324 is left to setLastOpeningMode afterwards.
    void setUpgradePassword(std::string_view gbk, Random& random);

    // --- reading ---
    // Zeroes the fields that files of the given version did not write.
    void applyReadVersionRules(std::string_view fileVersion);
    // Zeroes X+410 to X+654, as every save does.
    void clearTail();

    bool operator==(const ExtensionBlock&) const = default;

private:
    static constexpr size_t kCustomCaption = 0, kCustomCaptionCapacity = 128;
    static constexpr size_t kTitle = 129, kTitleCapacity = 20;
    static constexpr size_t kPermissionBase = 150;
    static constexpr size_t kWindowLeft = 180, kWindowTop = 184, kWindowWidth = 188, kWindowHeight = 192;
    static constexpr size_t kWindowColour = 196;
    static constexpr size_t kInterfaceColours = 200;
    static constexpr size_t kButtonColour = 216;
    static constexpr size_t kCoverSize = 220;
    static constexpr size_t kCoverClickSeconds = 224;
    static constexpr size_t kCoverAutoSeconds = 228;
    static constexpr size_t kNotesTextSize = 232;
    static constexpr size_t kTreeFontName = 236, kTreeFontNameCapacity = 22;
    static constexpr size_t kTreeFontSize = 260;
    static constexpr size_t kTreeFontColour = 264;
    static constexpr size_t kIdentity = 268, kIdentityCapacity = 20;
    static constexpr size_t kTitleBarPictureSize = 292;
    static constexpr size_t kMusicSectionSize = 296;
    static constexpr size_t kBytesBeforeMusic = 300;
    static constexpr size_t kMusicOnByDefault = 304;
    static constexpr size_t kUpgradePassword = 305, kUpgradePasswordSlot = 19;
    static constexpr size_t kLastOpeningMode = 324;
    static constexpr size_t kBackgroundPictureSize = 328;
    static constexpr size_t kBackgroundPictureFormat = 332;
    static constexpr size_t kReserved336 = 336;
    static constexpr size_t kCoverType = 340;
    static constexpr size_t kCoverPictureFormat = 341;
    static constexpr size_t kLinkAddressListLength = 348;
    static constexpr size_t kOpenLinkList = 352;
    static constexpr size_t kReserved353 = 353;
    static constexpr size_t kShowFontSettings = 354;
    static constexpr size_t kHidePrevious = 355;
    static constexpr size_t kHideNext = 356;
    static constexpr size_t kNoDoubleClickScroll = 357;
    static constexpr size_t kAutoScrollSpeed = 358;
    static constexpr size_t kSideTabs = 359;
    static constexpr size_t kSideTabsAsButtons = 363;
    static constexpr size_t kHideIconBar = 364;
    static constexpr size_t kWebFolderSize = 368;
    static constexpr size_t kHideSettingsMenus = 372;
    static constexpr size_t kMultiPageWebSite = 373;
    static constexpr size_t kTitleBarPictureFormat = 374;
    static constexpr size_t kHideCatalogueOnOpen = 375;
    static constexpr size_t kMusicProgressBar = 376;
    static constexpr size_t kCoverWidth = 380;
    static constexpr size_t kCoverHeight = 384;
    static constexpr size_t kAttachmentDataPosition = 388;
    static constexpr size_t kAttachmentIconView = 392;
    static constexpr size_t kAttachmentPanelHeight = 396;
    static constexpr size_t kAttachmentRecordsPosition = 400;
    static constexpr size_t kCataloguePanelWidth = 404;
    static constexpr size_t kHidePrintButton = 408;
    static constexpr size_t kNoFloatingWindow = 409;
    static constexpr size_t kZeroTail = 410, kZeroTailLength = 245;

    struct MenuCodeSpec {
        size_t offset;
        int m;
        int c;
    };
    static const MenuCodeSpec& menuCodeSpec(int code);  // throws std::out_of_range

    int32_t i32(size_t at) const { return readI32(m_image.data() + at); }
    void setI32(size_t at, int32_t v) { writeI32(m_image.data() + at, v); }
    bool flag(size_t at) const { return m_image[at] == 1; }
    void setFlag(size_t at, bool v) { m_image[at] = v ? 1 : 0; }

    Image m_image;
};

}  // namespace tavlo
