/*
 * Makes the main window's commands from the kRows table. The constructor creates one QAction per
 * row that has an id and a caption, keyed by id and also kept in table order. buildMenus walks the
 * same table to create the top menus and "/" submenus and to add those actions and separators. It
 * also records the recent-files submenu, which is filled at run time. addAction lets other parts
 * register extra commands under new ids. The constructor must run before buildMenus, which looks
 * the actions up by id.
 */
#include "action_registry.h"

#include <QActionGroup>

namespace tavlo {

namespace {

// One row per menu line. path: top menu caption, optionally "/" submenu
// caption; id empty = separator. wired: the window implements it now.
struct Row {
    // Matched as exact text, so every row of a menu repeats its caption exactly, including the
    // trailing space of "文书助手(&G) ".
    const char* path;
    const char* id;
    // nullptr marks a submenu that is filled at run time; "" together with an empty id marks a
    // separator.
    const char* caption;
    // An empty string means no shortcut.
    const char* shortcut;
    // Unwired commands still get a menu line but stay disabled.
    bool wired;
    bool checkable = false;
};

// Captions and shortcuts are the program's own; the order follows the menus
// users know from earlier versions.
const Row kRows[] = {
    {"文件(&F)", act::New, "新建(&N)", "", true},
    {"文件(&F)", act::Open, "打开(&O)", "Ctrl+O", true},
    {"文件(&F)", act::Save, "保存(&S)", "Ctrl+S", true},
    {"文件(&F)", act::SaveAs, "另存为(&A)", "", true},
    {"文件(&F)", "", "", "", false},
    {"文件(&F)", "file.merge", "合并导入文件(&T)", "", false},
    {"文件(&F)", "file.batchImport", "批量导入文档(&P)", "", false},
    {"文件(&F)", "file.exportText", "导成文本文件(&D)", "", false},
    {"文件(&F)", "", "", "", false},
    {"文件(&F)", "file.makeExe", "生成可执行文件(&M)", "", false},
    {"文件(&F)", "file.print", "打印(&P)", "Ctrl+P", false},
    {"文件(&F)", "", "", "", false},
    {"文件(&F)/重新打开(&R)", "", nullptr, "", false},  // filled at run time
    {"文件(&F)", act::ClearRecent, "清空打开文书记录(&C)", "", true},
    {"文件(&F)", "", "", "", false},
    {"文件(&F)", act::Exit, "退出(&X)", "", true},

    {"目录(&L)", "ml.addSibling", "添加新目录(&N)", "Ctrl+N", false},
    {"目录(&L)", "ml.addChild", "添加子目录(&Z)", "Ctrl+L", false},
    {"目录(&L)", "ml.insertBefore", "插入目录(前)(&I)", "Ctrl+I", false},
    {"目录(&L)", "ml.rename", "重命名目录(&F)", "F2", false},
    {"目录(&L)", "ml.delete", "删除目录(&D)", "Del", false},
    {"目录(&L)", "", "", "", false},
    {"目录(&L)", "ml.expandAll", "展开全部目录(&O)", "", true},
    {"目录(&L)", "ml.collapseAll", "关闭全部目录(&C)", "", true},
    {"目录(&L)", "", "", "", false},
    {"目录(&L)", "ml.properties", "属性(&S)", "", false},

    {"文档(&D)", "page.find", "查找", "Ctrl+F", false},
    {"文档(&D)", "page.undo", "撤消(&U)", "Ctrl+Z", true},
    {"文档(&D)", "page.cut", "剪切(&T)", "", true},
    {"文档(&D)", "page.copy", "复制(&C)", "", true},
    {"文档(&D)", "page.paste", "粘贴(&P)", "", true},
    {"文档(&D)", "page.selectAll", "全选(&A)", "", true},
    {"文档(&D)", "", "", "", false},
    {"文档(&D)", "page.font", "字体设置(&F)", "", false},
    {"文档(&D)", "page.color", "字体颜色(&L)", "", false},
    {"文档(&D)", "page.link", "超链接(&K)", "", false},
    {"文档(&D)", "page.picture", "导入图片(&T)", "", false},
    {"文档(&D)", act::WordWrap, "自动换行", "", true, true},
    {"文档(&D)", "", "", "", false},
    {"文档(&D)", "page.commit", "确认修改文档(&W)", "Ctrl+W", false},
    {"文档(&D)", "page.export", "导出文档(&O)", "", false},

    {"查看(&V)", act::Back, "后退(&B)", "Alt+Left", true},
    {"查看(&V)", act::Forward, "前进(&F)", "Alt+Right", true},
    {"查看(&V)/网页字体大小(&N)", act::FontLarger, "较大(&L)", "", true, true},
    {"查看(&V)/网页字体大小(&N)", act::FontMedium, "中(&M)", "", true, true},
    {"查看(&V)/网页字体大小(&N)", act::FontSmaller, "较小(&S)", "", true, true},
    {"查看(&V)/网页字体大小(&N)", act::FontSmallest, "最小(&A)", "", true, true},
    {"查看(&V)", "", "", "", false},
    {"查看(&V)", act::ZoomIn, "放大图片", "", true},
    {"查看(&V)", act::ZoomOut, "缩小图片", "", true},
    {"查看(&V)", act::ZoomFit, "图片全部可视", "", true},
    {"查看(&V)", "", "", "", false},
    {"查看(&V)", "view.attachments", "显示附件框(&S)", "", false},
    {"查看(&V)", "view.music", "视频、音乐开(&B)", "", true, true},

    {"设置(&S)", "settings.openPassword", "打开文件密码(&O)", "", false},
    {"设置(&S)", "settings.modifyPassword", "修改文档密码(&M)", "", false},
    {"设置(&S)", act::EnterModifyPassword, "输入修改密码(&I)", "", true},
    {"设置(&S)", "", "", "", false},
    {"设置(&S)", "settings.document", "文书设置(&L)", "", false},
    {"设置(&S)", "settings.skin", "皮肤设置(&P)", "", false},

    {"文书助手(&G) ", "tools.statistics", "统计(&T)", "", false},
    {"文书助手(&G) ", "tools.clearTraces", "踏网无痕(&H)", "", false},
    {"文书助手(&G) ", "tools.webSearch", "网际搜索(&S)", "", false},
    {"文书助手(&G) ", "tools.icon", "更换文书图标(&G)", "", false},
    {"文书助手(&G) ", "N55", "设置当前程序为默认调用程序", "", false},

    {"使用帮助(&H)", "help.help", "使用帮助(&H)", "F1", false},
    {"使用帮助(&H)", "help.about", "软件信息(&I)", "", false},
};

}  // namespace

ActionRegistry::ActionRegistry(QObject* parent) : QObject(parent) {
    auto* fontGroup = new QActionGroup(this);
    for (const Row& row : kRows) {
        // Separator rows and the run-time submenu row make no action.
        if (!row.id || !*row.id || !row.caption) continue;
        auto* a = new QAction(QString::fromUtf8(row.caption), this);
        a->setObjectName(QString::fromLatin1(row.id));
        if (*row.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        a->setCheckable(row.checkable);
        a->setEnabled(row.wired);
        const QString id = QString::fromLatin1(row.id);
        // The four "view.font" actions share one exclusive group, so checking one size unchecks
        // the others.
        if (id.startsWith(QLatin1String("view.font"))) fontGroup->addAction(a);
        m_actions.insert(id, a);
        m_order.append(id);
    }
    // Medium font size and word wrap start checked.
    m_actions.value(act::FontMedium)->setChecked(true);
    m_actions.value(act::WordWrap)->setChecked(true);
}

void ActionRegistry::buildMenus(QMenuBar* bar) {
    QHash<QString, QMenu*> menus;
    auto menuFor = [&](const QString& path) -> QMenu* {
        // Each path gets one menu, so later rows with the same path add to the same menu.
        if (QMenu* m = menus.value(path)) return m;
        const int slash = path.indexOf(QLatin1Char('/'));
        QMenu* m = nullptr;
        if (slash < 0) {
            m = bar->addMenu(path);
        } else {
            // The top menu must already exist from an earlier row; for example,
            // "查看(&V)/网页字体大小(&N)" relies on the "查看(&V)" rows above it.
            QMenu* parentMenu = menus.value(path.left(slash));
            m = parentMenu->addMenu(path.mid(slash + 1));
        }
        menus.insert(path, m);
        return m;
    };
    for (const Row& row : kRows) {
        const QString path = QString::fromUtf8(row.path);
        QMenu* m = menuFor(path);
        // The run-time submenu is created even while it is empty and is registered under
        // menu::Recent for submenu().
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
        // The action comes from the constructor's map, so a menu line and a toolbar button share
        // one QAction.
        m->addAction(m_actions.value(QString::fromLatin1(row.id)));
    }
}

// For an id already registered, the existing action is returned and this caption and shortcut are
// ignored.
QAction* ActionRegistry::addAction(const QString& id, const QString& caption, const QKeySequence& shortcut) {
    if (QAction* a = m_actions.value(id)) return a;
    auto* a = new QAction(caption, this);
    a->setObjectName(id);
    a->setShortcut(shortcut);
    m_actions.insert(id, a);
    m_order.append(id);
    return a;
}

QList<QAction*> ActionRegistry::toolbarActions() const {
    // The null entry is the separator between the file actions and the history actions.
    return {m_actions.value(act::New), m_actions.value(act::Open),  m_actions.value(act::Save),
            nullptr,                   m_actions.value(act::Back),  m_actions.value(act::Forward)};
}

}  // namespace tavlo
