#pragma once
// "读书笔记": a reader's free text about the whole document, kept in a text
// file outside the document (one per document, named by its identity, in
// the "读书笔记" folder of the user's data folder). The toolbar button "BJ"
// opens the panel in front; "保存" writes the file, "关闭" leaves it.

#include <QAction>
#include <QFrame>
#include <QPlainTextEdit>

namespace tavlo {

class MessageSink;
class OverlayPlacement;
class WindowParts;

class ReadingNotesPanel : public QFrame {
    Q_OBJECT
public:
    ReadingNotesPanel(WindowParts& window, MessageSink& prompts, QWidget* parent);

    // "BJ": loads the document's notes file when there is one and shows
    // the panel.
    void open();
    // "保存": false when the text could not be written (the user was told).
    bool save();
    // The file of the open document; empty when there is none.
    QString notesFile() const;

    QPlainTextEdit* textBox() const { return m_text; }
    QAction* button() const { return m_button; }

private:
    void updatePermissions();

    WindowParts& m_window;
    MessageSink& m_prompts;
    QPlainTextEdit* m_text = nullptr;  // Memo2
    QAction* m_button = nullptr;       // "BJ"
    OverlayPlacement* m_placement = nullptr;
};

}  // namespace tavlo
