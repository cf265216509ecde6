#include "attachment_watch.h"

#include <QFileInfo>

namespace tavlo {

namespace {

// How long the copy must stay unchanged before its save counts as done.
constexpr int kSettleMs = 300;

// To the millisecond: a save within the second of opening still counts.
QDateTime modified(const QString& path) {
    return QFileInfo(path).lastModified();
}

}  // namespace

AttachmentWatch::AttachmentWatch(QObject* parent) : QObject(parent) {
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &AttachmentWatch::onFileChanged);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &AttachmentWatch::settled);
}

void AttachmentWatch::watch(const QString& path, int entry, int row) {
    forget();
    m_path = path;
    m_entry = entry;
    m_row = row;
    m_seen = modified(path);
    m_watcher.addPath(path);
}

void AttachmentWatch::forget() {
    m_settle.stop();
    if (!m_watcher.files().isEmpty()) m_watcher.removePaths(m_watcher.files());
    m_path.clear();
    m_entry = -1;
    m_row = -1;
}

void AttachmentWatch::acknowledge() {
    m_seen = modified(m_path);
}

bool AttachmentWatch::savedSinceSeen() const {
    if (m_path.isEmpty() || !QFileInfo::exists(m_path)) return false;
    const QDateTime now = modified(m_path);
    return now.isValid() && now != m_seen;
}

void AttachmentWatch::onFileChanged(const QString& path) {
    if (path != m_path) return;
    // A save by rename replaced the watched file: watch the new one.
    if (!m_watcher.files().contains(path) && QFileInfo::exists(path)) m_watcher.addPath(path);
    m_settle.start();
}

void AttachmentWatch::settled() {
    // A rename may have replaced the file after the last event.
    if (!m_path.isEmpty() && !m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
    if (savedSinceSeen()) Q_EMIT changed();
}

}  // namespace tavlo
