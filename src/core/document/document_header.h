#pragma once
// The 256-byte document header, kept as the exact byte image that lies at the
// start of every document file. Every field has a named accessor here; no
// other file should know header offsets.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/random.h"

namespace tavlo {

// Opening mode chosen by the author.
enum class OpeningMode : uint8_t { Normal = 1, ReadOnly = 2, Browse = 3 };

enum class CopyMode : uint8_t { Allowed = 0, Forbidden = 1 };

// Texts stored in the header (UTF-8 here; stored as GBK).
inline constexpr std::string_view kWelcomeTextUtf8 = "欢迎使用Tavlo文书";
inline constexpr std::string_view kAuthorTextUtf8 = "未知者";
// The marker this program writes; the siblings below are accepted on reading.
inline constexpr std::string_view kDocumentMarker = "!!!tdkchina!!!";
inline constexpr std::array<std::string_view, 4> kAcceptedMarkers = {"!!!tdkchina!!!", "!!!kmrchina!!!",
                                                                     "!!!kzbchina!!!", "!!!kqwchina!!!"};
// Upgrade files carry the document marker with one more "!".
inline constexpr std::string_view kUpgradeFileMarker = "!!!tdkchina!!!!";

class DocumentHeader {
public:
    static constexpr size_t kSize = 256;
    static constexpr size_t kPasswordSlotSize = 20;
    using Image = std::array<uint8_t, kSize>;
    using PasswordSlot = std::array<uint8_t, kPasswordSlotSize>;

    // All zero: not a valid header until filled.
    DocumentHeader() { m_image.fill(0); }
    explicit DocumentHeader(const Image& image) : m_image(image) {}
    // Takes the first 256 bytes; throws FormatError when there are fewer.
    static DocumentHeader fromBytes(ByteView bytes);

    // A fresh header as a new document starts with: welcome text, author,
    // copying allowed, normal opening mode, this program's version and marker,
    // random fillers, sums zero.
    static DocumentHeader forNewDocument(Random& random);

    const Image& image() const { return m_image; }
    Image& image() { return m_image; }
    const uint8_t* data() const { return m_image.data(); }
    uint8_t* data() { return m_image.data(); }

    // --- texts (GBK) ---
    std::string welcomeText() const;
    void setWelcomeText(std::string_view gbk);
    std::string version() const;
    void setVersion(std::string_view version);
    std::string author() const;
    void setAuthor(std::string_view gbk);
    std::string saveDate() const;  // "yyyy-mm-dd"
    void setSaveDate(std::string_view date);
    std::string marker() const;
    void setMarker(std::string_view marker);

    // --- counts and section sizes ---
    int32_t entryCount() const { return i32(kEntryCount); }
    void setEntryCount(int32_t v) { setI32(kEntryCount, v); }
    int32_t catalogueTextSize() const { return i32(kCatalogueTextSize); }
    void setCatalogueTextSize(int32_t v) { setI32(kCatalogueTextSize, v); }
    int32_t pageSectionSize() const { return i32(kPageSectionSize); }
    void setPageSectionSize(int32_t v) { setI32(kPageSectionSize, v); }
    int32_t entryRecordsSize() const { return i32(kEntryRecordsSize); }
    void setEntryRecordsSize(int32_t v) { setI32(kEntryRecordsSize, v); }
    int32_t descriptionSize() const { return i32(kDescriptionSize); }
    void setDescriptionSize(int32_t v) { setI32(kDescriptionSize, v); }
    int32_t linkSectionSize() const { return i32(kLinkSectionSize); }
    void setLinkSectionSize(int32_t v) { setI32(kLinkSectionSize, v); }

    // --- colours (Windows colour values) ---
    int32_t pageBackgroundColour() const { return i32(kPageBackgroundColour); }
    void setPageBackgroundColour(int32_t v) { setI32(kPageBackgroundColour, v); }
    int32_t treeBackgroundColour() const { return i32(kTreeBackgroundColour); }
    void setTreeBackgroundColour(int32_t v) { setI32(kTreeBackgroundColour, v); }

