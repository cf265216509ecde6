#include "floating_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QRandomGenerator>
#include <QScreen>

#include "common/gbk.h"

namespace tavlo {

namespace {
QString fromGbk(const std::string& bytes) {
    return QString::fromStdString(gbkToUtf8(bytes));
}
}  // namespace

FloatingTileText floatingTileText(const QString& text) {
    std::string bytes = utf8ToGbk((text.isEmpty() ? QStringLiteral("Tavlo文书") : text).toStdString());
    const size_t n = bytes.size();
    FloatingTileText out;
    if (n > 10) {
        const size_t r = (n / 2) / 2;
        out.lines = {fromGbk(bytes.substr(0, 2 * r)), fromGbk(bytes.substr(2 * r))};
        out.tileWidth = n <= 16 ? 67 : 75;
    } else {
        out.lines = {fromGbk(bytes)};
        out.tileWidth = n < 9 ? 67 : 75;
    }
    return out;
}

QStringList floatingDropOrder(const QStringList& files) {
    QStringList plain;
    QStringList pages;
    for (const QString& f : files) (f.toLower().contains(QLatin1String(".htm")) ? pages : plain) << f;
    return plain + pages;
}

FloatingWindow::FloatingWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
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
    // Pasting and importing from the tile edit the document through the main
    // window's editor; they stay disabled here.
    for (const char* caption : {"新建目录粘贴(&N)", "对象插入粘贴(&I)", "批量导入文档(&D)"})
        m_menu->addAction(QString::fromUtf8(caption))->setEnabled(false);
    m_menu->addSeparator();
    QAction* show = m_menu->addAction(QStringLiteral("显示主窗口(&S)"));
    connect(show, &QAction::triggered, this, [this] {
        if (!m_main) return;
        m_main->showMaximized();
        raiseMainWindow();
    });
    connect(m_menu->addAction(QStringLiteral("关闭悬浮窗(&C)")), &QAction::triggered, this,
            &FloatingWindow::hideTile);
    connect(m_menu->addAction(QStringLiteral("帮助(&H)")), &QAction::triggered, this,
            [this] { Q_EMIT helpRequested(QStringLiteral(" 悬浮窗口")); });

    setAcceptDrops(true);
    setTile({});
    // Top right, a little apart from where another instance's tile sits.
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    auto* random = QRandomGenerator::global();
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
    m_picture->lower();
    if (!picturePath.isEmpty() && QFileInfo::exists(picturePath)) m_picture->setPixmap(QPixmap(picturePath));
    if (!m_hidden) setFixedSize(m_tileWidth, kTileHeight);
}

QString FloatingWindow::tileText() const {
    return m_twoLines->isVisible() ? m_twoLines->text() : m_oneLine->text();
}

void FloatingWindow::showTile() {
    m_hidden = false;
    setFixedSize(m_tileWidth, kTileHeight);
    show();
    raise();
}

void FloatingWindow::hideTile() {
    hide();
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
    m_menu->popup(event->globalPos());
}

void FloatingWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (m_dropHandler && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void FloatingWindow::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (files.isEmpty() || !m_dropHandler) return;
    event->acceptProposedAction();
    dropFiles(files);
}

void FloatingWindow::dropFiles(const QStringList& files) {
    if (m_dropHandler && !files.isEmpty()) m_dropHandler(floatingDropOrder(files));
}


}  // namespace tavlo
