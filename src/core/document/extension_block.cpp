/*
 * Implements the 656-byte extension block as byte-offset accessors over one array, plus the
 * document identity string built from local time. Menu permissions are not plain flags: each of
 * the 17 codes owns a byte whose value is derived from the shared permission base at X+150, so the
 * base has to be changed through setPermissionBase. The upgrade password is stored with an
 * additive random key, and the key byte alone says whether a password is present. forNewDocument
 * builds a fresh block from zero, while applyReadVersionRules and clearTail adjust a block after
 * reading or before saving.
 */
#include "document/extension_block.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "common/error.h"
#include "common/gbk.h"
#include "document/short_string.h"
#include "document/version.h"

namespace tavlo {

namespace {
// Separates the window title from the status line inside the custom caption.
constexpr std::string_view kCaptionSeparator = "!end!";
constexpr std::string_view kIdentitySuffix = ".bj";
// Key bytes above this value mean a password is stored; setUpgradePassword draws its keys on
// either side of it.
constexpr uint8_t kUpgradeKeyThreshold = 50;
}  // namespace

std::string formatDocumentIdentity(const std::tm& t) {
    char buffer[32];
    // Each field is taken mod 100 so it stays two digits; for example, day 5 at 14:03:09 gives
    // "05140309.bj".
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d%02d", t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100,
                  t.tm_sec % 100);
    return std::string(buffer) + std::string(kIdentitySuffix);
}

std::string documentIdentityNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form, which fills the caller's tm instead of shared
    // static storage.
    localtime_r(&now, &local);
    return formatDocumentIdentity(local);
}

ExtensionBlock ExtensionBlock::fromBytes(ByteView bytes) {
    // Only the first kSize bytes are kept; a shorter view throws before any copy.
    if (bytes.size() < kSize) throw FormatError("extension block truncated", MessageCode::BadFormat);
    Image image;
    std::copy_n(bytes.begin(), kSize, image.begin());
    return ExtensionBlock(image);
}

ExtensionBlock ExtensionBlock::forNewDocument(Random& random, std::string_view identity) {
    ExtensionBlock x;
    // With every code byte 0 and base 0, each hidden test compares 0 with c, which is at least 5
    // in the table, so every item reads as shown before the bytes are re-encoded.
    x.setPermissionBase(static_cast<uint8_t>(random.between(10, 159)));
    for (int code = 1; code <= kMenuCodeCount; ++code) x.setMenuHidden(code, false);
    x.setIdentity(identity);
    // An empty password draws a key of 11 to 40, so the block reads as having none.
    x.setUpgradePassword({}, random);
    // This must come after setUpgradePassword, because that call's filler loop also writes X+324.
    x.setLastOpeningMode(static_cast<uint8_t>(OpeningMode::Normal));
    return x;
}

// --- texts ---

std::string ExtensionBlock::customCaption() const {
    return readShortString(m_image.data() + kCustomCaption, kCustomCaptionCapacity);
}
void ExtensionBlock::setCustomCaption(std::string_view gbk) {
    writeShortString(m_image.data() + kCustomCaption, kCustomCaptionCapacity, gbk);
}
bool ExtensionBlock::customCaptionNonBlank() const {
    const std::string c = customCaption();
    // An empty caption has no non-space character, so it counts as blank.
    return c.find_first_not_of(' ') != std::string::npos;
}
std::string ExtensionBlock::captionTitle() const {
    const std::string c = customCaption();
    // When the separator is absent, find returns npos and substr keeps the whole caption; for
    // example, "Book!end!Ready" gives "Book".
    return c.substr(0, c.find(kCaptionSeparator));
}
std::string ExtensionBlock::captionStatusLine() const {
    const std::string c = customCaption();
    const size_t at = c.find(kCaptionSeparator);
    // Returns an empty string when the separator is absent; "Book!end!Ready" gives "Ready".
    return at == std::string::npos ? std::string() : c.substr(at + kCaptionSeparator.size());
}
std::string ExtensionBlock::title() const {
    return readShortString(m_image.data() + kTitle, kTitleCapacity);
}
void ExtensionBlock::setTitle(std::string_view gbk) {
    writeShortString(m_image.data() + kTitle, kTitleCapacity, gbk);
}
std::string ExtensionBlock::treeFontName() const {
    return readShortString(m_image.data() + kTreeFontName, kTreeFontNameCapacity);
}
void ExtensionBlock::setTreeFontName(std::string_view gbk) {
    writeShortString(m_image.data() + kTreeFontName, kTreeFontNameCapacity, gbk);
}
std::string ExtensionBlock::identity() const {
    return readShortString(m_image.data() + kIdentity, kIdentityCapacity);
}
void ExtensionBlock::setIdentity(std::string_view identity) {
    writeShortString(m_image.data() + kIdentity, kIdentityCapacity, identity);
}
std::string ExtensionBlock::upgradeBaseName() const {
    std::string id = identity();
    // The last three characters are dropped without checking that they are ".bj". For example,
    // "05140309.bj" gives "05140309", and an identity shorter than three characters gives an empty
    // string.
    id.resize(id.size() >= kIdentitySuffix.size() ? id.size() - kIdentitySuffix.size() : 0);
    return id;
}

