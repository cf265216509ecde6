/*
 * Holds the preferences as a fixed byte image, each setting read and written at its own offset.
 * The constructor fills in defaults, fromImage lays file bytes over them, and upgrade sets the
 * options added after the stored version before stamping the current one. fileImage zeroes a
 * reserved range and doubles the record for writing. loadSettings always runs upgrade after
 * reading, so the record a caller gets is stamped with the current version, and saveSettings
 * writes the doubled image atomically.
 */
#include "settings/settings_record.h"

#include <algorithm>
#include <stdexcept>

#include "common/error.h"
#include "common/file_io.h"
#include "common/gbk.h"

namespace tavlo {

namespace {

// The range lies past the last option byte, at 718, and only the written copy has it zeroed.
constexpr size_t kReservedBegin = 719;
constexpr size_t kReservedEnd = 1722;  // exclusive

// Option bytes that a record older than the version gets, in version order.
struct UpgradeStep {
    std::string_view before;
    void (*apply)(SettingsRecord&);
};

// Steps are listed in ascending version order; upgrade applies every step whose version sorts
// after the stored one.
const UpgradeStep kUpgradeSteps[] = {
    {"5.0", [](SettingsRecord& r) { r.setBackupOnSave(true); }},
    {"5.0.4", [](SettingsRecord& r) { r.setDefaultIconNumber(0); }},
    {"5.1.3", [](SettingsRecord& r) { r.setImportPosition(ImportPosition::Sibling); }},
    {"5.1.7", [](SettingsRecord& r) { r.setSaveWithoutAsking(false); }},
    {"5.2.0", [](SettingsRecord& r) { r.setStoreTextAsPlainText(false); }},
    {"5.2.6",
     [](SettingsRecord& r) {
         r.setHideCatalogueTab(false);
         r.setHideSearchTab(false);
         r.setHideBookmarkTab(false);
         r.setHideIndexTab(false);
         r.setCatalogueButtonsStyle(false);
         r.setImportedWordWithoutSearch(false);
         r.setImportedWebWithoutSearch(false);
     }},
    {"5.2.9", [](SettingsRecord& r) { r.setNewEntriesBlank(false); }},
};

}  // namespace

// m_image is zero-initialised before these setters run, so unset bytes, the version included, are
// zero.
SettingsRecord::SettingsRecord() {
    setMainWindowColour(rgb(232, 238, 237));
    setDocumentBackgroundColour(rgb(255, 255, 255));
    setCatalogueBackgroundColour(rgb(255, 255, 255));
    setMenuBackgroundColour(rgb(232, 233, 230));
    setSelectedMenuBackgroundColour(rgb(150, 100, 255));
    setMenuFontColour(rgb(0, 0, 0));
    setSelectedMenuFontColour(rgb(0, 255, 0));
    setButtonColour(rgb(194, 188, 250));
    const std::string song = utf8ToGbk("宋体");
    setDocumentFontName(song);
    setDocumentFontSize(10);
    setDocumentFontColour(rgb(0, 0, 0));
    // Values 0 to 3 default to 0, values 4 and 5 to 1.
    for (size_t i = 0; i < 6; ++i) setFormatValue(i, i >= 4 ? 1 : 0);
    setCatalogueFontName(song);
    setCatalogueFontSize(9);
    setCatalogueFontColour(rgb(0, 0, 0));
    setImportPosition(ImportPosition::Sibling);
}

SettingsRecord SettingsRecord::fromImage(ByteView image) {
    SettingsRecord record;
    // A short image leaves the tail at its defaults; bytes past kSize are never read.
    std::copy_n(image.begin(), std::min(image.size(), kSize), record.m_image.begin());
    return record;
}

void SettingsRecord::upgrade() {
    // Compared byte by byte like the stored short string; an empty version
    // sorts before every step.
    const std::string stored = version();
    // Comparison is lexicographic: a stored "5.1.3" runs the steps from "5.1.7" on, "5.0" sorts
    // before "5.0.4", and an empty version runs them all.
    for (const auto& step : kUpgradeSteps)
        if (stored < step.before) step.apply(*this);
    // After stamping, a later load of the same record applies no step.
    setVersion(kCurrentVersion);
}

Bytes SettingsRecord::fileImage() const {
    Image record = m_image;
    std::fill(record.begin() + kReservedBegin, record.begin() + kReservedEnd, 0);
    Bytes out;
    out.reserve(2 * kSize);
    out.insert(out.end(), record.begin(), record.end());
    // The file holds two copies of the record; loadSettings reads only the first kSize bytes.
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

std::string SettingsRecord::displayTitle() const {
    std::string text = floatingWindowText();
    return text.empty() ? utf8ToGbk("Tavlo文书") : text;
}

void SettingsRecord::setDocumentFontStyle(uint8_t v) {
    m_image[348] = v;
    // The style byte is followed by three zero bytes, 349 to 351, before the format values start
    // at 352.
    std::fill_n(&m_image[349], 3, 0);
}

int32_t SettingsRecord::formatValue(size_t index) const {
    if (index >= 6) throw std::out_of_range("format value index");
    // Values sit 4 bytes apart, at 352, 356, … 372.
    return i32(352 + 4 * index);
}

void SettingsRecord::setFormatValue(size_t index, int32_t v) {
    if (index >= 6) throw std::out_of_range("format value index");
    setI32(352 + 4 * index, v);
}

ImportPosition SettingsRecord::importPosition() const {
    const uint8_t b = m_image[706];
    // Any byte outside 1..3 reads as Sibling; importPositionByte still returns the raw value.
    return (b >= 1 && b <= 3) ? static_cast<ImportPosition>(b) : ImportPosition::Sibling;
}

std::string SettingsRecord::shortString(size_t at, size_t maxLength) const {
    // A damaged length byte never reads past its slot.
    const size_t length = std::min<size_t>(m_image[at], maxLength);
    // For example, in the five-byte version slot a length byte of 200 reads only 5 bytes.
    return std::string(reinterpret_cast<const char*>(&m_image[at + 1]), length);
}

void SettingsRecord::setShortString(size_t at, size_t maxLength, std::string_view bytes) {
    const std::string text = gbkTruncate(bytes, maxLength);
    // The whole slot is cleared first, so a shorter new text leaves none of the old bytes behind
    // it.
    std::fill_n(&m_image[at], maxLength + 1, 0);
    m_image[at] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), &m_image[at + 1]);
}

SettingsRecord loadSettings(const fs::path& file) {
    SettingsRecord record;
    try {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        // A size error or a file of kMinimumFileSize bytes or fewer keeps the defaults.
        if (!ec && size > SettingsRecord::kMinimumFileSize) {
            const uint64_t count = std::min<uint64_t>(size, SettingsRecord::kSize);
            record = SettingsRecord::fromImage(readFileRange(file, 0, count));
        }
    } catch (const std::exception&) {
        record = SettingsRecord();  // an unreadable file leaves the defaults
    }
    // Runs on every path, so a fresh default record, whose version is empty, gets every upgrade
    // step.
    record.upgrade();
    return record;
}

void saveSettings(const fs::path& file, const SettingsRecord& record) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    writeFileAtomic(file, record.fileImage());
}

}  // namespace tavlo
