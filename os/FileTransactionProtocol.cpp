// The save transaction's rules, the same on every system, over the primitives
// of FileTransactionDetail.h.

#include "os/FileTransactionDetail.h"
#include "os/RollbackJournal.h"
#include "format/LargeBuffer.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <thread>

namespace forge::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Runs `call` again while what it returns says the system answered with a
// transient error, backing off from 1 ms to 100 ms, for about two seconds.
// `errorOf` gives the error of a result.
template<typename Call, typename ErrorOf>
auto retried(Call call, ErrorOf errorOf)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(TransientRetryMs);
    int pauseMs = 1;
    for (;;) {
        auto result = call();
        if (!isTransient(errorOf(result)) || Clock::now() >= deadline)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        pauseMs = std::min(pauseMs * 2, 100);
    }
}

template<typename Call>
SysError retried(Call call)
{
    return retried(call, [](SysError err) { return err; });
}

enum class Step {
    Done,    // the step succeeded
    Failed,  // the save fails; the reason is set
    Changed, // the file changed under the save: start over
    InPlace, // a replacement cannot keep what the file is: write it in place
};

// The bytes a read observer is shown at a time: they are still in the cache
// when it looks at them.
constexpr qint64 ReadStretch = qint64(256) << 10;

// Reads an open file from its start to its end, with the identity of the
// version read: the identity before and after the read must agree, and the
// bytes must be as many as its size (else the file changed during the read,
// and it is read again). With `seen`, the file is read in stretches of
// ReadStretch bytes, each shown to it as it arrives; `known`, when given, is
// what a look at the open file found just before.
bool readIdentified(OpenFile &file, qint64 maxSize, FileContent *out, FileFacts *facts, const QString &fileName,
                    QString *reason, const ReadObserver *seen = nullptr, const FileFacts *known = nullptr)
{
    const auto failed = [&](SysError err) {
        *reason = systemErrorReason(err, QStringLiteral("reading the file"));
        return false;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        FileFacts before;
        if (attempt == 0 && known)
            before = *known;
        else if (const SysError err = retried([&] { return file.facts(&before); }))
            return failed(err);
        if (before.identity.size > maxSize) {
            *reason = tooLargeReason(maxSize);
            return false;
        }
        QByteArray bytes;
        // One byte more than the size, so that growth is seen without a
        // reallocation in the common case.
        bytes.resize(qsizetype(before.identity.size) + 1);
        preferHugePages(bytes);
        qint64 filled = 0;
        if (seen)
            (*seen)(bytes.constData(), 0, qsizetype(before.identity.size));
        for (;;) {
            if (filled == bytes.size()) {
                if (filled > maxSize) {
                    *reason = tooLargeReason(maxSize);
                    return false;
                }
                bytes.resize(qsizetype(std::min<qint64>(std::max<qint64>(filled * 2, 65536), maxSize + 1)));
            }
            qint64 got = 0;
            const qint64 want = std::min<qint64>(bytes.size() - filled, seen ? ReadStretch : qint64(1) << 30);
            if (const SysError err = retried([&] { return file.readAt(bytes.data() + filled, want, filled, &got); }))
                return failed(err);
            if (got == 0)
                break;
            filled += got;
            if (seen)
                (*seen)(bytes.constData(), qsizetype(filled), qsizetype(before.identity.size));
        }
        if (filled > maxSize) {
            *reason = tooLargeReason(maxSize);
            return false;
        }
        bytes.truncate(qsizetype(filled));
        FileFacts after;
        if (const SysError err = retried([&] { return file.facts(&after); }))
            return failed(err);
        if (before.identity == after.identity && filled == after.identity.size) {
            out->bytes = std::move(bytes);
            out->identity = after.identity;
            if (facts)
                *facts = after;
            return true;
        }
    }
    *reason = QStringLiteral("%1 kept changing while it was read.").arg(fileName);
    return false;
}

// Writes all of `size` bytes at `offset`, going on after partial writes. A
// write that moves nothing is a failure too.
bool writeAll(OpenFile &file, const char *data, qint64 size, qint64 offset, QString *reason,
              const char *action = "writing the new content")
{
    for (qint64 done = 0; done < size;) {
        const qint64 chunk = std::min<qint64>(size - done, qint64(1) << 30);
        qint64 n = 0;
        if (const SysError err = retried([&] { return file.writeAt(data + done, chunk, offset + done, &n); })) {
            *reason = systemErrorReason(err, QString::fromLatin1(action));
            return false;
        }
        if (n == 0) {
            *reason = QStringLiteral("The system stopped accepting data while %1; the disk may be full.")
                          .arg(QString::fromLatin1(action));
            return false;
        }
        done += n;
    }
    return true;
}

