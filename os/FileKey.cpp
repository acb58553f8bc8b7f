/*
 * Tells whether two paths lead to one file by comparing volume and index instead of text. noteLink
 * looks at the path itself, while identify follows it to the file; the fileKeyOf overloads combine
 * these answers. sameLocation compares cleaned absolute paths only when neither side could be
 * identified. Nothing is cached, so a key describes the disk only as it was when asked.
 */
#include "os/FileKey.h"
#include "os/WindowsPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace forge {

namespace {

// Each system's two questions: whether the path itself is a symbolic link
// (and to what), and the volume and index of the file it names.
#ifdef Q_OS_WIN

void noteLink(const QString &path, FileKey *key)
{
    const DWORD attributes = GetFileAttributesW(windowsFilePath(path).toStdWString().c_str());
    // symLinkTarget gives empty text for a reparse point Qt does not count as a link, so isLink
    // can be true with no target.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        key->isLink = true;
        key->linkTarget = QFileInfo(path).symLinkTarget();
    }
}

bool identify(const QString &path, FileKey *key)
{
    // Backup semantics lets folders be opened too, and sharing everything keeps this brief query
    // from blocking other programs. Without the open-reparse-point flag, links are followed.
    HANDLE h = CreateFileW(windowsFilePath(path).toStdWString().c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info);
    if (known) {
        key->volume = info.dwVolumeSerialNumber;
        // High half 1 and low half 2 give 0x100000002; widening first keeps the shift from losing
        // the high half.
        key->index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(h);
    return known;
}

#else

void noteLink(const QString &path, FileKey *key)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        key->isLink = true;
        QByteArray target(4096, '\0');
        // readlink adds no terminating zero, so its count sets the target's length.
        const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (n >= 0)
            key->linkTarget = QFile::decodeName(target.left(n));
    }
}

bool identify(const QString &path, FileKey *key)
{
    struct stat st;
    // stat follows links, so a dangling link yields exists false although noteLink set isLink.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    key->volume = quint64(st.st_dev);
    key->index = quint64(st.st_ino);
    return true;
}

#endif

} // namespace

FileKey fileKeyOf(const QString &path, quint64 volume, quint64 index)
{
    FileKey key;
    if (path.isEmpty())
        return key;
    noteLink(path, &key);
    key.exists = true;
    key.volume = volume;
    key.index = index;
    return key;
}

FileKey fileKeyOf(const QString &path)
{
    FileKey key;
    if (path.isEmpty())
        return key;
    noteLink(path, &key);
    key.exists = identify(path, &key);
    return key;
}

bool sameFile(const FileKey &a, const FileKey &b)
{
    // Two missing files both carry volume 0 and index 0; without the exists checks they would
    // count as the same file.
    return a.exists && b.exists && a.volume == b.volume && a.index == b.index;
}

bool sameLocation(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    if (a.isEmpty() || b.isEmpty())
        return false;
    const FileKey ka = fileKeyOf(a), kb = fileKeyOf(b);
    // When just one side exists, sameFile returns false, and the names are not compared.
    if (ka.exists || kb.exists)
        return sameFile(ka, kb);
    // Cleaning works on the text alone: "/a/x/../b" and "/a/b" match here.
    const QString ca = QDir::cleanPath(QFileInfo(a).absoluteFilePath());
    const QString cb = QDir::cleanPath(QFileInfo(b).absoluteFilePath());
#ifdef Q_OS_WIN
    return ca.compare(cb, Qt::CaseInsensitive) == 0;
#else
    return ca == cb;
#endif
}

bool nameIsExact(const QString &path)
{
    return !path.contains(QChar::ReplacementCharacter);
}

} // namespace forge
