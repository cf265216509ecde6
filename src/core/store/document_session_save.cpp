// The session's saving calls in the program's form: each is a save job
// prepared, run and committed at once, with refusals and failures thrown.
// And the two in-place rewrites (records, header) that need no full save.
#include <fcntl.h>

#include <algorithm>

#include "common/file_io.h"
#include "document/checksum.h"
#include "document/password_slot.h"
#include "document/version.h"
#include "store/document_session.h"
#include "store/document_writer.h"

namespace tavlo {

namespace {

// A context the caller keeps alive for the duration of the call.
std::shared_ptr<const SaveContext> borrowed(const SaveContext* context) {
    // Null stays null, which SaveOptions treats as defaultSaveContext(); otherwise the shared_ptr
    // carries a deleter that does nothing, so the job never frees the caller's context.
    if (!context) return nullptr;
    return std::shared_ptr<const SaveContext>(context, [](const SaveContext*) {});
}

}  // namespace

SaveStatus DocumentSession::runToEnd(std::unique_ptr<SaveJob> job) {
    // commitSave runs even for a refused or failed job, so the session records the outcome (a
    // failure sets the data-error flag) before the matching exception is thrown; a status that
    // returns is never Refused or Failed.
    job->run();
    const SaveResult result = commitSave(*job);
    if (result.status == SaveStatus::Refused) throw SaveRefused(result.reason);
    if (result.status == SaveStatus::Failed) throw SaveFailed(result.detail, result.step);
    return result.status;
}

void DocumentSession::savedataini(size_t first, size_t last) {
    // An empty catalogue has nothing to gather. last is clamped to the final entry: with 5 entries
    // and last 9, entries 0..4 are gathered. A first past that gathers nothing.
    if (m_catalogue.empty()) return;
    last = std::min(last, m_catalogue.size() - 1);
    if (first > last) return;
    SaveSnapshot snapshot{m_doc, m_catalogue, m_scratch, m_upgrades, {}, {}};
    // gather rewrites the snapshot's records for first..last; its end is exclusive, hence last +
    // 1. Only those entries are copied back. The cached reader is then dropped because it still
    // locates items by the old records.
    DocumentWriter(snapshot, defaultSaveContext(), m_faultHook).gather(first, last + 1);
    for (size_t i = first; i <= last; ++i) m_catalogue.entry(i) = snapshot.catalogue.entry(i);
    m_reader.reset();
}

void DocumentSession::save(const fs::path& path, const SaveOptions& options) {
    // Refused before any job is prepared, so nothing is written.
    if (path.empty()) throw SaveRefused(SaveRefusal::NoFileName);
    SaveRequest request;
    request.mode = options.mode;
    request.target = path;
    request.context = borrowed(options.context);
    request.faultHook = options.faultHook;
    request.allowEmpty = options.allowEmpty;
    runToEnd(prepareSave(std::move(request)));
}

SaveOutcome DocumentSession::saveInPlace(bool backup, const SaveContext* context) {
    SaveRequest request;
    request.mode = SaveMode::InPlace;
    request.backup = backup;
    request.context = borrowed(context);
    // Unchanged is the status for states 1 and 3, where nothing is written; every other result
    // that does not throw counts as Saved.
    return runToEnd(prepareSave(std::move(request))) == SaveStatus::Unchanged ? SaveOutcome::Unchanged
                                                                              : SaveOutcome::Saved;
}

void DocumentSession::Savemltofile(const fs::path& path, const RangeSaveOptions& options) {
    runToEnd(prepareRangeSave(path, options));
}

void DocumentSession::rewriteThroughCopy(const std::function<void(FileHandle&)>& change) {
    // Only a document that lives in its own file can be rewritten. checkSource then refuses when
    // that file changed on disk, or when the name no longer refers to the held file.
    if (m_doc.path.empty() || m_doc.origin != DocumentOrigin::File)
        throw SaveRefused(SaveRefusal::NotADocumentFile);
    if (const SaveRefusal changed = checkSource(m_doc.path); changed != SaveRefusal::None)
        throw SaveRefused(changed);
    // The whole held file is copied into a pending file beside the path, and only the copy is
    // changed. When no file is held, the file is opened by name instead.
    PendingFile pending(m_doc.path);
    {
        std::shared_ptr<const FileHandle> src = m_source;
        if (!src) src = std::make_shared<const FileHandle>(m_doc.path, O_RDONLY);
        copyRange(*src, 0, src->size(), pending.file());
    }
    change(pending.file());
    FileHandle& f = pending.file();
    // The checksum is computed over the covered bytes with its own four bytes zeroed in the
    // buffer. Those four bytes are then written into the copy.
    Bytes covered = f.readAt(0, checksumCoveredLength(f.size()));
    writeI32(covered.data() + DocumentHeader::kChecksumOffset, 0);
    Bytes value(4);
    writeI32(value.data(), computeDocumentChecksum(covered));
    f.writeAt(DocumentHeader::kChecksumOffset, value);
    // The new file is opened before commit moves it over the path, so the handle refers to the
    // written file and holdSource can keep it.
    auto written = std::make_shared<const FileHandle>(pending.path(), O_RDONLY);
    pending.commit();
    // The records of entries still in the file keep their places: only the
    // header or the bookmark flags changed.
    holdSource(std::move(written));
}

void DocumentSession::Savefile3() {
    // An empty catalogue returns without writing or refusing.
    if (m_catalogue.empty()) return;
    if (m_doc.path.empty() || m_doc.origin != DocumentOrigin::File)
        throw SaveRefused(SaveRefusal::NotADocumentFile);
    if (const SaveRefusal changed = checkSource(m_doc.path); changed != SaveRefusal::None)
        throw SaveRefused(changed);
    // The records held here point into the scratch files once anything was
    // stored or saved; only the bookmark flags go into the file's own records.
    const DocumentHeader disk =
        DocumentHeader::fromBytes(m_source ? m_source->readAt(0, DocumentHeader::kSize)
                                           : readFileRange(m_doc.path, 0, DocumentHeader::kSize));
    // Only the bookmark flags are written, so the file's record table must have the same entry
    // count as the session. Files older than version 5.0 are refused the same way.
    if (disk.entryCount() != static_cast<int32_t>(m_catalogue.size()) || versionOlder(disk.version(), "5.0"))
        throw SaveRefused(SaveRefusal::CatalogueChanged);
    // The record table starts right after the header and the description; a negative description
    // size counts as 0.
    const uint64_t at = DocumentHeader::kSize + static_cast<uint64_t>(std::max(0, disk.descriptionSize()));
    rewriteThroughCopy([&](FileHandle& f) {
        Bytes images = f.readAt(at, m_catalogue.size() * CatalogueEntry::kImageSize);
        // Byte 12 of each record image is its bookmark flag: entry 3's flag is at at + 3 *
        // kImageSize + 12. Every other byte of the file's records stays as it was.
        for (size_t i = 0; i < m_catalogue.size(); ++i)
            images[i * CatalogueEntry::kImageSize + 12] = m_catalogue.entry(i).bookmarked;
        f.writeAt(at, images);
    });
}

void DocumentSession::rewriteHeaderInPlace() {
    // An untitled document has no file to rewrite, so this returns with no change.
    if (m_doc.path.empty()) return;
    Random& random = defaultSaveContext().random();
    DocumentHeader written;
    rewriteThroughCopy([&](FileHandle& f) {
        DocumentHeader disk = DocumentHeader::fromBytes(f.readAt(0, DocumentHeader::kSize));
        // Files of older versions keep their version: their layout is theirs.
        if (disk.version() == kProgramVersion) {
            // The marker is read first and put back after stampForSave.
            const std::string marker = disk.marker();
            disk.stampForSave(random);
            disk.setMarker(marker);
        }
        // Both slots are drawn from the header as just stamped, using the session's current
        // passwords.
        disk.setPasswordSlot(1, tdkmijj(disk, m_doc.passwords.open, random));
        disk.setPasswordSlot(2, tdkmijj(disk, m_doc.passwords.modify, random));
        // The checksum is zeroed before the header sum; rewriteThroughCopy stamps the real
        // checksum afterwards.
        disk.setChecksum(0);
        disk.updateHeaderSum();
        f.writeAt(0, ByteView(disk.image()));
        written = disk;
    });
    // Reached only when the rewrite committed; a throw above leaves the session's slots unchanged.
    m_doc.header.setPasswordSlot(1, written.passwordSlot(1));
    m_doc.header.setPasswordSlot(2, written.passwordSlot(2));
}

}  // namespace tavlo
