// The Windows half of FileTransaction.
//
// A save: the file is opened (sharing reading and deletion, so that it can be
// replaced while open) and locked with LockFileEx on a byte far beyond any
// end of file, which other saves respect and readers never meet; it is read
// once with its identity (volume, file index, size, write and change times);
// the new bytes go to a temporary file in the same folder, kept open without
// write sharing so that no other save takes it for stale, flushed with
// FlushFileBuffers; the file is checked to be still the one read, then
// replaced with ReplaceFileW, which keeps its attributes, ACL, streams and
// creation time, and flushed again. ReplaceFileW moves the old file to a
// backup name beside it: whatever part of ReplaceFileW fails, the old file
// can be put back under its name; after the replacement the backup must be
// the version that was read (else it is put back and the save starts over);
// then it is removed. A new file is moved into place with
// MoveFileExW(MOVEFILE_WRITE_THROUGH), which never replaces a file that
// appeared meanwhile. A file with more than one hard link, or one that
// cannot be replaced for lack of rights to its folder, is written in place.
// Symbolic links are followed to their final target; a file is never
// created through a dangling link.

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "os/FileTransactionDetail.h"
#include "os/SystemCalls.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <qt_windows.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace forge::detail {

namespace {

class Handle
{
public:
    Handle() = default;
    explicit Handle(HANDLE h) : m_h(h) {}
    Handle(Handle &&other) noexcept : m_h(std::exchange(other.m_h, INVALID_HANDLE_VALUE)) {}
    Handle &operator=(Handle &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_h = std::exchange(other.m_h, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return m_h; }
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    void reset()
    {
        if (valid())
            sys::closeHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }
    bool close() { return sys::closeHandle(std::exchange(m_h, INVALID_HANDLE_VALUE)) != 0; }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

std::wstring wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool isMissing(DWORD err)
{
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

qint64 fileTime(const LARGE_INTEGER &t)
{
    return qint64(t.QuadPart) * 100; // 100 ns units
}

bool identify(HANDLE h, FileIdentity *id, DWORD *links)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    FILE_BASIC_INFO basic = {};
    if (!sys::getFileInformation(h, &info) || !sys::getFileInformationEx(h, FileBasicInfo, &basic, sizeof basic))
        return false;
    id->exists = true;
    id->device = info.dwVolumeSerialNumber;
    id->inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id->size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id->mtimeNs = fileTime(basic.LastWriteTime);
    id->ctimeNs = fileTime(basic.ChangeTime);
    if (links)
        *links = info.nNumberOfLinks;
    return true;
}

// A lock on one byte far beyond any end of file: saves exclude each other,
// reads and writes of the content are never blocked by it.
bool tryLock(HANDLE h)
{
    return sys::lockFile(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0x7FFFFFFFFFFFFFFEull, 1) != 0;
}

bool writeAll(HANDLE h, const char *data, qint64 size, qint64 offset, QString *reason)
{
    for (qint64 done = 0; done < size;) {
        const DWORD chunk = DWORD(std::min<qint64>(size - done, qint64(1) << 30));
        DWORD written = 0;
        if (!sys::writeFile(h, data + done, chunk, &written, quint64(offset + done))) {
            *reason = systemErrorReason(int(GetLastError()), QStringLiteral("writing the new content"));
            return false;
        }
        if (written == 0) {
            *reason = QStringLiteral("The system stopped accepting data while writing the new content; the disk may be full.");
            return false;
        }
        done += written;
    }
    return true;
}

bool setSize(HANDLE h, qint64 size)
{
    return sys::setEndOfFile(h, size) != 0;
}

// Reads an open file from its start, with the identity of the version read.
bool readIdentified(HANDLE h, qint64 maxSize, FileContent *out, DWORD *links, const QString &fileName,
                    QString *reason)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        FileIdentity before;
        if (!identify(h, &before, links)) {
            *reason = systemErrorReason(int(GetLastError()), QStringLiteral("reading the file"));
            return false;
        }
        if (before.size > maxSize) {
            *reason = tooLargeReason(maxSize);
            return false;
        }
        QByteArray bytes;
        bytes.resize(qsizetype(before.size) + 1);
        qint64 filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                if (filled > maxSize) {
                    *reason = tooLargeReason(maxSize);
                    return false;
                }
                bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(filled * 2, 65536), maxSize + 1)));
            }
            DWORD got = 0;
            const DWORD want = DWORD(std::min<qint64>(bytes.size() - filled, qint64(1) << 30));
            if (!sys::readFile(h, bytes.data() + filled, want, &got, quint64(filled))) {
                if (GetLastError() == ERROR_HANDLE_EOF)
                    break;
                *reason = systemErrorReason(int(GetLastError()), QStringLiteral("reading the file"));
                return false;
            }
            if (got == 0)
                break;
            filled += got;
        }
        bytes.truncate(qsizetype(filled));
        FileIdentity after;
        if (!identify(h, &after, links)) {
            *reason = systemErrorReason(int(GetLastError()), QStringLiteral("reading the file"));
            return false;
        }
        if (before == after && filled == after.size) {
            out->bytes = std::move(bytes);
            out->identity = after;
            return true;
        }
    }
    *reason = QStringLiteral("%1 kept changing while it was read.").arg(fileName);
    return false;
}

