/*
 * Builds the index tab and wires it to the lookup rules. The list is rebuilt each time the tab is
 * shown; typing or toggling the pinyin box reselects by prefix; a click, Enter or the button shows
 * the selected entry. m_listed holds the GBK names in the same order as the list widget, so a
 * widget row and a position in m_listed are the same index. Every lookup runs on that copy, and
 * names are converted to QString only for display. A document switch empties both at once and
 * refills them only when the tab is visible.
 */
#include "index_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "common/gbk.h"
#include "index_lookup.h"
#include "qt_text.h"
#include "reading_view.h"
#include "search/keywords.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");

// The names of every entry in catalogue order (GBK).
std::vector<std::string> entryNames(const DocumentController& controller) {
    std::vector<std::string> names;
    // Without a document the list comes out empty.
    if (!controller.hasDocument()) return names;
    const Catalogue& catalogue = controller.catalogue();
    names.reserve(catalogue.size());
    for (size_t i = 0; i < catalogue.size(); ++i) names.emplace_back(catalogue.name(i));
    return names;
}

}  // namespace

IndexPanel::IndexPanel(WindowParts& window, MessageSink& prompts, QWidget* parent)
    : QWidget(parent), m_window(window), m_prompts(prompts) {
    setObjectName(QStringLiteral("TabSheet5"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    auto* row = new QHBoxLayout;
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("Edit3"));
    auto* show = new QPushButton(QStringLiteral("显示主题"), this);
    show->setObjectName(QStringLiteral("Button3"));
    row->addWidget(m_input, 1);
    row->addWidget(show);
    layout->addLayout(row);
    m_pinyin = new QCheckBox(QStringLiteral("启用汉字拼音首字母索引"), this);
    m_pinyin->setObjectName(QStringLiteral("CheckBox1"));
    layout->addWidget(m_pinyin);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBox3"));
    layout->addWidget(m_list, 1);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu5"));
    QAction* duplicate = m_menu->addAction(QStringLiteral("搜索重复目录(&C)"));
    duplicate->setObjectName(QStringLiteral("C1"));
    connect(duplicate, &QAction::triggered, this, &IndexPanel::findDuplicate);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu, and with it the duplicate search, opens only for an open document that is not
        // read-only.
        if (editable()) m_menu->popup(m_list->viewport()->mapToGlobal(pos));
    });

    connect(m_input, &QLineEdit::textChanged, this, &IndexPanel::selectByTypedText);
    connect(m_input, &QLineEdit::returnPressed, this, &IndexPanel::showSelected);
    connect(show, &QPushButton::clicked, this, &IndexPanel::showSelected);
    connect(m_list, &QListWidget::itemClicked, this, &IndexPanel::showSelected);
    connect(m_pinyin, &QCheckBox::toggled, this, &IndexPanel::selectByTypedText);
    // A list of another document's names is never shown.
    connect(&m_window.documentSignals(), &DocumentSignals::documentSwitched, this, [this] {
        // The widget and m_listed are always emptied together, so rows and positions stay aligned.
        m_list->clear();
        m_listed.clear();
        if (isVisible()) refill();
    });
}

bool IndexPanel::editable() const {
    const DocumentController& c = m_window.controller();
    return c.hasDocument() && !c.readOnly();
}

void IndexPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refill();
}

void IndexPanel::refill() {
    m_list->clear();
    enterReadingView(m_window);
    const std::vector<std::string> names = entryNames(m_window.controller());
    m_listed.clear();
    m_listed.reserve(names.size());
    QStringList shown;
    // Each name is pushed to m_listed and to the shown list in the same order, which keeps row i
    // of the widget equal to m_listed[i].
    for (const size_t entry : search::indexListOrder(names)) {
        m_listed.push_back(names[entry]);
        shown << fromGbk(names[entry]);
    }
    m_list->addItems(shown);
    // The entry index shows as the hint after a click, in edit mode only.
    m_list->setToolTip(QString());
    // Reapplies the text still in the field, so the selection follows it after a refill.
    selectByTypedText();
    m_input->setFocus();
}

void IndexPanel::selectByTypedText() {
    // The field's UTF-8 text is converted to GBK, trimmed and upper-cased, which is the form
    // prefixSelection expects for its key.
    const std::string key = search::asciiUpper(search::trimmedText(utf8ToGbk(m_input->text().toStdString())));
    // With an empty key, or with no matching item, the current selection is left as it is.
    if (key.empty()) return;
    if (const auto at = search::prefixSelection(m_listed, key, m_pinyin->isChecked()))
        m_list->setCurrentRow(static_cast<int>(*at));
}

void IndexPanel::showSelected() {
    if (m_list->count() == 0) return;
    // With no current row, the first name is shown.
    if (m_list->currentRow() < 0) m_list->setCurrentRow(0);
    const int row = m_list->currentRow();
    const auto entry =
        search::entryOfListed(m_listed, static_cast<size_t>(row), entryNames(m_window.controller()));
    if (!entry) return;
    {
        // The field takes the name without selecting anew.
        const QSignalBlocker quiet(m_input);
        m_input->setText(m_list->item(row)->text());
    }
    m_list->setCurrentRow(row);
    m_window.selectEntry(static_cast<int>(*entry));
    enterReadingView(m_window);
    // The hint gives the catalogue index of the entry shown.
    if (editable()) m_list->setToolTip(QString::number(*entry));
}

void IndexPanel::findDuplicate() {
    // An empty list gives the same notice as finding no duplicate.
    if (m_list->count() == 0) {
        m_prompts.showNotice(kNotice, QStringLiteral("已没有重复的目录！"));
        return;
    }
    if (m_list->currentRow() < 0) m_list->setCurrentRow(0);
    if (const auto next = search::nextDuplicate(m_listed, static_cast<size_t>(m_list->currentRow())))
        m_list->setCurrentRow(static_cast<int>(*next));
    else
        m_prompts.showNotice(kNotice, QStringLiteral("已没有重复的目录！"));
}

}  // namespace tavlo
