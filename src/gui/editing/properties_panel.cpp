/*
 * Builds the entry-properties frame, fills it from the current catalogue entry and writes the
 * user's choices back. open() stores the current entry index in m_entry, sets the boxes and icon
 * field from that entry, centres the frame and disables the main window's central widget, menu bar
 * and toolbars; close() hides it and enables them again. confirm() edits a copy of the entry (link
 * offset, no-copy flag, icon) and stores it, together with any music change, in one editEntry
 * call, then always closes. The icon field holds 0 to 10, and field n stands for iconIndex n+2.
 */
#include "properties_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

#include "common/file_io.h"
#include "settings/settings_record.h"
#include "window_parts.h"
#include "tree_icons.h"

namespace tavlo {

PropertiesPanel::PropertiesPanel(WindowParts& window, QWidget* parent) : QFrame(parent), m_window(window) {
    setObjectName(QStringLiteral("Panel9"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("目录属性"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_newWindow = new QCheckBox(QStringLiteral("在新窗口中打开图片(JPG、GIF)"), this);
    m_music = new QCheckBox(QStringLiteral("当前目录视频、音乐"), this);
    m_musicFile = new QLineEdit(this);
    m_musicFile->setObjectName(QStringLiteral("musicFile"));
    m_musicFile->setPlaceholderText(QStringLiteral("音乐或视频文件"));
    m_noCopy = new QCheckBox(QStringLiteral("设置当前目录内容不可复制"), this);
    layout->addWidget(m_newWindow);
    layout->addWidget(m_music);
    layout->addWidget(m_musicFile);
    layout->addWidget(m_noCopy);

    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(new QLabel(QStringLiteral("图标："), this));
    // Read-only: only the icon buttons and open() set this field, and both write a whole number
    // from 0 to 10.
    m_iconField = new QLineEdit(QStringLiteral("0"), this);
    m_iconField->setObjectName(QStringLiteral("iconField"));
    m_iconField->setReadOnly(true);
    m_iconField->setMaximumWidth(40);
    iconRow->addWidget(m_iconField);
    m_setDefault = new QPushButton(QStringLiteral("设为默认"), this);
    iconRow->addWidget(m_setDefault);
    iconRow->addStretch();
    layout->addLayout(iconRow);
    auto* icons = new QGridLayout;
    for (int n = 0; n <= 10; ++n) {
        auto* b = new QPushButton(n == 0 ? QStringLiteral("初始") : QString::number(n), this);
        // Button n shows tree image n+2, the same number confirm() writes as iconIndex for it;
        // button 0 gets no icon.
        if (n > 0) b->setIcon(treeImageIcon(n + 2));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, n] { m_iconField->setText(QString::number(n)); });
        // Button 0 sits alone in row 0, and buttons 1 to 10 fill two rows of five. For example,
        // n=7 goes to row (6/5)+1 = 2, column 6%5 = 1.
        icons->addWidget(b, n == 0 ? 0 : (n - 1) / 5 + 1, n == 0 ? 0 : (n - 1) % 5);
        m_iconButtons[n] = b;
    }
    layout->addLayout(icons);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("关闭"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &PropertiesPanel::confirm);
    connect(cancel, &QPushButton::clicked, this, &PropertiesPanel::close);
    // Stores the shown number as the default icon and saves the settings file at once. If saving
    // throws, the new default stays in the in-memory settings and only a notice is sent.
    connect(m_setDefault, &QPushButton::clicked, this, [this] {
        m_window.settings().setDefaultIconNumber(static_cast<uint8_t>(m_iconField->text().toInt()));
        try {
            saveSettings(m_window.paths().settingsFile(), m_window.settings());
        } catch (const std::exception&) {
            Q_EMIT notice(QStringLiteral("设置保存失败!"));
        }
    });
    // Starts hidden; open() shows it.
    hide();
}

// The panel lives inside the main window, so this stands in for a modal dialog by switching the
// other controls off while the panel is shown. Only direct child toolbars of the main window are
// touched.
void PropertiesPanel::setEnabledAround(bool enabled) {
    if (QWidget* central = m_window.mainWindow().centralWidget()) central->setEnabled(enabled);
    m_window.mainWindow().menuBar()->setEnabled(enabled);
    for (QToolBar* bar : m_window.mainWindow().findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) bar->setEnabled(enabled);
}

void PropertiesPanel::open() {
    OpenDocument* doc = m_window.document();
    // confirm() uses this stored index rather than asking the window again.
    m_entry = m_window.currentEntry();
    // With no document or an out-of-range entry, the panel is not shown and the window stays
    // enabled.
    if (!doc || m_entry < 0 || m_entry >= doc->entryCount()) return;
    const CatalogueEntry& e = doc->session().catalogue().entry(static_cast<size_t>(m_entry));
    // The file field starts empty on every opening, so confirm() attaches music only for a path
    // typed during this opening.
    m_musicFile->clear();
    m_newWindow->setChecked(false);
    // The picture box is offered only for page kinds 11 and 12 and always starts unchecked; the
    // no-copy box below is offered only for kinds 0, 10, 11 and 12.
    m_newWindow->setEnabled(e.pageKind == 11 || e.pageKind == 12);
    m_music->setChecked(e.musicLength > 0 && e.musicOffset > 0);
    m_noCopy->setEnabled(e.pageKind == 0 || e.pageKind == 10 || e.pageKind == 11 || e.pageKind == 12);
    m_noCopy->setChecked(e.noCopy == 1);
    // iconIndex 3 to 12 shows as 1 to 10, and any other value shows as 0 (初始). For example,
    // iconIndex 5 shows 3.
    m_iconField->setText(QString::number(e.iconIndex >= 3 && e.iconIndex <= 12 ? e.iconIndex - 2 : 0));
    adjustSize();
    const QSize s = sizeHint();
    // The panel is centred horizontally and placed a third of the way down. A 1000-wide main
    // window and a 400-wide panel give x = 300.
    setGeometry((m_window.mainWindow().width() - s.width()) / 2, (m_window.mainWindow().height() - s.height()) / 3, s.width(), s.height());
    setEnabledAround(false);
    show();
    raise();
}

void PropertiesPanel::close() {
    hide();
    setEnabledAround(true);
}

void PropertiesPanel::confirm() {
    OpenDocument* doc = m_window.document();
    // Without a valid entry nothing is written, but the panel still closes below.
    if (doc && m_entry >= 0 && m_entry < doc->entryCount()) {
        const auto index = static_cast<size_t>(m_entry);
        // This is a copy; the catalogue itself changes only inside editEntry, together with the
        // music.
        CatalogueEntry e = doc->session().catalogue().entry(index);
        // Leaving the box unchecked leaves linkOffset as it was; only a check changes it.
        if (m_newWindow->isChecked()) e.linkOffset = -1;
        e.noCopy = m_noCopy->isChecked() ? 1 : 0;
        // The field is clamped to 0..10 and stored as iconIndex field+2, so field 0 writes 2 and
        // field 10 writes 12.
        const int field = qBound(0, m_iconField->text().toInt(), 10);
        if (field + 2 != e.iconIndex) e.iconIndex = static_cast<uint8_t>(field + 2);
        const QString musicFile = m_musicFile->text().trimmed();
        // Music is cleared only when the box is unchecked and the entry has music. With the box
        // checked but the file field empty, the current music stays.
        const bool clearMusic = !m_music->isChecked() && e.musicLength > 0;
        try {
            // One step: the fields and the music together.
            doc->controller().editEntry("目录属性", index, [&](DocumentSession& session) {
                session.catalogue().entry(index) = e;
                if (clearMusic) {
                    session.clearMusic(index);
                } else if (m_music->isChecked() && !musicFile.isEmpty()) {
                    // The music goes to the end of the music scratch file.
                    try {
                        // If this throws, only a notice is sent; the entry fields assigned above
                        // stay changed in the same step.
                        session.setMusic(index, pathFromUtf8(musicFile.toStdString()));
                    } catch (const std::exception&) {
                        Q_EMIT notice(QStringLiteral("不能加入该音乐或视频文件!"));
                    }
                }
            });
        } catch (const std::exception&) {
            // A failure of editEntry itself gives a different notice from a failure to add the
            // music.
            Q_EMIT notice(QStringLiteral("保存数据出错！"));
        }
    }
    // Closes and re-enables the window whether or not anything was saved.
    close();
}

}  // namespace tavlo
