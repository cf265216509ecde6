#pragma once
// What surrounds the main window for a run: the floating window (the
// application's hidden main form), the window's pictures and colours, the
// bookmarks kept on leaving a document, and the help commands. main() makes
// one beside TForm1; the tests make one around a window of their own.

#include <QObject>
#include <QString>
#include <QStringList>

#include "bookmark_keeper.h"
#include "common/file_io.h"
#include "import/word_text.h"
#include "floating_window.h"
#include "window_decor.h"

namespace tavlo {

class TForm1;
class OpenDocument;
class DocumentSession;

// How the run started: the empty editor, a document named on the command
// line, or the program's own document (an e-book, the help document).
enum class ShellStart { Editor, Document, OwnDocument };

class AppShell : public QObject {
    Q_OBJECT
public:
    // The floating window must exist before the main window (it is the
    // application's main form); `floating` is owned by the caller.
    AppShell(TForm1& window, FloatingWindow& floating, const QString& programPath);

    // Start-up steps 6 and 13 to 17 that concern the shell: settings colours,
    // the program pictures of an editor start, and the floating window. Call
    // before the first document is opened.
    void start(ShellStart kind);
    // The help of a topic (an entry title of the help document).
    bool help(const QString& topic);

    FloatingWindow& floating() { return m_floating; }
    WindowDecor& decor() { return *m_decor; }
    BookmarkKeeper& bookmarks() { return *m_bookmarks; }

protected:
    // Minimising the main window hides it while the tile is there to bring
    // it back.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void documentOpened();
    // The settings dialog's "确定": pictures, colours, fonts and the tile anew.
    void settingsChanged();
    void mergeUpgrades(DocumentSession& session);
    // Files dropped on the floating window become entries of the open
    // document (a new one when none is open); read-only documents take none.
    void importDropped(const QStringList& files);
    WordTextSource wordTextsOffTheWindow(const std::vector<fs::path>& files);

    TForm1& m_window;
    FloatingWindow& m_floating;
    QString m_programPath;
    WindowDecor* m_decor = nullptr;
    BookmarkKeeper* m_bookmarks = nullptr;
    ShellStart m_kind = ShellStart::Editor;
    bool m_firstDocument = true;
    // The caption of the last merged upgrade file, shown once the document is.
    std::optional<std::pair<std::string, std::string>> m_upgradeCaption;
};

}  // namespace tavlo
