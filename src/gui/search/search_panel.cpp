/*
 * Builds the search tab and drives SearchJob. runSearch() turns the widgets into a request,
 * snapshots the catalogue with a page source from the session, clears the list and starts the job;
 * hits then arrive one at a time through addHit, and the end goes to searchFinished.
 * m_resultEntries holds the entry index of each listed row in row order, and it is also what the
 * within-results scope searches. m_cache keeps page texts across searches: it is cleared when the
 * document's shape changes, replaced when the document changes, and a single entry is invalidated
 * when its record changes. Showing a result selects its entry and, for full-text searches, selects
 * the typed text on the page, waiting for a web page to finish loading.
 */
#include "search_panel.h"

#include <QHBoxLayout>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include "hit_delegate.h"
#include "reading_view.h"
#include "search/document_search.h"
#include "search/keywords.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");

QString fromUtf8(const std::string& text) {
    // The search layer's strings are taken as UTF-8 here.
    return QString::fromStdString(text);
}

// The text to select on a shown page: the whole typed text when the page
// holds it as typed, else the first keyword (ASCII case ignored).
struct Highlight {
    QString text;
    // Empty flags mean a forward search that ignores case; the first highlight alone is
    // case-sensitive.
    QTextDocument::FindFlags flags;
};

std::vector<Highlight> highlightsFor(const std::string& typed) {
    // out always starts with the whole typed text, and at most one keyword follows it, the first
    // non-empty one. So back() is that keyword, or the typed text itself when there is none.
    std::vector<Highlight> out{{fromUtf8(typed), QTextDocument::FindCaseSensitively}};
    for (const std::string& keyword : search::splitKeywords(typed)) {
        const QString key = fromUtf8(keyword);
        if (!key.isEmpty()) {
            out.push_back({key, {}});
            break;
        }
    }
    return out;
}

}  // namespace

SearchPanel::SearchPanel(WindowParts& window, MessageSink& prompts, QWidget* parent)
    : QWidget(parent),
      m_window(window),
      m_prompts(prompts),
      m_job(new SearchJob(this)),
      m_cache(std::make_shared<search::PageTextCache>()) {
    setObjectName(QStringLiteral("TabSheet2"));
    buildWidgets();

    connect(m_job, &SearchJob::hitFound, this, &SearchPanel::addHit);
    connect(m_job, &SearchJob::progress, this, [this](qulonglong done, qulonglong total) {
        // A total of 0 becomes a maximum of 1, because a 0..0 range makes QProgressBar show a busy
        // indicator rather than a value.
        m_progress->setMaximum(total > 0 ? static_cast<int>(total) : 1);
        m_progress->setValue(static_cast<int>(done));
    });
    connect(m_job, &SearchJob::finished, this, &SearchPanel::searchFinished);

    DocumentSignals& signals = m_window.documentSignals();
    connect(&signals, &DocumentSignals::documentSwitched, this, &SearchPanel::newDocument);
    connect(&signals, &DocumentSignals::shapeChanged, this, [this] {
        // Entry indices moved: the listed hits and the kept texts no longer fit.
        m_job->cancel();
        m_cache->clear();
        // -1 never equals nodeCount(), so the next showEvent clears the list as well.
        m_recordedCount = -1;
        if (isVisible()) clearResults();
    });
    connect(&signals, &DocumentSignals::entryRecordChanged, this, [this](int index) {
        // A negative index is ignored.
        if (index >= 0) m_cache->invalidate(static_cast<size_t>(index));
    });
}

SearchPanel::~SearchPanel() {
    // The worker is finished before the panel and its members are destroyed.
    m_job->cancel();
    m_job->wait();
}