// The old file under its backup name must be the version that was read.
// (The change time is left out: the swap itself may change it.)
bool sameVersion(const FileIdentity &a, const FileIdentity &b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size
        && a.mtimeNs == b.mtimeNs;
}

class Transaction
{
public:
    Transaction(const QString &path, const FileUpdate &update, QString *reason, const UpdateOptions &options)
        : m_fileName(displayName(path)), m_update(update), m_reason(reason), m_options(options),
          m_sys(makeSaveSystem(path))
    {
    }

    UpdateResult run();
    // Before a load: puts back what a crash left (a torn in-place write, a
    // missing file beside a kept version). False, with the reason, when that
    // was needed and failed. With nothing to put back, the file as opened to
    // check it goes to *located, when given (see recoverBeforeReading).
    bool recover(std::unique_ptr<OpenFile> *located = nullptr, FileFacts *locatedFacts = nullptr);

private:
    Step fail(SysError err, const char *action)
    {
        *m_reason = systemErrorReason(err, QString::fromLatin1(action));
        return Step::Failed;
    }
    Step failWith(const QString &reason)
    {
        *m_reason = reason;
        return Step::Failed;
    }

    Step located(const Location &where);
    Step lock(OpenFile &file);
    Step replace(OpenFile &file, const FileContent &current, const QByteArray &bytes);
    Step create(const QByteArray &bytes);
    Step rewriteInPlace(const FileContent &current, const QByteArray &bytes);
    // Writes and syncs the rollback journal of an in-place write: beside the
    // file, else in the user's state folder; *place says where it went.
    Step writeJournal(const RollbackJournal &journal, const FileIdentity &id, JournalPlace *place);
    void dropJournal(JournalPlace place, const FileIdentity &id);
    // Whether the file has a journal of an unfinished in-place write.
    bool hasJournal(const FileIdentity &id);
    // Puts the old bytes back where the journal of an in-place write that
    // did not finish says so; `file` is open and locked.
    Step recoverJournal(OpenFile &file);
    // With the file missing, gives the newest kept version its name
    // (Step::Changed: look again), or refuses naming it; Step::Done when
    // there is none.
    Step restoreKept();
    // Writes and syncs a new temporary file; Step::InPlace when the folder
    // does not allow one.
    Step writeTemp(bool forNewFile, const QByteArray &bytes, OpenFile *from, OpenFile **temp);

    const QString m_fileName;
    const FileUpdate &m_update;
    QString *m_reason;
    const UpdateOptions &m_options;
    std::unique_ptr<SaveSystem> m_sys;
    SysError m_denied = 0; // what refused a temporary file
};

// The reason for a location that is no file to save; Step::Done for a file
// or a missing one.
Step Transaction::located(const Location &where)
{
    switch (where.kind) {
    case Location::File:
    case Location::Missing:
        return Step::Done;
    case Location::NoFolder:
        return failWith(QStringLiteral("The folder does not exist."));
    case Location::DanglingLink:
        return failWith(QStringLiteral("%1 is a symbolic link to a file that does not exist; "
                                       "no file is created through it.").arg(m_fileName));
    case Location::SharedLink:
        return failWith(QStringLiteral("%1 is a symbolic link of user %2 to a %3 of user %4; a link is "
                                       "followed only when it belongs to you, to root or to the owner of "
                                       "what it leads to. Nothing was saved.")
                            .arg(where.linkName, where.linkOwner,
                                 where.linkToFolder ? QStringLiteral("folder") : QStringLiteral("file"),
                                 where.targetOwner));
    case Location::NotRegular:
    case Location::Folder:
        return failWith(notRegularFileReason(where.kind == Location::Folder));
    case Location::Replaced:
        return Step::Changed;
    case Location::Failed:
        break;
    }
    return fail(where.error, where.action);
}

