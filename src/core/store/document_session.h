#pragma once
// An editable session of one document: the document-wide fields (Document),
// the catalogue with its entry table (Catalogue), the four scratch files of
// the run directory, the change state and the page-dirty flag. Pages written
// in this run go to the scratch files (`source` 1); saving gathers every item
// into them and writes one new document file from there.
//
// The session owns the tree and the records: after opening, document().entries
// and document().catalogue are empty and catalogue() is the one place they
// live. reader() gives an ItemReader over the current records.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/bytes.h"
#include "common/error.h"
#include "store/attachment_record.h"
#include "store/document.h"
#include "store/document_reader.h"
#include "store/file_handle.h"
#include "store/item_reader.h"
#include "store/save_context.h"
#include "store/save_job.h"
#include "webfolder/packed_folder.h"

namespace tavlo {

namespace fs = std::filesystem;

// Document change state; every edit turns 1 into 2 and 3 into 0.
enum class ChangeState : uint8_t {
    UntitledChanged = 0,
    NamedUnchanged = 1,
    NamedChanged = 2,
    UntitledUnchanged = 3,  // new/temporary document, or the running e-book's own
};

// A save that was refused before anything was written; reason() says why,
// what() is the system's message for it (saveRefusalText).
class SaveRefused : public TavloError {
public:
    explicit SaveRefused(SaveRefusal reason) : SaveRefused(reason, saveRefusalText(reason)) {}
    SaveRefused(SaveRefusal reason, const std::string& what) : TavloError(what), m_reason(reason) {}
    SaveRefusal reason() const { return m_reason; }

private:
    SaveRefusal m_reason;
};

// A save that failed while writing; step() is the step counter (20 to 38)
// for the error report. The previous file is intact.
class SaveFailed : public TavloError {
public:
    SaveFailed(const std::string& what, int step) : TavloError(what, MessageCode::None), m_step(step) {}
    int step() const { return m_step; }

private:
    int m_step;
};

struct SaveOptions {
    SaveMode mode = SaveMode::InPlace;
    const SaveContext* context = nullptr;  // nullptr = defaultSaveContext()
    // Called with the step counter before each step of writing; a test makes
    // it throw to simulate a failure at that step.
    std::function<void(int step)> faultHook;
    // Write a document without entries (tdk new); the program refuses them.
    bool allowEmpty = false;
};

// Saving a range of entries as a document (copy to the paste buffer,
// "目录另存为文书").
struct RangeSaveOptions {
    size_t first = 0;
    size_t last = 0;                   // included
    bool keepPasswords = false;        // slots from the document's passwords, else empty
    SaveMode mode = SaveMode::SaveAs;  // UpgradeFile marks an upgrade file
    const SaveContext* context = nullptr;
    std::function<void(int step)> faultHook;
};

// The rich-text page handed to savedata: the editor's content and its links.
struct RichTextPage {
    Bytes rtf;               // RTF bytes, or the plain text when plainText
    bool plainText = false;  // stored as plain text ("rtf.txt", linkOffset -1)
    Bytes links;             // link list bytes (empty = none)
    std::string searchText;  // GBK plain text for the search part (pages over 64 KiB)
};

// Result of "保存(&S)" (N7Click after the dialogs).
enum class SaveOutcome : uint8_t { Saved, Unchanged };

class DocumentSession {
public:
    // A new empty document (`fileini` reset + `filestartini`): state 0, the
    // four scratch files created empty. The folder of scratch.page must exist.
    static DocumentSession createNew(const ScratchFiles& scratch, const SaveContext* context = nullptr);
    // `open1tdkfile` without the window steps: checks, password, loads every
    // section, recreates the scratch files empty, state 1 (3 for the running
    // e-book's own document). Throws what openDocument throws.
    static DocumentSession open(const fs::path& path, const ScratchFiles& scratch,
                                const OpenOptions& options = {});

    DocumentSession(DocumentSession&&) noexcept;
    DocumentSession& operator=(DocumentSession&&) noexcept;
    ~DocumentSession();

    // --- the model ---
    Document& document() { return m_doc; }
    const Document& document() const { return m_doc; }
    Catalogue& catalogue() { return m_catalogue; }
    const Catalogue& catalogue() const { return m_catalogue; }
    const ScratchFiles& scratch() const { return m_scratch; }
    fs::path runDirectory() const { return m_scratch.page.parent_path(); }
    size_t entryCount() const { return m_catalogue.size(); }
    // Moves the four scratch files to other paths (a session opened into a
    // staging folder before its run directory was known). Each file is
    // renamed, or copied where a rename cannot cross file systems; on failure
    // the session keeps its files. Throws IoError.
    void moveScratchFiles(const ScratchFiles& to);
    // Lengths of the page, link and music scratch files (merge and paste
    // append another document's sections there).
    ScratchLengths scratchLengths() const;

