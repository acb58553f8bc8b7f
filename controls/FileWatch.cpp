#include "controls/FileWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

namespace forge {

namespace {

constexpr int DefaultSettleMs = 200;

} // namespace

FileWatch::FileWatch(QObject *parent) : QObject(parent), m_watcher(new QFileSystemWatcher(this))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(DefaultSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &FileWatch::changed);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatch::noticed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileWatch::noticed);
}

FileWatch::~FileWatch() = default;

void FileWatch::follow(const QString &path)
{
    m_settle.stop();
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_path = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    watchWhatExists();
}

void FileWatch::noticed()
{
    // A file replaced by a rename, or deleted and made again, is a new file
    // to the system: its watch went with the old one.
    watchWhatExists();
    m_settle.start();
}

void FileWatch::watchWhatExists()
{
    if (m_path.isEmpty())
        return;
    QSet<QString> wanted;
    const QFileInfo file(m_path);
    wanted << file.absolutePath();
    if (file.exists())
        wanted << m_path;
    // Through a symbolic link the file that changes is the target.
    const QString target = file.canonicalFilePath();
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
