// Save jobs: the checks and the snapshot on the caller's thread, the writing
// on any thread, the session taking the result on the caller's thread.
#include "store/save_job.h"

#include <stdexcept>

#include "catalogue/entry_naming.h"
#include "common/file_io.h"
#include "document/checksum.h"
#include "document/version.h"
#include "store/document_session.h"
#include "store/document_writer.h"

namespace tavlo {

// Maps each refusal to the text shown to the user; None gives an empty string, and the final
// return covers a value outside the enumeration.
std::string saveRefusalText(SaveRefusal reason) {
    switch (reason) {
        case SaveRefusal::None:
            return {};
        case SaveRefusal::NothingToSave:
            return "没数据可保存，请先导入数据!";
        case SaveRefusal::NoFileName:
            return "没有指定保存的文件名，请用另存为保存!";
        case SaveRefusal::ReadOnlyDocument:
            return "该文书是只读打开的，不能保存!";
        case SaveRefusal::ReadOnlyTarget:
            return "该文件的属性是只读或不可写！请另存一文件!";
        case SaveRefusal::DataError:
            return "数据出错不能进保存，请用另存为一文件!";
        case SaveRefusal::Untitled:
            return "该文书还没有文件名，请用另存为保存!";
        case SaveRefusal::SourceChanged:
            return "文书文件打开后已在磁盘上被修改或替换，保存会损坏文书，请用另存为保存到另一文件!";
        case SaveRefusal::NotADocumentFile:
            return "该文书不是单独的文书文件，不能直接改写，请用另存为保存!";
        case SaveRefusal::CatalogueChanged:
            return "目录已改变，请保存整个文书!";
        case SaveRefusal::PageNotStored:
            return "当前页面未能保存，文书没有保存!";
        case SaveRefusal::TargetIsFolder:
            return "保存的文件名是一个文件夹，请另选文件名!";
        case SaveRefusal::TargetFolderNotWritable:
            return "该文件夹不存在或不可写，不能在其中保存文件，请另选位置!";
    }
    return {};
}

// Everything one job carries from prepare through run to commit; a decided job sets only owner and
// result.
struct SaveJob::State {
    uint64_t owner = 0;
    SaveMode mode = SaveMode::InPlace;
    fs::path target;
    bool backup = false;
    std::shared_ptr<const SaveContext> context;
    std::function<void(int)> hook;
    // The entries written: [first, end); whole = the document's own tree text.
    size_t first = 0;
    size_t end = 0;
    bool whole = true;
    bool keepPasswords = true;
    bool rangeSave = false;  // Savemltofile: the session keeps its header, a failure is no data error

    SaveSnapshot snapshot;
    // Compared in commitSave with the live records to detect edits made while the job ran.
    std::vector<CatalogueEntry> recordsBefore;  // to notice edits made while the job ran
    DocumentHeader writtenHeader;
    ExtensionBlock writtenExtension;
    std::shared_ptr<const FileHandle> writtenFile;  // the new file, open for reading

