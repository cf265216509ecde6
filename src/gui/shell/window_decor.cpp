/*
 * Dresses the main window. A tiled background picture is painted behind the page area through an
 * event filter, a title picture sits in the menu bar's right corner in a 35-pixel strip, and the
 * catalogue tree gets a picture, colour and font. applySettings and applyProgramPictures set the
 * program's own look. applyDocument then lays the open document's pictures, colours, tree font and
 * window placement over it, version by version. The chosen window colour is kept in
 * m_windowColour, so applyWindowColour can restore it whenever the background picture changes.
 */
#include "window_decor.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QTextEdit>
#include <cmath>

#include "catalogue_view.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "document/version_rules.h"
#include "qt_text.h"
#include "settings/line_file.h"
#include "tform1.h"
#include "webfolder/packed_folder.h"

namespace tavlo {

namespace {

// nearbyint follows the current rounding mode; in the default mode halves go to the even
// neighbour, e.g. 7.5 → 8 and 6.5 → 6.
int roundEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Writes a picture the document carries into the run directory; its path, or
// empty when there is none or it cannot be written.
QString extractPicture(const EmbeddedPicture& picture, const fs::path& dir, const std::string& name,
                       const char* const* extensions) {
    // format indexes a four-entry extension table, so only 1 to 3 are usable; anything else, or no
    // run directory, writes nothing.
    if (!picture.present() || picture.format < 1 || picture.format > 3 || dir.empty()) return {};
    // For example, format 2 gives "btpic.bmp" with the title table but "tvbkimage.jpg" with the
    // page table.
    const fs::path file = dir / (name + extensions[picture.format]);
    try {
        writeFileAtomic(file, picture.bytes);
    } catch (const std::exception&) {
        // A write failure yields an empty path, so the caller loads no picture.
        return {};
    }
    return qpath(file);
}

// The first of name.bmp, name.jpg, name.gif in the folder.
QString pictureIn(const fs::path& dir, const char* name) {
    // The order decides which wins when several exist: a .bmp beats a .jpg, which beats a .gif.
    for (const char* ext : {".bmp", ".jpg", ".gif"}) {
        std::error_code ec;
        const fs::path file = dir / (std::string(name) + ext);
        if (fs::is_regular_file(file, ec)) return qpath(file);
    }
    return {};
}

// Copies the widget's palette and replaces only its Base brush, leaving every other role as it
// was.
void setBase(QWidget* widget, const QBrush& brush) {
    QPalette p = widget->palette();
    p.setBrush(QPalette::Base, brush);
    widget->setPalette(p);
}

}  // namespace

std::optional<QColor> backgroundColour(int32_t stored) {
    // Documents written without a window (tools, new documents saved before
    // any colour was chosen) carry 0 here; black behind black text would
    // hide every page, so 0 keeps the settings' colour.
    if (stored == 0) return std::nullopt;
    // Nonzero values are reinterpreted as unsigned, so negative stored values keep their bit
    // pattern.
    return windowsColour(static_cast<uint32_t>(stored));
}

// Fits a picture into the 35-pixel title strip. A picture 20 high keeps its size and is offset by
// (35−20)/2 = 7.5 → 8. A picture 36 or more high is scaled to height 35 with its proportions kept:
// 100×70 becomes 50×35. A zero or negative size gives an empty rect.
QRect titlePictureRect(QSize natural) {
    if (natural.height() <= 0 || natural.width() <= 0) return {};
    if (natural.height() < 36)
        return {0, roundEven((35 - natural.height()) / 2.0), natural.width(), natural.height()};
    return {0, 0, roundEven(natural.width() * 35.0 / natural.height()), 35};
}

// top −14, or a window at the origin sized 800×600 or 1024×768, means maximised. A non-positive
// size keeps the current geometry. Otherwise a rect is clamped to the screen with a minimum of 100
// each way. E.g. on 1366×768, left 100, top 50, 1400×800 gives width 1366−100−2 = 1264 and height
// 768−50−25 = 693.
WindowPlacement documentWindowPlacement(int left, int top, int width, int height, QSize screen) {
    WindowPlacement out;
    if (top == -14 ||
        (left == 0 && top == 0 && ((width == 800 && height == 600) || (width == 1024 && height == 768)))) {
        out.maximised = true;
        return out;
    }
    if (width <= 0 || height <= 0) {
        out.keep = true;
        return out;
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    const int w = left + width <= screen.width() ? width - 2 : screen.width() - left - 2;
    const int h = top + height <= screen.height() ? height : screen.height() - top - 25;
    out.rect = QRect(left, top, std::max(w, 100), std::max(h, 100));
    return out;
}

// Reads the given line of the picture list and, when it can be read, looks in the "<list>.files"
// folder for name plus the extension the line mentions. For example, a line containing ".jpg"
// gives "softbkimg.jpg". The path is returned only if that is a regular file.
QString storedPicturePath(const fs::path& pictureList, int line, const QString& name) {
    const LineFileResult r = readLine(pictureList, line);
    if (!r.ok()) return {};
    fs::path candidate = pictureList;
    candidate += ".files";
    std::string file = name.toStdString();
    for (const char* ext : {".bmp", ".jpg", ".gif"})
        if (r.line.find(ext) != std::string::npos) file += ext;
    candidate /= file;
    std::error_code ec;
    return fs::is_regular_file(candidate, ec) ? qpath(candidate) : QString();
}

WindowDecor::WindowDecor(TForm1& window) : QObject(&window), m_window(window) {
    m_title = new QLabel(&window);
    m_title->setObjectName(QStringLiteral("btpic"));
    // The fixed height matches the 35-pixel strip that titlePictureRect fits pictures into; the
    // label stays hidden until a picture loads.
    m_title->setFixedHeight(35);
    m_title->hide();
    window.menuBar()->setCornerWidget(m_title, Qt::TopRightCorner);
}

void WindowDecor::loadBackground(const QString& path) {
    // A picture that cannot be read is dropped without a notice.
    m_backgroundPixmap = path.isEmpty() ? QPixmap() : QPixmap(path);
    m_background = m_backgroundPixmap.isNull() ? QString() : path;
    // The picture is painted behind the page area, never put into the
    // window's palette: a pixmap brush there reaches the toolbars and menus,
    // which then paint it (or black) instead of their own face. The window
    // keeps its colour around it.
    QWidget* area = m_window.centralWidget();
    // The filter follows the central widget when it changes, so only the current page area gets
    // the picture.
    if (area != m_backgroundArea) {
        if (m_backgroundArea) m_backgroundArea->removeEventFilter(this);
        m_backgroundArea = area;
        if (area) area->installEventFilter(this);
    }
    if (area) area->update();
    // Re-applied so the window keeps its chosen colour, or the application default, around the
    // picture.
    applyWindowColour();
}

void WindowDecor::applyWindowColour() {
    QPalette p = m_window.palette();
    p.setBrush(QPalette::Window,
               m_windowColour ? QBrush(*m_windowColour) : QGuiApplication::palette().brush(QPalette::Window));
    m_window.setPalette(p);
}

bool WindowDecor::eventFilter(QObject* watched, QEvent* event) {
    // The event is not consumed, so the area's own painting still follows over the tiled picture.
    if (event->type() == QEvent::Paint && watched == m_backgroundArea && !m_backgroundPixmap.isNull()) {
        QPainter painter(m_backgroundArea);
        painter.drawTiledPixmap(m_backgroundArea->rect(), m_backgroundPixmap);
    }
    return QObject::eventFilter(watched, event);
}

void WindowDecor::loadTitlePicture(const QString& path) {
    if (m_movie) m_movie->deleteLater();
    m_title->clear();
    m_titlePicture.clear();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        m_title->hide();
        return;
    }
    QSize natural;
    if (path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
        m_movie = new QMovie(path, QByteArray(), m_title);
        // The size comes from the first frame, since the movie has not been started yet.
        m_movie->jumpToFrame(0);
        natural = m_movie->currentImage().size();
    } else {
        natural = QPixmap(path).size();
    }
    const QRect r = titlePictureRect(natural);
    // A picture whose size cannot be read gives an empty rect and leaves the label hidden.
    if (r.isEmpty()) {
        m_title->hide();
        return;
    }
    m_titlePicture = path;
    if (m_movie) {
        m_movie->setScaledSize(r.size());
        m_title->setMovie(m_movie);
        m_movie->start();
    } else {
        m_title->setPixmap(QPixmap(path).scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    m_title->setFixedWidth(r.width());
    // The margins place the picture at its offset within the strip: a 20-high picture with top 8
    // gets a bottom margin of 35−8−20 = 7.
    m_title->setContentsMargins(0, r.top(), 0, 35 - r.top() - r.height());
    m_title->show();
}

// A readable picture becomes the tree viewport's Base brush. Otherwise the viewport falls back to
// the tree's own Base brush, and the cleared path lets catalogue colours apply to the tree again.
void WindowDecor::loadTreePicture(const QString& path) {
    QWidget* viewport = m_window.tree()->viewport();
    const QPixmap picture = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (picture.isNull()) {
        m_treePicture.clear();
        setBase(viewport, m_window.tree()->palette().brush(QPalette::Base));
        return;
    }
    m_treePicture = path;
    setBase(viewport, QBrush(picture));
}

void WindowDecor::applySettings(const SettingsRecord& settings) {
    // The main window colour stays under a background picture and comes
    // back when the picture is removed.
    m_windowColour = windowsColour(settings.mainWindowColour());
    applyWindowColour();
    if (auto c = windowsColour(settings.documentBackgroundColour())) setBase(m_window.richEdit(), *c);
    // A catalogue colour is not applied while a tree picture is showing.
    if (auto c = windowsColour(settings.catalogueBackgroundColour()); c && m_treePicture.isEmpty())
        setBase(m_window.tree(), *c);
    QFont font = m_window.tree()->font();
    const QString name = QString::fromStdString(gbkToUtf8(settings.catalogueFontName()));
    if (!name.isEmpty()) font.setFamily(name);
    // Sizes outside 1 to 99 leave the tree's current point size.
    if (settings.catalogueFontSize() >= 1 && settings.catalogueFontSize() <= 99)
        font.setPointSize(settings.catalogueFontSize());
    m_window.tree()->setFont(font);
    if (auto c = windowsColour(settings.catalogueFontColour())) {
        QPalette p = m_window.tree()->palette();
        p.setColor(QPalette::Text, *c);
        m_window.tree()->setPalette(p);
    }
}

void WindowDecor::applyProgramPictures(const Workspace& workspace) {
    const fs::path list = workspace.pictureList();
    loadBackground(storedPicturePath(list, 1, QStringLiteral("softbkimg")));
    loadTitlePicture(storedPicturePath(list, 2, QStringLiteral("windowtb")));
    loadTreePicture(storedPicturePath(list, 3, QStringLiteral("softmlimg")));
}

void WindowDecor::applyDocument(OpenDocument& open) {
    const Document& doc = open.document();
    const fs::path dir = open.run().dir;
    const std::string& v = doc.version;

    // The two tables order the formats differently: format 1 is a .jpg for the title bar but a
    // .bmp for the page background.
    static const char* const titleExt[] = {"", ".jpg", ".bmp", ".gif"};
    static const char* const pageExt[] = {"", ".bmp", ".jpg", ".gif"};
    // The page views look for the page background beside the pages.
    extractPicture(doc.backgroundPicture, dir, "tvbkimage", pageExt);
    const QString title = extractPicture(doc.titleBarPicture, dir, "btpic", titleExt);
    if (!title.isEmpty()) loadTitlePicture(title);

    if (doc.webFolder.present() && !dir.empty()) {
        try {
            unpackFolderFile(doc.path, doc.webFolder.position, doc.webFolder.length, dir);
            // Pictures from the web folder replace any loaded before, including the embedded title
            // picture.
            if (QString p = pictureIn(dir, "softbkimg"); !p.isEmpty()) loadBackground(p);
            if (QString p = pictureIn(dir, "windowtb"); !p.isEmpty()) loadTitlePicture(p);
            if (QString p = pictureIn(dir, "softmlimg"); !p.isEmpty()) loadTreePicture(p);
        } catch (const std::exception&) {
            // A damaged web folder only costs its pictures.
        }
    }

    // A stored 0 keeps the page colour already set, as backgroundColour yields nothing for it.
    if (auto c = backgroundColour(doc.header.pageBackgroundColour())) setBase(m_window.richEdit(), *c);
    if (auto c = backgroundColour(doc.header.treeBackgroundColour()); c && m_treePicture.isEmpty())
        setBase(m_window.tree(), *c);
    if (fileformat::windowColourApplied(v)) {
        if (auto c = backgroundColour(doc.extension.windowBackgroundColour())) {
            // Stored in m_windowColour so that a later background-picture change restores this
            // colour rather than the settings' one.
            m_windowColour = *c;
            applyWindowColour();
        }
    }
    // The tree font and its colour are read only from documents of versions newer than "4.9.6".
    if (versionNewer(v, "4.9.6")) {
        QFont font = m_window.tree()->font();
        const QString name = QString::fromStdString(gbkToUtf8(doc.extension.treeFontName()));
        if (!name.isEmpty()) font.setFamily(name);
        const int size = doc.extension.treeFontSize();
        if (size >= 1 && size <= 99) font.setPointSize(size);
        m_window.tree()->setFont(font);
        if (auto c = windowsColour(static_cast<uint32_t>(doc.extension.treeFontColour()))) {
            QPalette p = m_window.tree()->palette();
            p.setColor(QPalette::Text, *c);
            m_window.tree()->setPalette(p);
        }
    }
    if (fileformat::windowGeometryApplied(v)) {
        const QScreen* screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
        // Without any screen, placement assumes a 1024×768 area.
        const QSize area = screen ? screen->availableSize() : QSize(1024, 768);
        const WindowPlacement place =
            documentWindowPlacement(doc.extension.windowLeft(), doc.extension.windowTop(),
                                    doc.extension.windowWidth(), doc.extension.windowHeight(), area);
        if (place.maximised) {
            m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
        } else if (!place.keep) {
            // The maximised flag is cleared first so the stored rect takes effect.
            m_window.setWindowState(m_window.windowState() & ~Qt::WindowMaximized);
            m_window.setGeometry(place.rect);
        }
    }
}

}  // namespace tavlo
