/*
 * Opens a page file in a separate window with its own BrowserPane. It shows a numbered copy made
 * beside the file and removes that copy when the window is destroyed. The window title follows the
 * page's title.
 */
#include "page_window.h"

#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include "browser_pane.h"

namespace tavlo {

namespace {

const QString kProduct = QStringLiteral("Tavlo文书");

// "page.htm" -> "page_tvwinN.htm" beside it, N the first free number.
QString copyBeside(const QString& file) {
    const QFileInfo info(file);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Tries _tvwin1 up to _tvwin999 and takes the first free name: for "a.b.htm", with
    // a.b_tvwin1.htm taken, the copy is a.b_tvwin2.htm. A failing copy, or no free number, gives
    // an empty string.
    for (int n = 1; n < 1000; ++n) {
        const QString copy = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                             QStringLiteral("_tvwin%1").arg(n) + suffix;
        if (QFileInfo::exists(copy)) continue;
        return QFile::copy(file, copy) ? copy : QString();
    }
    return {};
}

}  // namespace

PageWindow::PageWindow(const QString& pageFile, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("pageWindow"));
    // Closing the window destroys it, and the destructor then removes the copy.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kProduct);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new BrowserPane(this);
    layout->addWidget(m_pane);
    connect(m_pane->view(), &QWebEngineView::titleChanged, this, [this](const QString& title) {
        // Empty titles, and ones that start with "file:", show the product name alone.
        setWindowTitle(title.isEmpty() || title.startsWith(QLatin1String("file:"))
                           ? kProduct
                           : title + QStringLiteral(" - ") + kProduct);
    });
    if (parent) resize(parent->size() * 4 / 5);
    m_shown = copyBeside(pageFile);
    m_ownsCopy = !m_shown.isEmpty();
    // When no copy could be made, the original is shown; since m_ownsCopy is false, it is never
    // removed.
    if (!m_ownsCopy) m_shown = pageFile;
    m_pane->loadFile(m_shown);
}

PageWindow::~PageWindow() {
    // The page goes before its file.
    delete m_pane;
    if (m_ownsCopy) QFile::remove(m_shown);
}

}  // namespace tavlo
