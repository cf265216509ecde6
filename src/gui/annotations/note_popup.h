#pragma once
// The pop-up that shows one note (hint "双击隐藏"): placed near the mouse,
// hidden by a double-click or when it loses the focus.

#include <QPlainTextEdit>

namespace tavlo {

class NotePopup : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NotePopup(QWidget* window);

    // Shows text near the mouse at globalMouse (the window's coordinates
    // decide the side).
    void showNear(const QString& text, const QPoint& globalMouse);

Q_SIGNALS:
    // Hidden by a double-click: the editor takes the focus back.
    void dismissed();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace tavlo
