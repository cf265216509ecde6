// tavlo: the desktop program. One instance per document: a later start for
// the same command line hands its entry title to the running one and ends.

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <unistd.h>

#include "tools/desktop_association.h"
#include "app_shell.h"
#include "common/file_io.h"
#include "floating_window.h"
#include "instance_channel.h"
#include "open_document.h"
#include "package/program_start.h"
#include "platform_services.h"
#include "reader_start.h"
#include "tform1.h"
#include "workspace/command_line.h"
#include "workspace/platform_paths.h"
#ifdef TAVLO_HAVE_EDITING
#include "editing_setup.h"
#endif
#ifdef TAVLO_HAVE_EBOOK_UI
#include "ebook_setup.h"
#endif
#ifdef TAVLO_HAVE_TRANSFER
#include "transfer_setup.h"
#endif
#ifdef TAVLO_HAVE_SETTINGS_UI
#include "settings_setup.h"
#endif

int main(int argc, char** argv) {
    if (auto probed = tavlo::runStartProbe(argc, argv, TAVLO_IS_READER_BUILD)) return *probed;
    // As root the browser engine refuses to start with its sandbox on; any
    // other user keeps it, since document pages are untrusted.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlo文书软件"));

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(QString::fromLocal8Bit(argv[i]).toStdString());
    std::string joined;
    for (const auto& a : args) joined += (joined.empty() ? "" : " ") + a;
    const tavlo::CommandLine command = tavlo::splitCommandLine(args);
    const tavlo::PlatformPaths paths = tavlo::PlatformPaths::fromEnvironment();

    // A document reached through another spelling of its path (relative,
    // "..", a link) is the same document: its instance is named after the
    // file itself.
    const std::string className = tavlo::windowClassName(QCoreApplication::applicationFilePath().toStdString(),
                                                         tavlo::instanceArguments(command, joined));
    // A command line naming "使用帮助" and a document is looked up by the
    // running window's caption "使用帮助" instead of by its class name.
    const QString helpCaption = QStringLiteral("使用帮助");
    const QString joinedText = QString::fromStdString(joined);
    const bool byCaption =
        joinedText.contains(helpCaption) && joinedText.contains(QLatin1String(".tdk"), Qt::CaseInsensitive);
    std::error_code dirError;
    std::filesystem::create_directories(paths.runtimeDir, dirError);
    const QString runtime = QString::fromStdString(tavlo::pathToUtf8(paths.runtimeDir));
    const QString captionSocket =
        tavlo::InstanceChannel::socketPath(runtime, std::string("caption:") + helpCaption.toStdString());
    tavlo::InstanceChannel channel;
    tavlo::InstanceChannel captionChannel;
    if (byCaption) {
        if (tavlo::InstanceChannel::handOver(captionSocket, QString::fromStdString(command.entryTitle))) return 0;
    } else if (!className.empty()) {
        const QString socket = tavlo::InstanceChannel::socketPath(runtime, className);
        if (tavlo::InstanceChannel::handOver(socket, QString::fromStdString(command.entryTitle))) return 0;
        channel.listen(socket);
    }

    // The floating window comes first: it is the application's main form and
    // stays hidden unless the document wants it.
    tavlo::FloatingWindow floating;
    tavlo::DesktopServices services =
        tavlo::DesktopServices::real(&app, QString::fromStdString(tavlo::pathToUtf8(paths.errorLogFile())));
    tavlo::TForm1 window(paths, {services.prompts.get(), services.shell.get(), services.office.get(),
                                 services.media.get()});
#ifdef TAVLO_HAVE_EDITING
    tavlo::installEditing(window, *services.prompts, *services.shell);
#endif
#ifdef TAVLO_HAVE_EBOOK_UI
    tavlo::installEbookTools(window, *services.prompts);
#endif
#ifdef TAVLO_HAVE_TRANSFER
    tavlo::installTransfer(window, *services.prompts);
#endif
#ifdef TAVLO_HAVE_SETTINGS_UI
    tavlo::installProgramSettings(window, *services.prompts);
#endif
    tavlo::AppShell shell(window, floating, QCoreApplication::applicationFilePath());
    const auto handedOver = [&window](const QString& title) {
        window.showNormal();
        window.raise();
        window.activateWindow();
        if (!title.isEmpty()) window.selectEntryByName(title);
    };
    QObject::connect(&channel, &tavlo::InstanceChannel::handedOver, &window, handedOver);
    QObject::connect(&captionChannel, &tavlo::InstanceChannel::handedOver, &window, handedOver);
    QObject::connect(&window, &QWidget::windowTitleChanged, &window, [&](const QString& title) {
        if (title == helpCaption && captionChannel.serverName().isEmpty()) captionChannel.listen(captionSocket);
    });
    // Closing the main window ends the run; the tile goes with it.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &floating, &QWidget::close);
    {
        using tavlo::ProgramStart;
        const ProgramStart start =
            command.kind == tavlo::StartKind::Document
                ? ProgramStart::Editor
                : tavlo::chooseProgramStart(command.kind, tavlo::pathFromUtf8(QCoreApplication::applicationFilePath().toStdString()));
        // A desktop entry the user made earlier follows the program when it moved.
        if (start == ProgramStart::Editor)
            tavlo::refreshDocumentAssociation(paths.systemDir.parent_path(),
                                              tavlo::pathFromUtf8(QCoreApplication::applicationFilePath().toStdString()));
        shell.start(command.kind == tavlo::StartKind::Document ? tavlo::ShellStart::Document
                    : start == ProgramStart::Editor            ? tavlo::ShellStart::Editor
                                                               : tavlo::ShellStart::OwnDocument);
    }

    // The entry named after the document (a help topic too) is shown once
    // the document is open.
    const QString title = QString::fromStdString(command.entryTitle).trimmed();
    if (!title.isEmpty()) {
        QObject::connect(&window, &tavlo::TForm1::documentOpened, &window,
                         [&window, title] { window.selectEntryByName(title); }, Qt::SingleShotConnection);
    }
    if (command.kind == tavlo::StartKind::Document) {
        const QString path = QString::fromStdString(command.documentPath).trimmed();
        if (!QFileInfo::exists(path)) {
            QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("打开的文件不存在") + path);
            return 0;
        }
        window.openFile(path);
    }
    // No document named: the e-book's own document, or the help document.
    if (command.kind != tavlo::StartKind::Document &&
        !tavlo::startFromOwnFile(window, command, QCoreApplication::applicationFilePath(), TAVLO_IS_READER_BUILD))
        return 0;
    window.show();
    return app.exec();
}
