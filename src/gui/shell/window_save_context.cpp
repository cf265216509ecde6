#include "window_save_context.h"

#include <QSplitter>
#include <QTextEdit>

#include "catalogue_view.h"
#include "common/gbk.h"
#include "open_document.h"
#include "tform1.h"

namespace tavlo {

WindowSaveContext WindowSaveContext::capture(const TForm1& window) {
    WindowSaveContext c;
    const OpenDocument* document = window.document();
    if (!document) return c;
    const ExtensionBlock& x = document->document().extension;

    // The normal placement, so a maximised window comes back maximised over
    // the size it had before.
    const QRect normal = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    c.m_geometry =
        WindowGeometry{normal.left(), normal.top(), normal.width(), normal.height(), window.isMaximized()};

    InterfaceColours colours;
    colours.pageBackground = windowsColourValue(window.richEdit()->palette().color(QPalette::Base));
    colours.treeBackground = windowsColourValue(window.tree()->palette().color(QPalette::Base));
    colours.windowBackground = windowsColourValue(window.palette().color(QPalette::Window));
    for (int k = 0; k < 4; ++k) colours.further[static_cast<size_t>(k)] = x.interfaceColour(k);
    colours.button = x.buttonColour();
    c.m_colours = colours;

    const QFont font = window.tree()->font();
    // A family GBK cannot hold keeps the name the document had, rather than
    // storing one with "?" in it.
    std::string name;
    try {
        name = utf8ToGbkChecked(font.family().toStdString());
    } catch (const GbkUnrepresentable&) {
        name = x.treeFontName();
    }
    // The field holds 22 bytes; a longer name is not cut inside a character.
    name = gbkTruncate(name, 22);
    c.m_treeFont = TreeFontSetting{name, font.pointSize() > 0 ? font.pointSize() : x.treeFontSize(),
                                   windowsColourValue(window.tree()->palette().color(QPalette::Text))};

    PanelSettings panels;
    panels.attachmentIconView = x.attachmentIconView();
    panels.attachmentPanelHeight = x.attachmentPanelHeight();
    panels.cataloguePanelWidth = x.cataloguePanelWidth();
    if (const QSplitter* splitter = window.mainSplitter();
        splitter && splitter->sizes().size() >= 2 && splitter->widget(0)->isVisible())
        panels.cataloguePanelWidth = splitter->sizes().constFirst();
    c.m_panels = panels;
    return c;
}

}  // namespace tavlo
