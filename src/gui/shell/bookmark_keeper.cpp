/*
 * Keeps the reader's bookmark flags across leaving a document. opened() records the bookmarked
 * entries as a baseline, and leaving() compares against it. bookmarkLeaveAction then picks a quiet
 * save into the document, the side file beside the program, or nothing. applySideFile loads that
 * side file into an untitled, unchanged session while it is being opened.
 */
#include "bookmark_keeper.h"

#include "bookmarks/bookmarks.h"
#include "common/file_io.h"
#include "tform1.h"

namespace tavlo {

namespace {

std::vector<size_t> bookmarkedEntries(const OpenDocument& doc) {
    return doc.session().catalogue().bookmarkedIndices();
}

}  // namespace

// Example: NamedUnchanged with changed flags gives QuietSave, and without changes gives Nothing.
// UntitledUnchanged always gives SideFile, changed or not.
BookmarkLeave bookmarkLeaveAction(ChangeState state, bool bookmarksChanged) {
    switch (state) {
        case ChangeState::NamedUnchanged:
            return bookmarksChanged ? BookmarkLeave::QuietSave : BookmarkLeave::Nothing;
        case ChangeState::UntitledUnchanged:
            return BookmarkLeave::SideFile;
        default:
            return BookmarkLeave::Nothing;  // the save question decides
    }
}

BookmarkKeeper::BookmarkKeeper(TForm1& window, const QString& programPath)
    : QObject(&window),
      m_window(window),
      m_sideFile(
          QString::fromStdString(pathToUtf8(bookmarkSideFilePath(pathFromUtf8(programPath.toStdString()))))) {
}

void BookmarkKeeper::applySideFile(DocumentSession& session) {
    // Only the state whose leaving writes the side file reads it back.
    if (session.changeState() != ChangeState::UntitledUnchanged) return;
    try {
        const fs::path file = pathFromUtf8(m_sideFile.toStdString());
        // A side file left read-only by a copy is still ours to rewrite.
        std::error_code ec;
        // Errors from the existence check and the permission change land in ec and are ignored.
        if (fs::exists(file, ec))
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        applyBookmarks(session.catalogue(), readBookmarkSideFile(file));
    } catch (const std::exception&) {
        // An unreadable side file only loses the reader's bookmarks.
    }
}

void BookmarkKeeper::opened() {
    OpenDocument* doc = m_window.document();
    m_atOpen.clear();
    if (!doc) return;
    m_atOpen = bookmarkedEntries(*doc);
}

bool BookmarkKeeper::bookmarksChanged() const {
    const OpenDocument* doc = m_window.document();
    // With no document open, the bookmarks count as unchanged.
    return doc && bookmarkedEntries(*doc) != m_atOpen;
}

void BookmarkKeeper::leaving() {
    OpenDocument* doc = m_window.document();
    // An empty document keeps nothing and leaves the baseline as it was.
    if (!doc || doc->entryCount() == 0) return;
    const bool changed = bookmarksChanged();
    switch (bookmarkLeaveAction(doc->session().changeState(), changed)) {
        case BookmarkLeave::QuietSave:
            try {
                doc->controller().saveBookmarksQuietly();
            } catch (const std::exception&) {
                // Closing goes on; only the bookmark flags are not kept.
            }
            break;
        case BookmarkLeave::SideFile: {
            const std::vector<size_t> marked = bookmarkedEntries(*doc);
            // Failures only lose the reader's bookmarks.
            storeReaderBookmarks(pathFromUtf8(m_sideFile.toStdString()), marked, changed);
            break;
        }
        case BookmarkLeave::Nothing:
            break;
    }
    // The baseline is reset so a later leaving compares against what was just kept.
    m_atOpen = bookmarkedEntries(*doc);
}

}  // namespace tavlo