// Opens an existing regular file for reading; a folder or a device is never
// opened. ERROR_FILE_NOT_FOUND when missing.
Handle openForReading(const std::wstring &path, DWORD share, QString *reason, bool *missing)
{
    *missing = false;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!sys::getFileAttributesEx(path.c_str(), &data)) {
        const DWORD err = GetLastError();
        if (isMissing(err))
            *missing = true;
        else
            *reason = systemErrorReason(int(err), QStringLiteral("checking the file"));
        return {};
    }
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        *reason = notRegularFileReason(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        return {};
    }
    Handle h(sys::createFile(path.c_str(), GENERIC_READ, share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!h.valid()) {
        const DWORD err = GetLastError();
        if (isMissing(err)) {
            // The name exists (checked above) but leads nowhere: a dangling link.
            *missing = true;
        } else {
            *reason = systemErrorReason(int(err), QStringLiteral("opening the file"));
        }
        return {};
    }
    if (const DWORD type = sys::getFileType(h.get()); type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
            *reason = systemErrorReason(int(GetLastError()), QStringLiteral("checking the file"));
        else
            *reason = notRegularFileReason(false);
        return {};
    }
    return h;
}

// The path a handle leads to, links resolved.
QString finalPath(HANDLE h)
{
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        const DWORD n = sys::getFinalPathName(h, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
        if (n == 0)
            return {};
        if (n < buffer.size())
            return QString::fromWCharArray(buffer.data(), int(n));
        buffer.resize(n + 1);
    }
}

const QString TempInfix = QStringLiteral(".forgebench-");

QString tempPath(const QString &folder, const QString &name)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet - 1))]);
    return folder + QLatin1Char('\\') + QLatin1Char('.') + name + TempInfix + suffix;
}

