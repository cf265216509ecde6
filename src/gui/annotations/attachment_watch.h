#pragma once
// Watches the copy of an attachment that an outside program has open: when
// that program saves it (its modification time changes), changed() is
// emitted once per save. Editors that save by writing a new file and
// renaming it are followed too (the path is watched again). A save comes as
// several file events (truncate, writes, close, rename): changed() waits
// until the file has been still for a moment, so the user is asked once and
// what is stored is the whole saved file, not a half-written one.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace tavlo {

class AttachmentWatch : public QObject {
    Q_OBJECT
public:
    explicit AttachmentWatch(QObject* parent = nullptr);

    // Starts watching path (the previous file is forgotten).
    void watch(const QString& path, int entry, int row);
    void forget();
    bool active() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    int entry() const { return m_entry; }
    int row() const { return m_row; }
    // The modification time the copy has now counts as seen.
    void acknowledge();
    // The copy was saved since it was opened or last acknowledged.
    bool savedSinceSeen() const;

Q_SIGNALS:
    void changed();

private:
    void onFileChanged(const QString& path);
    void settled();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
    QDateTime m_seen;
    int m_entry = -1;
    int m_row = -1;
};

}  // namespace tavlo
