/*
 * Lets the user change the document's open or modify password. PasswordCommands opens one TForm2
 * at a time from the two settings actions. The dialog's 确定 only emits the three texts; apply
 * checks them, converts them to GBK and asks the controller for the change. apply's result decides
 * whether the dialog closes: false keeps it open for another try.
 */
#include "password_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/gbk.h"
#include "controller/document_controller.h"
#include "document/password_slot.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// The dialog's fields take at most this many characters.
constexpr int kPasswordMaxCharacters = 10;

}  // namespace

TForm2::TForm2(PasswordKind kind, QWidget* parent) : QDialog(parent), m_kind(kind) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(kind == PasswordKind::Open ? QStringLiteral("修改打开文件密码") : QStringLiteral("更改修改文档密码"));
    auto* form = new QFormLayout;
    const QString labels[3] = {QStringLiteral("输入旧密码："), QStringLiteral("输入新密码："),
                               QStringLiteral("确认新密码：")};
    for (int i = 0; i < 3; ++i) {
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setEchoMode(QLineEdit::Password);
        // The limit counts characters; the converted GBK form is checked again by
        // checkPasswordFitsSlot.
        m_fields[i]->setMaxLength(kPasswordMaxCharacters);
        form->addRow(labels[i], m_fields[i]);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // "确定" only asks: the dialog closes when the change is taken.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Q_EMIT changeRequested(m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The dialog deletes itself once it is closed, whether by accept, by reject or by a later
    // openDialog.
    setAttribute(Qt::WA_DeleteOnClose);
}

PasswordCommands::PasswordCommands(WindowParts& window, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {
    ActionRegistry& actions = window.actions();
    if (QAction* a = actions.action(act::SettingsOpenPassword))
        connect(a, &QAction::triggered, this, [this] { openDialog(PasswordKind::Open); });
    if (QAction* a = actions.action(act::SettingsModifyPassword))
        connect(a, &QAction::triggered, this, [this] { openDialog(PasswordKind::Modify); });
}

TForm2* PasswordCommands::openDialog(PasswordKind kind) {
    // Without an open document no dialog is shown, and nullptr is returned.
    if (!m_window.document()) return nullptr;
    // A dialog that is still open is closed first, so only the newest one answers.
    if (m_dialog) m_dialog->close();
    auto* dialog = new TForm2(kind, &m_window.mainWindow());
    m_dialog = dialog;
    connect(dialog, &TForm2::changeRequested, dialog,
            [this, dialog](const QString& old, const QString& fresh, const QString& confirmation) {
                if (apply(dialog->kind(), old, fresh, confirmation)) dialog->accept();
            });
    dialog->open();
    dialog->field(0)->setFocus();
    return dialog;
}

bool PasswordCommands::apply(PasswordKind kind, const QString& oldPassword, const QString& newPassword,
                             const QString& confirmation) {
    // A mismatch, or a new password that GBK cannot hold or that does not fit its slot, returns
    // false, so the dialog stays open with what was typed.
    if (newPassword != confirmation) {
        m_prompts.showNotice(kNotice, QStringLiteral("两次输入的密码不一致!"));
        return false;
    }
    std::string fresh;
    try {
        fresh = utf8ToGbkChecked(newPassword.toStdString());
        checkPasswordFitsSlot(fresh);
    } catch (const GbkUnrepresentable& e) {
        m_prompts.showNotice(kNotice, QString::fromStdString(e.messageFor("密码")));
        return false;
    } catch (const PasswordTooLong& e) {
        m_prompts.showNotice(kNotice, QString::fromStdString(e.what()));
        return false;
    }
    // The old password is only compared: a character GBK cannot hold cannot
    // be part of the stored one, and then it simply does not match.
    const std::string old = utf8ToGbk(oldPassword.toStdString());
    try {
        m_window.controller().changePassword(static_cast<int>(kind), old, fresh);
    } catch (const TavloError& e) {
        // Once the controller has been asked, every outcome returns true and closes the dialog; a
        // wrong old password and any other failure are reported through the window's messages
        // instead.
        if (e.code() == MessageCode::WrongOldPassword) {
            m_window.messages().post(MessageCode::WrongOldPassword);
            return true;
        }
        m_window.messages().reportFailure(QStringLiteral("修改密码"), e);
        return true;
    } catch (const std::exception& e) {
        m_window.messages().reportFailure(QStringLiteral("修改密码"), e);
        return true;
    }
    m_window.messages().post(MessageCode::PasswordChanged);
    return true;
}

}  // namespace tavlo
