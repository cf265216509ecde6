/*
 * Adds the New, Convert and Help buttons to the editing bar and carries out the Office-page
 * commands behind them. These are: new Word or Excel pages from a blank shipped inside the
 * program; handing a Word or Excel page to the desktop's opener and taking the edited file back on
 * confirm; and converting Word pages to rich text or to web pages through OfficeTool. Temporary
 * files go into the open document's run folder under fresh numbered names drawn from one shared
 * counter. handOut records which file belongs to which entry, and showing another entry forgets
 * it, so confirm stores only into the page that was handed out. Conversions run off the GUI
 * thread, and their results are stored through the document controller as undoable edits.
 */
#include "page_buttons.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include "background_work.h"
#include "catalogue_editor.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "help_request.h"
#include "office_tool.h"
#include "package/shipped_data.h"
#include "save_target.h"
#include "text_document_conversion.h"
#include "text_file_bytes.h"
#include "window_parts.h"

namespace tavlo {

namespace {

// Caption of the notices shown by these commands.
const QString kNotice = QStringLiteral("提示");
// Largest rich text, in bytes, that wordToText stores. A bigger result is dropped with a hint to
// convert to a web page instead.
constexpr qint64 kLargestConvertedText = 3000000;
// Where the blank Word and Excel documents are found in the program's slot table.
constexpr uint32_t kWordSlot = 985;
constexpr uint32_t kExcelSlot = 993;

// Qt strings reach filesystem paths through UTF-8.
fs::path toPath(const QString& s) {
    return pathFromUtf8(s.toStdString());
}

// A missing or unreadable file gives empty bytes, the same as an empty file, so callers cannot
// tell the two apart.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Any exception from writeFileAtomic becomes false, so each caller shows its own notice.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    try {
        writeFileAtomic(toPath(path), ByteView(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                               static_cast<size_t>(bytes.size())));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Copies a folder's files and sub-folders into target (made when missing);
// existing files are replaced.
bool copyFolder(const QString& source, const QString& target) {
    // The loop runs only while ok holds. The first failed mkpath or copy stops it, leaves the rest
    // uncopied and returns false.
    bool ok = QDir().mkpath(target);
    // Symbolic links are skipped, and Subdirectories walks the whole tree below source.
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (ok && it.hasNext()) {
        const QString from = it.next();
        // The relative path keeps the layout: source/a/b.png goes to target/a/b.png.
        const QString to = QDir(target).filePath(QDir(source).relativeFilePath(from));
        if (it.fileInfo().isDir()) {
            ok = QDir().mkpath(to);
        } else {
            // QFile::copy does not overwrite an existing file, hence the remove first.
            QFile::remove(to);
            ok = QFile::copy(from, to);
        }
    }
    return ok;
}

// The sub-folders beside a web page that its relative src, href and
// background references point into.
QStringList referencedFolders(const QString& page) {
    // Captures the attribute value, without quotes, up to a quote, space or '>'. For example,
    // src="page.files/image001.png" yields page.files/image001.png.
    static const QRegularExpression ref(QStringLiteral("(?:src|href|background)\\s*=\\s*[\"']?([^\"'\\s>]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Read as Latin-1 and cut at 16 MiB. Only ASCII attribute names and folder names are matched,
    // and an oversized page is searched only in its first 16 MiB.
    const QString html = QString::fromLatin1(readAll(page).left(16 << 20));
    const QDir dir = QFileInfo(page).dir();
    QStringList folders;
    for (auto it = ref.globalMatch(html); it.hasNext();) {
        QString target = it.next().captured(1);
        // Backslashes are turned into slashes so that "a\b.png" counts as a reference into folder
        // a.
        target.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Anything with a colon (URLs, drive paths), absolute paths and parent-relative paths do
        // not point beside the page, so they are skipped.
        if (target.contains(QLatin1Char(':')) || target.startsWith(QLatin1Char('/')) ||
            target.startsWith(QLatin1String("..")))
            continue;
        // Only the first segment counts, and only when the target has a slash and that segment is
        // an existing folder. A bare "img.png" or a missing folder adds nothing, and each folder
        // is listed once.
        const QString first = target.section(QLatin1Char('/'), 0, 0);
        if (target.contains(QLatin1Char('/')) && !folders.contains(first) &&
            QFileInfo(dir.filePath(first)).isDir())
            folders << first;
    }
    return folders;
}

// One row of the save-as table: the page kind, the filter in "label|pattern" form, and the
// extension offered for the chosen name.
struct SaveAsKind {
    uint8_t kind;
    const char* filter;
    const char* extension;
};
// Filters of "另存为" by page kind; the page's own bytes are the file.
const SaveAsKind kSaveAsKinds[] = {
    {11, "JPG 图(*.jpg)|*.JPG", ".jpg"},   {12, "GIF 图(*.gif)|*.GIF", ".gif"},
    {13, "GIF 图(*.swf)|*.swf", ".swf"},   {14, "GIF 图(*.ico)|*.ICO", ".ico"},
    {15, "TIF 图(*.tif)|*.tif", ".tif"},   {16, "BMP 图(*.bmp)|*.BMP", ".bmp"},
    {4, "PDF 文件(*.pdf)|*.PDF", ".pdf"},  {7, "*.ppt 文件(*.ppt)|*.PPT", ".ppt"},
    {2, "Word 文件(*.doc)|*.DOC", ".doc"}, {3, "Excel 文件(*.xls)|*.XLS", ".xls"},
    {1, "网页文件(*.mht)|*.MHT", ".mht"},
};

// A name in folder not used yet: prefix + N + extension, N counting on.
QString freshNameIn(const QString& folder, const QString& prefix, const QString& extension, int& counter) {
    const QDir dir(folder);
    QString path;
    // counter is raised before each try and keeps the number used, so later calls start past it.
    // With counter 4 and tmp5.doc already present, this tries tmp5.doc, then tmp6.doc, returns
    // tmp6.doc and leaves counter at 6.
    do {
        path = dir.filePath(prefix + QString::number(++counter) + extension);
    } while (QFileInfo::exists(path));
    return path;
}

// The plain text of a Word file (GBK, CR LF), for the search; empty when
// the converter gives none.
std::string wordSearchText(OfficeTool& office, const QString& docFile, const QString& runFolder,
                           int& counter) {
    // Without a converter this gives empty text rather than failing the caller.
    if (!office.available()) return {};
    // A fresh conv folder keeps the converter's output apart from other files in the run folder.
    // It is removed afterwards whatever the result.
    const QString folder = freshNameIn(runFolder, QStringLiteral("conv"), QString(), counter);
    QDir().mkpath(folder);
    // No error text is collected: a failed conversion yields an empty path and so empty text.
    const QString text =
        office.convert(docFile, QStringLiteral("txt:Text (encoded):GBK,CRLF"), folder, nullptr);
    const QByteArray bytes = text.isEmpty() ? QByteArray() : readAll(text);
    QDir(folder).removeRecursively();
    // The bytes are returned as the converter wrote them (GBK with CR LF), not decoded.
    return bytes.toStdString();
}

}  // namespace

std::optional<ConvertedWebPage> convertWordToWebPage(OfficeTool& office, const QString& docFile,
                                                     const QString& runFolder, int& counter,
                                                     bool searchText) {
    // The converter writes the page and any other files it makes into a scratch conv folder. They
    // are then moved into the temphtm layout below.
    const QString folder = freshNameIn(runFolder, QStringLiteral("conv"), QString(), counter);
    QDir().mkpath(folder);
    QString error;
    const QString html = office.convert(docFile, QStringLiteral("html"), folder, &error);
    // On failure only the scratch folder is removed; no temphtm name has been taken yet.
    if (html.isEmpty()) {
        QDir(folder).removeRecursively();
        return std::nullopt;
    }
    // The page and its pictures: "temphtm" N ".htm" with its ".files" folder.
    ConvertedWebPage out;
    // Taken after the conv folder, so the counter has moved on. With counter 0 and no clashes, the
    // scratch folder is conv1, the page temphtm2.htm, and its files go to temphtm2.files.
    out.page = freshNameIn(runFolder, QStringLiteral("temphtm"), QStringLiteral(".htm"), counter);
    const QString base = QFileInfo(out.page).completeBaseName();
    out.files = QDir(runFolder).filePath(base + QStringLiteral(".files"));
    QDir().mkpath(out.files);
    QByteArray text = readAll(html);
    // Every file besides the converted page itself is moved into the .files folder, and the page's
    // references to it are rewritten.
    const QStringList produced = QDir(folder).entryList(QDir::Files);
    for (const QString& name : produced) {
        if (QDir(folder).filePath(name) == html) continue;
        QFile::rename(QDir(folder).filePath(name), QDir(out.files).filePath(name));
        // A bare name is rewritten only where it follows a quote or an equals sign. For example,
        // src="image001.png" becomes src="temphtm2.files/image001.png"; names in other positions
        // stay as they are.
        const QByteArray from = name.toUtf8();
        const QByteArray to = (base + QStringLiteral(".files/") + name).toUtf8();
        text.replace("\"" + from, "\"" + to);
        text.replace("=" + from, "=" + to);
    }
    // The scratch folder goes with anything not moved, subfolders included; the page text lives on
    // in memory.
    QDir(folder).removeRecursively();
    // If the rewritten page cannot be written, the moved files are deleted too and the caller gets
    // nothing.
    if (!writeBytes(out.page, text)) {
        QDir(out.files).removeRecursively();
        return std::nullopt;
    }
    // The search text comes from a second conversion of the same Word file, to GBK plain text, and
    // it draws on the same counter.
    if (searchText) out.search = wordSearchText(office, docFile, runFolder, counter);
    return out;
}

namespace {}  // namespace

PageButtons::PageButtons(WindowParts& window, UserPrompts& prompts, ShellService& shell,
                         CatalogueEditor& catalogue, std::unique_ptr<OfficeTool> office, QWidget* bar,
                         QPushButton* confirm, QObject* parent)
    : QObject(parent),
      m_window(window),
      m_prompts(prompts),
      m_shell(shell),
      m_catalogue(catalogue),
      m_office(std::move(office)),
      m_confirm(confirm) {
    // Held in a function member, so the way the blank is obtained can be replaced by assignment.
    // This default extracts the blob from the running executable's own slot table and reports any
    // exception as false.
    extractTemplate = [](bool excel, const QString& target) {
        try {
            extractShippedBlob(toPath(QCoreApplication::applicationFilePath()),
                               excel ? kExcelSlot : kWordSlot, toPath(target));
        } catch (const std::exception&) {
            return false;
        }
        return true;
    };
    // The program is started detached, so this returns once it is started and its exit is not
    // watched.
    startProgram = [](const QString& program, const QStringList& arguments, const QString& folder) {
        return QProcess::startDetached(program, arguments, folder);
    };

    // Without a bar, or when its layout is not a horizontal box, the buttons are made but not
    // placed in a row.
    auto* row = bar ? qobject_cast<QHBoxLayout*>(bar->layout()) : nullptr;
    auto button = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, bar);
        b->setObjectName(name);
        b->setAutoDefault(false);
        // Before the bar's closing stretch.
        if (row) row->insertWidget(row->count() - 1, b);
        return b;
    };
    QPushButton* add = button(QStringLiteral("新建"), QStringLiteral("ColorButton6"));
    QPushButton* convert = button(QStringLiteral("转换"), QStringLiteral("ColorButton12"));
    QPushButton* help = button(QStringLiteral("使用帮助"), QStringLiteral("ColorButton5"));

