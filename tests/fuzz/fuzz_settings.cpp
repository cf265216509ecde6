// The settings record, the line files and the recent-files list, from bytes
// laid out as the files would hold them.
//
// Invariants:
// - nothing crashes; lists read are bounded by the file (one line per line
//   end, nine recent slots);
// - the settings record: its file image is the record twice with the
//   reserved bytes zeroed; reading a file gives the first 1724 bytes of any
//   file longer than 1200 bytes, the defaults otherwise; saving and loading
//   gives the record back; the upgrade is stamped and idempotent; a short
//   string written into its slot reads back cut to the slot and leaves every
//   other byte of the record alone;
// - line files: splitting is stable under joining; the line routine does to
//   the file what its operation says;
// - the recent-files list keeps one slot per path, saves and loads back;
// - nothing is written outside the target folder.
// First input byte: which of the three to exercise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "fuzz_support.h"
#include "settings/line_file.h"
#include "settings/recent_files.h"
#include "settings/settings_record.h"

namespace fs = std::filesystem;
using namespace tavlo;
using tavlo::fuzz::Input;
using tavlo::fuzz::Scratch;

namespace {

constexpr size_t kReservedBegin = 719;
constexpr size_t kReservedEnd = 1722;

SettingsRecord::Image withReservedZeroed(SettingsRecord::Image image) {
    std::fill(image.begin() + kReservedBegin, image.begin() + kReservedEnd, 0);
    return image;
}

// A short-string slot: where it starts, its capacity, and its accessors.
struct Slot {
    size_t at;
    size_t capacity;
    std::string (SettingsRecord::*get)() const;
    void (SettingsRecord::*set)(std::string_view);
};
const Slot kSlots[] = {
    {32, 255, &SettingsRecord::defaultFolder, &SettingsRecord::setDefaultFolder},
    {288, 50, &SettingsRecord::documentFontName, &SettingsRecord::setDocumentFontName},
    {376, 30, &SettingsRecord::floatingWindowText, &SettingsRecord::setFloatingWindowText},
    {407, 255, &SettingsRecord::floatingWindowPicture, &SettingsRecord::setFloatingWindowPicture},
    {663, 22, &SettingsRecord::catalogueFontName, &SettingsRecord::setCatalogueFontName},
    {697, 5, &SettingsRecord::version, &SettingsRecord::setVersion},
};

void settingsRecord(Input& in, const Scratch& scratch) {
    const Slot& slot = kSlots[in.byte() % std::size(kSlots)];
    const std::string text = in.shortString();
    const std::string fileBytes = in.rest();
    const ByteView image = asBytes(fileBytes);

    SettingsRecord record = SettingsRecord::fromImage(image);
    const size_t laid = std::min(image.size(), SettingsRecord::kSize);
    FUZZ_CHECK(std::equal(image.begin(), image.begin() + laid, record.image().begin()));
    FUZZ_CHECK(std::equal(record.image().begin() + laid, record.image().end(),
                          SettingsRecord().image().begin() + laid));
    for (const Slot& s : kSlots) FUZZ_CHECK((record.*s.get)().size() <= s.capacity);
    FUZZ_CHECK(record.importPosition() >= ImportPosition::Sibling && record.importPosition() <= ImportPosition::Before);
    FUZZ_CHECK(!record.displayTitle().empty());

    // The file image, and the file read back.
    const Bytes file = record.fileImage();
    FUZZ_CHECK(file.size() == 2 * SettingsRecord::kSize);
    FUZZ_CHECK(std::equal(file.begin(), file.begin() + SettingsRecord::kSize, file.begin() + SettingsRecord::kSize));
    FUZZ_CHECK(SettingsRecord::fromImage(file).image() == withReservedZeroed(record.image()));

    const fs::path settingsFile = scratch.target() / "tvdkini1.ini";
    fuzz::writeBytes(settingsFile, fileBytes);
    SettingsRecord expected = fileBytes.size() > SettingsRecord::kMinimumFileSize ? record : SettingsRecord();
    expected.upgrade();
    FUZZ_CHECK(loadSettings(settingsFile).image() == expected.image());
    FUZZ_CHECK(expected.version() == SettingsRecord::kCurrentVersion);
    SettingsRecord twice = expected;
    twice.upgrade();
    FUZZ_CHECK(twice.image() == expected.image());

    // A short string stays in its slot.
    SettingsRecord changed = record;
    (changed.*slot.set)(text);
    const std::string stored = (changed.*slot.get)();
    FUZZ_CHECK(stored == gbkTruncate(text, slot.capacity));
    for (size_t i = 0; i < SettingsRecord::kSize; ++i)
        if (i < slot.at || i > slot.at + slot.capacity) FUZZ_CHECK(changed.image()[i] == record.image()[i]);

    saveSettings(settingsFile, changed);
    SettingsRecord reread = changed;
    reread.upgrade();
    FUZZ_CHECK(loadSettings(settingsFile).image() == withReservedZeroed(reread.image()));
}

void lineFile(Input& in, const Scratch& scratch) {
    const fs::path file = scratch.target() / "tdkinid";
    const std::string start = in.bytes(in.u16());
    const std::vector<std::string> lines = LineFile::split(start);
    FUZZ_CHECK(lines.size() <= start.size());
    FUZZ_CHECK(LineFile::split(LineFile::join(lines)) == lines);
    fuzz::writeBytes(file, start);

    // A few operations, each checked against the lines before it.
    for (int step = 0; step < 4 && !in.empty(); ++step) {
        static const LineOp kOps[] = {LineOp::Append, LineOp::Replace, LineOp::Replace2, LineOp::Delete,
                                      LineOp::Read, static_cast<LineOp>(7)};
        const LineOp op = kOps[in.byte() % std::size(kOps)];
        // Mostly small indices: padding up to a huge one is allowed, just slow.
        int index = static_cast<int8_t>(in.byte());
        if (in.byte() == 0xFF) index = in.i32();
        const std::string text = in.shortString();

        const std::vector<std::string> before = LineFile::read(file);
        const std::string bytesBefore = fuzz::readBytes(file);
        const LineFileResult result = putsoftinidata(file, text, op, index);
        const std::vector<std::string> after = LineFile::read(file);
        const bool addressed = op == LineOp::Replace || op == LineOp::Replace2 || op == LineOp::Read ||
                               (op == LineOp::Delete && index >= 0);
        const bool padsTooFar = op != LineOp::Append && index >= 0 && static_cast<size_t>(index) >= LineFile::kMaxLines;
        if ((addressed && index < 0) || padsTooFar) {
            FUZZ_CHECK(!result.ok());
            FUZZ_CHECK(fuzz::readBytes(file) == bytesBefore);
            continue;
        }
        FUZZ_CHECK(result.ok());
        const bool plainText = text.find_first_of("\r\n") == std::string::npos;
        auto padded = before;
        if (op != LineOp::Append && index >= 0 && padded.size() <= static_cast<size_t>(index))
            padded.resize(static_cast<size_t>(index) + 1);
        switch (op) {
            case LineOp::Append:
                FUZZ_CHECK(after.size() >= before.size() + 1 || (text.empty() && after.size() == before.size() + 1));
                if (plainText) FUZZ_CHECK(after.back() == text && after.size() == before.size() + 1);
                break;
            case LineOp::Replace:
            case LineOp::Replace2:
                if (plainText) {
                    padded[static_cast<size_t>(index)] = text;
                    FUZZ_CHECK(after == padded);
                }
                break;
            case LineOp::Delete:
                if (index >= 0) {
                    padded.erase(padded.begin() + index);
                    FUZZ_CHECK(after == padded);
                } else {
                    for (const auto& line : after) FUZZ_CHECK(text.empty() || line.find(text) == std::string::npos);
                }
                break;
            case LineOp::Read:
                FUZZ_CHECK(result.line == padded[static_cast<size_t>(index)]);
                FUZZ_CHECK(fuzz::readBytes(file) == bytesBefore);
                break;
            default:
                FUZZ_CHECK(after == padded);
                break;
        }
    }
}

void recentFiles(Input& in, const Scratch& scratch) {
    const fs::path file = scratch.target() / "reopenf1.re";
    std::vector<std::pair<std::string, bool>> puts;
    for (size_t n = in.byte() % 12; n > 0; --n) {
        const bool add = in.flag();
        puts.emplace_back(in.shortString(), add);
    }
    fuzz::writeBytes(file, in.rest());

    RecentFiles recent = RecentFiles::load(file);
    for (const auto& slot : recent.slots()) FUZZ_CHECK(slot == trimText(slot));
    for (const auto& [path, add] : puts) {
        recent.put(path, add);
        const std::string key = trimText(path);
        size_t same = 0;
        for (const auto& slot : recent.slots()) same += !slot.empty() && slot == key;
        FUZZ_CHECK(same <= 1);
        std::error_code ec;
        const bool folder = fs::is_directory(pathFromUtf8(key), ec);
        if (add && !key.empty() && !folder && asciiLower(key).find(".exe") == std::string::npos &&
            key.find_first_of("\r\n") == std::string::npos)
            FUZZ_CHECK(recent.slots().front() == key);
        if (!add) FUZZ_CHECK(same == 0);
    }
    const auto items = recent.menuItems([](const std::string&) { return true; });
    for (const auto& item : items) FUZZ_CHECK(RecentFiles::pathOfCaption(item.caption) == item.path);

    recent.save(file);
    FUZZ_CHECK(RecentFiles::load(file).slots() == recent.slots());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Scratch scratch("settings");
    scratch.reset();
    Input in(data, size);
    try {
        switch (in.byte() % 3) {
            case 0:
                settingsRecord(in, scratch);
                break;
            case 1:
                lineFile(in, scratch);
                break;
            default:
                recentFiles(in, scratch);
                break;
        }
    } catch (const IoError&) {
        // Only a file over the size limits may be refused, and none is written here.
        fuzz::fail("a line or settings file was refused");
    }
    scratch.checkOnlyTargetAnd();
    return 0;
}