    // --- copy permission: seeds a, b and the code at H+110 ---
    uint8_t copySeedA() const { return m_image[kCopySeedA]; }
    uint8_t copySeedB() const { return m_image[kCopySeedB]; }
    uint8_t copyCode() const { return m_image[kCopyCode]; }
    void setCopySeeds(uint8_t a, uint8_t b) {
        m_image[kCopySeedA] = a;
        m_image[kCopySeedB] = b;
    }
    void setCopyCode(uint8_t code) { m_image[kCopyCode] = code; }
    // Nothing when the code matches neither value (a reset header, damage).
    std::optional<CopyMode> copyMode() const;
    // Draws new seeds and the fillers around them (H+107 to H+112).
    void setCopyMode(CopyMode mode, Random& random);

    // --- opening mode: seeds a, b, c and the code at H+116 ---
    uint8_t modeSeedA() const { return m_image[kModeSeedA]; }
    uint8_t modeSeedB() const { return m_image[kModeSeedB]; }
    uint8_t modeSeedC() const { return m_image[kModeSeedC]; }
    uint8_t modeCode() const { return m_image[kModeCode]; }
    void setModeSeeds(uint8_t a, uint8_t b, uint8_t c) {
        m_image[kModeSeedA] = a;
        m_image[kModeSeedB] = b;
        m_image[kModeSeedC] = c;
    }
    void setModeCode(uint8_t code) { m_image[kModeCode] = code; }
    // Nothing when the code matches none of the three values.
    std::optional<OpeningMode> openingMode() const;
    // Draws new seeds (H+113 to H+115) and writes the code.
    void setOpeningMode(OpeningMode mode, Random& random);

    // --- random fillers ---
    uint8_t filler107() const { return m_image[kFiller107]; }
    void setFiller107(uint8_t v) { m_image[kFiller107] = v; }
    uint8_t filler111() const { return m_image[kFiller111]; }
    void setFiller111(uint8_t v) { m_image[kFiller111] = v; }
    uint8_t filler112() const { return m_image[kFiller111 + 1]; }
    void setFiller112(uint8_t v) { m_image[kFiller111 + 1] = v; }
    uint8_t filler128() const { return m_image[kFiller128]; }
    void setFiller128(uint8_t v) { m_image[kFiller128] = v; }
    // H+233 to H+237.
    std::array<uint8_t, 5> trailingFillers() const;
    void setTrailingFillers(const std::array<uint8_t, 5>& v);

    // --- description scramble key (H+129) ---
    uint8_t scrambleKey() const { return m_image[kScrambleKey]; }
    void setScrambleKey(uint8_t v) { m_image[kScrambleKey] = v; }
    // H+128 random 11 to 150 and H+129 random 22 to 167, as every save draws them.
    void drawScrambleKey(Random& random);

    // --- password slots: which 1 = open password (H+130), 2 = modify password (H+150) ---
    PasswordSlot passwordSlot(int which) const;
    void setPasswordSlot(int which, const PasswordSlot& slot);

    // --- option bytes ---
    bool hasCustomCaption() const { return m_image[kCustomCaptionFlag] == 1; }
    void setHasCustomCaption(bool v) { m_image[kCustomCaptionFlag] = v ? 1 : 0; }
    uint8_t reserved217() const { return m_image[kReserved217]; }
    void setReserved217(uint8_t v) { m_image[kReserved217] = v; }
    // Show the floating window in read-only and browse modes.
    bool floatingWindowWhenReadOnly() const { return m_image[kFloatingWindowFlag] == 1; }
    void setFloatingWindowWhenReadOnly(bool v) { m_image[kFloatingWindowFlag] = v ? 1 : 0; }
    // Number of the start-up skin picture, 0 = none.
    uint8_t startupSkin() const { return m_image[kStartupSkin]; }
    void setStartupSkin(uint8_t v) { m_image[kStartupSkin] = v; }
    uint8_t byte220() const { return m_image[kByte220]; }
    void setByte220(uint8_t v) { m_image[kByte220] = v; }
    uint8_t byte232() const { return m_image[kByte232]; }
    void setByte232(uint8_t v) { m_image[kByte232] = v; }

