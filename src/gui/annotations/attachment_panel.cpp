/*
 * Shows the attachments of the controller's current entry in a list and turns import, save-as,
 * delete and double-click into calls on the loaded EntryAttachments. The constructor connects
 * document signals so the list is rebuilt when the current entry, its record or the document
 * changes. reload fills m_attachments and the rows, and the other actions index both by row. Every
 * change to the stored list goes through changeList, which loads the entry's list again inside one
 * controller edit and stores it only when the change reports one. Opening a row extracts a copy
 * into the run folder and hands it to the shell; on success AttachmentWatch follows it, and its
 * changed signal leads to storeBackWatched, which asks and then replaces the stored attachment
 * with the saved copy.
 */
#include "attachment_panel.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeDatabase>
#include <QPointer>
#include <QStyle>
#include <QVBoxLayout>

#include "attachment_watch.h"
#include "attachments/session_attachments.h"
#include "common/file_io.h"
#include "common/gbk.h"
#include "common/random.h"
#include "platform_services.h"
#include "qt_text.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
// Height in pixels used as the panel's minimum height in buildWidgets and as the height showPanel
// grows a shorter panel to.
constexpr int kMinimumHeight = 80;

// The batch import's file types follow "所有文件(*.*)|*.*".
const char* const kImportFilter =
    "所有文件(*.*)|*.*|网页文件(*.htm;*.html)|*.htm;*html|Word文档;Excel文档;幻灯片文件(*.doc;*.xls;*.ppt)|"
    "*.doc;*.xls;*.ppt|文本文件(*.txt)|*.TXT|RTF文件(*.rtf)|*.RTF|JPG图;GIF图;ICO图标;Flash动画;tif图;bmp图|"
    "*.jpg;*.gif;*.ico;*.swf;*.tif;*.bmp|单一网页文件(*.mht)|*.mht|PDF文档;CHM文件(*.pdf;*.chm)|*.pdf;*.chm|"
    "可执行文件(*.EXE)|*.exe";

// The icon pair and type name of a file name, by its extension: what the
// desktop's theme shows for that type of file.
struct FileType {
    QIcon icon;
    QString name;
};

// The lookup uses the extension only, so the file need not exist. The icon falls back from the
// type's theme icon to its generic theme icon and then to the style's plain file icon. The name is
// left empty for the default (unknown) type and then becomes 文件.
FileType fileTypeOf(const QString& fileName) {
    // Static, so one database is built on first use and serves every later call.
    static QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    QString name = mime.isDefault() ? QString() : mime.comment();
    if (name.isEmpty()) name = QStringLiteral("文件");
    return {icon, name};
}

}  // namespace

// The panel starts hidden; it appears once reload finds attachments, or when the view action or an
// import shows it.
AttachmentPanel::AttachmentPanel(WindowParts& window, UserPrompts& prompts, ShellService& shell,
                                 QWidget* parent)
    : QWidget(parent),
      m_window(window),
      m_prompts(prompts),
      m_shell(shell),
      m_watch(new AttachmentWatch(this)) {
    setObjectName(QStringLiteral("attachmentPanel"));
    buildWidgets();
    hide();

    // The action is used only when the window registered it; if so it is enabled here and opens
    // the panel.
    if (QAction* show = m_window.actions().action(act::ViewAttachments)) {
        show->setEnabled(true);
        connect(show, &QAction::triggered, this, &AttachmentPanel::showPanel);
    }
    DocumentSignals& signals = m_window.documentSignals();
    connect(&signals, &DocumentSignals::currentChanged, this, [this](int) { reload(); });
    // Only a record change of the entry being shown needs a reload; changes to other entries are
    // ignored.
    connect(&signals, &DocumentSignals::entryRecordChanged, this, [this](int index) {
        if (entry() && static_cast<int>(*entry()) == index) reload();
    });
    // The watched copy belongs to the previous document, so the watch is dropped before the list
    // is rebuilt.
    connect(&signals, &DocumentSignals::documentSwitched, this, [this] {
        m_watch->forget();
        reload();
    });
    // Entry numbers moved: the copy no longer knows its entry for sure.
    connect(&signals, &DocumentSignals::shapeChanged, this, [this] { m_watch->forget(); });
    connect(&signals, &DocumentSignals::documentStateChanged, this, &AttachmentPanel::layoutForPermissions);
    // Each settled save of the watched copy leads to storeBackWatched.
    connect(m_watch, &AttachmentWatch::changed, this, &AttachmentPanel::storeBackWatched);
}

