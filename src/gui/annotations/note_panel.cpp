/*
 * Builds the note panel, an overlay frame over the main window, and wires it to the window's
 * actions, page links and document signals. openEmpty and openWithSelection show it through
 * showInFront, which first copies the document's GBK notes text into the read-only view. commit
 * checks the title and body, converts both to GBK, gets the new notes text from noteRefusal and
 * addNote, and hands it to the controller. It then colours the editor's selection when that
 * selection matches the title. showNote looks up a note by its anchor in the same notes text and
 * shows the body in the NotePopup.
 */
#include "note_panel.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextCursor>
#include <QVBoxLayout>

#include "common/gbk.h"
#include "note_popup.h"
#include "overlay_placement.h"
#include "qt_text.h"
#include "richtext/link_list.h"
#include "richtext/notes_text.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// A longer selection gives no title.
constexpr size_t kSelectionTitleLimit = 50;

// The body as stored: CR LF line ends.
std::string crlf(const std::string& text) {
    // Each LF becomes CR LF and every CR already there is dropped, so "a\r\nb" and "a\nb" both
    // give "a\r\nb", and a lone CR in "a\rb" gives "ab".
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        if (c != '\r') out += c;
    }
    return out;
}

}  // namespace

// parent is dereferenced for the overlay placement, so it must not be null.
NotePanel::NotePanel(WindowParts& window, MessageSink& prompts, QWidget* parent)
    : QFrame(parent), m_window(window), m_prompts(prompts) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setObjectName(QStringLiteral("Panel8"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("注释词："), this));
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("Edit4"));
    titleRow->addWidget(m_title, 1);
    layout->addLayout(titleRow);
    layout->addWidget(new QLabel(QStringLiteral("注释内容："), this));
    m_body = new QPlainTextEdit(this);
    m_body->setObjectName(QStringLiteral("Memo1"));
    layout->addWidget(m_body, 2);
    layout->addWidget(new QLabel(QStringLiteral("本文书的全部注释："), this));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("zstext"));
    // The notes change through "确定" only, so each change is checked.
    m_notes->setReadOnly(true);
    layout->addWidget(m_notes, 3);
    auto* buttons = new QHBoxLayout;
    // The connections below rely on this order: b[0] commits, b[1] hides, b[2] clears, b[3] asks
    // for help.
    const char* captions[] = {"确定", "关闭", "新增", "帮助"};
    QPushButton* b[4];
    for (int k = 0; k < 4; ++k) {
        b[k] = new QPushButton(QString::fromUtf8(captions[k]), this);
        buttons->addWidget(b[k]);
    }
    layout->addLayout(buttons);
    // The result of commit is dropped here, because every refusal has already shown its own
    // notice.
    connect(b[0], &QPushButton::clicked, this, [this] { commit(); });
    // "关闭" only hides the panel, so the title and body keep their text for the next opening.
    connect(b[1], &QPushButton::clicked, this, &QWidget::hide);
    connect(b[2], &QPushButton::clicked, this, &NotePanel::clearFields);
    connect(b[3], &QPushButton::clicked, this,
            [this] { Q_EMIT m_window.events().helpRequested(QStringLiteral("  添加注释")); });
    // The preferred size is 380 by 420; OverlayPlacement shrinks it to the central area and keeps
    // it there on resize.
    m_placement = new OverlayPlacement(*parent, *this, QSize(380, 420));
    hide();

    // The popup is a child of the window, not of this panel, so it can show while the panel is
    // hidden.
    m_popup = new NotePopup(parent);
    // After a double-click dismissal, the focus goes back to the rich editor only when the editor
    // is visible.
    connect(m_popup, &NotePopup::dismissed, this, [this] {
        if (m_window.richEdit()->isVisible()) m_window.richEdit()->setFocus();
    });

    ActionRegistry& actions = m_window.actions();
    // The NoteAdd command is enabled and wired only when the registry has an action for that id.
    if (QAction* add = actions.action(act::NoteAdd)) {
        add->setEnabled(true);
        connect(add, &QAction::triggered, this, &NotePanel::openEmpty);
    }
    // addAction returns any action already registered under this id, so the connection always
    // lands on the single shared action.
    QAction* fromSelection = actions.addAction(act::NoteAddSelection, QStringLiteral("添加 注释"));
    connect(fromSelection, &QAction::triggered, this, &NotePanel::openWithSelection);
    // Without page links, clicks on note text are not handled here at all.
    if (PageLinks* links = m_window.pageLinks())
        connect(links, &PageLinks::noteRequested, this, [this](const QString& anchor) {
            // A link naming a note the document does not have says so.
            if (!showNote(anchor) && m_window.controller().hasDocument())
                m_prompts.showNotice(kNotice, QStringLiteral("文书中没有名为“") + anchor.trimmed().left(60) +
                                                  QStringLiteral("”的注释!"));
        });

    DocumentSignals& signals = m_window.documentSignals();
    // A switch also hides the popup, because the note it shows belongs to the previous document.
    connect(&signals, &DocumentSignals::documentSwitched, this, [this] {
        m_popup->hide();
        refreshNotesView();
        updatePermissions();
    });
    connect(&signals, &DocumentSignals::documentStateChanged, this, [this] {
        refreshNotesView();
        updatePermissions();
    });
}

void NotePanel::updatePermissions() {
    const DocumentController& c = m_window.controller();
    // With no document the action stays visible; otherwise the permissions for MenuCode::Notes
    // decide.
    const bool visible = !c.hasDocument() || c.permissions().visible(MenuCode::Notes);
    if (QAction* a = m_window.actions().action(act::NoteAddSelection)) a->setVisible(visible);
}

