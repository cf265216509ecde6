#pragma once
// "软件设置": the program's preferences on five pages (colours, fonts, the
// catalogue pane, importing and saving, pictures and the floating window).
// "确定" checks the choices, then commits them (settings_commit.h).

#include <QDialog>
#include <QFont>
#include <array>
#include <functional>
#include <optional>

#include "settings_commit.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace tavlo {

class UserPrompts;
class WindowParts;

class ProgramSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ProgramSettingsDialog(WindowParts& window, UserPrompts& prompts);

    // The eight colours in the record's order, with their captions.
    static constexpr int kColourCount = 8;
    static const char* const kColourCaptions[kColourCount];

    void showChoices(const SettingsChoices& choices);
    SettingsChoices choices() const;
    QTabWidget* pages() const { return m_pages; }

    // The colour and font choosers (Qt's dialogs; tests answer directly).
    std::function<std::optional<QColor>(const QColor& current)> chooseColour;
    std::function<std::optional<QFont>(const QFont& current)> chooseFont;

public Q_SLOTS:
    // "确定": refused choices leave the dialog open with a notice.
    void confirm();

private:
    QWidget* buildColourPage();
    QWidget* buildFontPage();
    QWidget* buildCataloguePage();
    QWidget* buildImportPage();
    QWidget* buildPicturePage();
    void setColour(int index, const QColor& colour);
    void showFontSample(bool document);
    void showPreview(QLabel* preview, const QString& file);

    WindowParts& m_window;
    UserPrompts& m_prompts;
    SettingsRecord m_base;
    QTabWidget* m_pages = nullptr;

    std::array<QColor, kColourCount> m_colours;
    std::array<QPushButton*, kColourCount> m_colourButtons{};

    QFont m_documentFont;
    QColor m_documentFontColour;
    QFont m_treeFont;
    QColor m_treeFontColour;
    QLabel* m_documentSample = nullptr;
    QLabel* m_treeSample = nullptr;

    std::array<QCheckBox*, 4> m_hideTabs{};
    QRadioButton* m_tabsStyle = nullptr;
    QRadioButton* m_buttonsStyle = nullptr;

    QCheckBox* m_backup = nullptr;
    QCheckBox* m_saveWithoutAsking = nullptr;
    QCheckBox* m_plainText = nullptr;
    QCheckBox* m_wordWithoutSearch = nullptr;
    QCheckBox* m_webWithoutSearch = nullptr;
    QCheckBox* m_webNotEditable = nullptr;
    QCheckBox* m_newEntriesBlank = nullptr;
    QCheckBox* m_firstLineTitle = nullptr;
    QButtonGroup* m_position = nullptr;
    QLineEdit* m_folder = nullptr;
    QLineEdit* m_webEditor = nullptr;

    struct FileRow {
        QCheckBox* box = nullptr;
        QLineEdit* path = nullptr;
        QLabel* preview = nullptr;
    };
    std::array<FileRow, 3> m_pictures;
    FileRow m_icon;
    QLineEdit* m_floatingText = nullptr;
    QLineEdit* m_floatingPicture = nullptr;
};

}  // namespace tavlo