    // Starts as Failed, so a job that is prepared but not yet run reads as a failure.
    SaveResult result{SaveStatus::Failed, SaveRefusal::None, 0, {}, {}};
    // Only prepared jobs are runnable; decided jobs stay false, so run() and commitSave leave them
    // as they are.
    bool runnable = false;
    bool ran = false;
    bool committed = false;
};

SaveJob::SaveJob(std::unique_ptr<State> state) : m_state(std::move(state)) {}
SaveJob::~SaveJob() = default;

bool SaveJob::hasRun() const {
    return m_state->ran;
}
const SaveResult& SaveJob::result() const {
    return m_state->result;
}

namespace {

// "#.bak": the document path without its last 4 characters + "#.bak".
fs::path backupPathFor(const fs::path& path) {
    const std::string p = pathToUtf8(path);
    return pathFromUtf8(p.substr(0, p.size() >= 4 ? p.size() - 4 : 0) + "#.bak");
}

void copyBackup(const fs::path& document) {
    if (verifyDocumentChecksum(document, 0) != ChecksumResult::Valid) return;
    fs::copy_file(document, backupPathFor(document), fs::copy_options::overwrite_existing);
}

}  // namespace

void SaveJob::run() {
    State& st = *m_state;
    // A second call, or a call on a decided job, does nothing, so the result of the first run
    // stands.
    if (!st.runnable || st.ran) return;
    st.ran = true;
    const SaveContext& ctx = st.context ? *st.context : defaultSaveContext();
    DocumentWriter writer(st.snapshot, ctx, st.hook);
    try {
        // The first step comes before the backup copy, so the fault hook can stop a save before
        // any file is touched.
        writer.step(20);
        // Only an in-place save makes a backup, and only of a target whose checksum verifies; copy
        // errors end the job as Failed.
        if (st.backup && st.mode == SaveMode::InPlace) copyBackup(st.target);
        writer.gather(st.first, st.end);
        writer.write(st.target, st.first, st.end, st.mode, st.keepPasswords, st.whole);
        st.writtenHeader = writer.writtenHeader;
        st.writtenExtension = writer.writtenExtension;
        st.writtenFile = std::move(writer.writtenFile);
        st.result = SaveResult{SaveStatus::Saved, SaveRefusal::None, 0, {}, st.target};
    } catch (const std::exception& e) {
        st.result = SaveResult{SaveStatus::Failed, SaveRefusal::None, writer.currentStep(),
                               std::string("saving failed: ") + e.what(), st.target};
    } catch (...) {
        st.result = SaveResult{SaveStatus::Failed, SaveRefusal::None, writer.currentStep(), "saving failed",
                               st.target};
    }
}

// --- DocumentSession: the parts on the caller's thread ---

std::unique_ptr<SaveJob> SaveJob::decided(uint64_t owner, SaveStatus status, SaveRefusal reason,
                                          const fs::path& path) {
    auto st = std::make_unique<State>();
    st->owner = owner;
    // Only a refusal gets the user text; Unchanged carries no detail.
    st->result =
        SaveResult{status, reason, 0, status == SaveStatus::Refused ? saveRefusalText(reason) : "", path};
    return std::unique_ptr<SaveJob>(new SaveJob(std::move(st)));
}

std::unique_ptr<SaveJob> DocumentSession::refuseSave(SaveRefusal reason, const fs::path& target) const {
    // With no target, the result names the document's own path.
    return SaveJob::decided(m_id, SaveStatus::Refused, reason, target.empty() ? m_doc.path : target);
}

std::unique_ptr<SaveJob> DocumentSession::prepareSave(SaveRequest request) {
    auto refused = [&](SaveRefusal reason, const fs::path& path) {
        return SaveJob::decided(m_id, SaveStatus::Refused, reason, path);
    };
    // "保存(&S)": InPlace onto the document's own path.
    const bool saveCommand = request.mode == SaveMode::InPlace && request.target.empty();
    // A data error refuses "保存" before anything else, even before the empty-catalogue check.
    if (saveCommand && m_dataError) return refused(SaveRefusal::DataError, m_doc.path);
    if (m_catalogue.empty() && !request.allowEmpty)
        return refused(SaveRefusal::NothingToSave, request.target);
    flushPage();
    if (saveCommand) {
        // Unchanged states end here with nothing written.
        if (m_state == ChangeState::NamedUnchanged || m_state == ChangeState::UntitledUnchanged)
            return SaveJob::decided(m_id, SaveStatus::Unchanged, SaveRefusal::None, m_doc.path);
        if (m_state == ChangeState::UntitledChanged || m_doc.path.empty())
            return refused(SaveRefusal::Untitled, {});
    }
    const fs::path target = request.target.empty() ? m_doc.path : request.target;
    if (target.empty()) return refused(SaveRefusal::NoFileName, {});
    if (m_readOnly) return refused(SaveRefusal::ReadOnlyDocument, target);
    // Names are trimmed and normalised in the live catalogue before the snapshot is taken, so the
    // written names and the session's names agree; only names that differ are set.
    for (size_t i = 0; i < m_catalogue.size(); ++i) {
        const std::string_view name = m_catalogue.name(i);
        const std::string fixed = normaliseEntryName(trimmed(name));
        if (fixed != name) m_catalogue.setName(i, fixed);
    }
    // The checks that need the file system come last: read-only target, then missing or unwritable
    // folder, then a document file changed since it was opened.
    if (isReadOnlyFile(target)) return refused(SaveRefusal::ReadOnlyTarget, target);
    if (const SaveRefusal unwritable = unwritableTarget(target); unwritable != SaveRefusal::None)
        return refused(unwritable, target);
    if (const SaveRefusal changed = checkSource(target); changed != SaveRefusal::None)
        return refused(changed, target);

    auto st = std::make_unique<SaveJob::State>();
    st->owner = m_id;
    st->mode = request.mode;
    st->target = target;
    st->backup = request.backup;
    st->context = std::move(request.context);
    // The request's hook wins; without one, the session's hook is used.
    st->hook = request.faultHook ? std::move(request.faultHook) : m_faultHook;
    st->first = 0;
    st->end = m_catalogue.size();
    // The snapshot is copied now; later edits to the session do not reach the job.
    st->snapshot = SaveSnapshot{m_doc, m_catalogue, m_scratch, m_upgrades, m_webFolderSection, m_source};
    st->recordsBefore = m_catalogue.entries();
    st->result.path = target;
    st->result.detail = "the save job has not run";
    st->runnable = true;
    return std::unique_ptr<SaveJob>(new SaveJob(std::move(st)));
}

std::unique_ptr<SaveJob> DocumentSession::prepareRangeSave(const fs::path& path,
                                                           const RangeSaveOptions& options) {
    if (m_catalogue.empty())
        return SaveJob::decided(m_id, SaveStatus::Refused, SaveRefusal::NothingToSave, path);
    // A bad range throws instead of refusing: first 2 and last 5 on a catalogue of 4 entries
    // throws out_of_range.
    if (options.first > options.last || options.last >= m_catalogue.size())
        throw std::out_of_range("entry range outside the catalogue");
    if (path.empty()) return SaveJob::decided(m_id, SaveStatus::Refused, SaveRefusal::NoFileName, path);
    if (isReadOnlyFile(path))
        return SaveJob::decided(m_id, SaveStatus::Refused, SaveRefusal::ReadOnlyTarget, path);
    if (const SaveRefusal unwritable = unwritableTarget(path); unwritable != SaveRefusal::None)
        return SaveJob::decided(m_id, SaveStatus::Refused, unwritable, path);
    if (const SaveRefusal changed = checkSource(path); changed != SaveRefusal::None)
        return SaveJob::decided(m_id, SaveStatus::Refused, changed, path);
    flushPage();
    // The range must be one sub-tree for its tree text; a range that is the
    // whole catalogue is written as is.
    const bool whole = options.first == 0 && options.last == m_catalogue.size() - 1;
    // The range must be exactly one sub-tree: if entry 3's sub-tree ends before 7, then last must
    // be 6.
    if (!whole && m_catalogue.tree().subtreeEnd(options.first) != options.last + 1)
        throw std::invalid_argument("the range is not one sub-tree");

    auto st = std::make_unique<SaveJob::State>();
    st->owner = m_id;
    st->mode = options.mode;
    st->target = path;
    if (options.context)
        st->context = std::shared_ptr<const SaveContext>(options.context, [](const SaveContext*) {});
    st->hook = options.faultHook ? options.faultHook : m_faultHook;
    st->first = options.first;
    st->end = options.last + 1;
    st->whole = whole;
    st->keepPasswords = options.keepPasswords;
    st->rangeSave = true;
    st->snapshot = SaveSnapshot{m_doc, m_catalogue, m_scratch, m_upgrades, m_webFolderSection, m_source};
    st->recordsBefore = m_catalogue.entries();
    st->result.path = path;
    st->result.detail = "the save job has not run";
    st->runnable = true;
    return std::unique_ptr<SaveJob>(new SaveJob(std::move(st)));
}

SaveResult DocumentSession::commitSave(SaveJob& job) {
    SaveJob::State& st = *job.m_state;
    // A job from another session is rejected even if it succeeded.
    if (st.owner != m_id) throw std::invalid_argument("the save job belongs to another session");
    // A decided job, or one already committed, just returns its result again.
    if (!st.runnable || st.committed) return st.result;
    if (!st.ran) throw std::logic_error("the save job has not run");
    st.committed = true;
    if (st.result.status == SaveStatus::Failed) {
        // A failed full save sets the data error that refuses the next "保存"; a failed range save
        // does not.
        if (!st.rangeSave) m_dataError = true;
        return st.result;
    }
    if (m_catalogue.entries() != st.recordsBefore || m_catalogue.size() != st.snapshot.catalogue.size())
        throw std::logic_error("the session was edited while it was being saved");
    // The snapshot's records for the written range replace the live ones.
    for (size_t i = st.first; i < st.end; ++i) m_catalogue.entry(i) = st.snapshot.catalogue.entry(i);
    // Dropping the reader makes the next read build one over the updated records.
    m_reader.reset();
    // A range save stops here: header, path and change state stay as they were.
    if (st.rangeSave) return st.result;
    m_doc.header = st.writtenHeader;
    m_doc.extension = st.writtenExtension;
    m_doc.version = std::string(kProgramVersion);
    // Only these two modes take the target as the document's file; an executable payload or
    // upgrade file leaves path and change state as they were.
    if (st.mode == SaveMode::InPlace || st.mode == SaveMode::SaveAs) {
        m_doc.path = st.target;
        m_doc.origin = DocumentOrigin::File;
        // Every item now lies in the scratch files; the new file is held for
        // the next save's checks.
        m_doc.bases = SectionBases{};
        if (st.writtenFile) holdSource(std::move(st.writtenFile));
        m_state = ChangeState::NamedUnchanged;
        // Only a save-as clears the data error; an in-place save keeps it.
        if (st.mode == SaveMode::SaveAs) m_dataError = false;
    }
    return st.result;
}

}  // namespace tavlo
