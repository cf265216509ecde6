#include "reader_options.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <memory>

#include "common/file_io.h"
#include "common/gbk.h"
#include "cover_window.h"
#include "document/version.h"
#include "floating_window.h"
#include "music_player.h"
#include "qt_text.h"
#include "store/document_options.h"
#include "tform1.h"

namespace tavlo {

namespace {

void setVisible(TForm1& window, ActionId id, bool visible) {
    if (QAction* a = window.actions().action(id)) a->setVisible(visible);
}

// The start cover: the main window waits behind it until it is clicked or
// its delay has passed.
void showCover(TForm1& window, const Document& doc) {
    const Cover& cover = doc.cover;
    if (cover.type == CoverType::None || cover.bytes.empty() || !window.document()) return;
    // No owner window: the cover shows while the main window is hidden.
    auto* coverWindow = new CoverWindow(false);
    QObject::connect(&window, &QObject::destroyed, coverWindow, &QObject::deleteLater);
    if (cover.type == CoverType::Text) {
        coverWindow->showText(fromGbk(std::string(cover.bytes.begin(), cover.bytes.end())));
    } else {
        const fs::path file = window.document()->run().dir / cover.pictureFileName();
        try {
            writeFile(file, cover.bytes);
        } catch (const std::exception&) {
            delete coverWindow;
            return;
        }
        if (!coverWindow->showPicture(QString::fromStdString(pathToUtf8(file)))) {
            delete coverWindow;
            return;
        }
    }
    // memo1URLClick: an address of a text cover opens in the browser.
    QObject::connect(coverWindow, &CoverWindow::addressClicked, coverWindow,
                     [](const QUrl& address) { QDesktopServices::openUrl(address); });
    const ExtensionBlock& x = doc.extension;
    coverWindow->setCoverSize(x.coverWidth(), x.coverHeight());
    coverWindow->setDelays(coverTimerMs(x.coverClickSeconds()), coverTimerMs(x.coverAutoSeconds()));
    // The floating window waits too: once the opening has decided to show
    // it, it hides until the cover is entered.
    auto tileWaits = std::make_shared<QPointer<FloatingWindow>>();
    QTimer::singleShot(0, coverWindow, [tileWaits] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* tile = qobject_cast<FloatingWindow*>(w); tile && tile->isVisible()) {
                tile->hide();
                *tileWaits = tile;
            }
    });
    QObject::connect(coverWindow, &CoverWindow::entered, &window, [&window, tileWaits] {
        window.show();
        window.raise();
        window.activateWindow();
        if (*tileWaits && !(*tileWaits)->isTileHidden()) (*tileWaits)->show();
    });
    window.hide();
    coverWindow->start();
}
}  // namespace

bool pagesFormOneSite(const Document& doc) {
    return doc.extension.multiPageWebSite();
}

int startupSkin(const Document& doc) {
    return doc.header.startupSkin();
}

std::optional<QString> customCaption(const Document& doc) {
    if (!doc.header.hasCustomCaption() || !versionNewer(doc.version, "3.2")) return std::nullopt;
    // Only a status line set: the window keeps its usual caption.
    const QString title = fromGbk(doc.extension.captionTitle());
    if (title.trimmed().isEmpty()) return std::nullopt;
    return title;
}

void applyReaderOptions(TForm1& window, const Document& doc) {
    const ExtensionBlock& x = doc.extension;
    const std::string& v = doc.version;

    if (const auto caption = customCaption(doc)) window.setWindowTitle(*caption);
    const bool custom = doc.header.hasCustomCaption() && versionNewer(doc.version, "3.2");
    window.setStatusLine(custom ? fromGbk(x.captionStatusLine()) : QString());

    QTabWidget* tabs = window.sideTabs();
    if (tabs) {
        // A browse-mode document brings its own choice of side tabs; all four
        // hidden hides the side panel.
        const bool browse = doc.openingMode == OpeningMode::Browse;
        bool anyShown = false;
        for (int i = 0; i < 4 && i < tabs->count(); ++i) {
            const bool hidden = browse && x.sideTabHidden(static_cast<SideTab>(i));
            tabs->setTabVisible(i, !hidden);
            anyShown = anyShown || !hidden;
        }
        tabs->setVisible(anyShown && !x.hideCatalogueOnOpen());
    }
    if (QSplitter* splitter = window.mainSplitter();
        splitter && versionNewer(v, "5.3.3")) {
        const int width = x.cataloguePanelWidth();
        if (width >= 21 && width <= 399) {
            QList<int> sizes = splitter->sizes();
            if (sizes.size() >= 2) {
                const int total = sizes[0] + sizes[1];
                sizes[0] = width;
                sizes[1] = std::max(total - width, 1);
                splitter->setSizes(sizes);
            }
        }
    }
    if (QToolBar* bar = window.mainToolBar())
        bar->setVisible(!x.hideIconBar());
    if (x.hidePrintButton())
        if (QAction* print = window.actions().action(act::PrintButton)) print->setVisible(false);
    setVisible(window, act::Back, !x.hidePreviousButton());
    setVisible(window, act::Forward, !x.hideNextButton());
    if (x.hideSettingsMenus())
        for (ActionId id : {act::SettingsDocument, act::SettingsSkin}) setVisible(window, id, false);
    // Readers of a read-only document get the web font sizes only when the
    // author shows them.
    const bool fontSizes = !window.controller().readOnly() || x.showFontSettings();
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
        if (menu->title() == QStringLiteral("网页字体大小(&N)")) menu->menuAction()->setVisible(fontSizes);
    // Music and video on from the start: the first page's music plays.
    if (x.musicOnByDefault() && window.music() && !window.music()->isOn()) {
        const int current = window.currentEntry();
        if (current >= 0 && current < window.document()->entryCount()) {
            const CatalogueEntry& e = window.document()->session().catalogue().entry(static_cast<size_t>(current));
            if (e.musicLength > 0 && e.musicKind < 30) window.music()->toggle();
        }
    }
    showCover(window, doc);
}

}  // namespace tavlo
