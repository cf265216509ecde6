#pragma once
// Attachments of catalogue entries in the attachment scratch file: storing a
// file (savefjdata), appending an entry's header block (writefjhead), reading
// a header block back and expanding one attachment (getfjdata).
//
// The scratch file is only ever appended to: a changed attachment list gets a
// fresh header block and the entry points at it; the saver copies the live
// parts into the document file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/random.h"
#include "document/catalogue_entry.h"
#include "store/attachment_record.h"

namespace tavlo {

namespace fs = std::filesystem;

// Where an entry's attachment headers and data can lie.
struct AttachmentFiles {
    fs::path scratch;          // "fj" + tag + ".tmp" of the run directory
    fs::path document;         // the document file (headers and data of the last save)
    uint64_t recordTable = 0;  // absolute position of the document's attachment record table
    uint64_t dataSection = 0;  // absolute position of the document's attachment data section
};

// Import limits.
inline constexpr uint64_t kMaxAttachmentFileSize = 6291455;  // 6 MB - 1
inline constexpr uint64_t kAttachmentTotalLimit = 7340032;   // 7 MB
inline constexpr size_t kAttachmentCountLimit = 30;
// Stored names longer than this are shortened.
inline constexpr size_t kAttachmentNameKeep = 56;

// The stored name of a file name (GBK): as it is up to 56 bytes; longer ones
// become their first 56 bytes, "~", the full length in bytes and the
// extension. The result always fits the 64-byte field and never ends in half
// a double-byte character.
std::string attachmentName(std::string_view gbkFileName);

// Size in KB as listed: Round(size / 1024 + 0.5), halves to even.
int32_t attachmentSizeKB(uint64_t fileSize);

// The 30-byte prefix in front of every attachment's data: 255, 0, then a
// sequence seeded with 10 + a random number 0..29.
std::array<uint8_t, AttachmentRecord::kDataPrefixSize> attachmentDataPrefix(Random& random);

// savefjdata: appends the prefix and the compressed file to the scratch file
// and returns the new header (location 1). The stored name is gbkName after
// the shortening rule. On failure the scratch file is cut back to its old
// length and IoError / TavloError is thrown.
AttachmentRecord savefjdata(const fs::path& scratch, const fs::path& file, std::string_view gbkName,
                            Random& random);

// writefjhead: appends the header block of the list to the scratch file and
// points the entry at it (attachmentsChanged 1). An empty list appends
// nothing and leaves the entry without attachments.
void writefjhead(const fs::path& scratch, CatalogueEntry& entry,
                 const std::vector<AttachmentRecord>& records);

// getfjjldata's reading: the entry's headers from the scratch file
// (attachmentsChanged 1) or the document's record table (then every
// location byte reads 0). FormatError when the block lies outside its file.
std::vector<AttachmentRecord> readAttachmentHeaders(const AttachmentFiles& files,
                                                    const CatalogueEntry& entry);

// getfjdata: expands the attachment into target (created or replaced) and
// returns the number of bytes written; the target is left as it was on
// failure (FormatError, IoError).
uint64_t getfjdata(const AttachmentFiles& files, const AttachmentRecord& record, const fs::path& target);
// The expanded attachment in memory.
Bytes readAttachmentData(const AttachmentFiles& files, const AttachmentRecord& record);

// A stored name as one file name on this disk (UTF-8): only the part after
// the last '/' or '\', control characters replaced; fallback when nothing
// usable is left. It can never name a parent folder or leave its folder.
std::string attachmentDiskName(std::string_view gbkName, std::string_view fallback);

// getfjdata with an empty target: extracts into folder under the
// attachment's own (confined) name and returns the file written. A symbolic
// link in the way is replaced, never followed.
fs::path extractAttachmentInto(const AttachmentFiles& files, const AttachmentRecord& record,
                               const fs::path& folder, std::string_view fallbackName = "attachment");

}  // namespace tavlo
