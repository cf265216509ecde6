/*
 * Builds and runs the floating tile: a coloured frameless tool window showing one or two lines of
 * text over an optional picture, with a context menu for edit commands, drop modes and showing the
 * main window. Its owner plugs in behaviour through callbacks: a command check, drop handlers for
 * files and for text, and a Yes/No question. The commands themselves leave only as
 * commandRequested. A drop copies its files and text, then is handled later through a queued call
 * to handleDrop, which picks the text or the file path by the current drop mode. m_hidden keeps
 * the window at 1×1 while it is hidden, so setTile can change the text without showing anything.
 */
#include "floating_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>
#include <utility>

#include "common/gbk.h"
#include "qt_text.h"

namespace tavlo {

FloatingTileText floatingTileText(const QString& text) {
    std::string bytes = utf8ToGbk((text.isEmpty() ? QStringLiteral("Tavlo文书") : text).toStdString());
    const size_t n = bytes.size();
    FloatingTileText out;
    // Over 10 bytes the text is split at 2*((n/2)/2) bytes. For n=14, r=3, giving 6 bytes and then
    // 8, width 67; for n=20, r=5, giving 10 and 10, width 75.
    if (n > 10) {
        const size_t r = (n / 2) / 2;
        out.lines = {fromGbk(bytes.substr(0, 2 * r)), fromGbk(bytes.substr(2 * r))};
        out.tileWidth = n <= 16 ? 67 : 75;
    } else {
        out.lines = {fromGbk(bytes)};
        // A single line: up to 8 bytes keeps width 67, while 9 or 10 bytes takes 75.
        out.tileWidth = n < 9 ? 67 : 75;
    }
    return out;
}

QStringList floatingDropOrder(const QStringList& files) {
    QStringList plain;
    QStringList pages;
    // The test is a case-blind substring match anywhere in the path, so ".html" and ".HTM" count
    // as pages too. ["b.HTML","a.txt","c.htm"] gives ["a.txt","b.HTML","c.htm"].
    for (const QString& f : files) (f.toLower().contains(QLatin1String(".htm")) ? pages : plain) << f;
    return plain + pages;
}

FloatingWindow::FloatingWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // This object name is how the tile is found by name.
    setObjectName(QStringLiteral("TForm7"));
    setWindowTitle(QStringLiteral("Tavlo文书"));
    setAutoFillBackground(true);
    QPalette own = palette();
    own.setColor(QPalette::Window, QColor(52, 13, 236));
    setPalette(own);