// Removes temporary files of `name` left by a crash. A live save keeps its
// temporary file open, so opening it without sharing fails. Called only
// while the file itself exists: a crash inside ReplaceFileW can leave the old
// file under its backup name alone.
void removeStaleTemps(const QString &folder, const QString &name)
{
    const QString pattern = folder + QLatin1Char('\\') + QLatin1Char('.') + name + TempInfix + QStringLiteral("??????");
    WIN32_FIND_DATAW found = {};
    HANDLE search = sys::findFirstFile(wide(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const QString path = folder + QLatin1Char('\\') + QString::fromWCharArray(found.cFileName);
        Handle h(sys::createFile(wide(path).c_str(), DELETE, 0, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE));
        // Closing the handle deletes the file; when it is in use, the open failed.
    } while (sys::findNextFile(search, &found));
    sys::findClose(search);
}

enum class Step { Done, Failed, Changed, InPlace };

class Transaction
{
public:
    Transaction(const QString &path, const FileUpdate &update, QString *reason)
        : m_path(path), m_fileName(displayName(path)), m_update(update), m_reason(reason)
    {
    }
    UpdateResult run();

private:
    Step fail(DWORD err, const char *action)
    {
        *m_reason = systemErrorReason(int(err), QString::fromLatin1(action));
        return Step::Failed;
    }
    Step failWith(const QString &reason)
    {
        *m_reason = reason;
        return Step::Failed;
    }
    Step lock(HANDLE h);
    Step replace(const QString &target, const FileContent &current, const QByteArray &bytes);
    Step create(const QString &target, const QByteArray &bytes);
    Step rewriteInPlace(const QString &target, const FileContent &current, const QByteArray &bytes);
    enum class Recovery { NothingMoved, OldFileBack, NewFileInPlace, Neither };
    Recovery recoverReplacement(const QString &target, const QString &tempName, const QString &backupName);
    Step writeTemp(const QString &folder, const QString &name, const QByteArray &bytes, Handle *h, QString *path);

    const QString &m_path;
    const QString m_fileName;
    const FileUpdate &m_update;
    QString *m_reason;
};

Step Transaction::lock(HANDLE h)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMs);
    for (;;) {
        if (tryLock(h))
            return Step::Done;
        const DWORD err = GetLastError();
        if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING)
            return err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION ? Step::Done
                                                                                 : fail(err, "locking the file");
        if (std::chrono::steady_clock::now() >= deadline)
            return failWith(QStringLiteral("Another save of %1 has not finished; try again later.").arg(m_fileName));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Writes the new bytes to a new temporary file, flushed, left open (so that
// no other save removes it) with *h. Step::InPlace when the folder is not
// writable.
Step Transaction::writeTemp(const QString &folder, const QString &name, const QByteArray &bytes, Handle *h,
                            QString *path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = tempPath(folder, name);
        Handle t(sys::createFile(wide(*path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
        if (!t.valid()) {
            const DWORD err = GetLastError();
            if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS)
                continue;
            if (err == ERROR_ACCESS_DENIED)
                return Step::InPlace;
            return fail(err, "creating a temporary file");
        }
        const auto discard = [&] { sys::discard(t.get()); };
        if (!writeAll(t.get(), bytes.constData(), bytes.size(), 0, m_reason)) {
            discard();
            return Step::Failed;
        }
        if (!sys::flushFileBuffers(t.get())) {
            const DWORD err = GetLastError();
            discard();
            return fail(err, "flushing the new content to disk");
        }
        *h = std::move(t);
        return Step::Done;
    }
    return failWith(QStringLiteral("No temporary file could be created in the folder."));
}

bool exists(const QString &path, bool *certain)
{
    if (sys::getFileAttributes(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        *certain = true;
        return true;
    }
    *certain = isMissing(GetLastError());
    return false;
}

Step Transaction::replace(const QString &target, const FileContent &current, const QByteArray &bytes)
{
    const QFileInfo info(target);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    Handle temp;
    QString tempName;
    Step step = writeTemp(folder, info.fileName(), bytes, &temp, &tempName);
    if (step != Step::Done)
        return step;
    const auto discard = [&] {
        if (temp.valid())
            sys::discard(temp.get());
        else
            sys::deleteFile(wide(tempName).c_str());
    };

    // Still the file that was read?
    FILE_BASIC_INFO old = {};
    {
        bool missing = false;
        QString ignored;
        Handle now = openForReading(wide(target), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &ignored, &missing);
        FileIdentity id;
        if (!now.valid() || !identify(now.get(), &id, nullptr) || id != current.identity) {
            discard();
            return missing || now.valid() ? Step::Changed : failWith(ignored);
        }
        if (!sys::getFileInformationEx(now.get(), FileBasicInfo, &old, sizeof old)) {
            const DWORD err = GetLastError();
            discard();
            return fail(err, "checking the file");
        }
    }
    // ReplaceFileW gives the new file the old one's attributes; Wine's does
    // not, so they are set beforehand. When they cannot be, the file is
    // written in place, which keeps them.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                     | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;
    if (!sys::setAttributes(temp.get(), old.FileAttributes & kept)) {
        discard();
        return Step::InPlace;
    }
    // ReplaceFileW needs the replacement closed.
    if (!temp.close()) {
        const DWORD err = GetLastError();
        discard();
        return fail(err, "closing the new file");
    }
    // The old file moves to a backup name of the temporary files' pattern: a
    // crash that leaves it behind, the next save removes.
    const QString backupName = tempPath(folder, info.fileName());
    if (!sys::replaceFile(wide(target).c_str(), wide(tempName).c_str(), wide(backupName).c_str(), 0)) {
        const DWORD err = GetLastError();
        switch (recoverReplacement(target, tempName, backupName)) {
        case Recovery::NothingMoved:
            return err == ERROR_ACCESS_DENIED ? Step::InPlace : fail(err, "replacing the file");
        case Recovery::OldFileBack:
            return fail(err, "replacing the file");
        case Recovery::NewFileInPlace:
            break; // as after a replacement
        case Recovery::Neither:
            return Step::Failed;
        }
    }
    // The backup name now leads to what was the file an instant ago: it
    // must be the version that was read. A change made since the check
    // above (an append, another program's replacement) is put back and the
    // save starts over.
    {
        bool missing = false;
        QString ignored;
        Handle was = openForReading(wide(backupName), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &ignored, &missing);
        FileIdentity id;
        if (!was.valid() || !identify(was.get(), &id, nullptr) || id.device != current.identity.device
            || id.inode != current.identity.inode || id.size != current.identity.size
            || id.mtimeNs != current.identity.mtimeNs) {
            was.reset();
            if (!sys::moveFile(wide(backupName).c_str(), wide(target).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                const QString reason = systemErrorReason(int(GetLastError()), QStringLiteral("replacing the file"));
                return failWith(QStringLiteral("%1 changed during the save, and the changed version could not be "
                                               "put back: it is kept as %2. %3")
                                    .arg(m_fileName, QFileInfo(backupName).fileName(), reason));
            }
            return Step::Changed;
        }
    }
    // Flush the replaced file's metadata (its name now leads to the new
    // data). When that fails, the old file goes back.
    Handle done(sys::createFile(wide(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!done.valid() || !sys::flushFileBuffers(done.get())) {
        const QString reason = systemErrorReason(int(GetLastError()), QStringLiteral("flushing the file to disk"));
        done.reset();
        if (sys::moveFile(wide(backupName).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return failWith(reason);
        sys::deleteFile(wide(backupName).c_str());
        return failWith(reason + QStringLiteral(" The new content is in place but may be lost in a crash."));
    }
    // The old file is no longer needed; if it cannot be removed now, the
    // next save removes it.
    sys::deleteFile(wide(backupName).c_str());
    return Step::Done;
}

// After a failed ReplaceFileW: the system documents that the files either
// keep their names, or the old file has moved to the backup name and the
// new one kept its temporary name (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2). What
// is on disk decides, not the error code: the old file gets its name back
// (the new one is removed), or else the new one takes it (the old one stays
// under the backup name, as after a replacement). Recovery::Neither sets the
// reason.
Transaction::Recovery Transaction::recoverReplacement(const QString &target, const QString &tempName, const QString &backupName)
{
    const std::wstring t = wide(target), r = wide(tempName), b = wide(backupName);
    bool certain = false;
    const bool targetThere = exists(target, &certain) || !certain;
    const bool newThere = exists(tempName, &certain) || !certain;
    if (targetThere) {
        if (!newThere)
            return Recovery::NewFileInPlace; // it went through after all
        sys::deleteFile(r.c_str());
        return Recovery::NothingMoved;
    }
    if (sys::moveFile(b.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH)) {
        sys::deleteFile(r.c_str());
        return Recovery::OldFileBack;
    }
    const QString reason = systemErrorReason(int(GetLastError()), QStringLiteral("putting the file back"));
    if (newThere && sys::moveFile(r.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH))
        return Recovery::NewFileInPlace;
    bool backupCertain = false;
    if (exists(backupName, &backupCertain) || !backupCertain) {
        sys::deleteFile(r.c_str());
        *m_reason = QStringLiteral("%1 could not be replaced, and its old content could not be put back: "
                                   "it is kept as %2. %3")
                        .arg(m_fileName, QFileInfo(backupName).fileName(), reason);
    } else if (newThere) {
        *m_reason = QStringLiteral("%1 could not be replaced and is missing; the new content is kept as %2. %3")
                        .arg(m_fileName, QFileInfo(tempName).fileName(), reason);
    } else {
        *m_reason = QStringLiteral("%1 could not be replaced and is missing. %2").arg(m_fileName, reason);
    }
    return Recovery::Neither;
}

Step Transaction::create(const QString &target, const QByteArray &bytes)
{
    const QFileInfo info(target);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    Handle temp;
    QString tempName;
    const Step step = writeTemp(folder, info.fileName(), bytes, &temp, &tempName);
    if (step == Step::InPlace)
        return fail(ERROR_ACCESS_DENIED, "creating the file");
    if (step != Step::Done)
        return step;
    if (!temp.close()) {
        const DWORD err = GetLastError();
        sys::deleteFile(wide(tempName).c_str());
        return fail(err, "closing the new file");
    }
    // Without MOVEFILE_REPLACE_EXISTING: never over a file that appeared.
    if (!sys::moveFile(wide(tempName).c_str(), wide(target).c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = GetLastError();
        sys::deleteFile(wide(tempName).c_str());
        return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? Step::Changed : fail(err, "creating the file");
    }
    return Step::Done;
}

Step Transaction::rewriteInPlace(const QString &target, const FileContent &current, const QByteArray &bytes)
{
    Handle h(sys::createFile(wide(target).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!h.valid()) {
        const DWORD err = GetLastError();
        return isMissing(err) ? Step::Changed : fail(err, "opening the file for writing");
    }
    FileIdentity id;
    if (!identify(h.get(), &id, nullptr))
        return fail(GetLastError(), "checking the file");
    if (id != current.identity)
        return Step::Changed;

    const QByteArray &old = current.bytes;
    const qsizetype common = std::mismatch(old.begin(), old.begin() + std::min(old.size(), bytes.size()),
                                           bytes.begin()).first - old.begin();
    QString reason;
    bool ok = writeAll(h.get(), bytes.constData() + common, bytes.size() - common, common, &reason);
    if (ok && bytes.size() < old.size() && !setSize(h.get(), bytes.size())) {
        reason = systemErrorReason(int(GetLastError()), QStringLiteral("truncating the file"));
        ok = false;
    }
    if (ok && !sys::flushFileBuffers(h.get())) {
        reason = systemErrorReason(int(GetLastError()), QStringLiteral("flushing the new content to disk"));
        ok = false;
    }
    if (ok) {
        if (h.close())
            return Step::Done;
        reason = systemErrorReason(int(GetLastError()), QStringLiteral("closing the file"));
        h = Handle(sys::createFile(wide(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    }
    QString ignored;
    const bool restored = h.valid() && writeAll(h.get(), old.constData() + common, old.size() - common, common, &ignored)
                       && setSize(h.get(), old.size()) && sys::flushFileBuffers(h.get()) && h.close();
    if (restored)
        return failWith(reason);
    return failWith(reason + QStringLiteral(" %1 was being written in place and could not be restored; "
                                            "it may be damaged.").arg(m_fileName));
}

UpdateResult Transaction::run()
{
    int changed = 0;
    for (int reopened = 0; reopened < MaxReopenAttempts; ++reopened) {
        const std::wstring path = wide(m_path);
        bool missing = false;
        Handle file = openForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, m_reason, &missing);
        if (!file.valid() && !missing)
            return UpdateResult::Failed;
        QString target = QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath());
        if (missing) {
            // A name that exists but leads nowhere is a dangling link.
            if (sys::getFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
                *m_reason = QStringLiteral("%1 is a symbolic link to a file that does not exist; "
                                           "no file is created through it.").arg(m_fileName);
                return UpdateResult::Failed;
            }
            const QString folder = QFileInfo(target).absolutePath();
            if (!QFileInfo(folder).isDir()) {
                *m_reason = QStringLiteral("The folder does not exist.");
                return UpdateResult::Failed;
            }
        } else {
            if (lock(file.get()) != Step::Done)
                return UpdateResult::Failed;
            // Work on the link's final target, and make sure the lock is on
            // the file that has the name now.
            QString resolved = finalPath(file.get());
            if (resolved.startsWith(QLatin1String("\\\\?\\UNC\\")))
                resolved = QLatin1String("\\\\") + resolved.mid(8);
            else if (resolved.startsWith(QLatin1String("\\\\?\\")))
                resolved = resolved.mid(4);
            if (!resolved.isEmpty())
                target = resolved;
            bool gone = false;
            QString ignored;
            Handle now = openForReading(wide(target), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &ignored, &gone);
            FileIdentity a, b;
            if (!now.valid() || !identify(now.get(), &a, nullptr) || !identify(file.get(), &b, nullptr)
                || a.device != b.device || a.inode != b.inode)
                continue;
            removeStaleTemps(QFileInfo(target).absolutePath().replace(QLatin1Char('/'), QLatin1Char('\\')),
                             QFileInfo(target).fileName());
        }

        FileContent current;
        DWORD links = 1;
        if (file.valid() && !readIdentified(file.get(), MaxConfigFileSize, &current, &links, m_fileName, m_reason))
            return UpdateResult::Failed;
        const std::optional<QByteArray> wanted = m_update(current);
        if (!wanted || (current.identity.exists && *wanted == current.bytes))
            return UpdateResult::Unchanged;
        if (wanted->size() > MaxConfigFileSize) {
            *m_reason = QStringLiteral("The new content would be larger than %1 GiB.").arg(MaxConfigFileSize >> 30);
            return UpdateResult::Failed;
        }

        Step step;
        DWORD attributes = 0;
        if (!current.identity.exists) {
            step = create(target, *wanted);
        } else if (attributes = sys::getFileAttributes(wide(target).c_str()); attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD err = GetLastError();
            step = isMissing(err) ? Step::Changed : fail(err, "checking the file");
        } else if (attributes & FILE_ATTRIBUTE_READONLY) {
            step = failWith(readOnlyReason(m_fileName));
        } else {
            step = links > 1 ? Step::InPlace : replace(target, current, *wanted);
            if (step == Step::InPlace)
                step = rewriteInPlace(target, current, *wanted);
        }
        switch (step) {
        case Step::Done:
            return UpdateResult::Written;
        case Step::Changed:
            if (++changed >= MaxChangedAttempts) {
                *m_reason = changedRepeatedlyReason(m_fileName);
                return UpdateResult::Failed;
            }
            continue;
        case Step::Failed:
        case Step::InPlace:
            return UpdateResult::Failed;
        }
    }
    *m_reason = changedRepeatedlyReason(m_fileName);
    return UpdateResult::Failed;
}

} // namespace

bool readWholeFileImpl(const QString &path, FileContent *out, QString *reason, qint64 maxSize)
{
    bool missing = false;
    Handle h = openForReading(wide(path), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, reason, &missing);
    if (!h.valid())
        return missing;
    return readIdentified(h.get(), maxSize, out, nullptr, displayName(path), reason);
}

UpdateResult updateFileImpl(const QString &path, const FileUpdate &update, QString *reason)
{
    return Transaction(path, update, reason).run();
}

} // namespace forge::detail

#endif // Q_OS_WIN
