#include "steady_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyleOptionSlider>
#include <cstring>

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
        painter.end();
        m_grooveKey = key;
        m_grooveImage = m_groove.toImage();
        m_slider = {};
        m_sliderAtEnd = {};
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_groove);
    const bool sliderKept = drawKeptSlider(painter, option);
    // The arrow buttons (and the slider when it was not kept); the buttons
    // are drawn with some transparency, so over what is really behind them.
    option.subControls = QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine |
                         QStyle::SC_ScrollBarFirst | QStyle::SC_ScrollBarLast;
    if (!sliderKept) option.subControls |= QStyle::SC_ScrollBarSlider;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

bool SteadyScrollBar::drawKeptSlider(QPainter& painter, const QStyleOptionSlider& option) {
    if (orientation() != Qt::Vertical) return false;
    const QRect slider =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    // The slider's outline reaches a row above and below it.
    const QRect area(0, slider.top() - 1, width(), slider.height() + 2);
    if (slider.isEmpty() || !rect().contains(area)) return false;
    // The slider is drawn over the groove, so its picture holds the groove
    // under it. Where the groove's rows are all alike (away from its ends)
    // that picture is the same wherever the slider is; near an end it is
    // kept for that one place (a jump to the last entry comes back there).
    const qreal ratio = m_grooveKey.ratio;
    const int first = qRound(area.top() * ratio), last = qRound((area.bottom() + 1) * ratio) - 1;
    const int reference = m_grooveImage.height() / 2;
    if (last >= m_grooveImage.height() || reference < 0) return false;
    const size_t rowBytes = static_cast<size_t>(m_grooveImage.bytesPerLine());
    const uchar* same = m_grooveImage.constScanLine(reference);
    bool alike = true;
    for (int y = first; y <= last && alike; ++y)
        alike = memcmp(m_grooveImage.constScanLine(y), same, rowBytes) == 0;
    KeptSlider& kept = alike ? m_slider : m_sliderAtEnd;
    if (kept.picture.isNull() || kept.area.size() != area.size() || (!alike && kept.area != area)) {
        kept.picture = QPixmap(area.size() * ratio);
        kept.picture.setDevicePixelRatio(ratio);
        QPainter picture(&kept.picture);
        picture.drawPixmap(QPointF(0, 0), m_groove, QRectF(0, first, m_groove.width(), last - first + 1));
        picture.translate(0, -area.top());
        QStyleOptionSlider only = option;
        only.subControls = QStyle::SC_ScrollBarSlider;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &only, &picture, this);
        kept.area = area;
    }
    painter.drawPixmap(area.topLeft(), kept.picture);
    return true;
}

void useSteadyScrollBars(QAbstractScrollArea* area) {
    area->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, area));
    area->setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, area));
}

}  // namespace tavlo
