#pragma once
// Taking content out of the open document: "导成文本文件(&D)", "导出目录(&L)",
// "目录另存为文书" and "导出为EPUB电子书". Each asks for its target, then
// writes off the GUI thread while the window takes no input; the writers
// put a file in place only when it is complete.

#include <QObject>
#include <QString>
#include <functional>

#include "platform_services.h"
#include "save_target.h"

namespace tavlo {

class WindowParts;
class DocumentSession;

class ExportCommands : public QObject {
    Q_OBJECT
public:
    ExportCommands(WindowParts& window, UserPrompts& prompts, QObject* parent = nullptr);

    // Each returns true when its file was written.
    bool exportText();
    bool exportCatalogue();
    bool saveSubtreeAsDocument();
    bool exportEpubBook();

private:
    // The notice for an empty or read-only document; false when there is one.
    bool checkExportable(bool refuseReadOnly);
    // The chosen target, or empty; a target that is the open document's own
    // file is refused (writing it would destroy the document being read).
    QString chooseTarget(const QString& title, const QString& filter, const NameCompletion& complete);
    bool run(const QString& operation, const std::function<void(DocumentSession&)>& write);

    WindowParts& m_window;
    UserPrompts& m_prompts;
};

}  // namespace tavlo
