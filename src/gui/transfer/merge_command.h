#pragma once
// "合并导入文件(&T)": every entry of another document file is appended to
// the open document as one undoable step; a refused file leaves it unchanged
// and the notice says why.

#include <QObject>
#include <filesystem>

#include "platform_services.h"

namespace tavlo {

class WindowParts;

class MergeCommand : public QObject {
    Q_OBJECT
public:
    MergeCommand(WindowParts& window, UserPrompts& prompts, QObject* parent = nullptr);

    // The file dialog, then the merge.
    void chooseFile();
    // True when the other document's entries were added.
    bool merge(const std::filesystem::path& other);

private:
    WindowParts& m_window;
    UserPrompts& m_prompts;
};

}  // namespace tavlo
