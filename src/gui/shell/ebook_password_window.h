#pragma once
// The e-book's own password window: a reader who starts an executable e-book
// whose document has an open password is asked in a small window of its
// own, not in the panel over the page area. It holds the same panel (the
// caption, the masked field, the author's description, 确定 / 取消), so the
// main window checks what is typed the same way for both.

#include <QByteArray>
#include <QDialog>
#include <QString>

#include "password_panel.h"

namespace tavlo {

class EbookPasswordWindow : public QDialog {
    Q_OBJECT
public:
    explicit EbookPasswordWindow(QWidget* parent = nullptr);

    // Shows the window with this caption (also its title) and description.
    void ask(const QString& caption, const QByteArray& descriptionRtf);
    // Closes it without counting as a cancel (the password was right).
    void finish();
    PasswordPanel* panel() const { return m_panel; }

Q_SIGNALS:
    // 取消, Escape or the window's close button.
    void cancelled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    PasswordPanel* m_panel;
    bool m_finishing = false;
};

}  // namespace tavlo
