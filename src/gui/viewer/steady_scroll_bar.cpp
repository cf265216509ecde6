#include "steady_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyleOptionSlider>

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
    // Under the mouse or dragged, parts light up by state only Qt's own
    // painter knows.
    if (underMouse() || isSliderDown()) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.state &= ~QStyle::State_MouseOver;
    option.activeSubControls = QStyle::SC_None;
    const GrooveKey key{size(), devicePixelRatioF(), palette().cacheKey(), style(),
                        static_cast<int>(option.state)};
    if (m_groove.isNull() || !(key == m_grooveKey)) {
        m_groove = QPixmap(size() * key.ratio);
        m_groove.setDevicePixelRatio(key.ratio);
        // The groove covers the whole bar: an opaque picture is copied, not
        // blended, when drawn.
        m_groove.fill(palette().color(QPalette::Window));
        QPainter painter(&m_groove);
        QStyleOptionSlider groove = option;
        groove.subControls =
            QStyle::SC_ScrollBarGroove | QStyle::SC_ScrollBarAddPage | QStyle::SC_ScrollBarSubPage;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &groove, &painter, this);
        m_grooveKey = key;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_groove);
    // The slider and the arrow buttons; the buttons are drawn with some
    // transparency, so over what is really behind them.
    option.subControls = QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarAddLine |
                         QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarFirst | QStyle::SC_ScrollBarLast;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

void useSteadyScrollBars(QAbstractScrollArea* area) {
    area->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, area));
    area->setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, area));
}

}  // namespace tavlo
