#pragma once
// Keeps bookmarks across runs when a document is left unchanged: a named
// document whose bookmarks changed is saved quietly (Savefile3); the running
// e-book's own document (state 3) keeps them in the side file beside the
// program, read back when such a document is opened.

#include <QObject>
#include <QString>
#include <vector>

#include "store/document_session.h"  // ChangeState

namespace tavlo {

class TForm1;

// What leaving an unchanged document does with its bookmarks.
enum class BookmarkLeave { Nothing, QuietSave, SideFile };
BookmarkLeave bookmarkLeaveAction(ChangeState state, bool bookmarksChanged);

class BookmarkKeeper : public QObject {
    Q_OBJECT
public:
    // programPath names the side file ("<program>书签.ysq").
    BookmarkKeeper(TForm1& window, const QString& programPath);

    // Opening, before the document is shown: state 3 takes its bookmarks
    // from the side file.
    void applySideFile(DocumentSession& session);
    // A document was opened: its bookmarks are the ones leaving compares to.
    void opened();
    // The window is closing or switching documents (FormClose, EndSessionsf):
    // applies the rule to the open document. Changed documents are left to
    // the save question.
    void leaving();
    // Bookmarks added or deleted since the document was opened.
    bool bookmarksChanged() const;
    QString sideFile() const { return m_sideFile; }

private:
    TForm1& m_window;
    QString m_sideFile;
    std::vector<size_t> m_atOpen;  // bookmarked entries when the document was opened
};

}  // namespace tavlo
