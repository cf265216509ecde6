#include "document/catalogue_entry.h"

#include <cstring>

namespace tavlo {

bool isKnownPageKind(uint8_t kind) { return kind <= 7 || (kind >= 10 && kind <= 16); }

bool isPicturePageKind(uint8_t kind) {
    return kind == 11 || kind == 12 || kind == 14 || kind == 15 || kind == 16;
}

namespace {
struct MusicKindName {
    uint8_t kind;
    const char* extension;
};
constexpr MusicKindName kMusicKinds[] = {{1, ".mid"},  {2, ".mp3"},  {3, ".avi"},  {4, ".wmv"},
                                         {5, ".mpg"},  {6, ".asf"},  {11, ".wav"}, {12, ".wma"},
                                         {50, ".rar"}, {51, ".zip"}};
}  // namespace

const char* musicKindExtension(uint8_t kind) {
    for (const auto& m : kMusicKinds)
        if (m.kind == kind) return m.extension;
    return "";
}

uint8_t musicKindFromExtension(const char* extensionLowerCase) {
    for (const auto& m : kMusicKinds)
        if (std::strcmp(m.extension, extensionLowerCase) == 0) return m.kind;
    return 0;
}

int32_t CatalogueEntry::mainPageLength() const {
    if (searchTextLength > 0 && mayHaveSearchPart(pageKind)) {
        int64_t main = int64_t{pageLength} - searchTextLength - 4;
        return main > 0 ? static_cast<int32_t>(main) : 0;
    }
    return pageLength;
}

// Stored image offsets (56 bytes).
namespace off {
constexpr size_t pageOffset = 0, linkOffset = 4, linkLength = 8, bookmarked = 12, reserved13 = 13,
                 pageKind = 14, source = 15, pageLength = 16, iconIndex = 20, pad21 = 21,
                 musicOffset = 24, musicLength = 28, musicKind = 32, displayFlags = 33, pad34 = 34,
                 searchTextLength = 36, storage = 40, noCopy = 41, pad42 = 42,
                 attachmentCount = 44, attachmentOffset = 48, attachmentsChanged = 52, pad53 = 53;
}

void CatalogueEntry::toImage(uint8_t* out) const {
    std::memset(out, 0, kImageSize);
    writeI32(out + off::pageOffset, pageOffset);
    writeI32(out + off::linkOffset, linkOffset);
    writeI32(out + off::linkLength, linkLength);
    out[off::bookmarked] = bookmarked;
    out[off::reserved13] = reserved13;
    out[off::pageKind] = pageKind;
    out[off::source] = source;
    writeI32(out + off::pageLength, pageLength);
    out[off::iconIndex] = iconIndex;
    std::memcpy(out + off::pad21, padding.data(), 3);
    writeI32(out + off::musicOffset, musicOffset);
    writeI32(out + off::musicLength, musicLength);
    out[off::musicKind] = musicKind;
    out[off::displayFlags] = displayFlags;
    std::memcpy(out + off::pad34, padding.data() + 3, 2);
    writeI32(out + off::searchTextLength, searchTextLength);
    out[off::storage] = storage;
    out[off::noCopy] = noCopy;
    std::memcpy(out + off::pad42, padding.data() + 5, 2);
    writeI32(out + off::attachmentCount, attachmentCount);
    writeI32(out + off::attachmentOffset, attachmentOffset);
    out[off::attachmentsChanged] = attachmentsChanged;
    std::memcpy(out + off::pad53, padding.data() + 7, 3);
}

CatalogueEntry CatalogueEntry::fromImage(const uint8_t* in) {
    CatalogueEntry e;
    e.pageOffset = readI32(in + off::pageOffset);
    e.linkOffset = readI32(in + off::linkOffset);
    e.linkLength = readI32(in + off::linkLength);
    e.bookmarked = in[off::bookmarked];
    e.reserved13 = in[off::reserved13];
    e.pageKind = in[off::pageKind];
    e.source = in[off::source];
    e.pageLength = readI32(in + off::pageLength);
    e.iconIndex = in[off::iconIndex];
    std::memcpy(e.padding.data(), in + off::pad21, 3);
    e.musicOffset = readI32(in + off::musicOffset);
    e.musicLength = readI32(in + off::musicLength);
    e.musicKind = in[off::musicKind];
    e.displayFlags = in[off::displayFlags];
    std::memcpy(e.padding.data() + 3, in + off::pad34, 2);
    e.searchTextLength = readI32(in + off::searchTextLength);
    e.storage = in[off::storage];
    e.noCopy = in[off::noCopy];
    std::memcpy(e.padding.data() + 5, in + off::pad42, 2);
    e.attachmentCount = readI32(in + off::attachmentCount);
    e.attachmentOffset = readI32(in + off::attachmentOffset);
    e.attachmentsChanged = in[off::attachmentsChanged];
    std::memcpy(e.padding.data() + 7, in + off::pad53, 3);
    return e;
}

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

}  // namespace tavlo
