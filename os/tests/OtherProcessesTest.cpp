// Saves beside other processes that hold the file: a program that has it
// open for writing, and locks of every kind. Each holder is a real second
// process.

#include "TestFiles.h"
#include "os/FileTransaction.h"
#include "os/SystemCalls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace forge;
using namespace forge::test;

namespace {

const QByteArray kBefore = "; kept\nk=old\n";
const QByteArray kAfter = "; kept\nk=new\n";

// A save of k=new that records what it said while it waited.
struct Save
{
    UpdateResult result = UpdateResult::Failed;
    QString error;
    QStringList waited;
    qint64 ms = 0;
};

Save saveKey(const QString &path, const std::function<void()> &whenWaiting = {})
{
    Save save;
    std::mutex guard;
    UpdateOptions options;
    options.waiting = [&](const QString &why) {
        std::lock_guard lock(guard);
        save.waited << why;
        if (whenWaiting)
            whenWaiting();
    };
    QElapsedTimer clock;
    clock.start();
    save.result = updateFile(
        path, [](const FileContent &c) { return std::optional(withKeyLine(c.bytes, "k", "new")); }, &save.error,
        options);
    save.ms = clock.elapsed();
    return save;
}

class OtherProcessesTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override { sys::setFaultHook({}); }
    QString file() const { return m_path; }
    QTemporaryDir m_dir;
    const QString m_path = m_dir.filePath("Config.txt");
};

// A program with the file open for writing (a slow rewrite in place) is
// given a moment; when it is still writing then, the save refuses, naming
// it, and leaves the file to it.
TEST_F(OtherProcessesTest, AProgramWritingTheFileHoldsTheSaveOff)
{
    const struct
    {
        const char *name;
        bool saved; // the program ends while the save waits
    } cases[] = {
        {"the program finishes within the wait", true},
        {"the program keeps writing", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file(), kBefore);
        QProcess writer;
        writer.start("/bin/sh", {"-c", "exec 3>>\"$0\"; echo ready; exec sleep 60", file()});
        ASSERT_TRUE(writer.waitForReadyRead(10000)) << "the writer did not start";
        const pid_t pid = pid_t(writer.processId());
        // The shell has become sleep, keeping the file open.
        const auto program = [&] {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
        };
        for (int i = 0; i < 1000 && program() != "sleep"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(program(), "sleep");

        const Save save = saveKey(file(), [&] {
            if (c.saved)
                ::kill(pid, SIGKILL);
        });
        writer.kill();
        writer.waitForFinished();

        EXPECT_EQ(save.result, c.saved ? UpdateResult::Written : UpdateResult::Failed) << save.error.toStdString();
        EXPECT_EQ(readBytes(file()), c.saved ? kAfter : kBefore);
        const QString writerName = QStringLiteral("sleep (process %1)").arg(pid);
        ASSERT_FALSE(save.waited.isEmpty());
        EXPECT_EQ(save.waited.front(), "Waiting for " + writerName + " to finish writing Config.txt.");
        if (!c.saved) {
            EXPECT_EQ(save.error, writerName + " has Config.txt open for writing; nothing was saved. "
                                               "Try again when it has finished.");
            EXPECT_GE(save.ms, 1500);
        }
    }
}

// A process that takes a lock of the given kind on the file and keeps it
// until it is killed; its program's name is "lockholder".
class LockHolder
{
public:
    enum Kind { DescriptionLock, RecordReadLock, SharedFlock };

    LockHolder(const QString &path, Kind kind)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::prctl(PR_SET_NAME, "lockholder");
            const int fd = ::open(QFile::encodeName(path).constData(), kind == DescriptionLock ? O_WRONLY : O_RDONLY);
            struct flock lock = {};
            lock.l_whence = SEEK_SET;
            lock.l_type = kind == DescriptionLock ? F_WRLCK : F_RDLCK;
            const bool locked = fd >= 0
                             && (kind == DescriptionLock  ? ::fcntl(fd, F_OFD_SETLK, &lock) == 0
                                 : kind == RecordReadLock ? ::fcntl(fd, F_SETLK, &lock) == 0
                                                          : ::flock(fd, LOCK_SH) == 0);
            const char answer = locked ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 'n';
        if (m_pid > 0 && ::read(ready[0], &answer, 1) == 1)
            m_locked = answer == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    void release()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    bool locked() const { return m_locked; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

// Sets or clears the immutable flag of a file; false where that cannot be
// done (not root, a file system without it).
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// A lock that keeps saves out (a save's own, another program's record lock)
// is waited for, naming the process that holds it, also where flock fails
// (NFS with a descriptor open for reading); a reader's shared flock holds
// nothing up, except where the save cannot open the file for writing and
// locks with a flock itself (the save then fails on the immutable file).
TEST_F(OtherProcessesTest, ALockIsWaitedForNamingItsHolder)
{
    const struct
    {
        const char *name;
        LockHolder::Kind kind;
        bool immutable;
        bool flockFails; // with EBADF, as on NFS for a descriptor open for reading
        bool waits;
    } cases[] = {
        {"open-file-description lock, as a save takes", LockHolder::DescriptionLock, false, false, true},
        {"a save's lock where flock fails", LockHolder::DescriptionLock, false, true, true},
        {"a reader's record lock", LockHolder::RecordReadLock, false, false, true},
        {"a reader's shared flock", LockHolder::SharedFlock, false, false, false},
        {"a reader's shared flock on a file no one may open for writing", LockHolder::SharedFlock, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file(), kBefore);
        if (c.immutable && !setImmutable(file(), true))
            GTEST_SKIP() << "cannot make a file immutable here (needs root and ext4 or the like)";
        // Mutable again at the end, so that the folder can be removed.
        const std::unique_ptr<const QString, void (*)(const QString *)> mutableAgain(
            c.immutable ? &m_path : nullptr, [](const QString *p) { setImmutable(*p, false); });
        LockHolder holder(file(), c.kind);
        ASSERT_TRUE(holder.locked());
        const QString waiting = QStringLiteral("Waiting for lockholder (process %1) to release its lock on Config.txt.")
                                    .arg(holder.pid());

        if (c.flockFails) {
            sys::setFaultHook([](sys::Call call) -> std::optional<sys::Fault> {
                if (call == sys::Call::Lock)
                    return sys::Fault{sys::Fault::Fail, EBADF};
                return std::nullopt;
            });
        }
        Save save;
        std::thread saving([&] { save = saveKey(file()); });
        if (c.waits) {
            // The lock goes after half a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            holder.release();
        }
        saving.join();
        sys::setFaultHook({});
        EXPECT_EQ(save.result, c.immutable ? UpdateResult::Failed : UpdateResult::Written)
            << save.error.toStdString();
        EXPECT_EQ(readBytes(file()), c.immutable ? kBefore : kAfter);
        if (c.waits) {
            EXPECT_EQ(save.waited, QStringList{waiting});
        } else {
            EXPECT_TRUE(save.waited.isEmpty()) << save.waited.join(' ').toStdString();
        }
    }
}

} // namespace
