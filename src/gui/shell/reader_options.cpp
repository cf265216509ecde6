#include "reader_options.h"

#include <QAction>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

#include "common/gbk.h"
#include "document/version.h"
#include "tform1.h"

namespace tavlo {

namespace {
QString fromGbk(const std::string& text) {
    return QString::fromStdString(gbkToUtf8(text));
}
}  // namespace

std::optional<QString> customCaption(const Document& doc) {
    if (!doc.header.hasCustomCaption() || !versionNewer(doc.version, "3.2")) return std::nullopt;
    return fromGbk(doc.extension.captionTitle());
}

void applyReaderOptions(TForm1& window, const Document& doc) {
    const ExtensionBlock& x = doc.extension;
    const std::string& v = doc.version;

    const auto caption = customCaption(doc);
    if (caption) window.setWindowTitle(*caption);
    window.setStatusLine(caption ? fromGbk(x.captionStatusLine()) : QString());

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
        if (QAction* print = window.actions().action(act::FilePrint)) print->setVisible(false);
}

}  // namespace tavlo
