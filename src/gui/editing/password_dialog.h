#pragma once
// The change-password dialog (`TForm2`) behind "打开文件密码(&O)" and
// "修改文档密码(&M)", and the rules of its "确定".

#include <QDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include "platform_services.h"

namespace tavlo {

class WindowParts;

// Which password the dialog changes (the header slot it is kept in).
enum class PasswordKind { Open = 1, Modify = 2 };

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(PasswordKind kind, QWidget* parent = nullptr);

    PasswordKind kind() const { return m_kind; }
    // 0 输入旧密码, 1 输入新密码, 2 确认新密码.
    QLineEdit* field(int n) const { return m_fields[n]; }

Q_SIGNALS:
    // "确定" (or Enter): the typed passwords, still to be checked.
    void changeRequested(const QString& oldPassword, const QString& newPassword, const QString& confirmation);

private:
    PasswordKind m_kind;
    QLineEdit* m_fields[3];
};

// The two menu commands: they open the dialog and carry out its "确定".
class PasswordCommands : public QObject {
    Q_OBJECT
public:
    PasswordCommands(WindowParts& window, UserPrompts& prompts, QObject* parent = nullptr);

    // Opens the dialog (window-modal, without blocking); returns it.
    TForm2* openDialog(PasswordKind kind);
    // "确定": true when the dialog may close (changed, or the old password
    // was wrong); false keeps it open for another try (the confirmation
    // differs, the new password does not fit, a character GBK cannot hold).
    bool apply(PasswordKind kind, const QString& oldPassword, const QString& newPassword,
               const QString& confirmation);

private:
    WindowParts& m_window;
    UserPrompts& m_prompts;
    QPointer<TForm2> m_dialog;
};

}  // namespace tavlo
