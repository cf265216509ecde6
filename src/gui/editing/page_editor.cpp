/*
 * Builds the editing controls around the rich-text page and writes edited pages back into the open
 * document. The constructor creates a formatting bar (Panel20), a page button bar (Panel6), a
 * context menu, and an HTML source memo that shares the page stack with the rich edit, then wires
 * the registry's page actions to this object. Formatting and picture commands act on the rich edit
 * only while richEditable() holds, and updateFormattingState mirrors the caret's format back into
 * the bar with m_updating set so the widgets' signals don't write it back. savePage stores the
 * editor's contents as one named controller edit, and commitPage and leavePage decide when to call
 * it. startEditor, chooseFont and chooseColour default to Qt calls and can be swapped for others.
 */
#include "page_editor.h"

#include <QBuffer>
#include <QImageReader>
#include <QColorDialog>
#include <QEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QProcess>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/file_io.h"
#include "common/gbk.h"
#include "page_store.h"
#include "paragraph_dialog.h"
#include "richtext/link_list.h"
#include "richtext/rtf_reader.h"
#include "richtext/text_tidy.h"
#include "settings/settings_record.h"
#include "text_document_conversion.h"
#include "text_file_bytes.h"
#include "window_parts.h"

namespace tavlo {

namespace {

// Title of every notice and question this file shows.
const QString kNotice = QStringLiteral("提示");
// Size in bytes of the page's RTF above which savePage shows a notice before storing; the save
// still goes ahead.
constexpr size_t kLargePage = 6291456;
// The longest side, in pixels, of a picture inserted as it is.
constexpr int kLargestPicture = 4000;

// A flat, auto-raised tool button with a text, tooltip and object name; the minimum width keeps
// one-letter buttons such as "B" easy to hit.
QToolButton* toolButton(QWidget* parent, const QString& text, const QString& hint, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setMinimumWidth(24);
    return b;
}

}  // namespace

// Builds the hooks first, then the bars. Both bars are inserted at index 1 of the same layout, so
// the button bar, built second, ends up above the formatting bar.
PageEditor::PageEditor(WindowParts& window, UserPrompts& prompts, ShellService& shell, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts), m_shell(shell) {
    // Starts the program detached and returns at once; the result only says whether it started.
    startEditor = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    // A cancelled dialog gives nullopt, and fontDialog then changes nothing.
    chooseFont = [this](const QFont& initial) -> std::optional<QFont> {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial, &m_window.mainWindow(), QStringLiteral("字体"));
        return ok ? std::optional<QFont>(f) : std::nullopt;
    };
    // QColorDialog returns an invalid colour on cancel, which becomes nullopt here.
    chooseColour = [this](const QColor& initial) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, &m_window.mainWindow(), QStringLiteral("字体颜色"));
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    };
    buildFormattingBar();
    buildButtonBar();
    buildContextMenu();

    // htmlbj, the HTML source memo, shares the page area.
    auto* stack = qobject_cast<QStackedWidget*>(m_window.richEdit()->parentWidget());
    // If the rich edit's parent is not a QStackedWidget, stack is null and the memo has no parent
    // and is never added to the page area.
    m_source = new QPlainTextEdit(stack);
    m_source->setObjectName(QStringLiteral("htmlbj"));
    m_source->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (stack) stack->addWidget(m_source);
    // Text set while m_updating is true is not counted as the user's edit; leavePage reads
    // m_sourceModified to decide whether to ask about saving.
    connect(m_source, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating) m_sourceModified = true;
    });

    QTextEdit* edit = m_window.richEdit();
    // Keeps the bar's buttons and boxes in step as the caret moves through differently formatted
    // text.
    connect(edit, &QTextEdit::currentCharFormatChanged, this, [this] { updateFormattingState(); });
    connect(&m_window.events(), &WindowEvents::pageShown, this, &PageEditor::onPageShown);
    // A newly opened document re-runs onPageShown for its current entry, so the bars follow that
    // document's read-only state.
    connect(&m_window.events(), &WindowEvents::documentOpened, this, [this] { onPageShown(m_window.currentEntry()); });
    // Lets eventFilter see the main window coming back to the front.
    m_window.mainWindow().installEventFilter(this);

    ActionRegistry& reg = m_window.actions();
    // Each action listed below is enabled here, because this object now answers it.
    auto wire = [&](ActionId id, auto slot) {
        QAction* a = reg.action(id);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, slot);
    };
    wire(act::PageFont, [this] { fontDialog(); });
    wire(act::PageColor, [this] { colourDialog(); });
    wire(act::PagePicture, [this] { insertPicture(); });
    wire(act::PageCommit, [this] { commitPage(); });
    wire(act::PageExport, [this] { exportPage(); });
    connect(reg.addAction(act::PageTidy, QStringLiteral("文档整理(&Z)")), &QAction::triggered,
            this, [this] { tidyPage(); });
    connect(reg.action(act::WordWrap), &QAction::triggered, this,
            [this](bool on) { setWordWrap(on); });
    // Runs with no page shown so the bars start in the state matching the current document.
    onPageShown(-1);
}