    m_newMenu = new QMenu(bar);
    m_newMenu->setObjectName(QStringLiteral("PopupMenu5"));
    connect(m_newMenu->addAction(QStringLiteral("Word 文档(&W)")), &QAction::triggered, this,
            [this] { newOfficePage(false); });
    connect(m_newMenu->addAction(QStringLiteral("Excel 文档(&E)")), &QAction::triggered, this,
            [this] { newOfficePage(true); });
    m_convertMenu = new QMenu(bar);
    m_convertMenu->setObjectName(QStringLiteral("PopupMenu7"));
    connect(m_convertMenu->addAction(QStringLiteral("当前word->文本格式")), &QAction::triggered, this,
            [this] { wordToText(); });
    connect(m_convertMenu->addAction(QStringLiteral("当前word->网页格式")), &QAction::triggered, this,
            [this] { wordToWeb(); });
    connect(m_convertMenu->addAction(QStringLiteral("所有word格式->网页格式")), &QAction::triggered, this,
            [this] { allWordToWeb(); });
    // The drop-down menus open under their buttons.
    connect(add, &QPushButton::clicked, this,
            [this, add] { m_newMenu->popup(add->mapToGlobal(QPoint(3, add->height()))); });
    connect(convert, &QPushButton::clicked, this,
            [this, convert] { m_convertMenu->popup(convert->mapToGlobal(QPoint(3, convert->height()))); });
    connect(help, &QPushButton::clicked, this, [this] { openHelp(); });
    // Confirm takes the handed-out file back only on a Word (2) or Excel (3) page; other kinds do
    // nothing here.
    if (QPushButton* confirm = m_confirm)
        connect(confirm, &QPushButton::clicked, this, [this] {
            const int kind = currentKind();
            if (kind == 2 || kind == 3) takeBackOfficePage();
        });
    // Showing any other entry forgets the handed-out file, so a later confirm cannot store it into
    // the wrong page. Coming back to the entry afterwards needs a new hand-out.
    connect(&m_window.events(), &WindowEvents::pageShown, this, [this](int index) {
        if (index != m_officeEntry) m_officeFile.clear();
        const int kind = currentKind();
        // Confirm is enabled again when the handed-out Word or Excel page is the one shown.
        if ((kind == 2 || kind == 3) && !m_officeFile.isEmpty())
            if (QPushButton* confirm = m_confirm)
                confirm->setEnabled(true);
    });
}

PageButtons::~PageButtons() = default;

void PageButtons::setOfficeTool(std::unique_ptr<OfficeTool> office) {
    m_office = std::move(office);
}

// Gives -1 without a document or when the shown entry is out of range. Otherwise it gives the
// catalogue's page kind, which this file treats as 2 Word, 3 Excel, 0 rich text and 10 web page.
int PageButtons::currentKind() const {
    const OpenDocument* doc = m_window.document();
    const int index = m_window.currentEntry();
    if (!doc || index < 0 || index >= doc->entryCount()) return -1;
    return doc->session().catalogue().entry(static_cast<size_t>(index)).pageKind;
}

QString PageButtons::runFolder() const {
    const OpenDocument* doc = m_window.document();
    // Empty when no document is open.
    return doc ? QString::fromStdString(pathToUtf8(doc->run().dir)) : QString();
}

QString PageButtons::freshName(const QString& prefix, const QString& extension) {
    return freshNameIn(runFolder(), prefix, extension, m_counter);
}

// Writes the stored page bytes of entry index to a fresh tmp file with the given extension. Any
// fetch or write failure gives an empty name. A document must be open, since it is used without a
// check.
QString PageButtons::writeCurrentPage(int index, const QString& extension) {
    try {
        const PageData page = m_window.document()->fetchPage(index);
        const QString file = freshName(QStringLiteral("tmp"), extension);
        return writeBytes(file, page.bytes) ? file : QString();
    } catch (const std::exception&) {
        return {};
    }
}

void PageButtons::showAgain(int index) {
    m_window.showEntryAgain(index);
}

bool PageButtons::newOfficePage(bool excel) {
    OpenDocument* doc = m_window.ensureDocument();
    // Nothing is added to a read-only document.
    if (!doc || doc->readOnly()) return false;
    // Whether the converter is available decides if a new page can be made. The notice names Excel
    // or Word by the kind asked for.
    if (!m_office || !m_office->available()) {
        m_prompts.showNotice(kNotice, excel ? QStringLiteral("本机未安装Excel软件,不能显示Excel文档!")
                                            : QStringLiteral("本机未安装Word软件,不能显示Word文档!"));
        return false;
    }
    const QString extension = excel ? QStringLiteral(".xls") : QStringLiteral(".doc");
    // The blank is extracted into the run folder once, as neww.doc or newe.xls, and reused while
    // it exists. Each new page gets its own copy.
    const QString blank =
        QDir(runFolder()).filePath(excel ? QStringLiteral("newe.xls") : QStringLiteral("neww.doc"));
    if (!QFileInfo::exists(blank) && !extractTemplate(excel, blank)) {
        m_prompts.showNotice(kNotice, QStringLiteral("Word初始化失败!"));
        return false;
    }
    const QString file = freshName(QStringLiteral("tmp"), extension);
    // A failed copy ends here without a notice.
    if (!QFile::copy(blank, file)) return false;
    // The entry and its page in one undoable step, named "未命名".
    const bool added = m_catalogue.addWithPage(
        AddMode::Sibling, [&](DocumentSession& s, size_t index) { s.savehtmdata(index, toPath(file)); });
    // If the entry could not be added, the copied file is deleted so it does not linger in the run
    // folder.
    if (!added) {
        QFile::remove(file);
        return false;
    }
    // The new entry is taken to be the current entry once the add has returned.
    const int index = m_window.currentEntry();
    showAgain(index);
    m_catalogue.startRename();
    handOut(file, index);
    return true;
}

void PageButtons::handOut(const QString& file, int index) {
    // Records the file and its entry so that confirm and pageShown can match them. An earlier
    // hand-out is replaced.
    m_officeFile = file;
    m_officeEntry = index;
    if (QPushButton* confirm = m_confirm)
        confirm->setEnabled(true);
    // The desktop's opener says whether an application took the file.
    const bool excel = file.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive);
    // The open report may arrive after this object is gone, hence the QPointer. Only a failure
    // shows a notice, worded for Excel when the name ends in .xls and for Word otherwise.
    QPointer<PageButtons> self(this);
    m_shell.openAndReport(file, [self, excel](bool ok) {
        if (ok || !self) return;
        self->m_prompts.showNotice(kNotice,
                                   excel ? QStringLiteral("调用外部程序失败，可能是本机没有装Excel软件!")
                                         : QStringLiteral("调用外部程序失败，可能是本机没有装Word软件!"));
    });
}