// A button row (import, save-as, remove, options, a stretching status label and a close button)
// sits above the list, which takes the remaining height. The options menu holds the three list
// styles and the two opening and storing options.
void AttachmentPanel::buildWidgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(2, 2, 2, 0);
    row->setSpacing(5);
    m_import = new QPushButton(QStringLiteral("导入附件"), this);
    m_import->setObjectName(QStringLiteral("Button21"));
    m_saveAs = new QPushButton(QStringLiteral("附件另存为"), this);
    m_saveAs->setObjectName(QStringLiteral("Button20"));
    m_remove = new QPushButton(QStringLiteral("删除"), this);
    m_remove->setObjectName(QStringLiteral("Button23"));
    m_options = new QPushButton(QStringLiteral("选项"), this);
    row->addWidget(m_import);
    row->addSpacing(2);
    row->addWidget(m_saveAs);
    row->addWidget(m_remove);
    row->addWidget(m_options);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("attachmentStatus"));
    row->addWidget(m_status, 1);
    auto* close = new QPushButton(QStringLiteral("×"), this);
    close->setFlat(true);
    close->setToolTip(QStringLiteral("隐藏附件框"));
    row->addWidget(close);
    layout->addLayout(row);

    // Four columns: name, size in KB, type and number. Column 0 also carries the icon and, under
    // Qt::UserRole, the stored GBK name set in addRow.
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setToolTip(QStringLiteral("双击打开运行"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("大小(KB)"), QStringLiteral("类型"),
                             QStringLiteral("序号")});
    m_list->setColumnWidth(0, 140);
    m_list->setColumnWidth(1, 100);
    m_list->setColumnWidth(2, 100);
    // The panel filters the list's key presses so that Delete removes the selected row (see
    // eventFilter).
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);
    setMinimumHeight(kMinimumHeight);

    auto* menu = new QMenu(m_options);
    // The action group makes the three styles exclusive; details starts checked, matching the
    // initial list with every column shown.
    auto* styles = new QActionGroup(menu);
    const char* captions[] = {"大图标(&G)", "小图标(&M)", "详细资料(&D)"};
    for (int k = 0; k < 3; ++k) {
        m_styles[k] = menu->addAction(QString::fromUtf8(captions[k]));
        m_styles[k]->setCheckable(true);
        styles->addAction(m_styles[k]);
        connect(m_styles[k], &QAction::triggered, this, [this, k] { applyListStyle(k); });
    }
    m_styles[2]->setChecked(true);
    menu->addSeparator();
    m_external = menu->addAction(QStringLiteral("用外部程序打开"));
    m_external->setCheckable(true);
    m_external->setChecked(true);
    // Every attachment opens in the desktop's application here.
    m_external->setEnabled(false);
    m_autoStore = menu->addAction(QStringLiteral("外部程序保存时自动保存"));
    m_autoStore->setCheckable(true);
    // Checked by default; storeBackWatched asks about a saved copy only while this option is on.
    m_autoStore->setChecked(true);
    m_options->setMenu(menu);

    connect(m_import, &QPushButton::clicked, this, &AttachmentPanel::importChosen);
    connect(m_saveAs, &QPushButton::clicked, this, &AttachmentPanel::saveSelectedAs);
    connect(m_remove, &QPushButton::clicked, this, &AttachmentPanel::removeSelected);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { openRow(m_list->indexOfTopLevelItem(item)); });
}

// Style 0 is large icons at 32 px; styles 1 and 2 use 16 px. Only style 2 (details) shows the
// header and columns 1 to 3. E.g. style 1 gives 16 px icons with the header and the size, type and
// number columns hidden.
void AttachmentPanel::applyListStyle(int style) {
    // Large and small icons show the names only; details show every column.
    const int size = style == 0 ? 32 : 16;
    m_list->setIconSize(QSize(size, size));
    m_list->setHeaderHidden(style != 2);
    for (int c = 1; c < 4; ++c) m_list->setColumnHidden(c, style != 2);
}

// Gives no entry when no document is open, no entry is current or the current index is not below
// the entry count. Every action checks this before touching an entry.
std::optional<size_t> AttachmentPanel::entry() const {
    const DocumentController& c = m_window.controller();
    if (!c.hasDocument() || !c.currentEntry() || *c.currentEntry() >= c.entryCount()) return std::nullopt;
    return c.currentEntry();
}

// Returns -1 unless the current item is also selected, so a focused but deselected row does not
// count.
int AttachmentPanel::selectedRow() const {
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) return -1;
    return m_list->indexOfTopLevelItem(item);
}

