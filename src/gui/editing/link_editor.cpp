/*
 * Edits hyperlinks in RichEdit1. A modal dialog sets a target address and one of three kinds for
 * the selected text, and context-menu items insert previous, next and first page links. The look
 * of a link lives in the text format: its colour encodes the kind through linkColourOfKind and
 * linkKindOfColour, and underline is optional. Anchor and target pairs are stored as GBK strings
 * in the page's link list through PageLinks. showEditor looks up the target already stored for the
 * selection, acceptEditor stores the pair and formats the text, and the panel is hidden whenever a
 * page is shown or a document is opened.
 */
#include "link_editor.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <optional>

#include "common/gbk.h"
#include "qt_text.h"
#include "richtext/link_list.h"
#include "page_links.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");

// For looking a link up (a key, not kept).
std::string gbkOf(const QString& s) {
    // Used only to look up an existing link; acceptEditor converts with utf8ToGbkChecked instead,
    // so text GBK cannot hold is refused before anything is stored.
    return utf8ToGbk(s.toStdString());
}

QTextCharFormat linkFormat(int kind, bool underline) {
    // The colour carries the kind, so showEditor can recover it later from the anchor's first
    // character.
    const Rgb rgb = linkColourOfKind(kind);
    QTextCharFormat f;
    f.setForeground(QColor(rgb.r, rgb.g, rgb.b));
    // The anchor's style is exactly underline (or nothing).
    f.setFontWeight(QFont::Normal);
    f.setFontItalic(false);
    f.setFontStrikeOut(false);
    f.setFontUnderline(underline);
    return f;
}

}  // namespace

LinkEditor::LinkEditor(WindowParts& window, UserPrompts& prompts, QToolButton* linkButton, QMenu* textMenu,
                       QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {
    buildPanel();
    // Closing on each page change or newly opened document keeps the dialog from applying to
    // another page's selection.
    connect(&m_window.events(), &WindowEvents::pageShown, this, &LinkEditor::hideEditor);
    connect(&m_window.events(), &WindowEvents::documentOpened, this, &LinkEditor::hideEditor);

    // The link button of the formatting bar and "超链接(&K)".
    if (QToolButton* button = linkButton) {
        button->setEnabled(true);
        connect(button, &QToolButton::clicked, this, [this] { showEditor(); });
    }
    if (QAction* a = m_window.actions().action(act::PageLink)) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this] { showEditor(); });
    }
    // "插入超链接(&I)" in the text's context menu.
    if (QMenu* menu = textMenu) {
        // Each item inserts its caption as a kind 1 link and stores no target; an empty list only
        // gets the kHasLinkInsert marker.
        QMenu* insert = menu->addMenu(QStringLiteral("插入超链接(&I)"));
        insert->setObjectName(QStringLiteral("insertLinkMenu"));
        connect(insert->addAction(QStringLiteral("前一页超链接(&F)")), &QAction::triggered, this,
                [this] { insertPageLink(QStringLiteral("前一页")); });
        connect(insert->addAction(QStringLiteral("后一页超链接(&B)")), &QAction::triggered, this,
                [this] { insertPageLink(QStringLiteral("后一页")); });
        connect(insert->addAction(QStringLiteral("首页超链接(&A)")), &QAction::triggered, this,
                [this] { insertPageLink(QStringLiteral("首页")); });
    }
}

PageLinks& LinkEditor::links() const {
    return *m_window.pageLinks();
}

QTextEdit* LinkEditor::edit() const {
    return m_window.richEdit();
}

bool LinkEditor::editable() const {
    const OpenDocument* doc = m_window.document();
    // Needs an open writable document, an editor that is not read-only, and RichEdit1 as the
    // visible page widget rather than some other page widget.
    return doc && !doc->readOnly() && !edit()->isReadOnly() && m_window.currentPageWidget() == edit();
}

