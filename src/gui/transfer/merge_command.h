#pragma once
// "合并导入文件(&T)": every entry of another document file is appended to
// the open document as one undoable step; a refused file leaves it unchanged
// and the notice says why. The other file is read off the GUI thread while
// the window takes no input and a progress box shows.

#include <QObject>
#include <filesystem>
#include <functional>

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
    // Called on the worker thread before the other file is read: tests
    // look at the window there.
    void setBeforeReadHook(std::function<void()> hook) { m_beforeRead = std::move(hook); }

private:
    WindowParts& m_window;
    UserPrompts& m_prompts;
    std::function<void()> m_beforeRead;
};

}  // namespace tavlo
