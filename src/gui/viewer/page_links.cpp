/*
 * Finds links in the rich-text page and acts on them. A link is a run of text in a reserved
 * colour, bounded by breaks and colour changes. Its anchor text is looked up in the page's link
 * list, read from the entry's link block when the page is shown, to get a target. The link kind
 * then chooses an outside file, an Internet address, a note or an entry jump. A viewport event
 * filter sets the hand pointer on moves and follows links on release. Plain-text web addresses are
 * marked after a short delay.
 */
#include "page_links.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "common/gbk.h"
#include "qt_text.h"
#include "richtext/link_list.h"
#include "window_parts.h"
#include "open_document.h"
#include "action_registry.h"
#include "catalogue_model.h"
#include "text_addresses.h"
#include "web_page_address.h"
#include "web_page_links.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// These are the step bounds for growing an anchor from the clicked character: 500 steps forward
// and 1000 back.
constexpr int kForwardLimit = 500;
constexpr int kBackwardLimit = 1000;
constexpr int kMarkDelayMs = 250;
// Names longer than this are cut short in the not-found notice and end with an ellipsis.
constexpr int kShownNameLimit = 60;

std::string gbkOf(const QString& s) {
    return utf8ToGbk(s.toStdString());
}

}  // namespace

bool isTextBreak(QChar c) {
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\n') ||
           c == QChar(QChar::Null);
}

// Selects one character from position, so charFormat gives that character's format. A position at
// or after characterCount() - 1, which is the final paragraph mark, gives nullopt, as does a
// character with no explicit foreground.
std::optional<Rgb> textColourAt(QTextDocument* doc, int position) {
    if (position < 0 || position + 1 >= doc->characterCount()) return std::nullopt;
    QTextCursor c(doc);
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    if (!f.hasProperty(QTextFormat::ForegroundBrush)) return std::nullopt;
    const QColor q = f.foreground().color();
    return Rgb{uint8_t(q.red()), uint8_t(q.green()), uint8_t(q.blue())};
}

// The filter goes on the viewport because mouse events arrive there. Mouse tracking is needed so
// moves arrive with no button held, which the hand pointer relies on. documentOpened reuses
// onPageShown for the current entry.
PageLinks::PageLinks(WindowParts& window, UserPrompts& prompts, ShellService& shell, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts), m_shell(shell) {
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    programFolder = QCoreApplication::applicationDirPath();
    connect(&m_window.events(), &WindowEvents::pageShown, this, &PageLinks::onPageShown);
    connect(&m_window.events(), &WindowEvents::documentOpened, this, [this] { onPageShown(m_window.currentEntry()); });
    QWidget* viewport = edit()->viewport();
    m_viewport = viewport;
    viewport->installEventFilter(this);
    viewport->setMouseTracking(true);
    // "关闭超链接(&Q)": no hand cursor and no jumps until switched on again.
    m_linksOff = m_window.actions().addAction(act::LinksOff, QStringLiteral("关闭超链接(&Q)"));
    m_linksOff->setCheckable(true);
    // The action joins only the top-level menu whose text matches exactly; if none matches, it is
    // put in no menu here.
    for (QAction* top : m_window.mainWindow().menuBar()->actions())
        if (top->menu() && top->text() == QStringLiteral("文档(&D)")) top->menu()->addAction(m_linksOff);
    // Addresses written as text are marked again a moment after the text changes.
    m_markTimer = new QTimer(this);
    // The timer is single-shot and every text change restarts it. So after typing, addresses are
    // marked once, 250 ms after the last change.
    m_markTimer->setSingleShot(true);
    m_markTimer->setInterval(kMarkDelayMs);
    connect(m_markTimer, &QTimer::timeout, this, &PageLinks::markAddresses);
    connect(edit(), &QTextEdit::textChanged, m_markTimer, qOverload<>(&QTimer::start));
    // Toggling the action re-marks at once, and while links are off markAddresses leaves no marks
    // at all.
    connect(m_linksOff, &QAction::toggled, this, &PageLinks::markAddresses);
    m_web = new WebPageLinks(m_window, *this, m_prompts, this);
}

QTextEdit* PageLinks::edit() const {
    return m_window.richEdit();
}