// --- menu permissions ---

const ExtensionBlock::MenuCodeSpec& ExtensionBlock::menuCodeSpec(int code) {
    // Indexed by code − 1; each entry holds the offset of the code byte in the block, then the
    // multiplier m and the addend c of its encoding.
    static const MenuCodeSpec specs[kMenuCodeCount] = {
        {151, 2, 5},  {152, 3, 6},  {153, 4, 7},  {154, 2, 8},  {155, 3, 9},  {156, 4, 10},
        {157, 2, 11}, {158, 3, 12}, {170, 4, 13}, {171, 2, 14}, {172, 3, 15}, {173, 4, 16},
        {174, 2, 17}, {175, 3, 18}, {176, 4, 19}, {290, 4, 20}, {289, 4, 21},
    };
    // Every menu accessor goes through this check, so codes outside 1 to 17 throw
    // std::out_of_range.
    if (code < 1 || code > kMenuCodeCount) throw std::out_of_range("menu permission code must be 1 to 17");
    return specs[code - 1];
}

uint8_t ExtensionBlock::menuCodeByte(int code) const {
    return m_image[menuCodeSpec(code).offset];
}

bool ExtensionBlock::isMenuHidden(int code) const {
    const MenuCodeSpec& s = menuCodeSpec(code);
    // The arithmetic is done in int and the cast keeps the low byte. For example, base 10 with
    // code 1 gives 10 × 2 + 5 = 25 for hidden, and any other byte, including the shown value 20,
    // reads as shown.
    return m_image[s.offset] == static_cast<uint8_t>(permissionBase() * s.m + s.c);
}

bool ExtensionBlock::isMenuHidden(int code, std::string_view fileVersion) const {
    // For files not newer than "4.9.6", codes 16 and 17 read as shown whatever their bytes hold.
    if (code >= static_cast<int>(MenuCode::Notes) && !versionNewer(fileVersion, "4.9.6")) return false;
    return isMenuHidden(code);
}

void ExtensionBlock::setMenuHidden(int code, bool hidden) {
    const MenuCodeSpec& s = menuCodeSpec(code);
    // Shown writes base × m alone, so the shown and hidden values differ by c mod 256.
    m_image[s.offset] = static_cast<uint8_t>(permissionBase() * s.m + (hidden ? s.c : 0));
}

void ExtensionBlock::setPermissionBase(uint8_t base) {
    std::array<bool, kMenuCodeCount> hidden;
    // Hidden states must be read with the old base before it is overwritten, because both
    // encodings depend on it; swapping the steps would decode every item against the new base.
    for (int code = 1; code <= kMenuCodeCount; ++code) hidden[code - 1] = isMenuHidden(code);
    m_image[kPermissionBase] = base;
    for (int code = 1; code <= kMenuCodeCount; ++code) setMenuHidden(code, hidden[code - 1]);
}

// --- colours, sizes, options ---

int32_t ExtensionBlock::interfaceColour(int index) const {
    if (index < 0 || index > 3) throw std::out_of_range("interface colour index must be 0 to 3");
    // The four colours are consecutive 32-bit values at X+200, X+204, X+208 and X+212, so index 2
    // reads X+208.
    return i32(kInterfaceColours + 4 * static_cast<size_t>(index));
}
void ExtensionBlock::setInterfaceColour(int index, int32_t v) {
    if (index < 0 || index > 3) throw std::out_of_range("interface colour index must be 0 to 3");
    setI32(kInterfaceColours + 4 * static_cast<size_t>(index), v);
}

void ExtensionBlock::updateBytesBeforeMusic() {
    // The sizes are summed as uint32_t so a large total wraps instead of overflowing a signed int.
    const uint32_t total = static_cast<uint32_t>(coverSize()) + static_cast<uint32_t>(notesTextSize()) +
                           static_cast<uint32_t>(titleBarPictureSize());
    setBytesBeforeMusic(static_cast<int32_t>(total));
}

int32_t ExtensionBlock::coverClickSeconds() const {
    const int32_t v = coverClickSecondsRaw();
    return v > 0 ? v : 1;
}
int32_t ExtensionBlock::coverAutoSeconds() const {
    const int32_t v = coverAutoSecondsRaw();
    return v > 0 ? v : 3;
}

int ExtensionBlock::autoScrollSpeed() const {
    const int v = m_image[kAutoScrollSpeed];
    // For example, 0 and 201 both read as 25, while 200 reads as 200.
    return (v == 0 || v > 200) ? 25 : v;
}

// --- upgrade password ---

std::optional<std::string> ExtensionBlock::upgradePassword() const {
    const uint8_t key = upgradePasswordKey();
    // Keys 0 to 50 mean no password, whatever the following bytes hold.
    if (key <= kUpgradeKeyThreshold) return std::nullopt;
    // Clamping to 15 keeps the read inside the slot: 15 bytes from X+307 end at X+321.
    const size_t n = std::min<size_t>(m_image[kUpgradePassword + 1], kUpgradePasswordMaxBytes);
    std::string text(n, '\0');
    // Subtracting the key undoes the encoding mod 256; for example, key 200 and stored byte 9 give
    // 9 − 200 = −191, which the char conversion turns into 65.
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(m_image[kUpgradePassword + 2 + i] - key);
    return text;
}

bool ExtensionBlock::hasUpgradePassword(std::string_view fileVersion) const {
    return upgradePasswordKey() > kUpgradeKeyThreshold && versionNewer(fileVersion, "5.1.5.9") &&
           !versionOlder(fileVersion, "5.1.6");
}

// The filler loop writes 20 bytes, X+305 to X+324. Each byte is a draw of 0 to 169 plus (i + 1) ×
// 23, cut to 8 bits; for example, i = 18 gives 437 to 606 before it wraps.
void ExtensionBlock::setUpgradePassword(std::string_view gbk, Random& random) {
    // The slot runs one byte into X+324, which the caller sets afterwards.
    for (size_t i = 0; i < kUpgradePasswordSlot + 1; ++i)
        m_image[kUpgradePassword + i] = static_cast<uint8_t>(random.between(0, 169) + (i + 1) * 23);
    // gbkTruncate cuts the text to 15 bytes so the length byte and the characters fit the slot.
    const std::string text = gbkTruncate(gbk, kUpgradePasswordMaxBytes);
    if (text.empty()) {
        // An empty password replaces only the key byte; the length and character bytes keep their
        // random fillers.
        m_image[kUpgradePassword] = static_cast<uint8_t>(random.between(11, 40));
        return;
    }
    const auto key = static_cast<uint8_t>(random.between(55, 224));
    m_image[kUpgradePassword] = key;
    m_image[kUpgradePassword + 1] = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        m_image[kUpgradePassword + 2 + i] = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + key);
}

// --- reading ---

void ExtensionBlock::applyReadVersionRules(std::string_view v) {
    // The checks touch distinct fields, so their order does not matter, and a version that matches
    // none leaves the block unchanged.
    if (versionOlder(v, "5.0.2")) setMusicOnByDefault(false);
    if (versionOlder(v, "5.2.2.4")) m_image[kShowFontSettings] = 0;
    if (versionOlder(v, "5.3.3")) {
        setCoverWidth(0);
        setCoverHeight(0);
    }
    if (versionOlder(v, "5.2.1.1")) setReserved353(0);
    if (versionOlder(v, "5.0.7.1")) {
        setCoverSize(0);
        setTitleBarPictureSize(0);
    }
    if (versionOlder(v, "5.1.8")) {
        setBackgroundPictureSize(0);
        setReserved336(0);
    }
    if (versionOlder(v, "5.4.1")) m_image[kNoFloatingWindow] = 0;
}

void ExtensionBlock::clearTail() {
    // Clears X+410 through X+654; the final byte, X+655, is not touched.
    std::fill_n(m_image.begin() + kZeroTail, kZeroTailLength, 0);
}

}  // namespace tavlo
