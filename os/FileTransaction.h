#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <optional>

namespace forge {

// What identifies the version of a file that was read. Two reads of an
// unchanged file give equal identities; a replacement (a new inode), an
// append or a rewrite gives a different one.
struct FileIdentity
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// A file's bytes and the identity of the version they were read from.
struct FileContent
{
    QByteArray bytes;
    FileIdentity identity;
};

// Files larger than this are neither read nor saved.
inline constexpr qint64 MaxConfigFileSize = qint64(1) << 30; // 1 GiB

// Sees a file's bytes while they are read, a stretch at a time: its first
// `filled` bytes are at `data`, `expected` is the size the file had when the
// read started. Called with filled 0 whenever a read starts (again, when the
// file changed during the last one). The bytes a successful read returns are
// the ones last seen.
using ReadObserver = std::function<void(const char *data, qsizetype filled, qsizetype expected)>;

// Reads a file whole (a symbolic link is followed by the system, under its
// own rules). No lock is taken unless a crash left something to put back (a
// rollback journal of an in-place write, a missing file beside a kept
// version): that is done first, under the file's lock. Reading never waits
// for a save otherwise, and a save never leaves a half-written Config.txt to
// be read. When putting back fails, returns false saying why.
//  - A missing file (the system says ENOENT, also for a dangling link) is no
//    error: returns true with identity.exists false and no bytes.
//  - Any other error, a path that is not a regular file (a folder, a FIFO, a
//    device: none of them is ever opened), a file larger than maxSize, or one
//    that does not fit in memory: returns false, *error (when given) says why
//    in one short sentence.
//  - `seen`, when given, sees the bytes as they arrive (see ReadObserver).
bool readWholeFile(const QString &path, FileContent *out, QString *error = nullptr,
                   qint64 maxSize = MaxConfigFileSize, const ReadObserver &seen = {});

// Given the file's current content (identity.exists false and no bytes when
// it is missing), the bytes it should hold; std::nullopt when there is
// nothing to change. It may be called more than once in one save: again with
// the new content when the file changed on disk during the save. It may throw
// forge::AppError to abort the save: nothing is written and the exception
// reaches updateFile's caller.
using FileUpdate = std::function<std::optional<QByteArray>(const FileContent &current)>;

enum class UpdateResult {
    Written,   // the file now holds the new bytes, synced to disk
    Unchanged, // update asked for no change (or for the same bytes): nothing was written
    Failed,    // *error says why; the file is as it was and no temporary file is left
};

// Saves a file as one transaction:
//  - other Forgebench processes saving the same file wait for this one (an
//    advisory lock on the file itself, so no lock file is left; a save gives
//    up after waiting 30 seconds; where the file system has no locks, the
//    identity check below still keeps changes from being lost); where the
//    system tells, another program that has the file open for writing
//    without a lock is waited for briefly, then the save is refused;
//  - the file is read once; update gives the new bytes; they are written to a
//    temporary file in the same folder (".<name>.forgebench-XXXXXX"), synced,
//    and renamed over the file after checking that the file is still the one
//    read (when it changed, update runs again on the new content, a bounded
//    number of times); the folder is then synced. A crash at any moment leaves
//    the old file or the new one, whole. A temporary file a crash left behind
//    is removed by the next save while the file exists; a kept version
//    (".<name>.forgebench-old-XXXXXX") never is, and the newest takes the
//    name back when the file is missing.
//  - the file keeps its mode, owner, group, ACL and extended attributes. When
//    a replacement could not keep them (the file belongs to another user and
//    the saver is not root, changing the owner or copying an attribute fails,
//    the file has more than one hard link, the folder is not writable), the
//    file is rewritten in place instead, after its old bytes went to a
//    rollback journal, synced: what a crash during the write tears, the next
//    load or save puts back.
//  - a symbolic link, the file's or a folder's on the way, is followed only
//    when it belongs to the saver, to root or to the owner of what it leads
//    to; a file is never created through a dangling link. A missing file is
//    created, but never over a file that appears meanwhile.
//  - a file whose write permission bits are all clear is never written, also
//    not by root (when update asks for no change, that is no failure).
// Returns Failed with *error (when given) set to a short reason when any of
// these steps fails.
UpdateResult updateFile(const QString &path, const FileUpdate &update, QString *error = nullptr);

// For a save run on a worker thread while a window waits for it.
struct UpdateOptions
{
    // Set (from any thread) to give up waiting for a lock or for another
    // program: the save then fails with a reason that says it was cancelled.
    const std::atomic<bool> *cancel = nullptr;
    // Called on the saving thread when the save starts waiting for a lock or
    // for another program, with a sentence that says for what (again when
    // that changes).
    std::function<void(const QString &why)> waiting;
};
UpdateResult updateFile(const QString &path, const FileUpdate &update, QString *error, const UpdateOptions &options);

} // namespace forge
