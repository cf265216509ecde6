#pragma once
// Finding a text in the page shown: "查找" (Ctrl+F) in the "文档" menu and
// "查找(&F)" in the text page's context menu open a small find dialog. In a
// text page it searches downward from the last hit, ignoring case, selects
// the hit and says "查找结束!" at the end; in a web page the browser's own
// find is used.

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace tavlo {

class MessageSink;
class WindowParts;

class PageFinder : public QObject {
    Q_OBJECT
public:
    PageFinder(WindowParts& window, MessageSink& prompts, QObject* parent = nullptr);

    // N29Click: opens the dialog with the start of the selection as its text.
    void open();
    // FindDialog1Find: the next hit of the dialog's text.
    void findNext();

    QDialog* dialog() const { return m_dialog; }
    QLineEdit* findField() const { return m_field; }

private:
    void buildDialog();
    void findInWebPage(const QString& text);

    WindowParts& m_window;
    MessageSink& m_prompts;
    QDialog* m_dialog = nullptr;  // FindDialog1
    QLineEdit* m_field = nullptr;
    // Where the last hit in the text page began (a character position).
    int m_lastHit = 0;
};

}  // namespace tavlo
