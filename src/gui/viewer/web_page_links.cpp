/*
 * Lets the document answer the navigations of its browser panes itself. watch gives a pane a
 * callback that passes each navigation to handle, which classifies the address and returns true to
 * keep the page where it is. The work this triggers (jumps, note and keyword requests, notices) is
 * queued with zero-delay timers, so it runs after the engine's call returns. A jump asked for
 * while the main pane is loading waits in m_pendingJump until that pane's pageLoaded signal. The
 * constructor also adds a context action that opens the page, or a linked page of its folder, in a
 * PageWindow whose browser is watched the same way.
 */
#include "web_page_links.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <utility>

#include "action_registry.h"
#include "browser_pane.h"
#include "common/gbk.h"
#include "page_links.h"
#include "page_window.h"
#include "platform_services.h"
#include "web_page_address.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");

// Compares cleaned absolute paths as text, and subfolders count as inside. The added '/' keeps
// "/a/bc/x.htm" out of folder "/a/b". The folder is not made absolute here, so callers pass an
// absolute one.
bool isInFolder(const QString& file, const QString& folder) {
    const QString f = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString d = QDir::cleanPath(folder);
    return f.startsWith(d + QLatin1Char('/'));
}

}  // namespace

WebPageLinks::WebPageLinks(WindowParts& window, PageLinks& links, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_links(links), m_prompts(prompts) {
    BrowserPane* main = m_window.browser();
    watch(main);
    // A jump a script made while its page was loading is made once it has.
    connect(main, &BrowserPane::pageLoaded, this, [this] {
        if (m_pendingJump.isEmpty()) return;
        // std::exchange empties m_pendingJump before the deferred jump runs, so a later pageLoaded
        // does not repeat it; if the page is loading again by then, jump stores the name once
        // more.
        QTimer::singleShot(0, this, [this, name = std::exchange(m_pendingJump, QString())] { jump(name); });
    });
    QAction* newWindow =
        m_window.actions().addAction(act::PageNewWindow, QStringLiteral("在新窗口中打开网页(&N)"));
    connect(newWindow, &QAction::triggered, this, [this] { openInNewWindow(); });
    main->addContextAction(newWindow);
}

void WebPageLinks::watch(BrowserPane* pane) {
    // The QPointers let the callback outlive either object: once this object is gone it returns
    // false and the browser's rules apply, and a destroyed pane reaches handle as null.
    QPointer<WebPageLinks> self(this);
    QPointer<BrowserPane> watched(pane);
    pane->setDocumentLinks([self, watched](const PageNavigation& navigation) {
        return self && self->handle(navigation, watched.data());
    });
}

bool WebPageLinks::handle(const PageNavigation& navigation, const BrowserPane* pane) {
    // What follows shows notices and loads pages: never inside the engine's
    // own call.
    auto later = [this](auto work) { QTimer::singleShot(0, this, std::move(work)); };
    // A missing file is always claimed, so the engine does not go there; only a click in the main
    // frame shows a notice. With current page /b/p.htm and missing /b/img/x.htm, the notice names
    // "img/x.htm".
    if (navigation.missingFile) {
        if (navigation.clicked && navigation.mainFrame) {
            QString shown = navigation.url.toLocalFile();
            if (pane && !pane->currentFile().isEmpty())
                shown = QFileInfo(pane->currentFile()).dir().relativeFilePath(shown);
            later([this, shown] { m_prompts.showNotice(kNotice, QStringLiteral("不存在文件") + shown); });
        }
        return true;
    }
    const PageAddress address = classifyPageAddress(navigation.url);
    switch (address.kind) {
        case PageAddressKind::Other:
            return false;
        case PageAddressKind::EntryJump:
            // Scripts too: a page may turn itself to the next entry.
            later([this, name = address.name] { jump(name); });
            return true;
        case PageAddressKind::Note:
            if (navigation.clicked)
                later([this, key = address.name] { Q_EMIT m_links.noteRequested(storedNoteTitle(key)); });
            return true;
        case PageAddressKind::Incomplete:
            if (navigation.clicked)
                later([this] {
                    m_prompts.showNotice(kNotice, QStringLiteral("链接地址中没有目录或注释的名称!"));
                });
            return true;
        case PageAddressKind::KeywordSearch:
            // A script's goes nowhere, as any Internet address.
            if (!navigation.clicked || !navigation.mainFrame) return false;
            later([this, word = address.name] { Q_EMIT m_links.keywordSearchRequested(word); });
            return true;
    }
    return false;
}

void WebPageLinks::jump(const QString& name) {
    // Only the main pane's loading state counts, whichever pane the navigation came from, and a
    // newer pending name replaces an older one.
    if (m_window.browser()->isLoading()) {
        m_pendingJump = name;
        return;
    }
    m_links.jumpFromWebPage(name);
}

QString WebPageLinks::storedNoteTitle(const QString& key) const {
    const DocumentController& controller = m_window.controller();
    if (!controller.hasDocument()) return key;
    // A note starts with a line ".." + title; "...." ends it.
    const QString wanted = linkNameKey(key);
    const QString notes = QString::fromStdString(gbkToUtf8(controller.document().notesText));
    for (const QString& line : notes.split(QLatin1Char('\n'))) {
        QString title = line;
        if (title.endsWith(QLatin1Char('\r'))) title.chop(1);
        if (!title.startsWith(QLatin1String("..")) || title == QLatin1String("....")) continue;
        title = title.mid(2);
        // The exact spelling wins first. Otherwise linkNameKey matches a title the engine
        // lower-cased or width-mapped: key "abc" finds a line "..ABC", and the stored "ABC" is
        // returned.
        if (title == key) return title;
        if (linkNameKey(title) == wanted) return title;
    }
    return key;
}

PageWindow* WebPageLinks::openInNewWindow() {
    BrowserPane* main = m_window.browser();
    QString file = m_window.currentPageWidget() == main ? main->currentFile() : QString();
    // A right-clicked link to another page of the same folder opens that page.
    const QUrl link = main->contextLink();
    if (!file.isEmpty() && link.isLocalFile() && QFileInfo(link.toLocalFile()).isFile() &&
        isInFolder(link.toLocalFile(), QFileInfo(file).absolutePath()))
        file = link.toLocalFile();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        m_prompts.showNotice(kNotice, QStringLiteral("当前没有可以在新窗口中打开的网页!"));
        return nullptr;
    }
    auto* window = new PageWindow(file, &m_window.mainWindow());
    watch(window->browser());
    window->show();
    window->raise();
    m_lastWindow = window;
    return window;
}

}  // namespace tavlo
