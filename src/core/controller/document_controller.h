#pragma once
// The document controller: owns the open document's session, the current
// entry, the change state, the one data-error flag, the permissions and the
// undo/redo history, and tells its observers what changed. Every change to
// the document goes through it, so every change is recorded and observed;
// views hold widgets, never document state.
//
// One thread: the controller is used from the thread that owns it. A save
// writes on another thread from a snapshot (SaveJob) while the controller
// refuses every edit until the job is finished.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_commands.h"
#include "common/error.h"
#include "controller/document_observer.h"
#include "controller/edit_history.h"
#include "controller/permissions.h"
#include "store/document_session.h"
#include "store/save_job.h"

namespace tavlo {

// Why an edit was not made.
enum class EditRefusal : uint8_t {
    NoDocument,
    ReadOnly,  // opening mode 2 or 3, or the modify password not given
    Saving,    // a save is writing the document
    PageNotStored,  // the edited page could not be stored first
};

class EditRefused : public TavloError {
public:
    explicit EditRefused(EditRefusal reason);
    EditRefusal reason() const { return m_reason; }

private:
    EditRefusal m_reason;
};

class DocumentController : private CatalogueListener {
public:
    DocumentController();
    ~DocumentController() override;
    DocumentController(const DocumentController&) = delete;
    DocumentController& operator=(const DocumentController&) = delete;

    // Observers are told in the order they were added.
    void addObserver(DocumentObserver* observer);
    void removeObserver(DocumentObserver* observer);

    // --- the document ---
    bool hasDocument() const { return m_session != nullptr; }
    // Reading only; changes go through the methods below. Precondition: hasDocument().
    const DocumentSession& session() const { return *m_session; }
    const Document& document() const { return m_session->document(); }
    const Catalogue& catalogue() const { return m_session->catalogue(); }
    size_t entryCount() const { return m_session ? m_session->entryCount() : 0; }
    // The opened or new document becomes the open one; the first entry is
    // current, the history is empty. Observers hear documentReplaced.
    void install(DocumentSession session);
    // No document any more (its session is returned so the caller can move
    // its files away); observers hear documentReplaced.
    std::unique_ptr<DocumentSession> close();

    // --- state ---
    ChangeState changeState() const;
    bool isChanged() const { return m_session && m_session->isChanged(); }
    bool readOnly() const { return m_session && m_session->readOnly(); }
    // The modify password was given: the document becomes editable.
    void setModifyPasswordGiven();
    // The change-password dialog: which 1 = open password, 2 = modify
    // password (whoever knows it may edit: read-only mode ends unless the
    // opening mode keeps it). A document with a file gets its header
    // rewritten in place. Throws EditRefused while saving, and what
    // DocumentSession::changePassword throws (PasswordTooLong, the wrong old
    // password, a refused or failed rewrite); nothing changes then.
    void changePassword(int which, const std::string& oldGbk, const std::string& newGbk);
    // A page or item could not be read or written in this run: "保存(&S)"
    // refuses until "另存为(&A)" succeeds.
    bool dataError() const { return m_session && m_session->dataError(); }
    void reportDataError();
    const Permissions& permissions() const { return m_permissions; }
    // Edits are taken now: a document is open, it is not read-only and no
    // save is writing it.
    bool canEdit() const { return refusal() == std::nullopt; }
    std::optional<EditRefusal> refusal() const;

    // --- the current entry ---
    std::optional<size_t> currentEntry() const { return m_current; }
    void setCurrentEntry(std::optional<size_t> index);

    // --- catalogue edits; each is one undoable step. They throw EditRefused
    // when canEdit() is false, CatalogueLimitError at the entry limit, and
    // return false when nothing changed. ---
    // Adds an entry next to `selected` and makes it current; returns its index.
    size_t addEntry(std::optional<size_t> selected, AddMode mode, std::string gbkName,
                    const CatalogueEntry& record);
    bool deleteEntry(size_t index);
    bool moveEntry(size_t node, std::optional<size_t> target, AttachMode mode);
    bool toolbarMove(size_t selected, ToolbarMove move);
    bool sortSiblings(size_t selected, SortOrder order);
    // The name is normalised (trimmed, "未命名" for nothing).
    bool renameEntry(size_t index, std::string gbkName);
    // Bookmarks are a reader's too: allowed in read-only documents.
    bool setBookmark(size_t index, bool on);
    // The document's notes text (GBK), as one undoable step; observers hear
    // stateChanged. False when it is already so.
    bool setNotesText(std::string gbkNotes);

    // Any other change, as one undoable step: change runs on the session;
    // its catalogue changes are recorded as they happen, and the records of
    // `entries` (their indices before the change) are compared before and
    // after. Used for pages, music, properties,
    // attachments, paste, imports and merges. current, when given, picks the
    // entry to make current afterwards (otherwise the current entry stays).
    void edit(const std::string& label, const std::vector<size_t>& entries,
              const std::function<void(DocumentSession&)>& change,
              const std::function<std::optional<size_t>()>& current = {});
    // The same for one entry's record (page stored, music, properties).
    void editEntry(const std::string& label, size_t index, const std::function<void(DocumentSession&)>& change) {
        edit(label, {index}, change);
    }
    // Like edit, allowed in a read-only document (bookmarks, the reader's own state).
    void editAsReader(const std::string& label, const std::vector<size_t>& entries,
                      const std::function<void(DocumentSession&)>& change);