void NotePanel::refreshNotesView() {
    const DocumentController& c = m_window.controller();
    const QString text = c.hasDocument() ? fromGbk(c.document().notesText) : QString();
    // The view is replaced only when the text differs, so an unchanged view keeps its cursor and
    // scroll position.
    if (m_notes->toPlainText() != text) m_notes->setPlainText(text);
}

void NotePanel::showInFront() {
    refreshNotesView();
    m_placement->place();
    show();
    raise();
}

// The editor's selection is cleared so that a later commit, which colours only a selection equal
// to the title, leaves the page alone.
void NotePanel::openEmpty() {
    showInFront();
    m_title->setFocus();
    QTextEdit* edit = m_window.richEdit();
    QTextCursor c = edit->textCursor();
    c.clearSelection();
    edit->setTextCursor(c);
}

void NotePanel::openWithSelection() {
    showInFront();
    const QString selected = m_window.richEdit()->textCursor().selectedText().trimmed();
    const std::string gbk = utf8ToGbk(selected.toStdString());
    // The limit counts GBK bytes, and a paragraph break in selectedText shows as
    // QChar::ParagraphSeparator. With two bytes per Chinese character, a selection of 25
    // characters (50 bytes) becomes the title and one of 26 (52 bytes) leaves the title empty.
    m_title->setText(gbk.size() > kSelectionTitleLimit || selected.contains(QChar::ParagraphSeparator)
                         ? QString()
                         : selected);
    m_body->clear();
    // The focus goes to whichever field the user still has to fill.
    if (m_title->text().isEmpty())
        m_title->setFocus();
    else
        m_body->setFocus();
}

void NotePanel::clearFields() {
    m_title->clear();
    m_body->clear();
}

bool NotePanel::commit() {
    const QString titleText = m_title->text().trimmed();
    const QString bodyText = m_body->toPlainText();
    auto refuse = [this](const QString& text) {
        m_prompts.showNotice(kNotice, text);
        m_title->setFocus();
        return false;
    };
    // A title or body made only of whitespace is refused. The title is stored trimmed; the body is
    // stored as typed.
    if (titleText.isEmpty() || bodyText.trimmed().isEmpty())
        return refuse(QStringLiteral("注释标题和内容都不能为空!"));
    DocumentController& controller = m_window.controller();
    if (!controller.hasDocument()) return refuse(QStringLiteral("请先打开或新建文书再添加注释!"));
    std::string title, body;
    try {
        // utf8ToGbkChecked throws GbkUnrepresentable for text GBK cannot hold, and messageFor
        // names the field in the notice.
        title = utf8ToGbkChecked(titleText.toStdString());
    } catch (const GbkUnrepresentable& e) {
        return refuse(QString::fromStdString(e.messageFor("注释标题")));
    }
    try {
        // The CR LF conversion runs after the GBK conversion, so the stored body always has CR LF
        // line ends.
        body = crlf(utf8ToGbkChecked(bodyText.toStdString()));
    } catch (const GbkUnrepresentable& e) {
        return refuse(QString::fromStdString(e.messageFor("注释内容")));
    }
    const std::string& notes = controller.document().notesText;
    // noteRefusal returns a reason when the note may not be added, and that reason is shown as it
    // is.
    if (const auto refusal = noteRefusal(notes, title, body)) return refuse(QString::fromStdString(*refusal));
    const auto updated = addNote(notes, title, body);
    if (!updated) return refuse(QStringLiteral("注释标题和内容都不能为空!"));
    try {
        // The controller throws EditRefused while the document is saving or when it is read-only;
        // any other reason is reported as read-only.
        controller.setNotesText(*updated);
    } catch (const EditRefused& refused) {
        return refuse(refused.reason() == EditRefusal::Saving
                          ? QStringLiteral("文书正在保存，请保存完后再添加注释。")
                          : QStringLiteral("文书是只读的，不能添加注释。"));
    }
    refreshNotesView();

    // The selected word becomes note text: the note colour, and the page
    // has links from now on.
    QTextEdit* edit = m_window.richEdit();
    QTextCursor c = edit->textCursor();
    // A word is coloured only in a visible, editable editor whose trimmed selection equals the
    // trimmed title, as left by openWithSelection unless the title was edited. For example, a
    // selected " 仁 " matches the title "仁".
    if (edit->isVisible() && !edit->isReadOnly() && c.hasSelection() &&
        c.selectedText().trimmed() == titleText) {
        QTextCharFormat format;
        format.setForeground(QColor(kNoteLinkColour.r, kNoteLinkColour.g, kNoteLinkColour.b));
        c.mergeCharFormat(format);
        // "Haslink" is set only when the page has no links yet, so an existing link list is kept.
        if (PageLinks* links = m_window.pageLinks(); links && !links->pageHasLinks())
            links->setLinkList("Haslink");
        // The colour change counts as a change of the page, so it is marked modified.
        edit->document()->setModified(true);
    }
    return true;
}

bool NotePanel::showNote(const QString& anchor) {
    const DocumentController& c = m_window.controller();
    if (!c.hasDocument()) return false;
    // The anchor is trimmed and converted to GBK, because the notes text is stored in GBK.
    const auto body = findNote(c.document().notesText, utf8ToGbk(anchor.trimmed().toStdString()));
    // A note with an empty body counts as missing, which the link handler reports.
    if (!body || body->empty()) return false;
    m_popup->showNear(fromGbk(*body), QCursor::pos());
    return true;
}

}  // namespace tavlo
