/*
 * Keeps one running program per instance name over a local socket. A later start's handOver
 * connects, writes one newline-ended line built by handOverText, waits for a reply and
 * disconnects. The first start's listen accepts connections; each line it reads is parsed by
 * entryTitleFromHandOver, answered with "ok" and announced through handedOver.
 */
#include "instance_channel.h"

#include <QFileInfo>

#include <QDir>
#include <QLocalSocket>
#include <QPointer>

#include "workspace/command_line.h"

namespace tavlo {

// Only a Document start whose file exists gets a new name. canonicalFilePath resolves links and
// ".." and returns empty for a missing file, which falls back to the joined arguments. Example
// with no link involved: "docs/../a.tdk Intro" started in /home/u gives "/home/u/a.tdk Intro".
std::string instanceArguments(const CommandLine& command, const std::string& joinedArguments) {
    if (command.kind != StartKind::Document) return joinedArguments;
    const QString canonical = QFileInfo(QString::fromStdString(command.documentPath)).canonicalFilePath();
    if (canonical.isEmpty()) return joinedArguments;
    std::string arguments = canonical.toStdString();
    if (!command.entryTitle.empty()) arguments += " " + command.entryTitle;
    return arguments;
}

namespace {
// Titles are short; anything longer than this is not a hand-over.
constexpr qint64 kMaxMessage = 64 * 1024;
}

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
}

QString InstanceChannel::socketPath(const QString& runtimeDir, const std::string& className) {
    return QDir(runtimeDir).filePath(QString::fromStdString(instanceSocketName(className)));
}

bool InstanceChannel::handOver(const QString& socketName, const QString& entryTitle, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(QByteArray::fromStdString(handOverText(entryTitle.toStdString())) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // Wait for the first instance to acknowledge, so it really got the title.
    socket.waitForReadyRead(timeoutMs);
    // The reply wait's result is not checked: once the line is written, true is returned even when
    // no reply came within timeoutMs.
    socket.disconnectFromServer();
    return true;
}

bool InstanceChannel::listen(const QString& name) {
    if (m_server.listen(name)) return true;
    // A socket file left by a crashed run: only remove it when nobody answers.
    QLocalSocket probe;
    probe.connectToServer(name);
    // A connection within 300 ms means a live instance owns the name, so the name is left alone
    // and listening fails.
    if (probe.waitForConnected(300)) return false;
    QLocalServer::removeServer(name);
    return m_server.listen(name);
}

void InstanceChannel::onNewConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard) return;
            // Without a full line the data waits in the socket's buffer; more than kMaxMessage
            // bytes with no newline ends the connection.
            if (!guard->canReadLine()) {
                if (guard->bytesAvailable() > kMaxMessage) guard->abort();
                return;
            }
            const QByteArray line = guard->readLine(kMaxMessage).trimmed();
            const auto title = entryTitleFromHandOver(line.toStdString());
            guard->write("ok\n");
            guard->flush();
            Q_EMIT handedOver(title ? QString::fromStdString(*title) : QString());
        });
    }
}

}  // namespace tavlo