Step Transaction::lock(OpenFile &file)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(LockWaitMs);
    bool writerSeen = false;
    Clock::time_point writerDeadline = deadline;
    QString told;
    const auto tell = [&](const QString &why) {
        if (why != told && m_options.waiting)
            m_options.waiting(why);
        told = why;
    };
    QString holder;
    bool named = false;
    for (;;) {
        // Another program with the file open for writing and no lock (an
        // editor's or a server's rewrite in place) may be half-way through:
        // what the save would read is torn. It is given a moment, then the
        // save refuses. A save or a program that holds a lock is waited
        // for below instead. Asked before locking, as the lock's descriptor
        // is itself open for writing.
        Writers writers = Writers::Unknown;
        if (const SysError err = retried([&] { return m_sys->otherWriters(file, &writers); }))
            return fail(err, "checking whether another program is writing the file");
        bool held = false;
        if (writers == Writers::Present) {
            if (const SysError err = retried([&] { return m_sys->lockHolder(file, &held, nullptr); }))
                return fail(err, "checking the file's lock");
        }
        if (writers == Writers::Present && !held) {
            if (!writerSeen) {
                writerSeen = true;
                writerDeadline = Clock::now() + std::chrono::milliseconds(WriterWaitMs);
                const QString who = m_sys->writer(file);
                tell(QStringLiteral("Waiting for %1 to finish writing %2.")
                         .arg(who.isEmpty() ? QStringLiteral("another program") : who, m_fileName));
            } else if (Clock::now() >= writerDeadline) {
                const QString who = m_sys->writer(file);
                return failWith(QStringLiteral("%1 has %2 open for writing; nothing was saved. "
                                               "Try again when it has finished.")
                                    .arg(who.isEmpty() ? QStringLiteral("Another program") : who, m_fileName));
            }
        } else {
            writerSeen = false;
            SysError err = 0;
            switch (m_sys->tryLock(file, &err)) {
            case LockState::Locked:
            case LockState::NoLocks: // no locks here: the identity check alone guards the save
                return Step::Done;
            case LockState::Failed:
                if (isTransient(err))
                    break;
                return fail(err, "locking the file");
            case LockState::Busy:
                // The holder, where the system names it; looked up once.
                if (!named) {
                    named = true;
                    if (m_sys->lockHolder(file, &held, &holder) != 0)
                        holder.clear();
                }
                tell(holder.isEmpty()
                         ? QStringLiteral("Waiting for the lock on %1 to be released.").arg(m_fileName)
                         : QStringLiteral("Waiting for %1 to release its lock on %2.").arg(holder, m_fileName));
                break;
            }
            if (Clock::now() >= deadline) {
                return failWith(holder.isEmpty()
                                    ? QStringLiteral("%1 stayed locked for %2 seconds; nothing was saved. "
                                                     "Try again later.").arg(m_fileName).arg(LockWaitMs / 1000)
                                    : QStringLiteral("%1 stayed locked by %2 for %3 seconds; nothing was "
                                                     "saved. Try again later.")
                                          .arg(m_fileName, holder).arg(LockWaitMs / 1000));
            }
        }
        if (m_options.cancel && m_options.cancel->load())
            return failWith(QStringLiteral("The save of %1 was cancelled while it waited.").arg(m_fileName));
        std::this_thread::sleep_for(std::chrono::milliseconds(writerSeen ? 20 : 5));
    }
}

Step Transaction::writeTemp(bool forNewFile, const QByteArray &bytes, OpenFile *from, OpenFile **temp)
{
    const SysError err = retried([&] { return m_sys->createTemp(forNewFile, temp); });
    if (err) {
        if (isDenied(err)) {
            m_denied = err;
            return Step::InPlace;
        }
        if (isTaken(err))
            return failWith(QStringLiteral("No temporary file could be created in the folder."));
        return fail(err, "creating a temporary file");
    }
    OpenFile &t = **temp;
    if (!writeAll(t, bytes.constData(), bytes.size(), 0, m_reason))
        return Step::Failed;
    if (from) {
        const KeepOutcome kept = retried([&] { return m_sys->keepAttributes(*from, t); },
                                         [](const KeepOutcome &k) { return k.error; });
        if (kept.kind == KeepOutcome::CannotKeep)
            return Step::InPlace;
        if (kept.kind == KeepOutcome::Failed)
            return fail(kept.error, kept.action);
    }
    if (const SysError e = retried([&] { return t.sync(); }))
        return fail(e, "flushing the new content to disk");
    return Step::Done;
}

