#include "steady_scroll_bar.h"

#include <QAbstractScrollArea>

namespace tavlo {

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

SteadyScrollBar::Shown SteadyScrollBar::shown() const {
    return Shown{minimum(),        maximum(),     pageStep(),          singleStep(),
                 sliderPosition(), orientation(), invertedAppearance()};
}

void SteadyScrollBar::sliderChange(SliderChange) {
    if (m_checkPosted) return;
    m_checkPosted = true;
    QMetaObject::invokeMethod(this, &SteadyScrollBar::repaintIfChanged, Qt::QueuedConnection);
}

void SteadyScrollBar::repaintIfChanged() {
    m_checkPosted = false;
    if (!m_everPainted || shown() != m_painted) update();
}

void SteadyScrollBar::paintEvent(QPaintEvent* event) {
    m_painted = shown();
    m_everPainted = true;
    QScrollBar::paintEvent(event);
}

void useSteadyScrollBars(QAbstractScrollArea* area) {
    area->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, area));
    area->setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, area));
}

}  // namespace tavlo
