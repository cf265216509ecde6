/*
 * Replaces the main window's system frame with a picture frame. apply() asks load() to unpack a
 * skin from the program's skin pack into a scratch folder and read its position list and its
 * bitmaps, then install() creates or reuses one label per piece plus a caption label, makes the
 * window frameless and lays the frame out; uninstall() deletes them and restores the saved margins
 * and the system frame. The event filter on the main window lays the frame out again on every
 * resize and copies title changes into the caption. The filter on the pieces turns presses into
 * system moves or resizes, and turns releases into the caption buttons.
 */
#include "window_skin.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>

#include "common/file_io.h"
#include "package/shipped_data.h"
#include "qt_text.h"
#include "settings/line_file.h"
#include "window_parts.h"

namespace tavlo {

namespace {

// File-name suffixes by piece index, in SkinPiece order: skin 3's first piece is "31.bmp" and its
// last is "3b.bmp".
const char* const kPictureSuffixes[SkinPieceCount] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "a", "b"};

// Pressing these pieces moves the window, and double-clicking them maximises or restores it, just
// as the caption label does.
bool isCaptionPiece(int piece) {
    return piece == TopLeft || piece == TopEdge || piece == ButtonPanel;
}

// The window edges a frame piece resizes.
Qt::Edges resizeEdges(int piece) {
    switch (piece) {
        case LeftEdge:
            return Qt::LeftEdge;
        case RightEdge:
            return Qt::RightEdge;
        case BottomEdge:
            return Qt::BottomEdge;
        case BottomLeft:
            return Qt::LeftEdge | Qt::BottomEdge;
        case BottomRight:
            return Qt::RightEdge | Qt::BottomEdge;
        // Every other piece resizes nothing, so pressing it starts no resize.
        default:
            return {};
    }
}

// Each cursor matches the edges resizeEdges() gives the same piece; for example, BottomLeft gets
// the diagonal that runs from bottom left to top right.
Qt::CursorShape resizeCursor(int piece) {
    switch (piece) {
        case LeftEdge:
        case RightEdge:
            return Qt::SizeHorCursor;
        case BottomEdge:
            return Qt::SizeVerCursor;
        case BottomLeft:
            return Qt::SizeBDiagCursor;
        case BottomRight:
            return Qt::SizeFDiagCursor;
        default:
            return Qt::ArrowCursor;
    }
}

QRect toRect(const SkinRect& r) {
    return QRect(r.x, r.y, r.width, r.height);
}

}  // namespace

// There are six names for numbers 0 to kSkinCount. Any number outside that range gives an empty
// string rather than reading past the table.
QString WindowSkin::skinName(int number) {
    static const char* const names[] = {"无皮肤", "木质皮肤", "苹果皮肤", "金属皮肤", "淡蓝皮肤", "MM皮肤"};
    return number >= 0 && number <= kSkinCount ? QString::fromUtf8(names[number]) : QString();
}

// The skin object is a child of the main window. The choice list path is fixed here, so a later
// move of the workspace does not change where the choice is kept.
WindowSkin::WindowSkin(WindowParts& window, MessageSink& notices)
    : QObject(&window.mainWindow()),
      m_window(window),
      m_notices(notices),
      m_program(QCoreApplication::applicationFilePath()),
      m_choiceList(window.workspace().pageOptionsList()) {
    QMainWindow& main = window.mainWindow();
    m_menu = new QMenu(QStringLiteral("皮肤设置(&P)"), &main);
    m_menu->setObjectName(QStringLiteral("skinMenu"));
    auto* group = new QActionGroup(m_menu);
    // Builds six exclusive, checkable items. Each one calls apply() with remember set, so a choice
    // made in the menu is written to the list.
    for (int number = 0; number <= kSkinCount; ++number) {
        QAction* item = m_menu->addAction(skinName(number));
        item->setCheckable(true);
        item->setActionGroup(group);
        connect(item, &QAction::triggered, this, [this, number] { apply(number); });
        m_items[number] = item;
        if (number == 0) m_menu->addSeparator();
    }
    // No skin is installed yet, so "none" starts checked.
    m_items[0]->setChecked(true);
    if (QAction* entry = window.actions().action(act::SettingsSkin)) {
        entry->setMenu(m_menu);
        entry->setEnabled(true);
    }
    // The main window's resize and title-change events reach eventFilter() through this filter.
    main.installEventFilter(this);
}