Step Transaction::replace(OpenFile &file, const FileContent &current, const QByteArray &bytes)
{
    struct Cleanup
    {
        SaveSystem &sys;
        ~Cleanup() { sys.discardTemp(); }
    } cleanup{*m_sys};

    OpenFile *temp = nullptr;
    Step step = writeTemp(false, bytes, &file, &temp);
    if (step != Step::Done)
        return step;
    if (const SysError err = temp->close())
        return fail(err, "closing the new file");

    // Still the file that was read? (A quick check; the one after the swap
    // below is the one that counts.)
    FileIdentity now;
    if (const SysError err = retried([&] { return m_sys->namedIdentity(&now); }))
        return isGone(err) ? Step::Changed : fail(err, "checking the file");
    if (now != current.identity)
        return Step::Changed;

    const SwapOutcome swap = retried(
        [&] { return m_sys->swap(); },
        [](const SwapOutcome &s) { return s.kind == SwapOutcome::NotMoved ? s.error : 0; });
    switch (swap.kind) {
    case SwapOutcome::Swapped:
    case SwapOutcome::Renamed:
        break;
    case SwapOutcome::Gone:
        return Step::Changed;
    case SwapOutcome::NotMoved:
        // A folder that refuses the swap, or a file mounted on its name (a
        // container's bind-mounted Config.txt): the file is written in place.
        return isDenied(swap.error) || isPinned(swap.error) ? Step::InPlace : fail(swap.error, "replacing the file");
    case SwapOutcome::PutBack:
        return fail(swap.error, "replacing the file");
    case SwapOutcome::OldKept:
        return failWith(QStringLiteral("%1 could not be replaced, and its old content could not be put back: "
                                       "it is kept as %2. %3")
                            .arg(m_fileName, swap.keptName,
                                 systemErrorReason(swap.error, QStringLiteral("putting the file back"))));
    case SwapOutcome::NewKept:
        return failWith(QStringLiteral("%1 could not be replaced and is missing; the new content is kept as %2. %3")
                            .arg(m_fileName, swap.keptName,
                                 systemErrorReason(swap.error, QStringLiteral("putting the file back"))));
    case SwapOutcome::Lost:
        return failWith(QStringLiteral("%1 could not be replaced and is missing. %2")
                            .arg(m_fileName, systemErrorReason(swap.error, QStringLiteral("putting the file back"))));
    }

    if (swap.kind == SwapOutcome::Swapped) {
        // The backup name now leads to what was the file an instant ago: it
        // must be the version that was read. A change made since the check
        // above (an append, another program's replacement) is put back and
        // the save starts over.
        FileIdentity old;
        const SysError err = retried([&] { return m_sys->backupIdentity(&old); });
        if (err || !sameVersion(old, current.identity)) {
            if (const SysError back = retried([&] { return m_sys->swapBack(); })) {
                // Cannot happen short of a failing disk: the changed file
                // keeps the backup name.
                const QString kept = m_sys->keepBackup();
                return failWith(QStringLiteral("%1 changed during the save, and the changed version could "
                                               "not be put back: it is kept as %2. %3")
                                    .arg(m_fileName, kept,
                                         systemErrorReason(back, QStringLiteral("replacing the file"))));
            }
            return Step::Changed;
        }
    }
    if (const SysError err = retried([&] { return m_sys->syncFolder(); })) {
        const QString reason = systemErrorReason(err, QStringLiteral("flushing the folder to disk"));
        if (swap.kind == SwapOutcome::Swapped && retried([&] { return m_sys->swapBack(); }) == 0)
            return failWith(reason); // the old file is back; the new one goes with the temporary name
        retried([&] { return m_sys->removeBackup(); });
        return failWith(reason + QStringLiteral(" The new content is in place but may be lost in a crash."));
    }
    // The old file is no longer needed; if it cannot be removed now, the
    // next save removes it.
    retried([&] { return m_sys->removeBackup(); });
    return Step::Done;
}

Step Transaction::create(const QByteArray &bytes)
{
    struct Cleanup
    {
        SaveSystem &sys;
        ~Cleanup() { sys.discardTemp(); }
    } cleanup{*m_sys};

    OpenFile *temp = nullptr;
    Step step = writeTemp(true, bytes, nullptr, &temp);
    if (step == Step::InPlace)
        return fail(m_denied, "creating the file");
    if (step != Step::Done)
        return step;
    if (const SysError err = temp->close())
        return fail(err, "closing the new file");
    // Never over a file that appeared in the meantime.
    if (const SysError err = retried([&] { return m_sys->placeNew(); }))
        return isTaken(err) ? Step::Changed : fail(err, "creating the file");
    if (const SysError err = retried([&] { return m_sys->syncFolder(); })) {
        const QString reason = systemErrorReason(err, QStringLiteral("flushing the folder to disk"));
        if (m_sys->unplaceNew() == 0)
            return failWith(reason);
        return failWith(reason + QStringLiteral(" The new file is in place but may be lost in a crash."));
    }
    return Step::Done;
}

