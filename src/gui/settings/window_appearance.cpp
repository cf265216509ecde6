#include "window_appearance.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "catalogue_view.h"
#include "common/gbk.h"
#include "qt_colour.h"
#include "text_document_conversion.h"
#include "window_parts.h"

namespace tavlo {

namespace {

QString cssColour(uint32_t value) { return colourOfValue(value).name(); }

const char* const kTabCaptions[] = {"目录", "搜索", "书签", "索引"};

// Tab headers in button style: one pixel, the button bar takes their place.
const char* const kShrunkenTabs =
    "QTabBar::tab { width: 1px; height: 1px; min-width: 1px; max-width: 1px; min-height: 1px; max-height: "
    "1px;"
    " padding: 0px; margin: 0px; border: none; }";

}  // namespace

QString menuStyleSheet(const SettingsRecord& s) {
    const QString menu = cssColour(s.menuBackgroundColour());
    const QString text = cssColour(s.menuFontColour());
    const QString selected = cssColour(s.selectedMenuBackgroundColour());
    const QString selectedText = cssColour(s.selectedMenuFontColour());
    return QStringLiteral(
               "QMenuBar { background-color: %1; color: %2; }\n"
               "QMenuBar::item { background-color: transparent; color: %2; }\n"
               "QMenuBar::item:selected { background-color: %3; color: %4; }\n"
               "QMenu { background-color: %1; color: %2; }\n"
               "QMenu::item:selected { background-color: %3; color: %4; }\n")
        .arg(menu, text, selected, selectedText);
}

static QString buttonStyleSheet(const SettingsRecord& s) {
    const QColor button = colourOfValue(s.buttonColour());
    return QStringLiteral(
               "QToolButton, QPushButton { background-color: %1; border: 1px solid %2; border-radius: 3px;"
               " padding: 3px 6px; }\n"
               "QToolButton:pressed, QPushButton:pressed, QToolButton:checked { background-color: %2; }\n"
               "QToolButton:disabled, QPushButton:disabled { color: #808080; }\n")
        .arg(button.name(), button.darker(140).name());
}

void applyDefaultTextFormat(QTextEdit& edit, const DefaultPageFormat& format) {
    QTextDocument* doc = edit.document();
    if (!doc->isEmpty()) return;
    const bool modified = doc->isModified();
    QTextCharFormat cf;
    cf.setFontFamilies({QString::fromStdString(gbkToUtf8(format.fontName))});
    cf.setFontPointSize(format.fontSize);
    cf.setForeground(QColor(format.colour.r, format.colour.g, format.colour.b));
    cf.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    cf.setFontItalic(format.italic);
    cf.setFontUnderline(format.underline);
    cf.setFontStrikeOut(format.strike);
    QTextCursor cursor(doc);
    setParaFormat(cursor, paraFormatOf(format));
    cursor.setBlockCharFormat(cf);
    edit.setTextCursor(cursor);
    edit.setCurrentCharFormat(cf);
    doc->setModified(modified);
}

WindowAppearance::WindowAppearance(WindowParts& window) : QObject(&window.mainWindow()), m_window(window) {
    buildButtonBar();
    connect(&window.events(), &WindowEvents::settingsChanged, this, &WindowAppearance::apply);
    connect(&window.events(), &WindowEvents::pageShown, this, &WindowAppearance::applyTextDefaults);
    // Opening shows the tabs the document's reader options allow; the
    // program's choice is laid over them once that is done.
    connect(&window.events(), &WindowEvents::documentOpened, this, [this] {
        QTimer::singleShot(0, this, [this] {
            applyPaneLayout(true);
            applyTextDefaults();
        });
    });
    // "新建(&N)" empties the editor after the document is gone: new text
    // there takes the default format too.
    connect(&window.documentSignals(), &DocumentSignals::documentSwitched, this,
            [this] { QTimer::singleShot(0, this, &WindowAppearance::applyTextDefaults); });
    apply();
}

void WindowAppearance::buildButtonBar() {
    QTabWidget* tabs = m_window.sideTabs();
    auto* splitter = tabs ? qobject_cast<QSplitter*>(tabs->parentWidget()) : nullptr;
    if (!splitter) return;
    const QList<int> sizes = splitter->sizes();
    m_pane = new QWidget;
    m_pane->setObjectName(QStringLiteral("cataloguePane"));
    splitter->insertWidget(splitter->indexOf(tabs), m_pane);
    auto* layout = new QVBoxLayout(m_pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_buttonBar = new QWidget(m_pane);
    m_buttonBar->setObjectName(QStringLiteral("catalogueButtons"));
    auto* row = new QHBoxLayout(m_buttonBar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(kTabCaptions[i]), m_buttonBar);
        button->setObjectName(QStringLiteral("catalogueButton%1").arg(i));
        connect(button, &QPushButton::clicked, tabs, [tabs, i] { tabs->setCurrentIndex(i); });
        row->addWidget(button);
        m_tabButtons[size_t(i)] = button;
    }
    m_buttonBar->hide();
    layout->addWidget(m_buttonBar);
    layout->addWidget(tabs);
    splitter->setSizes(sizes);
    showPane();
    // Whoever hides or shows the tabs (a document's reader options) hides or
    // shows the pane with them.
    tabs->installEventFilter(this);
}

bool WindowAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.sideTabs() &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        showPane();
    return QObject::eventFilter(watched, event);
}