WindowSkin::~WindowSkin() = default;

// Reads line kChoiceLine of the list. A line of "3" gives 3, while "3 4", "7" or an unreadable
// line gives 0.
int WindowSkin::storedChoice() const {
    const LineFileResult line = readLine(m_choiceList, kChoiceLine);
    if (!line.ok()) return 0;
    const std::vector<int> numbers = skinLayoutNumbers(line.line);
    if (numbers.size() != 1 || numbers[0] > kSkinCount) return 0;
    return numbers[0];
}

// Nothing is written back, because the choice came from the list. A stored 0 leaves the window as
// it already is.
void WindowSkin::applyStored() {
    const int stored = storedChoice();
    if (stored > 0) apply(stored, false);
}

// The document's skin is marked so that restoreUserSkin() knows to put the user's choice back. A
// number of 0 or less changes nothing.
void WindowSkin::applyDocumentSkin(int number) {
    if (number <= 0) return;
    m_documentSkin = true;
    apply(number, false);
}

void WindowSkin::restoreUserSkin() {
    if (!m_documentSkin) return;
    m_documentSkin = false;
    apply(storedChoice(), false);
}

// Any number out of range falls back to 0, which removes the skin. A user's choice ends any
// document skin that was showing.
bool WindowSkin::apply(int number, bool remember) {
    if (number < 0 || number > kSkinCount) number = 0;
    if (remember) m_documentSkin = false;
    // Skin 0 skips loading. It goes through the same uninstall path as a skin that fails to load.
    const std::optional<Pictures> pictures = number > 0 ? load(number) : std::nullopt;
    if (pictures) {
        install(*pictures);
        m_current = number;
    } else {
        uninstall();
    }
    // After a failed load, uninstall() has set m_current to 0, so the menu shows "none" and that 0
    // is what gets stored.
    checkMenuItem(m_current);
    // What the window wears is kept: a skin that cannot be read is not
    // tried again at every start.
    if (remember) {
        const LineFileResult written = replaceLine(m_choiceList, kChoiceLine, std::to_string(m_current));
        if (!written.ok()) m_window.messages().post(written.code);
    }
    // The method returns false only when a real skin was asked for and could not be read.
    if (number > 0 && !pictures) {
        m_notices.showNotice(QStringLiteral("提示"), QStringLiteral("无法读取“") + skinName(number) +
                                                         QStringLiteral("”，窗口恢复为无皮肤。"));
        return false;
    }
    return true;
}

void WindowSkin::checkMenuItem(int number) {
    if (m_items[number]) m_items[number]->setChecked(true);
}