// Writes the new bytes into the file itself. Only the part from the first
// differing byte on is written, after the old bytes of that part went to a
// rollback journal, synced: a crash at any moment leaves the old file or the
// new one, or a torn one that the next load or save puts back from the
// journal. When a write fails, the old bytes are put back at once.
Step Transaction::rewriteInPlace(const FileContent &current, const QByteArray &bytes)
{
    std::unique_ptr<OpenFile> file;
    if (const SysError err = retried([&] { return m_sys->openForWriting(&file); }))
        return isGone(err) ? Step::Changed : fail(err, "opening the file for writing");
    FileFacts now;
    if (const SysError err = retried([&] { return file->facts(&now); }))
        return fail(err, "checking the file");
    if (now.identity != current.identity)
        return Step::Changed;

    const QByteArray &old = current.bytes;
    if (bytes.size() > old.size()) {
        if (const SysError err = retried([&] { return file->reserve(bytes.size()); }))
            return fail(err, "reserving disk space"); // nothing written yet
    }

    const qsizetype common = std::mismatch(old.begin(), old.begin() + std::min(old.size(), bytes.size()),
                                           bytes.begin()).first - old.begin();
    JournalPlace place = JournalPlace::Folder;
    if (const Step step = writeJournal(RollbackJournal::forWrite(current, bytes, common), current.identity, &place);
        step != Step::Done)
        return step;

    QString reason;
    bool ok = writeAll(*file, bytes.constData() + common, bytes.size() - common, common, &reason);
    if (ok && bytes.size() < old.size()) {
        if (const SysError err = retried([&] { return file->truncate(bytes.size()); })) {
            reason = systemErrorReason(err, QStringLiteral("truncating the file"));
            ok = false;
        }
    }
    if (ok) {
        if (const SysError err = retried([&] { return file->sync(); })) {
            reason = systemErrorReason(err, QStringLiteral("flushing the new content to disk"));
            ok = false;
        }
    }
    if (ok) {
        const SysError err = file->close();
        if (!err) {
            // Should the journal outlive this (a failing removal, a crash),
            // the next load sees the new bytes and only removes it.
            dropJournal(place, current.identity);
            return Step::Done;
        }
        reason = systemErrorReason(err, QStringLiteral("closing the file"));
    }

    // Put the old bytes back.
    if (!file->isOpen()) {
        file.reset();
        FileFacts reopened;
        if (m_sys->openForWriting(&file) != 0 || file->facts(&reopened) != 0
            || reopened.identity.device != current.identity.device || reopened.identity.inode != current.identity.inode)
            file.reset();
    }
    QString ignored;
    const bool restored = file && writeAll(*file, old.constData() + common, old.size() - common, common, &ignored)
                       && file->truncate(old.size()) == 0 && file->sync() == 0 && file->close() == 0;
    if (restored) {
        dropJournal(place, current.identity);
        return failWith(reason);
    }
    return failWith(reason + QStringLiteral(" %1 was being written in place and could not be restored now; its old "
                                            "content is kept in %2 and is put back by the next load or save.")
                                 .arg(m_fileName, m_sys->journalName(place, current.identity)));
}

Step Transaction::writeJournal(const RollbackJournal &journal, const FileIdentity &id, JournalPlace *place)
{
    const QByteArray bytes = journal.encode();
    QString reason;
    for (const JournalPlace where : {JournalPlace::Folder, JournalPlace::State}) {
        std::unique_ptr<OpenFile> j;
        if (const SysError err = retried([&] { return m_sys->createJournal(where, id, &j); })) {
            reason = systemErrorReason(err, QStringLiteral("creating the rollback journal"));
            continue;
        }
        bool ok = writeAll(*j, bytes.constData(), bytes.size(), 0, &reason, "writing the rollback journal");
        if (ok) {
            if (const SysError err = retried([&] { return j->sync(); })) {
                reason = systemErrorReason(err, QStringLiteral("flushing the rollback journal to disk"));
                ok = false;
            }
        }
        if (ok) {
            if (const SysError err = j->close()) {
                reason = systemErrorReason(err, QStringLiteral("closing the rollback journal"));
                ok = false;
            }
        }
        if (ok) {
            if (const SysError err = retried([&] { return m_sys->syncJournalFolder(where); })) {
                reason = systemErrorReason(err, QStringLiteral("flushing the rollback journal's folder to disk"));
                ok = false;
            }
        }
        if (ok) {
            *place = where;
            return Step::Done;
        }
        j.reset();
        retried([&] { return m_sys->removeJournal(where, id); });
    }
    return failWith(QStringLiteral("%1 must be written in place, and no rollback journal could be written for it, "
                                   "so nothing was written. %2")
                        .arg(m_fileName, reason));
}

