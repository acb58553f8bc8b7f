// The primitives of a save on POSIX systems (Linux, macOS): every system
// call goes through forge::sys so that tests can make any of them fail. The
// rules that use them are in FileTransactionProtocol.cpp.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include "os/FileTransactionDetail.h"
#include "os/LockHolder.h"
#include "os/SystemCalls.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace forge::detail {

namespace {

// ---------------------------------------------------------------------------
// Small helpers

struct FdTraits
{
    using Type = int;
    static int invalid() { return -1; }
    static bool isValid(int fd) { return fd >= 0; }
    static bool close(int fd) { return sys::close(fd) == 0; }
};
using Fd = Owned<FdTraits>;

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

// A user's name for messages, or the number where the system has no name.
QString userName(uid_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd entry = {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(quint64(uid));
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

// Errors of link() that say the file system has no hard links (or no more
// for this file).
bool noHardLinks(int err)
{
    return err == EPERM || err == EACCES || err == EMLINK || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EXDEV;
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

// The kept versions of a file: ".Config.txt.forgebench-old-XXXXXX".
QByteArray keptPrefix(const QByteArray &name)
{
    return tempPrefix(name) + "old-";
}

QByteArray folderJournalName(const QByteArray &name)
{
    return tempPrefix(name) + "journal";
}

QByteArray stateJournalName(const FileIdentity &id)
{
    return "journal-" + QByteArray::number(id.device, 16) + '-' + QByteArray::number(id.inode, 16);
}

// The user's state folder, $XDG_STATE_HOME/forgebench (by default
// ~/.local/state/forgebench); made, private to the user, when `create`.
QByteArray stateFolderPath()
{
    QByteArray base = qgetenv("XDG_STATE_HOME");
    if (!base.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/'))
            return {};
        base = home + "/.local/state";
    }
    return base + "/forgebench";
}

int openStateFolder(bool create)
{
    const QByteArray path = stateFolderPath();
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    int fd = sys::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT || !create)
        return fd;
    // Each missing folder on the way, the last one private.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0 || slash == -1; slash = path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), slash < 0 ? 0700 : 0755) != 0 && errno != EEXIST)
            return -1;
        if (slash < 0)
            break;
    }
    return sys::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
#ifdef F_OFD_GETLK
    // The old file under a backup name, still locked by the save that
    // swapped it out.
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (sys::lockRecord(f.get(), F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        return;
#endif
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
    void release() { m_name.clear(); }

private:
    int m_dir;
    QByteArray m_name;
};

// ---------------------------------------------------------------------------
// Open files

class PosixFile : public OpenFile
{
public:
    PosixFile() = default;
    explicit PosixFile(int fd) : m_fd(fd) {}

    SysError facts(FileFacts *out) override
    {
        if (sys::fstat(m_fd.get(), &m_st) != 0)
            return errno;
        out->identity = identityOf(m_st);
        out->regular = S_ISREG(m_st.st_mode);
        out->folder = S_ISDIR(m_st.st_mode);
        out->links = quint64(m_st.st_nlink);
        out->readOnly = !(m_st.st_mode & 0222);
        // Only root can give a new file another user's ownership.
        out->ownerKeepable = ::geteuid() == 0 || m_st.st_uid == ::geteuid();
        return 0;
    }
    SysError readAt(char *data, qint64 size, qint64 offset, qint64 *done) override
    {
        const ssize_t n = sys::pread(m_fd.get(), data, size_t(size), off_t(offset));
        if (n < 0)
            return errno;
        *done = n;
        return 0;
    }
    SysError writeAt(const char *data, qint64 size, qint64 offset, qint64 *done) override
    {
        const ssize_t n = sys::pwrite(m_fd.get(), data, size_t(size), off_t(offset));
        if (n < 0)
            return errno;
        *done = n;
        return 0;
    }
    SysError reserve(qint64 size) override
    {
        return sys::reserve(m_fd.get(), off_t(size)) == 0 || unsupported(errno) ? 0 : errno;
    }
    SysError truncate(qint64 size) override { return sys::ftruncate(m_fd.get(), off_t(size)) == 0 ? 0 : errno; }
    SysError sync() override { return sys::fsync(m_fd.get()) == 0 ? 0 : errno; }
    SysError close() override
    {
        // After EINTR the descriptor is gone and nothing written is lost:
        // every file is synced before it is closed.
        return m_fd.close() || errno == EINTR ? 0 : errno;
    }
    bool isOpen() const override { return m_fd.valid(); }

    int fd() const { return m_fd.get(); }
    // The status the last facts() saw.
    const struct stat &status() const { return m_st; }

private:
    Fd m_fd;
    struct stat m_st = {};
};

PosixFile &posix(OpenFile &file)
{
    return static_cast<PosixFile &>(file);
}

// ---------------------------------------------------------------------------
// One save

class PosixSave : public SaveSystem
{
public:
    explicit PosixSave(const QString &path) : m_path(QFile::encodeName(path)) {}
    ~PosixSave() override { discardTemp(); }

    Location locate() override;
    SysError openFile(std::unique_ptr<OpenFile> *file) override
    {
        m_lockFd.reset();
        m_flockOnly = false;
        const int fd = sys::openat(m_dir.get(), m_name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        *file = std::make_unique<PosixFile>(fd);
        return 0;
    }
    LockState tryLock(OpenFile &file, SysError *err) override;
    SysError lockHolder(OpenFile &file, bool *held, QString *who) override;
    SysError otherWriters(OpenFile &file, Writers *out) override;
    QString writer(OpenFile &file) override
    {
        const struct stat &st = posix(file).status();
        return forge::fileWriter(quint64(st.st_dev), quint64(st.st_ino));
    }
    SysError isStillNamed(OpenFile &file, bool *same) override
    {
        struct stat named = {};
        if (sys::fstatat(m_dir.get(), m_name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        *same = sameInode(posix(file).status(), named);
        return 0;
    }
    void removeStaleTemps() override { forge::detail::removeStaleTemps(m_dir.get(), m_name); }

    SysError createTemp(bool forNewFile, OpenFile **temp) override;
    KeepOutcome keepAttributes(OpenFile &from, OpenFile &temp) override;
    SysError namedIdentity(FileIdentity *id) override
    {
        struct stat now = {};
        if (sys::fstatat(m_dir.get(), m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        *id = identityOf(now);
        return 0;
    }
    // Swaps the two names where the system can: the old file then keeps a
    // name, so a change made in the meantime is seen and undone, and a
    // failing folder sync can be undone too. Where it cannot (NFS, older
    // systems), the old file gets a second name before the rename, to the
    // same end; a replacement by another program between the two is lost.
    SwapOutcome swap() override
    {
        m_exchanged = false;
        if (sys::exchange(m_dir.get(), m_tempName.constData(), m_dir.get(), m_name.constData()) == 0) {
            m_exchanged = true;
            return {SwapOutcome::Swapped};
        }
        if (errno == ENOENT)
            return {SwapOutcome::Gone};
        if (!unsupported(errno))
            return {SwapOutcome::NotMoved, errno};
        QByteArray backup;
        if (const int err = linkBackup(&backup); err == ENOENT) {
            return {SwapOutcome::Gone};
        } else if (err == 0) {
            if (sys::renameat(m_dir.get(), m_tempName.constData(), m_dir.get(), m_name.constData()) != 0) {
                const int renameErr = errno;
                sys::unlinkat(m_dir.get(), backup.constData(), 0);
                return {SwapOutcome::NotMoved, renameErr};
            }
            m_tempName = backup; // now the old file's second name
            return {SwapOutcome::Swapped};
        } else if (!noHardLinks(err)) {
            return {SwapOutcome::NotMoved, err};
        }
        // A file system without hard links: the check before the swap is all.
        if (sys::renameat(m_dir.get(), m_tempName.constData(), m_dir.get(), m_name.constData()) != 0)
            return {SwapOutcome::NotMoved, errno};
        m_tempName.clear();
        return {SwapOutcome::Renamed};
    }
    SysError backupIdentity(FileIdentity *id) override
    {
        struct stat old = {};
        if (sys::fstatat(m_dir.get(), m_tempName.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        *id = identityOf(old);
        return 0;
    }
    SysError swapBack() override
    {
        if (m_exchanged)
            return sys::exchange(m_dir.get(), m_tempName.constData(), m_dir.get(), m_name.constData()) == 0 ? 0 : errno;
        // The old file's second name goes back over the new file.
        if (sys::renameat(m_dir.get(), m_tempName.constData(), m_dir.get(), m_name.constData()) != 0)
            return errno;
        m_tempName.clear();
        return 0;
    }
    QString backupName() const override { return QFile::decodeName(m_tempName); }
    SysError syncFolder() override { return sys::fsync(m_dir.get()) == 0 ? 0 : errno; }
    SysError removeBackup() override
    {
        if (m_tempName.isEmpty())
            return 0;
        if (sys::unlinkat(m_dir.get(), m_tempName.constData(), 0) != 0 && errno != ENOENT)
            return errno;
        m_tempName.clear();
        return 0;
    }
    QString keepBackup() override
    {
        QByteArray kept = std::exchange(m_tempName, QByteArray());
        if (kept.isEmpty())
            return {};
        // The temporary name would be taken for a stale file by a later save.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = tempName(keptPrefix(m_name));
            if (sys::renameNoReplace(m_dir.get(), kept.constData(), m_dir.get(), name.constData()) == 0) {
                kept = name;
                break;
            }
            if (errno != EEXIST)
                break;
        }
        return QFile::decodeName(kept);
    }
    void discardTemp() override
    {
        if (!m_tempName.isEmpty()) // still under the lock of the temporary file
            sys::unlinkat(m_dir.get(), std::exchange(m_tempName, QByteArray()).constData(), 0);
        m_keep.reset();
        m_temp.reset();
    }
    SysError placeNew() override
    {
        struct stat mine = {};
        if (sys::fstat(m_keep.get(), &mine) != 0)
            return errno;
        if (sys::renameNoReplace(m_dir.get(), m_tempName.constData(), m_dir.get(), m_name.constData()) != 0)
            return errno;
        m_tempName.clear();
        m_placed = mine;
        return 0;
    }
    SysError unplaceNew() override
    {
        struct stat now = {};
        if (sys::fstatat(m_dir.get(), m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!sameInode(now, m_placed))
            return EEXIST;
        return sys::unlinkat(m_dir.get(), m_name.constData(), 0) == 0 ? 0 : errno;
    }
    SysError openForWriting(std::unique_ptr<OpenFile> *file) override
    {
        const int fd = sys::openat(m_dir.get(), m_name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        *file = std::make_unique<PosixFile>(fd);
        return 0;
    }

    SysError createJournal(JournalPlace place, const FileIdentity &id, std::unique_ptr<OpenFile> *journal) override
    {
        int dir = -1;
        const QByteArray name = journalAt(place, id, true, &dir);
        if (dir < 0)
            return errno;
        if (sys::unlinkat(dir, name.constData(), 0) != 0 && errno != ENOENT)
            return errno;
        const int fd = sys::openat(dir, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        *journal = std::make_unique<PosixFile>(fd);
        return 0;
    }
    SysError openJournal(JournalPlace place, const FileIdentity &id, std::unique_ptr<OpenFile> *journal) override
    {
        int dir = -1;
        const QByteArray name = journalAt(place, id, false, &dir);
        if (dir < 0)
            return errno;
        Fd fd(sys::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid())
            return errno;
        struct stat st = {}, file = {};
        if (sys::fstat(fd.get(), &st) != 0)
            return errno;
        const bool fileOwners = sys::fstatat(m_dir.get(), m_name.constData(), &file, AT_SYMLINK_NOFOLLOW) == 0
                             && st.st_uid == file.st_uid;
        if (!S_ISREG(st.st_mode) || (st.st_uid != ::geteuid() && !fileOwners))
            return ENOENT;
        *journal = std::make_unique<PosixFile>(fd.release());
        return 0;
    }
    SysError removeJournal(JournalPlace place, const FileIdentity &id) override
    {
        int dir = -1;
        const QByteArray name = journalAt(place, id, false, &dir);
        if (dir < 0)
            return errno == ENOENT ? 0 : errno;
        return sys::unlinkat(dir, name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
    }
    SysError syncJournalFolder(JournalPlace place) override
    {
        const int dir = place == JournalPlace::Folder ? m_dir.get() : m_state.get();
        return sys::fsync(dir) == 0 ? 0 : errno;
    }
    QString journalName(JournalPlace place, const FileIdentity &id) const override
    {
        return place == JournalPlace::Folder ? QFile::decodeName(folderJournalName(m_name))
                                             : QFile::decodeName(stateFolderPath() + '/' + stateJournalName(id));
    }

    SysError listKept(std::vector<KeptVersion> *kept) override
    {
        kept->clear();
        const QByteArray prefix = keptPrefix(m_name);
        const int listFd = sys::openat(m_dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listFd < 0)
            return errno;
        DIR *listing = sys::fdopendir(listFd);
        if (!listing) {
            const int err = errno;
            sys::close(listFd);
            return err;
        }
        std::vector<QByteArray> names;
        errno = 0;
        while (const struct dirent *entry = sys::readdir(listing)) {
            if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0)
                names.emplace_back(entry->d_name);
        }
        const int err = errno;
        sys::closedir(listing);
        if (err)
            return err;
        for (const QByteArray &name : names) {
            struct stat st = {};
            if (sys::fstatat(m_dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                kept->push_back({QFile::decodeName(name), nanoseconds(mtimeOf(st))});
        }
        return 0;
    }
    SysError openKept(const QString &name, std::unique_ptr<OpenFile> *file) override
    {
        const int fd = sys::openat(m_dir.get(), QFile::encodeName(name).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        *file = std::make_unique<PosixFile>(fd);
        return 0;
    }
    SysError restoreKept(const QString &name) override
    {
        return sys::renameNoReplace(m_dir.get(), QFile::encodeName(name).constData(), m_dir.get(), m_name.constData()) == 0
                   ? 0
                   : errno;
    }

private:
    // The folder and name of a journal; the folder -1 (errno set) when it
    // cannot be opened.
    QByteArray journalAt(JournalPlace place, const FileIdentity &id, bool create, int *dir)
    {
        if (place == JournalPlace::Folder) {
            *dir = m_dir.get();
            return folderJournalName(m_name);
        }
        if (!m_state.valid())
            m_state = Fd(openStateFolder(create));
        *dir = m_state.get();
        // A state folder that cannot be opened holds no journal to find.
        if (*dir < 0 && !create)
            errno = ENOENT;
        return stateJournalName(id);
    }

    const QByteArray m_path;
    Fd m_state; // the user's state folder, once opened
    // The lock: an open-file-description lock on a descriptor of the file
    // open for writing; where the file cannot be opened so (or the system
    // has no such locks), a flock on the descriptor it was read with.
    Fd m_lockFd;
    bool m_flockOnly = false;
    // Where the file is: an open folder and a name in it, with no symbolic
    // link left to follow.
    Fd m_dir;
    QByteArray m_name;
    // The temporary file: open while it is written; `m_keep` holds its lock
    // until the save ends; `m_tempName` is its name while it names a file
    // of this save (the new one, or after a swap the old one).
    std::unique_ptr<PosixFile> m_temp;
    Fd m_keep;
    QByteArray m_tempName;
    struct stat m_placed = {};
    bool m_exchanged = false; // the last swap exchanged the names

    // Gives the file a second name of the temporary kind; 0 or errno.
    int linkBackup(QByteArray *backup)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            *backup = tempName(tempPrefix(m_name));
            if (sys::linkat(m_dir.get(), m_name.constData(), m_dir.get(), backup->constData()) == 0)
                return 0;
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }
};

// Whether the symbolic link `name` in `dir` (status `link`) may be
// followed: in any folder, only when it belongs to us, to root or to the
// owner of what it leads to, so that a user who may place links (the owner of
// the folder, anyone in a shared one) cannot lead the save to another user's
// file. Done when it may; SharedLink naming both users when not.
Location mayFollow(int dir, const char *name, const struct stat &link)
{
    if (link.st_uid == ::geteuid() || link.st_uid == 0)
        return {Location::File};
    struct stat target = {};
    if (sys::fstatat(dir, name, &target, 0) != 0) {
        if (errno == ENOENT || errno == ELOOP)
            return {Location::File}; // leads nowhere: that is seen on the way
        return {Location::Failed, errno, "following a symbolic link"};
    }
    if (target.st_uid == link.st_uid)
        return {Location::File};
    Location refused{Location::SharedLink};
    refused.linkName = QFile::decodeName(name);
    refused.linkToFolder = S_ISDIR(target.st_mode);
    refused.linkOwner = userName(link.st_uid);
    refused.targetOwner = userName(target.st_uid);
    return refused;
}

// The target of a symbolic link; Failed when it cannot be read.
Location readLink(int dir, const char *name, QByteArray *target)
{
    QByteArray link(PATH_MAX + 1, Qt::Uninitialized);
    const ssize_t n = sys::readlinkat(dir, name, link.data(), size_t(link.size()));
    if (n < 0)
        return {Location::Failed, errno, "reading a symbolic link"};
    if (n == 0 || n >= link.size())
        return {Location::Failed, n == 0 ? ENOENT : ENAMETOOLONG, "reading a symbolic link"};
    *target = link.first(n);
    return {Location::File};
}

#ifdef O_PATH
constexpr int PassThrough = O_PATH; // a folder passed through needs no permission to read it
#else
constexpr int PassThrough = O_RDONLY;
#endif

// Opens a folder by its path from `base` one name at a time, so that a
// symbolic link among them is followed only where mayFollow allows. File
// with the open folder in *out; SharedLink; Failed with errno ENOENT when a
// folder on the way does not exist.
Location openFolder(int base, const QByteArray &path, int *out)
{
    // The common case: no link on the way, nothing to check by name. Where
    // that call fails for any reason, the walk below finds out why. (The
    // folder is opened as its "." like the walk opens it, so that it needs
    // the same permissions.)
    const QByteArray itself = path + "/.";
    if (const int fd = sys::openFolderWithoutLinks(path.startsWith('/') ? AT_FDCWD : base, itself.constData()); fd >= 0) {
        *out = fd;
        return {Location::File};
    }
    const auto failed = [](const char *action) { return Location{Location::Failed, errno, action}; };
    Fd dir(sys::openat(path.startsWith('/') ? AT_FDCWD : base, path.startsWith('/') ? "/" : ".",
                       PassThrough | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return failed("opening the folder");
    // The names still to go, the next one last.
    std::vector<QByteArray> names;
    const auto push = [&](const QByteArray &p) {
        const QList<QByteArray> parts = p.split('/');
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            if (!it->isEmpty() && *it != ".")
                names.push_back(*it);
        }
    };
    push(path);
    for (int hops = 0; !names.empty();) {
        const QByteArray name = std::move(names.back());
        names.pop_back();
        struct stat st = {};
        if (sys::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return failed("opening the folder");
        if (S_ISLNK(st.st_mode)) {
            if (++hops > 40)
                return {Location::Failed, ELOOP, "following symbolic links"};
            if (const Location allowed = mayFollow(dir.get(), name.constData(), st); allowed.kind != Location::File)
                return allowed;
            QByteArray target;
            if (const Location read = readLink(dir.get(), name.constData(), &target); read.kind != Location::File)
                return read;
            if (target.startsWith('/')) {
                dir = Fd(sys::openat(AT_FDCWD, "/", PassThrough | O_DIRECTORY | O_CLOEXEC));
                if (!dir.valid())
                    return failed("opening the folder");
            }
            push(target);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return failed("opening the folder");
        }
        Fd next(sys::openat(dir.get(), name.constData(), PassThrough | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return failed("opening the folder");
        dir = std::move(next);
    }
    // The folder itself is opened to be read and synced.
    Fd opened(sys::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid())
        return failed("opening the folder");
    *out = opened.release();
    return {Location::File};
}

Location PosixSave::locate()
{
    const auto failed = [](const char *action) { return Location{Location::Failed, errno, action}; };
    m_dir.reset();
    QByteArray path = m_path;
    int base = AT_FDCWD;
    Fd baseHolder;
    for (int hops = 0;; ++hops) {
        if (path.endsWith('/'))
            return {Location::Folder};
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
        const QByteArray name = path.mid(slash + 1);
        if (name == "." || name == "..")
            return {Location::Folder};

        int opened = -1;
        if (const Location where = openFolder(base, folder, &opened); where.kind != Location::File) {
            if (where.kind != Location::Failed || where.error != ENOENT)
                return where;
            return {hops > 0 ? Location::DanglingLink : Location::NoFolder};
        }
        Fd dir(opened);
        struct stat st = {};
        if (sys::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return failed("checking the file");
            if (hops > 0)
                return {Location::DanglingLink};
            m_dir = std::move(dir);
            m_name = name;
            return {Location::Missing};
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops >= 40)
                return {Location::Failed, ELOOP, "following symbolic links"};
            if (const Location allowed = mayFollow(dir.get(), name.constData(), st); allowed.kind != Location::File)
                return allowed;
            if (const Location read = readLink(dir.get(), name.constData(), &path); read.kind != Location::File)
                return read;
            base = path.startsWith('/') ? AT_FDCWD : dir.get();
            baseHolder = std::move(dir); // a relative target is resolved from the link's folder
            continue;
        }
        if (!S_ISREG(st.st_mode))
            return {S_ISDIR(st.st_mode) ? Location::Folder : Location::NotRegular};
        m_dir = std::move(dir);
        m_name = name;
        return {Location::File};
    }
}

#ifdef F_OFD_SETLK
struct flock wholeFile(short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}
#endif

// Errors of opening a file for writing that leave only the flock: the saver
// may not write it, or the name moved (the check after locking sees that).
bool mayNotWrite(int err)
{
    return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY || err == ENOENT || err == ELOOP;
}

// Saves lock with an open-file-description lock on a descriptor open for
// writing: it works where flock needs one (NFS emulates flock with such
// locks), and only users who may write the file can hold saves up with it
// (a reader's `flock -s` does not). It is looked for before the file is
// opened for writing, so that waiting for it does not open and close the
// file for writing again and again.
LockState PosixSave::tryLock(OpenFile &file, SysError *err)
{
    const int fd = posix(file).fd();
#ifdef F_OFD_SETLK
    if (!m_flockOnly) {
        struct flock probe = wholeFile(F_WRLCK);
        if (sys::lockRecord(fd, F_OFD_GETLK, &probe) == 0) {
            if (probe.l_type != F_UNLCK)
                return LockState::Busy;
        } else if (lockUnsupported(errno)) {
            m_flockOnly = true;
        } else {
            *err = errno;
            return LockState::Failed;
        }
    }
    if (!m_flockOnly) {
        Fd writable(sys::openat(m_dir.get(), m_name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st = {};
        if (!writable.valid()) {
            if (!mayNotWrite(errno)) {
                *err = errno;
                return LockState::Failed;
            }
            m_flockOnly = true;
        } else if (sys::fstat(writable.get(), &st) != 0) {
            *err = errno;
            return LockState::Failed;
        } else if (!sameInode(st, posix(file).status())) {
            m_flockOnly = true; // the name moved: the check after locking starts over
        } else {
            struct flock lock = wholeFile(F_WRLCK);
            if (sys::lockRecord(writable.get(), F_OFD_SETLK, &lock) == 0) {
                m_lockFd = std::move(writable);
                return LockState::Locked;
            }
            if (errno == EAGAIN || errno == EACCES)
                return LockState::Busy; // the descriptor closes: it would count as a writer
            if (!lockUnsupported(errno)) {
                *err = errno;
                return LockState::Failed;
            }
            m_flockOnly = true;
        }
    }
#endif
    if (sys::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return LockState::Locked;
    *err = errno;
    if (errno == EWOULDBLOCK)
        return LockState::Busy;
    return lockUnsupported(errno) ? LockState::NoLocks : LockState::Failed;
}

SysError PosixSave::lockHolder(OpenFile &file, bool *held, QString *who)
{
    *held = false;
    qint64 pid = 0;
#ifdef F_OFD_GETLK
    struct flock probe = wholeFile(F_WRLCK);
    if (sys::lockRecord(posix(file).fd(), F_OFD_GETLK, &probe) == 0) {
        *held = probe.l_type != F_UNLCK;
        pid = *held ? qint64(probe.l_pid) : 0; // -1 for an open-file-description lock
    } else if (!lockUnsupported(errno)) {
        return errno;
    }
#endif
    if (who) {
        const struct stat &st = posix(file).status();
        *who = forge::lockHolder(quint64(st.st_dev), quint64(st.st_ino), pid);
    }
    return 0;
}

// A read lease is granted only while no process has the file open for
// writing. It is given back at once; should another process open the file
// for writing in that instant, the lease break is signalled with SIGURG,
// which is ignored unless handled, instead of SIGIO, which would end the
// program.
SysError PosixSave::otherWriters(OpenFile &file, Writers *out)
{
    *out = Writers::Unknown;
#if defined(F_SETLEASE) && defined(F_SETSIG)
    const int fd = posix(file).fd();
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return 0;
    if (sys::setLease(fd, F_RDLCK) == 0) {
        sys::setLease(fd, F_UNLCK);
        *out = Writers::None;
        return 0;
    }
    const int err = errno;
    if (err == EAGAIN) {
        *out = Writers::Present;
        return 0;
    }
    // Not the file's owner (leases need that or CAP_LEASE), a file system
    // without leases (NFS), leases turned off: nobody can tell here.
    if (err == EACCES || err == EPERM || err == EBADF || lockUnsupported(err) || unsupported(err))
        return 0;
    return err;
#else
    Q_UNUSED(file)
    return 0;
#endif
}

// A new temporary file in the folder, locked, still carrying its name; a
// second descriptor keeps the lock after the first is closed.
SysError PosixSave::createTemp(bool forNewFile, OpenFile **temp)
{
    discardTemp();
    // A new file gets the mode the umask and the folder's default ACL give.
    const mode_t mode = forNewFile ? 0666 : 0600;
    const QByteArray prefix = tempPrefix(m_name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = tempName(prefix);
        Fd f(sys::openat(m_dir.get(), name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
        if (!f.valid()) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        TempName guard(m_dir.get(), name);
        if (sys::flock(f.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                guard.release(); // a remover took it for stale and is removing it
                continue;
            }
            if (!lockUnsupported(errno))
                return errno;
        }
#ifdef F_OFD_SETLK
        // Once swapped in, the new file keeps the next save out until this
        // one has finished, as the old file did (best effort).
        struct flock whole = wholeFile(F_WRLCK);
        sys::lockRecord(f.get(), F_OFD_SETLK, &whole);
#endif
        struct stat mine = {}, named = {};
        if (sys::fstat(f.get(), &mine) != 0)
            return errno;
        if (sys::fstatat(m_dir.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return errno;
            guard.release(); // removed as stale before we locked it
            continue;
        }
        if (!sameInode(mine, named)) {
            guard.release(); // removed as stale, and the name taken again
            continue;
        }
        Fd k(sys::dup(f.get()));
        if (!k.valid())
            return errno;
        guard.release();
        m_tempName = name;
        m_keep = std::move(k);
        m_temp = std::make_unique<PosixFile>(f.release());
        *temp = m_temp.get();
        return 0;
    }
    return EEXIST;
}

// Gives the new file the owner, group, extended attributes (POSIX ACLs among
// them) and mode of the old file. CannotKeep when the system refuses one of
// them.
KeepOutcome PosixSave::keepAttributes(OpenFile &fromFile, OpenFile &toFile)
{
    const int from = posix(fromFile).fd();
    const int to = posix(toFile).fd();
    const struct stat &st = posix(fromFile).status();
    const auto fail = [](int err, const char *action) { return KeepOutcome{KeepOutcome::Failed, err, action}; };
    const auto refused = [&](const char *action) {
        return cannotKeep(errno) ? KeepOutcome{KeepOutcome::CannotKeep} : fail(errno, action);
    };
    struct stat now = {};
    if (sys::fstat(to, &now) != 0)
        return fail(errno, "checking the new file");
    if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) {
        // Only root may give a file away; anyone may pick one of their groups.
        const uid_t uid = now.st_uid != st.st_uid ? st.st_uid : uid_t(-1);
        if (sys::fchown(to, uid, st.st_gid) != 0)
            return refused("keeping the file's owner");
    }

    std::vector<QByteArray> oldNames, newNames;
    if (!listAttributes(from, &oldNames))
        return fail(errno, "reading the file's extended attributes");
    if (!listAttributes(to, &newNames))
        return refused("keeping the file's extended attributes");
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
            return refused("keeping the file's extended attributes");
    }
    // Attributes the new file got from its folder (a default ACL) but the
    // old one did not have.
    for (const QByteArray &name : newNames) {
        if (std::find(oldNames.begin(), oldNames.end(), name) != oldNames.end())
            continue;
        if (sys::fremovexattr(to, name.constData()) != 0 && !noSuchAttribute(errno))
            return refused("keeping the file's extended attributes");
    }

    // The mode last: changing the owner can clear set-id bits, and setting an
    // ACL sets the group bits.
    if (sys::fchmod(to, st.st_mode & 07777) != 0)
        return refused("keeping the file's permissions");
    if (sys::fstat(to, &now) != 0)
        return fail(errno, "checking the new file");
    // The system may silently drop a set-group-id bit, for one.
    if (now.st_uid != st.st_uid || now.st_gid != st.st_gid || (now.st_mode & 07777) != (st.st_mode & 07777))
        return {KeepOutcome::CannotKeep};
    return {KeepOutcome::Kept};
}

} // namespace

bool isTransient(SysError err)
{
    return err == EINTR || err == EAGAIN;
}

bool isGone(SysError err)
{
    // ELOOP: the name became a symbolic link, which is not followed here.
    return err == ENOENT || err == ELOOP;
}

bool isDenied(SysError err)
{
    return err == EACCES || err == EPERM;
}

bool isTaken(SysError err)
{
    return err == EEXIST;
}

bool isPinned(SysError err)
{
    return err == EBUSY;
}

std::unique_ptr<SaveSystem> makeSaveSystem(const QString &path)
{
    return std::make_unique<PosixSave>(path);
}

Location openForReading(const QString &path, std::unique_ptr<OpenFile> *file)
{
    const QByteArray native = QFile::encodeName(path);
    // Look before opening: a FIFO, a folder or a device is never opened.
    struct stat st = {};
    if (sys::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? Location{Location::Missing} : Location{Location::Failed, errno, "checking the file"};
    if (!S_ISREG(st.st_mode))
        return {S_ISDIR(st.st_mode) ? Location::Folder : Location::NotRegular};
    Fd fd(sys::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return errno == ENOENT ? Location{Location::Replaced} : Location{Location::Failed, errno, "opening the file"};
    struct stat opened = {};
    if (sys::fstat(fd.get(), &opened) != 0)
        return {Location::Failed, errno, "reading the file"};
    if (!sameInode(opened, st))
        return {Location::Replaced};
    *file = std::make_unique<PosixFile>(fd.release());
    return {Location::File};
}

} // namespace forge::detail

#endif // !Q_OS_WIN