    m_tile = new QWidget(this);
    m_tile->setObjectName(QStringLiteral("Panel1"));
    m_tile->setAutoFillBackground(true);
    QPalette tile = m_tile->palette();
    tile.setColor(QPalette::Window, QColor(46, 197, 65));
    tile.setColor(QPalette::WindowText, Qt::white);
    m_tile->setPalette(tile);
    // The tile's children pass the mouse through, so a press anywhere drags.
    m_picture = new QLabel(m_tile);
    m_picture->setScaledContents(true);
    // The picture and both labels ignore the mouse, so presses reach this window's mouse handlers
    // and drag the tile from any spot.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_oneLine = new QLabel(m_tile);
    m_twoLines = new QLabel(m_tile);
    for (QLabel* l : {m_oneLine, m_twoLines}) {
        l->setAlignment(Qt::AlignCenter);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = l->font();
        f.setPixelSize(12);
        l->setFont(f);
    }

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("floatingMenu"));
    // The editing commands run in the main window; they are enabled at each
    // right click by what the document allows.
    m_pasteNew = m_menu->addAction(QStringLiteral("新建目录粘贴(&N)"));
    m_pasteInto = m_menu->addAction(QStringLiteral("对象插入粘贴(&I)"));
    m_batchImport = m_menu->addAction(QStringLiteral("批量导入文档(&D)"));
    const std::pair<QAction*, FloatingCommand> commands[] = {{m_pasteNew, FloatingCommand::PasteNew},
                                                             {m_pasteInto, FloatingCommand::PasteInto},
                                                             {m_batchImport, FloatingCommand::BatchImport}};
    for (const auto& [action, command] : commands) {
        // Commands start disabled; updateMenu enables them at each right click.
        action->setEnabled(false);
        // The command is copied into the lambda, so each action emits its own value.
        connect(action, &QAction::triggered, this, [this, command = command] {
            // Checked again: the document may have changed since the click.
            if (m_commandCheck && m_commandCheck(command)) Q_EMIT commandRequested(command);
        });
    }
    m_menu->addSeparator();
    m_fileDrop = m_menu->addAction(QStringLiteral("启用文件拖放"));
    m_textDrop = m_menu->addAction(QStringLiteral("启用文本拖放"));
    for (QAction* mode : {m_fileDrop, m_textDrop}) mode->setCheckable(true);
    // Matches the initial m_dropMode of Text; setDropMode keeps the two marks in step afterwards.
    m_textDrop->setChecked(true);
    connect(m_fileDrop, &QAction::triggered, this, [this] { setDropMode(FloatingDropMode::File); });
    connect(m_textDrop, &QAction::triggered, this, [this] { setDropMode(FloatingDropMode::Text); });
    m_menu->addSeparator();
    QAction* show = m_menu->addAction(QStringLiteral("显示主窗口(&S)"));
    connect(show, &QAction::triggered, this, [this] {
        if (!m_main) return;
        // Maximised, then raised through raiseMainWindow so it also gets focus.
        m_main->showMaximized();
        raiseMainWindow();
    });
    connect(m_menu->addAction(QStringLiteral("关闭悬浮窗(&C)")), &QAction::triggered, this,
            &FloatingWindow::hideTile);
    connect(m_menu->addAction(QStringLiteral("帮助(&H)")), &QAction::triggered, this,
            [this] { Q_EMIT helpRequested(QStringLiteral(" 悬浮窗口")); });
    // The default question is a modal message box; setQuestion can replace it, so a drop can be
    // answered without a dialog.
    m_ask = [this](const QString& question) {
        return QMessageBox::question(this, QStringLiteral("提示"), question,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };

    setAcceptDrops(true);
    // Empty text shows the default word; because m_hidden starts true, the window stays at the 1×1
    // size set below until showTile.
    setTile({});
    // Top right, a little apart from where another instance's tile sits.
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    auto* random = QRandomGenerator::global();
    // bounded(10) gives 0 to 9, so x lies between width−207 and width−180, and y between 15 and
    // 24.
    move(screen.width() - 3 * random->bounded(10) - 180, random->bounded(10) + 15);
    resize(1, 1);
}

void FloatingWindow::setTile(const QString& text, const QString& picturePath) {
    const FloatingTileText shown = floatingTileText(text);
    m_tileWidth = shown.tileWidth;
    m_tile->setGeometry(0, 0, m_tileWidth, kTileHeight);
    const bool two = shown.lines.size() == 2;
    m_oneLine->setVisible(!two);
    m_twoLines->setVisible(two);
    if (two) {
        m_twoLines->setText(shown.lines.join(QLatin1Char('\n')));
        m_twoLines->setGeometry(5, 0, m_tileWidth - 10, kTileHeight);
    } else {
        m_oneLine->setText(shown.lines.front());
        m_oneLine->setGeometry(4, 0, m_tileWidth - 8, kTileHeight);
    }
    // The picture sits centred, 8 pixels smaller than the tile.
    m_picture->setGeometry(4, 4, m_tileWidth - 8, kTileHeight - 8);
    // Lowered so both text labels draw over the picture.
    m_picture->lower();
    // A missing or empty path leaves whatever picture was set before.
    if (!picturePath.isEmpty() && QFileInfo::exists(picturePath)) m_picture->setPixmap(QPixmap(picturePath));
    // While hidden, the new width is only stored; showTile applies it.
    if (!m_hidden) setFixedSize(m_tileWidth, kTileHeight);
}

QString FloatingWindow::tileText() const {
    return m_twoLines->isVisible() ? m_twoLines->text() : m_oneLine->text();
}

void FloatingWindow::showTile() {
    m_hidden = false;
    // The size is fixed again because hideTile shrank the window to 1×1.
    setFixedSize(m_tileWidth, kTileHeight);
    show();
    raise();
}

