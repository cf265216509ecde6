/*
 * Connects the menu's find action and a context-menu find action to a single modeless find dialog,
 * built on first use and owned by the main window. open() fills the field from the selection on
 * the current page and positions the dialog. findNext() acts on whichever page widget is current:
 * the rich-text editor is searched with QTextDocument::find from just after m_lastHit, the browser
 * with QWebEnginePage::findText, and any other page is ignored. m_lastHit is the only state kept
 * between calls.
 */
#include "page_finder.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

#include "window_parts.h"

namespace tavlo {

namespace {

// At most this many characters of a selection go into the field.
constexpr int kSelectionTextLength = 20;

}  // namespace

PageFinder::PageFinder(WindowParts& window, MessageSink& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {
    ActionRegistry& actions = m_window.actions();
    // The menu action may be absent; it is enabled and connected only when it exists.
    if (QAction* menuFind = actions.action(act::PageFind)) {
        menuFind->setEnabled(true);
        connect(menuFind, &QAction::triggered, this, &PageFinder::open);
    }
    // The text page's context menu takes it when editing builds that menu.
    connect(actions.addAction(act::PageFindPopup, QStringLiteral("查找(&F)")), &QAction::triggered, this,
            &PageFinder::open);
}

void PageFinder::buildDialog() {
    // Parented to the main window, so Qt deletes it together with that window; it is built only
    // once, from open().
    m_dialog = new QDialog(&m_window.mainWindow());
    m_dialog->setObjectName(QStringLiteral("FindDialog1"));
    m_dialog->setWindowTitle(QStringLiteral("查找"));
    m_dialog->setModal(false);
    auto* layout = new QHBoxLayout(m_dialog);
    auto* left = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("查找内容(&N):"), m_dialog));
    m_field = new QLineEdit(m_dialog);
    m_field->setObjectName(QStringLiteral("findText"));
    row->addWidget(m_field, 1);
    left->addLayout(row);
    // Only a downward search that ignores case: the other choices stay off.
    auto* options = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    auto* wholeWord = new QCheckBox(QStringLiteral("全字匹配(&W)"), m_dialog);
    auto* matchCase = new QCheckBox(QStringLiteral("区分大小写(&C)"), m_dialog);
    wholeWord->setEnabled(false);
    matchCase->setEnabled(false);
    checks->addWidget(wholeWord);
    checks->addWidget(matchCase);
    options->addLayout(checks);
    auto* direction = new QGroupBox(QStringLiteral("方向"), m_dialog);
    auto* dirs = new QHBoxLayout(direction);
    auto* up = new QRadioButton(QStringLiteral("向上(&U)"), direction);
    auto* down = new QRadioButton(QStringLiteral("向下(&D)"), direction);
    down->setChecked(true);
    direction->setEnabled(false);
    dirs->addWidget(up);
    dirs->addWidget(down);
    options->addWidget(direction);
    left->addLayout(options);
    layout->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    auto* next = new QPushButton(QStringLiteral("查找下一个(&F)"), m_dialog);
    next->setObjectName(QStringLiteral("findNext"));
    next->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), m_dialog);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(next, &QPushButton::clicked, this, &PageFinder::findNext);
    connect(m_field, &QLineEdit::returnPressed, this, &PageFinder::findNext);
    connect(cancel, &QPushButton::clicked, m_dialog, &QDialog::close);
    connect(m_field, &QLineEdit::textChanged, next,
            [next](const QString& t) { next->setEnabled(!t.isEmpty()); });
}

void PageFinder::open() {
    if (!m_dialog) buildDialog();
    QWidget* page = m_window.currentPageWidget();
    // The field takes a selection only from the editor or the browser; on any other page it keeps
    // its previous text.
    if (QTextEdit* edit = m_window.richEdit(); page == edit) {
        const QString selected = edit->textCursor().selectedText();
        if (!selected.isEmpty()) m_field->setText(selected.left(kSelectionTextLength));
    } else if (BrowserPane* browser = m_window.browser(); browser && page == browser) {
        const QString selected = browser->view()->page()->selectedText();
        if (!selected.isEmpty()) m_field->setText(selected.left(kSelectionTextLength));
    }
    // At the page's left edge, half-way down.
    if (page) {
        const QPoint origin = page->mapToGlobal(QPoint(0, 0));
        m_dialog->adjustSize();
        // With the page at global y 100 and 600 pixels high, the dialog's top is placed at (100 +
        // 600) / 2 = 350.
        m_dialog->move(origin.x(), qRound((origin.y() + page->height()) / 2.0));
    }
    m_dialog->show();
    m_dialog->raise();
    // show, raise and activateWindow bring forward a dialog that is already open; selectAll lets
    // new typing replace the old text.
    m_dialog->activateWindow();
    m_field->setFocus();
    m_field->selectAll();
}

void PageFinder::findNext() {
    // m_field stays null until the dialog has been built, so a call before any open() does
    // nothing.
    const QString text = m_field ? m_field->text() : QString();
    if (text.isEmpty()) return;
    QWidget* page = m_window.currentPageWidget();
    if (BrowserPane* browser = m_window.browser(); browser && page == browser) {
        // The browser reports its result asynchronously, so this path returns without waiting.
        findInWebPage(text);
        return;
    }
    QTextEdit* edit = m_window.richEdit();
    if (!edit || page != edit) return;
    // Continue after the last hit while it is still selected; else from the top.
    const int from = edit->textCursor().hasSelection() ? m_lastHit + static_cast<int>(text.size()) : 0;
    const QTextCursor hit = edit->document()->find(text, from);
    if (hit.isNull()) {
        m_prompts.showNotice(QStringLiteral("提示"), QStringLiteral("查找结束!"));
        // Clearing the selection makes the next call start again from 0, so the search wraps to
        // the top after the notice.
        QTextCursor collapsed = edit->textCursor();
        collapsed.clearSelection();
        edit->setTextCursor(collapsed);
        return;
    }
    m_lastHit = hit.selectionStart();
    edit->setFocus();
    edit->setTextCursor(hit);
    edit->ensureCursorVisible();
}

void PageFinder::findInWebPage(const QString& text) {
    // The QPointer lets a callback that arrives after the finder is gone do nothing.
    QPointer<PageFinder> self(this);
    m_window.browser()->view()->page()->findText(text, {}, [self](const QWebEngineFindTextResult& result) {
        if (self && result.numberOfMatches() == 0)
            self->m_prompts.showNotice(QStringLiteral("提示"), QStringLiteral("查找结束!"));
    });
}

}  // namespace tavlo
