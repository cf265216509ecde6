/*
 * Stores, indexes and reads back entry attachments. savefjdata appends a prefix and the compressed
 * file to the scratch file and returns a record whose offset points at that prefix. writefjhead
 * appends an entry's record array and points the entry at it. Readers find headers in the scratch
 * file or the document's record table, chosen by the entry's attachmentsChanged flag. They find
 * data the same way, chosen by each record's location byte. Every stored position must fit a
 * signed 32-bit field.
 */
#include "attachments/attachment_store.h"

#include <cfenv>
#include <climits>
#include <cmath>

#include "blocks/compressed_block.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/gbk.h"

namespace tavlo {

namespace {

constexpr size_t kPrefix = AttachmentRecord::kDataPrefixSize;

uint64_t currentLength(const fs::path& file) {
    std::error_code ec;
    // A scratch file that doesn't exist yet counts as empty, so the first attachment lands at
    // offset 0.
    if (!fs::exists(file, ec)) return 0;
    return fileSize(file);
}

// For example, a position of 2147483648 is above INT32_MAX and is refused rather than wrapped to a
// negative offset.
int32_t checkedOffset(uint64_t position, const char* what) {
    // Offsets are 32-bit fields of the format.
    if (position > static_cast<uint64_t>(INT32_MAX))
        throw IoError(std::string("the attachment scratch file is too large for ") + what);
    return static_cast<int32_t>(position);
}

// The extension as the shortening rule keeps it: from the last dot on.
std::string_view extensionOf(std::string_view name) {
    // For example, "a.tar.gz" gives ".gz", and a name with no dot has no extension.
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

// Where the compressed bytes of an attachment lie.
struct DataLocation {
    fs::path path;
    uint64_t position = 0;
    uint64_t length = 0;
};

DataLocation locateData(const AttachmentFiles& files, const AttachmentRecord& record) {
    if (record.dataOffset < 0 || record.compressedLength < 0)
        throw FormatError("the attachment record is damaged");
    DataLocation loc;
    loc.length = static_cast<uint64_t>(record.compressedLength);
    // The stored offset points at the prefix, so the compressed data starts kPrefix bytes later.
    // With the 30-byte prefix, offset 100 reads from byte 130.
    const uint64_t offset = static_cast<uint64_t>(record.dataOffset) + kPrefix;
    // Location 1 means this run's scratch file. Any other value means the document, where the
    // offset counts from its data section.
    if (record.location == 1) {
        loc.path = files.scratch;
        loc.position = offset;
    } else {
        loc.path = files.document;
        loc.position = files.dataSection + offset;
    }
    std::error_code ec;
    if (loc.path.empty() || !fs::is_regular_file(loc.path, ec))
        throw TavloError("data file missing: " + pathToUtf8(loc.path), MessageCode::DataFileDeleted);
    const uint64_t size = fileSize(loc.path);
    if (loc.position > size || loc.length > size - loc.position)
        throw FormatError("the attachment data runs past the end of its file");
    return loc;
}

}  // namespace

std::string attachmentName(std::string_view gbkFileName) {
    if (gbkFileName.size() <= kAttachmentNameKeep) return std::string(gbkFileName);
    // For example, a 70-byte name ending in .txt gets the tail "~70.txt" and keeps at most 56
    // bytes of its head, cut by gbkTruncate.
    const std::string tail = "~" + std::to_string(gbkFileName.size()) + std::string(extensionOf(gbkFileName));
    // 56 + "~" + up to three digits + a short extension fits; a long extension
    // takes room from the head so the field is never overrun.
    if (tail.size() + 1 > AttachmentRecord::kNameCapacity)
        return gbkTruncate(gbkFileName, AttachmentRecord::kNameCapacity);
    const size_t keep = std::min(kAttachmentNameKeep, AttachmentRecord::kNameCapacity - tail.size());
    return gbkTruncate(gbkFileName, keep) + tail;
}

int32_t attachmentSizeKB(uint64_t fileSize) {
    // Adds 0.5, then rounds to nearest with halves to even. 1024 bytes gives 1.5 and lists as 2,
    // 512 gives 1.0 and lists as 1, and 0 gives 0.5 and lists as 0.
    const double kb = static_cast<double>(fileSize) / 1024.0 + 0.5;
    // The rounding mode is set for this one call and then restored, so the caller's mode is
    // unchanged.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(kb);
    std::fesetround(saved);
    return rounded > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rounded);
}

std::array<uint8_t, AttachmentRecord::kDataPrefixSize> attachmentDataPrefix(Random& random) {
    std::array<uint8_t, kPrefix> prefix{};
    prefix[0] = 255;
    prefix[1] = 0;
    prefix[2] = static_cast<uint8_t>(10 + random.between(0, 29));
    // Each later byte adds 2*i*i (i is its index plus 1) to the byte before, modulo 256. With a
    // third byte of 10, the fourth is 32+10=42 and the fifth 50+42=92.
    for (size_t k = 3; k < kPrefix; ++k) {
        const unsigned i = static_cast<unsigned>(k) + 1;
        prefix[k] = static_cast<uint8_t>((2 * i * i + prefix[k - 1]) % 256);
    }
    return prefix;
}

AttachmentRecord savefjdata(const fs::path& scratch, const fs::path& file, std::string_view gbkName,
                            Random& random) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw IoError("not a file: " + pathToUtf8(file));
    const uint64_t size = fileSize(file);
    // The record's offset is the scratch file's length before the append, which is where its
    // prefix will start.
    const uint64_t start = currentLength(scratch);

