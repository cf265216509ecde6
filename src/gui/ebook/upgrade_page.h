#pragma once
// The upgrade page of the document settings ("升级设置"): the author picks a
// published e-book, types its upgrade password and saves the open document
// beside it as the next upgrade file "<base>-N.wsj".

#include <QWidget>
#include <optional>

#include "platform_services.h"
#include "upgrade/upgrade_files.h"

class QLabel;
class QLineEdit;

namespace tavlo {

class WindowParts;

class UpgradePage : public QWidget {
    Q_OBJECT
public:
    UpgradePage(WindowParts& window, UserPrompts& prompts, QWidget* parent = nullptr);

    // ColorButton5Click: the dialog, then selectMain.
    void chooseMain();
    // Reads the chosen e-book; refusals post their message code.
    void selectMain(const QString& path);
    // ColorButton4Click. True when an upgrade file was written.
    bool saveUpgrade();

    QLineEdit* passwordEdit() const { return m_password; }             // Edit9
    QLineEdit* documentPasswordEdit() const { return m_ownPassword; }  // Edit8
    QString mainFileText() const;                                      // Label29
    QString resultText() const;                                        // Label31
    const std::optional<UpgradeTarget>& target() const { return m_target; }

private:
    WindowParts& m_window;
    UserPrompts& m_prompts;
    QLineEdit* m_ownPassword = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_mainFile = nullptr;
    QLabel* m_result = nullptr;
    std::optional<UpgradeTarget> m_target;
};

}  // namespace tavlo
