/*
 * Shows one note in a read-only yellow text box laid over the window. showNear sizes the box to
 * the text and places it beside the mouse. It then takes the focus, so that losing the focus hides
 * it again. A double-click hides it and emits dismissed.
 */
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
    // As tall as the note, within bounds.
    document()->setTextWidth(viewport()->width());
    // The height is the text height plus the frames plus 8, clamped: a 300-pixel note gets 220 and
    // scrolls, and a one-line note gets at least 40.
    const int textHeight = static_cast<int>(document()->size().height()) + 2 * frameWidth() + 8;
    resize(width(), std::clamp(textHeight, 40, 220));
    QWidget* window = parentWidget();
    const QPoint mouse = window->mapFromGlobal(globalMouse);
    const QScreen* screen = QGuiApplication::screenAt(globalMouse);
    const int screenMiddle =
        screen ? screen->geometry().center().y() : window->mapToGlobal(window->rect().center()).y();
    const int w = width();
    const int h = height();
    // Above the word in the lower half of the screen, below it otherwise, so
    // the word stays visible; kept off the window's left and right edges.
    int top = globalMouse.y() > screenMiddle ? mouse.y() - h - 20 : mouse.y() + 20;
    int left = 0;
    // For a window 800 wide and a popup 260 wide: a mouse at x=100 (200 < 260) gives left 10, a
    // mouse at x=750 (100 < 260) gives 520, and a mouse at x=400 gives 265.
    if (2 * mouse.x() < w)
        left = 10;
    else if (2 * (window->width() - mouse.x()) < w)
        left = window->width() - w - 20;
    else
        left = mouse.x() - w / 2 - 5;
    // The final clamps keep the box inside the window; when the box is larger than the window, it
    // starts at 0.
    top = std::clamp(top, 0, std::max(0, window->height() - h));
    left = std::clamp(left, 0, std::max(0, window->width() - w));
    move(left, top);
    show();
    raise();
    // The focus is needed because focusOutEvent is what hides the popup.
    setFocus(Qt::PopupFocusReason);
}

void NotePopup::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    hide();
}

void NotePopup::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    // The double-click selects a word, so the selection is cleared before hiding and the next note
    // shows none.
    QTextCursor c = textCursor();
    c.clearSelection();
    setTextCursor(c);
    hide();
    Q_EMIT dismissed();
}

}  // namespace tavlo
