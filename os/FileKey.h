#pragma once

#include <QString>
#include <QtGlobal>

namespace forge {

// What a path names, as far as telling one file from another goes: the file
// (after following links) by volume and index (device and inode on POSIX,
// volume serial number and file index on Windows), and whether the path
// itself is a symbolic link, and to what.
struct FileKey
{
    bool exists = false;
    quint64 volume = 0;
    quint64 index = 0;
    bool isLink = false; // the path's last component is a symbolic link (or reparse point)
    QString linkTarget;  // its target as stored, when isLink
};

FileKey fileKeyOf(const QString &path);
// The key of the file just read through `path` (its volume and index as the
// read took them): only whether the path is a link is asked of the system.
FileKey fileKeyOf(const QString &path, quint64 volume, quint64 index);

// Whether two keys name the same existing file.
bool sameFile(const FileKey &a, const FileKey &b);

// Whether two locations name the same file: the same existing file, or, for
// names of files that do not exist, the same absolute clean path (compared
// without regard to letter case on Windows).
bool sameLocation(const QString &a, const QString &b);

// Whether a path's name can be handed to the system exactly as shown: false
// when it holds characters that decoding the system's bytes could not
// represent (U+FFFD), so that a save would land under another name.
bool nameIsExact(const QString &path);

} // namespace forge
