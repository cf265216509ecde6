#pragma once
// The "书签" tab: the bookmarked entries in index order. "添加到书签(&A)" in
// the editor's and the tree's context menus bookmarks the current entry,
// "删除书签" removes the selected one, a click shows its entry read-only.
// Bookmarks are flags of the entries, changed through the controller (one
// undoable step each, allowed in read-only documents); the list follows the
// controller's facts.

#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <vector>

namespace tavlo {

class MessageSink;
class WindowParts;

class BookmarkPanel : public QWidget {
    Q_OBJECT
public:
    BookmarkPanel(WindowParts& window, MessageSink& prompts, QWidget* parent = nullptr);

    // TabSheet4Show: every bookmarked entry, in index order.
    void rebuild();
    // "添加到书签": bookmarks the current entry. False when there is none,
    // it already was bookmarked, or the controller refused.
    bool addCurrent();
    // ListBox4Click: shows the entry of list row `row` read-only.
    void showBookmark(int row);
    // Button5Click: removes the bookmark of the selected row and selects the
    // next one (the previous one when it was the last).
    void removeSelected();

    QListWidget* list() const { return m_list; }
    QPushButton* removeButton() const { return m_remove; }
    // Position k of the list shows entry entries()[k].
    const std::vector<size_t>& entries() const { return m_entries; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool setBookmark(size_t index, bool on);

    WindowParts& m_window;
    MessageSink& m_prompts;
    QListWidget* m_list = nullptr;    // ListBox4
    QPushButton* m_remove = nullptr;  // Button5
    std::vector<size_t> m_entries;
};

}  // namespace tavlo