void Transaction::dropJournal(JournalPlace place, const FileIdentity &id)
{
    if (retried([&] { return m_sys->removeJournal(place, id); }) == 0)
        retried([&] { return m_sys->syncJournalFolder(place); });
}

bool Transaction::hasJournal(const FileIdentity &id)
{
    for (const JournalPlace place : {JournalPlace::Folder, JournalPlace::State}) {
        std::unique_ptr<OpenFile> j;
        if (retried([&] { return m_sys->openJournal(place, id, &j); }) != 0)
            continue;
        return true;
    }
    return false;
}

Step Transaction::recoverJournal(OpenFile &file)
{
    FileFacts facts;
    if (const SysError err = retried([&] { return file.facts(&facts); }))
        return fail(err, "checking the file");
    for (const JournalPlace place : {JournalPlace::Folder, JournalPlace::State}) {
        std::unique_ptr<OpenFile> j;
        if (const SysError err = retried([&] { return m_sys->openJournal(place, facts.identity, &j); })) {
            if (isGone(err))
                continue;
            return fail(err, "reading the rollback journal");
        }
        const QString journalName = m_sys->journalName(place, facts.identity);
        FileContent stored;
        if (!readIdentified(*j, 2 * MaxConfigFileSize + 4096, &stored, nullptr, journalName, m_reason))
            return Step::Failed;
        j.reset();
        RollbackJournal journal;
        // An unfinished journal: the crash came before the file was touched.
        // One of another file: the file was replaced since.
        if (!RollbackJournal::decode(stored.bytes, &journal) || !journal.describes(facts.identity)) {
            dropJournal(place, facts.identity);
            continue;
        }
        FileContent now;
        if (!readIdentified(file, MaxConfigFileSize, &now, nullptr, m_fileName, m_reason))
            return Step::Failed;
        switch (journal.judge(now.bytes)) {
        case RollbackJournal::State::Old:
        case RollbackJournal::State::New:
            dropJournal(place, facts.identity);
            continue;
        case RollbackJournal::State::Other:
            return failWith(QStringLiteral("%1 was changed after an in-place save of it was cut short, and its "
                                           "rollback journal %2 no longer fits it; both are left as they are. "
                                           "Remove the journal once you have checked the file.")
                                .arg(m_fileName, journalName));
        case RollbackJournal::State::Torn:
            break;
        }
        std::unique_ptr<OpenFile> w;
        if (const SysError err = retried([&] { return m_sys->openForWriting(&w); }))
            return isGone(err) ? Step::Changed : fail(err, "opening the file to put back its old content");
        FileFacts opened;
        if (const SysError err = retried([&] { return w->facts(&opened); }))
            return fail(err, "checking the file");
        if (!journal.describes(opened.identity))
            return Step::Changed;
        const qint64 oldSize = journal.offset + journal.oldTail.size();
        if (!writeAll(*w, journal.oldTail.constData(), journal.oldTail.size(), journal.offset, m_reason,
                      "putting back the file's old content"))
            return Step::Failed;
        if (const SysError err = retried([&] { return w->truncate(oldSize); }))
            return fail(err, "putting back the file's old content");
        if (const SysError err = retried([&] { return w->sync(); }))
            return fail(err, "flushing the file's old content to disk");
        if (const SysError err = w->close())
            return fail(err, "closing the file");
        dropJournal(place, facts.identity);
    }
    return Step::Done;
}