// The open document's run directory as UTF-8 text, empty without a document; openRow extracts
// copies there.
QString AttachmentPanel::runFolder() const {
    OpenDocument* doc = m_window.document();
    return doc ? QString::fromStdString(pathToUtf8(doc->run().dir)) : QString();
}

// For a read-only document the import, remove and auto-store controls are hidden; save-as and the
// list stay usable.
void AttachmentPanel::layoutForPermissions() {
    const bool readOnly = m_window.controller().readOnly();
    m_import->setVisible(!readOnly);
    m_remove->setVisible(!readOnly);
    m_autoStore->setVisible(!readOnly);
}

// An earlier row with the same extension lends its icon and type name, so the MIME database is not
// asked again. Names with no extension or the extension exe always get their own lookup. The
// comparison is case-sensitive. E.g. a second a.doc row copies the first .doc row's icon and type.
void AttachmentPanel::addRow(const AttachmentRow& row, const std::string& gbkName) {
    const QString caption = fromGbk(row.caption);
    // The type of an extension already listed is reused.
    const QString ext = QFileInfo(caption).suffix();
    FileType type;
    bool reused = false;
    for (int i = 0; i < m_list->topLevelItemCount() && !ext.isEmpty() && ext != QLatin1String("exe"); ++i) {
        QTreeWidgetItem* other = m_list->topLevelItem(i);
        if (QFileInfo(other->text(0)).suffix() == ext) {
            type = {other->icon(0), other->text(2)};
            reused = true;
            break;
        }
    }
    if (!reused) type = fileTypeOf(caption);
    auto* item = new QTreeWidgetItem(m_list);
    item->setIcon(0, type.icon);
    item->setText(0, caption);
    item->setText(1, QString::fromStdString(row.sizeText));
    item->setText(2, type.name);
    item->setText(3, QString::number(row.number));
    // The raw GBK name travels with the row; the caption shown is its decoded form.
    item->setData(0, Qt::UserRole, QByteArray::fromStdString(gbkName));
}

// Everything is cleared first, so a missing entry or a failed load leaves an empty list with
// m_attachments unset. Rows are added in the order of m_attachments, which lets the other actions
// use a list row as an index into it.
void AttachmentPanel::reload() {
    m_list->clear();
    m_attachments.reset();
    m_status->clear();
    layoutForPermissions();
    const auto index = entry();
    if (!index) return;
    try {
        // Any exception while reading leaves m_attachments empty; only the status label explains
        // why.
        m_attachments = loadEntryAttachments(m_window.controller().session(), *index);
    } catch (const std::exception&) {
        m_status->setText(QStringLiteral("本目录的附件读不出来，文书可能已损坏。"));
        return;
    }
    const auto rows = m_attachments->rows();
    // Rows and records line up by index; each record supplies the GBK name kept with its row.
    for (size_t i = 0; i < rows.size(); ++i) addRow(rows[i], m_attachments->records()[i].name);
    // With attachments the panel is shown. An empty list hides it only for a read-only document,
    // where nothing can be imported; otherwise it keeps its current visibility.
    if (!rows.empty())
        showPanel();
    else if (m_window.controller().readOnly())
        hide();
}

// Also grows the panel to the minimum height when the layout left it shorter.
void AttachmentPanel::showPanel() {
    show();
    if (height() < kMinimumHeight) resize(width(), kMinimumHeight);
}

// The list is loaded again from the session inside the edit instead of reusing m_attachments, so
// the change works on the stored state. Returns true when the edit ran, even if change stored
// nothing. EditRefused gives a notice that names saving or otherwise read-only as the reason. Any
// other std::exception is shown as an error. Both failures return false.
bool AttachmentPanel::changeList(const QString& label, size_t index,
                                 const std::function<bool(EntryAttachments&)>& change) {
    DocumentController& controller = m_window.controller();
    try {
        controller.edit(label.toStdString(), {index}, [&](DocumentSession& session) {
            EntryAttachments list = loadEntryAttachments(session, index);
            // Nothing stored and nothing removed: no step to undo.
            if (!change(list)) return;
            storeEntryAttachments(session, index, list);
        });
        return true;
    } catch (const EditRefused& refused) {
        m_prompts.showNotice(kNotice, refused.reason() == EditRefusal::Saving
                                          ? QStringLiteral("文书正在保存，请保存完后再修改附件。")
                                          : QStringLiteral("文书是只读的，不能修改附件。"));
    } catch (const std::exception& e) {
        // The edit was taken back whole; the detail goes to the report.
        m_window.messages().showError(kAttachmentStoreErrorStep, QStringLiteral("存储附件"), e.what());
    }
    return false;
}