// ---- bars and menu ----

void PageEditor::buildFormattingBar() {
    // Both bars go into the vertical layout of the location label's parent.
    auto* area = m_window.locationLabel()->parentWidget();
    auto* layout = qobject_cast<QVBoxLayout*>(area->layout());
    m_formattingBar = new QWidget(area);
    m_formattingBar->setObjectName(QStringLiteral("Panel20"));
    auto* row = new QHBoxLayout(m_formattingBar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    m_fontBox = new QFontComboBox(m_formattingBar);
    m_fontBox->setObjectName(QStringLiteral("fontBox"));
    m_fontBox->setMaximumWidth(180);
    m_sizeBox = new QComboBox(m_formattingBar);
    m_sizeBox->setObjectName(QStringLiteral("sizeBox"));
    m_sizeBox->setEditable(true);
    // Wide enough for "10.5" and the like.
    m_sizeBox->setMinimumContentsLength(5);
    m_sizeBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Common sizes only; other sizes can be typed, since the box is editable.
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        m_sizeBox->addItem(QString::number(s));
    row->addWidget(m_fontBox);
    row->addWidget(m_sizeBox);
    m_bold =
        toolButton(m_formattingBar, QStringLiteral("B"), QStringLiteral("粗体"), QStringLiteral("SpeedButton9"));
    m_italic =
        toolButton(m_formattingBar, QStringLiteral("I"), QStringLiteral("斜体"), QStringLiteral("SpeedButton10"));
    m_underline =
        toolButton(m_formattingBar, QStringLiteral("U"), QStringLiteral("下划线"), QStringLiteral("SpeedButton11"));
    // One font copy is switched through bold, italic and underline in turn, so each button shows
    // only its own style.
    QFont f = m_bold->font();
    f.setBold(true);
    m_bold->setFont(f);
    f.setBold(false);
    f.setItalic(true);
    m_italic->setFont(f);
    f.setItalic(false);
    f.setUnderline(true);
    m_underline->setFont(f);
    // Checkable, so updateFormattingState can show the style under the caret.
    for (QToolButton* b : {m_bold, m_italic, m_underline}) {
        b->setCheckable(true);
        row->addWidget(b);
    }
    auto* left = toolButton(m_formattingBar, QStringLiteral("≡左"), QStringLiteral("左对齐"),
                            QStringLiteral("SpeedButton12"));
    auto* centre =
        toolButton(m_formattingBar, QStringLiteral("≡中"), QStringLiteral("居中"), QStringLiteral("SpeedButton13"));
    auto* right = toolButton(m_formattingBar, QStringLiteral("≡右"), QStringLiteral("右对齐"),
                             QStringLiteral("SpeedButton14"));
    auto* link = toolButton(m_formattingBar, QStringLiteral("链接"), QStringLiteral("超链接设置"),
                            QStringLiteral("SpeedButton15"));
    m_linkButton = link;
    auto* font = toolButton(m_formattingBar, QStringLiteral("字体"), QStringLiteral("字体"),
                            QStringLiteral("SpeedButton48"));
    auto* colour = toolButton(m_formattingBar, QStringLiteral("颜色"), QStringLiteral("字体颜色"),
                              QStringLiteral("colourButton"));
    auto* para = toolButton(m_formattingBar, QStringLiteral("段落"), QStringLiteral("段落"),
                            QStringLiteral("SpeedButton50"));
    // The link dialog belongs to the links of pages; the button waits for it.
    link->setEnabled(false);
    for (QToolButton* b : {left, centre, right, link, font, colour, para}) row->addWidget(b);
    row->addStretch();
    connect(m_bold, &QToolButton::clicked, this, [this] { toggleBold(); });
    connect(m_italic, &QToolButton::clicked, this, [this] { toggleItalic(); });
    connect(m_underline, &QToolButton::clicked, this, [this] { toggleUnderline(); });
    connect(left, &QToolButton::clicked, this, [this] { setAlignment(Qt::AlignLeft); });
    connect(right, &QToolButton::clicked, this, [this] { setAlignment(Qt::AlignRight); });
    connect(centre, &QToolButton::clicked, this, [this] { setAlignment(Qt::AlignHCenter); });
    connect(font, &QToolButton::clicked, this, [this] { fontDialog(); });
    connect(colour, &QToolButton::clicked, this, [this] { colourDialog(); });
    connect(para, &QToolButton::clicked, this, [this] { paragraphDialog(); });
    // Without the m_updating check, updateFormattingState's setCurrentFont would emit this signal
    // and apply the family to the text.
    connect(m_fontBox, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        if (!m_updating) setFontFamily(f.family());
    });
    // Fires when an item is chosen or Enter is pressed in the edit field. "10.5" gives 10.5
    // points; text that is not a number, or that falls outside (0, 1638], is ignored.
    connect(m_sizeBox, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const double size = text.toDouble(&ok);
        if (ok && size > 0 && size <= 1638) setFontSize(size);
    });
    layout->insertWidget(1, m_formattingBar);
}