void SearchPanel::buildWidgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);

    m_titles = new QRadioButton(QStringLiteral("目录搜索"), this);
    m_titles->setObjectName(QStringLiteral("RadioButton4"));
    m_fullText = new QRadioButton(QStringLiteral("全文搜索(用+表示查找几个关键词)"), this);
    m_fullText->setObjectName(QStringLiteral("RadioButton5"));
    m_pinyin = new QCheckBox(QStringLiteral("启用汉字拼音首字母搜索"), this);
    m_pinyin->setObjectName(QStringLiteral("CheckBox2"));
    m_advanced = new QCheckBox(QStringLiteral("高级选项"), this);
    m_advanced->setObjectName(QStringLiteral("CheckBox6"));
    m_titles->setChecked(true);
    layout->addWidget(m_titles);
    layout->addWidget(m_fullText);
    layout->addWidget(m_pinyin);
    layout->addWidget(m_advanced);

    m_scopePanel = new QWidget(this);
    m_scopePanel->setObjectName(QStringLiteral("Panel10"));
    auto* scopes = new QVBoxLayout(m_scopePanel);
    scopes->setContentsMargins(12, 0, 0, 0);
    scopes->setSpacing(1);
    const char* captions[] = {"搜索当前目录及其子目录", "搜索当前目录之后的目录", "搜索当前目录之前的目录",
                              "在结果中搜索"};
    for (int k = 0; k < 4; ++k) {
        m_scopes[k] = new QRadioButton(QString::fromUtf8(captions[k]), m_scopePanel);
        // The scope buttons are named RadioButton7 to RadioButton10.
        m_scopes[k]->setObjectName(QStringLiteral("RadioButton%1").arg(7 + k));
        scopes->addWidget(m_scopes[k]);
    }
    m_scopes[0]->setChecked(true);
    // Hidden until the advanced option is checked.
    m_scopePanel->hide();
    layout->addWidget(m_scopePanel);

    auto* row = new QHBoxLayout;
    m_keyword = new QLineEdit(this);
    m_keyword->setObjectName(QStringLiteral("Edit1"));
    m_searchButton = new QPushButton(QStringLiteral("搜索"), this);
    m_searchButton->setObjectName(QStringLiteral("Button1"));
    row->addWidget(m_keyword, 1);
    row->addWidget(m_searchButton);
    layout->addLayout(row);

    auto* busy = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("searchProgress"));
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(12);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("searchCancel"));
    busy->addWidget(m_progress, 1);
    busy->addWidget(m_cancel);
    layout->addLayout(busy);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("searchCount"));
    layout->addWidget(m_count);
    // The progress bar and the cancel button stay hidden until a search starts.
    setBusy(false);

    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("ListBox1"));
    m_results->setItemDelegate(new HitDelegate(m_results));
    m_results->setWordWrap(true);
    // Items can differ in height, so the delegate's two-line layout is sized per item.
    m_results->setUniformItemSizes(false);
    m_results->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(m_results, 1);

    // The two mode buttons are exclusive, so this fires whenever the mode changes.
    connect(m_titles, &QRadioButton::toggled, this, [this] { modeChanged(); });
    connect(m_pinyin, &QCheckBox::toggled, this, [this] { m_keyword->setFocus(); });
    connect(m_advanced, &QCheckBox::toggled, m_scopePanel, &QWidget::setVisible);
    connect(m_searchButton, &QPushButton::clicked, this, &SearchPanel::runSearch);
    connect(m_keyword, &QLineEdit::returnPressed, this, &SearchPanel::runSearch);
    // Hits already listed remain, and the job's finish report still follows.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_job->cancel(); });
    connect(m_results, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showResult(m_results->row(item)); });
    connect(m_results, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showResult(m_results->row(item)); });
}

void SearchPanel::modeChanged() {
    // Pinyin applies only to title searches; runSearch also ignores the box in full-text mode.
    m_pinyin->setEnabled(m_titles->isChecked());
    m_keyword->setFocus();
}

int SearchPanel::nodeCount() const {
    const DocumentController& c = m_window.controller();
    // Without a document the count is 0; showEvent compares it with the count recorded on hide.
    return c.hasDocument() ? static_cast<int>(c.entryCount()) : 0;
}

