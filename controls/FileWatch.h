#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QFileSystemWatcher;

namespace forge {

// Watches one file for changes on disk: written in place, replaced by a
// rename, deleted, created again. It watches the file and its folder (and,
// for a symbolic link, the target and the target's folder too), and takes
// the file up again whenever it appears anew. A burst of changes (a writer's
// several writes, a temporary file and its rename) is reported once, when
// the folder has been quiet for the settle time, or when the longest wait
// has passed since the burst's first change, however busy the folder.
class FileWatch : public QObject
{
    Q_OBJECT

public:
    explicit FileWatch(QObject *parent = nullptr);
    ~FileWatch() override;

    // Watches `path` from now on, instead of what was watched before; an
    // empty path stops watching. A change waiting to be reported is dropped
    // when the path is another one, and kept when it is the same.
    void follow(const QString &path);
    void stop() { follow(QString()); }
    const QString &path() const { return m_path; }

    void setSettleTime(int milliseconds) { m_settle.setInterval(milliseconds); }
    void setLongestWait(int milliseconds) { m_longest.setInterval(milliseconds); }

signals:
    // The file may have changed (its content, or whether it exists).
    void changed();

private:
    void noticed();
    void report();
    void watchWhatExists();

    QFileSystemWatcher *m_watcher;
    QTimer m_settle;
    QTimer m_longest; // from the first change not yet reported
    QString m_path; // absolute
};

} // namespace forge
