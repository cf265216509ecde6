// Opening documents: the loading thread, the password prompts (the panel
// over the page area and the e-book's own window) and a damaged e-book.

#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QtConcurrent/QtConcurrentRun>

#include "common/file_io.h"
#include "common/gbk.h"
#include "ebook_password_window.h"
#include "qt_text.h"
#include "tform1.h"
#include "window_skin.h"

namespace tavlo {

namespace {

const QString kNotice = QStringLiteral("提示");
const QString kDamagedEbookText = QStringLiteral("电子书已损坏，不能打开!");
const QString kWrongPasswordText = QStringLiteral("密码错误，请重新输入!");

}  // namespace

// What the loading thread hands back.
struct TForm1::Loaded {
    std::optional<DocumentSession> session;  // scratch files in the staging folder
    uint8_t code = 0;          // pending message to post when refused
    bool silent = false;       // refused without a notice
    bool needsPassword = false;
    QString title;             // for the password panel
    QByteArray description;    // the document's description (RTF), shown there too
    int startupSkin = 0;       // an e-book's start-up skin, worn while it asks
    QString error;             // unexpected failure text
};

void TForm1::openFile(const QString& path) {
    if (m_loading || isSaving()) return;
    if (!leaveDocument(QStringLiteral("文件已修改，是否保存?"))) return;
    openFileAfterLeaving(path);
}

void TForm1::openFileAfterLeaving(const QString& path) {
    OpenOptions options;
    try {
        options = detectDocument(fspath(path));
    } catch (const TavloError& e) {
        m_messages->post(e.code() != MessageCode::None ? e.code() : MessageCode::BadFormat);
        return;
    } catch (const std::exception&) {
        m_messages->post(MessageCode::BadFormat);
        return;
    }
    startLoading(path, options);
}

bool TForm1::openProgramDocument(const QString& programPath, bool help) {
    OpenOptions options;
    try {
        options = detectDocument(fspath(programPath), help);
    } catch (const std::exception& e) {
        // The program says it carries a document but its tail is cut short
        // or damaged: say so rather than start as an empty editor.
        m_messages->logFailure(QStringLiteral("打开文书 ") + programPath, 1, e.what());
        m_services.prompts->showNotice(kNotice, help ? QStringLiteral("帮助文件已损坏!") : kDamagedEbookText);
        return false;
    }
    if (options.origin != DocumentOrigin::ExecutableMain && options.origin != DocumentOrigin::ExecutableHelp)
        return false;
    options.runningProgram = true;
    startLoading(programPath, options);
    return true;
}

void TForm1::startLoading(const QString& path, const OpenOptions& options) {
    m_loading = true;
    m_pendingPath = path;
    m_pendingOptions = options;
    m_progress->setText(QStringLiteral("正在打开 ") + QFileInfo(path).fileName() + QStringLiteral("..."));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (!m_loader) {
        m_loader = new QFutureWatcher<std::shared_ptr<Loaded>>(this);
        connect(m_loader, &QFutureWatcherBase::finished, this, &TForm1::finishLoading);
    }
    const fs::path file = fspath(path);
    const fs::path staging = stagingFolder();
    m_loader->setFuture(QtConcurrent::run([file, options, staging]() {
        auto result = std::make_shared<Loaded>();
        try {
            fs::create_directories(staging);
            const ScratchFiles scratch{staging / "page.tmp", staging / "link.tmp", staging / "music.tmp",
                                       staging / "attachment.tmp"};
            result->session = DocumentSession::open(file, scratch, options);
        } catch (const OpenRefused& e) {
            if (e.code() == MessageCode::WrongOpenPassword && !options.password) {
                result->needsPassword = true;
                try {
                    // The title for the panel's caption and the author's
                    // description shown under the field.
                    const Document doc = loadDocument(file, options);
                    result->title = fromGbk(doc.title());
                    result->description = QByteArray(reinterpret_cast<const char*>(doc.description.data()),
                                                     static_cast<qsizetype>(doc.description.size()));
                    result->startupSkin = doc.header.startupSkin();
                } catch (const std::exception&) {
                }
            } else if (e.check() == HeaderCheck::Silent) {
                result->silent = true;
            } else {
                result->code = static_cast<uint8_t>(e.code());
            }
        } catch (const TavloError& e) {
            result->code = static_cast<uint8_t>(e.code() != MessageCode::None ? e.code() : MessageCode::BadFormat);
            result->error = QString::fromStdString(e.what());
        } catch (const std::exception& e) {
            result->code = static_cast<uint8_t>(MessageCode::BadFormat);
            result->error = QString::fromStdString(e.what());
        }
        return result;
    }));
}

void TForm1::finishLoading() {
    QApplication::restoreOverrideCursor();
    m_progress->clear();
    m_loading = false;
    std::shared_ptr<Loaded> result = m_loader->result();
    if (result->needsPassword) {
        if (m_pendingOptions.origin == DocumentOrigin::ExecutableMain) {
            // The e-book shows its own look before it asks.
            if (result->startupSkin > 0 && m_skin) m_skin->applyDocumentSkin(result->startupSkin);
            showEbookPasswordWindow(QStringLiteral("打开-") + result->title, result->description);
        } else
            showPasswordPanel(QStringLiteral("打开") + result->title, result->description);
        return;
    }
    if (!result->session) {
        std::error_code ec;
        fs::remove_all(stagingFolder(), ec);
        const bool fromProgram = m_pendingOptions.origin == DocumentOrigin::ExecutableMain;
        if (m_pendingOptions.password && result->code == static_cast<uint8_t>(MessageCode::WrongOpenPassword)) {
            // A wrong password typed in the panel. The e-book ends after its
            // notice; a document file gets another try.
            if (fromProgram) {
                closePasswordPanel();
                m_messages->post(MessageCode::WrongOpenPassword);
            } else {
                m_services.prompts->showNotice(kNotice, kWrongPasswordText);
                m_passwordPanel->askAgain();
                return;  // the document stays pending
            }
        } else if (m_pendingOptions.password) {
            closePasswordPanel();
            m_messages->post(result->code);
        } else if (m_pendingOptions.runningProgram) {
            // The e-book's own document cannot be read: the reader has
            // nothing else to show, so it says so and ends.
            m_messages->logFailure(QStringLiteral("打开文书 ") + m_pendingPath, 1, result->error.toStdString());
            const bool help = m_pendingOptions.origin == DocumentOrigin::ExecutableHelp;
            m_services.prompts->showNotice(kNotice, help ? QStringLiteral("帮助文件已损坏!") : kDamagedEbookText);
            m_pendingPath.clear();
            Q_EMIT programDocumentUnreadable();
            QTimer::singleShot(0, this, &QWidget::close);
            return;
        } else if (!result->silent) {
            if (!result->error.isEmpty())
                m_messages->logFailure(QStringLiteral("打开文书 ") + m_pendingPath, 1, result->error.toStdString());
            m_messages->post(result->code);
        }
        m_pendingPath.clear();
        return;
    }
    if (m_pageStack->currentWidget() == m_passwordPanel || askingPanel() != m_passwordPanel)
        closePasswordPanel();
    installDocument(std::move(*result->session));
}

void TForm1::showPasswordPanel(const QString& caption, const QByteArray& descriptionRtf) {
    if (m_pageStack->currentWidget() != m_passwordPanel) m_beforePasswordPanel = m_pageStack->currentWidget();
    m_pageStack->setCurrentWidget(m_passwordPanel);
    m_passwordPanel->ask(caption, descriptionRtf);
    // Nothing else may be started while the document waits for its password.
    const bool opening = caption.startsWith(QStringLiteral("打开"));
    menuBar()->setEnabled(!opening);
    m_toolBar->setEnabled(!opening);
}

void TForm1::showEbookPasswordWindow(const QString& caption, const QByteArray& descriptionRtf) {
    if (!m_ebookPassword) {
        m_ebookPassword = new EbookPasswordWindow(this);
        connect(m_ebookPassword->panel(), &PasswordPanel::entered, this, &TForm1::onPasswordEntered);
        connect(m_ebookPassword, &EbookPasswordWindow::cancelled, this, [this] {
            // The e-book has nothing to show without its document.
            closePasswordPanel();
            m_pendingPath.clear();
            QTimer::singleShot(0, this, &QWidget::close);
        });
    }
    menuBar()->setEnabled(false);
    m_toolBar->setEnabled(false);
    m_ebookPassword->ask(caption, descriptionRtf);
}

PasswordPanel* TForm1::askingPanel() const {
    if (m_ebookPassword && m_ebookPassword->isVisible()) return m_ebookPassword->panel();
    return m_passwordPanel;
}

void TForm1::closePasswordPanel() {
    if (m_ebookPassword && m_ebookPassword->isVisible()) m_ebookPassword->finish();
    if (m_pageStack->currentWidget() == m_passwordPanel)
        m_pageStack->setCurrentWidget(m_beforePasswordPanel ? m_beforePasswordPanel.data() : m_richEdit);
    menuBar()->setEnabled(true);
    m_toolBar->setEnabled(true);
}

void TForm1::onPasswordEntered() {
    // A password being tried is not tried twice.
    if (m_loading) return;
    PasswordPanel* panel = askingPanel();
    const std::string typed = utf8ToGbk(panel->takeTyped().toStdString());
    // The modify password of the open document (no open waits for its
    // password), asked for the settings or for editing.
    const QString caption = panel->caption();
    const bool forSettings = m_pendingPath.isEmpty() && caption.endsWith(QStringLiteral("-设置"));
    if (forSettings || (m_pendingPath.isEmpty() && caption.endsWith(QStringLiteral("-修改文书")))) {
        if (!m_document) return closePasswordPanel();
        if (typed != m_document->document().passwords.modify) {
            // Another try; 取消 gives up.
            m_services.prompts->showNotice(kNotice, kWrongPasswordText);
            m_passwordPanel->askAgain();
            return;
        }
        closePasswordPanel();
        // Read-only mode ends (the page becomes editable and the commands
        // hidden for reading come back) unless the opening mode keeps it.
        m_controller.setModifyPasswordGiven();
        m_richEdit->setReadOnly(m_controller.readOnly());
        if (m_controller.readOnly())
            m_services.prompts->showNotice(kNotice, QStringLiteral("该文书只能阅读，不能修改!"));
        else if (forSettings)
            m_actions->action(act::SettingsDocument)->trigger();  // now the dialog opens
        else
            m_messages->post(MessageCode::ModifyAllowed);
        return;
    }
    if (m_pendingPath.isEmpty()) return closePasswordPanel();
    OpenOptions options = m_pendingOptions;
    options.password = typed;
    startLoading(m_pendingPath, options);
}

fs::path TForm1::stagingFolder() const {
    return stagingFolderFor(m_workspace, QCoreApplication::applicationPid());
}

}  // namespace tavlo
