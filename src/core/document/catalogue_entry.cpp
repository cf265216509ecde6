/*
 * Converts entry-table records between their stored byte images and CatalogueEntry values, and
 * answers small questions about page and music kinds. When kImageIsMemory holds, a 56-byte image
 * is copied as raw memory; otherwise it is written and read field by field at the offsets in off.
 * The static_asserts tie those offsets to the member layout, which the raw copy relies on. The
 * 20-byte older layout fills only its leading fields. appendFromImages picks the layout by record
 * size and, for the current layout, fills the vector with one insert.
 */
#include "document/catalogue_entry.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace tavlo {

// Matches the PageKind values 0 to 7 and 10 to 16; kinds 8, 9 and anything above 16 count as
// unknown.
bool isKnownPageKind(uint8_t kind) {
    return kind <= 7 || (kind >= 10 && kind <= 16);
}

// Jpeg, Gif, Icon, Tiff and Bitmap; Flash is not counted as a picture kind.
bool isPicturePageKind(uint8_t kind) {
    return kind == 11 || kind == 12 || kind == 14 || kind == 15 || kind == 16;
}

namespace {
struct MusicKindName {
    uint8_t kind;
    const char* extension;
};
constexpr MusicKindName kMusicKinds[] = {{1, ".mid"}, {2, ".mp3"},  {3, ".avi"},  {4, ".wmv"},  {5, ".mpg"},
                                         {6, ".asf"}, {11, ".wav"}, {12, ".wma"}, {50, ".rar"}, {51, ".zip"}};
}  // namespace

// A linear scan of the ten pairs; a kind that is not listed gives the empty string.
const char* musicKindExtension(uint8_t kind) {
    for (const auto& m : kMusicKinds)
        if (m.kind == kind) return m.extension;
    return "";
}

// An exact, case-sensitive match that includes the dot: ".mp3" gives 2, while ".MP3" or "mp3"
// gives 0.
uint8_t musicKindFromExtension(const char* extensionLowerCase) {
    for (const auto& m : kMusicKinds)
        if (std::strcmp(m.extension, extensionLowerCase) == 0) return m.kind;
    return 0;
}

int32_t CatalogueEntry::mainPageLength() const {
    // The search part and the 4-byte prefix before it are taken off the end; e.g. pageLength 100
    // with searchTextLength 30 gives 66. The subtraction is done in 64 bits, and a negative result
    // (e.g. searchTextLength 98) gives 0.
    if (searchTextLength > 0 && mayHaveSearchPart(pageKind)) {
        int64_t main = int64_t{pageLength} - searchTextLength - 4;
        return main > 0 ? static_cast<int32_t>(main) : 0;
    }
    // Kinds without a search part, and pages whose search part is empty, use the whole page
    // length.
    return pageLength;
}

// Stored image offsets (56 bytes).
namespace off {
constexpr size_t pageOffset = 0, linkOffset = 4, linkLength = 8, bookmarked = 12, reserved13 = 13,
                 pageKind = 14, source = 15, pageLength = 16, iconIndex = 20, pad21 = 21, musicOffset = 24,
                 musicLength = 28, musicKind = 32, displayFlags = 33, pad34 = 34, searchTextLength = 36,
                 storage = 40, noCopy = 41, pad42 = 42, attachmentCount = 44, attachmentOffset = 48,
                 attachmentsChanged = 52, pad53 = 53;
}

// The image layout is the member layout (see the header).
static_assert(sizeof(CatalogueEntry) == CatalogueEntry::kImageSize);
// These checks keep each member at the image offset that toImage and fromImage rely on when they
// copy memory.
static_assert(offsetof(CatalogueEntry, pageLength) == off::pageLength);
static_assert(offsetof(CatalogueEntry, padding21) == off::pad21);
static_assert(offsetof(CatalogueEntry, musicOffset) == off::musicOffset);
static_assert(offsetof(CatalogueEntry, displayFlags) == off::displayFlags);
static_assert(offsetof(CatalogueEntry, searchTextLength) == off::searchTextLength);
static_assert(offsetof(CatalogueEntry, padding42) == off::pad42);
static_assert(offsetof(CatalogueEntry, attachmentOffset) == off::attachmentOffset);
static_assert(offsetof(CatalogueEntry, padding53) == off::pad53);
static_assert(std::is_trivially_copyable_v<CatalogueEntry>);

