/*
 * Reads a whole file together with its identity, and rewrites a file through a callback.
 * updateFile reads the content, hands it to the callback and replaces the file through QSaveFile
 * only if the bytes differ. A missing file is no error: the read succeeds with default content, so
 * the callback can supply the first version. Failures are returned, with the reason in *error when
 * the caller passed one.
 */
#include "platform/FileTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <new>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace forge {

namespace {

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

#ifndef Q_OS_WIN
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char('.');
}

FileIdentity identityOf(const struct stat &st)
{
    FileIdentity id;
    id.exists = true;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    // Widened before multiplying, so a 32-bit time cannot overflow: 2 s and 5 ns give 2000000005.
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}
#endif

} // namespace

bool readWholeFile(const QString &path, FileContent *out, QString *error, qint64 maxSize)
{
    *out = {};
#ifndef Q_OS_WIN
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? true : fail(error, systemReason());
    if (!S_ISREG(st.st_mode))
        return fail(error, QStringLiteral("It is not a regular file."));
    // O_NONBLOCK keeps the open from waiting for a writer if the path has become a FIFO since
    // stat; the fstat below then checks what was really opened.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(error, systemReason());
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, QStringLiteral("It is not a regular file."));
    }
    if (st.st_size > maxSize) {
        ::close(fd);
        return fail(error, QStringLiteral("The file is larger than %1 MiB.").arg(maxSize >> 20));
    }
    QFile f;
    // Once this succeeds, f owns the descriptor and closes it on every return; after a failure it
    // must be closed by hand.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, f.errorString());
    }
    try {
        out->bytes = f.readAll();
    } catch (const std::bad_alloc &) {
        return fail(error, QStringLiteral("There is not enough memory to read the file."));
    }
    if (f.error() != QFileDevice::NoError)
        return fail(error, f.errorString());
    out->identity = identityOf(st);
    return true;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (!info.isFile())
        return fail(error, QStringLiteral("It is not a regular file."));
    if (info.size() > maxSize)
        return fail(error, QStringLiteral("The file is larger than %1 MiB.").arg(maxSize >> 20));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, f.errorString());
    out->bytes = f.readAll();
    out->identity.exists = true;
    out->identity.size = out->bytes.size();
    return f.error() == QFileDevice::NoError || fail(error, f.errorString());
#endif
}

UpdateResult updateFile(const QString &path, const FileUpdate &update, QString *error)
{
    FileContent current;
    if (!readWholeFile(path, &current, error))
        return UpdateResult::Failed;
    const std::optional<QByteArray> bytes = update(current);
    // An empty result for a missing file does not count as unchanged: the file is created empty.
    if (!bytes || (current.identity.exists && *bytes == current.bytes))
        return UpdateResult::Unchanged;
    // Resolves symbolic links so that the target is replaced and the link stays. The canonical
    // path is empty for a missing file, and then the given path is used.
    QSaveFile out(QFileInfo(path).canonicalFilePath().isEmpty() ? path : QFileInfo(path).canonicalFilePath());
    // With the fallback off, open fails where no temporary file can be created beside the target,
    // instead of overwriting the old content in place.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(*bytes) != bytes->size()) {
        fail(error, out.errorString());
        out.cancelWriting();
        return UpdateResult::Failed;
    }
    if (!out.commit()) {
        fail(error, out.errorString());
        return UpdateResult::Failed;
    }
    return UpdateResult::Written;
}

} // namespace forge