void PageEditor::buildButtonBar() {
    auto* area = m_window.locationLabel()->parentWidget();
    auto* layout = qobject_cast<QVBoxLayout*>(area->layout());
    m_pageButtonBar = new QWidget(area);
    m_pageButtonBar->setObjectName(QStringLiteral("Panel6"));
    auto* row = new QHBoxLayout(m_pageButtonBar);
    row->setContentsMargins(4, 2, 4, 2);
    // Not auto-default, so pressing Enter elsewhere in the window does not click these buttons.
    auto button = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, m_pageButtonBar);
        b->setObjectName(name);
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    // Starts disabled; onPageShown disables it again on every page change.
    m_confirmButton = button(QStringLiteral("确认修改"), QStringLiteral("ColorButton3"));
    auto* saveAs = button(QStringLiteral("另存为"), QStringLiteral("ColorButton4"));
    auto* source = button(QStringLiteral("网页源码"), QStringLiteral("ColorButton1"));
    m_designButton = button(QStringLiteral("编辑网页"), QStringLiteral("ColorButton23"));
    auto* outside = button(QStringLiteral("调用外部编辑器"), QStringLiteral("ColorButton24"));
    row->addStretch();
    QFont bold = m_designButton->font();
    bold.setBold(true);
    m_designButton->setFont(bold);
    m_confirmButton->setEnabled(false);
    connect(m_confirmButton, &QPushButton::clicked, this, [this] { confirmChanges(); });
    connect(source, &QPushButton::clicked, this, [this] { htmlSource(); });
    connect(m_designButton, &QPushButton::clicked, this, [this] { toggleDesignMode(); });
    connect(outside, &QPushButton::clicked, this, [this] { outsideEditor(); });
    // savePageAs is a hook; the button does nothing while it is unset.
    connect(saveAs, &QPushButton::clicked, this, [this] {
        if (savePageAs) savePageAs();
    });
    layout->insertWidget(1, m_pageButtonBar);
}

void PageEditor::buildContextMenu() {
    ActionRegistry& reg = m_window.actions();
    m_menu = new QMenu(m_window.richEdit());
    m_menu->setObjectName(QStringLiteral("PopupMenu2"));
    // A null entry is a separator.
    const std::optional<ActionId> lines[] = {act::PageFindPopup, act::PageCut, act::PageCopy, act::PagePaste, act::PageSelectAll,
                                             act::PageUndo,    std::nullopt,  act::PageFont,  act::PageColor,
                                             act::PageLink,    act::PagePicture, act::WordWrap, std::nullopt,
                                             act::PageCommit,  act::PageExport, act::PagePrint, std::nullopt,
                                             act::BookmarkAdd, act::NoteAddSelection};
    // Ids the registry does not know are skipped, but separators are still added.
    for (const auto& id : lines) {
        if (!id)
            m_menu->addSeparator();
        else if (QAction* a = reg.action(*id))
            m_menu->addAction(a);
    }
    // The tidy command goes last, below the final separator.
    m_menu->addAction(reg.addAction(act::PageTidy, QStringLiteral("文档整理(&Z)")));
    QTextEdit* edit = m_window.richEdit();
    // The custom policy replaces QTextEdit's standard menu with this one, shown at the click point
    // mapped to screen coordinates.
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this,
            [this, edit](const QPoint& pos) { m_menu->popup(edit->mapToGlobal(pos)); });
}

