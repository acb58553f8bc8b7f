#pragma once

// Paths for POSIX calls made by tests. POSIX only.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace forge::test {

// A path as the system's calls take it.
inline QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// lstat() of a path: the link itself, not what it leads to. All zero (st_ino
// 0) when the path cannot be examined.
inline struct stat statOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(native(path).constData(), &st) != 0)
        st = {};
    return st;
}

} // namespace forge::test