    // --- header sum (H+227) and document checksum (H+228) ---
    uint8_t headerSum() const { return m_image[kHeaderSum]; }
    void setHeaderSum(uint8_t v) { m_image[kHeaderSum] = v; }
    // (sum of bytes H+0 to H+226) mod 187.
    uint8_t computeHeaderSum() const;
    bool headerSumValid() const { return headerSum() == computeHeaderSum(); }
    void updateHeaderSum() { setHeaderSum(computeHeaderSum()); }
    int32_t checksum() const { return i32(kChecksum); }
    void setChecksum(int32_t v) { setI32(kChecksum, v); }

    // --- marker (H+238) ---
    // One of the four accepted document markers.
    bool markerAccepted() const;
    // The marker of an upgrade file: the document marker followed by "!".
    bool isUpgradeFile() const { return marker() == kUpgradeFileMarker; }
    // Turns a header about to be written into an upgrade file's header: one
    // "!" appended to the marker and H+228 increased by 1.
    void markAsUpgradeFile();

    // --- reading and saving ---
    // Zeroes the header fields that files of the given version did not know.
    void applyReadVersionRules(std::string_view fileVersion);
    // What every save sets: this program's version, the document marker,
    // checksum 0, fillers H+233 to H+237 random 7 to 156.
    void stampForSave(Random& random);

    static constexpr size_t kChecksumOffset = 228;  // for the file checksum

    bool operator==(const DocumentHeader&) const = default;

private:
    // Slot capacities of the length-prefixed texts.
    static constexpr size_t kWelcomeText = 0, kWelcomeTextCapacity = 20;
    static constexpr size_t kVersion = 21, kVersionCapacity = 10;
    static constexpr size_t kEntryCount = 56;
    static constexpr size_t kAuthor = 60, kAuthorCapacity = 15;
    static constexpr size_t kSaveDate = 76, kSaveDateCapacity = 15;
    static constexpr size_t kFiller107 = 107;
    static constexpr size_t kCopySeedA = 108, kCopySeedB = 109, kCopyCode = 110;
    static constexpr size_t kFiller111 = 111;  // two bytes
    static constexpr size_t kModeSeedA = 113, kModeSeedB = 114, kModeSeedC = 115, kModeCode = 116;
    static constexpr size_t kPageBackgroundColour = 120;
    static constexpr size_t kTreeBackgroundColour = 124;
    static constexpr size_t kFiller128 = 128;
    static constexpr size_t kScrambleKey = 129;
    static constexpr size_t kOpenPasswordSlot = 130;
    static constexpr size_t kModifyPasswordSlot = 150;
    static constexpr size_t kCatalogueTextSize = 196;
    static constexpr size_t kPageSectionSize = 200;
    static constexpr size_t kEntryRecordsSize = 204;
    static constexpr size_t kDescriptionSize = 208;
    static constexpr size_t kLinkSectionSize = 212;
    static constexpr size_t kCustomCaptionFlag = 216;
    static constexpr size_t kReserved217 = 217;
    static constexpr size_t kFloatingWindowFlag = 218;
    static constexpr size_t kStartupSkin = 219;
    static constexpr size_t kByte220 = 220;
    static constexpr size_t kHeaderSum = 227;
    static constexpr size_t kChecksum = kChecksumOffset;
    static constexpr size_t kByte232 = 232;
    static constexpr size_t kTrailingFillers = 233;
    static constexpr size_t kMarker = 238, kMarkerCapacity = 15;

    static constexpr int kCopyModulus = 234, kCopyForbiddenDelta = 11;
    static constexpr int kModeModulus = 222, kReadOnlyDelta = 12, kBrowseDelta = 15;
    static constexpr int kHeaderSumModulus = 187;

    int32_t i32(size_t at) const { return readI32(m_image.data() + at); }
    void setI32(size_t at, int32_t v) { writeI32(m_image.data() + at, v); }
    size_t passwordSlotOffset(int which) const;

    Image m_image;
};

}  // namespace tavlo
