#pragma once
// The window's pictures and colours: the program-level pictures chosen in the
// settings (window background, title-bar picture, catalogue background), the
// pictures and colours a document brings, and its window geometry.

#include <QLabel>
#include <QMovie>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <optional>

#include "qt_colour.h"
#include "settings/settings_record.h"
#include "workspace/workspace.h"

namespace tavlo {

class TForm1;
class OpenDocument;

// A background colour a document stores; 0 counts as none.
std::optional<QColor> backgroundColour(int32_t stored);

// Where a title-bar picture of this natural size goes in the 35-pixel band:
// lower pictures keep their size and are centred, higher ones are scaled to
// 35 pixels (halves rounded to even).
QRect titlePictureRect(QSize natural);

// The window a document asks for (stored left, top, width, height) on this
// screen. A width or height that does not fit is cut to the screen; a stored
// size of nothing leaves the window as it is.
struct WindowPlacement {
    bool keep = false;
    bool maximised = false;
    QRect rect;
};
WindowPlacement documentWindowPlacement(int left, int top, int width, int height, QSize screen);

// softbkimgisex: the stored program picture of `line` of the picture list
// (workspace "tdkinid"), kept as "<list>.files/<name>" plus the extensions the
// line names; empty when there is none.
QString storedPicturePath(const fs::path& pictureList, int line, const QString& name);

class WindowDecor : public QObject {
    Q_OBJECT
public:
    explicit WindowDecor(TForm1& window);

    // loadbkimg, loadbtpic, showtreepictrue: an empty or missing file
    // removes the picture.
    void loadBackground(const QString& path);
    void loadTitlePicture(const QString& path);
    void loadTreePicture(const QString& path);

    // The settings' colours and tree font (start-up).
    void applySettings(const SettingsRecord& settings);
    // The settings' pictures, lines 1 to 3 of the picture list.
    void applyProgramPictures(const Workspace& workspace);
    // After a document opened: its title-bar and page background pictures,
    // its web folder (unpacked into the run directory, with the skin pictures
    // found there), its colours, tree font and window geometry.
    void applyDocument(OpenDocument& document);

    QString backgroundPath() const { return m_background; }
    QString titlePicturePath() const { return m_titlePicture; }
    QString treePicturePath() const { return m_treePicture; }
    QLabel* titlePictureLabel() const { return m_title; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWindowColour();

    TForm1& m_window;
    QLabel* m_title = nullptr;
    QPointer<QMovie> m_movie;
    QString m_background;
    QPixmap m_backgroundPixmap;
    QPointer<QWidget> m_backgroundArea;
    // The settings' (or the document's) main window colour.
    std::optional<QColor> m_windowColour;
    QString m_titlePicture;
    QString m_treePicture;
};

}  // namespace tavlo
