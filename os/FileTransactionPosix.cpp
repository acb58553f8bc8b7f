// The POSIX half of FileTransaction (Linux, macOS): every system call goes
// through forge::sys so that tests can make any of them fail.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include "os/FileTransactionDetail.h"
#include "os/SystemCalls.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace forge::detail {

namespace {

// ---------------------------------------------------------------------------
// Small helpers

// An open file descriptor, closed when it goes out of scope. Only descriptors
// whose close cannot lose data (read-only ones, folders, a duplicate kept for
// a lock) are closed this way; the new file is closed with close(), which
// reports the error.
class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            sys::close(std::exchange(m_fd, -1));
    }
    // Closes the descriptor and reports whether that went well.
    bool close() { return sys::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd = -1;
};

qint64 nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

#ifdef Q_OS_DARWIN
const struct timespec &mtimeOf(const struct stat &st) { return st.st_mtimespec; }
const struct timespec &ctimeOf(const struct stat &st) { return st.st_ctimespec; }
#else
const struct timespec &mtimeOf(const struct stat &st) { return st.st_mtim; }
const struct timespec &ctimeOf(const struct stat &st) { return st.st_ctim; }
#endif

FileIdentity identityOf(const struct stat &st)
{
    FileIdentity id;
    id.exists = true;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.mtimeNs = nanoseconds(mtimeOf(st));
    id.ctimeNs = nanoseconds(ctimeOf(st));
    return id;
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Errors that say the file system offers no lock: the save then relies on
// the identity check alone (network file systems without a lock service).
bool lockUnsupported(int err)
{
    return err == ENOLCK || err == ENOTSUP || err == EOPNOTSUPP || err == EINVAL || err == EBADF;
}

// The attribute asked for does not exist (removed since it was listed).
bool noSuchAttribute(int err)
{
#ifdef ENOATTR
    if (err == ENOATTR)
        return true;
#endif
    return err == ENODATA;
}

bool unsupported(int err)
{
    return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL;
}

// Errors of fchown, fchmod and the attribute calls that mean "this file
// cannot carry what the old one had", as opposed to a failing disk.
bool cannotKeep(int err)
{
    return err == EPERM || err == EACCES || err == ENOTSUP || err == EOPNOTSUPP || err == EINVAL
        || err == ENOSPC || err == E2BIG || err == ERANGE
#ifdef EDQUOT
        || err == EDQUOT
#endif
        ;
}

const QByteArray TempInfix = QByteArrayLiteral(".forgebench-");
constexpr int TempSuffixLength = 6;

// The names of a file's temporary files: ".Config.txt.forgebench-XXXXXX".
QByteArray tempPrefix(const QByteArray &name)
{
    return '.' + name + TempInfix;
}

bool isTempName(const char *entry, const QByteArray &prefix)
{
    const size_t length = std::strlen(entry);
    if (length != size_t(prefix.size() + TempSuffixLength)
        || std::memcmp(entry, prefix.constData(), size_t(prefix.size())) != 0)
        return false;
    for (const char *p = entry + prefix.size(); *p; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

QByteArray tempName(const QByteArray &prefix)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = prefix;
    for (int i = 0; i < TempSuffixLength; ++i)
        name += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))];
    return name;
}

