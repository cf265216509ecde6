/*
 * Turns the kRows table into one QAction per command in the constructor. buildMenus then lays
 * those actions into the menu bar in table order. applyPermissions shows or hides actions and
 * whole menus for the open document. The constructor records which actions carry a menu code or
 * write the document. buildMenus adds the menu actions of whole menus to the same map, so
 * applyPermissions only reaches whole menus once buildMenus has run. addAction covers commands
 * that have no menu line; its actions belong to no menu and are not touched by applyPermissions.
 */
#include "action_registry.h"

#include <QActionGroup>

namespace tavlo {

namespace {

// One row per menu line. path: top menu caption, optionally "/" submenu
// caption; id empty = separator. wired: the window implements it now.
struct Row {
    // A "/" path names a submenu whose parent menu must already exist from an earlier row, because
    // menuFor looks the parent up without creating it.
    const char* path;
    // An empty id marks a separator; the constructor makes no action for it.
    const char* id;
    // A null caption marks a placeholder row: buildMenus only creates its submenu in place, and
    // the constructor makes no action for it.
    const char* caption;
    // Never null, since the constructor dereferences it; an empty string means no shortcut.
    const char* shortcut;
    // Becomes the action's enabled state, so unwired commands appear in the menus but are greyed
    // out.
    bool wired;
    bool checkable = false;
    // The document's menu code that hides it; 0 = none.
    int code = 0;
    // A command that writes the document: a read-only document hides it.
    bool writes = false;
};

// Whole menus a document may hide.
const struct {
    // Must equal a row's path exactly, trailing space included, since menuFor matches it by string
    // comparison.
    const char* path;
    MenuCode code;
} kMenuCodes[] = {{"文件(&F)", MenuCode::File},
                  {"设置(&S)", MenuCode::Settings},
                  {"文书助手(&G) ", MenuCode::Assistant},
                  {"使用帮助(&H)", MenuCode::Help},
                  {"文件(&F)/重新打开(&R)", MenuCode::Reopen}};

// Row stores the code as a plain int so that 0 can mean "no code"; this converts a MenuCode for
// the table.
constexpr int code(MenuCode c) { return static_cast<int>(c); }

// Captions and shortcuts are the program's own; the order follows the menus
// users know from earlier versions.
const Row kRows[] = {
    {"文件(&F)", act::New.name, "新建(&N)", "", true, false, code(MenuCode::New)},
    {"文件(&F)", act::Open.name, "打开(&O)", "Ctrl+O", true, false, code(MenuCode::Open)},
    {"文件(&F)", act::Save.name, "保存(&S)", "Ctrl+S", true, false, code(MenuCode::Save)},
    {"文件(&F)", act::SaveAs.name, "另存为(&A)", "", true, false, code(MenuCode::SaveAs)},
    {"文件(&F)", "", "", "", false},
    {"文件(&F)", act::FileMerge.name, "合并导入文件(&T)", "", false, false, code(MenuCode::MergeImport)},
    {"文件(&F)", act::FileBatchImport.name, "批量导入文档(&P)", "", false, false, 0, true},
    {"文件(&F)", act::FileImportFolder.name, "批量导入文件夹(&U)", "", false, false, 0, true},
    {"文件(&F)", act::FileExportText.name, "导成文本文件(&D)", "", false, false, code(MenuCode::ExportText)},
    {"文件(&F)", act::FileExportEpub.name, "导出为EPUB电子书", "", false, false, code(MenuCode::ExportText)},
    {"文件(&F)", act::NoteAdd.name, "添加注释(&T)", "", false, false, code(MenuCode::Notes)},
    {"文件(&F)", "", "", "", false},
    {"文件(&F)", act::FileMakeExe.name, "生成可执行文件(&M)", "", false, false, code(MenuCode::MakeExecutable)},
    {"文件(&F)", act::FilePrint.name, "打印(&P)", "Ctrl+P", false, false, code(MenuCode::Print)},
    {"文件(&F)", act::FilePrintPdf.name, "打印到PDF文件(&F)", "", false, false, code(MenuCode::Print)},
    {"文件(&F)", "", "", "", false},
    {"文件(&F)/重新打开(&R)", "", nullptr, "", false},  // filled at run time
    {"文件(&F)", act::ClearRecent.name, "清空打开文书记录(&C)", "", true},
    {"文件(&F)", "", "", "", false},
    {"文件(&F)", act::Exit.name, "退出(&X)", "", true},

    {"目录(&L)", act::MlAddSibling.name, "添加新目录(&N)", "Ctrl+N", false},
    {"目录(&L)", act::MlAddChild.name, "添加子目录(&Z)", "Ctrl+L", false},
    {"目录(&L)", act::MlInsertBefore.name, "插入目录(前)(&I)", "Ctrl+I", false},
    {"目录(&L)", act::MlRename.name, "重命名目录(&F)", "F2", false},
    {"目录(&L)", act::MlDelete.name, "删除目录(&D)", "Del", false},
    {"目录(&L)", "", "", "", false},
    {"目录(&L)", act::MlExpandAll.name, "展开全部目录(&O)", "", true},
    {"目录(&L)", act::MlCollapseAll.name, "关闭全部目录(&C)", "", true},
    {"目录(&L)", "", "", "", false},
    {"目录(&L)", act::MlProperties.name, "属性(&S)", "", false},

    {"文档(&D)", act::PageFind.name, "查找", "Ctrl+F", false},
    {"文档(&D)", act::PageUndo.name, "撤消(&U)", "Ctrl+Z", true},
    {"文档(&D)", act::PageCut.name, "剪切(&T)", "", true},
    {"文档(&D)", act::PageCopy.name, "复制(&C)", "", true},
    {"文档(&D)", act::PagePaste.name, "粘贴(&P)", "", true},
    {"文档(&D)", act::PageSelectAll.name, "全选(&A)", "", true},
    {"文档(&D)", "", "", "", false},
    {"文档(&D)", act::PageFont.name, "字体设置(&F)", "", false},
    {"文档(&D)", act::PageColor.name, "字体颜色(&L)", "", false},
    {"文档(&D)", act::PageLink.name, "超链接(&K)", "", false},
    {"文档(&D)", act::PagePicture.name, "导入图片(&T)", "", false},
    {"文档(&D)", act::WordWrap.name, "自动换行", "", true, true},
    {"文档(&D)", "", "", "", false},
    {"文档(&D)", act::PageCommit.name, "确认修改文档(&W)", "Ctrl+W", false},
    {"文档(&D)", act::PageExport.name, "导出文档(&O)", "", false},

    {"查看(&V)", act::Back.name, "后退(&B)", "Alt+Left", true},
    {"查看(&V)", act::Forward.name, "前进(&F)", "Alt+Right", true},
    {"查看(&V)/网页字体大小(&N)", act::FontLarger.name, "较大(&L)", "", true, true},
    {"查看(&V)/网页字体大小(&N)", act::FontMedium.name, "中(&M)", "", true, true},
    {"查看(&V)/网页字体大小(&N)", act::FontSmaller.name, "较小(&S)", "", true, true},
    {"查看(&V)/网页字体大小(&N)", act::FontSmallest.name, "最小(&A)", "", true, true},
    {"查看(&V)", "", "", "", false},
    {"查看(&V)", act::ZoomIn.name, "放大图片", "", true},
    {"查看(&V)", act::ZoomOut.name, "缩小图片", "", true},
    {"查看(&V)", act::ZoomFit.name, "图片全部可视", "", true},
    {"查看(&V)", "", "", "", false},
    {"查看(&V)", act::ViewAttachments.name, "显示附件框(&S)", "", false},
    {"查看(&V)", act::Music.name, "视频、音乐开(&B)", "", true, true},

    {"设置(&S)", act::SettingsOpenPassword.name, "打开文件密码(&O)", "", true, false, code(MenuCode::ChangePassword), true},
    {"设置(&S)", act::SettingsModifyPassword.name, "修改文档密码(&M)", "", true, false, code(MenuCode::ChangePassword), true},
    {"设置(&S)", act::EnterModifyPassword.name, "输入修改密码(&I)", "", true},
    {"设置(&S)", "", "", "", false},
    {"设置(&S)", act::SettingsDocument.name, "文书设置(&L)", "", false, false, 0, true},
    {"设置(&S)", act::SettingsSkin.name, "皮肤设置(&P)", "", false},
    {"设置(&S)", act::SettingsProgram.name, "软件设置(&R)", "", false},

    {"文书助手(&G) ", act::ToolsStatistics.name, "统计(&T)", "", false},
    {"文书助手(&G) ", act::ToolsClearTraces.name, "踏网无痕(&H)", "", false},
    {"文书助手(&G) ", act::ToolsWebSearch.name, "网际搜索(&S)", "", false},
    {"文书助手(&G) ", act::ToolsIcon.name, "更换文书图标(&G)", "", false},
    {"文书助手(&G) ", act::DefaultProgram.name, "设置当前程序为默认调用程序", "", false},
    {"文书助手(&G) ", "", "", "", false},
    {"文书助手(&G) ", act::ToolsTempFolder.name, "浏览临时文件夹", "", false},
    {"文书助手(&G) ", act::ToolsSavePageFile.name, "CHM、EXE文件另存为", "", false},

    {"使用帮助(&H)", act::HelpHelp.name, "使用帮助(&H)", "F1", false, false, code(MenuCode::Help)},
    {"使用帮助(&H)", act::HelpAbout.name, "软件信息(&I)", "", false, false, code(MenuCode::About)},
};

}  // namespace

ActionRegistry::ActionRegistry(QObject* parent) : QObject(parent) {
    // The four "view.font" actions share this group, and a QActionGroup is exclusive by default,
    // so checking one size unchecks the others.
    auto* fontGroup = new QActionGroup(this);
    for (const Row& row : kRows) {
        // Skips separator rows (empty id) and the placeholder row (null caption).
        if (!row.id || !*row.id || !row.caption) continue;
        auto* a = new QAction(QString::fromUtf8(row.caption), this);
        a->setObjectName(QString::fromLatin1(row.id));
        // The shortcut text is parsed in portable form, e.g. "Ctrl+O"; rows with "" get no
        // shortcut.
        if (*row.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        a->setCheckable(row.checkable);
        a->setEnabled(row.wired);
        const QString id = QString::fromLatin1(row.id);
        // Matches by id prefix, which catches "view.font3" down to "view.font0".
        if (id.startsWith(QLatin1String("view.font"))) fontGroup->addAction(a);
        // Only rows with a non-zero code enter m_codes, so commands without one are never hidden
        // by applyPermissions.
        if (row.code) m_codes.insert(a, static_cast<MenuCode>(row.code));
        if (row.writes) m_writeCommands.append(a);
        m_actions.insert(id, a);
        m_order.append(id);
    }
    // Both ids are in the table, so value() finds them; the medium web font and word wrap start
    // checked.
    m_actions.value(act::FontMedium.text())->setChecked(true);
    m_actions.value(act::WordWrap.text())->setChecked(true);
}

void ActionRegistry::buildMenus(QMenuBar* bar) {
    QHash<QString, QMenu*> menus;
    // Menus are created on first use and cached by full path, so top menus appear on the bar in
    // the order their first row occurs.
    auto menuFor = [&](const QString& path) -> QMenu* {
        if (QMenu* m = menus.value(path)) return m;
        const int slash = path.indexOf(QLatin1Char('/'));
        QMenu* m = nullptr;
        if (slash < 0) {
            m = bar->addMenu(path);
        } else {
            QMenu* parentMenu = menus.value(path.left(slash));
            m = parentMenu->addMenu(path.mid(slash + 1));
        }
        menus.insert(path, m);
        // A whole menu gets its code through its menuAction; e.g. "文件(&F)/重新打开(&R)" gives the
        // recent-files submenu MenuCode::Reopen.
        for (const auto& menuCode : kMenuCodes)
            if (path == QString::fromUtf8(menuCode.path)) m_codes.insert(m->menuAction(), menuCode.code);
        return m;
    };
    for (const Row& row : kRows) {
        const QString path = QString::fromUtf8(row.path);
        QMenu* m = menuFor(path);
        // The placeholder row has already created its submenu through menuFor; it is only
        // registered under menu::Recent so it can be fetched with submenu() and filled later.
        if (!row.caption) {
            if (path.endsWith(QStringLiteral("重新打开(&R)"))) {
                m->setObjectName(QString::fromLatin1(menu::Recent));
                m_submenus.insert(QString::fromLatin1(menu::Recent), m);
            }
            continue;
        }
        if (!*row.id) {
            m->addSeparator();
            continue;
        }
        // Each action is looked up by its id, so a menu line and its action share one object.
        m->addAction(m_actions.value(QString::fromLatin1(row.id)));
    }
}

// Repeated calls with the same id return the first action and ignore the new caption and shortcut.
QAction* ActionRegistry::addAction(ActionId actionId, const QString& caption, const QKeySequence& shortcut) {
    const QString id = actionId.text();
    if (QAction* a = m_actions.value(id)) return a;
    auto* a = new QAction(caption, this);
    a->setObjectName(id);
    a->setShortcut(shortcut);
    m_actions.insert(id, a);
    m_order.append(id);
    return a;
}

void ActionRegistry::applyPermissions(const Permissions& permissions) {
    // Each entry in m_codes is a command or a whole menu's action; its visibility follows its
    // code.
    for (auto it = m_codes.begin(); it != m_codes.end(); ++it) it.key()->setVisible(permissions.visible(it.value()));
    // SettingsDocument is judged as DocumentOptions and every other write command as BatchImport.
    // The two password rows have both a code and the writes flag, so this second loop decides
    // their final visibility.
    for (QAction* a : m_writeCommands)
        a->setVisible(permissions.visible(a == action(act::SettingsDocument) ? WriteCommand::DocumentOptions
                                                                               : WriteCommand::BatchImport));
}

QList<QAction*> ActionRegistry::toolbarActions() const {
    // The null in the middle is the separator between the file commands and the navigation
    // commands.
    return {action(act::New), action(act::Open), action(act::Save), nullptr, action(act::Back), action(act::Forward)};
}

}  // namespace tavlo