void WindowAppearance::showPane() {
    // The settings hide the pane, never the tab widget itself: the window
    // reads a hidden tab widget as a start that failed.
    if (m_pane) m_pane->setVisible(m_paneWanted && !m_window.sideTabs()->isHidden());
}

void WindowAppearance::apply() {
    const SettingsRecord& s = m_window.settings();
    if (QMenuBar* bar = m_window.mainWindow().menuBar()) bar->setStyleSheet(menuStyleSheet(s));
    if (QToolBar* toolbar = m_window.mainToolBar()) toolbar->setStyleSheet(buttonStyleSheet(s));
    // The buttons of the page and catalogue bars take the colour through the
    // palette: a style sheet here would make the tree and the page, which
    // lie below it too, paint through the slower style sheet style.
    if (QWidget* area = m_window.mainWindow().centralWidget()) {
        QPalette buttons;
        buttons.setColor(QPalette::Button, colourOfValue(s.buttonColour()));
        area->setPalette(buttons);
    }
    // The catalogue background colour is also the search, bookmark and
    // index lists' (the tree itself follows it in the window's decor, where
    // a catalogue picture takes precedence).
    if (QTabWidget* tabs = m_window.sideTabs()) {
        const QColor colour = colourOfValue(s.catalogueBackgroundColour());
        for (QAbstractItemView* list : tabs->findChildren<QAbstractItemView*>()) {
            if (list == m_window.tree()) continue;
            QPalette p = list->palette();
            p.setColor(QPalette::Base, colour);
            list->setPalette(p);
        }
    }
    applyPaneLayout(false);
    applyTextDefaults();
}

void WindowAppearance::applyPaneLayout(bool keepDocumentChoice) {
    QTabWidget* tabs = m_window.sideTabs();
    if (!tabs) return;
    const CataloguePaneLayout layout = cataloguePaneLayout(m_window.settings());
    const OpenDocument* open = m_window.document();
    const bool browse = open && open->document().openingMode == OpeningMode::Browse;
    // A browsing document brings its own tabs; a document that hides the
    // catalogue on opening keeps it hidden.
    if (!(keepDocumentChoice && browse)) {
        for (int i = 0; i < 4 && i < tabs->count(); ++i) tabs->setTabVisible(i, layout.tabVisible[size_t(i)]);
        m_paneWanted = layout.paneVisible;
    } else {
        m_paneWanted = true;
    }
    showPane();
    if (m_buttonBar) {
        for (int i = 0; i < 4 && i < tabs->count(); ++i)
            if (QPushButton* b = m_tabButtons[size_t(i)]) b->setVisible(tabs->isTabVisible(i));
        m_buttonBar->setVisible(layout.buttonBar);
    }
    tabs->tabBar()->setStyleSheet(layout.buttonBar ? QString::fromUtf8(kShrunkenTabs) : QString());
}

void WindowAppearance::applyTextDefaults() {
    QTextEdit* edit = m_window.richEdit();
    if (!edit || edit->isReadOnly() || m_window.currentPageWidget() != edit) return;
    applyDefaultTextFormat(*edit, defaultPageFormatOf(m_window.settings()));
}

}  // namespace tavlo