namespace {
constexpr bool kImageIsMemory = CatalogueEntry::kImageIsMemory;

// Writes each field at its image offset, padding bytes included, so a record that is read and
// written back keeps all 56 bytes.
void encodeFields(const CatalogueEntry& e, uint8_t* out) {
    writeI32(out + off::pageOffset, e.pageOffset);
    writeI32(out + off::linkOffset, e.linkOffset);
    writeI32(out + off::linkLength, e.linkLength);
    out[off::bookmarked] = e.bookmarked;
    out[off::reserved13] = e.reserved13;
    out[off::pageKind] = e.pageKind;
    out[off::source] = e.source;
    writeI32(out + off::pageLength, e.pageLength);
    out[off::iconIndex] = e.iconIndex;
    std::memcpy(out + off::pad21, e.padding21.data(), 3);
    writeI32(out + off::musicOffset, e.musicOffset);
    writeI32(out + off::musicLength, e.musicLength);
    out[off::musicKind] = e.musicKind;
    out[off::displayFlags] = e.displayFlags;
    std::memcpy(out + off::pad34, e.padding34.data(), 2);
    writeI32(out + off::searchTextLength, e.searchTextLength);
    out[off::storage] = e.storage;
    out[off::noCopy] = e.noCopy;
    std::memcpy(out + off::pad42, e.padding42.data(), 2);
    writeI32(out + off::attachmentCount, e.attachmentCount);
    writeI32(out + off::attachmentOffset, e.attachmentOffset);
    out[off::attachmentsChanged] = e.attachmentsChanged;
    std::memcpy(out + off::pad53, e.padding53.data(), 3);
}

// The mirror of encodeFields: it reads each field from the same offset.
void decodeFields(const uint8_t* in, CatalogueEntry& e) {
    e.pageOffset = readI32(in + off::pageOffset);
    e.linkOffset = readI32(in + off::linkOffset);
    e.linkLength = readI32(in + off::linkLength);
    e.bookmarked = in[off::bookmarked];
    e.reserved13 = in[off::reserved13];
    e.pageKind = in[off::pageKind];
    e.source = in[off::source];
    e.pageLength = readI32(in + off::pageLength);
    e.iconIndex = in[off::iconIndex];
    std::memcpy(e.padding21.data(), in + off::pad21, 3);
    e.musicOffset = readI32(in + off::musicOffset);
    e.musicLength = readI32(in + off::musicLength);
    e.musicKind = in[off::musicKind];
    e.displayFlags = in[off::displayFlags];
    std::memcpy(e.padding34.data(), in + off::pad34, 2);
    e.searchTextLength = readI32(in + off::searchTextLength);
    e.storage = in[off::storage];
    e.noCopy = in[off::noCopy];
    std::memcpy(e.padding42.data(), in + off::pad42, 2);
    e.attachmentCount = readI32(in + off::attachmentCount);
    e.attachmentOffset = readI32(in + off::attachmentOffset);
    e.attachmentsChanged = in[off::attachmentsChanged];
    std::memcpy(e.padding53.data(), in + off::pad53, 3);
}
}  // namespace

// The branch is fixed at compile time by the machine's byte order; out must hold kImageSize bytes.
void CatalogueEntry::toImage(uint8_t* out) const {
    if constexpr (kImageIsMemory)
        std::memcpy(out, this, kImageSize);
    else
        encodeFields(*this, out);
}

CatalogueEntry CatalogueEntry::fromImage(const uint8_t* in) {
    CatalogueEntry e;
    if constexpr (kImageIsMemory)
        std::memcpy(&e, in, kImageSize);
    else
        decodeFields(in, e);
    return e;
}

// Reads only the leading fields of the 20-byte layout. Byte 15 is not read, and it and every later
// member keep their zero defaults, so such an entry is not compressed and has no music,
// attachments or search part.
CatalogueEntry CatalogueEntry::fromOldImage(const uint8_t* in) {
    CatalogueEntry e;
    e.pageOffset = readI32(in + 0);
    e.linkOffset = readI32(in + 4);
    e.linkLength = readI32(in + 8);
    e.bookmarked = in[12];
    e.reserved13 = in[13];
    e.pageKind = in[14];
    e.pageLength = readI32(in + 16);
    return e;
}

namespace {
// Walks stored 56-byte images as entries, so a vector is filled by copying
// each record straight into its place.
struct ImageIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = CatalogueEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const CatalogueEntry*;
    using reference = CatalogueEntry;
    const uint8_t* at = nullptr;
    // Each dereference builds a fresh entry from the 56 bytes at at, either through fromImage or
    // by a memcpy into a default entry.
    CatalogueEntry operator*() const {
        if constexpr (!kImageIsMemory) return CatalogueEntry::fromImage(at);
        CatalogueEntry e;
        std::memcpy(static_cast<void*>(&e), at, CatalogueEntry::kImageSize);
        return e;
    }
    ImageIterator& operator++() {
        at += CatalogueEntry::kImageSize;
        return *this;
    }
    ImageIterator operator++(int) {
        ImageIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const ImageIterator&) const = default;
};
}  // namespace

void CatalogueEntry::appendFromImages(std::span<const uint8_t> images, size_t recordSize,
                                      std::vector<CatalogueEntry>& out) {
    // Trailing bytes short of a whole record are ignored; e.g. 130 bytes of 56-byte records give 2
    // entries.
    const size_t count = images.size() / recordSize;
    const uint8_t* in = images.data();
    // Forward iterators let insert count the records first, so the vector grows only once.
    if (recordSize == kImageSize) {
        out.insert(out.end(), ImageIterator{in}, ImageIterator{in + count * kImageSize});
        return;
    }
    out.reserve(out.size() + count);
    // Any other record size is read with the older layout, stepping recordSize bytes per record.
    for (size_t i = 0; i < count; ++i) out.push_back(fromOldImage(in + i * recordSize));
}

}  // namespace tavlo
