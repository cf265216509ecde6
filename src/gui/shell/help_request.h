#pragma once
// The help commands: a second instance of the program opens the help
// document at a topic (an entry title). The help document is "tvhelp.tdk"
// beside the program or in the program's own folder of lasting state, else
// the copy the program carries in its tail (the name "Tavlo文书帮助.tdk").

#include <QString>
#include <QStringList>

namespace tavlo {

struct HelpLaunch {
    QString program;
    QStringList arguments;
    QString workingDirectory;
};

// What to start for a topic. programPath is the running program,
// systemDir the folder of lasting state, workspace the temporary workspace.
HelpLaunch helpLaunch(const QString& programPath, const QString& systemDir, const QString& workspace,
                      const QString& topic);

// Starts it; false when the program could not be started.
bool requestHelp(const HelpLaunch& launch);

}  // namespace tavlo