void LinkEditor::buildPanel() {
    m_panel = new QDialog(&m_window.mainWindow());
    m_panel->setObjectName(QStringLiteral("linkPanel"));
    m_panel->setWindowTitle(QStringLiteral("超链接设置"));
    m_panel->setModal(true);
    auto* grid = new QGridLayout(m_panel);
    m_target = new QLineEdit(m_panel);
    m_target->setObjectName(QStringLiteral("linkTarget"));
    m_target->setMinimumWidth(320);
    m_browse = new QPushButton(QStringLiteral("浏览"), m_panel);
    m_browse->setObjectName(QStringLiteral("linkBrowse"));
    m_browse->setAutoDefault(false);
    grid->addWidget(new QLabel(QStringLiteral("链接地址："), m_panel), 0, 0);
    grid->addWidget(m_target, 0, 1);
    grid->addWidget(m_browse, 0, 2);
    // Index i is kind i + 1, so kind 1 is the in-document catalogue link and kind 3 is the
    // external file link.
    const QString captions[3] = {QStringLiteral("文书内目录超链接"), QStringLiteral("因特网超链接"),
                                 QStringLiteral("外部文件超链接")};
    auto* kinds = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_kinds[i] = new QRadioButton(captions[i], m_panel);
        kinds->addWidget(m_kinds[i]);
        // Browse only makes sense for external files, so it is re-enabled or disabled for kind 3
        // on every radio change.
        connect(m_kinds[i], &QRadioButton::toggled, this, [this] { m_browse->setEnabled(kind() == 3); });
    }
    grid->addLayout(kinds, 1, 0, 1, 3);
    m_noUnderline = new QCheckBox(QStringLiteral("超链接不要下划线(默认有下划线)"), m_panel);
    grid->addWidget(m_noUnderline, 2, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("确定"), m_panel);
    ok->setObjectName(QStringLiteral("ColorButton7"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), m_panel);
    cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    setKind(1);
    connect(ok, &QPushButton::clicked, this, [this] { acceptEditor(); });
    connect(cancel, &QPushButton::clicked, this, [this] { hideEditor(); });
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString file =
            m_prompts.openFileName(QStringLiteral("浏览"), QStringLiteral("所有文件(*.*)|*.*"), QString());
        if (!file.isEmpty()) m_target->setText(QDir::toNativeSeparators(file));
    });
}

void LinkEditor::setKind(int kind) {
    // Kinds out of range fall back to 1, so m_kinds[kind - 1] stays within the three buttons; for
    // example 0 or 4 selects the first.
    if (kind < 1 || kind > 3) kind = 1;
    m_kinds[kind - 1]->setChecked(true);
    m_browse->setEnabled(kind == 3);
}

int LinkEditor::kind() const {
    // Returns the 1-based kind of the checked button, or 1 if none is checked.
    for (int i = 0; i < 3; ++i)
        if (m_kinds[i]->isChecked()) return i + 1;
    return 1;
}

bool LinkEditor::showEditor() {
    if (!editable()) return false;
    const QTextCursor cursor = edit()->textCursor();
    // The selected text is the anchor, so without a selection there is nothing to link.
    if (!cursor.hasSelection()) return false;
    const QString anchor = cursor.selectedText().trimmed();
    // The key is the trimmed selection converted to GBK and trimmed again, which matches how
    // acceptEditor stores anchors.
    const auto target = findLinkTarget(links().linkList(), trimGbk(gbkOf(anchor)));
    if (target) {
        m_target->setText(fromGbk(*target));
        // The kind is read from the colour at the selection start; a colour that maps outside 1..3
        // shows kind 1.
        const int k = linkKindOfColour(textColourAt(edit()->document(), cursor.selectionStart()));
        setKind(k >= 1 && k <= 3 ? k : 1);
    } else {
        // With no stored link, the address field starts with the anchor text itself, so a selected
        // address fills it in.
        m_target->setText(anchor);
    }
    m_panel->show();
    m_target->setFocus();
    return true;
}

void LinkEditor::hideEditor() {
    if (m_panel) m_panel->hide();
}

