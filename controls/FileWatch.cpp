/*
 * Turns the raw notices of QFileSystemWatcher into one changed() signal per burst. Each notice
 * renews the watches, restarts the settle timer and starts the longest-wait timer if it is idle;
 * whichever runs out first reports and stops the other. follow() drops both timers and the old
 * watches before it sets up a new path.
 */
#include "controls/FileWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

namespace forge {

namespace {

constexpr int DefaultSettleMs = 200;
constexpr int DefaultLongestWaitMs = 1000;

} // namespace

FileWatch::FileWatch(QObject *parent) : QObject(parent), m_watcher(new QFileSystemWatcher(this))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(DefaultSettleMs);
    m_longest.setSingleShot(true);
    m_longest.setInterval(DefaultLongestWaitMs);
    connect(&m_settle, &QTimer::timeout, this, &FileWatch::report);
    connect(&m_longest, &QTimer::timeout, this, &FileWatch::report);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatch::noticed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileWatch::noticed);
}

FileWatch::~FileWatch() = default;

void FileWatch::follow(const QString &path)
{
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (absolute == m_path) {
        watchWhatExists();
        return;
    }
    m_settle.stop();
    m_longest.stop();
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    // Qt prints a warning when removePaths() is given an empty list.
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_path = absolute;
    watchWhatExists();
}

void FileWatch::noticed()
{
    // A file replaced by a rename, or deleted and made again, is a new file
    // to the system: its watch went with the old one.
    watchWhatExists();
    // With the default times, notices every 150 ms keep putting off the 200 ms settle timer, so
    // the report comes from m_longest, 1000 ms after the first.
    m_settle.start();
    if (!m_longest.isActive())
        m_longest.start();
}

void FileWatch::report()
{
    m_settle.stop();
    m_longest.stop();
    emit changed();
}

void FileWatch::watchWhatExists()
{
    if (m_path.isEmpty())
        return;
    QSet<QString> wanted;
    const QFileInfo file(m_path);
    // Watched even while the file is missing, as the folder is what tells of its creation.
    wanted << file.absolutePath();
    if (file.exists())
        wanted << m_path;
    // Through a symbolic link the file that changes is the target.
    const QString target = file.canonicalFilePath();
    // The canonical path is empty for a missing file or a dangling link.
    if (!target.isEmpty() && target != m_path)
        wanted << target << QFileInfo(target).absolutePath();

    const QStringList files = m_watcher->files();
    const QStringList folders = m_watcher->directories();
    QStringList add;
    for (const QString &path : wanted) {
        if (!files.contains(path) && !folders.contains(path) && QFileInfo::exists(path))
            add << path;
    }
    if (!add.isEmpty())
        m_watcher->addPaths(add);
}

} // namespace forge
