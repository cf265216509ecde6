#pragma once
// What a page in the browser pane may reach. A document's HTML is untrusted:
// its scripts run, but it reads no file outside the folder it was loaded
// from and sends nothing to the network. A link to the Internet that the
// user clicks is handed to the desktop's browser instead.

#include <QElapsedTimer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

namespace tavlo {

// True for the schemes that leave the machine.
bool isRemoteScheme(const QString& scheme);

class PageRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // The folder (and everything below it) file addresses may name.
    void setAllowedFolder(const QString& folder);
    QString allowedFolder() const { return m_folder; }
    bool allowsFile(const QUrl& url) const;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QString m_folder;  // canonical, without a trailing '/'
};

// A navigation the document may answer itself (an entry jump, a note, a
// missing file of the page's folder).
struct PageNavigation {
    QUrl url;
    bool clicked = false;  // a link the user clicked just now
    bool mainFrame = true;
    bool missingFile = false;  // a file of the page's folder that does not exist
};

class GuardedPage : public QWebEnginePage {
    Q_OBJECT
public:
    GuardedPage(QWebEngineProfile* profile, const PageRequestGuard& guard, QObject* parent = nullptr);

    // The user pressed a key or a mouse button in the view just now.
    void noteUserInput() { m_lastInput.start(); }
    // A followed Internet or mail link; by default the desktop opens it.
    std::function<void(const QUrl&)> openLink;
    // Asked first about every navigation; true when the document handled it
    // (the page stays). Missing files are refused without it too.
    std::function<bool(const PageNavigation&)> documentLink;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool userActedJustNow() const;

    const PageRequestGuard& m_guard;
    QElapsedTimer m_lastInput;
};

}  // namespace tavlo
