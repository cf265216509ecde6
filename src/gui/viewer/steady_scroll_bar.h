#pragma once
// Scroll bars that repaint only when what they show changed. Qt repaints a
// scroll bar on every range, step or value call, and a text edit makes all of
// them whenever its page is replaced (passing through the empty page's range
// on the way), even when the new page gives the same bar; the page editor's
// bar is tall, and repainting it cost about as much as painting the page's
// text. Changes are looked at once the calls are over, from the event loop.

#include <QScrollBar>

class QAbstractScrollArea;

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

    Shown m_painted;
    bool m_everPainted = false;
    bool m_checkPosted = false;
};

// Gives the area steady scroll bars in place of its own.
void useSteadyScrollBars(QAbstractScrollArea* area);

}  // namespace tavlo
