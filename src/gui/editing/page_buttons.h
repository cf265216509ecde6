#pragma once
// The Office side of the page button bar Panel6: "新建" (a new Word or Excel
// page), "转换" (a Word page to rich text or to a web page), "使用帮助", the
// Office file of a page handed to its application and taken back under
// "确认修改", and "另存为" with the filter of the page's kind.

#include <QMenu>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform_services.h"

namespace tavlo {

class WindowParts;
class CatalogueEditor;
class OfficeTool;

// A Word file converted into a web page in the run folder: the page, its
// ".files" folder, and the plain text for the search (GBK, may be empty).
struct ConvertedWebPage {
    QString page;
    QString files;
    std::string search;
};
// Runs on any thread: touches only the converter and files in runFolder;
// counter numbers the names it makes.
std::optional<ConvertedWebPage> convertWordToWebPage(OfficeTool& office, const QString& docFile,
                                                     const QString& runFolder, int& counter, bool searchText);

class PageButtons : public QObject {
    Q_OBJECT
public:
    // bar: the page button bar the buttons go into; confirm: its
    // "确认修改" button, enabled while an Office page is out for editing.
    PageButtons(WindowParts& window, UserPrompts& prompts, ShellService& shell, CatalogueEditor& catalogue,
                std::unique_ptr<OfficeTool> office, QWidget* bar, QPushButton* confirm, QObject* parent = nullptr);
    ~PageButtons() override;
    void setOfficeTool(std::unique_ptr<OfficeTool> office);

    // Writes the blank Word (excel false) or Excel document to target; by
    // default from the data the shipped program carries.
    std::function<bool(bool excel, const QString& target)> extractTemplate;
    // Starts a program without waiting (the help instance).
    std::function<bool(const QString& program, const QStringList& arguments, const QString& folder)>
        startProgram;

    // "Word 文档(&W)" / "Excel 文档(&E)": a new entry holding a blank document,
    // handed to its application.
    bool newOfficePage(bool excel);
    // "当前word->文本格式", "当前word->网页格式", "所有word格式->网页格式".
    bool wordToText();
    bool wordToWeb();
    // Every Word page, off the GUI thread with progress and cancel; what
    // was converted is stored as one undoable step. Returns the number stored.
    int allWordToWeb();
    // Called on the worker before each page of allWordToWeb (its position):
    // tests cancel there.
    void setBeforeConversionHook(std::function<void(size_t)> hook) { m_beforeConversion = std::move(hook); }
    // "使用帮助": a second instance on the help document at its topic.
    bool openHelp();
    // The current Word or Excel page handed to its application for editing.
    bool editOfficePage();
    // "确认修改" on a Word or Excel page: the edited file becomes the page.
    bool takeBackOfficePage();
    // "另存为".
    void savePageAs();

    QMenu* newMenu() const { return m_newMenu; }
    QMenu* convertMenu() const { return m_convertMenu; }
    QString officeFile() const { return m_officeFile; }

private:
    int currentKind() const;
    bool readyToConvertWordPage();
    QString runFolder() const;
    // A name in the run folder not used yet: prefix + N + extension.
    QString freshName(const QString& prefix, const QString& extension);
    QString writeCurrentPage(int index, const QString& extension);
    bool storeWebPage(int index, const ConvertedWebPage& converted);
    std::string searchTextOf(const QString& docFile);
    void showAgain(int index);
    // The Office file goes to its application for editing; "确认修改" takes
    // it back. A failure to start the application is said.
    void handOut(const QString& file, int index);

    WindowParts& m_window;
    UserPrompts& m_prompts;
    ShellService& m_shell;
    CatalogueEditor& m_catalogue;
    std::unique_ptr<OfficeTool> m_office;
    QPushButton* m_confirm = nullptr;
    QMenu* m_newMenu = nullptr;
    QMenu* m_convertMenu = nullptr;
    int m_counter = 0;
    QString m_officeFile;
    int m_officeEntry = -1;
    std::function<void(size_t)> m_beforeConversion;
};

}  // namespace tavlo
