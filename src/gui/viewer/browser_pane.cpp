/*
 * A viewer widget that stacks a notice label, a bar of picture zoom buttons and a web view. The
 * view runs in a profile of its own, whose request guard allows only the folder of the file being
 * shown. loadFile points the guard at that folder before loading. onLoadFinished applies the text
 * size and shows the picture bar when the page holds exactly one image, fitting that image when
 * m_fitPictures is set. An application-wide event filter tells the page about real user input, and
 * the context menu adds the pane's own actions after the browser's entries.
 */
#include "browser_pane.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace tavlo {

namespace {
// Page scripts run in their own world: the page's sandbox blocks the main one.
constexpr quint32 kWorld = QWebEngineScript::ApplicationWorld;

// Returns [width, height] of the page's only image, taking the width/height attributes first, then
// the natural size, then the drawn size. A missing attribute parses to NaN and falls through. It
// returns null unless the page has exactly one image and it is an IMG.
const char kPictureSizeScript[] =
    "(function(){var a=document.images; if(a.length!=1||a[0].tagName!='IMG') return null;"
    "var i=a[0]; var w=parseInt(i.getAttribute('width'))||i.naturalWidth||i.width;"
    "var h=parseInt(i.getAttribute('height'))||i.naturalHeight||i.height; return [w,h];})()";
}  // namespace

BrowserPane::BrowserPane(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("noticePanel"));
    m_notice->setWordWrap(true);
    m_notice->setMargin(12);
    m_notice->setStyleSheet(QStringLiteral("background:#fff8dc;color:#8b0000;"));
    m_notice->hide();
    layout->addWidget(m_notice);

    m_pictureBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_pictureBar);
    bar->setContentsMargins(4, 2, 4, 2);
    // Each row gives a caption, an object name and the zoom its button applies through
    // zoomPicture.
    const struct {
        const char* caption;
        const char* name;
        PictureZoom zoom;
    } buttons[] = {{"放大图片", "enlargeButton", PictureZoom::Enlarge},
                   {"缩小图片", "reduceButton", PictureZoom::Reduce},
                   {"图片全部可视", "fitButton", PictureZoom::Fit}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), m_pictureBar);
        button->setObjectName(QString::fromLatin1(b.name));
        const PictureZoom zoom = b.zoom;
        connect(button, &QPushButton::clicked, this, [this, zoom] { zoomPicture(zoom); });
        bar->addWidget(button);
    }
    bar->addStretch();
    m_pictureBar->hide();
    layout->addWidget(m_pictureBar);

    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("WebBrowser1"));
    // Document pages get a profile of their own (kept in memory only) whose
    // guard keeps them inside their folder and off the network.
    auto* profile = new QWebEngineProfile(this);
    // The guard is parented to the profile and installed as its interceptor, so every request from
    // the page passes through it.
    m_guard = new PageRequestGuard(profile);
    profile->setUrlRequestInterceptor(m_guard);
    m_page = new GuardedPage(profile, *m_guard, m_view);
    m_view->setPage(m_page);
    QWebEngineSettings* settings = m_page->settings();
    // Local PDF files open in the built-in viewer only with plugins on.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // A page reads its own folder's files (the guard refuses any other).
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    layout->addWidget(m_view, 1);
    // Whether the user just acted tells a clicked link from a script's.
    qApp->installEventFilter(this);
    connect(m_view, &QWebEngineView::loadFinished, this, &BrowserPane::onLoadFinished);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &BrowserPane::showContextMenu);
}

void BrowserPane::showContextMenu(const QPoint& pos) {
    const QWebEngineContextMenuRequest* request = m_view->lastContextMenuRequest();
    // The link under the cursor is kept for the pane's actions and cleared when the engine gave no
    // request.
    m_contextLink = request ? request->linkUrl() : QUrl();
    // The browser's own entries need the engine's request.
    QMenu* menu = request ? m_view->createStandardContextMenu() : new QMenu(m_view);
    // The menu deletes itself when closed, so each right-click builds a fresh one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // One separator at most, added only when the menu already has entries and a visible action
    // follows.
    bool separated = false;
    for (const QPointer<QAction>& action : m_contextActions) {
        if (!action || !action->isVisible()) continue;
        if (!separated && !menu->isEmpty()) menu->addSeparator();
        separated = true;
        menu->addAction(action);
    }
    menu->popup(m_view->mapToGlobal(pos));
}

