#pragma once
// A web page in a simple window of its own ("在新窗口中打开网页(&N)"). It shows
// a copy of the page file beside the original, so the main window may move
// on to other pages and remove theirs; the copy goes with the window.

#include <QString>
#include <QWidget>

namespace tavlo {

class BrowserPane;

class PageWindow : public QWidget {
    Q_OBJECT
public:
    PageWindow(const QString& pageFile, QWidget* parent);
    ~PageWindow() override;

    BrowserPane* browser() const { return m_pane; }
    // The file the window shows (the copy, or the page itself when it could
    // not be copied).
    QString shownFile() const { return m_shown; }

private:
    BrowserPane* m_pane;
    QString m_shown;
    bool m_ownsCopy = false;
};

}  // namespace tavlo
