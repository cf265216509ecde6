/*
 * Shows video frames from a QVideoSink by turning each valid frame into an image and painting it
 * scaled and centred on black.
 */
#include "video_frame_view.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace tavlo {

VideoFrameView::VideoFrameView(QWidget* parent) : QWidget(parent), m_sink(new QVideoSink(this)) {
    setObjectName(QStringLiteral("videoView"));
    // The paint event fills the whole widget with black, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoFrameView::onFrame);
}

void VideoFrameView::clear() {
    m_frame = QImage();
    update();
}

void VideoFrameView::onFrame(const QVideoFrame& frame) {
    // An invalid frame ends the stream; the last picture stays.
    if (!frame.isValid()) return;
    m_frame = frame.toImage();
    update();
}

void VideoFrameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull()) return;
    // A 1920x1080 frame in a 400x400 widget becomes 400x225, placed 87 pixels from the top.
    const QSize size = m_frame.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

}  // namespace tavlo
