#pragma once
// The attachment list of one entry while it is edited: the header array, the
// import with its limits, deletion, and writing the list back as a fresh
// header block.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/attachment_store.h"
#include "common/message_codes.h"

namespace tavlo {

namespace fs = std::filesystem;

// The error-report step of a failed attachment store.
inline constexpr int kAttachmentStoreErrorStep = 101;

// What an import did.
struct AttachmentImportResult {
    size_t stored = 0;
    size_t tooLarge = 0;  // skipped: larger than 6 MB - 1
    size_t empty = 0;     // skipped: 0 bytes
    size_t missing = 0;   // skipped: not a readable file
    // Skipped: the file name cannot be written in GBK (the stored name is a
    // GBK string); the message names the first such file and character.
    size_t unnamable = 0;
    std::string unnamableNotice;
    // Set when the loop stopped at the entry's limit (pending message 30).
    MessageCode code = MessageCode::None;
    // Set when storing a file failed: the error-report step (101) and text.
    // The files stored before it stay; the failing one is not listed.
    int errorStep = 0;
    std::string error;

    // "有" + n + "个是大于6M的文件不能导入!" (UTF-8), empty when none.
    std::string tooLargeNotice() const;
    bool changed() const { return stored > 0; }
};

// One row of the attachment list: the name in lower case (GBK), the size in
// KB as text and the 1-based row number.
struct AttachmentRow {
    std::string caption;
    std::string sizeText;
    size_t number = 0;
};

// ASCII letters lower-cased, double-byte GBK characters left whole (their
// second byte may be a letter).
std::string gbkLower(std::string_view gbk);

// Whether an attachment opens in the program's own web surface rather than
// with its associated program (only when "用外部程序打开" is off).
bool opensInsideProgram(std::string_view gbkName, bool externalProgramOption);

class EntryAttachments {
public:
    EntryAttachments(AttachmentFiles files, std::vector<AttachmentRecord> records)
        : m_files(std::move(files)), m_records(std::move(records)) {}
    // The list of an entry as getfjjldata loads it.
    static EntryAttachments load(const AttachmentFiles& files, const CatalogueEntry& entry);

    const std::vector<AttachmentRecord>& records() const { return m_records; }
    size_t size() const { return m_records.size(); }
    const AttachmentFiles& files() const { return m_files; }

    // The list rows, numbered from 1 in order.
    std::vector<AttachmentRow> rows() const;

    // Sum of the compressed lengths: where the running total of an import
    // starts.
    uint64_t totalCompressedLength() const;

    // "导入附件": stores the files in order (each under its file name, GBK;
    // a name given as UTF-8 or as GBK bytes). The running total grows by each
    // file's size; once it passes 7 MB while the entry has more than 30
    // attachments the loop stops with message 30. Empty files, files over
    // 6 MB - 1 and files whose names GBK cannot hold are skipped.
    AttachmentImportResult import(const std::vector<fs::path>& files, Random& random);
    // One file under a given stored name (GBK); no limits. Throws what
    // savefjdata throws; the list is unchanged then.
    const AttachmentRecord& add(const fs::path& file, std::string_view gbkName, Random& random);
    // Stores the file again as attachment n (the automatic update after an
    // outside program saved it).
    void replace(size_t n, const fs::path& file, Random& random);
    // "删除": later attachments move down by one. std::out_of_range when n
    // is not in the list. The data stays in the scratch file until saving.
    void remove(size_t n);

    // writefjhead for the entry this list belongs to.
    void commit(CatalogueEntry& entry) const { writefjhead(m_files.scratch, entry, m_records); }

    // Attachment n expanded, or written to a file.
    Bytes read(size_t n) const { return readAttachmentData(m_files, m_records.at(n)); }
    uint64_t extract(size_t n, const fs::path& target) const {
        return getfjdata(m_files, m_records.at(n), target);
    }
    fs::path extractInto(size_t n, const fs::path& folder) const;

private:
    AttachmentFiles m_files;
    std::vector<AttachmentRecord> m_records;
};

}  // namespace tavlo