Step Transaction::restoreKept()
{
    std::vector<KeptVersion> kept;
    if (const SysError err = retried([&] { return m_sys->listKept(&kept); }))
        return isGone(err) ? Step::Done : fail(err, "looking for kept versions of the file");
    if (kept.empty())
        return Step::Done;
    const KeptVersion newest = *std::max_element(kept.begin(), kept.end(), [](const KeptVersion &a, const KeptVersion &b) {
        return a.mtimeNs != b.mtimeNs ? a.mtimeNs < b.mtimeNs : a.name < b.name;
    });
    const auto refuse = [&](const QString &why) {
        return failWith(QStringLiteral("%1 is missing, and its last version, kept as %2, could not be put back: %3 "
                                       "Rename it to %1, or remove it to start a new file.")
                            .arg(m_fileName, newest.name, why));
    };
    std::unique_ptr<OpenFile> file;
    if (const SysError err = retried([&] { return m_sys->openKept(newest.name, &file); }))
        return isGone(err) ? Step::Changed : refuse(systemErrorReason(err, QStringLiteral("opening it")));
    FileFacts facts;
    if (const SysError err = retried([&] { return file->facts(&facts); }))
        return refuse(systemErrorReason(err, QStringLiteral("checking it")));
    if (!facts.regular)
        return refuse(notRegularFileReason(facts.folder));
    // Under its lock, so that two programs that find it do not both act.
    if (lock(*file) != Step::Done)
        return Step::Failed;
    if (const SysError err = retried([&] { return m_sys->restoreKept(newest.name); })) {
        // Gone: another program put it back; taken: a file has the name now.
        if (isGone(err) || isTaken(err))
            return Step::Changed;
        return refuse(systemErrorReason(err, QStringLiteral("renaming it")));
    }
    if (const SysError err = retried([&] { return m_sys->syncFolder(); }))
        return fail(err, "flushing the folder to disk");
    return Step::Changed;
}

bool Transaction::recover(std::unique_ptr<OpenFile> *located, FileFacts *locatedFacts)
{
    for (int attempt = 0; attempt < MaxReopenAttempts; ++attempt) {
        const Location where = retried([&] { return m_sys->locate(); },
                                       [](const Location &l) { return l.kind == Location::Failed ? l.error : 0; });
        if (where.kind == Location::Missing) {
            const Step step = restoreKept();
            if (step == Step::Changed)
                continue;
            return step == Step::Done;
        }
        // Anything else the read itself reports.
        if (where.kind != Location::File)
            return true;
        std::unique_ptr<OpenFile> file;
        FileFacts facts;
        if (retried([&] { return m_sys->openFile(&file); }) != 0 || retried([&] { return file->facts(&facts); }) != 0
            || !facts.regular)
            return true;
        // The common case: no journal, and no lock taken.
        if (!hasJournal(facts.identity)) {
            if (located) {
                *located = std::move(file);
                *locatedFacts = facts;
            }
            return true;
        }
        if (lock(*file) != Step::Done)
            return false;
        bool current = false;
        if (const SysError err = retried([&] { return m_sys->isStillNamed(*file, &current); }); err && !isGone(err)) {
            fail(err, "checking the file");
            return false;
        }
        if (!current)
            continue;
        const Step step = recoverJournal(*file);
        if (step == Step::Changed)
            continue;
        return step == Step::Done;
    }
    return true;
}