void SearchPanel::setBusy(bool busy) {
    m_progress->setVisible(busy);
    m_cancel->setVisible(busy);
    m_searchButton->setEnabled(!busy);
    if (busy) {
        // A 0..1 range at 0 holds until the first progress report sets the real total.
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
    }
}

void SearchPanel::updateCount() {
    m_count->setText(
        m_resultEntries.empty() ? QString() : QStringLiteral("共找到 %1 条记录").arg(m_resultEntries.size()));
}

void SearchPanel::clearResults() {
    m_results->clear();
    m_resultEntries.clear();
    updateCount();
}

void SearchPanel::newDocument() {
    m_job->cancel();
    // The old document's texts go with it; a search still running keeps its own.
    m_cache = std::make_shared<search::PageTextCache>();
    // Forces a clear on the next show; a web highlight waiting for a page of the old document is
    // dropped.
    m_recordedCount = -1;
    m_pendingWebHighlight.clear();
    clearResults();
}

void SearchPanel::runSearch() {
    const std::string typed = m_keyword->text().toStdString();
    // A text of only whitespace counts as empty.
    if (search::trimmedText(typed).empty()) {
        m_prompts.showNotice(kNotice, QString::fromUtf8(search::kEmptyKeywordMessage));
        m_keyword->setFocus();
        return;
    }
    DocumentController& controller = m_window.controller();
    // Without a document or entries the request is dropped silently.
    if (!controller.hasDocument() || controller.entryCount() == 0) return;

    search::SearchRequest request;
    request.mode = m_fullText->isChecked() ? search::SearchMode::FullText : search::SearchMode::Titles;
    request.text = typed;
    request.pinyin = request.mode == search::SearchMode::Titles && m_pinyin->isChecked();
    if (m_advanced->isChecked()) {
        const int current = m_window.currentEntry();
        // With no current entry, the scope is measured from entry 0.
        request.scope.selected = current < 0 ? 0 : static_cast<size_t>(current);
        // The buttons are exclusive, so exactly one of these assignments takes effect.
        if (m_scopes[0]->isChecked()) request.scope.kind = search::ScopeKind::Subtree;
        if (m_scopes[1]->isChecked()) request.scope.kind = search::ScopeKind::After;
        if (m_scopes[2]->isChecked()) request.scope.kind = search::ScopeKind::Before;
        if (m_scopes[3]->isChecked()) {
            // Nothing listed: nothing to search within, and the list stays.
            if (m_resultEntries.empty()) return;
            request.scope.kind = search::ScopeKind::WithinResults;
            // Copied here, before clearResults below empties m_resultEntries.
            request.previousResults = m_resultEntries;
        }
    }

    const DocumentSession& session = controller.session();
    auto pages = std::make_shared<search::ReaderPageSource>(
        session.reader(), DataSources{session.scratch(), session.upgradeSources(), nullptr});
    search::SearchSnapshot snapshot =
        search::makeSnapshot(session.catalogue().tree(), session.catalogue().entries(), std::move(pages));

    clearResults();
    // What the listed hits came from is recorded, so addHit highlights and searchFinished reports
    // against this search even if the widgets change meanwhile.
    m_listedText = typed;
    m_listedFullText = request.mode == search::SearchMode::FullText;
    setBusy(true);
    m_job->start(std::move(snapshot), std::move(request), m_cache);
}

void SearchPanel::searchFor(const QString& keyword) {
    // Switches to this tab, then forces a full-text search over the whole document.
    if (QTabWidget* tabs = m_window.sideTabs()) tabs->setCurrentWidget(this);
    m_fullText->setChecked(true);
    m_advanced->setChecked(false);
    m_keyword->setText(keyword);
    runSearch();
}

