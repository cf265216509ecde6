/*
 * Confines web pages in the viewer. The interceptor blocks local files outside one allowed folder,
 * and blocks every remote-scheme request. GuardedPage's navigation check hands only freshly
 * clicked remote or mail links in the main frame to the desktop. The allowed folder and each file
 * URL are both resolved to real paths, so symbolic links and ".." parts are settled before the
 * prefix test.
 */
#include "page_request_guard.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QWebEngineUrlRequestInfo>

namespace tavlo {

namespace {

// A link click counts as the user's only within 2000 ms of the last input time kept in
// m_lastInput.
constexpr qint64 kUserActionMs = 2000;

// The canonical form when the file exists (links resolved), else the cleaned path.
QString realPath(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

}  // namespace

bool isRemoteScheme(const QString& scheme) {
    static const QStringList remote = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ws"),
                                       QStringLiteral("wss"), QStringLiteral("ftp")};
    return remote.contains(scheme.toLower());
}

void PageRequestGuard::setAllowedFolder(const QString& folder) {
    // Trailing slashes are cut so that the prefix test adds exactly one. An empty folder allows no
    // file at all.
    m_folder = folder.isEmpty() ? QString() : realPath(folder);
    while (m_folder.size() > 1 && m_folder.endsWith(QLatin1Char('/'))) m_folder.chop(1);
}

bool PageRequestGuard::allowsFile(const QUrl& url) const {
    // The root folder is refused outright. The added slash keeps "/a/bc" from counting as inside
    // "/a/b".
    if (m_folder.isEmpty() || m_folder == QLatin1String("/")) return false;
    const QString path = realPath(url.toLocalFile());
    return path == m_folder || path.startsWith(m_folder + QLatin1Char('/'));
}

void PageRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    if (url.isLocalFile()) {
        if (!allowsFile(url)) info.block(true);
        return;
    }
    // Pictures, scripts, beacons, frames and sockets never reach the network.
    if (isRemoteScheme(url.scheme())) info.block(true);
}

GuardedPage::GuardedPage(QWebEngineProfile* profile, const PageRequestGuard& guard, QObject* parent)
    : QWebEnginePage(profile, parent), m_guard(guard) {
    openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

bool GuardedPage::userActedJustNow() const {
    return m_lastInput.isValid() && m_lastInput.elapsed() < kUserActionMs;
}

// documentLink may claim the navigation first, in which case it is cancelled. A missing file
// inside the allowed folder is cancelled too. Other local files follow allowsFile, and all other
// schemes pass.
bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    PageNavigation navigation;
    navigation.url = url;
    navigation.clicked = type == NavigationTypeLinkClicked && userActedJustNow();
    navigation.mainFrame = isMainFrame;
    navigation.missingFile =
        url.isLocalFile() && m_guard.allowsFile(url) && !QFileInfo::exists(url.toLocalFile());
    if (documentLink && documentLink(navigation)) return false;
    if (navigation.missingFile) return false;
    const QString scheme = url.scheme().toLower();
    if (isRemoteScheme(scheme) || scheme == QLatin1String("mailto")) {
        // Only a link the user clicked leaves, and in the desktop's browser:
        // a script cannot send the reader anywhere.
        if (isMainFrame && type == NavigationTypeLinkClicked && userActedJustNow() && openLink) openLink(url);
        return false;
    }
    if (url.isLocalFile()) return m_guard.allowsFile(url);
    return true;
}

}  // namespace tavlo