BrowserPane::~BrowserPane() {
    qApp->removeEventFilter(this);
    // The page goes before its profile.
    delete m_view;
    // Cleared so that an event reaching the filter during teardown returns at the null check.
    m_view = nullptr;
}

bool BrowserPane::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only presses, releases and key presses count as user acts; returning false lets every event
    // go on.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!m_view) return false;
    // Input counts only when it is aimed at the view or one of its descendants.
    if (widget && (widget == m_view || m_view->isAncestorOf(widget))) m_page->noteUserInput();
    return false;
}

void BrowserPane::loadFile(const QString& path) {
    // The folder is set before the load starts, so the page's own file and its neighbours pass the
    // guard.
    m_guard->setAllowedFolder(QFileInfo(path).absolutePath());
    m_currentFile = path;
    m_pictureBar->hide();
    m_loading = true;
    m_contextLink.clear();
    m_view->load(QUrl::fromLocalFile(path));
}

void BrowserPane::showNotice(const QString& text) {
    m_notice->setText(text);
    m_notice->show();
}

void BrowserPane::hideNotice() {
    m_notice->hide();
}

void BrowserPane::setTextSize(int level) {
    // Out-of-range levels are clamped: 5 becomes 3 and -1 becomes 0, which keeps the factors index
    // valid.
    m_textSize = qBound(0, level, 3);
    applyTextSize();
}

void BrowserPane::applyTextSize() {
    // Only HTML pages follow the text size; a PDF or picture keeps its own.
    static const double factors[] = {0.7, 0.85, 1.0, 1.25};
    // ".htm" also matches ".html", without regard to case: "A.HTML" is zoomed, while "x.pdf" stays
    // at 1.0.
    const bool html = m_currentFile.contains(QLatin1String(".htm"), Qt::CaseInsensitive) ||
                      m_currentFile.endsWith(QLatin1String(".mht"), Qt::CaseInsensitive);
    // Level 3 gives 1.25 and level 0 gives 0.7.
    m_view->setZoomFactor(html ? factors[m_textSize] : 1.0);
}

void BrowserPane::zoomPicture(PictureZoom zoom) {
    QWebEnginePage* page = m_view->page();
    const QSize browser = m_view->size();
    // Two asynchronous steps: the script reads the image size, then the callback works out the new
    // size against the view size taken at click time and sets both attributes.
    page->runJavaScript(
        QString::fromLatin1(kPictureSizeScript), kWorld, [page, zoom, browser](const QVariant& v) {
            if (!v.isValid()) return;  // the page is being destroyed
            const QVariantList wh = v.toList();
            // A null result, when there is not exactly one image, converts to an empty list and
            // changes nothing.
            if (wh.size() != 2) return;
            const QSize size = zoomedPictureSize(zoom, QSize(wh[0].toInt(), wh[1].toInt()), browser);
            page->runJavaScript(QStringLiteral("(function(){var i=document.images[0];"
                                               "i.setAttribute('width',%1);i.setAttribute('height',%2);})()")
                                    .arg(size.width())
                                    .arg(size.height()),
                                kWorld);
        });
}

void BrowserPane::onLoadFinished(bool ok) {
    m_loading = false;
    // Blank or about: pages get no text size and no picture check.
    if (m_view->url().isEmpty() || m_view->url().scheme() == QLatin1String("about")) return;
    applyTextSize();
    // The engine also calls back, with no value, while the page is being
    // destroyed; the pane may be half gone by then.
    m_view->page()->runJavaScript(QStringLiteral("document.images.length"), kWorld,
                                  [self = QPointer<BrowserPane>(this)](const QVariant& v) {
                                      // The QPointer turns empty once the pane is destroyed, so
                                      // the callback does nothing then.
                                      if (!v.isValid() || !self) return;
                                      BrowserPane* pane = self;
                                      const bool single = v.toInt() == 1;
                                      pane->m_pictureBar->setVisible(single);
                                      if (single && pane->m_fitPictures) pane->zoomPicture(PictureZoom::Fit);
                                  });
    // pageLoaded is emitted at once, before the image-count callback has set the picture bar.
    Q_EMIT pageLoaded(m_currentFile, ok);
}

}  // namespace tavlo