    // Work that writes the document or part of it out (copying a sub-tree
    // to the paste buffer, exports): it may move items into the scratch
    // files but changes neither the tree nor what a page holds. Refused
    // while a save runs; allowed in a read-only document.
    void writeOut(const std::function<void(DocumentSession&)>& work);

    // The document-wide options (passwords, opening mode, captions...):
    // the document is marked changed; not part of the undo history, which
    // follows the catalogue and its pages.
    void changeDocumentOptions(const std::function<void(Document&)>& change);

    // --- undo and redo ---
    bool canUndo() const { return m_history.canUndo() && canEdit(); }
    bool canRedo() const { return m_history.canRedo() && canEdit(); }
    bool undo();
    bool redo();

    // --- the edited page ---
    // The page editor's store of the edited page (it stores only what was
    // edited, through editEntry): called before saving and before writers
    // that need every page. It returns false when the page could not be
    // stored (it then stays edited, and the flusher has told the user).
    void setPageFlusher(std::function<bool()> flusher) { m_flusher = std::move(flusher); }
    bool pageDirty() const { return m_session && m_session->pageDirty(); }
    void setPageDirty(bool dirty);
    // False when the edited page could not be stored: callers that go on to
    // write or leave the document must stop.
    bool flushPage();

    // --- saving ---
    bool saving() const { return m_saving; }
    // Prepares a save on this thread (the edited page is stored first, then
    // a snapshot is taken); until finishSave every edit is refused. An
    // edited page that cannot be stored gives a job refused with
    // PageNotStored, and the save does not start. The
    // job's run() may be called on any thread. A refused job is returned
    // too: finishSave reports its reason.
    std::unique_ptr<SaveJob> beginSave(SaveRequest request);
    // Commits the job's result on this thread. A save that replaced the
    // document's file ends the undo history: older records may point into
    // the file that is gone.
    SaveResult finishSave(SaveJob& job);
    // begin, run and finish on this thread (tdk, tests).
    SaveResult saveNow(SaveRequest request);
    // Called with the step counter before each step of writing, on the
    // writer's thread, for saves that bring no hook of their own: tests
    // pause or fail a save at a step with it.
    void setSaveFaultHook(std::function<void(int step)> hook) { m_saveFaultHook = std::move(hook); }
    // A writer other than the document save (an e-book payload, an upgrade
    // file) gets the session for the time it writes, possibly on another
    // thread; every edit is refused until endExclusiveWrite. The edited
    // page is stored first (EditRefused PageNotStored when it cannot be).
    DocumentSession& beginExclusiveWrite();
    void endExclusiveWrite();
    // Leaving a named document whose bookmarks changed: the records are
    // rewritten in the file (Savefile3), or the whole document saved when
    // they no longer match it. Failures only lose the bookmarks.
    void saveBookmarksQuietly();

private:
    // CatalogueListener: every primitive, during edits, undo and redo.
    void inserted(size_t pos, size_t count) override;
    void erased(size_t pos, const CatalogueBlock& removed) override;
    void moved(const BlockMove& move) override;
    void reordered(std::optional<size_t> parent, const std::vector<size_t>& order) override;
    void renamed(size_t index, const std::string& oldName) override;
    void recordChanged(size_t index, const CatalogueEntry& old) override;

    void requireEdit() const;
    EditHistory::Target historyTarget();
    // Runs change as one recorded edit (see edit()); afterwards the entry
    // `current` picks is made current (nullptr: the current entry followed
    // to its new place).
    // marksChanged: the document counts as changed afterwards (bookmarks do not).
    void record(const std::string& label, const std::vector<size_t>& entries, const std::function<void()>& change,
                const std::function<std::optional<size_t>()>& current = {}, bool marksChanged = true);
    bool runCommand(const std::string& label, CatalogueCommand& command);
    // After undo or redo: the edit's current entry becomes current.
    void moveCurrentAfterHistory(const std::optional<size_t>& picked);
    // Positions of tracked entries (the current one, the records an edit
    // watches) follow a primitive.
    template <class Map>
    void follow(const Map& map);
    void updatePermissions();
    void notifyState();
    template <class F>
    void notify(F&& f);

    std::unique_ptr<DocumentSession> m_session;
    std::vector<DocumentObserver*> m_observers;
    EditHistory m_history;
    Permissions m_permissions;
    std::optional<size_t> m_current;
    std::function<bool()> m_flusher;
    std::function<void(int)> m_saveFaultHook;
    bool m_saving = false;
    SaveMode m_savingMode = SaveMode::InPlace;
    // The edit being recorded, while one runs, and the entries whose records
    // it compares at its end (where they are now, and their record then).
    struct Watched {
        std::optional<size_t> pos;
        CatalogueEntry known;
    };
    std::optional<EditHistory::Edit> m_recording;
    std::vector<Watched> m_watched;
};

}  // namespace tavlo
