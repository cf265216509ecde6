#pragma once
// One record of the entry table: where an entry's page, links, music and
// attachments lie and how they are stored. Record i belongs to the catalogue
// node whose pre-order index is i; the entry's name lives in the catalogue.

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "common/bytes.h"

namespace tavlo {

enum class PageKind : uint8_t {
    RichText = 0,
    SingleFileWeb = 1,  // .mht
    Word = 2,
    Excel = 3,
    Pdf = 4,
    Chm = 5,
    Program = 6,
    PowerPoint = 7,
    WebWithFolder = 10,
    Jpeg = 11,
    Gif = 12,
    Flash = 13,
    Icon = 14,
    Tiff = 15,
    Bitmap = 16,
};

// True for the kinds this version knows; others were written by a newer one.
bool isKnownPageKind(uint8_t kind);
bool isPicturePageKind(uint8_t kind);
// Kinds 4 to 6 carry the 30-byte name block after the item prefix.
inline bool hasNameBlock(uint8_t kind) {
    return kind >= 4 && kind <= 6;
}
// Kinds whose page data may end with a compressed search-text part.
inline bool mayHaveSearchPart(uint8_t kind) {
    return kind == 0 || kind == 1 || kind == 2 || kind == 10;
}

// Music kinds: the extension of the entry's music or video file.
// 1 .mid, 2 .mp3, 3 .avi, 4 .wmv, 5 .mpg, 6 .asf, 11 .wav, 12 .wma, 50 .rar, 51 .zip.
const char* musicKindExtension(uint8_t kind);                    // "" when unknown
uint8_t musicKindFromExtension(const char* extensionLowerCase);  // 0 when unknown

// The members lie exactly as in the stored 56-byte image (padding bytes
// included, kept so a record survives a round trip): on a little-endian
// machine a record is read and written as one block.
struct CatalogueEntry {
    int32_t pageOffset = 0;
    int32_t linkOffset = 0;
    int32_t linkLength = 0;
    uint8_t bookmarked = 0;
    uint8_t reserved13 = 0;
    uint8_t pageKind = 0;
    uint8_t source = 0;
    int32_t pageLength = 0;
    uint8_t iconIndex = 0;
    std::array<uint8_t, 3> padding21{};
    int32_t musicOffset = 0;
    int32_t musicLength = 0;
    uint8_t musicKind = 0;
    uint8_t displayFlags = 0;
    std::array<uint8_t, 2> padding34{};
    int32_t searchTextLength = 0;
    uint8_t storage = 0;
    uint8_t noCopy = 0;
    std::array<uint8_t, 2> padding42{};
    int32_t attachmentCount = 0;
    int32_t attachmentOffset = 0;
    uint8_t attachmentsChanged = 0;
    std::array<uint8_t, 3> padding53{};

    static constexpr size_t kImageSize = 56;
    static constexpr size_t kOldImageSize = 20;  // files older than "5.0"
    // On a little-endian machine a record's image is its memory, so records
    // may be read straight into entries.
    static constexpr bool kImageIsMemory = std::endian::native == std::endian::little;

    bool isCompressed() const { return storage == 1 || storage == 4; }
    bool wordWrapOff() const { return displayFlags >= 10; }
    bool musicAttachedThisRun() const { return displayFlags % 10 == 1; }
    bool hasPlainTextPage() const { return pageKind == 0 && linkOffset == -1; }
    // Length of the page's main part (without the search part and its prefix).
    int32_t mainPageLength() const;

    void toImage(uint8_t* out) const;  // 56 bytes
    static CatalogueEntry fromImage(const uint8_t* in);
    static CatalogueEntry fromOldImage(const uint8_t* in);  // 20 bytes
    // Appends the records of `images` (stored one after another, recordSize
    // kImageSize or kOldImageSize each) to out.
    static void appendFromImages(std::span<const uint8_t> images, size_t recordSize,
                                 std::vector<CatalogueEntry>& out);

    bool operator==(const CatalogueEntry&) const = default;
};

// Bytes of a page item outside `pageLength`: the name block of a compressed
// page of kinds 4 to 6 (its length counts the compressed data only; a stored
// page's length counts its name block).
inline uint64_t nameBlockOutsidePageLength(const CatalogueEntry& e) {
    return hasNameBlock(e.pageKind) && e.isCompressed() ? 30 : 0;
}

}  // namespace tavlo
