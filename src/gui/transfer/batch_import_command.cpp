/*
 * Imports chosen files, or every file below a chosen folder, into the open document. A dialog
 * supplies the paths, and prepareJob turns the settings and document state into an ImportJob.
 * runWithProgress then runs that job through runCancellable on a worker thread, while the document
 * is held for exclusive writing. Afterwards addEntries inserts every stored page into the
 * catalogue as one edit. Finally, report logs the failed files, reports any error that stopped the
 * run and shows the summary. m_folder carries the last folder used from one dialog to the next.
 */
#include "batch_import_command.h"

#include <QFileInfo>
#include <algorithm>

#include "background_work.h"
#include "catalogue/catalogue.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "folder_files.h"
#include "import_report.h"
#include "richtext/page_format.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// This name serves as the progress box title, the name of the catalogue edit and the label of
// logged failures.
const QString kOperation = QStringLiteral("批量导入文档");

// The dialog's filter list, in the program's "text|patterns" form.
const QString kImportFilter = QStringLiteral(
    "网页文件(*.htm;*.html)|*.htm;*html|"
    "Word文档;Excel文档;幻灯片文件(*.doc;*.xls;*.ppt)|*.doc;*.xls;*.ppt|"
    "文本文件(*.txt)|*.TXT|"
    "RTF文件(*.rtf)|*.RTF|"
    "JPG图;GIF图;ICO图标;Flash动画;tif图;bmp图|*.jpg;*.gif;*.ico;*.swf;*.tif;*.bmp|"
    "单一网页文件(*.mht)|*.mht|"
    "PDF文档;CHM文件(*.pdf;*.chm)|*.pdf;*.chm|"
    "可执行文件(*.EXE)|*.exe");

// index is zero-based and shown one-based: the first of three files reads "(1/3)".
QString progressText(const fs::path& file, size_t index, size_t count) {
    return QStringLiteral("正在导入 %1 (%2/%3)")
        .arg(QString::fromStdString(nameBytesShown(pathToUtf8(file.filename()))))
        .arg(index + 1)
        .arg(count);
}

}  // namespace

BatchImportCommand::BatchImportCommand(WindowParts& window, UserPrompts& prompts, QObject* parent)
    : QObject(parent), m_window(window), m_prompts(prompts) {}

QString BatchImportCommand::startFolder() const {
    // The last folder of this run, else the settings' default folder.
    if (!m_folder.isEmpty()) return m_folder;
    // The settings keep the default folder in GBK, so it is converted to UTF-8 for the dialog.
    return QString::fromStdString(gbkToUtf8(m_window.settings().defaultFolder()));
}

void BatchImportCommand::chooseFiles() {
    const QStringList chosen =
        m_prompts.openFileNames(QStringLiteral("批量导入文档--选择要导入的文件类型;按住ctrl键可进行多选"),
                                kImportFilter, startFolder());
    if (chosen.isEmpty()) return;
    // The next dialog starts in the folder of the first chosen file.
    m_folder = QFileInfo(chosen.front()).absolutePath();
    std::vector<fs::path> files;
    for (const QString& f : chosen) files.push_back(pathFromUtf8(f.toStdString()));
    importFiles(files);
}

void BatchImportCommand::chooseFolder() {
    const QString folder =
        m_prompts.existingFolder(QStringLiteral("批量导入文件夹--选择要导入的文件夹"), startFolder());
    if (folder.isEmpty()) return;
    m_folder = folder;
    // filesUnder walks sub-folders too; an empty list ends in a notice and nothing is imported.
    const std::vector<fs::path> files = filesUnder(pathFromUtf8(folder.toStdString()));
    if (files.empty()) {
        m_prompts.showNotice(kNotice, QStringLiteral("文件夹中没有文件!"));
        return;
    }
    importFiles(files);
}

ImportJob BatchImportCommand::prepareJob(const std::vector<fs::path>& files) const {
    const DocumentController& document = m_window.controller();
    const SettingsRecord& settings = m_window.settings();
    ImportJob job;
    job.files = files;
    job.options.position = settings.importPosition();
    job.options.titleFromFirstLine = settings.textImportFirstLineTitle();
    job.options.webSearchText = !settings.importedWebWithoutSearch();
    // Icon numbers above 10 are capped: a setting of 14 gives 10, while 3 stays 3.
    job.options.newEntry.defaultIcon = std::min<int>(settings.defaultIconNumber(), 10);
    if (const auto& block = document.document().defaultFormatting)
        job.options.textFormat = readDefaultPageFormat(*block);
    job.pageScratch = document.session().scratch().page;
    // Room left in the catalogue. The min keeps the subtraction from going below zero, giving 0 if
    // the entry count already exceeds the limit.
    job.room = Catalogue::kMaxEntries - std::min(document.entryCount(), Catalogue::kMaxEntries);
    // The workspace is set only when searching imported Word text is allowed; otherwise it keeps
    // the job's default.
    if (!settings.importedWordWithoutSearch()) job.wordTextWorkspace = m_window.workspace().root();
    return job;
}