    // --- state ---
    ChangeState changeState() const { return m_state; }
    void setChangeState(ChangeState state) { m_state = state; }
    // Every edit: 1 -> 2, 3 -> 0.
    void markChanged();
    bool isChanged() const {
        return m_state == ChangeState::NamedChanged || m_state == ChangeState::UntitledChanged;
    }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    size_t currentEntry() const { return m_current; }
    void setCurrentEntry(size_t index) { m_current = index; }
    // A save or load error happened in this run: "保存(&S)" refuses until
    // "另存为(&A)" succeeds.
    bool dataError() const { return m_dataError; }
    void setDataError(bool v) { m_dataError = v; }

    // Page-dirty flag and the hook that writes the edited page (the viewer's
    // savedata call) before another page is shown or the document is saved.
    bool pageDirty() const { return m_pageDirty; }
    void setPageDirty(bool dirty) { m_pageDirty = dirty; }
    void setPageFlusher(std::function<void(DocumentSession&)> flusher) { m_flusher = std::move(flusher); }
    // Calls the flusher when the page is dirty, then clears the flag.
    void flushPage();

    // --- writing pages and items into the scratch files (all mark changed) ---
    // savedata: stores a rich-text page as entry index's page, with its link
    // list and, for pages over 64 KiB, the search part. IoError (code 25) on
    // failure, the entry unchanged.
    void savedata(size_t index, const RichTextPage& page);
    // savehtmdata: stores a foreign file as the page, its kind from the
    // extension (".txt" as a plain-text page), kinds 4 to 6 with a name block
    // of the current time, the search text (GBK) of kinds 1 and 2 when given.
    // TavloError (code 28) for an unknown extension or a failure.
    void savehtmdata(size_t index, const fs::path& file,
                     const std::optional<std::string>& searchText = std::nullopt);
    // A web page with its folder (kind 10): the packed page, the body text
    // (GBK) as search text when not empty.
    void saveWebPage(size_t index, const fs::path& page, const fs::path& folder,
                     const std::string& searchText = {});
    // The same with every local folder and file the page uses.
    void saveWebPage(size_t index, const fs::path& page, const PageFiles& local,
                     const std::string& searchText = {});
    // Stores page bytes as they would be read back: kind, plain bytes
    // compressed; for kinds 4 to 6 the 15-character name of the name block.
    void storePage(size_t index, uint8_t pageKind, ByteView bytes, const std::string& nameBlockName = {},
                   const std::string& searchText = {});
    // The entry's music or video: kind from the file's extension (TavloError
    // for an unknown one). Stored as plain bytes, storage 0/1 -> 3/4.
    void setMusic(size_t index, const fs::path& file);
    void setMusic(size_t index, ByteView bytes, uint8_t musicKind);
    void clearMusic(size_t index);
    // Attachments: replaces the entry's attachment list with these records
    // (data already in the attachment scratch file, or in the document) as a
    // fresh header block. Used by the attachment store.
    void writeAttachmentHeaders(size_t index, const std::vector<AttachmentRecord>& records);
    // The document's web folder (written packed at every save): packs folder
    // now; clearWebFolder drops it.
    void setWebFolder(const fs::path& folder);
    void clearWebFolder();
    bool hasWebFolder() const { return !m_webFolderSection.empty(); }

    // Entries merged from upgrade files (`source` n + 1) read upgrade file n:
    // [0] is upgrade file 1. They live in memory only.
    void setUpgradeSources(std::vector<UpgradeSource> sources) { m_upgrades = std::move(sources); }
    const std::vector<UpgradeSource>& upgradeSources() const { return m_upgrades; }

    // --- reading any entry's items, wherever they lie ---
    // An ItemReader over the current records (valid until the next call that
    // changes the records or the session).
    const ItemReader& reader() const;
    Bytes readPage(size_t index) const { return reader().readPage(index); }
    Bytes readSearchText(size_t index) const { return reader().readSearchText(index); }
    Bytes readLinks(size_t index) const { return reader().readLinks(index); }
    Bytes readMusic(size_t index) const { return reader().readMusic(index); }
    std::string pageFileName(size_t index) const { return reader().pageFileName(index); }
    std::vector<AttachmentRecord> attachments(size_t index) const { return reader().attachments(index); }
    Bytes readAttachment(size_t index, size_t n) const { return reader().readAttachment(index, n); }

