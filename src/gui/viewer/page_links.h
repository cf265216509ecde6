#pragma once
// Links inside the text page as a reader meets them: the page's link list
// kept beside RichEdit1, the hand pointer over link text and what a click on
// a link does (entry jump, Internet address, outside file). Link text is
// known by its reserved colour; the list maps anchors to their targets.
// Web addresses written as plain text are links too. The editing part edits
// the same list through this object; links inside web pages (WebPageLinks)
// end in the same jumps.

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

#include "platform_services.h"
#include "richtext/rich_document.h"

class QTextDocument;
class QTextEdit;

namespace tavlo {

class WindowParts;
class WebPageLinks;

// The colour of the character at a document position; nullopt for the
// automatic colour.
std::optional<Rgb> textColourAt(QTextDocument* document, int position);
// A paragraph or line end (no link runs across one).
bool isTextBreak(QChar c);

class PageLinks : public QObject {
    Q_OBJECT
public:
    PageLinks(WindowParts& window, UserPrompts& prompts, ShellService& shell, QObject* parent = nullptr);

    // Opens Internet and mail addresses; replaceable in tests.
    std::function<bool(const QUrl&)> openUrl;
    // The folder relative file targets are looked for in (the program's).
    QString programFolder;

    // The link list of the page in RichEdit1 (GBK), loaded with the page.
    const std::string& linkList() const { return m_links; }
    void setLinkList(std::string links) { m_links = std::move(links); }
    // The page has links: a link block, or a document older than the list.
    bool pageHasLinks() const { return !m_links.empty(); }

    // The link kind of the character at a document position (0 = none).
    int linkKindAt(int position) const;
    // getlinkstr: the anchor text around position, UTF-8.
    QString anchorAt(int position) const;
    // A click at a document position: follows the link there. False when
    // there is none.
    bool followAt(int position);
    // The document position of the link character under a viewport point, or -1.
    int linkPositionAt(const QPoint& viewportPos) const;
    // The web address written as text under a viewport point, or empty.
    QString addressUnder(const QPoint& viewportPos) const;
    // gosuplink (GBK target and anchor as QString).
    void gosuplink(const QString& target, const QString& anchor, int kind);
    // An entry jump written in a web page: the engine has lower-cased the
    // name, so case and full-width forms do not count when no entry has
    // exactly that name.
    void jumpFromWebPage(const QString& name);
    // link1Click: mail and web addresses go to the desktop; a plain word
    // (no "://", not "www.") is searched for in the document.
    void openInternet(const QString& address);
    // A web address written as text at a document position (empty if none).
    QString addressAt(int position) const;
    void openFile(const QString& target);
    // "关闭超链接(&Q)" is checked: clicks and the pointer ignore links.
    bool linksOff() const { return m_linksOff && m_linksOff->isChecked(); }
    QAction* linksOffAction() const { return m_linksOff; }
    WebPageLinks* webLinks() const { return m_web; }

Q_SIGNALS:
    // A click on note text (or a "zs" target): the note of anchor is to be
    // shown; the notes part knows the notes text.
    void noteRequested(const QString& anchor);
    // A plain word as an Internet target: the search part searches the
    // document's text for it.
    void keywordSearchRequested(const QString& keyword);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onPageShown(int index);
    QTextEdit* edit() const;
    // The entry jump of gosuplink; loose: names compared as web pages write them.
    void jump(const QString& target, const QString& anchor, bool loose);
    int entryNamed(const QString& name, bool loose) const;
    // Shows the text's web addresses as links (nothing stored in the page).
    void markAddresses();

    WindowParts& m_window;
    UserPrompts& m_prompts;
    ShellService& m_shell;
    std::string m_links;
    QPointer<QAction> m_linksOff;
    QObject* m_viewport = nullptr;  // compared only, never used through
    WebPageLinks* m_web = nullptr;
    QTimer* m_markTimer = nullptr;
};

}  // namespace tavlo