bool PageButtons::editOfficePage() {
    const int kind = currentKind();
    const OpenDocument* doc = m_window.document();
    // Works only on a Word or Excel page of a writable document. The page is written out as .doc
    // for kind 2 and .xls for kind 3, then handed out.
    if ((kind != 2 && kind != 3) || !doc || doc->readOnly()) return false;
    const int index = m_window.currentEntry();
    const QString file = writeCurrentPage(index, kind == 2 ? QStringLiteral(".doc") : QStringLiteral(".xls"));
    if (file.isEmpty()) {
        m_prompts.showNotice(kNotice, QStringLiteral("调用外部程序失败!"));
        return false;
    }
    handOut(file, index);
    return true;
}

bool PageButtons::takeBackOfficePage() {
    OpenDocument* doc = m_window.document();
    const int index = m_window.currentEntry();
    // Stores nothing unless the hand-out is for the entry shown now and its file still exists. An
    // entry that was left and shown again has already lost its hand-out.
    if (!doc || doc->readOnly() || m_officeFile.isEmpty() || index != m_officeEntry ||
        !QFileInfo::exists(m_officeFile))
        return false;
    const int kind = currentKind();
    std::optional<std::string> searchText;
    // Only Word pages get a search text, and only when the setting does not turn it off. For
    // Excel, searchText stays nullopt.
    if (kind == 2 && !m_window.settings().importedWordWithoutSearch())
        searchText = searchTextOf(m_officeFile);
    try {
        // The file is saved inside the controller's edit of this one entry, named 确认修改. An
        // exception is logged and reported, and the page is not shown again.
        doc->controller().editEntry("确认修改", static_cast<size_t>(index), [&](DocumentSession& s) {
            s.savehtmdata(static_cast<size_t>(index), toPath(m_officeFile), searchText);
        });
    } catch (const std::exception& e) {
        m_window.messages().logFailure(QStringLiteral("保存页面"), 0, e.what());
        m_prompts.showNotice(kNotice, QStringLiteral("保存当前文档出错!"));
        return false;
    }
    // Shown again so that the view follows the stored file.
    showAgain(index);
    return true;
}