// The index argument is unused; everything is read from the window's current state.
void PageEditor::onPageShown(int) {
    // Another page: the source memo and design mode are left.
    m_designMode = false;
    m_sourceModified = false;
    m_designButton->setText(QStringLiteral("编辑网页"));
    QFont bold = m_designButton->font();
    bold.setBold(true);
    m_designButton->setFont(bold);
    m_confirmButton->setEnabled(false);
    const OpenDocument* doc = m_window.document();
    // With no document, editable is true, but the button bar stays hidden because it also needs a
    // document.
    const bool editable = !doc || !doc->readOnly();
    m_pageButtonBar->setVisible(editable && doc);
    // The formatting bar belongs to an editable text page.
    m_formattingBar->setVisible(editable && m_window.currentPageWidget() == m_window.richEdit() &&
                          !m_window.richEdit()->isReadOnly());
    updateFormattingState();
}

// m_updating stays true while the widgets are filled, so their change signals don't apply formats
// back to the text.
void PageEditor::updateFormattingState() {
    QTextEdit* edit = m_window.richEdit();
    m_updating = true;
    // DemiBold or heavier counts as bold, the same threshold toggleBold uses.
    m_bold->setChecked(edit->fontWeight() >= QFont::DemiBold);
    m_italic->setChecked(edit->fontItalic());
    m_underline->setChecked(edit->fontUnderline());
    const QStringList families = edit->currentCharFormat().fontFamilies().toStringList();
    if (!families.isEmpty()) m_fontBox->setCurrentFont(QFont(families.first()));
    // fontPointSize() is 0 when the character format sets no size; the document's default font
    // size is shown instead.
    const double size =
        edit->fontPointSize() > 0 ? edit->fontPointSize() : edit->document()->defaultFont().pointSizeF();
    m_sizeBox->setEditText(QString::number(size));
    m_updating = false;
}

// ---- rich text ----

int PageEditor::currentIndex() const {
    return m_window.currentEntry();
}

// Every formatting command checks this first: the rich edit must be writable and must be the page
// on show.
bool PageEditor::richEditable() const {
    const QTextEdit* edit = m_window.richEdit();
    return !edit->isReadOnly() && m_window.currentPageWidget() == edit;
}

// A modified rich edit counts as dirty only while it is the editable page; otherwise its contents
// don't belong to the entry.
bool PageEditor::isPageDirty() const {
    return richEditable() && m_window.richEdit()->document()->isModified();
}

// The page as RTF bytes plus the link list from the pageLinks hook; links stay empty when the hook
// is unset.
RichTextPage PageEditor::editorPage() const {
    const std::string rtf = rtfOf(m_window.richEdit()->document());
    RichTextPage page;
    page.rtf = Bytes(rtf.begin(), rtf.end());
    if (pageLinks) {
        const std::string links = pageLinks();
        page.links = Bytes(links.begin(), links.end());
    }
    return page;
}

// The settings hold the folder in GBK; Qt dialogs need UTF-8.
QString PageEditor::defaultFolder() const {
    return QString::fromStdString(gbkToUtf8(m_window.settings().defaultFolder()));
}

