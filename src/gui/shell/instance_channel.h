#pragma once
// One running program per document: the first start listens on a local
// socket named after the window-class name of its command line; a second
// start with the same command line hands its entry title over and ends.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <string>

#include "workspace/command_line.h"

namespace tavlo {

// The arguments an instance is named after: for a document start, the
// document's own file (links and ".." resolved, relative paths made
// absolute) and the entry title, so every spelling of the path finds the
// same window; otherwise the arguments as given.
std::string instanceArguments(const CommandLine& command, const std::string& joinedArguments);

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject* parent = nullptr);

    // The socket of a class name inside the per-user runtime folder.
    static QString socketPath(const QString& runtimeDir, const std::string& className);

    // Second start: connects to a running instance and hands it the entry
    // title (may be empty: the first window only comes forward). True when
    // an instance took it.
    static bool handOver(const QString& socket, const QString& entryTitle, int timeoutMs = 2000);

    // First start: listens for later starts. False when the name cannot be
    // taken (another live instance, or a socket error).
    bool listen(const QString& socket);
    QString serverName() const { return m_server.serverName(); }

Q_SIGNALS:
    // A later start asked for this window; entryTitle is empty when none was given.
    void handedOver(const QString& entryTitle);

private:
    void onNewConnection();

    QLocalServer m_server;
};

}  // namespace tavlo
