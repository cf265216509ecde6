/*
 * Keeps a panel over the top right of a window's central area. place caps the panel's preferred
 * size by that area and puts it 8 pixels from the right edge and 30 below the top. An event filter
 * on the window repeats this on each resize while the panel is visible.
 */
#include "overlay_placement.h"

#include <QEvent>
#include <QMainWindow>

namespace tavlo {

OverlayPlacement::OverlayPlacement(QWidget& window, QWidget& panel, QSize size)
    : QObject(&panel), m_window(window), m_panel(panel), m_size(size) {
    m_window.installEventFilter(this);
}

void OverlayPlacement::place() {
    QRect area = m_window.rect();
    if (auto* main = qobject_cast<QMainWindow*>(&m_window); main && main->centralWidget())
        area = main->centralWidget()->geometry();
    const int w = std::min(m_size.width(), area.width());
    const int h = std::min(m_size.height(), area.height());
    m_panel.setGeometry(area.right() - w - 8, area.top() + 30, w, h);
    m_panel.raise();
}

bool OverlayPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::Resize && m_panel.isVisible()) place();
    return QObject::eventFilter(watched, event);
}

}  // namespace tavlo
