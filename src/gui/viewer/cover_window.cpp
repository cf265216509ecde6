/*
 * Builds the start cover: a still label, an animated label driven by a QMovie, and a link-aware
 * text browser, of which showPicture or showText leaves one visible. start gives all three the
 * same rectangle, centres the window on the primary screen and starts two single-shot timers. The
 * click timer makes presses count and switches to a pointing cursor; the close timer forces a
 * click. click acts once, stops both timers, emits entered or previewEnded and closes, which with
 * WA_DeleteOnClose ends in deletion of the window.
 */
#include "cover_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <cmath>

namespace tavlo {

namespace {

// Addresses in a text cover become links.
QString linkedHtml(const QString& text) {
    static const QRegularExpression address(QStringLiteral(R"((https?://|ftp://|mailto:|www\.)[^\s<>"]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString html;
    int at = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        html += text.mid(at, m.capturedStart() - at).toHtmlEscaped();
        QString target = m.captured();
        if (target.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            target.prepend(QLatin1String("http://"));
        html +=
            QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), m.captured().toHtmlEscaped());
        at = m.capturedEnd();
    }
    html += text.mid(at).toHtmlEscaped();
    // Escaping leaves newlines alone and HTML would fold them into spaces, so each becomes a line
    // break afterwards.
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

}  // namespace

CoverWindow::CoverWindow(bool preview, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_preview(preview) {
    setObjectName(QStringLiteral("TFstart"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kDesignedSize);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_animated = new QLabel(this);
    m_animated->setObjectName(QStringLiteral("GIFImage1"));
    m_text = new QTextBrowser(this);
    m_text->setObjectName(QStringLiteral("memo1"));
    m_text->setFrameShape(QFrame::NoFrame);
    // Clicked links are not followed inside the browser; anchorClicked is passed on as
    // addressClicked.
    m_text->setOpenLinks(false);
    m_text->setGeometry(rect());
    // Presses on the images come here through eventFilter; the text cover is filtered on its
    // viewport, where its presses arrive.
    for (QWidget* w : {static_cast<QWidget*>(m_image), static_cast<QWidget*>(m_animated)}) {
        w->hide();
        w->installEventFilter(this);
    }
    m_text->hide();
    m_text->viewport()->installEventFilter(this);
    connect(m_text, &QTextBrowser::anchorClicked, this, &CoverWindow::addressClicked);

    m_clickTimer.setSingleShot(true);
    m_clickTimer.setInterval(1000);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(3000);
    connect(&m_clickTimer, &QTimer::timeout, this, &CoverWindow::clickDelayPassed);
    connect(&m_closeTimer, &QTimer::timeout, this, &CoverWindow::closeDelayPassed);
}

CoverWindow::~CoverWindow() = default;

bool CoverWindow::showPicture(const QString& file) {
    m_text->hide();
    m_text->clear();
    // Any path containing ".gif" in any case goes to QMovie; an invalid movie returns false
    // without trying a still image.
    if (file.contains(QLatin1String(".gif"), Qt::CaseInsensitive)) {
        auto* movie = new QMovie(file, QByteArray(), this);
        if (!movie->isValid()) {
            delete movie;
            return false;
        }
        // The old movie is deleted only once the new one is valid, so a failed load keeps the
        // previous animation.
        delete m_movie;
        m_movie = movie;
        m_animated->setMovie(m_movie);
        m_movie->start();
        m_animated->show();
        m_image->hide();
        return true;
    }
    const QPixmap picture(file);
    if (picture.isNull()) return false;
    m_image->setPixmap(picture);
    m_image->show();
    m_animated->hide();
    return true;
}

void CoverWindow::showText(const QString& text) {
    m_text->setHtml(linkedHtml(text));
    m_text->show();
    m_image->hide();
    m_animated->hide();
}

bool CoverWindow::showsText() const {
    return !m_text->isHidden();
}
bool CoverWindow::showsAnimation() const {
    return !m_animated->isHidden();
}

void CoverWindow::setCoverSize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
}

// Zero or negative gives 1000 ms for either timer, including the close timer, whose constructor
// default is 3000.
void CoverWindow::setDelays(int clickMs, int closeMs) {
    m_clickTimer.setInterval(clickMs > 0 ? clickMs : 1000);
    m_closeTimer.setInterval(closeMs > 0 ? closeMs : 1000);
}

QPoint CoverWindow::placement(const QSize& screen, const QSize& window) {
    // Screen 1920 wide: window 401 gives 759.5, rounded to 760; window 399 gives 760.5, also 760.
    // Height 1080 and 301 give 389, then 379.
    const double left = std::nearbyint((screen.width() - window.width()) / 2.0);  // halves to even
    const int top = (screen.height() - window.height()) / 2 - 10;
    return {static_cast<int>(left), top};
}

void CoverWindow::start() {
    // Both images at the top-left corner; a set width or height stretches them.
    QSize size = showsText() ? kDesignedSize : QSize();
    // A picture takes its own size, or the movie's current frame, or the designed size if empty;
    // setCoverSize(800, 0) on a 640x480 picture gives 800x480.
    if (!showsText()) {
        QLabel* visible = m_image->isHidden() ? m_animated : m_image;
        QSize own = visible == m_image && !m_image->pixmap().isNull() ? m_image->pixmap().size() : QSize();
        if (visible == m_animated && m_movie) own = m_movie->currentPixmap().size();
        if (own.isEmpty()) own = kDesignedSize;
        size = own;
    }
    if (m_width > 0) size.setWidth(m_width);
    if (m_height > 0) size.setHeight(m_height);
    for (QLabel* image : {m_image, m_animated}) {
        image->setScaledContents(true);
        image->setGeometry(QRect(QPoint(0, 0), size));
    }
    // The movie frames are scaled too, or the animation would keep its own size inside the
    // stretched label.
    if (m_movie) m_movie->setScaledSize(size);
    m_text->setGeometry(QRect(QPoint(0, 0), size));
    resize(size);
    // Without a primary screen the window is shown where it already is.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) move(placement(screen->geometry().size(), size));
    show();
    // Both delays count from the moment the window is shown.
    m_clickTimer.start();
    m_closeTimer.start();
}

void CoverWindow::clickDelayPassed() {
    m_clickTimer.stop();
    m_clickable = true;
    for (QWidget* w : {static_cast<QWidget*>(m_image), static_cast<QWidget*>(m_animated),
                       static_cast<QWidget*>(m_text->viewport()), static_cast<QWidget*>(this)})
        w->setCursor(Qt::PointingHandCursor);
    // The new cursor shows at once when the pointer moves.
    if (isVisible()) QCursor::setPos(QCursor::pos() + QPoint(1, 0));
}

void CoverWindow::closeDelayPassed() {
    m_closeTimer.stop();
    // Sets clickable itself so the forced click goes through even when the close delay is shorter
    // than the click delay.
    m_clickable = true;
    click();
}

void CoverWindow::click() {
    // m_done makes a press and the close timer in the same moment emit only once.
    if (!m_clickable || m_done) return;
    m_done = true;
    m_clickTimer.stop();
    m_closeTimer.stop();
    if (m_preview)
        Q_EMIT previewEnded();
    else
        Q_EMIT entered();
    close();
}

void CoverWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) click();
    // Still valid after click closed the window, since WA_DeleteOnClose deletes it later through
    // deleteLater.
    QWidget::mousePressEvent(event);
}

bool CoverWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        // A click on an address of a text cover opens it; elsewhere it enters.
        if (watched == m_text->viewport()) {
            const auto* press = static_cast<QMouseEvent*>(event);
            // A press on an anchor is left to QTextBrowser so it emits anchorClicked instead of
            // entering.
            if (!m_text->anchorAt(press->position().toPoint()).isEmpty()) return false;
        }
        click();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavlo
