/*
 * Holds one entry's attachment records in memory while it is edited. load reads them through
 * readAttachmentHeaders. import and add append data to the scratch file via savefjdata, replace
 * and remove change the list, and commit writes it back as a fresh header block. The list rows and
 * the open-inside check use lower-cased GBK names.
 */
#include "attachments/entry_attachments.h"

#include <stdexcept>

#include "common/error.h"
#include "common/file_io.h"
#include "common/gbk.h"

namespace tavlo {

std::string AttachmentImportResult::tooLargeNotice() const {
    // Empty when nothing was skipped for size; for example, 2 gives "有2个是大于6M的文件不能导入!".
    if (tooLarge == 0) return {};
    return "有" + std::to_string(tooLarge) + "个是大于6M的文件不能导入!";
}

std::string gbkLower(std::string_view gbk) {
    std::string out(gbk);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto u = static_cast<unsigned char>(out[i]);
        // Only the lead byte is tested; the byte after it passes unchanged even when it is an
        // ASCII letter.
        if (u >= 0x81 && u <= 0xFE && i + 1 < out.size()) {
            ++i;  // the second byte belongs to the character
        } else if (u >= 'A' && u <= 'Z') {
            out[i] = static_cast<char>(u - 'A' + 'a');
        }
    }
    return out;
}

bool opensInsideProgram(std::string_view gbkName, bool externalProgramOption) {
    if (externalProgramOption) return false;
    const std::string name = gbkLower(gbkName);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string_view ext = std::string_view(name).substr(dot);
    // Only the last extension counts, after lower-casing: "Photo.JPG" opens inside, "page.htm.zip"
    // does not.
    for (std::string_view inside : {".txt", ".gif", ".jpg", ".bmp", ".htm", ".swf", ".mht", ".ico", ".tif"})
        if (ext == inside) return true;
    return false;
}

std::vector<AttachmentRow> EntryAttachments::rows() const {
    std::vector<AttachmentRow> rows;
    rows.reserve(m_records.size());
    for (size_t i = 0; i < m_records.size(); ++i)
        rows.push_back({gbkLower(m_records[i].name), std::to_string(m_records[i].sizeKB), i + 1});
    return rows;
}

EntryAttachments EntryAttachments::load(const AttachmentFiles& files, const CatalogueEntry& entry) {
    return EntryAttachments(files, readAttachmentHeaders(files, entry));
}

uint64_t EntryAttachments::totalCompressedLength() const {
    uint64_t total = 0;
    for (const auto& r : m_records)
        if (r.compressedLength > 0) total += static_cast<uint64_t>(r.compressedLength);
    return total;
}

AttachmentImportResult EntryAttachments::import(const std::vector<fs::path>& files, Random& random) {
    AttachmentImportResult result;
    uint64_t total = totalCompressedLength();
    for (const auto& file : files) {
        std::error_code ec;
        const bool isFile = fs::is_regular_file(file, ec);
        // A file that is gone or can't be sized counts as missing and adds nothing to the total.
        const uint64_t size = isFile ? fs::file_size(file, ec) : 0;
        if (!isFile || ec) {
            ++result.missing;
            continue;
        }
        // The size is added before the empty and too-large checks, so skipped large files still
        // count towards the 7 MB total.
        total += size;
        // The stop needs both conditions: a running total above 7 MB and more than 30 records
        // already in the list.
        if (total > kAttachmentTotalLimit && m_records.size() > kAttachmentCountLimit) {
            result.code = MessageCode::AttachmentLimit;
            break;
        }
        if (size == 0) {
            ++result.empty;
            continue;
        }
        if (size > kMaxAttachmentFileSize) {
            ++result.tooLarge;
            continue;
        }
        std::string name;
        try {
            name = nameBytesToGbk(pathToUtf8(file.filename()));
        } catch (const GbkUnrepresentable& e) {
            // Every unnamable file is counted, but only the first one's message is kept.
            if (result.unnamable++ == 0)
                result.unnamableNotice =
                    e.messageFor("附件“" + nameBytesShown(pathToUtf8(file.filename())) + "”的文件名");
            continue;
        }
        try {
            add(file, name, random);
            ++result.stored;
        } catch (const std::exception& e) {
            result.errorStep = kAttachmentStoreErrorStep;
            result.error = e.what();
            break;
        }
    }
    return result;
}

const AttachmentRecord& EntryAttachments::add(const fs::path& file, std::string_view gbkName,
                                              Random& random) {
    // savefjdata runs before push_back, so if it throws the list is unchanged.
    m_records.push_back(savefjdata(m_files.scratch, file, gbkName, random));
    return m_records.back();
}

void EntryAttachments::replace(size_t n, const fs::path& file, Random& random) {
    // at throws for a bad n before anything is appended to the scratch file.
    AttachmentRecord& old = m_records.at(n);
    AttachmentRecord fresh = savefjdata(m_files.scratch, file, {}, random);
    // The name stays as listed (it was shortened once already).
    fresh.name = old.name;
    // The image is rewritten after the old name is restored, so its bytes match the record.
    fresh.toImage(fresh.image.data());
    old = std::move(fresh);
}

void EntryAttachments::remove(size_t n) {
    if (n >= m_records.size()) throw std::out_of_range("no such attachment");
    m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(n));
}

fs::path EntryAttachments::extractInto(size_t n, const fs::path& folder) const {
    // The fallback name counts from 1: attachment 0 falls back to "attachment1".
    return extractAttachmentInto(m_files, m_records.at(n), folder, "attachment" + std::to_string(n + 1));
}

}  // namespace tavlo
