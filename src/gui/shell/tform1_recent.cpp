// The recent-files menu: "重新打开(&R)" and "清空打开文书记录(&C)".

#include <QFileInfo>

#include "common/file_io.h"
#include "tform1.h"

namespace tavlo {

namespace {
const QString kNotice = QStringLiteral("提示");
}  // namespace

// Clears the submenu and refills it from the recent list, passing a test that holds only for paths
// naming an existing regular file. When there are no items the whole submenu is hidden. Without
// the submenu nothing is done.
void TForm1::rebuildRecentMenu() {
    QMenu* menu = m_actions->submenu(QString::fromLatin1(menu::Recent));
    if (!menu) return;
    menu->clear();
    const auto items = m_recent.menuItems([](const std::string& p) {
        std::error_code ec;
        return fs::is_regular_file(pathFromUtf8(p), ec);
    });
    for (const auto& item : items) {
        QAction* a = menu->addAction(QString::fromStdString(item.caption));
        // The path comes back from the caption, as the menu shows it.
        connect(a, &QAction::triggered, this, [this, a] {
            // The action's visible text is turned back into a path, so a caption must round-trip
            // through pathOfCaption to open the right file.
            openRecent(QString::fromStdString(RecentFiles::pathOfCaption(a->text().toStdString())));
        });
    }
    menu->menuAction()->setVisible(!items.empty());
}

void TForm1::openRecent(const QString& path) {
    // A folder of that name is no document either.
    if (!QFileInfo(path).isFile()) {
        m_services.prompts->showNotice(kNotice, QStringLiteral("不存在文件 ") + path);
        m_recent.remove(path.toStdString());
        rebuildRecentMenu();
        return;
    }
    if (!path.endsWith(QLatin1String(".tdk"), Qt::CaseInsensitive)) {
        rebuildRecentMenu();
        return;
    }
    if (m_loading || isSaving()) return;
    // EndSessionsf: its own question, without a way back.
    QString title = m_document ? m_document->title() : QString();
    if (title.isEmpty()) title = QStringLiteral("无标题");
    // With only Yes and No offered, leaving stops just when the chosen save fails.
    if (!leaveDocument(QStringLiteral("文件“") + title + QStringLiteral("”已修改，是否保存?"),
                       QMessageBox::Yes | QMessageBox::No))
        return;
    openFileAfterLeaving(path);
}

// Nothing changes unless the answer is Yes. A failure to write the emptied list is ignored, and
// the menu is rebuilt either way.
void TForm1::clearRecent() {
    if (m_services.prompts->ask(kNotice, QStringLiteral("是否清空打开文书的记录?"),
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_recent.clear();
    try {
        m_recent.save(m_paths.recentFilesFile());
    } catch (const std::exception&) {
    }
    rebuildRecentMenu();
}

}  // namespace tavlo