    AttachmentRecord record;
    record.name = attachmentName(gbkName);
    record.sizeKB = attachmentSizeKB(size);
    record.dataOffset = checkedOffset(start, "another attachment");
    record.location = 1;
    try {
        const auto prefix = attachmentDataPrefix(random);
        appendFile(scratch, prefix);
        // The length measured above: a file that grows meanwhile cannot
        // slip past the size limit.
        const uint64_t written = appendCompressedFile(file, 0, size, scratch);
        record.compressedLength = checkedOffset(written, "this attachment");
        // The end of the appended data must also fit, so the next attachment's offset can still be
        // stored.
        checkedOffset(start + kPrefix + written, "this attachment");
    } catch (...) {
        // Nothing refers to a half-written tail; cut it off all the same.
        fs::resize_file(scratch, start, ec);
        throw;
    }
    record.toImage(record.image.data());
    return record;
}

void writefjhead(const fs::path& scratch, CatalogueEntry& entry,
                 const std::vector<AttachmentRecord>& records) {
    // With no records, the entry's three attachment fields are cleared and the scratch file is not
    // touched.
    if (records.empty()) {
        entry.attachmentCount = 0;
        entry.attachmentOffset = 0;
        entry.attachmentsChanged = 0;
        return;
    }
    // Limiting the count keeps the block size within INT32_MAX, so neither the multiplication nor
    // the later offset check can overflow.
    if (records.size() > static_cast<size_t>(INT32_MAX / AttachmentRecord::kSize))
        throw IoError("too many attachments");
    Bytes block(records.size() * AttachmentRecord::kSize);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].toImage(block.data() + i * AttachmentRecord::kSize);
    const uint64_t start = currentLength(scratch);
    const int32_t offset = checkedOffset(start, "the header block");
    checkedOffset(start + block.size(), "the header block");
    appendFile(scratch, block);
    entry.attachmentsChanged = 1;
    entry.attachmentOffset = offset;
    entry.attachmentCount = static_cast<int32_t>(records.size());
}

std::vector<AttachmentRecord> readAttachmentHeaders(const AttachmentFiles& files,
                                                    const CatalogueEntry& entry) {
    if (entry.attachmentCount <= 0) return {};
    if (entry.attachmentOffset < 0) throw FormatError("the attachment records have an invalid offset");
    // attachmentsChanged 1 means this run wrote the block, at an offset from the scratch file's
    // start. Otherwise the offset counts from the document's record table.
    const bool scratch = entry.attachmentsChanged == 1;
    const fs::path& path = scratch ? files.scratch : files.document;
    const uint64_t position =
        (scratch ? 0 : files.recordTable) + static_cast<uint64_t>(entry.attachmentOffset);
    const uint64_t count = static_cast<uint64_t>(entry.attachmentCount) * AttachmentRecord::kSize;
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        throw TavloError("data file missing: " + pathToUtf8(path), MessageCode::DataFileDeleted);
    const uint64_t size = fileSize(path);
    if (position > size || count > size - position)
        throw FormatError("the attachment records run past the end of their file");
    const Bytes block = readFileRange(path, position, count);
    std::vector<AttachmentRecord> records;
    records.reserve(static_cast<size_t>(entry.attachmentCount));
    for (size_t i = 0; i < static_cast<size_t>(entry.attachmentCount); ++i) {
        AttachmentRecord r = AttachmentRecord::fromImage(block.data() + i * AttachmentRecord::kSize);
        // Records read from the document get location 0, so locateData takes their data from the
        // document's data section whatever byte was stored.
        if (!scratch) r.location = 0;
        records.push_back(std::move(r));
    }
    return records;
}

uint64_t getfjdata(const AttachmentFiles& files, const AttachmentRecord& record, const fs::path& target) {
    const DataLocation loc = locateData(files, record);
    return expandItemToFile(loc.path, loc.position, loc.length, target);
}

Bytes readAttachmentData(const AttachmentFiles& files, const AttachmentRecord& record) {
    const DataLocation loc = locateData(files, record);
    return expandItem(readFileRange(loc.path, loc.position, loc.length));
}

std::string attachmentDiskName(std::string_view gbkName, std::string_view fallback) {
    // Names were written on a system whose separator is '\'; whatever
    // folders a name claims, only its last part is used.
    // '\' is also a valid second byte of a GBK character, so the name is
    // walked character by character.
    size_t start = 0;
    // A GBK lead byte (0x81-0xFE) followed by a valid trail byte is skipped as one character, so a
    // trail byte equal to '\' is never taken for a separator. For example, dir\sub\a.txt keeps
    // a.txt.
    for (size_t i = 0; i < gbkName.size(); ++i) {
        const auto u = static_cast<unsigned char>(gbkName[i]);
        const auto next = i + 1 < gbkName.size() ? static_cast<unsigned char>(gbkName[i + 1]) : 0;
        if (u >= 0x81 && u <= 0xFE && next >= 0x40 && next <= 0xFE && next != 0x7F) {
            ++i;
        } else if (u == '/' || u == '\\') {
            start = i + 1;
        }
    }
    std::string name = gbkToUtf8(gbkName.substr(start));
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\') c = '_';
    // An empty name, or one of only dots such as "." or "..", would not name a file inside the
    // folder, so the fallback is used.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) return std::string(fallback);
    return name;
}

fs::path extractAttachmentInto(const AttachmentFiles& files, const AttachmentRecord& record,
                               const fs::path& folder, std::string_view fallbackName) {
    const fs::path target = folder / pathFromUtf8(attachmentDiskName(record.name, fallbackName));
    std::error_code ec;
    // A symbolic link at the target is deleted first, so the write creates a plain file instead of
    // writing through the link.
    if (fs::is_symlink(fs::symlink_status(target, ec))) fs::remove(target, ec);
    getfjdata(files, record, target);
    return target;
}

}  // namespace tavlo
