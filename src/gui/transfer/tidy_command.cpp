/*
 * Carries out the three tidy commands on the GUI thread. Each command finds its candidate entries,
 * either all of them or the selected entry's descendants, after a Yes answer. tidy keeps the
 * rich-text pages among them and holds an exclusive write on the document while a cancellable
 * worker reads the pages through the session. It then stores the changed pages as one edit and
 * re-selects and shows the root entry. tidyJob binds the document's default page format into
 * runTidyJob; plainTextSubtree passes runPlainTextJob instead.
 */
#include "tidy_command.h"

#include "background_work.h"
#include "catalogue_view.h"
#include "common/gbk.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");

}  // namespace

TidyCommand::TidyCommand(WindowParts& window, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {}

TidyJobResult TidyCommand::tidyAll() {
    const DocumentController& document = m_window.controller();
    // An empty tree or a document that cannot be edited returns an empty result without asking.
    if (document.entryCount() == 0 || !document.canEdit()) return {};
    if (m_prompts.ask(kNotice, QStringLiteral("是否删除全部目录的文档硬回车和空格?"),
                      QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return {};
    // Every index from 0 to count-1; tidy is then told to select entry 0 afterwards.
    std::vector<size_t> entries(document.entryCount());
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = i;
    return tidy(QStringLiteral("整理全部文档"), QStringLiteral("正在整理"), entries, 0, false, tidyJob());
}

std::optional<std::pair<size_t, std::vector<size_t>>> TidyCommand::askForSubtree(const QString& question) {
    const DocumentController& document = m_window.controller();
    const int selected = m_window.currentEntry();
    // A negative currentEntry means nothing is selected.
    if (document.entryCount() == 0 || !document.canEdit() || selected < 0) return std::nullopt;
    if (m_prompts.ask(kNotice, question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return std::nullopt;
    const size_t root = static_cast<size_t>(selected);
    std::vector<size_t> entries;
    // The root is not included. If getnextnodepos(4) gives 7, the entries are 5, 6 and 7; if it
    // gives the root itself, the list is empty.
    for (size_t i = root + 1; i <= document.catalogue().getnextnodepos(root); ++i) entries.push_back(i);
    return std::make_pair(root, std::move(entries));
}

TidyJobResult TidyCommand::tidySubtree() {
    const auto subtree = askForSubtree(QStringLiteral("是否删除当前目录下的文档硬回车和空格?"));
    if (!subtree) return {};
    return tidy(QStringLiteral("整理当前目录下文档"), QStringLiteral("正在整理"), subtree->second,
                subtree->first, false, tidyJob());
}

TidyJobResult TidyCommand::plainTextSubtree() {
    const auto subtree = askForSubtree(QStringLiteral("是否将当前目录下的文本格式文档转换成纯文本格式?"));
    if (!subtree) return {};
    return tidy(QStringLiteral("当前目录下文档->纯文本"), QStringLiteral("正在转换"), subtree->second,
                subtree->first, true, runPlainTextJob);
}

TidyCommand::Job TidyCommand::tidyJob() const {
    DefaultPageFormat format;
    const DocumentController& document = m_window.controller();
    // The format is read here on the GUI thread and captured by value, so the worker never reads
    // the document for it. With no default formatting block, a default-constructed format is used.
    if (const auto& block = document.document().defaultFormatting) format = readDefaultPageFormat(*block);
    return [format](const std::vector<size_t>& entries,
                    const std::function<std::pair<Bytes, bool>(size_t)>& read,
                    const std::atomic<bool>& cancel, const std::function<void(size_t)>& beforePage) {
        return runTidyJob(entries, read, format, cancel, beforePage);
    };
}

TidyJobResult TidyCommand::tidy(const QString& operation, const QString& doing,
                                const std::vector<size_t>& candidates, size_t select, bool skipPlain,
                                const Job& job) {
    DocumentController& document = m_window.controller();
    std::vector<size_t> entries;
    for (size_t i : candidates) {
        const CatalogueEntry& e = document.catalogue().entry(i);
        // Only RichText pages are kept. With skipPlain, those already stored as plain text are
        // dropped as well, so each entry's read during the job still reports its plain flag.
        if (e.pageKind == static_cast<uint8_t>(PageKind::RichText) && !(skipPlain && e.hasPlainTextPage()))
            entries.push_back(i);
    }
    TidyJobResult result;
    try {
        // The edited page is stored first; no edit is taken while the pages are read.
        const DocumentSession& session = document.beginExclusiveWrite();
        // The destructor ends the exclusive write on every way out of this block, an exception
        // from runCancellable included.
        struct End {
            DocumentController& d;
            ~End() { d.endExclusiveWrite(); }
        } end{document};
        // Called on the worker thread; it reads through the session held for the exclusive write.
        const auto read = [&session](size_t entry) {
            return std::make_pair(session.readPage(entry),
                                  session.catalogue().entry(entry).hasPlainTextPage());
        };
        const size_t count = entries.size();
        result = runCancellable<TidyJobResult>(
            m_window.mainWindow(), operation, operation + QStringLiteral("..."), count,
            [&](const std::atomic<bool>& cancel, const WorkProgress& progress) {
                return job(entries, read, cancel, [&](size_t k) {
                    // The label names the entry and its 1-based position: k = 0 of 3 entries shows
                    // "(1/3)".
                    if (k < count)
                        progress(k, doing + QStringLiteral(" %1 (%2/%3)")
                                                .arg(QString::fromStdString(
                                                    gbkToUtf8(session.catalogue().tree().name(entries[k]))))
                                                .arg(k + 1)
                                                .arg(count));
                    // The test hook runs after the progress call and before runOverPages reads the
                    // cancel flag, so cancelling there skips that page.
                    if (m_beforePage) m_beforePage(k);
                });
            });
    } catch (const EditRefused&) {
        // A refused edit ends the command quietly, with no message.
        return {};
    } catch (const std::exception& e) {
        m_window.messages().reportFailure(operation, e);
        return {};
    }
    // Pages from a cancelled run are stored too; the changed entries are passed to the edit along
    // with the pages.
    if (!result.pages.empty()) {
        std::vector<size_t> changed;
        for (const TidiedPage& p : result.pages) changed.push_back(p.entry);
        try {
            document.edit(
                operation.toStdString(), changed,
                [&](DocumentSession& session) {
                    for (const TidiedPage& p : result.pages) session.savedata(p.entry, p.page);
                },
                [select] { return std::optional<size_t>(select); });
        } catch (const std::exception& e) {
            // The edit was taken back whole.
            m_window.messages().reportFailure(operation, e);
            // Cleared so the caller does not count pages that were not kept.
            result.pages.clear();
        }
    }
    // Reached whether or not any page changed, so the view is reset even after No edits.
    m_window.tree()->collapseAll();
    m_window.selectEntry(static_cast<int>(select));
    m_window.showEntryAgain(static_cast<int>(select));
    // The notice wording depends on which job ran, and the count is that of the untouched pages.
    if (!result.untouched.empty())
        m_prompts.showNotice(
            kNotice, skipPlain ? QStringLiteral("有%1个文档含有图片、表格或GBK不能表示的文字，"
                                                "或不能读取，没有转换成纯文本。")
                                     .arg(result.untouched.size())
                               : QStringLiteral("有%1个文档含有GBK不能表示的文字或不能读取，没有整理。")
                                     .arg(result.untouched.size()));
    return result;
}

}  // namespace tavlo