// A temporary file that nobody saves into any more is removed. A live save
// holds an exclusive lock on its temporary file from right after creating it
// until it is renamed; a remover takes that lock before unlinking, and a
// saver checks after locking that its file still has its name. Where the file
// system has no locks, only files older than an hour are removed.
void removeIfStale(int dir, const char *name)
{
    Fd f(sys::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!f.valid())
        return;
    struct stat st = {};
    if (sys::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (sys::flock(f.get(), LOCK_EX | LOCK_NB) != 0) {
        if (!lockUnsupported(errno))
            return; // in use, or the lock cannot be taken: leave it
        const qint64 ageNs = QDateTime::currentMSecsSinceEpoch() * 1000000 - nanoseconds(mtimeOf(st));
        if (ageNs < qint64(3600) * 1000000000)
            return;
    }
    struct stat now = {};
    if (sys::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(now, st))
        return;
    sys::unlinkat(dir, name, 0);
}

// Removes the stale temporary files of `name` in a folder. Best effort: an
// error only means a stale file stays until a later save.
void removeStaleTemps(int dir, const QByteArray &name)
{
    const QByteArray prefix = tempPrefix(name);
    int listFd = sys::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *listing = sys::fdopendir(listFd);
    if (!listing) {
        sys::close(listFd);
        return;
    }
    std::vector<QByteArray> stale;
    while (const struct dirent *entry = sys::readdir(listing)) {
        if (isTempName(entry->d_name, prefix))
            stale.emplace_back(entry->d_name);
    }
    sys::closedir(listing);
    for (const QByteArray &entry : stale)
        removeIfStale(dir, entry.constData());
}

// ---------------------------------------------------------------------------
// Reading

// Reads a regular file open at `fd` from its start to its end, with the
// identity of the version read: the file's status before and after the read
// must agree, and the bytes must be as many as its size (else the file
// changed during the read, and it is read again). *st receives the status.
bool readIdentified(int fd, qint64 maxSize, FileContent *out, struct stat *st, const QString &fileName,
                    QString *reason)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat before = {};
        if (sys::fstat(fd, &before) != 0) {
            *reason = systemErrorReason(errno, QStringLiteral("reading the file"));
            return false;
        }
        if (before.st_size > maxSize) {
            *reason = tooLargeReason(maxSize);
            return false;
        }
        QByteArray bytes;
        // One byte more than the size, so that growth is seen without a
        // reallocation in the common case.
        bytes.resize(qsizetype(before.st_size) + 1);
        qint64 filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                if (filled > maxSize) {
                    *reason = tooLargeReason(maxSize);
                    return false;
                }
                bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(filled * 2, 65536), maxSize + 1)));
            }
            const ssize_t n = sys::pread(fd, bytes.data() + filled, size_t(bytes.size() - filled), off_t(filled));
            if (n < 0) {
                *reason = systemErrorReason(errno, QStringLiteral("reading the file"));
                return false;
            }
            if (n == 0)
                break;
            filled += n;
        }
        if (filled > maxSize) {
            *reason = tooLargeReason(maxSize);
            return false;
        }
        bytes.truncate(qsizetype(filled));
        struct stat after = {};
        if (sys::fstat(fd, &after) != 0) {
            *reason = systemErrorReason(errno, QStringLiteral("reading the file"));
            return false;
        }
        if (identityOf(before) == identityOf(after) && filled == qint64(after.st_size)) {
            out->bytes = std::move(bytes);
            out->identity = identityOf(after);
            *st = after;
            return true;
        }
    }
    *reason = QStringLiteral("%1 kept changing while it was read.").arg(fileName);
    return false;
}

// ---------------------------------------------------------------------------
// Writing

// Writes all of `bytes` at `offset`, going on after partial writes. A write
// that moves nothing is a failure too.
bool writeAll(int fd, const char *data, qint64 size, qint64 offset, QString *reason)
{
    for (qint64 done = 0; done < size;) {
        const size_t chunk = size_t(std::min<qint64>(size - done, qint64(1) << 30));
        const ssize_t n = sys::pwrite(fd, data + done, chunk, off_t(offset + done));
        if (n < 0) {
            *reason = systemErrorReason(errno, QStringLiteral("writing the new content"));
            return false;
        }
        if (n == 0) {
            *reason = QStringLiteral("The system stopped accepting data while writing the new content; the disk may be full.");
            return false;
        }
        done += n;
    }
    return true;
}

// The extended attributes of a file (names), or false with errno.
bool listAttributes(int fd, std::vector<QByteArray> *names)
{
    names->clear();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = sys::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (unsupported(errno))
                return true; // the file system has no extended attributes
            return false;
        }
        if (size == 0)
            return true;
        QByteArray list(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = sys::flistxattr(fd, list.data(), size_t(list.size()));
        if (got < 0) {
            if (errno == ERANGE)
                continue; // the list grew in between
            return false;
        }
        for (const QByteArray &name : list.first(qsizetype(got)).split('\0')) {
            if (!name.isEmpty())
                names->push_back(name);
        }
        return true;
    }
    errno = ERANGE;
    return false;
}

