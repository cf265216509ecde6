#pragma once
// Links inside web pages: the browser's navigations that the document
// answers itself. "http:ml-" + name jumps to the entry of that name (also the
// page-turn words "前一页", "--webbot-next--" ...), "http:zs-" + key shows the
// note, "http:" + a word searches the document, and a link to a file missing
// from the page's folder is refused with a notice. A page's script may jump
// to an entry as a click does; it opens nothing outside the window.
// The page's context menu gets "在新窗口中打开网页(&N)".

#include <QObject>
#include <QPointer>
#include <QString>

#include "page_request_guard.h"
#include "page_window.h"

namespace tavlo {

class BrowserPane;
class PageLinks;
class UserPrompts;
class WindowParts;

class WebPageLinks : public QObject {
    Q_OBJECT
public:
    WebPageLinks(WindowParts& window, PageLinks& links, UserPrompts& prompts, QObject* parent = nullptr);

    // Answers the document's navigations of a browser pane (the main page
    // and the pages opened in their own window).
    void watch(BrowserPane* pane);
    // True when the navigation was the document's (the page stays).
    bool handle(const PageNavigation& navigation, const BrowserPane* pane);

    // "在新窗口中打开网页(&N)": the page (or the page file a right-clicked
    // link names) in a simple window of its own. Null when there is none.
    PageWindow* openInNewWindow();
    PageWindow* lastWindow() const { return m_lastWindow; }

private:
    void jump(const QString& name);
    QString storedNoteTitle(const QString& key) const;

    WindowParts& m_window;
    PageLinks& m_links;
    UserPrompts& m_prompts;
    // A script's jump while the page still loads waits for the page.
    QString m_pendingJump;
    QPointer<PageWindow> m_lastWindow;
};

}  // namespace tavlo
