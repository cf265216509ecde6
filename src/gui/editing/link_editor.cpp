#include "link_editor.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "common/gbk.h"
#include "richtext/link_list.h"
#include "tform1.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
constexpr int kForwardLimit = 500;
constexpr int kBackwardLimit = 1000;

std::string gbkOf(const QString& s) {
    return utf8ToGbk(s.toStdString());
}
QString fromGbk(const std::string& s) {
    return QString::fromStdString(gbkToUtf8(s));
}

bool isBreak(QChar c) {
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\n') ||
           c == QChar(QChar::Null);
}

// The colour of the character at position; nullopt for automatic colour.
std::optional<Rgb> colourAt(QTextDocument* doc, int position) {
    if (position < 0 || position + 1 >= doc->characterCount()) return std::nullopt;
    QTextCursor c(doc);
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    if (!f.hasProperty(QTextFormat::ForegroundBrush)) return std::nullopt;
    const QColor q = f.foreground().color();
    return Rgb{uint8_t(q.red()), uint8_t(q.green()), uint8_t(q.blue())};
}

QTextCharFormat linkFormat(int kind, bool underline) {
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

LinkEditor::LinkEditor(TForm1& window, UserPrompts& prompts, ShellService& shell, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts), m_shell(shell) {
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    programFolder = QCoreApplication::applicationDirPath();
    buildPanel();
    connect(&m_window, &TForm1::pageShown, this, &LinkEditor::onPageShown);
    connect(&m_window, &TForm1::documentOpened, this, [this] { onPageShown(m_window.currentEntry()); });
    edit()->viewport()->installEventFilter(this);
    edit()->viewport()->setMouseTracking(true);

    // The link button of the formatting bar and "超链接(&K)".
    if (auto* button = m_window.findChild<QToolButton*>(QStringLiteral("SpeedButton15"))) {
        button->setEnabled(true);
        connect(button, &QToolButton::clicked, this, [this] { showEditor(); });
    }
    if (QAction* a = m_window.actions().action(QStringLiteral("page.link"))) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this] { showEditor(); });
    }
    // "关闭超链接(&Q)": no hand cursor and no jumps until switched on again.
    m_linksOff = m_window.actions().addAction(QStringLiteral("links.off"), QStringLiteral("关闭超链接(&Q)"));
    m_linksOff->setCheckable(true);
    for (QAction* top : m_window.menuBar()->actions())
        if (top->menu() && top->text() == QStringLiteral("文档(&D)")) top->menu()->addAction(m_linksOff);
    // "插入超链接(&I)" in the text's context menu.
    if (auto* menu = m_window.findChild<QMenu*>(QStringLiteral("PopupMenu2"))) {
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

QTextEdit* LinkEditor::edit() const {
    return m_window.richEdit();
}

bool LinkEditor::editable() const {
    const OpenDocument* doc = m_window.document();
    return doc && !doc->readOnly() && !edit()->isReadOnly() && m_window.currentPageWidget() == edit();
}

void LinkEditor::buildPanel() {
    m_panel = new QDialog(&m_window);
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
    const QString captions[3] = {QStringLiteral("文书内目录超链接"), QStringLiteral("因特网超链接"),
                                 QStringLiteral("外部文件超链接")};
    auto* kinds = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_kinds[i] = new QRadioButton(captions[i], m_panel);
        kinds->addWidget(m_kinds[i]);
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
    if (kind < 1 || kind > 3) kind = 1;
    m_kinds[kind - 1]->setChecked(true);
    m_browse->setEnabled(kind == 3);
}

int LinkEditor::kind() const {
    for (int i = 0; i < 3; ++i)
        if (m_kinds[i]->isChecked()) return i + 1;
    return 1;
}

void LinkEditor::onPageShown(int index) {
    m_links.clear();
    hideEditor();
    OpenDocument* doc = m_window.document();
    if (!doc || index < 0 || index >= doc->entryCount()) return;
    const CatalogueEntry& e = doc->session().catalogue().entry(static_cast<size_t>(index));
    if (e.pageKind != 0 || e.linkLength <= 0) return;
    try {
        const Bytes links = doc->session().readLinks(static_cast<size_t>(index));
        m_links.assign(links.begin(), links.end());
    } catch (const std::exception&) {
        // A damaged link block: the page shows without its link targets.
        m_links.clear();
    }
}

bool LinkEditor::showEditor() {
    if (!editable()) return false;
    const QTextCursor cursor = edit()->textCursor();
    if (!cursor.hasSelection()) return false;
    const QString anchor = cursor.selectedText().trimmed();
    const auto target = findLinkTarget(m_links, trimGbk(gbkOf(anchor)));
    if (target) {
        m_target->setText(fromGbk(*target));
        const int k = linkKindOfColour(colourAt(edit()->document(), cursor.selectionStart()));
        setKind(k >= 1 && k <= 3 ? k : 1);
    } else {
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
    if (!editable()) {
        hideEditor();
        return;
    }
    QTextCursor cursor = edit()->textCursor();
    const std::string anchor = trimGbk(gbkOf(cursor.selectedText()));
    const std::string target = trimGbk(gbkOf(m_target->text()));
    if (anchor != target) {
        const auto stored = storeLink(m_links, anchor, target);
        if (!stored) {
            m_prompts.showNotice(kNotice, QStringLiteral("链接地址太长!"));
            return;
        }
        m_links = *stored;
    }
    cursor.beginEditBlock();
    if (!target.empty()) {
        const int end = cursor.selectionEnd();
        cursor.mergeCharFormat(linkFormat(kind(), !m_noUnderline->isChecked()));
        // A blank after an anchor that ends its line keeps typing outside the link.
        const QChar after = edit()->document()->characterAt(end);
        if (end + 1 >= edit()->document()->characterCount() || isBreak(after)) {
            QTextCursor blank(edit()->document());
            blank.setPosition(end);
            QTextCharFormat plain = blank.charFormat();
            plain.setForeground(QColor(Qt::black));
            plain.setFontUnderline(false);
            blank.insertText(QStringLiteral(" "), plain);
        }
        if (m_links.empty()) m_links = std::string(kHasLinkEditor);
    } else {
        QTextCharFormat plain;
        plain.setForeground(QColor(Qt::black));
        plain.setFontUnderline(false);
        cursor.mergeCharFormat(plain);
    }
    cursor.endEditBlock();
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
    cursor.removeSelectedText();
    cursor.insertText(QStringLiteral(" "), plain);
    cursor.insertText(caption, linkFormat(1, !m_noUnderline->isChecked()));
    cursor.insertText(QStringLiteral(" "), plain);
    cursor.endEditBlock();
    edit()->setTextCursor(cursor);
    if (m_links.empty()) m_links = std::string(kHasLinkInsert);
}

int LinkEditor::linkKindAt(int position) const {
    QTextDocument* doc = edit()->document();
    // Text at the very start is never a link ("!!!isfristlink!!!").
    if (position <= 0 || position + 1 >= doc->characterCount() || isBreak(doc->characterAt(position)))
        return 0;
    return linkKindOfColour(colourAt(doc, position));
}

QString LinkEditor::anchorAt(int position) const {
    QTextDocument* doc = edit()->document();
    const auto colour = colourAt(doc, position);
    int start = position;
    for (int n = 0; n < kBackwardLimit && start > 0; ++n) {
        if (isBreak(doc->characterAt(start - 1)) || colourAt(doc, start - 1) != colour) break;
        --start;
    }
    int end = position;
    const int last = doc->characterCount() - 1;
    for (int n = 0; n < kForwardLimit && end < last; ++n) {
        if (isBreak(doc->characterAt(end)) || colourAt(doc, end) != colour) break;
        ++end;
    }
    QTextCursor c(doc);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    return c.selectedText().trimmed();
}

bool LinkEditor::followAt(int position) {
    const int kind = linkKindAt(position);
    if (kind == 0) return false;
    const QString anchor = anchorAt(position);
    if (anchor.isEmpty()) return false;
    const auto stored = findLinkTarget(m_links, trimGbk(gbkOf(anchor)));
    // A record that cannot be read has an empty target: nothing happens.
    if (stored && stored->empty()) return false;
    const QString target = stored ? fromGbk(*stored) : anchor;
    if (kind == 3)
        openFile(target);
    else if (kind == 2)
        openInternet(target);
    else
        gosuplink(target, anchor, kind);
    return true;
}

void LinkEditor::gosuplink(const QString& rawTarget, const QString& anchor, int kind) {
    QString target = rawTarget;
    if (target.contains(QLatin1String("//"))) target = target.mid(2).chopped(target.size() > 2 ? 1 : 0);
    // Annotations live in the document's note text, which the viewer shows.
    if (target.startsWith(QLatin1String("zs")) || kind == 4) return;
    OpenDocument* doc = m_window.document();
    if (!doc) return;
    const int count = doc->entryCount();
    const int current = m_window.currentEntry();
    int destination = count;
    if (const auto found = m_window.catalogue()->findByName(target)) destination = *found;
    if (target == anchor) {
        const QString word = anchor.trimmed();
        const QString lower = word.toLower();
        if (lower == QLatin1String("--webbot-prev--") || word == QStringLiteral("前一页") ||
            word == QStringLiteral("上一页"))
            destination = current - 1;
        else if (lower == QLatin1String("--webbot-next--") || word == QStringLiteral("后一页") ||
                 word == QStringLiteral("下一页"))
            destination = current + 1;
        else if (word == QStringLiteral("首页"))
            destination = 0;
    }
    if (destination >= 0 && destination < count && destination != current) m_window.selectEntry(destination);
}

void LinkEditor::openInternet(const QString& address) {
    const QString a = address.trimmed();
    if (a.isEmpty() || !openUrl) return;
    if (a.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        openUrl(QUrl(a));
        return;
    }
    if (a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        a.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        openUrl(QUrl(
            a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ? a : QStringLiteral("http://") + a));
        return;
    }
    openUrl(QUrl::fromUserInput(a));
}

void LinkEditor::openFile(const QString& rawTarget) {
    QString target = rawTarget;
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString inProgram = programFolder + QLatin1Char('/') + target;
    if (QFileInfo::exists(target)) {
        if (m_shell.openWithDefaultApplication(QFileInfo(target).absoluteFilePath())) return;
        if (QFileInfo::exists(inProgram) && m_shell.openWithDefaultApplication(inProgram)) return;
        m_prompts.showNotice(kNotice,
                             QStringLiteral("不存在文件") + rawTarget + QStringLiteral("\r或不存在打开程序"));
        return;
    }
    const QString byName = programFolder + QLatin1Char('/') + QFileInfo(target).fileName();
    for (const QString& candidate : {inProgram, byName}) {
        if (QFileInfo::exists(candidate)) {
            m_shell.openWithDefaultApplication(candidate);
            return;
        }
    }
    m_prompts.showNotice(kNotice, QStringLiteral("不存在文件") + rawTarget);
}

int LinkEditor::linkPositionAt(const QPoint& viewportPos) const {
    // The caret nearest the point lies before or after the character under it.
    const int caret = edit()->cursorForPosition(viewportPos).position();
    if (linkKindAt(caret) > 0) return caret;
    if (caret > 0 && linkKindAt(caret - 1) > 0) return caret - 1;
    return -1;
}

bool LinkEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit()->viewport()) return false;
    if (linksOff()) {
        if (event->type() == QEvent::MouseMove &&
            edit()->viewport()->cursor().shape() == Qt::PointingHandCursor)
            edit()->viewport()->setCursor(edit()->isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor);
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() != Qt::NoButton) return false;
        const bool onLink = linkPositionAt(me->position().toPoint()) >= 0;
        edit()->viewport()->setCursor(onLink ? Qt::PointingHandCursor
                                             : (edit()->isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor));
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || edit()->textCursor().hasSelection()) return false;
        const int position = linkPositionAt(me->position().toPoint());
        // Followed after the click is done with, since a jump replaces the text.
        if (position >= 0) QTimer::singleShot(0, this, [this, position] { followAt(position); });
    }
    return false;
}

}  // namespace tavlo
