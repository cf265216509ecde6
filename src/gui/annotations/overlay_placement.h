#pragma once
// Panels shown in front of the page (the note panel, the reading notes):
// children of the main window laid over the right side of its central area,
// kept there when the window is resized.

#include <QObject>
#include <QWidget>

namespace tavlo {

class OverlayPlacement : public QObject {
public:
    // panel is a child of window; size is its preferred size.
    OverlayPlacement(QWidget& window, QWidget& panel, QSize size);
    // Puts the panel in place and in front.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    QWidget& m_panel;
    QSize m_size;
};

}  // namespace tavlo
