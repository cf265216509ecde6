#pragma once
// What a reader must do differently for files written by older versions. Each
// predicate names one rule; the versions are compared bytewise (version.h).

#include <string_view>

#include "document/catalogue_entry.h"
#include "document/version.h"

namespace tavlo {

// Headers older than this are rewritten with this version before opening.
inline constexpr std::string_view kOldestHeaderVersion = "2.2";

namespace fileformat {

inline bool hasFullEntryRecords(std::string_view v) {
    return !versionOlder(v, "5.0");
}  // 56-byte records
inline bool catalogueTextCompressed(std::string_view v) {
    return versionNewer(v, "5.0.5");
}
inline bool notesTextCompressed(std::string_view v) {
    return versionNewer(v, "5.0.5");
}
inline bool floatingWindowFlagHonoured(std::string_view v) {
    return versionNewer(v, "4.9.2");
}
inline bool hasCoverSection(std::string_view v) {
    return versionNewer(v, "4.9.5");
}
inline bool coverTypeHonoured(std::string_view v) {
    return !versionOlder(v, "5.2.0");
}
inline bool hasLinkAddressList(std::string_view v) {
    return !versionOlder(v, "5.2.0");
}
inline bool hasNotesTextSection(std::string_view v) {
    return versionNewer(v, "4.9.6");
}
inline bool noteMenuCodesHonoured(std::string_view v) {
    return versionNewer(v, "4.9.6");
}
inline bool treeFontApplied(std::string_view v) {
    return versionNewer(v, "4.9.6") && versionNewer(v, "4.8.5");
}
inline bool hasFreshIdentity(std::string_view v) {
    return !versionOlder(v, "4.9.7");
}
inline bool hasMusicBase(std::string_view v) {
    return versionNewer(v, "4.9.9");
}
inline bool hasDefaultFormattingBlock(std::string_view v) {
    return versionNewer(v, "5.1.9");
}
inline bool hasWebFolderSection(std::string_view v) {
    return versionNewer(v, "5.2.5.9");
}
inline bool attachmentLayoutApplied(std::string_view v) {
    return versionNewer(v, "5.3.3");
}  // X+392, 396, 404
inline bool customCaptionApplied(std::string_view v) {
    return versionNewer(v, "3.2");
}
inline bool titleApplied(std::string_view v) {
    return versionNewer(v, "3.2");
}
inline bool windowColourApplied(std::string_view v) {
    return versionNewer(v, "4.8.5");
}  // X+196
inline bool interfaceColoursApplied(std::string_view v) {
    return versionNewer(v, "4.8.9");
}  // X+200..216
inline bool windowGeometryApplied(std::string_view v) {
    return versionNewer(v, "5.0.4");
}

}  // namespace fileformat

// The per-entry rules: linkLength, pageKind, storage and noCopy zeroed for
// files that did not have them.
void applyEntryReadVersionRules(CatalogueEntry& entry, std::string_view fileVersion);

}  // namespace tavlo