void FloatingWindow::hideTile() {
    hide();
    // The main window is shown so the program stays reachable once the tile is gone.
    if (m_main) {
        m_main->show();
        raiseMainWindow();
    }
    setFixedSize(1, 1);
    m_hidden = true;
}

void FloatingWindow::raiseMainWindow() {
    if (!m_main) return;
    // Minimising may have hidden it (the tile stood in for it).
    if (m_main->isMinimized() || !m_main->isVisible()) m_main->showNormal();
    m_main->raise();
    m_main->activateWindow();
}

void FloatingWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void FloatingWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void FloatingWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    raiseMainWindow();
    QWidget::mouseDoubleClickEvent(event);
}

void FloatingWindow::contextMenuEvent(QContextMenuEvent* event) {
    // The enabled state is refreshed just before the popup, so it reflects the document as it is
    // now.
    updateMenu();
    m_menu->popup(event->globalPos());
}

void FloatingWindow::updateMenu() {
    for (FloatingCommand command :
         {FloatingCommand::PasteNew, FloatingCommand::PasteInto, FloatingCommand::BatchImport})
        commandAction(command)->setEnabled(m_commandCheck && m_commandCheck(command));
}

QAction* FloatingWindow::commandAction(FloatingCommand command) const {
    switch (command) {
        case FloatingCommand::PasteNew:
            return m_pasteNew;
        case FloatingCommand::PasteInto:
            return m_pasteInto;
        case FloatingCommand::BatchImport:
            // BatchImport, and any value not listed, returns the import action.
            break;
    }
    return m_batchImport;
}

void FloatingWindow::setDropMode(FloatingDropMode mode) {
    // Setting both marks each time keeps exactly one checked, even when a click has just unchecked
    // the active mode.
    m_dropMode = mode;
    m_textDrop->setChecked(mode == FloatingDropMode::Text);
    m_fileDrop->setChecked(mode == FloatingDropMode::File);
}

namespace {
QStringList localFiles(const QMimeData& data) {
    QStringList files;
    // Only local-file URLs count; web links and other schemes are left out.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}
}  // namespace

void FloatingWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (m_dropMode == FloatingDropMode::Text) {
        // Text is linked in; files are taken too, to ask about the mode.
        if (!m_textDropHandler || (!data->hasText() && !data->hasUrls())) return;
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else if (m_dropHandler && !localFiles(*data).isEmpty()) {
        event->acceptProposedAction();
    }
}

void FloatingWindow::dragMoveEvent(QDragMoveEvent* event) {
    // No check here: only drags accepted on entry reach this handler.
    if (m_dropMode == FloatingDropMode::Text) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void FloatingWindow::dropEvent(QDropEvent* event) {
    const QStringList files = localFiles(*event->mimeData());
    // The files and text are copied now, because the drag's mime data is gone once the drop
    // returns.
    const QString text = event->mimeData()->hasText() ? event->mimeData()->text() : QString();
    if (m_dropMode == FloatingDropMode::Text) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else if (!files.isEmpty()) {
        event->acceptProposedAction();
    }
    // After the drag has ended: the drop may ask a question or show notices.
    QMetaObject::invokeMethod(
        this, [this, files, text] { handleDrop(files, text); }, Qt::QueuedConnection);
}

void FloatingWindow::handleDrop(const QStringList& files, const QString& text) {
    if (m_dropMode == FloatingDropMode::File) {
        // Text is not taken in this mode.
        dropFiles(files);
        return;
    }
    // A file manager offers the files' addresses as text too: files are files.
    if (files.isEmpty() && !text.trimmed().isEmpty()) {
        if (m_textDropHandler) m_textDropHandler(text);
        return;
    }
    if (!m_hidden) {
        // The tile is raised first, if shown, so the question opens in front of it.
        raise();
        activateWindow();
    }
    // Reached when files come in text mode, or when a drop had only blank text; a Yes switches to
    // file mode, but these files are not imported.
    if (m_ask && m_ask(switchToFilesQuestion())) setDropMode(FloatingDropMode::File);
}

void FloatingWindow::dropFiles(const QStringList& files) {
    // Files go to the handler in import order: non-page files first, then pages.
    if (m_dropHandler && !files.isEmpty()) m_dropHandler(floatingDropOrder(files));
}

}  // namespace tavlo