// Returns nullopt for pages holding objects or frames, and for text GBK can't hold. Example: "a",
// U+2029, "b" becomes "a\r\nb" in GBK, with plainText set.
std::optional<RichTextPage> plainTextPageOf(const QTextDocument& document) {
    const QString text = document.toPlainText();
    // Pictures and tables are more than text: such a page keeps its rich form.
    if (text.contains(QChar::ObjectReplacementCharacter) || document.rootFrame()->childFrames().size() > 0)
        return std::nullopt;
    QString crlf = text;
    crlf.replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
        .replace(QChar::LineSeparator, QLatin1Char('\n'));
    // Runs after every separator has become "\n"; doing it earlier would leave some breaks without
    // "\r".
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    std::string gbk;
    try {
        // Characters GBK cannot hold keep the page in its rich form.
        gbk = utf8ToGbkChecked(crlf.toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    RichTextPage page;
    page.plainText = true;
    page.rtf.assign(gbk.begin(), gbk.end());
    return page;
}

// Stores the editor's page in one of three ways. Plain text is used when the page qualifies and
// the setting asks for it; RTF with links is used when pageLinks is set; otherwise
// storeRichTextPage does the work. Returns false, and leaves the page dirty, if the document, the
// index or the store fails.
bool PageEditor::savePage(int index) {
    OpenDocument* doc = m_window.document();
    if (!doc || index < 0 || index >= doc->entryCount()) return false;
    const std::string rtf = rtfOf(m_window.richEdit()->document());
    if (rtf.size() > kLargePage)
        m_prompts.showNotice(kNotice, QStringLiteral("文档超过6M，处理过程可能会花较多时间，如果文档中有较多"
                                                     "图片，请看帮助里的\"图象和表格支持\"!"));
    try {
        // Both must hold: a page with pictures or non-GBK text is saved rich even with the setting
        // on.
        if (std::optional<RichTextPage> plain = plainTextPageOf(*m_window.richEdit()->document());
            plain && m_window.settings().storeTextAsPlainText()) {
            // "文本格式存成纯文本": the text alone, without formats or links.
            doc->controller().editEntry("修改页面", static_cast<size_t>(index), [&](DocumentSession& s) {
                s.savedata(static_cast<size_t>(index), *plain);
            });
        } else if (pageLinks) {
            // The page goes with the link list the editor holds for it.
            RichTextPage page;
            page.rtf = Bytes(rtf.begin(), rtf.end());
            const std::string links = pageLinks();
            page.links = Bytes(links.begin(), links.end());
            doc->controller().editEntry("修改页面", static_cast<size_t>(index),
                                        [&](DocumentSession& s) { s.savedata(static_cast<size_t>(index), page); });
        } else {
            storeRichTextPage(doc->controller(), static_cast<size_t>(index), rtf);
        }
    } catch (const std::exception& e) {
        // The edit stays in the editor; nothing of it is lost.
        m_window.messages().logFailure(QStringLiteral("保存页面"), 0, e.what());
        m_prompts.showNotice(kNotice, QStringLiteral("保存当前文档出错!"));
        return false;
    }
    // Cleared only after a successful store, so a failed save keeps the page dirty and leavePage
    // asks again.
    m_window.richEdit()->document()->setModified(false);
    return true;
}

// Returns true whenever there is nothing to save.
bool PageEditor::commitPage() {
    OpenDocument* doc = m_window.document();
    if (!doc || doc->entryCount() == 0) return true;
    const int index = currentIndex();
    if (index < 0) return true;
    // When another widget shows a page whose kind is not 0, the rich edit's contents are not that
    // page. Clearing its flag stops a later save from writing them onto the entry.
    if (m_window.currentPageWidget() != m_window.richEdit() &&
        doc->session().catalogue().entry(static_cast<size_t>(index)).pageKind != 0) {
        m_window.richEdit()->document()->setModified(false);
        return true;
    }
    // Saves only when dirty; the result of savePage becomes the result.
    return !isPageDirty() || savePage(index);
}

// Returning false keeps the user on page from. HTML editing is settled first, since confirmChanges
// may write the page; then the rich edit's own changes are handled.
bool PageEditor::leavePage(int from, int) {
    OpenDocument* doc = m_window.document();
    if (!doc || from < 0 || from >= doc->entryCount()) return true;
    const QString question = QStringLiteral("目录:\"") + m_window.catalogue()->name(from) +
                             QStringLiteral("\"的内容已修改，是否保存?");
    const bool automatic = m_window.settings().saveWithoutAsking();
    // Source edits count only while the memo is visible and is the widget on show.
    const bool sourceChanged =
        m_source->isVisible() && m_window.currentPageWidget() == m_source && m_sourceModified;
    // With the save-without-asking setting on, changes are confirmed with no question.
    if (sourceChanged || (m_designMode && designChanged())) {
        if (automatic ||
            m_prompts.ask(kNotice, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            confirmChanges();
        leaveHtmlEditing();
    } else if (m_designMode || m_window.currentPageWidget() == m_source) {
        leaveHtmlEditing();
    }
    // Cancel, or a failed save, stops the move. No discards the changes by clearing the modified
    // flag; the text stays in the editor until the next page replaces it.
    if (isPageDirty()) {
        QMessageBox::StandardButton answer = QMessageBox::Yes;
        if (!automatic)
            answer =
                m_prompts.ask(kNotice, question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel) return false;
        if (answer == QMessageBox::Yes && !savePage(from)) return false;
        if (answer == QMessageBox::No) m_window.richEdit()->document()->setModified(false);
    }
    return true;
}

void PageEditor::toggleBold() {
    if (!richEditable()) return;
    QTextEdit* edit = m_window.richEdit();
    // Flips between Bold and Normal. Any weight from DemiBold up counts as bold and becomes
    // Normal.
    edit->setFontWeight(edit->fontWeight() >= QFont::DemiBold ? QFont::Normal : QFont::Bold);
    edit->setFocus();
    updateFormattingState();
}

void PageEditor::toggleItalic() {
    if (!richEditable()) return;
    QTextEdit* edit = m_window.richEdit();
    edit->setFontItalic(!edit->fontItalic());
    edit->setFocus();
    updateFormattingState();
}

void PageEditor::toggleUnderline() {
    if (!richEditable()) return;
    QTextEdit* edit = m_window.richEdit();
    edit->setFontUnderline(!edit->fontUnderline());
    edit->setFocus();
    updateFormattingState();
}

void PageEditor::setAlignment(Qt::Alignment alignment) {
    if (!richEditable()) return;
    m_window.richEdit()->setAlignment(alignment);
    m_window.richEdit()->setFocus();
}

void PageEditor::setFontFamily(const QString& family) {
    if (!richEditable()) return;
    QTextCharFormat f;
    // Merged rather than set, so only the family changes, on the selection or on the text typed
    // next.
    f.setFontFamilies(QStringList{family});
    m_window.richEdit()->mergeCurrentCharFormat(f);
}

void PageEditor::setFontSize(double points) {
    if (!richEditable()) return;
    m_window.richEdit()->setFontPointSize(points);
    m_window.richEdit()->setFocus();
}

void PageEditor::fontDialog() {
    if (!richEditable() || !chooseFont) return;
    QTextEdit* edit = m_window.richEdit();
    const OpenDocument* doc = m_window.document();
    // Browse mode without a selection changes the whole page.
    const bool all =
        doc && doc->document().openingMode == OpeningMode::Browse && !edit->textCursor().hasSelection();
    // The whole-page selection is removed again below, so the caret isn't left with everything
    // selected.
    if (all) edit->selectAll();
    const auto font = chooseFont(edit->currentFont());
    if (font) {
        QTextCharFormat f;
        f.setFontFamilies(QStringList{font->family()});
        // Only the Bold and Normal weights carry over from the dialog. The size is set only when
        // the font gives one in points; pointSizeF() is not positive otherwise.
        f.setFontWeight(font->bold() ? QFont::Bold : QFont::Normal);
        f.setFontItalic(font->italic());
        f.setFontUnderline(font->underline());
        f.setFontStrikeOut(font->strikeOut());
        if (font->pointSizeF() > 0) f.setFontPointSize(font->pointSizeF());
        edit->mergeCurrentCharFormat(f);
    }
    if (all) {
        QTextCursor c = edit->textCursor();
        c.clearSelection();
        edit->setTextCursor(c);
    }
    edit->setFocus();
    updateFormattingState();
}

void PageEditor::colourDialog() {
    if (!richEditable() || !chooseColour) return;
    QTextEdit* edit = m_window.richEdit();
    const auto colour = chooseColour(edit->textColor());
    if (!colour) return;
    // The four link colours are not the author's to give.
    const Rgb rgb =
        authorColour(Rgb{uint8_t(colour->red()), uint8_t(colour->green()), uint8_t(colour->blue())});
    edit->setTextColor(QColor(rgb.r, rgb.g, rgb.b));
    edit->setFocus();
}

void PageEditor::insertPicture() {
    if (!richEditable()) return;
    const QString path =
        m_prompts.openFileName(QStringLiteral("导入图片"),
                               QStringLiteral("All (*.bmp,*.jpg,*.gif)|*.bmp;*.jpg;*.gif|BMP位图 "
                                              "(*.bmp)|*.BMP|JPEG图 (*.jpg)|*.jpg|GIF图 (*.gif)|*.gif"),
                               defaultFolder());
    if (!path.isEmpty()) insertPictureFile(path);
}

// Returns false when the user declines scaling, or when the picture can't be read or split.
// Example: an 8000×6000 picture is offered at 4000×3000.
bool PageEditor::insertPictureFile(const QString& path) {
    if (!richEditable()) return false;
    // A picture larger than a page shows is offered scaled down: decoded at
    // full size it may pass the reader's memory limit, and stored as a
    // bitmap it would make the page hundreds of megabytes.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // An invalid size means the reader couldn't tell it in advance; the picture is then read at
    // full size without asking.
    if (size.isValid() && (size.width() > kLargestPicture || size.height() > kLargestPicture)) {
        const QSize fitted = size.scaled(kLargestPicture, kLargestPicture, Qt::KeepAspectRatio);
        const auto answer = m_prompts.ask(
            kNotice,
            QStringLiteral("图片太大（%1×%2像素），要缩小到%3×%4像素后插入吗?")
                .arg(size.width())
                .arg(size.height())
                .arg(fitted.width())
                .arg(fitted.height()),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return false;
        reader.setScaledSize(fitted);
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        m_prompts.showNotice(kNotice, QStringLiteral("不能读取图片文件!"));
        return false;
    }
    // As a device-independent bitmap: the header-and-colour-table block,
    // then the pixels, as the rich text the editor takes.
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // Converted to one pixel format before saving, so every source picture yields the same kind of
    // BMP.
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
    Bytes header, pixels;
    // Splits the saved BMP into its header block and its pixel bytes. A failure gets the same
    // notice as an unreadable file.
    if (!splitBmpFile(
            ByteView(reinterpret_cast<const uint8_t*>(bmp.constData()), static_cast<size_t>(bmp.size())),
            header, pixels)) {
        m_prompts.showNotice(kNotice, QStringLiteral("不能读取图片文件!"));
        return false;
    }
    // The picture is built as rich text and parsed, then inserted at the caret like any other rich
    // content.
    const RichDocument picture = parseRtf(insertedPictureRtf(header, pixels));
    QTextEdit* edit = m_window.richEdit();
    QTextCursor cursor = edit->textCursor();
    cursor.removeSelectedText();
    // Text typed after the picture goes on in the text's format, not in the
    // picture's (which names no font).
    const QTextCharFormat textFormat = edit->currentCharFormat();
    // Taken after the selection is removed and before inserting, so start..cursor.position()
    // covers exactly the inserted picture.
    const int start = cursor.position();
    insertRichDocument(cursor, picture);
    // The picture itself takes the text's font as well, so text typed after
    // it wherever the caret comes from continues in that font and the page
    // gains no nameless font.
    QTextCursor inserted(edit->document());
    inserted.setPosition(start);
    inserted.setPosition(cursor.position(), QTextCursor::KeepAnchor);
    QTextCharFormat font;
    font.setFont(textFormat.font(), QTextCharFormat::FontPropertiesAll);
    inserted.mergeCharFormat(font);
    cursor.clearSelection();
    edit->setTextCursor(cursor);
    edit->setCurrentCharFormat(textFormat);
    edit->setFocus();
    return true;
}

// Only pages of kind 0 on a writable document are changed. If the flags already match, no edit is
// made, so choosing the current state adds no undo step.
void PageEditor::setWordWrap(bool on) {
    OpenDocument* doc = m_window.document();
    const int index = currentIndex();
    if (!doc || doc->readOnly() || index < 0 || index >= doc->entryCount()) return;
    CatalogueEntry e = doc->session().catalogue().entry(static_cast<size_t>(index));
    if (e.pageKind != 0) return;
    const auto flags = static_cast<uint8_t>(displayFlagsWithWordWrap(e.displayFlags, on));
    if (flags == e.displayFlags) return;
    e.displayFlags = flags;
    doc->controller().editEntry("自动换行", static_cast<size_t>(index),
                                [&](DocumentSession& s) { s.catalogue().setRecord(static_cast<size_t>(index), e); });
}

// The dialog is created once and reused; it returns nullptr when the page is not editable.
ParagraphDialog* PageEditor::paragraphDialog() {
    if (!richEditable()) return nullptr;
    if (!m_paragraphDialog) {
        m_paragraphDialog = new ParagraphDialog(&m_window.mainWindow());
        connect(m_paragraphDialog, &ParagraphDialog::applyRequested, this, &PageEditor::applyParagraphValues);
        // The six values fill format slots 0 to 5 in this order, and then the settings file is
        // written. If the write fails, a notice is shown; the values stay set in memory.
        connect(m_paragraphDialog, &ParagraphDialog::defaultRequested, this, [this](const ParagraphValues& v) {
            SettingsRecord& s = m_window.settings();
            const int32_t values[] = {v.leftIndent,  v.firstIndent, v.rightIndent,
                                      v.spaceBefore, v.spaceAfter,  v.lineSpacing};
            for (size_t i = 0; i < 6; ++i) s.setFormatValue(i, values[i]);
            try {
                saveSettings(m_window.paths().settingsFile(), s);
            } catch (const std::exception&) {
                m_prompts.showNotice(kNotice, QStringLiteral("设置保存失败!"));
            }
        });
        connect(m_paragraphDialog, &QDialog::finished, this, [this] { m_window.richEdit()->setFocus(); });
    }
    // The dialog opens with the values of the block holding the caret.
    const QTextBlockFormat block = m_window.richEdit()->textCursor().blockFormat();
    m_paragraphDialog->showValues(paragraphValuesOf(paraFormatOfBlock(block)));
    m_paragraphDialog->setModal(true);
    m_paragraphDialog->show();
    return m_paragraphDialog;
}

// Applies to every block from the one holding the selection's start up to and including the one
// holding its end. The edit block makes this one undo step.
void PageEditor::applyParagraphValues(const ParagraphValues& values) {
    if (!richEditable()) return;
    QTextEdit* edit = m_window.richEdit();
    QTextCursor cursor = edit->textCursor();
    QTextDocument* doc = edit->document();
    QTextBlock first = doc->findBlock(cursor.selectionStart());
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    QTextCursor c(doc);
    c.beginEditBlock();
    // b.isValid() ends the loop at the document's end, should last never be reached.
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        ParaFormat p = paraFormatOfBlock(b.blockFormat());
        tavlo::applyParagraphValues(p, values);
        c.setPosition(b.position());
        setParaFormat(c, p);
        if (b == last) break;
    }
    c.endEditBlock();
}

// Only when the rich edit is on show. A path ending in ".rtf", in any case, gets RTF; any other
// path gets the plain text with CRLF line breaks, through textFileBytes.
void PageEditor::exportPage() {
    if (m_window.currentPageWidget() != m_window.richEdit()) return;
    const QString path =
        m_prompts.saveFileName(QStringLiteral("导出文档"),
                               QStringLiteral("文本文件(*.txt)|*.TXT|RTF文件(*.rtf)|*.RTF"), defaultFolder());
    if (path.isEmpty()) return;
    std::string bytes;
    if (path.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive)) {
        bytes = rtfOf(m_window.richEdit()->document());
    } else {
        QString text = m_window.richEdit()->toPlainText();
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        bytes = textFileBytes(text);
    }
    try {
        // A failed write shows a notice; the page itself is untouched.
        writeFileAtomic(pathFromUtf8(path.toStdString()),
                        ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    } catch (const std::exception&) {
        m_prompts.showNotice(kNotice, QStringLiteral("文件保存失败!"));
    }
}

// Tidying works on the GBK text with CRLF breaks through datazl, then replaces the whole document
// with the result. Text GBK can't hold stops the tidy before anything changes.
void PageEditor::tidyPage() {
    if (!richEditable()) return;
    if (m_prompts.ask(kNotice, QStringLiteral("是否删除文档硬回车和空格？"),
                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QTextEdit* edit = m_window.richEdit();
    QString text = edit->toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    std::string gbkText;
    try {
        gbkText = utf8ToGbkChecked(text.toStdString());
    } catch (const GbkUnrepresentable& e) {
        // Tidying works on GBK text; the page is left as it is rather than changed.
        m_prompts.showNotice(kNotice, QString::fromStdString(e.messageFor("文档")));
        return;
    }
    const std::string tidy = datazl(gbkText);
    QString out = QString::fromStdString(gbkToUtf8(tidy));
    // Back to "\n", so the editor makes paragraphs rather than keeping stray "\r" characters.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor c = edit->textCursor();
    c.select(QTextCursor::Document);
    c.insertText(out);
}

// Saves a dirty page first, ignoring whether that works, then empties the editor and clears its
// flag so the blank editor isn't treated as dirty.
void PageEditor::blankEditor() {
    if (isPageDirty()) savePage(currentIndex());
    m_window.richEdit()->clear();
    m_window.richEdit()->document()->setModified(false);
}

// Returns false, so the event still reaches the main window; activation only triggers
// checkOutsideEdit.
bool PageEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window.mainWindow() && event->type() == QEvent::WindowActivate) checkOutsideEdit();
    return false;
}

}  // namespace tavlo
