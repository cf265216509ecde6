/*
 * Stops selection and copying in a read-only document whose copying is forbidden. An event filter
 * on the page editor swallows the copy, cut and select-all keys, and any selection that appears,
 * or is left over when a page is shown, is cleared. forbidden() is asked afresh each time, so a
 * change of document, entry or mode takes effect at once.
 */
#include "text_copy_guard.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>

#include "window_parts.h"

namespace tavlo {

namespace {

bool isCopyKey(const QKeyEvent* key) {
    // Ctrl+Insert is also caught, beside the standard copy, cut and select-all bindings.
    return key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
           key->matches(QKeySequence::SelectAll) ||
           (key->key() == Qt::Key_Insert && key->modifiers() == Qt::ControlModifier);
}

}  // namespace

TextCopyGuard::TextCopyGuard(WindowParts& window, QObject* parent)
    : QObject(parent), m_window(window), m_edit(window.richEdit()) {
    m_edit->installEventFilter(this);
    // Every way a selection appears (mouse, keys, the menus' "全选") ends here.
    connect(m_edit, &QTextEdit::selectionChanged, this, &TextCopyGuard::dropSelection);
    connect(&m_window.events(), &WindowEvents::pageShown, this, &TextCopyGuard::dropSelection);
}

bool TextCopyGuard::forbidden() const {
    const DocumentController& controller = m_window.controller();
    if (!controller.hasDocument() || !controller.readOnly()) return false;
    if (controller.document().copyForbidden) return true;
    const OpenDocument* doc = m_window.document();
    const int current = m_window.currentEntry();
    // Otherwise the current entry's own no-copy flag decides; with no valid current entry, copying
    // is allowed.
    return doc && current >= 0 && current < doc->entryCount() &&
           doc->session().catalogue().entry(static_cast<size_t>(current)).noCopy != 0;
}

void TextCopyGuard::dropSelection() {
    if (!m_edit->textCursor().hasSelection() || !forbidden()) return;
    QTextCursor c = m_edit->textCursor();
    // Clearing the selection fires selectionChanged again, but that second call finds no selection
    // and returns at once.
    c.clearSelection();
    m_edit->setTextCursor(c);
}

bool TextCopyGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    if (!isCopyKey(static_cast<QKeyEvent*>(event)) || !forbidden()) return false;
    // Taken here, so neither the text control nor a window shortcut copies.
    event->accept();
    return true;
}

}  // namespace tavlo