// Marks are refreshed first. The list is then cleared, so no document, an out-of-range index or a
// page without links all leave it empty. Only page kind 0 with a positive link length reads the
// link block.
void PageLinks::onPageShown(int index) {
    markAddresses();
    m_links.clear();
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

// The kind comes from the character's colour alone. The final paragraph mark and break characters
// are never links.
int PageLinks::linkKindAt(int position) const {
    QTextDocument* doc = edit()->document();
    // Text at the very start is never a link ("!!!isfristlink!!!").
    if (position <= 0 || position + 1 >= doc->characterCount() || isTextBreak(doc->characterAt(position)))
        return 0;
    return linkKindOfColour(textColourAt(doc, position));
}

// Grows a run outward from position while each neighbour has the same colour and is not a break,
// at most 1000 characters back and 500 forward. For example, in "see Chapter 2 now" with only
// "Chapter 2" in link colour, a click on its "t" yields "Chapter 2". The result is trimmed.
QString PageLinks::anchorAt(int position) const {
    QTextDocument* doc = edit()->document();
    const auto colour = textColourAt(doc, position);
    int start = position;
    for (int n = 0; n < kBackwardLimit && start > 0; ++n) {
        if (isTextBreak(doc->characterAt(start - 1)) || textColourAt(doc, start - 1) != colour) break;
        --start;
    }
    int end = position;
    const int last = doc->characterCount() - 1;
    for (int n = 0; n < kForwardLimit && end < last; ++n) {
        if (isTextBreak(doc->characterAt(end)) || textColourAt(doc, end) != colour) break;
        ++end;
    }
    QTextCursor c(doc);
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    return c.selectedText().trimmed();
}

// The anchor, as trimmed GBK, is looked up in the link list; with no record, the anchor text
// itself is the target. Kind 3 opens a file, kind 2 an Internet address, and any other kind goes
// through gosuplink.
bool PageLinks::followAt(int position) {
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

void PageLinks::gosuplink(const QString& rawTarget, const QString& anchor, int kind) {
    QString target = rawTarget;
    // Any target containing "//" loses its first two characters, and its last one too when the
    // target is longer than two. For example, "//Intro/" becomes "Intro".
    if (target.contains(QLatin1String("//"))) target = target.mid(2).chopped(target.size() > 2 ? 1 : 0);
    // Notes live in the document's notes text: the notes part shows them.
    if (target.startsWith(QLatin1String("zs")) || kind == 4) {
        Q_EMIT noteRequested(anchor);
        return;
    }
    jump(target, anchor, false);
}

void PageLinks::jumpFromWebPage(const QString& name) {
    jump(name, name, true);
}

// An exact catalogue name is tried first. Only in loose mode is each entry name compared through
// linkNameKey, and the first match wins, so the lowest index is taken when keys collide. Returns
// -1 when nothing matches.
int PageLinks::entryNamed(const QString& name, bool loose) const {
    if (const auto found = m_window.catalogue()->findByName(name)) return *found;
    OpenDocument* doc = m_window.document();
    if (!loose || !doc) return -1;
    const QString key = linkNameKey(name);
    for (int i = 0; i < doc->entryCount(); ++i)
        if (linkNameKey(m_window.catalogue()->name(i)) == key) return i;
    return -1;
}

// When the target equals the anchor, meaning the link stored no other target, the previous-, next-
// and first-page words turn the page relative to the current entry. They win even over an entry
// that has that name. A target that is neither a found name nor a page-turn word gives the
// not-found notice.
void PageLinks::jump(const QString& target, const QString& anchor, bool loose) {
    OpenDocument* doc = m_window.document();
    if (!doc) return;
    const int count = doc->entryCount();
    const int current = m_window.currentEntry();
    const int found = entryNamed(target, loose);
    int destination = found >= 0 ? found : count;
    bool pageTurn = false;
    if (target == anchor) {
        const QString word = anchor.trimmed();
        const QString lower = word.toLower();
        pageTurn = true;
        if (lower == QLatin1String("--webbot-prev--") || word == QStringLiteral("前一页") ||
            word == QStringLiteral("上一页"))
            destination = current - 1;
        else if (lower == QLatin1String("--webbot-next--") || word == QStringLiteral("后一页") ||
                 word == QStringLiteral("下一页"))
            destination = current + 1;
        else if (word == QStringLiteral("首页"))
            destination = 0;
        else
            pageTurn = false;
    }
    if (found < 0 && !pageTurn) {
        const QString shown =
            target.size() > kShownNameLimit ? target.left(kShownNameLimit) + QStringLiteral("…") : target;
        m_prompts.showNotice(kNotice, QStringLiteral("文书中没有名为“") + shown + QStringLiteral("”的目录!"));
        return;
    }
    // Before the first or after the last entry: nothing happens.
    if (destination >= 0 && destination < count && destination != current) m_window.selectEntry(destination);
}

void PageLinks::openInternet(const QString& address) {
    const QString a = address.trimmed();
    if (a.isEmpty()) return;
    auto startsWith = [&a](const char* prefix) {
        return a.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
    };
    // A word, not an address: no scheme, no "www.", no host with a dot or a path.
    if (!a.contains(QLatin1String("://")) && !startsWith("www.") && !startsWith("mailto:") &&
        !a.contains(QLatin1Char('.')) && !a.contains(QLatin1Char('/'))) {
        Q_EMIT keywordSearchRequested(a);
        return;
    }
    // With no openUrl set, addresses are dropped, though keyword searches above still go out.
    if (!openUrl) return;
    if (startsWith("mailto:") || startsWith("http://") || startsWith("https://")) {
        openUrl(QUrl(a));
        return;
    }
    if (startsWith("www.")) {
        openUrl(QUrl(QStringLiteral("http://") + a));
        return;
    }
    openUrl(QUrl::fromUserInput(a));
}

QString PageLinks::addressAt(int position) const {
    return webAddressAt(edit()->document(), position);
}

// Marks are extra selections only, so the document is not changed. Each address that
// webAddressesIn finds in a block is offset by the block's start position. Setting an empty list
// while links are off removes earlier marks.
void PageLinks::markAddresses() {
    QList<QTextEdit::ExtraSelection> marks;
    if (!linksOff()) {
        QTextDocument* doc = edit()->document();
        QTextCharFormat look;
        look.setForeground(QColor(0, 0, 255));
        look.setFontUnderline(true);
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (const TextAddress& a : webAddressesIn(block.text())) {
                QTextEdit::ExtraSelection mark;
                mark.cursor = QTextCursor(doc);
                mark.cursor.setPosition(block.position() + a.start);
                mark.cursor.setPosition(block.position() + a.start + a.length, QTextCursor::KeepAnchor);
                mark.format = look;
                marks.append(mark);
            }
        }
    }
    edit()->setExtraSelections(marks);
}

// Backslashes become slashes first. A path that exists is opened as its absolute path; if that
// fails, the same relative path under programFolder is tried. A missing path is looked for under
// programFolder as given, then by file name alone. A notice follows when nothing opens or nothing
// is found.
void PageLinks::openFile(const QString& rawTarget) {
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

// For example, a click on the right half of a link's last character puts the caret after it, so
// caret - 1 is tried next.
int PageLinks::linkPositionAt(const QPoint& viewportPos) const {
    // The caret nearest the point lies before or after the character under it.
    const int caret = edit()->cursorForPosition(viewportPos).position();
    if (linkKindAt(caret) > 0) return caret;
    if (caret > 0 && linkKindAt(caret - 1) > 0) return caret - 1;
    return -1;
}

QString PageLinks::addressUnder(const QPoint& viewportPos) const {
    const int caret = edit()->cursorForPosition(viewportPos).position();
    // The caret lies before or after the character under the point; a
    // point past the end of a line is on no address.
    for (int position : {caret, caret - 1}) {
        if (position < 0) continue;
        const QRect r = edit()->cursorRect([&] {
            QTextCursor c(edit()->document());
            c.setPosition(position);
            return c;
        }());
        // This skips a caret whose rectangle centre lies more than twice the line height sideways
        // from the point.
        if (qAbs(r.center().x() - viewportPos.x()) > r.height() * 2) continue;
        const QString address = addressAt(position);
        if (!address.isEmpty()) return address;
    }
    return {};
}

bool PageLinks::eventFilter(QObject* watched, QEvent* event) {
    // Only mouse moves and releases matter. Everything else is let through
    // untouched: while the window is torn down the viewport still gets
    // events after the actions and the editor are gone.
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) || watched != m_viewport)
        return false;
    if (linksOff()) {
        if (event->type() == QEvent::MouseMove &&
            edit()->viewport()->cursor().shape() == Qt::PointingHandCursor)
            edit()->viewport()->setCursor(edit()->isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor);
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        const auto* me = static_cast<QMouseEvent*>(event);
        // A move with a button held, as when dragging a selection, leaves the pointer unchanged.
        if (me->buttons() != Qt::NoButton) return false;
        const QPoint at = me->position().toPoint();
        const bool onLink = linkPositionAt(at) >= 0 || !addressUnder(at).isEmpty();
        edit()->viewport()->setCursor(onLink ? Qt::PointingHandCursor
                                             : (edit()->isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor));
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        // Only a plain left click counts; a release that ends a selection drag is left alone.
        if (me->button() != Qt::LeftButton || edit()->textCursor().hasSelection()) return false;
        const QPoint at = me->position().toPoint();
        const int position = linkPositionAt(at);
        // Followed after the click is done with, since a jump replaces the text.
        if (position >= 0) {
            // Only the position is captured, and followAt reads the text again when the timer
            // fires.
            QTimer::singleShot(0, this, [this, position] { followAt(position); });
        } else if (const QString address = addressUnder(at); !address.isEmpty()) {
            QTimer::singleShot(0, this, [this, address] { openInternet(address); });
        }
    }
    // Events always pass on, so the editor still handles every move and click.
    return false;
}

}  // namespace tavlo