    // --- saving ---
    // The first part of a save (save_job.h), on the caller's thread: writes
    // the edited page (the page flusher; its exceptions pass through), trims
    // the entry names (an empty one becomes "未命名"), checks the refusals and
    // copies what the writer needs. A refused job's result says why.
    std::unique_ptr<SaveJob> prepareSave(SaveRequest request);
    // A job refused before anything was prepared (the caller found the
    // reason, e.g. an edited page it could not store); target empty = the
    // document's own path.
    std::unique_ptr<SaveJob> refuseSave(SaveRefusal reason, const fs::path& target) const;
    // The last part, on the caller's thread, once job.run() returned. Saved:
    // the records as the gather left them (every item in the scratch files),
    // the header and extension block as written, version "5.5.1"; modes 0
    // and 1 also make the target the document path, the state 1, and save-as
    // clears the data error. Failed: the data-error flag is set, nothing
    // else changes. std::invalid_argument for another session's job,
    // std::logic_error for a job that has not run or a session that was
    // edited while it ran (the file is then written, the session unchanged).
    SaveResult commitSave(SaveJob& job);
    // savedataini: copies every item of entries first..last that still lies
    // in the document file into the scratch files (then `source` 1).
    void savedataini(size_t first, size_t last);
    // Savefile: writes the whole document to path (atomically: beside it,
    // then moved over it); prepare, run and commit in one. Throws SaveRefused
    // (nothing written) or SaveFailed (previous file intact). Modes 0 and 1
    // make path the document path and the state 1.
    void save(const fs::path& path, const SaveOptions& options = {});
    // "保存(&S)": states 1 and 3 write nothing; otherwise, with backup set and
    // a valid checksum, the old file is copied to path minus its last 4
    // characters + "#.bak" first. SaveRefused for an untitled document, an
    // empty tree or an earlier data error.
    SaveOutcome saveInPlace(bool backup = false, const SaveContext* context = nullptr);
    // Savefile3: rewrites the bookmark flags of the file's entry records
    // (through a copy moved over it) and restamps the checksum. SaveRefused:
    // NotADocumentFile, CatalogueChanged when the file's entry count differs
    // (a full save is needed), SourceChanged when the file changed on disk.
    void Savefile3();
    // Savemltofile: entries first..last as a document of their own.
    void Savemltofile(const fs::path& path, const RangeSaveOptions& options);

    // --- passwords (change-password dialog) ---
    // which 1 = open password, 2 = modify password. PasswordTooLong when the
    // new password does not fit a slot, WrongOldPassword (code 15) when old
    // differs from the current one, SaveRefused when the file to rewrite is
    // read-only (nothing changes then); on success the slot is rewritten
    // in the header and, when the document file exists, the header is
    // rewritten in place with a fresh checksum; an untitled document is only
    // marked changed. With rewriteFile off only the session changes (the
    // next save writes it). When the rewrite fails (SaveRefused, IoError)
    // the session keeps its old password.
    void changePassword(int which, const std::string& oldGbk, const std::string& newGbk,
                        bool rewriteFile = true);
    // The in-place header rewrite: version and fillers as a save sets them,
    // both slots, header sum, checksum (written to the file atomically).
    // SaveRefused (SourceChanged) when the file changed on disk since it was
    // opened, NotADocumentFile for a document inside an executable.
    void rewriteHeaderInPlace();

    // Test hook for every write of this session (see SaveOptions::faultHook).
    void setFaultHook(std::function<void(int step)> hook) { m_faultHook = std::move(hook); }

private:
    DocumentSession(Document doc, ScratchFiles scratch);
    std::unique_ptr<SaveJob> prepareRangeSave(const fs::path& path, const RangeSaveOptions& options);
    // Runs a job here and turns a refusal or failure into SaveRefused or SaveFailed.
    SaveStatus runToEnd(std::unique_ptr<SaveJob> job);
    // SourceChanged when the held document file was written in place since
    // it was opened, or when target is the document's path and the name no
    // longer refers to the held file (replaced, moved or deleted).
    SaveRefusal checkSource(const fs::path& target) const;
    // The file just written under the document's path becomes the held one.
    void holdSource(std::shared_ptr<const FileHandle> file);
    // Savefile3 and the header rewrite: a copy of the held file, changed,
    // restamped and moved over the document's path.
    void rewriteThroughCopy(const std::function<void(FileHandle&)>& change);
    // saveWebPage once appendPack wrote the pack to the page scratch file
    // (returning its length).
    void storeWebPage(size_t index, const std::function<uint64_t()>& appendPack,
                      const std::string& searchText);

    Document m_doc;
    Catalogue m_catalogue;
    ScratchFiles m_scratch;
    ChangeState m_state = ChangeState::UntitledChanged;
    bool m_readOnly = false;
    bool m_pageDirty = false;
    bool m_dataError = false;
    size_t m_current = 0;
    std::function<void(DocumentSession&)> m_flusher;
    std::function<void(int)> m_faultHook;
    uint64_t m_id = 0;  // tells this session's save jobs from another's
    // The document file as opened (or as last saved), and what it was then.
    std::shared_ptr<const FileHandle> m_source;
    FileIdentity m_sourceIdentity;
    Bytes m_webFolderSection;  // the packed web folder as read (kept on save)
    std::vector<UpgradeSource> m_upgrades;
    mutable Document m_view;  // small copy for reader(): bases and path (records stay in m_catalogue)
    mutable std::unique_ptr<ItemReader> m_reader;
};

}  // namespace tavlo
