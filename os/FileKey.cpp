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

#ifdef Q_OS_WIN

namespace {

void noteLink(const QString &path, const std::wstring &native, FileKey *key)
{
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        key->isLink = true;
        key->linkTarget = QFileInfo(path).symLinkTarget();
    }
}

} // namespace

FileKey fileKeyOf(const QString &path, quint64 volume, quint64 index)
{
    FileKey key;
    if (path.isEmpty())
        return key;
    noteLink(path, windowsFilePath(path).toStdWString(), &key);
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
    const std::wstring native = windowsFilePath(path).toStdWString();
    noteLink(path, native, &key);
    HANDLE h = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return key;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
        key.exists = true;
        key.volume = info.dwVolumeSerialNumber;
        key.index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(h);
    return key;
}

#else

namespace {

void noteLink(const QByteArray &native, FileKey *key)
{
    struct stat st;
    if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        key->isLink = true;
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (n >= 0)
            key->linkTarget = QFile::decodeName(target.left(n));
    }
}

} // namespace

FileKey fileKeyOf(const QString &path, quint64 volume, quint64 index)
{
    FileKey key;
    if (path.isEmpty())
        return key;
    noteLink(QFile::encodeName(path), &key);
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
    const QByteArray native = QFile::encodeName(path);
    noteLink(native, &key);
    struct stat st;
    if (::stat(native.constData(), &st) == 0) {
        key.exists = true;
        key.volume = quint64(st.st_dev);
        key.index = quint64(st.st_ino);
    }
    return key;
}

#endif

bool sameFile(const FileKey &a, const FileKey &b)
{
    return a.exists && b.exists && a.volume == b.volume && a.index == b.index;
}

bool sameLocation(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    if (a.isEmpty() || b.isEmpty())
        return false;
    const FileKey ka = fileKeyOf(a), kb = fileKeyOf(b);
    if (ka.exists || kb.exists)
        return sameFile(ka, kb);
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
