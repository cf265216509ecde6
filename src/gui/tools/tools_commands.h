#pragma once
// The tools menu "文书助手": statistics, clearing the browser's traces, a web
// search, the temporary folder, saving a compiled-help or program page's
// file, and making the program the desktop's default for documents.

#include <QObject>
#include <QString>
#include <filesystem>

namespace tavlo {

class WindowParts;
class UserPrompts;
class ShellService;

class ToolsCommands : public QObject {
    Q_OBJECT
public:
    // program: the running program (what the desktop entry starts);
    // dataHome: the user's XDG data folder the association is written to.
    ToolsCommands(WindowParts& window, UserPrompts& prompts, ShellService& shell, std::filesystem::path program,
                  std::filesystem::path dataHome, QObject* parent = nullptr);

    // The notice "统计" shows.
    QString statisticsText();
    bool clearTraces();
    void webSearch();
    void browseTemporaryFolder();
    bool savePageFile();
    bool makeDefaultProgram();

    static QString webSearchAddress() { return QStringLiteral("https://www.baidu.com/"); }

private:
    void updateEnabled();

    WindowParts& m_window;
    UserPrompts& m_prompts;
    ShellService& m_shell;
    std::filesystem::path m_program;
    std::filesystem::path m_dataHome;
};

// Installs the tools menu's commands; the commands object is a child of the window.
ToolsCommands* installTools(WindowParts& window, UserPrompts& prompts, ShellService& shell,
                            const std::filesystem::path& program, const std::filesystem::path& dataHome);

}  // namespace tavlo
