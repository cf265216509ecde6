/*
 * Reads and writes the fixed 256-byte document header through offsets into one byte array, so
 * copying a header copies every field. Texts go through the short-string helpers and integers
 * through 32-bit reads and writes. The copy and opening modes are each stored as a code byte that
 * is checked against a sum of random seed bytes. forNewDocument fills a zeroed header field by
 * field and ends with stampForSave, the same stamping a save applies. The header sum at H+227 is a
 * separate step through updateHeaderSum.
 */
#include "document/document_header.h"

#include <algorithm>
#include <stdexcept>

#include "common/error.h"
#include "common/gbk.h"
#include "document/short_string.h"
#include "document/version.h"

namespace tavlo {

DocumentHeader DocumentHeader::fromBytes(ByteView bytes) {
    // Only the first kSize bytes are copied and extra bytes are ignored; a shorter view throws
    // FormatError before any copy.
    if (bytes.size() < kSize) throw FormatError("document header truncated", MessageCode::BadFormat);
    Image image;
    std::copy_n(bytes.begin(), kSize, image.begin());
    return DocumentHeader(image);
}

DocumentHeader DocumentHeader::forNewDocument(Random& random) {
    DocumentHeader h;
    // The constructor leaves every byte zero, so each field not set below, such as the counts,
    // colours and password slots, stays 0.
    h.setWelcomeText(utf8ToGbk(kWelcomeTextUtf8));
    h.setAuthor(utf8ToGbk(kAuthorTextUtf8));
    h.setCopyMode(CopyMode::Allowed, random);
    h.setOpeningMode(OpeningMode::Normal, random);
    h.drawScrambleKey(random);
    // stampForSave runs last; the header sum at H+227 is not computed here and keeps the
    // constructor's 0.
    h.stampForSave(random);
    return h;
}

std::string DocumentHeader::welcomeText() const {
    return readShortString(m_image.data() + kWelcomeText, kWelcomeTextCapacity);
}
void DocumentHeader::setWelcomeText(std::string_view gbk) {
    writeShortString(m_image.data() + kWelcomeText, kWelcomeTextCapacity, gbk);
}
std::string DocumentHeader::version() const {
    return readShortString(m_image.data() + kVersion, kVersionCapacity);
}
void DocumentHeader::setVersion(std::string_view version) {
    writeShortString(m_image.data() + kVersion, kVersionCapacity, version);
}
std::string DocumentHeader::author() const {
    return readShortString(m_image.data() + kAuthor, kAuthorCapacity);
}
void DocumentHeader::setAuthor(std::string_view gbk) {
    writeShortString(m_image.data() + kAuthor, kAuthorCapacity, gbk);
}
std::string DocumentHeader::saveDate() const {
    return readShortString(m_image.data() + kSaveDate, kSaveDateCapacity);
}
void DocumentHeader::setSaveDate(std::string_view date) {
    writeShortString(m_image.data() + kSaveDate, kSaveDateCapacity, date);
}
std::string DocumentHeader::marker() const {
    return readShortString(m_image.data() + kMarker, kMarkerCapacity);
}
void DocumentHeader::setMarker(std::string_view marker) {
    writeShortString(m_image.data() + kMarker, kMarkerCapacity, marker);
}

std::optional<CopyMode> DocumentHeader::copyMode() const {
    // Seeds are bytes, so s runs from 0 to 233. For example, seeds 100 and 200 give 300 mod 234 =
    // 66, so code 66 reads as Allowed, 77 as Forbidden, and any other code gives nothing.
    const int s = (copySeedA() + copySeedB()) % kCopyModulus;
    if (copyCode() == s) return CopyMode::Allowed;
    if (copyCode() == s + kCopyForbiddenDelta) return CopyMode::Forbidden;
    return std::nullopt;
}

void DocumentHeader::setCopyMode(CopyMode mode, Random& random) {
    // Fillers and seeds are redrawn on every call, so setting the same mode twice writes different
    // bytes but decodes to the same mode.
    setFiller107(static_cast<uint8_t>(random.between(0, 255)));
    setCopySeeds(static_cast<uint8_t>(random.between(0, 255)), static_cast<uint8_t>(random.between(0, 255)));
    setFiller111(static_cast<uint8_t>(random.between(0, 255)));
    setFiller112(static_cast<uint8_t>(random.between(0, 255)));
    const int s = (copySeedA() + copySeedB()) % kCopyModulus;
    // The largest code, 233 + 11 = 244, still fits in a byte.
    setCopyCode(static_cast<uint8_t>(mode == CopyMode::Allowed ? s : s + kCopyForbiddenDelta));
}

std::optional<OpeningMode> DocumentHeader::openingMode() const {
    // s runs from 0 to 221. For example, seeds 100, 100 and 50 give 250 mod 222 = 28, so 28 reads
    // as Normal, 40 as ReadOnly and 43 as Browse.
    const int s = (modeSeedA() + modeSeedB() + modeSeedC()) % kModeModulus;
    if (modeCode() == s) return OpeningMode::Normal;
    if (modeCode() == s + kReadOnlyDelta) return OpeningMode::ReadOnly;
    if (modeCode() == s + kBrowseDelta) return OpeningMode::Browse;
    return std::nullopt;
}

void DocumentHeader::setOpeningMode(OpeningMode mode, Random& random) {
    setModeSeeds(static_cast<uint8_t>(random.between(0, 255)), static_cast<uint8_t>(random.between(0, 255)),
                 static_cast<uint8_t>(random.between(0, 255)));
    const int s = (modeSeedA() + modeSeedB() + modeSeedC()) % kModeModulus;
    int code = s;
    if (mode == OpeningMode::ReadOnly) code += kReadOnlyDelta;
    if (mode == OpeningMode::Browse) code += kBrowseDelta;
    // Normal keeps code = s; the largest code, 221 + 15 = 236, fits in a byte.
    setModeCode(static_cast<uint8_t>(code));
}

std::array<uint8_t, 5> DocumentHeader::trailingFillers() const {
    std::array<uint8_t, 5> v;
    std::copy_n(m_image.begin() + kTrailingFillers, v.size(), v.begin());
    return v;
}
void DocumentHeader::setTrailingFillers(const std::array<uint8_t, 5>& v) {
    std::copy(v.begin(), v.end(), m_image.begin() + kTrailingFillers);
}

void DocumentHeader::drawScrambleKey(Random& random) {
    // Both bytes are redrawn together; the key range 22 to 167 never yields 0.
    setFiller128(static_cast<uint8_t>(random.between(11, 150)));
    setScrambleKey(static_cast<uint8_t>(random.between(22, 167)));
}

// Only 1 and 2 are accepted; any other value throws before either slot accessor touches the image.
size_t DocumentHeader::passwordSlotOffset(int which) const {
    if (which == 1) return kOpenPasswordSlot;
    if (which == 2) return kModifyPasswordSlot;
    throw std::out_of_range("password slot must be 1 or 2");
}

DocumentHeader::PasswordSlot DocumentHeader::passwordSlot(int which) const {
    PasswordSlot slot;
    // Each slot is 20 bytes long, so the open slot at H+130 ends exactly where the modify slot at
    // H+150 begins.
    std::copy_n(m_image.begin() + passwordSlotOffset(which), slot.size(), slot.begin());
    return slot;
}
void DocumentHeader::setPasswordSlot(int which, const PasswordSlot& slot) {
    std::copy(slot.begin(), slot.end(), m_image.begin() + passwordSlotOffset(which));
}

uint8_t DocumentHeader::computeHeaderSum() const {
    unsigned sum = 0;
    // Only bytes before the sum byte are added, at most 227 × 255 = 57885, so the unsigned total
    // cannot overflow; for example, a total of 400 stores 400 mod 187 = 26.
    for (size_t i = 0; i < kHeaderSum; ++i) sum += m_image[i];
    return static_cast<uint8_t>(sum % kHeaderSumModulus);
}

bool DocumentHeader::markerAccepted() const {
    const std::string m = marker();
    // Needs an exact match with one of the four accepted markers; the upgrade-file marker, with
    // its extra "!", is not among them.
    return std::find(kAcceptedMarkers.begin(), kAcceptedMarkers.end(), m) != kAcceptedMarkers.end();
}

void DocumentHeader::markAsUpgradeFile() {
    setMarker(std::string(kDocumentMarker) + "!");
    // The increment goes through uint32_t, so a checksum of INT32_MAX wraps to INT32_MIN instead
    // of overflowing a signed int.
    setChecksum(static_cast<int32_t>(static_cast<uint32_t>(checksum()) + 1));
}

void DocumentHeader::applyReadVersionRules(std::string_view fileVersion) {
    // Files older than "5.0.2" get start-up skin 0, which means none.
    if (versionOlder(fileVersion, "5.0.2")) setStartupSkin(0);
}

void DocumentHeader::stampForSave(Random& random) {
    setVersion(kProgramVersion);
    setMarker(kDocumentMarker);
    // Setting the checksum to 0 means a stamped header carries no stale value from the file it was
    // read from.
    setChecksum(0);
    std::array<uint8_t, 5> fillers;
    for (auto& b : fillers) b = static_cast<uint8_t>(random.between(7, 156));
    setTrailingFillers(fillers);
}

}  // namespace tavlo
