#pragma once
// Links inside a text page: the link editor panel (linkshow / "确定" /
// linkhide), the page-turn inserts of the context menu, the page's link list
// kept beside RichEdit1, the hand cursor over link text and what a click on
// a link does (entry jump, Internet address, outside file).

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <functional>
#include <string>

#include "platform_services.h"

class QTextEdit;

namespace tavlo {

class TForm1;

class LinkEditor : public QObject {
    Q_OBJECT
public:
    LinkEditor(TForm1& window, UserPrompts& prompts, ShellService& shell, QObject* parent = nullptr);

    // Opens Internet and mail addresses; replaceable in tests.
    std::function<bool(const QUrl&)> openUrl;
    // The folder relative file targets are looked for in (the program's).
    QString programFolder;

    // The link list of the page in RichEdit1 (GBK), loaded with the page and
    // stored with it.
    const std::string& linkList() const { return m_links; }
    void setLinkList(std::string links) { m_links = std::move(links); }
    // The page has links: a link block, or a document older than the list.
    bool pageHasLinks() const { return !m_links.empty(); }

    // linkshow: false when the text is not editable or nothing is selected.
    bool showEditor();
    // "确定": stores the record, colours and underlines the anchor.
    void acceptEditor();
    void hideEditor();
    QDialog* panel() const { return m_panel; }
    QLineEdit* targetField() const { return m_target; }
    // kind 1 entry, 2 Internet, 3 outside file.
    void setKind(int kind);
    int kind() const;
    QCheckBox* noUnderlineBox() const { return m_noUnderline; }

    // "前一页超链接(&F)" and its siblings: caption "前一页", "后一页", "首页".
    void insertPageLink(const QString& caption);

    // The link kind of the character at a document position (0 = none).
    int linkKindAt(int position) const;
    // getlinkstr: the anchor text around position, UTF-8.
    QString anchorAt(int position) const;
    // A click at a document position: follows the link there. False when
    // there is none.
    bool followAt(int position);
    // The document position of the link character under a viewport point, or -1.
    int linkPositionAt(const QPoint& viewportPos) const;
    // gosuplink (GBK target and anchor as QString).
    void gosuplink(const QString& target, const QString& anchor, int kind);
    void openInternet(const QString& address);
    void openFile(const QString& target);
    // "关闭超链接(&Q)" is checked: clicks and the pointer ignore links.
    bool linksOff() const { return m_linksOff && m_linksOff->isChecked(); }
    QAction* linksOffAction() const { return m_linksOff; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPanel();
    void onPageShown(int index);
    bool editable() const;
    QTextEdit* edit() const;

    TForm1& m_window;
    UserPrompts& m_prompts;
    ShellService& m_shell;
    std::string m_links;
    QDialog* m_panel = nullptr;
    QLineEdit* m_target = nullptr;
    QRadioButton* m_kinds[3] = {nullptr, nullptr, nullptr};
    QPushButton* m_browse = nullptr;
    QCheckBox* m_noUnderline = nullptr;
    QAction* m_linksOff = nullptr;
};

}  // namespace tavlo