// Returns nullopt when the scratch folder cannot be made, when the pack cannot be unpacked or
// read, when the position list does not parse, or when any of the pieces does not load.
std::optional<WindowSkin::Pictures> WindowSkin::load(int number) {
    // A folder of our own in the run directory: the skin unpacks into a
    // folder named by its number, which must not meet anything else there.
    const OpenDocument* doc = m_window.document();
    // The document's run directory is used when there is one. Otherwise the workspace root is
    // used.
    const fs::path base = doc && !doc->run().dir.empty() ? doc->run().dir : m_window.workspace().root();
    std::error_code ec;
    fs::create_directories(base, ec);
    // It goes when this returns; the pictures stay loaded.
    QTemporaryDir scratch(qpath(base / "skin-XXXXXX"));
    if (!scratch.isValid()) return std::nullopt;
    try {
        // Unpacks skin `number` from the program file into the scratch folder, and gives back the
        // folder that holds its files.
        const fs::path folder = getpfpicture(fspath(m_program), number, fspath(scratch.path()));
        const std::string n = std::to_string(number);
        // The position list is named by the skin number, for example "2.txt" for skin 2.
        const Bytes list = readFile(folder / (n + ".txt"));
        const auto numbers =
            parseSkinLayout(std::string_view(reinterpret_cast<const char*>(list.data()), list.size()));
        if (!numbers) return std::nullopt;
        Pictures out;
        out.numbers = *numbers;
        for (int i = 0; i < SkinPieceCount; ++i) {
            out.pieces[i].load(qpath(folder / (n + kPictureSuffixes[i] + ".bmp")));
            // A skin with even one missing or unreadable bitmap is refused as a whole, so no frame
            // is ever drawn in part.
            if (out.pieces[i].isNull()) return std::nullopt;
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The labels are created only the first time and reused when switching from one skin to another.
// Only their pixmaps, sizes and the caption colour change.
void WindowSkin::install(const Pictures& pictures) {
    QMainWindow& main = m_window.mainWindow();
    // The margins are saved only while no skin is installed, so switching between skins keeps the
    // margins the window had without one.
    if (!m_pieces[TopLeft]) m_plainMargins = main.contentsMargins();
    for (int i = 0; i < SkinPieceCount; ++i) {
        if (!m_pieces[i]) {
            m_pieces[i] = new QLabel(&main);
            m_pieces[i]->setObjectName(QStringLiteral("skinPiece") +
                                       QString::fromLatin1(kPictureSuffixes[i]));
            // Scaled contents let a piece stretch to whatever rectangle relayout() gives it.
            m_pieces[i]->setScaledContents(true);
            m_pieces[i]->installEventFilter(this);
            m_pieces[i]->setCursor(resizeCursor(i));
        }
        m_pieces[i]->setPixmap(pictures.pieces[i]);
        // The natural bitmap sizes are what layoutSkinFrame() places and stretches the pieces
        // from.
        m_sizes[i] = {pictures.pieces[i].width(), pictures.pieces[i].height()};
    }
    m_pieces[MinimiseButton]->setToolTip(QStringLiteral("最小化"));
    m_pieces[MaximiseButton]->setToolTip(QStringLiteral("最大化"));
    m_pieces[CloseButton]->setToolTip(QStringLiteral("关闭"));
    if (!m_caption) {
        m_caption = new QLabel(&main);
        m_caption->setObjectName(QStringLiteral("skinCaption"));
        m_caption->setAttribute(Qt::WA_TranslucentBackground);
        m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_caption->installEventFilter(this);
        QFont font = m_caption->font();
        font.setBold(true);
        m_caption->setFont(font);
    }
    // The caption's text colour comes from the skin's position list.
    m_numbers = pictures.numbers;
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText,
                     QColor(m_numbers.captionRed, m_numbers.captionGreen, m_numbers.captionBlue));
    m_caption->setPalette(palette);
    m_caption->setText(main.windowTitle());
    setFrameless(true);
    relayout();
    // Every piece is raised, then the caption, then the three buttons. Later raises end up on top,
    // so the buttons sit above the panel they overlap.
    for (QLabel* piece : m_pieces) piece->show();
    m_caption->show();
    // Edges first, then the panel and its buttons on top.
    for (QLabel* piece : m_pieces) piece->raise();
    m_caption->raise();
    for (SkinPiece p : {MinimiseButton, MaximiseButton, CloseButton}) m_pieces[p]->raise();
}

// m_current is reset even when nothing is installed, so a failed first load still reads as "no
// skin".
void WindowSkin::uninstall() {
    m_current = 0;
    // m_pieces[TopLeft] serves as the mark that a skin is installed, here and in install(),
    // relayout() and eventFilter().
    if (!m_pieces[TopLeft]) return;
    for (QPointer<QLabel>& piece : m_pieces) {
        delete piece.data();
        piece = nullptr;
    }
    delete m_caption.data();
    m_caption = nullptr;
    m_window.mainWindow().setContentsMargins(m_plainMargins);
    setFrameless(false);
}

// Leaving early when the flag already matches avoids hiding and showing the window for no reason.
void WindowSkin::setFrameless(bool on) {
    QMainWindow& main = m_window.mainWindow();
    if (main.windowFlags().testFlag(Qt::FramelessWindowHint) == on) return;
    // Changing the flags hides a shown window.
    const bool visible = main.isVisible();
    main.setWindowFlag(Qt::FramelessWindowHint, on);
    if (visible) main.show();
}

// Places every piece and the caption for the current window size. The contents margins then keep
// the central widget inside the skin's page area.
void WindowSkin::relayout() {
    if (!m_pieces[TopLeft]) return;
    QMainWindow& main = m_window.mainWindow();
    const SkinFrameLayout layout = layoutSkinFrame(main.width(), main.height(), m_sizes, m_numbers);
    for (int i = 0; i < SkinPieceCount; ++i) m_pieces[i]->setGeometry(toRect(layout.pieces[i]));
    m_caption->setGeometry(toRect(layout.caption));
    const SkinRect& page = layout.page;
    // For example, in an 800×600 window with page.x 5, page.y 30, page.right() 795 and
    // page.bottom() 590, the margins become 5, 30, 5 and 10. A negative result is clamped to 0.
    main.setContentsMargins(page.x, page.y, std::max(main.width() - page.right(), 0),
                            std::max(main.height() - page.bottom(), 0));
}

// Events on the main window are only watched and never consumed. Mouse events on skin labels are
// consumed while a skin is installed.
bool WindowSkin::eventFilter(QObject* watched, QEvent* event) {
    QMainWindow& main = m_window.mainWindow();
    if (watched == &main) {
        if (event->type() == QEvent::Resize) relayout();
        if (event->type() == QEvent::WindowTitleChange && m_caption) m_caption->setText(main.windowTitle());
        return false;
    }
    auto* label = qobject_cast<QLabel*>(watched);
    // Labels that are not part of the frame, or any event arriving after the skin is removed, pass
    // through untouched.
    if (!label || !m_pieces[TopLeft]) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            pressed(label, static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            released(label, static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonDblClick:
            // For the caption label, find() runs off the end and gives SkinPieceCount. That index
            // is no caption piece, which is why the caption is tested separately.
            if (label == m_caption ||
                isCaptionPiece(static_cast<int>(std::find(m_pieces.begin(), m_pieces.end(), label) -
                                                m_pieces.begin()))) {
                main.isMaximized() ? main.showNormal() : main.showMaximized();
                return true;
            }
            return false;
        default:
            return false;
    }
}

// Acts only on the left button, and needs a native window handle. Buttons and pieces with no edges
// do nothing on press; their work happens on release.
void WindowSkin::pressed(QLabel* which, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QWindow* handle = m_window.mainWindow().windowHandle();
    if (!handle) return;
    const int piece = static_cast<int>(std::find(m_pieces.begin(), m_pieces.end(), which) - m_pieces.begin());
    // The frame moves and sizes the window as the system frame did.
    if (which == m_caption || isCaptionPiece(piece)) {
        handle->startSystemMove();
    } else if (const Qt::Edges edges = resizeEdges(piece); edges && !m_window.mainWindow().isMaximized()) {
        handle->startSystemResize(edges);
    }
}

void WindowSkin::released(QLabel* which, QMouseEvent* event) {
    // A release outside the label cancels the click, so pressing a button and dragging off it does
    // nothing.
    if (event->button() != Qt::LeftButton || !which->rect().contains(event->position().toPoint())) return;
    QMainWindow& main = m_window.mainWindow();
    if (which == m_pieces[MinimiseButton]) {
        main.showMinimized();
    } else if (which == m_pieces[MaximiseButton]) {
        main.isMaximized() ? main.showNormal() : main.showMaximized();
    } else if (which == m_pieces[CloseButton]) {
        // Queued: closing may end the program while the event is delivered.
        QMetaObject::invokeMethod(&main, &QWidget::close, Qt::QueuedConnection);
    }
}

}  // namespace tavlo