// The entry is checked before the file dialog opens. The dialog starts in the settings' default
// folder, converted from GBK.
void AttachmentPanel::importChosen() {
    if (!entry() || m_window.controller().entryCount() == 0) {
        m_prompts.showNotice(kNotice, QStringLiteral("请先添加目录再导入附件!"));
        return;
    }
    const QStringList files =
        m_prompts.openFileNames(QStringLiteral("导入附件"), QString::fromUtf8(kImportFilter),
                                QString::fromStdString(gbkToUtf8(m_window.settings().defaultFolder())));
    if (!files.isEmpty()) importFiles(files);
}

// The entry is checked again because files can arrive here directly. The import runs as one edit,
// and it stores only when result.changed() is true. Afterwards each kind of problem gets its own
// notice, in this order: message code, too large, unnamable, missing count, empty count, then the
// error step. E.g. result.missing 2 gives the notice with %1 replaced by 2.
void AttachmentPanel::importFiles(const QStringList& files) {
    const auto index = entry();
    if (!index) {
        m_prompts.showNotice(kNotice, QStringLiteral("请先添加目录再导入附件!"));
        return;
    }
    // changeList reports its own failures, so the cursor is restored before any notice appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<fs::path> paths;
    for (const QString& f : files) paths.push_back(fspath(f));
    AttachmentImportResult result;
    SystemRandom random;
    const bool done = changeList(QStringLiteral("导入附件"), *index, [&](EntryAttachments& list) {
        result = list.import(paths, random);
        return result.changed();
    });
    QApplication::restoreOverrideCursor();
    // A refused or failed edit was already reported, so the result is not shown.
    if (!done) return;
    if (result.code != MessageCode::None) m_window.messages().post(result.code);
    if (!result.tooLargeNotice().empty())
        m_prompts.showNotice(kNotice, QString::fromStdString(result.tooLargeNotice()));
    if (!result.unnamableNotice.empty())
        m_prompts.showNotice(kNotice, QString::fromStdString(result.unnamableNotice));
    if (result.missing > 0)
        m_prompts.showNotice(kNotice,
                             QStringLiteral("有%1个文件找不到或不能读取，没有导入!").arg(result.missing));
    if (result.empty > 0)
        m_prompts.showNotice(kNotice, QStringLiteral("有%1个是空文件，没有导入!").arg(result.empty));
    if (result.errorStep != 0)
        m_window.messages().showError(result.errorStep, QStringLiteral("导入附件"), result.error);
    // The list is rebuilt from the stored data, then the panel is shown and focused, even when
    // nothing was imported.
    reload();
    showPanel();
    m_list->setFocus();
}

