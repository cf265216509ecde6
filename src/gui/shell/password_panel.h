#pragma once
// The password panel (`Panel2`) over the page area: a caption that says what
// is asked for, the masked field, the document's description (the author's
// contact or notice, shown to whoever is asked) and 确定 / 取消.

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QWidget>

namespace tavlo {

class PasswordPanel : public QWidget {
    Q_OBJECT
public:
    explicit PasswordPanel(QWidget* parent = nullptr);

    // Asks anew: the caption, an empty field and the description (RTF as
    // stored; nothing hides the view).
    void ask(const QString& caption, const QByteArray& descriptionRtf);
    // Another try after a wrong password: the field is emptied and focused.
    void askAgain();
    // The field takes the keyboard (the panel shown in a window of its own).
    void focusField() { m_edit->setFocus(); }
    QString caption() const { return m_caption->text(); }
    // The typed text; the field is emptied.
    QString takeTyped();

Q_SIGNALS:
    void entered();
    void cancelled();

private:
    QLabel* m_caption;
    QLineEdit* m_edit;
    QTextEdit* m_description;
};

}  // namespace tavlo
