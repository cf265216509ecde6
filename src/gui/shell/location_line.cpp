/*
 * Keeps the label out of every layout. The placeholder reports a size hint measured once from the
 * sample text, and each resize or move copies its own geometry onto the label, which shares its
 * parent. A font or style change drops the cached hint, so the next sizeHint measures again.
 */
#include "location_line.h"

#include <QEvent>

namespace tavlo {

LocationLine::LocationLine(QLabel* label, const QString& sample, QWidget* parent)
    : QWidget(parent), m_label(label), m_sample(sample) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The label takes the mouse (its text can be selected), above this line.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->raise();
}

QSize LocationLine::sizeHint() const {
    if (!m_hint.isValid() && m_label) {
        // A label set up as the line's own, showing the sample.
        QLabel measure(m_sample);
        measure.setFont(m_label->font());
        measure.setContentsMargins(m_label->contentsMargins());
        measure.setTextInteractionFlags(m_label->textInteractionFlags());
        measure.setTextFormat(m_label->textFormat());
        m_hint = measure.sizeHint();
    }
    return m_hint;
}

QSize LocationLine::minimumSizeHint() const {
    // Width 0 lets the line shrink below its text, so a long location never widens the window.
    return {0, sizeHint().height()};
}

void LocationLine::placeLabel() {
    if (!m_label) return;
    m_label->setFixedSize(size());
    m_label->move(pos());
}

void LocationLine::resizeEvent(QResizeEvent*) {
    placeLabel();
}
void LocationLine::moveEvent(QMoveEvent*) {
    placeLabel();
}

void LocationLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_hint = QSize();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

}  // namespace tavlo
