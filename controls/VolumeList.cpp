/*
 * Finds the mounted volumes on detached threads and keeps those that answered in m_volumes.
 * refresh() sends out the listing, whose result comes back through the mailbox to listed(); that
 * calls probe() for the roots, and each result comes back to answered(), which adds, updates or
 * removes the volume. The threads work on copies of the source and a share of the mailbox and
 * never touch the list's fields, so those need no lock. Each answer carries the generation it was
 * asked under and is ignored once setSource() has raised the counter.
 */
#include "VolumeList.h"

#include "OffThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStorageInfo>

#include <algorithm>

namespace forge {

namespace {

#ifdef Q_OS_LINUX
// A field of /proc/self/mounts, whose blanks and backslashes are written as
// octal escapes ("\040").
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // "/mnt/my\040disk" becomes "/mnt/my disk": 040 read as octal is 32, a blank. The three
        // digits are skipped here and the backslash by the loop's own step. A backslash without an
        // octal number after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QFile::decodeName(out);
}

bool isUnder(const QString &path, const QString &folder)
{
    // The added slash keeps the match to whole folder names: "/dev/shm" is under "/dev",
    // "/devices" is not.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The mount points from the kernel's table: reading it never touches a volume.
// Mounts of the system's own (devices, processes, kernel objects, run-time
// state) are left out.
QStringList mountTable()
{
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QStringList roots;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // The second field is the mount point and the third the file system type. The empty piece
        // after the last newline has too few fields and is skipped here too.
        if (fields.size() < 3 || fields[2] == "rootfs")
            continue;
        const QString root = unescapeMountField(fields[1]);
        bool system = false;
        for (const char *folder : {"/dev", "/proc", "/sys", "/var/run", "/var/lock"})
            system = system || isUnder(root, QLatin1String(folder));
        // A folder mounted over more than once is listed once, at its first place in the table.
        if (!system && !roots.contains(root))
            roots << root;
    }
    return roots;
}
#endif

QStringList systemRoots()
{
#if defined(Q_OS_LINUX)
    return mountTable();
#elif defined(Q_OS_WIN)
    QStringList roots;
    for (const QFileInfo &drive : QDir::drives())
        roots << drive.absoluteFilePath();
    return roots;
#else
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        roots << volume.rootPath();
    return roots;
#endif
}

std::optional<Volume> systemProbe(const QString &root)
{
    // This goes to the volume itself and may block, so it belongs on a probe thread only.
    const QStorageInfo info(root);
    if (!info.isValid() || !info.isReady())
        return std::nullopt;
    // A file system of no size holds nothing to choose (a pseudo file system).
    if (info.bytesTotal() <= 0 && !info.isRoot())
        return std::nullopt;
    return Volume{QDir::toNativeSeparators(root), info.name()};
}

} // namespace

VolumeSource systemVolumeSource()
{
    return {systemRoots, systemProbe};
}

VolumeList::VolumeList(QObject *parent)
    : QObject(parent)
    , m_mailbox(std::make_shared<Mailbox<VolumeList>>())
    , m_source(systemVolumeSource())
{
    m_mailbox->receiver = this;
}

VolumeList::~VolumeList()
{
    m_mailbox->close();
}

VolumeList *VolumeList::instance()
{
    // The application owns the list and deletes it; the QPointer then turns null, so a later call
    // makes a new list instead of returning a dangling pointer.
    static QPointer<VolumeList> list;
    if (!list)
        list = new VolumeList(QCoreApplication::instance());
    return list;
}

void VolumeList::setSource(VolumeSource source)
{
    VolumeList *list = instance();
    list->m_source = std::move(source);
    // Answers from the old source now fail the generation check. They would never clear their
    // entries in m_asking, so that set is emptied here. The new source is first asked by the next
    // start() or refresh().
    ++list->m_generation;
    list->m_started = false;
    list->m_roots.clear();
    list->m_volumes.clear();
    list->m_asking.clear();
    emit list->changed();
}

QList<Volume> VolumeList::volumes() const
{
    QList<Volume> volumes;
    for (const Entry &entry : m_volumes)
        volumes << entry.volume;
    return volumes;
}

void VolumeList::start()
{
    if (!m_started)
        refresh();
}

void VolumeList::refresh()
{
    m_started = true;
    const quint64 generation = m_generation;
    detached([source = m_source, mailbox = m_mailbox, generation] {
        QStringList roots;
        // An exception that leaves a thread's function ends the program, so it must be caught
        // here.
        try {
            roots = source.roots();
        } catch (...) {
            // An unreadable table lists nothing.
        }
        mailbox->post([generation, roots](VolumeList *list) { list->listed(generation, roots); });
    });
}

void VolumeList::listed(quint64 generation, const QStringList &roots)
{
    if (generation != m_generation)
        return;
    m_roots = roots;
    const qsizetype before = m_volumes.size();
    m_volumes.removeIf([&roots](const Entry &e) { return !roots.contains(e.root); });
    for (const QString &root : roots) {
        // A root still being asked is not asked again, so a volume that never answers ties up one
        // thread however often the list is refreshed.
        if (!m_asking.contains(root))
            probe(root);
    }
    // Only removals can have happened by now, since probe answers arrive later through the event
    // queue; comparing the sizes is therefore enough.
    if (m_volumes.size() != before)
        emit changed();
}

void VolumeList::probe(const QString &root)
{
    m_asking.insert(root);
    const quint64 generation = m_generation;
    const bool started = detached([source = m_source, mailbox = m_mailbox, generation, root] {
        std::optional<Volume> volume;
        try {
            volume = source.probe(root);
        } catch (...) {
            // A volume that fails to answer is not shown.
        }
        mailbox->post([generation, root, volume](VolumeList *list) { list->answered(generation, root, volume); });
    });
    // Without a thread no answer will come to clear the mark, and later refreshes would skip this
    // root.
    if (!started)
        m_asking.remove(root);
}

void VolumeList::answered(quint64 generation, const QString &root, const std::optional<Volume> &volume)
{
    if (generation != m_generation)
        return;
    // Cleared before the root is looked up, so that a volume unmounted while answering can be
    // asked again if it returns.
    m_asking.remove(root);
    const qsizetype at = m_roots.indexOf(root);
    if (at < 0)
        return;
    const auto old = std::find_if(m_volumes.begin(), m_volumes.end(), [&](const Entry &e) { return e.root == root; });
    const bool had = old != m_volumes.end();
    if (!volume) {
        if (had) {
            m_volumes.erase(old);
            emit changed();
        }
        return;
    }
    if (had) {
        // An unchanged answer stays silent, so a refresh does not make listeners rebuild for
        // nothing.
        if (old->volume.root == volume->root && old->volume.name == volume->name)
            return;
        old->volume = *volume;
        emit changed();
        return;
    }
    // In the order of the mount table: before the first volume listed later.
    auto next = m_volumes.begin();
    // With roots A, B, C and C answering first, A goes in before C; B then passes A (0 < 1), stops
    // at C (2) and lands between them.
    while (next != m_volumes.end() && m_roots.indexOf(next->root) < at)
        ++next;
    m_volumes.insert(next, Entry{root, *volume});
    emit changed();
}

} // namespace forge
