#pragma once
// The settings the window wears beyond its colours and pictures: menu and
// button colours (a style sheet on the menus and toolbars), the catalogue
// pane's tabs or buttons (tabiniset), and the default format of new text.
// Applied when installed and again on every WindowEvents::settingsChanged.

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <array>

#include "settings/settings_choices.h"

class QTabWidget;
class QTextEdit;
class QWidget;

namespace tavlo {

class WindowParts;

// The style sheet of the menu bar, its menus and the window's tool buttons
// and push buttons.
QString menuStyleSheet(const SettingsRecord& settings);

// Gives an empty text page the default font and paragraph values without
// marking it edited; a page with text keeps its own format.
void applyDefaultTextFormat(QTextEdit& edit, const DefaultPageFormat& format);

class WindowAppearance : public QObject {
    Q_OBJECT
public:
    explicit WindowAppearance(WindowParts& window);

    void apply();
    // The catalogue pane's button bar (shown in button style).
    QWidget* buttonBar() const { return m_buttonBar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildButtonBar();
    void applyPaneLayout(bool keepDocumentChoice);
    void applyTextDefaults();
    void showPane();

    WindowParts& m_window;
    QPointer<QWidget> m_pane;
    QPointer<QWidget> m_buttonBar;
    // The bar's buttons, one a tab (目录, 搜索, 书签, 索引).
    std::array<QPointer<QPushButton>, 4> m_tabButtons;
    // The settings want the pane (not all four tabs hidden).
    bool m_paneWanted = true;
};

}  // namespace tavlo