bool readAttribute(int fd, const QByteArray &name, QByteArray *value)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = sys::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        value->resize(qsizetype(size));
        const ssize_t got = sys::fgetxattr(fd, name.constData(), value->data(), size_t(value->size()));
        if (got >= 0) {
            value->truncate(qsizetype(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    errno = ERANGE;
    return false;
}

// ---------------------------------------------------------------------------
// The transaction

enum class Step {
    Done,     // the step succeeded
    Failed,   // the save fails; the reason is set
    Changed,  // the file changed under the save: start over
    InPlace,  // a replacement cannot keep what the file is: write it in place
};

// Where the file is: an open folder and a name in it, with no symbolic link
// left to follow.
struct Target
{
    Fd dir;
    QByteArray name;
    struct stat dirStat = {};
    bool exists = false;
};

class Transaction
{
public:
    Transaction(const QString &path, const FileUpdate &update, QString *reason)
        : m_path(path), m_fileName(displayName(path)), m_update(update), m_reason(reason)
    {
    }

    UpdateResult run();

private:
    Step fail(int err, const char *action)
    {
        *m_reason = systemErrorReason(err, QString::fromLatin1(action));
        return Step::Failed;
    }
    Step failWith(const QString &reason)
    {
        *m_reason = reason;
        return Step::Failed;
    }

    Step resolve(Target *target);
    Step lock(int fd);
    Step replace(const Target &t, int file, const struct stat &st, const FileContent &current,
                 const QByteArray &bytes);
    Step keepAttributes(int from, int to, const struct stat &st);
    Step create(const Target &t, const QByteArray &bytes);
    Step rewriteInPlace(const Target &t, const struct stat &st, const FileContent &current,
                        const QByteArray &bytes);

    // A new temporary file in the target's folder, locked, still carrying its
    // name; *keep holds a second descriptor that keeps the lock after the
    // first is closed.
    Step createTemp(const Target &t, mode_t mode, Fd *fd, Fd *keep, QByteArray *name);

    const QString &m_path;
    const QString m_fileName;
    const FileUpdate &m_update;
    QString *m_reason;
};

// Removes a temporary file by name when it goes out of scope, unless released.
class TempName
{
public:
    TempName(int dir, QByteArray name) : m_dir(dir), m_name(std::move(name)) {}
    ~TempName()
    {
        if (!m_name.isEmpty())
            sys::unlinkat(m_dir, m_name.constData(), 0);
    }
    TempName(const TempName &) = delete;
    TempName &operator=(const TempName &) = delete;
    const char *name() const { return m_name.constData(); }
    void release() { m_name.clear(); }

private:
    int m_dir;
    QByteArray m_name;
};

Step Transaction::resolve(Target *target)
{
    QByteArray path = QFile::encodeName(m_path);
    int base = AT_FDCWD;
    Fd baseHolder;
    for (int hops = 0;; ++hops) {
        if (path.endsWith('/'))
            return failWith(notRegularFileReason(true));
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
        const QByteArray name = path.mid(slash + 1);
        if (name == "." || name == "..")
            return failWith(notRegularFileReason(true));

        Fd dir(sys::openat(base, folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.valid()) {
            if (errno != ENOENT)
                return fail(errno, "opening the folder");
            if (hops > 0)
                return failWith(QStringLiteral("%1 is a symbolic link to a file that does not exist; "
                                               "no file is created through it.").arg(m_fileName));
            return failWith(QStringLiteral("The folder does not exist."));
        }
        struct stat dirStat = {};
        if (sys::fstat(dir.get(), &dirStat) != 0)
            return fail(errno, "opening the folder");
        struct stat st = {};
        if (sys::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return fail(errno, "checking the file");
            if (hops > 0)
                return failWith(QStringLiteral("%1 is a symbolic link to a file that does not exist; "
                                               "no file is created through it.").arg(m_fileName));
            target->dir = std::move(dir);
            target->name = name;
            target->dirStat = dirStat;
            target->exists = false;
            return Step::Done;
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= 40)
                return fail(ELOOP, "following symbolic links");
            // The rule of the kernel's protected_symlinks, whatever that
            // setting: in a sticky folder anyone may write to, a link is
            // followed only when it belongs to us or to the folder's owner.
            const bool shared = (dirStat.st_mode & S_ISVTX) && (dirStat.st_mode & S_IWOTH);
            if (shared && st.st_uid != ::geteuid() && st.st_uid != dirStat.st_uid)
                return failWith(QStringLiteral("%1 is a symbolic link that another user placed in a shared "
                                               "folder; it is not followed.").arg(m_fileName));
            QByteArray link(PATH_MAX + 1, Qt::Uninitialized);
            const ssize_t n = sys::readlinkat(dir.get(), name.constData(), link.data(), size_t(link.size()));
            if (n < 0)
                return fail(errno, "reading a symbolic link");
            if (n == 0 || n >= link.size())
                return fail(n == 0 ? ENOENT : ENAMETOOLONG, "reading a symbolic link");
            path = link.first(n);
            base = path.startsWith('/') ? AT_FDCWD : dir.get();
            baseHolder = std::move(dir); // a relative target is resolved from the link's folder
            continue;
        }
        if (!S_ISREG(st.st_mode))
            return failWith(notRegularFileReason(S_ISDIR(st.st_mode)));
        target->dir = std::move(dir);
        target->name = name;
        target->dirStat = dirStat;
        target->exists = true;
        return Step::Done;
    }
}

Step Transaction::lock(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMs);
    for (;;) {
        if (sys::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Step::Done;
        if (errno != EWOULDBLOCK) {
            if (lockUnsupported(errno))
                return Step::Done; // no locks here: the identity check alone guards the save
            return fail(errno, "locking the file");
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return failWith(QStringLiteral("Another save of %1 has not finished; try again later.").arg(m_fileName));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Step Transaction::createTemp(const Target &t, mode_t mode, Fd *fd, Fd *keep, QByteArray *name)
{
    const QByteArray prefix = tempPrefix(t.name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = tempName(prefix);
        Fd f(sys::openat(t.dir.get(), name->constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
        if (!f.valid()) {
            if (errno == EEXIST)
                continue;
            if (errno == EACCES || errno == EPERM)
                return Step::InPlace; // the folder is not writable
            return fail(errno, "creating a temporary file");
        }
        TempName guard(t.dir.get(), *name);
        if (sys::flock(f.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                guard.release(); // a remover took it for stale and is removing it
                continue;
            }
            if (!lockUnsupported(errno))
                return fail(errno, "locking a temporary file");
        }
        struct stat mine = {}, named = {};
        if (sys::fstat(f.get(), &mine) != 0)
            return fail(errno, "creating a temporary file");
        if (sys::fstatat(t.dir.get(), name->constData(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return fail(errno, "creating a temporary file");
            guard.release(); // removed as stale before we locked it
            continue;
        }
        if (!sameInode(mine, named)) {
            guard.release(); // removed as stale, and the name taken again
            continue;
        }
        Fd k(sys::dup(f.get()));
        if (!k.valid())
            return fail(errno, "creating a temporary file");
        guard.release();
        *fd = std::move(f);
        *keep = std::move(k);
        return Step::Done;
    }
    return failWith(QStringLiteral("No temporary file could be created in the folder."));
}

// Gives the new file `to` the owner, group, extended attributes (POSIX ACLs
// among them) and mode of the old file `from`. Step::InPlace when the system
// refuses one of them.
Step Transaction::keepAttributes(int from, int to, const struct stat &st)
{
    struct stat now = {};
    if (sys::fstat(to, &now) != 0)
        return fail(errno, "checking the new file");
    if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) {
        // Only root may give a file away; anyone may pick one of their groups.
        const uid_t uid = now.st_uid != st.st_uid ? st.st_uid : uid_t(-1);
        if (sys::fchown(to, uid, st.st_gid) != 0)
            return cannotKeep(errno) ? Step::InPlace : fail(errno, "keeping the file's owner");
    }

    std::vector<QByteArray> oldNames, newNames;
    if (!listAttributes(from, &oldNames))
        return fail(errno, "reading the file's extended attributes");
    if (!listAttributes(to, &newNames))
        return cannotKeep(errno) ? Step::InPlace : fail(errno, "keeping the file's extended attributes");
    QByteArray value, present;
    for (const QByteArray &name : oldNames) {
        if (!readAttribute(from, name, &value)) {
            if (noSuchAttribute(errno))
                continue; // removed in between
            return fail(errno, "reading the file's extended attributes");
        }
        // An attribute the new file already has with the same value (one
        // inherited from the folder, a security label) is left alone.
        if (std::find(newNames.begin(), newNames.end(), name) != newNames.end()
            && readAttribute(to, name, &present) && present == value)
            continue;
        if (sys::fsetxattr(to, name.constData(), value.constData(), size_t(value.size())) != 0)
            return cannotKeep(errno) ? Step::InPlace : fail(errno, "keeping the file's extended attributes");
    }
    // Attributes the new file got from its folder (a default ACL) but the
    // old one did not have.
    for (const QByteArray &name : newNames) {
        if (std::find(oldNames.begin(), oldNames.end(), name) != oldNames.end())
            continue;
        if (sys::fremovexattr(to, name.constData()) != 0 && !noSuchAttribute(errno))
            return cannotKeep(errno) ? Step::InPlace : fail(errno, "keeping the file's extended attributes");
    }

    // The mode last: changing the owner can clear set-id bits, and setting an
    // ACL sets the group bits.
    if (sys::fchmod(to, st.st_mode & 07777) != 0)
        return cannotKeep(errno) ? Step::InPlace : fail(errno, "keeping the file's permissions");
    if (sys::fstat(to, &now) != 0)
        return fail(errno, "checking the new file");
    // The system may silently drop a set-group-id bit, for one.
    if (now.st_uid != st.st_uid || now.st_gid != st.st_gid || (now.st_mode & 07777) != (st.st_mode & 07777))
        return Step::InPlace;
    return Step::Done;
}

Step Transaction::replace(const Target &t, int file, const struct stat &st, const FileContent &current,
                          const QByteArray &bytes)
{
    Fd fd, keep;
    QByteArray name;
    Step step = createTemp(t, 0600, &fd, &keep, &name);
    if (step != Step::Done)
        return step;
    TempName temp(t.dir.get(), name);
    const int dir = t.dir.get();

    if (!writeAll(fd.get(), bytes.constData(), bytes.size(), 0, m_reason))
        return Step::Failed;
    step = keepAttributes(file, fd.get(), st);
    if (step != Step::Done)
        return step;
    if (sys::fsync(fd.get()) != 0)
        return fail(errno, "flushing the new content to disk");
    if (!fd.close())
        return fail(errno, "closing the new file");

    // Still the file that was read? (A quick check; the one after the swap
    // below is the one that counts.)
    struct stat now = {};
    if (sys::fstatat(dir, t.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Step::Changed : fail(errno, "checking the file");
    if (identityOf(now) != current.identity)
        return Step::Changed;

    // Swap the two names where the system can: the old file then still has a
    // name, so a change made in the meantime is seen and undone, and a
    // failing folder sync can be undone too.
    bool swapped = true;
    if (sys::exchange(dir, temp.name(), dir, t.name.constData()) != 0) {
        if (errno == ENOENT)
            return Step::Changed; // removed since the check
        if (!unsupported(errno))
            return fail(errno, "replacing the file");
        swapped = false;
        if (sys::renameat(dir, temp.name(), dir, t.name.constData()) != 0)
            return fail(errno, "replacing the file");
        temp.release();
    }
    if (swapped) {
        // The old name now leads to what was the file an instant ago: it must
        // be the version that was read.
        struct stat old = {};
        const bool same = sys::fstatat(dir, temp.name(), &old, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(old, st)
                       && old.st_size == st.st_size && nanoseconds(mtimeOf(old)) == current.identity.mtimeNs;
        if (!same) {
            if (sys::exchange(dir, temp.name(), dir, t.name.constData()) != 0) {
                // Cannot happen short of a failing disk: the changed file
                // keeps the temporary name.
                const QString reason = systemErrorReason(errno, QStringLiteral("replacing the file"));
                temp.release();
                return failWith(QStringLiteral("%1 changed during the save, and the changed version could "
                                               "not be put back: it is kept as %2. %3")
                                    .arg(m_fileName, QFile::decodeName(name), reason));
            }
            return Step::Changed;
        }
    }
    if (sys::fsync(dir) != 0) {
        const QString reason = systemErrorReason(errno, QStringLiteral("flushing the folder to disk"));
        if (swapped && sys::exchange(dir, temp.name(), dir, t.name.constData()) == 0)
            return failWith(reason); // the old file is back; the new one goes with the temporary name
        temp.release();
        return failWith(reason + QStringLiteral(" The new content is in place but may be lost in a crash."));
    }
    return Step::Done; // the temporary name, holding the old file, is removed on return
}

Step Transaction::create(const Target &t, const QByteArray &bytes)
{
    Fd fd, keep;
    QByteArray name;
    // A new file gets the mode the umask and the folder's default ACL give.
    Step step = createTemp(t, 0666, &fd, &keep, &name);
    if (step == Step::InPlace)
        return fail(EACCES, "creating the file");
    if (step != Step::Done)
        return step;
    TempName temp(t.dir.get(), name);
    const int dir = t.dir.get();

    if (!writeAll(fd.get(), bytes.constData(), bytes.size(), 0, m_reason))
        return Step::Failed;
    if (sys::fsync(fd.get()) != 0)
        return fail(errno, "flushing the new content to disk");
    struct stat mine = {};
    if (sys::fstat(fd.get(), &mine) != 0)
        return fail(errno, "checking the new file");
    if (!fd.close())
        return fail(errno, "closing the new file");
    // Never over a file that appeared in the meantime.
    if (sys::renameNoReplace(dir, temp.name(), dir, t.name.constData()) != 0)
        return errno == EEXIST ? Step::Changed : fail(errno, "creating the file");
    temp.release();
    if (sys::fsync(dir) != 0) {
        const QString reason = systemErrorReason(errno, QStringLiteral("flushing the folder to disk"));
        struct stat now = {};
        if (sys::fstatat(dir, t.name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(now, mine)
            && sys::unlinkat(dir, t.name.constData(), 0) == 0)
            return failWith(reason);
        return failWith(reason + QStringLiteral(" The new file is in place but may be lost in a crash."));
    }
    return Step::Done;
}

// Writes the new bytes into the file itself. Only the part from the first
// differing byte on is written. When a write fails, the old bytes are put
// back.
Step Transaction::rewriteInPlace(const Target &t, const struct stat &st, const FileContent &current,
                                 const QByteArray &bytes)
{
    const int dir = t.dir.get();
    Fd fd(sys::openat(dir, t.name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return errno == ENOENT || errno == ELOOP ? Step::Changed : fail(errno, "opening the file for writing");
    struct stat now = {};
    if (sys::fstat(fd.get(), &now) != 0)
        return fail(errno, "checking the file");
    if (!sameInode(now, st) || identityOf(now) != current.identity)
        return Step::Changed;

    const QByteArray &old = current.bytes;
    if (bytes.size() > old.size() && sys::reserve(fd.get(), off_t(bytes.size())) != 0 && !unsupported(errno))
        return fail(errno, "reserving disk space"); // nothing written yet

    const qsizetype common = std::mismatch(old.begin(), old.begin() + std::min(old.size(), bytes.size()),
                                           bytes.begin()).first - old.begin();
    QString reason;
    bool ok = writeAll(fd.get(), bytes.constData() + common, bytes.size() - common, common, &reason);
    if (ok && bytes.size() < old.size() && sys::ftruncate(fd.get(), off_t(bytes.size())) != 0) {
        reason = systemErrorReason(errno, QStringLiteral("truncating the file"));
        ok = false;
    }
    if (ok && sys::fsync(fd.get()) != 0) {
        reason = systemErrorReason(errno, QStringLiteral("flushing the new content to disk"));
        ok = false;
    }
    if (ok) {
        if (fd.close())
            return Step::Done;
        reason = systemErrorReason(errno, QStringLiteral("closing the file"));
    }

    // Put the old bytes back.
    if (!fd.valid()) {
        fd = Fd(sys::openat(dir, t.name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.valid() && (sys::fstat(fd.get(), &now) != 0 || !sameInode(now, st)))
            fd.reset();
    }
    QString ignored;
    const bool restored = fd.valid() && writeAll(fd.get(), old.constData() + common, old.size() - common, common, &ignored)
                       && sys::ftruncate(fd.get(), off_t(old.size())) == 0 && sys::fsync(fd.get()) == 0
                       && fd.close();
    if (restored)
        return failWith(reason);
    return failWith(reason + QStringLiteral(" %1 was being written in place and could not be restored; "
                                            "it may be damaged.").arg(m_fileName));
}

UpdateResult Transaction::run()
{
    int changed = 0;
    int reopened = 0;
    for (;;) {
        Target t;
        if (resolve(&t) != Step::Done)
            return UpdateResult::Failed;

        // Open and lock the file, and make sure the lock is on the file that
        // has the name now: a save that held the lock may have replaced it.
        Fd file;
        if (t.exists) {
            file = Fd(sys::openat(t.dir.get(), t.name.constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!file.valid() && errno != ENOENT && errno != ELOOP) {
                fail(errno, "opening the file");
                return UpdateResult::Failed;
            }
            bool current = false;
            if (file.valid()) {
                struct stat opened = {}, named = {};
                if (sys::fstat(file.get(), &opened) != 0) {
                    fail(errno, "opening the file");
                    return UpdateResult::Failed;
                }
                if (!S_ISREG(opened.st_mode)) {
                    failWith(notRegularFileReason(S_ISDIR(opened.st_mode)));
                    return UpdateResult::Failed;
                }
                if (lock(file.get()) != Step::Done)
                    return UpdateResult::Failed;
                if (sys::fstatat(t.dir.get(), t.name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0)
                    current = sameInode(opened, named);
                else if (errno != ENOENT) {
                    fail(errno, "checking the file");
                    return UpdateResult::Failed;
                }
            }
            if (!current) {
                if (++reopened >= MaxReopenAttempts) {
                    failWith(changedRepeatedlyReason(m_fileName));
                    return UpdateResult::Failed;
                }
                continue;
            }
        }

        removeStaleTemps(t.dir.get(), t.name);

        FileContent current;
        struct stat st = {};
        if (t.exists && !readIdentified(file.get(), MaxConfigFileSize, &current, &st, m_fileName, m_reason))
            return UpdateResult::Failed;

        const std::optional<QByteArray> wanted = m_update(current);
        if (!wanted || (current.identity.exists && *wanted == current.bytes))
            return UpdateResult::Unchanged;
        if (wanted->size() > MaxConfigFileSize) {
            failWith(QStringLiteral("The new content would be larger than %1 GiB.").arg(MaxConfigFileSize >> 30));
            return UpdateResult::Failed;
        }

        Step step;
        if (!t.exists) {
            step = create(t, *wanted);
        } else if (!(st.st_mode & 0222)) {
            step = failWith(readOnlyReason(m_fileName));
        } else {
            // A replacement would drop the other names of a hard-linked file,
            // and only root can give the new file another user's ownership.
            const bool keepsEverything = st.st_nlink <= 1 && (::geteuid() == 0 || st.st_uid == ::geteuid());
            step = keepsEverything ? replace(t, file.get(), st, current, *wanted) : Step::InPlace;
            if (step == Step::InPlace)
                step = rewriteInPlace(t, st, current, *wanted);
        }
        switch (step) {
        case Step::Done:
            return UpdateResult::Written;
        case Step::Changed:
            if (++changed >= MaxChangedAttempts) {
                failWith(changedRepeatedlyReason(m_fileName));
                return UpdateResult::Failed;
            }
            continue;
        case Step::Failed:
        case Step::InPlace:
            return UpdateResult::Failed;
        }
    }
}

} // namespace

bool readWholeFileImpl(const QString &path, FileContent *out, QString *reason, qint64 maxSize)
{
    const QByteArray native = QFile::encodeName(path);
    const QString fileName = displayName(path);
    for (int attempt = 0; attempt < MaxReopenAttempts; ++attempt) {
        // Look before opening: a FIFO, a folder or a device is never opened.
        struct stat st = {};
        if (sys::stat(native.constData(), &st) != 0) {
            if (errno == ENOENT)
                return true; // missing (also a dangling link)
            *reason = systemErrorReason(errno, QStringLiteral("checking the file"));
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            *reason = notRegularFileReason(S_ISDIR(st.st_mode));
            return false;
        }
        if (st.st_size > maxSize) {
            *reason = tooLargeReason(maxSize);
            return false;
        }
        Fd fd(sys::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid()) {
            if (errno == ENOENT)
                continue; // removed in between: look again
            *reason = systemErrorReason(errno, QStringLiteral("opening the file"));
            return false;
        }
        struct stat opened = {};
        if (sys::fstat(fd.get(), &opened) != 0) {
            *reason = systemErrorReason(errno, QStringLiteral("reading the file"));
            return false;
        }
        if (!sameInode(opened, st))
            continue; // replaced in between: look again
        return readIdentified(fd.get(), maxSize, out, &opened, fileName, reason);
    }
    *reason = changedRepeatedlyReason(fileName);
    return false;
}

UpdateResult updateFileImpl(const QString &path, const FileUpdate &update, QString *reason)
{
    return Transaction(path, update, reason).run();
}

} // namespace forge::detail

#endif // !Q_OS_WIN