void LinkEditor::acceptEditor() {
    // The page may have changed while the dialog was open; in that case nothing is applied and the
    // dialog just closes.
    if (!editable()) {
        hideEditor();
        return;
    }
    QTextCursor cursor = edit()->textCursor();
    // The link list keeps both texts: one GBK cannot hold is refused, the
    // editor stays open for another.
    std::string anchor, target;
    try {
        anchor = trimGbk(utf8ToGbkChecked(cursor.selectedText().toStdString()));
    } catch (const GbkUnrepresentable& e) {
        m_prompts.showNotice(kNotice, QString::fromStdString(e.messageFor("链接名称")));
        return;
    }
    try {
        target = trimGbk(utf8ToGbkChecked(m_target->text().toStdString()));
    } catch (const GbkUnrepresentable& e) {
        m_prompts.showNotice(kNotice, QString::fromStdString(e.messageFor("链接地址")));
        return;
    }
    // An anchor equal to its target is not stored in the list, but its text is still formatted
    // below.
    if (anchor != target) {
        // On failure storeLink gives nothing; the current list is kept and the dialog stays open
        // so the address can be shortened.
        const auto stored = storeLink(links().linkList(), anchor, target);
        if (!stored) {
            m_prompts.showNotice(kNotice, QStringLiteral("链接地址太长!"));
            return;
        }
        links().setLinkList(*stored);
    }
    // Using one edit block lets the format change and any inserted blank undo as a single step.
    cursor.beginEditBlock();
    // An empty target removes the link look instead, leaving the text plain black and without
    // underline.
    if (!target.empty()) {
        const int end = cursor.selectionEnd();
        cursor.mergeCharFormat(linkFormat(kind(), !m_noUnderline->isChecked()));
        // A blank after an anchor that ends its line keeps typing outside the link.
        const QChar after = edit()->document()->characterAt(end);
        // characterCount includes the final paragraph separator, so in "ab" (count 3) a selection
        // ending at 2 gives 2 + 1 >= 3 and gets a blank.
        if (end + 1 >= edit()->document()->characterCount() || isTextBreak(after)) {
            QTextCursor blank(edit()->document());
            blank.setPosition(end);
            // Starts from the format at the end but drops the link colour and underline, so the
            // blank is not part of the link.
            QTextCharFormat plain = blank.charFormat();
            plain.setForeground(QColor(Qt::black));
            plain.setFontUnderline(false);
            blank.insertText(QStringLiteral(" "), plain);
        }
        // The page's list is replaced by the kHasLinkEditor marker only when it still reports no
        // links.
        if (!links().pageHasLinks()) links().setLinkList(std::string(kHasLinkEditor));
    } else {
        QTextCharFormat plain;
        plain.setForeground(QColor(Qt::black));
        plain.setFontUnderline(false);
        cursor.mergeCharFormat(plain);
    }
    cursor.endEditBlock();
    // Set explicitly so the page counts as changed even when only the link list differed.
    edit()->document()->setModified(true);
    hideEditor();
    edit()->setFocus();
}

void LinkEditor::insertPageLink(const QString& caption) {
    if (!editable()) return;
    QTextCursor cursor = edit()->textCursor();
    QTextCharFormat plain = cursor.charFormat();
    plain.setForeground(QColor(Qt::black));
    plain.setFontUnderline(false);
    cursor.beginEditBlock();
    // Any selection is replaced, and the caption is wrapped in plain blanks so text typed on
    // either side stays out of the link.
    cursor.removeSelectedText();
    cursor.insertText(QStringLiteral(" "), plain);
    // Uses the kind 1 colour, and the underline follows the dialog's checkbox as it was last left.
    cursor.insertText(caption, linkFormat(1, !m_noUnderline->isChecked()));
    cursor.insertText(QStringLiteral(" "), plain);
    cursor.endEditBlock();
    // Leaves the caret after the closing blank.
    edit()->setTextCursor(cursor);
    if (!links().pageHasLinks()) links().setLinkList(std::string(kHasLinkInsert));
}

}  // namespace tavlo
