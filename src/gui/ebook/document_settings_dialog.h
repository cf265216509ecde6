#pragma once
// "设置" (TForm4), the document settings of "文书设置(&L)": how the document
// behaves when a reader opens it. Six pages: 基本信息, 打开方式, 权限设置,
// 封面设计, 皮肤设置 and 升级设置. The check boxes of reader options come from
// the core's option table; "确定" writes everything into the open document
// through its controller (marking it changed), and the next save or e-book
// takes it to disk.

#include <QDialog>
#include <QMap>
#include <QString>

#include "platform_services.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTextEdit;

namespace tavlo {

class CoverPage;
class CoverWindow;
class Document;
class UpgradePage;
class WindowParts;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The skins of "启动时默认皮肤", by their stored index (H+219).
    static const QStringList& skinNames();

    SettingsDialog(WindowParts& window, UserPrompts& prompts);

    UpgradePage* upgradePage() const { return m_upgrade; }
    CoverPage* coverPage() const { return m_cover; }
    QTabWidget* tabs() const { return m_tabs; }
    // A reader option's check box by its control name ("CheckBox20").
    QCheckBox* optionBox(const QString& control) const { return m_boxes.value(control); }
    QLineEdit* titleEdit() const { return m_title; }               // Edit6
    QLineEdit* statusEdit() const { return m_status; }             // Edit3
    QTextEdit* descriptionEdit() const { return m_description; }   // RichEdit1
    QLineEdit* scrollSpeedEdit() const { return m_scrollSpeed; }   // Edit11
    QLineEdit* linkAddressEdit() const { return m_linkAddress; }   // Edit12
    QCheckBox* backgroundBox() const { return m_background; }      // CheckBox23
    QCheckBox* titlePictureBox() const { return m_titlePicture; }  // CheckBox35
    QCheckBox* noCopyBox() const { return m_noCopy; }              // CheckBox24
    QRadioButton* modeButton(int mode) const;                      // RadioButton3, 4, 5
    QComboBox* skinCombo() const { return m_skin; }                // ComboBox1
    QString skinPreviewText() const;

    // Button3Click: writes every value, then the notice, then closes. False
    // when a text cannot be stored (the dialog stays open).
    bool applySettings();
    // Button5Click: the help topic of the visible page.
    QString helpTopic() const;
    void requestHelp();
    // ColorButton6Click and ColorButton3Click with the file chosen.
    void chooseBackgroundPicture(const QString& path);
    void chooseTitlePicture(const QString& path);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildBasicPage();
    QWidget* buildOpeningPage();
    QWidget* buildPermissionsPage();
    QWidget* buildSkinPage();
    QCheckBox* optionCheck(const char* control, QWidget* parent);
    void fill();
    void writeInto(Document& document);
    void showSkinPreview(int index);

    WindowParts& m_window;
    UserPrompts& m_prompts;
    QTabWidget* m_tabs = nullptr;
    QMap<QString, QCheckBox*> m_boxes;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_status = nullptr;
    QTextEdit* m_description = nullptr;
    QLineEdit* m_scrollSpeed = nullptr;
    QLineEdit* m_linkAddress = nullptr;
    QCheckBox* m_background = nullptr;
    QLabel* m_backgroundName = nullptr;
    QString m_backgroundPath;  // a newly chosen page background, in the run directory
    uint8_t m_backgroundFormat = 0;
    QCheckBox* m_titlePicture = nullptr;
    QLabel* m_titlePictureName = nullptr;
    QString m_titlePicturePath;  // a newly chosen title picture
    QRadioButton* m_modes[3] = {};
    QCheckBox* m_noCopy = nullptr;
    QComboBox* m_skin = nullptr;
    QLabel* m_skinPreview = nullptr;
    CoverPage* m_cover = nullptr;
    UpgradePage* m_upgrade = nullptr;
    bool m_wasActive = false;
};

}  // namespace tavlo
