#pragma once
// The attachment panel below the page: the files attached to the shown
// entry with their icons, size and type ("文件名", "大小(KB)", "类型",
// "序号"), and "导入附件", "附件另存为", "删除" and the options. Every change
// of the list goes through the controller as one undoable step; the core
// keeps the limits and stores the data. A double-click opens a copy with the
// desktop's application; when that program saves the copy, the user is asked
// whether to store it back.

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <optional>

#include "attachments/entry_attachments.h"

namespace tavlo {

class AttachmentWatch;
class ShellService;
class UserPrompts;
class WindowParts;

class AttachmentPanel : public QWidget {
    Q_OBJECT
public:
    AttachmentPanel(WindowParts& window, UserPrompts& prompts, ShellService& shell,
                    QWidget* parent = nullptr);

    // getfjjldata: the list of the current entry.
    void reload();
    // fjshowClick ("显示附件框(&S)").
    void showPanel();
    // "导入附件": the dialog, then importFiles.
    void importChosen();
    void importFiles(const QStringList& files);
    // "附件另存为" of the selected row.
    void saveSelectedAs();
    // "删除" of the selected row (asks first).
    void removeSelected();
    // Double-click: opens row `row` with the desktop's application.
    void openRow(int row);
    // The watched copy was saved by its program: asks, then stores it back.
    void storeBackWatched();

    QTreeWidget* list() const { return m_list; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* saveAsButton() const { return m_saveAs; }
    QPushButton* removeButton() const { return m_remove; }
    QAction* externalOption() const { return m_external; }
    QAction* autoStoreOption() const { return m_autoStore; }
    AttachmentWatch& watch() const { return *m_watch; }
    // The listed attachments of the current entry (empty when none).
    size_t count() const { return m_attachments ? m_attachments->size() : 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void addRow(const AttachmentRow& row, const std::string& gbkName);
    void applyListStyle(int style);
    void layoutForPermissions();
    int selectedRow() const;
    std::optional<size_t> entry() const;
    // Runs change on the entry's list as one recorded edit and stores the
    // list when change returns true; false when the controller refused or it failed (the
    // user was told).
    bool changeList(const QString& label, size_t entry, const std::function<bool(EntryAttachments&)>& change);
    QString runFolder() const;

    WindowParts& m_window;
    UserPrompts& m_prompts;
    ShellService& m_shell;
    QTreeWidget* m_list = nullptr;    // ListView1
    QLabel* m_status = nullptr;       // a word when the entry's attachments cannot be read
    QPushButton* m_import = nullptr;  // Button21
    QPushButton* m_saveAs = nullptr;  // Button20
    QPushButton* m_remove = nullptr;  // Button23
    QPushButton* m_options = nullptr;
    QAction* m_external = nullptr;   // "用外部程序打开"
    QAction* m_autoStore = nullptr;  // "外部程序保存时自动保存"
    QAction* m_styles[3] = {};       // 大图标, 小图标, 详细资料
    AttachmentWatch* m_watch = nullptr;
    std::optional<EntryAttachments> m_attachments;
    bool m_asking = false;
};

}  // namespace tavlo
