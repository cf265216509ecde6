#pragma once
// "批量导入文档(&P)" and "批量导入文件夹(&U)": chosen files, or every file
// of a folder, become new entries next to the selected one, placed by the
// import position setting. The files are read and stored off the GUI thread
// while a progress box names the file and offers to cancel; the entries are
// then added as one undoable step, those of a cancelled import included. A
// file that cannot be imported is left out and named in the closing report.

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <vector>

#include "import_job.h"
#include "platform_services.h"

namespace tavlo {

class WindowParts;

class BatchImportCommand : public QObject {
    Q_OBJECT
public:
    BatchImportCommand(WindowParts& window, UserPrompts& prompts, QObject* parent = nullptr);

    // The file dialog, then the import.
    void chooseFiles();
    // The folder dialog, then the import of every file below the folder.
    void chooseFolder();
    // Imports the files in order; the result says what became of them
    // (empty when nothing ran: read-only document, a save running).
    ImportJobResult importFiles(const std::vector<std::filesystem::path>& files);

    // Called on the worker thread before each file is read (its index):
    // tests pause or cancel the import there.
    void setBeforeFileHook(std::function<void(size_t)> hook) { m_beforeFile = std::move(hook); }

private:
    QString startFolder() const;
    ImportJob prepareJob(const std::vector<std::filesystem::path>& files) const;
    // Runs the job with the progress box; the window takes no input meanwhile.
    ImportJobResult runWithProgress(ImportJob job);
    void addEntries(const ImportJobResult& result);
    void report(const ImportJobResult& result);

    WindowParts& m_window;
    UserPrompts& m_prompts;
    QString m_folder;  // where the next dialog starts
    std::function<void(size_t)> m_beforeFile;
};

}  // namespace tavlo
