#pragma once
// An entry's music or video, and the start-up music of the empty editor.
// The window's music command toggles it; changing entries while it is on
// plays the next entry's music, unless it is the same music. A document may
// ask for music on from the start; once the reader turns it off, changing
// entries leaves it off. Files are extracted into the run directory and
// played through the MediaService; the strip above the page shows the video
// and the controls: play/pause, the position and the volume.

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSlider>
#include <QSplitter>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <tuple>

#include "platform_services.h"
#include "video_frame_view.h"

namespace tavlo {

class WindowParts;

class MusicPlayer : public QObject {
    Q_OBJECT
public:
    // The strip is made here; the window places it above the page with
    // wrapPage.
    MusicPlayer(WindowParts& window, MediaService& media, UserPrompts& prompts);
    ~MusicPlayer() override;

    QWidget* strip() const { return m_strip; }
    // The page under the strip, with a splitter between them to resize it.
    QWidget* wrapPage(QWidget* page);
    // The strip's height: 0 while the player runs invisibly or is off.
    int stripHeight() const { return m_strip->isHidden() ? 0 : m_stripHeight; }

    // musicClick: off when on; otherwise the current entry's music, or the
    // notice that it has none.
    void toggle();
    bool isOn() const { return m_on; }
    // Stops everything (document change, exit).
    void turnOff();
    // A document was installed: music its author set on by default is on
    // (checked) before its first page is shown.
    void followDocumentDefault();
    // The file being played (the extracted one or the start-up music).
    QString currentFile() const { return m_currentFile; }
    // The strip's line under the video: the file's name, or why it cannot
    // be played.
    QString captionText() const { return m_caption->text(); }
    // The player gave up on the current file.
    bool playbackFailed() const { return m_playbackFailed; }
    // The strip's controls.
    QToolButton* playPauseButton() const { return m_playPause; }
    QSlider* positionSlider() const { return m_position; }
    QSlider* volumeSlider() const { return m_volume; }
    QLabel* timeLabel() const { return m_time; }
    // The play/pause button's command.
    void playOrPause();
    // Follows the player: the position slider and the time.
    void updateProgress();

    // getmusicdata: writes entry index's music into the run directory as
    // "bgmtmp" + ms + index + extension, after removing the previous one;
    // the path, or empty when the entry has none.
    QString extract(int index);

    // The editor start without a document: plays file when it exists and
    // loops it; false when there is none.
    bool startBackgroundMusic(const QString& file);
    bool loopActive() const { return m_loop.isActive(); }
    int loopInterval() const { return m_loop.interval(); }
    // One tick of the loop timer: at the end of the track it starts again.
    void onLoopTick();

private:
    // Where the music of an entry lies: two entries with the same place
    // play the same file.
    using MusicPlace = std::tuple<int, bool, int32_t, int32_t, uint8_t>;
    std::optional<MusicPlace> placeOf(int index) const;
    void pageShown(int index);
    // Entry index's music has the very bytes of the file playing.
    bool sameMusicAsPlaying(int index) const;
    // musicopen: plays the current file with the strip sized for kind.
    void open(int kind);
    void setChecked(bool on, bool caption);
    void removeCurrentFileInRun();
    void onPlaybackFailed();
    // The controls for a file that plays (true) or for none.
    void enableControls(bool on);
    // Shows the strip at m_stripHeight above the page.
    void showStrip();

    WindowParts& m_window;
    MediaService& m_media;
    UserPrompts& m_prompts;
    QWidget* m_strip = nullptr;
    QSplitter* m_splitter = nullptr;
    VideoFrameView* m_video = nullptr;
    QLabel* m_caption = nullptr;
    QToolButton* m_playPause = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_time = nullptr;
    QSlider* m_volume = nullptr;
    QTimer m_progressTimer;
    QTimer m_loop;
    int m_stripHeight = 0;
    bool m_on = false;
    bool m_playbackFailed = false;
    QString m_currentFile;
    std::optional<MusicPlace> m_currentPlace;
    qint64 m_loopLength = 0;
};

}  // namespace tavlo
