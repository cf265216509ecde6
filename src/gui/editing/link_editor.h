#pragma once
// Editing links inside a text page: the link editor panel (linkshow /
// "确定" / linkhide) and the page-turn inserts of the context menu.

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>

#include "platform_services.h"

class QTextEdit;

namespace tavlo {

class WindowParts;
class PageLinks;

class LinkEditor : public QObject {
    Q_OBJECT
public:
    // linkButton and textMenu: the formatting bar's link button and the
    // text's context menu, which get the link commands.
    LinkEditor(WindowParts& window, UserPrompts& prompts, QToolButton* linkButton, QMenu* textMenu,
               QObject* parent = nullptr);

    // The page's link list and link following live in the window
    // (PageLinks); this edits them.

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

private:
    void buildPanel();
    bool editable() const;
    QTextEdit* edit() const;
    PageLinks& links() const;

    WindowParts& m_window;
    UserPrompts& m_prompts;
    QDialog* m_panel = nullptr;
    QLineEdit* m_target = nullptr;
    QRadioButton* m_kinds[3] = {nullptr, nullptr, nullptr};
    QPushButton* m_browse = nullptr;
    QCheckBox* m_noUnderline = nullptr;
};

}  // namespace tavlo