// Runs on the caller's thread and advances the shared counter.
std::string PageButtons::searchTextOf(const QString& docFile) {
    if (!m_office) return {};
    return wordSearchText(*m_office, docFile, runFolder(), m_counter);
}

// The shown page is an editable Word page and the converter is there;
// otherwise the notice that says why not.
bool PageButtons::readyToConvertWordPage() {
    OpenDocument* doc = m_window.document();
    if (currentKind() != 2 || !doc || doc->readOnly()) {
        m_prompts.showNotice(kNotice, QStringLiteral("打开的是word文档才能进行该项转换!"));
        return false;
    }
    if (!m_office || !m_office->available()) {
        m_prompts.showNotice(kNotice, QStringLiteral("Word初始化失败!"));
        return false;
    }
    return true;
}

bool PageButtons::wordToText() {
    if (!readyToConvertWordPage()) return false;
    OpenDocument* doc = m_window.document();
    const int index = m_window.currentEntry();
    // The page goes to a temporary .doc for the converter. If that write fails, no conversion runs
    // and the failure notice below follows.
    const QString docFile = writeCurrentPage(index, QStringLiteral(".doc"));
    const QString folder = freshName(QStringLiteral("conv"), QString());
    QDir().mkpath(folder);
    // The word processor works off the GUI thread; the window waits.
    OfficeTool* office = m_office.get();
    const QString produced =
        docFile.isEmpty()
            ? QString()
            : runInBackground<QString>(&m_window.mainWindow(), QStringLiteral("正在转换..."), [&] {
                  return office->convert(docFile, QStringLiteral("rtf"), folder, nullptr);
              });
    // The result is renamed to a fixed tempdoc.rtf in the run folder, any old one removed first,
    // and deleted again once read.
    const QString rtf = QDir(runFolder()).filePath(QStringLiteral("tempdoc.rtf"));
    QFile::remove(rtf);
    const bool ok = !produced.isEmpty() && QFile::rename(produced, rtf);
    // The scratch folder and the temporary .doc are removed whether or not the conversion worked.
    QDir(folder).removeRecursively();
    QFile::remove(docFile);
    if (!ok) {
        m_prompts.showNotice(kNotice, QStringLiteral("Word初始化失败!"));
        return false;
    }
    // Checked before reading: above 3,000,000 bytes the file is deleted and nothing is stored.
    if (QFileInfo(rtf).size() > kLargestConvertedText) {
        QFile::remove(rtf);
        m_prompts.showNotice(kNotice,
                             QStringLiteral("该文档可能有图片，转换后的文档太大，请转换成网页格式!"));
        return false;
    }
    const QByteArray bytes = readAll(rtf);
    QFile::remove(rtf);
    RichTextPage page;
    // The raw RTF bytes become a rich-text page, stored by savedata as one undoable edit named 转换.
    page.rtf.assign(bytes.begin(), bytes.end());
    try {
        doc->controller().editEntry("转换", static_cast<size_t>(index),
                                    [&](DocumentSession& s) { s.savedata(static_cast<size_t>(index), page); });
    } catch (const std::exception& e) {
        m_window.messages().logFailure(QStringLiteral("保存页面"), 0, e.what());
        m_prompts.showNotice(kNotice, QStringLiteral("保存当前文档出错!"));
        return false;
    }
    showAgain(index);
    return true;
}