// The filter offers only the attachment's own extension in lower case; a name without an extension
// gets 文件(*)|*. E.g. Report.DOC gives 文件(*.doc)|*.doc. The proposed target is the name inside the
// default folder, or the bare name when no folder is set.
void AttachmentPanel::saveSelectedAs() {
    const int row = selectedRow();
    if (row < 0 || !m_attachments || static_cast<size_t>(row) >= m_attachments->size()) {
        m_prompts.showNotice(kNotice, QStringLiteral("请先选中要另存为的附件"));
        return;
    }
    const QString name = fromGbk(m_attachments->records()[static_cast<size_t>(row)].name);
    const QString ext = QFileInfo(name).suffix().isEmpty()
                            ? QString()
                            : QLatin1Char('.') + QFileInfo(name).suffix().toLower();
    const QString filter = QStringLiteral("文件(*") + ext + QStringLiteral(")|*") + ext;
    const QString folder = QString::fromStdString(gbkToUtf8(m_window.settings().defaultFolder()));
    const QString proposed = folder.isEmpty() ? name : QDir(folder).filePath(name);
    const QString target = m_prompts.saveFileName(QStringLiteral("附件另存为"), filter, proposed);
    if (target.isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Extraction reads from m_attachments as reload loaded it. Any failure, in reading or in
    // writing, gives one notice, and the cursor is restored on both paths.
    try {
        m_attachments->extract(static_cast<size_t>(row), fspath(target));
        QApplication::restoreOverrideCursor();
    } catch (const std::exception&) {
        QApplication::restoreOverrideCursor();
        m_prompts.showNotice(kNotice, QStringLiteral("附件没有另存为") + target +
                                          QStringLiteral("：附件数据读不出来或该文件不能写入!"));
    }
}

// Needs a selected row inside the loaded list and a current entry, then a Yes answer.
void AttachmentPanel::removeSelected() {
    const int row = selectedRow();
    const auto index = entry();
    if (row < 0 || !index || !m_attachments || static_cast<size_t>(row) >= m_attachments->size()) {
        m_prompts.showNotice(kNotice, QStringLiteral("请先选中要删除的附件"));
        return;
    }
    if (m_prompts.ask(kNotice, QStringLiteral("确认删除选中的附件?"), QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    // The watch stores a row number, and after the removal that number may name a different
    // attachment of this entry, so the watch is dropped.
    if (m_watch->entry() == static_cast<int>(*index)) m_watch->forget();
    // The list row is used as the stored index because reload built the list in stored order. The
    // list is reloaded whether or not the edit went through.
    changeList(QStringLiteral("删除附件"), *index, [row](EntryAttachments& list) {
        list.remove(static_cast<size_t>(row));
        return true;
    });
    reload();
}

// A row outside the loaded list, or no current entry, is ignored without a notice.
void AttachmentPanel::openRow(int row) {
    const auto index = entry();
    if (row < 0 || !index || !m_attachments || static_cast<size_t>(row) >= m_attachments->size()) return;
    // Extracting may rewrite the watched copy: that is no outside save.
    m_watch->forget();
    fs::path extracted;
    try {
        // The copy goes into the current document's run directory; extractInto returns its path.
        extracted = m_attachments->extractInto(static_cast<size_t>(row), fspath(runFolder()));
    } catch (const std::exception&) {
        m_prompts.showNotice(kNotice, QStringLiteral("打开文件出现异常，可能该附件已经打开!"));
        return;
    }
    const QString path = QString::fromStdString(pathToUtf8(extracted));
    // The shell reports later. The QPointer makes the callback do nothing once the panel is
    // destroyed. The entry and row are captured by value because the current entry may change
    // meanwhile.
    QPointer<AttachmentPanel> self(this);
    const int entryIndex = static_cast<int>(*index);
    m_shell.openAndReport(path, [self, path, entryIndex, row](bool ok) {
        if (!self) return;
        if (ok) {
            // Only a copy that opened is watched, together with the entry and row it came from.
            self->m_watch->watch(path, entryIndex, row);
        } else {
            self->m_prompts.showNotice(kNotice, QStringLiteral("没有找到能打开") +
                                                    QFileInfo(path).fileName() + QStringLiteral("的程序!"));
        }
    });
}

void AttachmentPanel::storeBackWatched() {
    // Returns early while a question is already open, so a save that settles during the dialog
    // does not ask a second time. It also returns early without an active watch or without a new
    // save.
    if (m_asking || !m_watch->active() || !m_watch->savedSinceSeen()) return;
    const DocumentController& controller = m_window.controller();
    // It also stops without a document, for a read-only document and with auto-store off.
    if (!controller.hasDocument() || controller.readOnly() || !m_autoStore->isChecked()) return;
    const int entryIndex = m_watch->entry();
    const int row = m_watch->row();
    // The watched entry must still exist; entry numbers may have changed since the copy was
    // opened.
    if (entryIndex < 0 || static_cast<size_t>(entryIndex) >= controller.entryCount()) return;
    const QString path = m_watch->path();
    // m_asking is set only around the modal question.
    m_asking = true;
    const auto answer = m_prompts.ask(kNotice,
                                      QStringLiteral("附件“") + QFileInfo(path).fileName() +
                                          QStringLiteral("”已被外部程序修改，要把修改保存到文书中吗?"),
                                      QMessageBox::Yes | QMessageBox::No);
    m_asking = false;
    // Asked once per save of the outside program.
    m_watch->acknowledge();
    if (answer != QMessageBox::Yes) return;
    SystemRandom random;
    changeList(QStringLiteral("更新附件"), static_cast<size_t>(entryIndex), [&](EntryAttachments& list) {
        // The row is checked against the freshly loaded list; if it is gone, the throw makes
        // changeList show an error and store nothing.
        if (static_cast<size_t>(row) >= list.size()) throw std::out_of_range("the attachment is gone");
        list.replace(static_cast<size_t>(row), fspath(path), random);
        return true;
    });
    // Reloads only when the updated entry is still the one shown.
    if (entry() && static_cast<int>(*entry()) == entryIndex) reload();
}

// Delete in the list removes the selected row and is consumed, except in a read-only document.
// Every other event goes on to QWidget.
bool AttachmentPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !m_window.controller().readOnly()) {
        removeSelected();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavlo
