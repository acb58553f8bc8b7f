#pragma once

// The save transaction in two layers. FileTransactionProtocol.cpp holds the
// rules, once for every system: the order of the steps, when a file is
// written in place, the identity checks, the retries of transient errors,
// what happens to the old file, and every message. Below it, one small set of
// primitives per system (FileTransactionPosix.cpp, FileTransactionWindows.cpp)
// opens, locks, reads, writes and swaps files and says what the system
// answered, and decides nothing.

#include "os/FileTransaction.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace forge::detail {

// How often a save starts over because the file changed on disk under it
// before it gives up, and how long it waits for another save of the file.
inline constexpr int MaxChangedAttempts = 8;
inline constexpr int MaxReopenAttempts = 100;
inline constexpr int LockWaitMs = 30000;
// How long a save waits for another program that has the file open for
// writing without a lock before it refuses.
inline constexpr int WriterWaitMs = 2000;
// How long a transient error (an interrupted call, a file another program
// holds open for a moment) is retried before it counts.
inline constexpr int TransientRetryMs = 2000;

// The system-specific halves. Argument checks, out-of-memory handling and
// the size limit are done by the callers in FileTransaction.cpp.
bool readWholeFileImpl(const QString &path, FileContent *out, QString *reason, qint64 maxSize,
                       const ReadObserver &seen);
UpdateResult updateFileImpl(const QString &path, const FileUpdate &update, QString *reason,
                            const UpdateOptions &options);
// What every reader of a file calls first: puts back what a crash left, under
// the file's lock (a torn in-place write from its rollback journal; a missing
// file from its newest kept version). Cheap when there is nothing to do. False,
// with the reason, when something had to be put back and could not be.
// When `located` is given and the file needed nothing put back, it gets the
// file as the check opened it, and *facts what the check found, so that a
// read can go on from there.
struct FileFacts;
class OpenFile;
bool recoverBeforeReading(const QString &path, QString *reason, std::unique_ptr<OpenFile> *located = nullptr,
                          FileFacts *facts = nullptr);

// One short sentence for a failed system call: `err` is an errno value on
// POSIX systems, a GetLastError() value on Windows; `action` completes
// "... while <action>", e.g. "writing the new content".
QString systemErrorReason(int err, const QString &action);

// Ready-made reasons.
QString notRegularFileReason(bool isFolder);
QString tooLargeReason(qint64 maxSize);
QString outOfMemoryReason();
QString changedRepeatedlyReason(const QString &fileName);
QString readOnlyReason(const QString &fileName);

// The name of the file a path names, for messages ("Config.txt").
QString displayName(const QString &path);

// ---------------------------------------------------------------------------
// The primitives

// A descriptor or handle, closed when it goes out of scope. Traits give its
// Type, the invalid() value, isValid(t) and close(t) (true when closing went
// well). Only what cannot lose data on closing (read-only files, folders, a
// duplicate kept for a lock) is closed this way; a written file is closed
// with close(), which reports the error.
template<typename Traits>
class Owned
{
public:
    using Type = typename Traits::Type;
    Owned() = default;
    explicit Owned(Type t) : m_t(t) {}
    Owned(Owned &&other) noexcept : m_t(std::exchange(other.m_t, Traits::invalid())) {}
    Owned &operator=(Owned &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_t = std::exchange(other.m_t, Traits::invalid());
        }
        return *this;
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() { reset(); }

    Type get() const { return m_t; }
    bool valid() const { return Traits::isValid(m_t); }
    void reset()
    {
        if (valid())
            Traits::close(m_t);
        m_t = Traits::invalid();
    }
    // Closes and reports whether that went well.
    bool close() { return Traits::close(std::exchange(m_t, Traits::invalid())); }
    Type release() { return std::exchange(m_t, Traits::invalid()); }

private:
    Type m_t = Traits::invalid();
};

// What the system answered: an errno value on POSIX systems, a
// GetLastError() value on Windows; 0 is success.
using SysError = int;

// How the system's answers are classed. Each system defines these.
bool isTransient(SysError err); // worth asking again in a moment
bool isGone(SysError err);      // the name leads to no file (any more)
bool isDenied(SysError err);    // the saver may not do this here
bool isTaken(SysError err);     // the name is taken by another file
bool isPinned(SysError err);    // the name cannot be moved: a mount point (a bind-mounted file)

// What the protocol needs to know about an open file.
struct FileFacts
{
    FileIdentity identity;
    bool regular = true;
    bool folder = false;
    quint64 links = 1;
    bool readOnly = false;      // no one may write it (mode bits, read-only attribute)
    bool ownerKeepable = true;  // a new file can be given this file's owner
};

// An open file.
class OpenFile
{
public:
    virtual ~OpenFile() = default;
    virtual SysError facts(FileFacts *out) = 0;
    // Moves at most `size` bytes at `offset`; *done 0 at the end of the file.
    virtual SysError readAt(char *data, qint64 size, qint64 offset, qint64 *done) = 0;
    virtual SysError writeAt(const char *data, qint64 size, qint64 offset, qint64 *done) = 0;
    // Reserves disk space for the first `size` bytes without changing the
    // size; 0 where the system cannot.
    virtual SysError reserve(qint64 size) = 0;
    virtual SysError truncate(qint64 size) = 0;
    // Flushes data and metadata to stable storage.
    virtual SysError sync() = 0;
    // Closes the file and reports whether that went well; it is closed in
    // any case.
    virtual SysError close() = 0;
    virtual bool isOpen() const = 0;
};

// Where a path leads.
struct Location
{
    enum Kind {
        File,         // an existing regular file
        Missing,      // no file; it can be created
        NoFolder,     // the folder does not exist
        DanglingLink, // a symbolic link to nothing
        SharedLink,   // a link of neither the saver, root nor its target's owner
        NotRegular,   // a FIFO, a device, ...
        Folder,       // a folder
        Replaced,     // (reading) the name moved to another file meanwhile: look again
        Failed,       // `error` while `action`
    };
    Location(Kind k = Failed, SysError e = 0, const char *a = "") : kind(k), error(e), action(a) {}
    Kind kind;
    SysError error;
    const char *action;
    // SharedLink: the link's name, whether it leads to a folder, and the
    // users the link and its target belong to.
    QString linkName;
    bool linkToFolder = false;
    QString linkOwner;
    QString targetOwner;
};

enum class LockState { Locked, Busy, NoLocks, Failed };

// Whether a process other than the saver holds the file open for writing.
enum class Writers { None, Present, Unknown };

// What swapping the new file in did.
struct SwapOutcome
{
    enum Kind {
        Swapped,  // the new file has the name; the old one has the backup name
        Renamed,  // the new file has the name; the old one is gone
        Gone,     // the file was gone: nothing moved
        NotMoved, // `error`: nothing moved, the new file still waits
        PutBack,  // `error`: the old file is back under its name, the new one gone
        OldKept,  // `error`: the name is empty; the old file is kept as keptName
        NewKept,  // `error`: the name is empty; the new file is kept as keptName
        Lost,     // `error`: the name is empty and neither file could be kept
    };
    SwapOutcome(Kind k = NotMoved, SysError e = 0, QString kept = {}) : kind(k), error(e), keptName(std::move(kept)) {}
    Kind kind;
    SysError error;
    QString keptName;
};

// What giving the new file the old one's owner, attributes and mode did.
struct KeepOutcome
{
    enum Kind { Kept, CannotKeep, Failed };
    KeepOutcome(Kind k = Kept, SysError e = 0, const char *a = "") : kind(k), error(e), action(a) {}
    Kind kind;
    SysError error;
    const char *action;
};

// Where the rollback journal of a file written in place is kept: beside the
// file (".Config.txt.forgebench-journal"), or, where its folder takes no new
// file, in the user's state folder under a name made of the file's identity.
enum class JournalPlace { Folder, State };

// A version of the file kept beside it under a name no clean-up removes
// (".Config.txt.forgebench-old-XXXXXX"): the old file a replacement that did
// not finish left, or one a failed save named in its message.
struct KeptVersion
{
    QString name;
    qint64 mtimeNs = 0;
};

// One save of one file on this system. The protocol calls these in order;
// the object keeps the folder, the name, the temporary file and the backup.
class SaveSystem
{
public:
    virtual ~SaveSystem() = default;

    // Finds the file, following symbolic links where they may be followed.
    virtual Location locate() = 0;
    // Opens the located file for reading, without following a link.
    virtual SysError openFile(std::unique_ptr<OpenFile> *file) = 0;
    // One attempt at the lock that keeps other saves out.
    virtual LockState tryLock(OpenFile &file, SysError *err) = 0;
    // Who holds a lock on the file, in words; whether anyone does. Empty and
    // false where the system does not tell.
    virtual SysError lockHolder(OpenFile &file, bool *held, QString *who)
    {
        Q_UNUSED(file)
        *held = false;
        who->clear();
        return 0;
    }
    // Whether another process has the file open for writing, asked while the
    // saver itself holds no descriptor of it open for writing.
    virtual SysError otherWriters(OpenFile &file, Writers *out)
    {
        Q_UNUSED(file)
        *out = Writers::Unknown;
        return 0;
    }
    // Another process that has the file open for writing, in words; empty
    // where the system does not tell.
    virtual QString writer(OpenFile &file)
    {
        Q_UNUSED(file)
        return {};
    }
    // Whether the open file is the one the name leads to now.
    virtual SysError isStillNamed(OpenFile &file, bool *same) = 0;
    // Removes temporary files earlier saves left behind (best effort).
    virtual void removeStaleTemps() = 0;

    // A new temporary file beside the file, open for writing; for a new file
    // with the mode a new file gets, else private to the saver.
    virtual SysError createTemp(bool forNewFile, OpenFile **temp) = 0;
    // Gives the temporary file what the old one has (owner, attributes).
    virtual KeepOutcome keepAttributes(OpenFile &from, OpenFile &temp) = 0;
    // The identity of the file the name leads to now.
    virtual SysError namedIdentity(FileIdentity *id) = 0;
    // Puts the closed temporary file in the old file's place.
    virtual SwapOutcome swap() = 0;
    // The identity of the old file under its backup name, after Swapped.
    virtual SysError backupIdentity(FileIdentity *id) = 0;
    // Undoes a swap: the old file gets its name back.
    virtual SysError swapBack() = 0;
    // The name of the backup or the temporary file, for messages.
    virtual QString backupName() const = 0;
    // Makes the new name durable.
    virtual SysError syncFolder() = 0;
    // Removes the old file's backup name.
    virtual SysError removeBackup() = 0;
    // Keeps what the backup name holds when the save ends, under a kept
    // version's name where it can be given one; returns the name it keeps.
    virtual QString keepBackup() = 0;
    // Removes the temporary file, open or closed, if it still has its name.
    virtual void discardTemp() = 0;
    // Gives the closed temporary file the name, never over a file.
    virtual SysError placeNew() = 0;
    // Removes a new file placed by placeNew, if it is still the one placed.
    virtual SysError unplaceNew() = 0;
    // Opens the located file for writing in place.
    virtual SysError openForWriting(std::unique_ptr<OpenFile> *file) = 0;

    // The rollback journal of the located file, whose identity is `id`.
    // Created empty for writing, private to the saver, replacing an earlier
    // one of the same name.
    virtual SysError createJournal(JournalPlace place, const FileIdentity &id, std::unique_ptr<OpenFile> *journal) = 0;
    // Opens an existing journal for reading: an isGone() error when there is
    // none, or when it belongs neither to the saver nor to the file's owner
    // (nobody else may dictate the file's bytes).
    virtual SysError openJournal(JournalPlace place, const FileIdentity &id, std::unique_ptr<OpenFile> *journal) = 0;
    virtual SysError removeJournal(JournalPlace place, const FileIdentity &id) = 0;
    // Makes the journal's creation or removal durable.
    virtual SysError syncJournalFolder(JournalPlace place) = 0;
    // Where the journal is, for messages.
    virtual QString journalName(JournalPlace place, const FileIdentity &id) const = 0;

    // The kept versions beside the located file.
    virtual SysError listKept(std::vector<KeptVersion> *kept) = 0;
    // Opens a kept version for reading.
    virtual SysError openKept(const QString &name, std::unique_ptr<OpenFile> *file) = 0;
    // Gives a kept version the file's name, never over a file.
    virtual SysError restoreKept(const QString &name) = 0;
};

std::unique_ptr<SaveSystem> makeSaveSystem(const QString &path);

// Opens a file to be read, following links under the system's own rules; a
// folder, FIFO or device is never opened.
Location openForReading(const QString &path, std::unique_ptr<OpenFile> *file);

} // namespace forge::detail