// Stores the page file, its files folder and its search text into entry index as one undoable
// edit. A failure is logged and shown, and false is returned. A document must be open.
bool PageButtons::storeWebPage(int index, const ConvertedWebPage& converted) {
    OpenDocument* doc = m_window.document();
    try {
        doc->controller().editEntry("转换", static_cast<size_t>(index), [&](DocumentSession& s) {
            s.saveWebPage(static_cast<size_t>(index), toPath(converted.page), toPath(converted.files),
                          converted.search);
        });
    } catch (const std::exception& e) {
        m_window.messages().logFailure(QStringLiteral("保存页面"), 0, e.what());
        m_prompts.showNotice(kNotice, QStringLiteral("保存当前文档出错!"));
        return false;
    }
    return true;
}

bool PageButtons::wordToWeb() {
    if (!readyToConvertWordPage()) return false;
    const int index = m_window.currentEntry();
    const QString docFile = writeCurrentPage(index, QStringLiteral(".doc"));
    std::optional<ConvertedWebPage> converted;
    if (!docFile.isEmpty()) {
        // The word processor works off the GUI thread; the window waits.
        const bool search = !m_window.settings().importedWebWithoutSearch();
        const QString folder = runFolder();
        OfficeTool* office = m_office.get();
        // The worker advances a local copy of the counter, which is written back once it returns,
        // so names it used are not handed out again.
        int counter = m_counter;
        converted = runInBackground<std::optional<ConvertedWebPage>>(
            &m_window.mainWindow(), QStringLiteral("正在转换..."),
            [&] { return convertWordToWebPage(*office, docFile, folder, counter, search); });
        m_counter = counter;
    }
    // The temporary .doc is removed in every case; when writing it failed the name is empty and
    // nothing is removed.
    QFile::remove(docFile);
    if (!converted) {
        m_prompts.showNotice(kNotice, QStringLiteral("Word初始化失败!"));
        return false;
    }
    if (!storeWebPage(index, *converted)) return false;
    showAgain(index);
    return true;
}