UpdateResult Transaction::run()
{
    int changed = 0;
    int reopened = 0;
    const auto startOver = [&](int *count, int limit) {
        if (++*count < limit)
            return true;
        failWith(changedRepeatedlyReason(m_fileName));
        return false;
    };
    for (;;) {
        const Location where = retried([&] { return m_sys->locate(); },
                                       [](const Location &l) { return l.kind == Location::Failed ? l.error : 0; });
        if (const Step step = located(where); step != Step::Done) {
            if (step == Step::Changed && startOver(&reopened, MaxReopenAttempts))
                continue;
            return UpdateResult::Failed;
        }
        const bool exists = where.kind == Location::File;

        // Open and lock the file, and make sure the lock is on the file that
        // has the name now: a save that held the lock may have replaced it.
        std::unique_ptr<OpenFile> file;
        if (exists) {
            const SysError err = retried([&] { return m_sys->openFile(&file); });
            bool current = false;
            if (err) {
                if (!isGone(err)) {
                    fail(err, "opening the file");
                    return UpdateResult::Failed;
                }
            } else {
                FileFacts opened;
                if (const SysError e = retried([&] { return file->facts(&opened); })) {
                    fail(e, "opening the file");
                    return UpdateResult::Failed;
                }
                if (!opened.regular) {
                    failWith(notRegularFileReason(opened.folder));
                    return UpdateResult::Failed;
                }
                if (lock(*file) != Step::Done)
                    return UpdateResult::Failed;
                if (const SysError e = retried([&] { return m_sys->isStillNamed(*file, &current); });
                    e && !isGone(e)) {
                    fail(e, "checking the file");
                    return UpdateResult::Failed;
                }
            }
            if (!current) {
                if (startOver(&reopened, MaxReopenAttempts))
                    continue;
                return UpdateResult::Failed;
            }
            if (const Step step = recoverJournal(*file); step != Step::Done) {
                if (step == Step::Changed && startOver(&reopened, MaxReopenAttempts))
                    continue;
                return UpdateResult::Failed;
            }
            m_sys->removeStaleTemps();
        } else if (const Step step = restoreKept(); step != Step::Done) {
            // A kept version took the name: the save starts over on it.
            if (step == Step::Changed && startOver(&reopened, MaxReopenAttempts))
                continue;
            return UpdateResult::Failed;
        }

        FileContent current;
        FileFacts facts;
        if (exists && !readIdentified(*file, MaxConfigFileSize, &current, &facts, m_fileName, m_reason))
            return UpdateResult::Failed;

        const std::optional<QByteArray> wanted = m_update(current);
        if (!wanted || (current.identity.exists && *wanted == current.bytes))
            return UpdateResult::Unchanged;
        if (wanted->size() > MaxConfigFileSize) {
            failWith(QStringLiteral("The new content would be larger than %1 GiB.").arg(MaxConfigFileSize >> 30));
            return UpdateResult::Failed;
        }

        Step step;
        if (!exists) {
            step = create(*wanted);
        } else if (facts.readOnly) {
            step = failWith(readOnlyReason(m_fileName));
        } else {
            // A replacement would drop the other names of a hard-linked
            // file, and could not always give the new file the old one's
            // owner.
            const bool keepsEverything = facts.links <= 1 && facts.ownerKeepable;
            step = keepsEverything ? replace(*file, current, *wanted) : Step::InPlace;
            if (step == Step::InPlace)
                step = rewriteInPlace(current, *wanted);
        }
        switch (step) {
        case Step::Done:
            return UpdateResult::Written;
        case Step::Changed:
            if (startOver(&changed, MaxChangedAttempts))
                continue;
            return UpdateResult::Failed;
        case Step::Failed:
        case Step::InPlace:
            return UpdateResult::Failed;
        }
    }
}

} // namespace

bool readWholeFileImpl(const QString &path, FileContent *out, QString *reason, qint64 maxSize,
                       const ReadObserver &seen)
{
    const QString fileName = displayName(path);
#ifdef Q_OS_WIN
    if (!recoverBeforeReading(path, reason))
        return false;
#else
    // The file the check opened is the one the read would open (its links
    // followed where they may be, a regular file): it is read from there.
    std::unique_ptr<OpenFile> located;
    FileFacts facts;
    if (!recoverBeforeReading(path, reason, &located, &facts))
        return false;
    if (located)
        return readIdentified(*located, maxSize, out, nullptr, fileName, reason, seen ? &seen : nullptr, &facts);
#endif
    for (int attempt = 0; attempt < MaxReopenAttempts; ++attempt) {
        std::unique_ptr<OpenFile> file;
        const Location where = retried([&] { return openForReading(path, &file); },
                                       [](const Location &l) { return l.kind == Location::Failed ? l.error : 0; });
        switch (where.kind) {
        case Location::File:
            return readIdentified(*file, maxSize, out, nullptr, fileName, reason, seen ? &seen : nullptr);
        case Location::Missing:
        case Location::DanglingLink:
        case Location::NoFolder:
            return true; // missing (also a dangling link)
        case Location::Replaced:
            continue; // replaced in between: look again
        case Location::NotRegular:
        case Location::Folder:
            *reason = notRegularFileReason(where.kind == Location::Folder);
            return false;
        case Location::SharedLink:
        case Location::Failed:
            break;
        }
        *reason = systemErrorReason(where.error, QString::fromLatin1(where.action));
        return false;
    }
    *reason = changedRepeatedlyReason(fileName);
    return false;
}

bool recoverBeforeReading(const QString &path, QString *reason, std::unique_ptr<OpenFile> *located, FileFacts *facts)
{
    static const FileUpdate noUpdate;
    static const UpdateOptions noOptions;
    return Transaction(path, noUpdate, reason, noOptions).recover(located, facts);
}

UpdateResult updateFileImpl(const QString &path, const FileUpdate &update, QString *reason,
                            const UpdateOptions &options)
{
    return Transaction(path, update, reason, options).run();
}

} // namespace forge::detail
