#pragma once
// The browser side of the page area: the notice panel, the web view
// WebBrowser1 and the picture buttons shown when a page holds one picture.

#include <QAction>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include "page_request_guard.h"
#include "picture_zoom.h"

namespace tavlo {

class BrowserPane : public QWidget {
    Q_OBJECT
public:
    explicit BrowserPane(QWidget* parent = nullptr);
    ~BrowserPane() override;

    QWebEngineView* view() const { return m_view; }
    // Loads a page file; it may read the files of its own folder only.
    void loadFile(const QString& path);
    // Where an Internet or mail link the user clicks goes (the desktop's
    // browser unless replaced).
    void setLinkOpener(std::function<void(const QUrl&)> open) { m_page->openLink = std::move(open); }
    // Addresses the document answers itself (entry jumps, notes, missing
    // files); see GuardedPage::documentLink.
    void setDocumentLinks(std::function<bool(const PageNavigation&)> handle) {
        m_page->documentLink = std::move(handle);
    }
    // A file is loading and has not finished yet.
    bool isLoading() const { return m_loading; }
    // Commands added below the browser's own in the page's context menu.
    void addContextAction(QAction* action) { m_contextActions.append(action); }
    // The link under the mouse at the last context menu (empty when none).
    QUrl contextLink() const { return m_contextLink; }
    // A notice above an empty page (a missing viewer, a page kind without one).
    void showNotice(const QString& text);
    void hideNotice();
    QString noticeText() const { return m_notice->isVisible() ? m_notice->text() : QString(); }
    QString currentFile() const { return m_currentFile; }

    // Text size of HTML pages: 0 smallest .. 3 larger, 2 the normal size.
    void setTextSize(int level);
    int textSize() const { return m_textSize; }
    void zoomPicture(PictureZoom zoom);
    bool pictureButtonsVisible() const { return m_pictureBar->isVisible(); }
    // Fit every single picture as soon as its page has loaded.
    void setFitPictures(bool on) { m_fitPictures = on; }

Q_SIGNALS:
    // Once per finished load of a file (not of the blank page).
    void pageLoaded(const QString& file, bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onLoadFinished(bool ok);
    void showContextMenu(const QPoint& pos);
    void applyTextSize();

    QLabel* m_notice;
    QWebEngineView* m_view;
    PageRequestGuard* m_guard;
    GuardedPage* m_page;
    QWidget* m_pictureBar;
    QString m_currentFile;
    int m_textSize = 2;
    bool m_fitPictures = false;
    bool m_loading = false;
    QList<QPointer<QAction>> m_contextActions;
    QUrl m_contextLink;
};

}  // namespace tavlo
