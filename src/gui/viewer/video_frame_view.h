#pragma once
// The video of the music strip, painted from the player's frames into an
// ordinary widget. A native video window (a window container) beside the
// browser pages tore down the program when the page beside it moved.

#include <QImage>
#include <QWidget>

class QVideoFrame;
class QVideoSink;

namespace tavlo {

class VideoFrameView : public QWidget {
    Q_OBJECT
public:
    explicit VideoFrameView(QWidget* parent = nullptr);

    // Where the player sends its frames.
    QVideoSink* sink() const { return m_sink; }
    // Forgets the last frame (the player stopped or changed files).
    void clear();
    bool hasFrame() const { return !m_frame.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onFrame(const QVideoFrame& frame);

    QVideoSink* m_sink;
    QImage m_frame;
};

}  // namespace tavlo
