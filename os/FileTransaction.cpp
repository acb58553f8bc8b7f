/*
 * Holds the public entry points for reading and saving a file, and the wording of their failures.
 * readWholeFile and updateFile refuse an empty path, pass the work to their Impl functions and
 * turn std::bad_alloc into an ordinary failure with a reason. Other exceptions pass through, which
 * is how an update callback's AppError reaches the caller. The error text is written only on
 * failure, so callers must go by the returned result, not by the text.
 */
#include "os/FileTransaction.h"
#include "os/FileTransactionDetail.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <new>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace forge {

namespace detail {

QString systemErrorReason(int err, const QString &action)
{
#ifdef Q_OS_WIN
    // Codes that mean the same to the operator share one sentence; the rest fall through to the
    // system's own text below.
    switch (err) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("The disk is full.");
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("Access was denied while %1.").arg(action);
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("The disk is write-protected.");
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return outOfMemoryReason();
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_GEN_FAILURE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
        return QStringLiteral("An input/output error occurred while %1.").arg(action);
    default:
        break;
    }
    wchar_t *text = nullptr;
    // The system allocates the buffer, so it must go back through LocalFree. Inserts are ignored
    // because no arguments are supplied for placeholders in the system's text.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, DWORD(err), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = n ? QString::fromWCharArray(text, int(n)).trimmed() : QStringLiteral("Error %1").arg(err);
    if (text)
        LocalFree(text);
    // The system's sentence is continued with "while ...", so its own full stop has to go: "The
    // handle is invalid." becomes "The handle is invalid while writing the new content."
    while (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    // Both texts go in with one arg call, so a percent sign followed by a digit inside the first
    // is not taken for a placeholder.
    return QStringLiteral("%1 while %2.").arg(message, action);
#else
    switch (err) {
    case ENOSPC:
        return QStringLiteral("The disk is full.");
#ifdef EDQUOT
    // Not every system defines this code, hence the guard; the same holds for ESTALE below.
    case EDQUOT:
        return QStringLiteral("The disk quota is used up.");
#endif
    case EROFS:
        return QStringLiteral("The file system is read-only.");
    case EFBIG:
        return QStringLiteral("The file is too large for the file system or for this process's limits.");
    case ENOMEM:
        return outOfMemoryReason();
    case EIO:
        return QStringLiteral("An input/output error occurred while %1.").arg(action);
    case EACCES:
    case EPERM:
        return QStringLiteral("Permission was denied while %1.").arg(action);
    case ELOOP:
        return QStringLiteral("There are too many levels of symbolic links.");
    case ENAMETOOLONG:
        return QStringLiteral("The file name is too long.");
    case ENOTDIR:
        return QStringLiteral("A part of the path is not a folder.");
#ifdef ESTALE
    case ESTALE:
        return QStringLiteral("The network file system lost track of the file while %1.").arg(action);
#endif
    default:
        break;
    }
    return QStringLiteral("%1 while %2.").arg(QString::fromLocal8Bit(std::strerror(err)), action);
#endif
}

QString notRegularFileReason(bool isFolder)
{
    return isFolder ? QStringLiteral("It is a folder, not a file.")
                    : QStringLiteral("It is not a regular file.");
}

QString tooLargeReason(qint64 maxSize)
{
    // Only whole multiples of 1 GiB are shown in GiB: 2147483648 reads "2 GiB", while 1610612736
    // is given in bytes, because the shift would cut it down to 1.
    return maxSize >= (qint64(1) << 30) && maxSize % (qint64(1) << 30) == 0
               ? QStringLiteral("The file is larger than %1 GiB.").arg(maxSize >> 30)
               : QStringLiteral("The file is larger than %1 bytes.").arg(maxSize);
}

QString outOfMemoryReason()
{
    return QStringLiteral("There is not enough memory.");
}

QString changedRepeatedlyReason(const QString &fileName)
{
    return QStringLiteral("%1 changed on disk repeatedly during the save.").arg(fileName);
}

QString readOnlyReason(const QString &fileName)
{
    return QStringLiteral("%1 is read-only.").arg(fileName);
}

QString displayName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A path ending in a slash has an empty file name, so "/etc/" is shown whole rather than as
    // nothing.
    return name.isEmpty() ? path : name;
}

} // namespace detail

bool readWholeFile(const QString &path, FileContent *out, QString *error, qint64 maxSize, const ReadObserver &seen)
{
    *out = {};
    QString reason;
    bool ok = false;
    if (path.isEmpty()) {
        reason = QStringLiteral("No file name was given.");
    } else {
        try {
            ok = detail::readWholeFileImpl(path, out, &reason, maxSize, seen);
        } catch (const std::bad_alloc &) {
            reason = detail::outOfMemoryReason();
        }
    }
    // A read that failed midway may have filled part of the result; clearing it keeps partial
    // bytes from being used. A missing file also gives empty content, but with true returned, so
    // only the return value tells the two apart.
    if (!ok) {
        *out = {};
        if (error)
            *error = reason;
    }
    return ok;
}

UpdateResult updateFile(const QString &path, const FileUpdate &update, QString *error)
{
    // Default options mean no cancel flag and no waiting callback.
    return updateFile(path, update, error, UpdateOptions());
}

UpdateResult updateFile(const QString &path, const FileUpdate &update, QString *error, const UpdateOptions &options)
{
    QString reason;
    UpdateResult result = UpdateResult::Failed;
    if (path.isEmpty()) {
        reason = QStringLiteral("No file name was given.");
    } else {
        try {
            // If update throws AppError, it leaves from here: no result is returned and the error
            // text stays untouched.
            result = detail::updateFileImpl(path, update, &reason, options);
        } catch (const std::bad_alloc &) {
            result = UpdateResult::Failed;
            reason = detail::outOfMemoryReason();
        }
    }
    // Written and Unchanged leave the caller's text as it was, so an old message in it can outlast
    // a successful save.
    if (result == UpdateResult::Failed && error)
        *error = reason;
    return result;
}

} // namespace forge
