#pragma once
// Notes on words of a rich-text page: "添加注释(&T)" and the editor's
// "添加 注释" open the note panel (title, body, the document's notes text,
// "确定", "关闭", "新增", "帮助"). "确定" stores the note in the document's
// notes text through the controller (one undoable step) and colours the selected word with the
// note colour. A click on such a word shows the note in a small pop-up.

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tavlo {

class MessageSink;
class NotePopup;
class WindowParts;

class NotePanel : public QFrame {
    Q_OBJECT
public:
    NotePanel(WindowParts& window, MessageSink& prompts, QWidget* parent);

    // N80Click ("添加注释(&T)").
    void openEmpty();
    // Z2Click ("添加 注释"): the editor's selection becomes the title.
    void openWithSelection();
    // "确定": false when the note was refused (the user was told why).
    bool commit();
    // "新增".
    void clearFields();
    // A click on note text in the page: shows the note of `anchor` near
    // the mouse. False when there is none.
    bool showNote(const QString& anchor);

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* bodyField() const { return m_body; }
    QPlainTextEdit* notesView() const { return m_notes; }
    NotePopup* popup() const { return m_popup; }

private:
    void showInFront();
    void refreshNotesView();
    void updatePermissions();

    WindowParts& m_window;
    MessageSink& m_prompts;
    QLineEdit* m_title = nullptr;       // Edit4
    QPlainTextEdit* m_body = nullptr;   // Memo1
    QPlainTextEdit* m_notes = nullptr;  // zstext
    NotePopup* m_popup = nullptr;
    class OverlayPlacement* m_placement = nullptr;
};

}  // namespace tavlo
