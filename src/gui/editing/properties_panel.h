#pragma once
// The entry-properties panel Panel9 ("属性(&S)"): opening a picture in its own
// window, the entry's music, the no-copy flag and the entry's icon.

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace tavlo {

class WindowParts;

class PropertiesPanel : public QFrame {
    Q_OBJECT
public:
    PropertiesPanel(WindowParts& window, QWidget* parent);

    // Shows the panel for the current entry and disables the rest of the window.
    void open();
    // "确定" and "关闭".
    void confirm();
    void close();

    QCheckBox* newWindowBox() const { return m_newWindow; }
    QCheckBox* musicBox() const { return m_music; }
    QCheckBox* noCopyBox() const { return m_noCopy; }
    QLineEdit* musicFile() const { return m_musicFile; }
    QLineEdit* iconField() const { return m_iconField; }
    // The icon buttons: 0 = "初始", 1..10.
    QPushButton* iconButton(int n) const { return m_iconButtons[n]; }
    QPushButton* setDefaultButton() const { return m_setDefault; }

Q_SIGNALS:
    // A refusal for the user (the music file cannot be attached).
    void notice(const QString& text);

private:
    void setEnabledAround(bool enabled);

    WindowParts& m_window;
    QCheckBox* m_newWindow;
    QCheckBox* m_music;
    QLineEdit* m_musicFile;
    QCheckBox* m_noCopy;
    QLineEdit* m_iconField;
    QPushButton* m_iconButtons[11];
    QPushButton* m_setDefault;
    int m_entry = -1;
};

}  // namespace tavlo
