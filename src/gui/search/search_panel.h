#pragma once
// The "搜索" tab: catalogue search by entry name (optionally by the pinyin
// initials of the names) and full-text search of the pages with keywords
// joined by "+", over the whole document, the selected entry's sub-tree, the
// entries after or before it, or the current results. The full-text search
// runs on a worker thread; hits are listed as they are found. Clicking a hit
// shows its entry read-only with the keyword selected.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "search/page_text_cache.h"
#include "search_job.h"

namespace tavlo {

class MessageSink;
class WindowParts;

class SearchPanel : public QWidget {
    Q_OBJECT
public:
    SearchPanel(WindowParts& window, MessageSink& prompts, QWidget* parent = nullptr);
    ~SearchPanel() override;

    // Button1Click: runs a search of the typed text.
    void runSearch();
    // A full-text search of the whole document for keyword, shown on this
    // tab (a link whose target is a word asks for one).
    void searchFor(const QString& keyword);
    // ListBox1Click: shows the entry of a listed hit.
    void showResult(int row);
    void cancelSearch() { m_job->cancel(); }

    // For tests and the pictures.
    QLineEdit* keywordField() const { return m_keyword; }
    QRadioButton* titleMode() const { return m_titles; }
    QRadioButton* fullTextMode() const { return m_fullText; }
    QCheckBox* pinyinOption() const { return m_pinyin; }
    QCheckBox* advancedOption() const { return m_advanced; }
    QRadioButton* scopeButton(int k) const { return m_scopes[k]; }  // 0 subtree .. 3 within results
    QListWidget* resultList() const { return m_results; }
    const std::vector<size_t>& resultEntries() const { return m_resultEntries; }
    bool searching() const { return m_job->running(); }
    QString countText() const { return m_count->text(); }
    const search::PageTextCache& textCache() const { return *m_cache; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildWidgets();
    void modeChanged();
    void clearResults();
    void addHit(const search::SearchHit& hit);
    void searchFinished(const search::SearchOutcome& outcome);
    void setBusy(bool busy);
    void updateCount();
    int nodeCount() const;
    void highlightInWebPage();
    void newDocument();

    WindowParts& m_window;
    MessageSink& m_prompts;
    SearchJob* m_job = nullptr;
    std::shared_ptr<search::PageTextCache> m_cache;

    QRadioButton* m_titles = nullptr;    // RadioButton4
    QRadioButton* m_fullText = nullptr;  // RadioButton5
    QCheckBox* m_pinyin = nullptr;       // CheckBox2
    QCheckBox* m_advanced = nullptr;     // CheckBox6
    QWidget* m_scopePanel = nullptr;     // Panel10
    QRadioButton* m_scopes[4] = {};      // RadioButton7 .. RadioButton10
    QLineEdit* m_keyword = nullptr;      // Edit1
    QPushButton* m_searchButton = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_count = nullptr;
    QListWidget* m_results = nullptr;  // ListBox1
    // ListBox1's entries: position k of the list shows entry m_resultEntries[k].
    std::vector<size_t> m_resultEntries;
    // The typed text and mode of the search that made the list.
    std::string m_listedText;
    bool m_listedFullText = false;
    // The node count when the tab was last hidden; -1 after a change of shape.
    int m_recordedCount = -1;
    // The keyword to select in a web page once it has loaded.
    QString m_pendingWebHighlight;
    bool m_watchingBrowser = false;
};

}  // namespace tavlo
