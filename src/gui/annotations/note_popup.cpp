#include "note_popup.h"

#include <QGuiApplication>
#include <QScreen>

namespace tavlo {

NotePopup::NotePopup(QWidget* window) : QPlainTextEdit(window) {
    setObjectName(QStringLiteral("zs"));
    setToolTip(QStringLiteral("双击隐藏"));
    setReadOnly(true);
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("QPlainTextEdit#zs { background: #ffffe1; color: black; }"));
    resize(260, 130);
    hide();
}

void NotePopup::showNear(const QString& text, const QPoint& globalMouse) {
    setPlainText(text);
    QWidget* window = parentWidget();
    const QRect frame = window->frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(globalMouse);
    const int screenHeight = screen ? screen->geometry().height() : frame.height();
    const int w = width();
    const int h = height();
    // Above the mouse in the lower half of the screen, below it otherwise;
    // kept off the window's left and right edges.
    int top = globalMouse.y() - frame.top() - (2 * globalMouse.y() > screenHeight ? h + 55 : 35);
    int left = 0;
    if (2 * (globalMouse.x() - frame.left()) < w)
        left = 10;
    else if (2 * (frame.right() - globalMouse.x()) < w)
        left = frame.width() - w - 20;
    else
        left = globalMouse.x() - frame.left() - w / 2 - 5;
    top = std::clamp(top, 0, std::max(0, window->height() - h));
    left = std::clamp(left, 0, std::max(0, window->width() - w));
    move(left, top);
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void NotePopup::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    hide();
}

void NotePopup::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
    hide();
    Q_EMIT dismissed();
}

}  // namespace tavlo