void SearchPanel::addHit(const search::SearchHit& hit) {
    auto* item = new QListWidgetItem(fromUtf8(hit.name));
    const QString path = fromUtf8(hit.path);
    // Row n gets entry n of m_resultEntries, so rows and entries stay in step; the keywords are
    // emphasised using the text the search ran with.
    item->setData(kHitHtmlRole, hitHtml(path, fromUtf8(hit.snippet), m_listedText));
    item->setToolTip(path);
    m_results->addItem(item);
    m_resultEntries.push_back(hit.entry);
    updateCount();
}

void SearchPanel::searchFinished(const search::SearchOutcome& outcome) {
    setBusy(false);
    const auto mode = m_listedFullText ? search::SearchMode::FullText : search::SearchMode::Titles;
    // Only some outcomes carry a message; the others end without a notice.
    if (const auto message = search::outcomeMessage(outcome, mode))
        m_prompts.showNotice(kNotice, fromUtf8(*message));
}

void SearchPanel::showResult(int row) {
    // Rows outside the listed entries are ignored.
    if (row < 0 || static_cast<size_t>(row) >= m_resultEntries.size()) return;
    const int entry = static_cast<int>(m_resultEntries[static_cast<size_t>(row)]);
    // Read before selecting: for an entry already on screen the web highlight is applied at once,
    // otherwise it waits for pageLoaded.
    const bool alreadyShown = m_window.currentEntry() == entry;
    // A highlight still waiting from an earlier click is dropped.
    m_pendingWebHighlight.clear();
    // The page area is built after the side tabs: its browser is met here.
    if (BrowserPane* browser = m_window.browser(); browser && !m_watchingBrowser) {
        // The flag connects pageLoaded only once, however many results are shown.
        m_watchingBrowser = true;
        connect(browser, &BrowserPane::pageLoaded, this, [this](const QString&, bool ok) {
            if (ok && !m_pendingWebHighlight.isEmpty()) highlightInWebPage();
        });
    }
    m_window.selectEntry(entry);
    if (m_window.currentEntry() != entry) return;  // the window kept its page
    enterReadingView(m_window);

    const std::string typed = m_keyword->text().toStdString();
    // Uses the current field and mode, not the text the list came from.
    if (!m_fullText->isChecked() || search::trimmedText(typed).empty()) return;
    QWidget* page = m_window.currentPageWidget();
    if (QTextEdit* edit = m_window.richEdit(); page == edit) {
        for (const Highlight& h : highlightsFor(typed)) {
            // Each find starts at 0, so the first occurrence in the page is selected: the typed
            // text matched case-sensitively first, then the keyword ignoring case.
            const QTextCursor hit = edit->document()->find(h.text, 0, h.flags);
            if (hit.isNull()) continue;
            edit->setTextCursor(hit);
            edit->ensureCursorVisible();
            break;
        }
    } else if (page == m_window.browser()) {
        const std::vector<Highlight> lights = highlightsFor(typed);
        // Keywords joined by "+" are not one text: the first of them is shown.
        m_pendingWebHighlight = lights.back().text;
        if (alreadyShown) highlightInWebPage();
    }
}

void SearchPanel::highlightInWebPage() {
    BrowserPane* browser = m_window.browser();
    const QString text = m_pendingWebHighlight;
    // Cleared before searching, so each page load applies a pending highlight only once.
    m_pendingWebHighlight.clear();
    if (!browser || text.isEmpty()) return;
    // The browser selects the hit; a page without it shows no selection.
    browser->view()->page()->findText(text);
}

void SearchPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Clears when the entry count differs from the one recorded on hide or was reset to -1: hidden
    // at 40 entries and shown at 41, the list is cleared.
    if (m_recordedCount != nodeCount()) clearResults();
    enterReadingView(m_window);
    m_keyword->setFocus();
}

void SearchPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The count recorded here lets the next showEvent detect entries added or removed while the
    // tab was hidden.
    m_recordedCount = nodeCount();
}

}  // namespace tavlo
