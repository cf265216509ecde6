#pragma once
// Scroll bars that repaint only when what they show changed. Qt repaints a
// scroll bar on every range, step or value call, and a text edit makes all of
// them whenever its page is replaced (passing through the empty page's range
// on the way), even when the new page gives the same bar; the page editor's
// bar is tall, and repainting it cost about as much as painting the page's
// text. Changes are looked at once the calls are over, from the event loop.
// A bar that does move (the catalogue's, on a jump to a far entry) redraws
// its arrows and its slider over a kept picture of its groove (a gradient the
// height of the window), drawn again only for a new size, palette or state,
// or while the mouse is on the bar. A slider of the same size over the same
// groove rows is the same picture too, and is kept as well.

#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>

class QAbstractScrollArea;
class QPainter;
class QStyleOptionSlider;

namespace tavlo {

class SteadyScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a scroll bar's picture depends on among the slider's settings.
    struct Shown {
        int minimum = 0, maximum = 0, pageStep = 0, singleStep = 0, position = 0;
        Qt::Orientation orientation = Qt::Vertical;
        bool inverted = false;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;

    void repaintIfChanged();

    // What the kept picture of everything but the slider depends on.
    struct GrooveKey {
        QSize size;
        qreal ratio = 0;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        int state = 0;
        bool operator==(const GrooveKey&) const = default;
    };

    // Draws the slider from its kept picture; false where it must be drawn
    // afresh.
    bool drawKeptSlider(QPainter& painter, const QStyleOptionSlider& option);

    Shown m_painted;
    GrooveKey m_grooveKey;
    QPixmap m_groove;
    QImage m_grooveImage;  // its rows, compared under the slider
    struct KeptSlider {
        QPixmap picture;  // with the groove rows under it
        QRect area;
    };
    KeptSlider m_slider, m_sliderAtEnd;
    bool m_everPainted = false;
    bool m_checkPosted = false;
};

// Gives the area steady scroll bars in place of its own.
void useSteadyScrollBars(QAbstractScrollArea* area);

}  // namespace tavlo