ImportJobResult BatchImportCommand::importFiles(const std::vector<fs::path>& files) {
    // Each early return gives an empty result: no files, a read-only or saving document, or a
    // failed ensureDocument. In all of these nothing is added and nothing is reported.
    if (files.empty()) return {};
    DocumentController& document = m_window.controller();
    if (document.hasDocument() && (document.readOnly() || document.saving())) return {};
    if (!m_window.ensureDocument()) return {};
    ImportJob job = prepareJob(files);
    ImportJobResult result;
    try {
        // The edited page is stored first; until the pages are stored no edit
        // is taken (the window is disabled as well).
        document.beginExclusiveWrite();
        // End is constructed only after beginExclusiveWrite succeeds, so a refused begin gets no
        // matching end. Once constructed, its destructor releases the write whether the run
        // returns or throws.
        struct End {
            DocumentController& d;
            ~End() { d.endExclusiveWrite(); }
        } end{document};
        result = runWithProgress(std::move(job));
    } catch (const EditRefused&) {
        return {};
    }
    // End has already released the exclusive write by this point, which the catalogue edit in
    // addEntries relies on.
    addEntries(result);
    report(result);
    return result;
}

ImportJobResult BatchImportCommand::runWithProgress(ImportJob job) {
    // importFiles never calls this with an empty list, so files.front() below is valid.
    const size_t count = job.files.size();
    try {
        return runCancellable<ImportJobResult>(
            m_window.mainWindow(), kOperation, progressText(job.files.front(), 0, count), count,
            [&](const std::atomic<bool>& cancel, const WorkProgress& progress) {
                // runImportJob calls this before each file. Progress is posted only for indexes
                // below count; the test hook runs for every call.
                job.beforeFile = [&](size_t index) {
                    if (index < count) progress(index, progressText(job.files[index], index, count));
                    if (m_beforeFile) m_beforeFile(index);
                };
                return runImportJob(job, cancel);
            });
    } catch (...) {
        ImportJobResult failed;
        failed.stopped = std::current_exception();
        return failed;
    }
}

void BatchImportCommand::addEntries(const ImportJobResult& result) {
    if (result.stored.empty()) return;
    DocumentController& document = m_window.controller();
    const int current = m_window.currentEntry();
    // Insertion starts at the current entry when it is valid; otherwise at is empty.
    const std::optional<size_t> selected =
        current >= 0 && static_cast<size_t>(current) < document.entryCount() ? std::optional<size_t>(current)
                                                                             : std::nullopt;
    const ImportPosition position = m_window.settings().importPosition();
    std::optional<size_t> last;
    try {
        document.edit(
            kOperation.toStdString(), {},
            [&](DocumentSession& session) {
                std::optional<size_t> at = selected;
                // Each page is placed relative to the position returned for the previous one.
                // importAddMode receives the page's index, so the first page can be placed
                // differently from later ones.
                for (size_t i = 0; i < result.stored.size(); ++i) {
                    const StoredPage& page = result.stored[i];
                    at = session.catalogue().myaddml(at, importAddMode(position, i), page.name, page.record);
                }
                last = at;
            },
            [&] { return last; });
    } catch (const std::exception& e) {
        // The edit was taken back whole: no entry of the import stays.
        m_window.messages().reportFailure(kOperation, e);
    }
}

void BatchImportCommand::report(const ImportJobResult& result) {
    PendingMessages& messages = m_window.messages();
    // Only files skipped as Failed are logged; other skip reasons appear only in the summary text.
    for (const SkippedFile& s : result.skipped)
        if (s.reason == SkipReason::Failed)
            messages.logFailure(kOperation, 0, pathToUtf8(s.file) + ": " + s.message);
    // A stopping error that is not a std::exception is swallowed without any report.
    if (result.stopped) {
        try {
            std::rethrow_exception(result.stopped);
        } catch (const std::exception& e) {
            messages.reportFailure(kOperation, e);
        } catch (...) {
        }
    }
    const QString text = importReportText(result);
    // No notice is shown when the summary text is empty.
    if (!text.isEmpty()) m_prompts.showNotice(kNotice, text);
}

}  // namespace tavlo
