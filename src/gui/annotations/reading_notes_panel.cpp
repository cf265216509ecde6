/*
 * Shows a per-document reading-notes panel whose text lives in a separate GBK file. notesFile
 * derives the path from the open document's identity. open loads that file into the text box and
 * shows the panel through OverlayPlacement; save converts the box to GBK, writes the file and
 * hides the panel. The toolbar action "BJ" opens the panel, and a document switch hides and
 * empties it so the previous document's text is not left in the box.
 */
#include "reading_notes_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/file_io.h"
#include "common/gbk.h"
#include "overlay_placement.h"
#include "window_parts.h"
#include "workspace/reading_notes.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");

}  // namespace

ReadingNotesPanel::ReadingNotesPanel(WindowParts& window, MessageSink& prompts, QWidget* parent)
    : QFrame(parent), m_window(window), m_prompts(prompts) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setObjectName(QStringLiteral("Panel11"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* caption = new QLabel(QStringLiteral("读书笔记"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    layout->addWidget(caption);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Memo2"));
    layout->addWidget(m_text, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* saveButton = new QPushButton(QStringLiteral("保存"), this);
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    row->addWidget(saveButton);
    row->addWidget(closeButton);
    layout->addLayout(row);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::hide);
    // parent is dereferenced here, so it must not be null.
    m_placement = new OverlayPlacement(*parent, *this, QSize(420, 460));
    hide();

    // addAction hands back any action already registered under this id.
    m_button = m_window.actions().addAction(act::ReadingNotes, QStringLiteral("BJ"));
    m_button->setToolTip(QStringLiteral("读书笔记"));
    // Without a main toolbar, the action exists but has no button.
    if (QToolBar* bar = m_window.mainToolBar()) bar->addAction(m_button);
    connect(m_button, &QAction::triggered, this, &ReadingNotesPanel::open);
    connect(&m_window.documentSignals(), &DocumentSignals::documentSwitched, this, [this] {
        // Another document's notes are another file.
        hide();
        m_text->clear();
        updatePermissions();
    });
    connect(&m_window.documentSignals(), &DocumentSignals::documentStateChanged, this,
            &ReadingNotesPanel::updatePermissions);
}

void ReadingNotesPanel::updatePermissions() {
    const DocumentController& c = m_window.controller();
    // With no document the button stays visible, so open can explain that a document is needed.
    m_button->setVisible(!c.hasDocument() || c.permissions().visible(MenuCode::ReadingNotes));
}

QString ReadingNotesPanel::notesFile() const {
    const DocumentController& c = m_window.controller();
    // The result is also empty when readingNotesFile finds no path for the document's identity;
    // open and save treat both cases with the same notice.
    if (!c.hasDocument()) return {};
    const auto file = readingNotesFile(m_window.paths(), c.document().identity);
    return file ? QString::fromStdString(pathToUtf8(*file)) : QString();
}

void ReadingNotesPanel::open() {
    if (!m_window.controller().hasDocument()) {
        m_prompts.showNotice(kNotice, QStringLiteral("请先打开文书再写读书笔记!"));
        return;
    }
    const QString file = notesFile();
    if (file.isEmpty()) {
        m_prompts.showNotice(kNotice, QStringLiteral("这个文书没有可用的标识，不能保存读书笔记。"));
        return;
    }
    try {
        // A missing file leaves the text box as it was.
        if (const auto text = readReadingNotes(pathFromUtf8(file.toStdString())))
            m_text->setPlainText(QString::fromStdString(gbkToUtf8(*text)));
    } catch (const std::exception&) {
        // A read failure is reported, but the panel still opens with the text it had.
        m_prompts.showNotice(kNotice, QStringLiteral("读书笔记文件读不出来：") + file);
    }
    m_placement->place();
    show();
    raise();
    m_text->setFocus();
}

bool ReadingNotesPanel::save() {
    const QString file = notesFile();
    if (file.isEmpty()) {
        m_prompts.showNotice(kNotice, QStringLiteral("这个文书没有可用的标识，不能保存读书笔记。"));
        return false;
    }
    std::string text;
    try {
        // Text GBK cannot hold stops the save before any write, so the file stays as it was.
        text = utf8ToGbkChecked(m_text->toPlainText().toStdString());
    } catch (const GbkUnrepresentable& e) {
        m_prompts.showNotice(kNotice, QString::fromStdString(e.messageFor("读书笔记")));
        return false;
    }
    try {
        writeReadingNotes(pathFromUtf8(file.toStdString()), text);
    } catch (const std::exception&) {
        // The panel stays open on a write failure, so the typed text is not lost.
        m_prompts.showNotice(kNotice, QStringLiteral("读书笔记没有保存，不能写入文件：") + file);
        return false;
    }
    // The panel is hidden only after a successful write.
    hide();
    return true;
}

}  // namespace tavlo
