#pragma once
// "整理全部文档(&Q)" and "整理当前目录下文档(&P)": the hard line breaks and
// blanks that split sentences are removed from every rich-text page of the
// document, or of the selected entry's descendants. "当前目录下文档->纯文本(&T)":
// the rich-text pages among the selected entry's descendants are stored as
// plain text. The text work runs off the GUI thread with progress and
// cancel; the changed pages are stored as one undoable step, those of a
// cancelled run included.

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
    TidyJobResult plainTextSubtree();

    // Called on the worker before each page (its position): tests cancel there.
    void setBeforePageHook(std::function<void(size_t)> hook) { m_beforePage = std::move(hook); }

private:
    using Job = std::function<TidyJobResult(
        const std::vector<size_t>& entries, const std::function<std::pair<Bytes, bool>(size_t)>& read,
        const std::atomic<bool>& cancel, const std::function<void(size_t)>& beforePage)>;
    // Runs job over the rich-text pages among entries; afterwards `select`
    // is selected and shown again, the tree collapsed. skipPlain: pages
    // already stored as plain text are not among them.
    TidyJobResult tidy(const QString& operation, const QString& doing, const std::vector<size_t>& entries,
                       size_t select, bool skipPlain, const Job& job);
    Job tidyJob() const;
    // The selected entry's descendants, after Yes to question; nothing otherwise.
    std::optional<std::pair<size_t, std::vector<size_t>>> askForSubtree(const QString& question);

    WindowParts& m_window;
    UserPrompts& m_prompts;
    std::function<void(size_t)> m_beforePage;
};

}  // namespace tavlo
