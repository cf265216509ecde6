/*
 * Provides a panel, hidden until showPanel is called, that floats over the main window. In it the
 * author chooses the normal or browse opening mode and writes the open document as an executable
 * e-book. makeExecutable refuses an empty document, asks for a target and turns a target equal to
 * the running program into an offer to save a ".tdk" copy through the saver. Otherwise it builds a
 * PackageRequest from the source program for the mode, the run directory and the icon scratch file
 * if present. It then packages under the saver's exclusive access with the session's opening mode
 * set to the choice. The resulting PackageStatus decides whether the panel hides or is shown
 * again.
 */
#include "package_panel.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/file_io.h"
#include "package/executable_package.h"
#include "package/session_payload.h"
#include "qt_text.h"
#include "settings/line_file.h"
#include "window_parts.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");

}  // namespace

PackagePanel::PackagePanel(WindowParts& window, UserPrompts& prompts)
    : QFrame(&window.mainWindow()),
      m_window(window),
      m_prompts(prompts),
      m_runningProgram(QApplication::applicationFilePath()) {
    setObjectName(QStringLiteral("Panel26"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("打开方式"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_normal = new QRadioButton(QStringLiteral("普通模式打开(文书打开可编辑)"), group);
    m_normal->setObjectName(QStringLiteral("RadioButton6"));
    m_normal->setChecked(true);
    m_browse = new QRadioButton(QStringLiteral("浏览模式打开(文书不可编辑，发布文书时用)"), group);
    m_browse->setObjectName(QStringLiteral("RadioButton11"));
    m_browse->setStyleSheet(QStringLiteral("color: red"));
    groupLayout->addWidget(m_normal);
    groupLayout->addWidget(m_browse);
    layout->addWidget(group);
    layout->addWidget(new QLabel(QStringLiteral("更多设置请到设置菜单中进行设置"), this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_make = new QPushButton(QStringLiteral("生成可执行文件"), this);
    m_make->setObjectName(QStringLiteral("Button14"));
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("Button15"));
    buttons->addWidget(m_make);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    connect(m_make, &QPushButton::clicked, this, [this] { makeExecutable(); });
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    // The panel starts hidden; showPanel is what brings it up.
    hide();
}

void PackagePanel::showPanel() {
    if (OpenDocument* doc = m_window.document()) {
        // The radio button matching the document's stored mode is checked. A mode other than these
        // two leaves whichever button was checked before.
        if (doc->document().openingMode == OpeningMode::Browse) m_browse->setChecked(true);
        if (doc->document().openingMode == OpeningMode::Normal) m_normal->setChecked(true);
    }
    placeOverWindow();
    show();
    raise();
}

void PackagePanel::placeOverWindow() {
    adjustSize();
    // The panel is at least 420 pixels wide, centred horizontally and placed a third of the way
    // down. Example: a 1000x600 window and a 420x300 panel give position (290, 100).
    const QSize size = sizeHint().expandedTo(QSize(420, 0));
    resize(size);
    move((m_window.mainWindow().width() - size.width()) / 2,
         (m_window.mainWindow().height() - size.height()) / 3);
}

// Normal mode packages the running program itself. Browse mode uses "tdkexe.exs" beside the
// running program when it exists, else the path in the system folder, whether or not that file
// exists.
fs::path PackagePanel::sourceProgram(OpeningMode mode) const {
    const fs::path running = fspath(m_runningProgram);
    if (mode != OpeningMode::Browse) return running;
    std::error_code ec;
    const fs::path beside = running.parent_path() / "tdkexe.exs";
    // exists is called with an error code, so a path that cannot be checked counts as missing and
    // does not throw.
    if (fs::exists(beside, ec)) return beside;
    // Missing there too: saveexefile falls back to the running program.
    return m_window.paths().systemDir / "tdkexe.exs";
}

PackagePanel::Outcome PackagePanel::makeExecutable() {
    OpenDocument* doc = m_window.document();
    const OpeningMode mode = m_browse->isChecked() ? OpeningMode::Browse : OpeningMode::Normal;
    // The mode is read from the radio buttons before this check, but an empty or absent document
    // is refused whatever the mode.
    if (!doc || doc->entryCount() == 0) {
        m_prompts.showNotice(kNotice, QStringLiteral("没有数据可保存!"));
        hide();
        return Outcome::Refused;
    }

    const QString target = m_prompts.saveFileName(QStringLiteral("保存成可执行文件"),
                                                  QStringLiteral("可执行文件(*.exe)|*.exe"), QString());
    if (target.isEmpty()) {
        hide();
        return Outcome::Cancelled;
    }

    // Absolute paths are compared without regard to case. This catches the plain case of naming
    // the running program; a link to it is reported later as TargetIsRunningProgram.
    if (QFileInfo(target).absoluteFilePath().compare(QFileInfo(m_runningProgram).absoluteFilePath(),
                                                     Qt::CaseInsensitive) == 0) {
        hide();
        // The copy path is computed before asking, so the overwrite question can name it.
        const QString copy = qpath(tdkCopyPath(fspath(target)));
        if (m_prompts.ask(kNotice, QStringLiteral("不能生成应用程序本身，是否保存成该文件副本(.tdk)?"),
                          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return Outcome::Cancelled;
        // Only an explicit No to the overwrite question cancels here; any other answer goes on to
        // save the copy.
        if (QFileInfo::exists(copy) &&
            m_prompts.ask(kNotice, QStringLiteral("文件\"") + copy + QStringLiteral("\"已存在，是否覆盖?"),
                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
            return Outcome::Cancelled;
        return saveTdkCopy(copy);
    }

    PackageRequest request;
    request.source = sourceProgram(mode);
    request.runningProgram = fspath(m_runningProgram);
    request.target = fspath(target);
    request.runDirectory = doc->run().dir;
    std::error_code ec;
    const fs::path icon = m_window.workspace().iconScratch();
    // request.iconFile is set only when the icon scratch file exists; otherwise it stays unset.
    if (fs::exists(icon, ec)) request.iconFile = icon;

    // The e-book keeps the window's layout, as a save would.
    const std::shared_ptr<const SaveContext> context = m_window.saveContext();
    PackageResult result;
    try {
        result = m_window.saver().writeExclusively<PackageResult>(
            QStringLiteral("正在生成 ") + QFileInfo(target).fileName() + QStringLiteral("..."),
            [&](DocumentSession& session) {
                // The e-book opens in the mode chosen here.
                session.document().openingMode = mode;
                // The payload reads the session while the saver holds it exclusively. The save
                // context was taken beforehand and is kept alive by the shared_ptr captured here.
                SessionPayload payload(session, context.get());
                // Each call works on a copy, so the outer request never keeps a pointer to the
                // payload, which dies when the lambda returns.
                PackageRequest r = request;
                r.payload = &payload;
                return saveexefile(r);
            });
    } catch (const std::exception& e) {
        // The target is untouched; the panel stays for another try.
        m_window.messages().showError(0, QStringLiteral("生成可执行文件"), e.what());
        return Outcome::Failed;
    }
    if (result.iconAttempted) replaceLine(m_window.workspace().pageOptionsList(), 9, "yes");

    switch (result.status) {
        case PackageStatus::Written:
            hide();
            return Outcome::Written;
        // A read-only target, or a target that is the source program, shows the reason and
        // re-shows the panel so another target can be chosen.
        case PackageStatus::TargetReadOnly:
        case PackageStatus::TargetIsProgramSource:
            m_prompts.showNotice(kNotice, QString::fromStdString(result.message));
            showPanel();
            return Outcome::Refused;
        case PackageStatus::TargetIsRunningProgram:  // a link to the program: offer the copy next time
        case PackageStatus::SourceCopyFailed:
        case PackageStatus::IconFailed:
        case PackageStatus::FinalCopyFailed:
            if (!result.message.empty())
                m_prompts.showNotice(kNotice, QString::fromStdString(result.message));
            hide();
            return Outcome::Refused;
    }
    // Reached only for a status value outside the cases listed above.
    return Outcome::Refused;
}

// Saves the open document "Save As" to path with the window's save context. Refused and Failed map
// to the matching outcomes; any other status counts as TdkCopySaved.
PackagePanel::Outcome PackagePanel::saveTdkCopy(const QString& path) {
    OpenDocument* doc = m_window.document();
    if (!doc) return Outcome::Refused;
    SaveRequest request;
    request.mode = SaveMode::SaveAs;
    request.target = fspath(path);
    request.context = m_window.saveContext();
    const SaveResult result = m_window.saver().save(std::move(request));
    if (result.status == SaveStatus::Refused) return Outcome::Refused;
    if (result.status == SaveStatus::Failed) return Outcome::Failed;
    return Outcome::TdkCopySaved;
}

}  // namespace tavlo
