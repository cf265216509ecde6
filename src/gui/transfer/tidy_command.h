#pragma once
// "整理全部文档(&Q)" and "整理当前目录下文档(&P)": the hard line breaks and
// blanks that split sentences are removed from every rich-text page of the
// document, or of the selected entry's descendants. The text work runs off
// the GUI thread with progress and cancel; the tidied pages are stored as
// one undoable step, those of a cancelled run included.

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

#include "platform_services.h"
#include "tidy_job.h"

namespace tavlo {

class WindowParts;

class TidyCommand : public QObject {
    Q_OBJECT
public:
    TidyCommand(WindowParts& window, UserPrompts& prompts, QObject* parent = nullptr);

    // Each asks first; the result says what was done (nothing when the
    // answer was No, the tree empty or the document not editable).
    TidyJobResult tidyAll();
    TidyJobResult tidySubtree();

    // Called on the worker before each page (its position): tests cancel there.
    void setBeforePageHook(std::function<void(size_t)> hook) { m_beforePage = std::move(hook); }

private:
    // Tidies the rich-text pages among entries; afterwards `select` is
    // selected and shown again, the tree collapsed.
    TidyJobResult tidy(const QString& operation, const std::vector<size_t>& entries, size_t select);

    WindowParts& m_window;
    UserPrompts& m_prompts;
    std::function<void(size_t)> m_beforePage;
};

}  // namespace tavlo