int PageButtons::allWordToWeb() {
    OpenDocument* doc = m_window.document();
    // The return value is the number of pages stored. It is 0 when nothing is open, the document
    // is empty or read-only, or the converter is missing.
    if (!doc || doc->entryCount() == 0 || doc->readOnly()) return 0;
    if (!m_office || !m_office->available()) {
        m_prompts.showNotice(kNotice, QStringLiteral("Word初始化失败，不能进行转换!"));
        return 0;
    }
    // Each Word page goes to a file of its own here; the word processor
    // then works through them off the GUI thread, with progress and cancel.
    struct Source {
        int index;
        QString name;
        QString docFile;
    };
    std::vector<Source> sources;
    // Every Word page is written out first, on the GUI thread. A page that cannot be written is
    // left out without a notice.
    for (int i = 0; i < doc->entryCount(); ++i) {
        if (doc->session().catalogue().entry(static_cast<size_t>(i)).pageKind != 2) continue;
        const QString docFile = writeCurrentPage(i, QStringLiteral(".doc"));
        if (!docFile.isEmpty()) sources.push_back({i, m_window.catalogue()->name(i), docFile});
    }
    struct Converted {
        int index;
        ConvertedWebPage page;
    };
    const bool search = !m_window.settings().importedWebWithoutSearch();
    const QString folder = runFolder();
    OfficeTool* office = m_office.get();
    int counter = m_counter;
    // An optional hook, copied for the worker. It is called with the page's position before each
    // page, ahead of the cancel check.
    const auto beforePage = m_beforeConversion;
    const size_t count = sources.size();
    std::vector<Converted> converted;
    try {
        converted = runCancellable<std::vector<Converted>>(
            m_window.mainWindow(), QStringLiteral("转换"), QStringLiteral("正在转换..."), count,
            [&](const std::atomic<bool>& cancel, const WorkProgress& progress) {
                std::vector<Converted> done;
                for (size_t k = 0; k < count; ++k) {
                    // The text counts from 1 while the progress value counts from 0: the third of
                    // five pages shows (3/5) with value 2.
                    progress(
                        k, QStringLiteral("正在转换 %1 (%2/%3)").arg(sources[k].name).arg(k + 1).arg(count));
                    if (beforePage) beforePage(k);
                    // Cancel is checked between pages, so a conversion already running finishes;
                    // pages done so far are kept.
                    if (cancel.load()) break;
                    // A page that fails to convert is skipped without a notice.
                    if (auto page =
                            convertWordToWebPage(*office, sources[k].docFile, folder, counter, search))
                        done.push_back({sources[k].index, std::move(*page)});
                }
                return done;
            });
    } catch (const std::exception& e) {
        m_window.messages().logFailure(QStringLiteral("转换"), 0, e.what());
    }
    // Written back even after an exception, so names the worker used are not given out again.
    m_counter = counter;
    // The written-out .doc files are removed once the run is over, whatever the outcome.
    for (const Source& source : sources) QFile::remove(source.docFile);
    // What was converted is stored, a cancelled run's pages included, as
    // one undoable step.
    if (!converted.empty()) {
        std::vector<size_t> entries;
        for (const Converted& c : converted) entries.push_back(static_cast<size_t>(c.index));
        try {
            // All converted pages go in one edit over their entries. If it fails, the count
            // returned is 0.
            doc->controller().edit("转换", entries, [&](DocumentSession& s) {
                for (const Converted& c : converted)
                    s.saveWebPage(static_cast<size_t>(c.index), toPath(c.page.page), toPath(c.page.files),
                                  c.page.search);
            });
        } catch (const std::exception& e) {
            m_window.messages().logFailure(QStringLiteral("保存页面"), 0, e.what());
            m_prompts.showNotice(kNotice, QStringLiteral("保存当前文档出错!"));
            converted.clear();
        }
    }
    // The current entry is shown again in every case, since any of the converted pages may be the
    // one on screen.
    showAgain(m_window.currentEntry());
    return static_cast<int>(converted.size());
}

