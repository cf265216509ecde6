#pragma once
// "更换图标" (Ticonf): replaces the icon of an existing e-book. The chosen
// e-book is never changed; the result is written beside it as "Result.exe".

#include <QDialog>
#include <QString>
#include <filesystem>

#include "common/bytes.h"
#include "platform_services.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavlo {

class WindowParts;

class IconDialog : public QDialog {
    Q_OBJECT
public:
    IconDialog(WindowParts& window, UserPrompts& prompts);

    // Button3Click ("浏览"): the e-book whose icon is replaced.
    void chooseTarget();
    void setTarget(const QString& path);
    // Button2Click ("导入图标"): an ".ico" file, or any file carrying an icon.
    void chooseIcon();
    bool loadIcon(const QString& path);
    // Button1Click ("确定"). Returns the result text shown ("" when refused,
    // "error" on an unexpected failure).
    QString replaceIcon();

    QString resultText() const;
    bool hasNewIcon() const { return !m_newIcon.empty(); }

private:
    // The folder for "gficon.ico": the open document's run directory.
    std::filesystem::path scratchFolder() const;

    WindowParts& m_window;
    UserPrompts& m_prompts;
    QLineEdit* m_target = nullptr;  // Edit2
    QLineEdit* m_result = nullptr;  // Edit1
    QLabel* m_current = nullptr;    // Image2
    QLabel* m_preview = nullptr;    // Image1
    Bytes m_newIcon;                // the icon file image shown in Image1
};

}  // namespace tavlo
