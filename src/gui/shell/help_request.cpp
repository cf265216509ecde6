#include "help_request.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace tavlo {

HelpLaunch helpLaunch(const QString& programPath, const QString& systemDir, const QString& workspace,
                      const QString& topic) {
    static const QString kHelpFile = QStringLiteral("tvhelp.tdk");
    HelpLaunch launch;
    launch.program = programPath;
    QString document;
    for (const QString& folder : {QFileInfo(programPath).absolutePath(), systemDir}) {
        if (folder.isEmpty() || !QFileInfo::exists(QDir(folder).filePath(kHelpFile))) continue;
        launch.workingDirectory = folder;
        document = QDir(folder).filePath(kHelpFile);
        break;
    }
    if (document.isEmpty()) {
        // No file: the name makes the new instance open the help slot.
        launch.workingDirectory = QFileInfo(programPath).absolutePath();
        document = QDir(workspace).filePath(QStringLiteral("Tavlo文书帮助.tdk"));
    }
    // One argument, as a shell command line would carry it: the document, two
    // blanks and the topic.
    launch.arguments = {topic.isEmpty() ? document : document + QStringLiteral("  ") + topic};
    return launch;
}

bool requestHelp(const HelpLaunch& launch) {
    return QProcess::startDetached(launch.program, launch.arguments, launch.workingDirectory);
}

}  // namespace tavlo