bool PageButtons::openHelp() {
    // A second copy of the program opens the help document at the topic.
    const HelpLaunch launch = helpLaunch(QCoreApplication::applicationFilePath(),
                                         QString::fromStdString(pathToUtf8(m_window.paths().systemDir)),
                                         QString::fromStdString(pathToUtf8(m_window.workspace().root())),
                                         QStringLiteral("批量导入文件"));
    // The result says whether the process could be started, not whether the help opened.
    return startProgram(launch.program, launch.arguments, launch.workingDirectory);
}

void PageButtons::savePageAs() {
    OpenDocument* doc = m_window.document();
    const int index = m_window.currentEntry();
    // Nothing happens without a document or a shown entry in range.
    if (!doc || index < 0 || index >= doc->entryCount()) return;
    const int kind = currentKind();
    const QString title = m_window.catalogue()->name(index);
    QString filter;
    QString extension;
    // Rich-text pages may go out as RTF or plain text and web pages as .htm. Other kinds use the
    // table, and a kind not in it has no save-as.
    if (kind == 0) {
        filter = QStringLiteral("RTF文件(*.rtf)|*.RTF|文本文件(*.txt)|*.TXT");
        extension = QStringLiteral(".rtf");
    } else if (kind == 10) {
        filter = QStringLiteral("网页文件(*.htm)|*.HTM");
        extension = QStringLiteral(".htm");
    } else {
        // Each kind appears once in the table, so at most one row matches.
        for (const SaveAsKind& k : kSaveAsKinds)
            if (k.kind == kind) {
                filter = QString::fromUtf8(k.filter);
                extension = QString::fromLatin1(k.extension);
            }
    }
    if (filter.isEmpty()) return;
    const QString target =
        chooseSaveTarget(m_prompts, QStringLiteral("文件另存为"), filter, title, appendWhenNoSuffix(extension));
    // An empty target ends the command here with no notice.
    if (target.isEmpty()) return;
    // The format follows the chosen name's suffix, not the filter picked: only a .txt name gives
    // plain text, and any other name gets RTF.
    const QString suffix = QFileInfo(target).suffix().toLower();
    QByteArray bytes;
    if (kind == 0) {
        if (suffix == QLatin1String("txt")) {
            QString text = m_window.richEdit()->toPlainText();
            // Line breaks become CR LF before textFileBytes encodes the text.
            text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            bytes = QByteArray::fromStdString(textFileBytes(text));
        } else {
            bytes = QByteArray::fromStdString(rtfOf(m_window.richEdit()->document()));
        }
    } else if (kind == 10) {
        // The page as the browser holds it (the local files stay in the document).
        bytes = readAll(m_window.browser()->currentFile());
    } else {
        // Other kinds save the stored page bytes unchanged. A fetch failure leaves the bytes
        // empty, which the check below reports.
        try {
            bytes = m_window.document()->fetchPage(index).bytes;
        } catch (const std::exception&) {
            bytes.clear();
        }
    }
    // Empty bytes also count as a failure, so an empty page is not written.
    if (bytes.isEmpty() || !writeBytes(target, bytes)) {
        m_prompts.showNotice(kNotice, QStringLiteral("文件保存失败!"));
        return;
    }
    // A web page keeps its pictures: its local files folder goes beside it
    // under the same name, so the page's relative references still hold.
    if (kind == 10) {
        const QString page = m_window.browser()->currentFile();
        for (const QString& name : referencedFolders(page))
            if (!copyFolder(QFileInfo(page).dir().filePath(name), QFileInfo(target).dir().filePath(name)))
                m_prompts.showNotice(kNotice, QStringLiteral("文件保存失败!"));
    }
}

}  // namespace tavlo
