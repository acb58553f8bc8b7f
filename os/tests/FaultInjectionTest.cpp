// Every system call of a save failing in turn: call 1 fails, then call 2,
// and so on until a save runs through without meeting the fault. Whatever
// call fails, the save either fails with a reason, leaving the old file as it
// was, or (where a fault only rules out a replacement) writes the file in
// place; it never leaves a temporary file.

#include "TestFiles.h"
#include "os/FileTransaction.h"
#include "os/SystemCalls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "os/tests/PosixPaths.h"
#include <cerrno>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

using namespace forge;
using namespace forge::test;
using sys::Call;
using sys::Fault;

namespace {

QByteArray userAttribute(const QString &path)
{
#ifdef Q_OS_LINUX
    char buffer[64];
    const ssize_t n = ::getxattr(native(path).constData(), "user.origin", buffer, sizeof buffer);
    return n < 0 ? QByteArray() : QByteArray(buffer, n);
#else
    Q_UNUSED(path)
    return {};
#endif
}

const QByteArray kBefore = "; settings\nk=old value\nother=1\n";
const QString kStale = QStringLiteral(".Config.txt.forgebench-Crash1");

struct Scenario
{
    const char *name;
    bool exists;
    bool hardLink;   // a second name: written in place
    QByteArray value; // the new value of k
};

const Scenario kScenarios[] = {
    {"replacement", true, false, "new value"},
    {"new file", false, false, "new value"},
    {"in place, growing", true, true, "a longer new value"},
    {"in place, shrinking", true, true, "n"},
};

struct FaultLoop
{
    const char *name;
    Fault fault;
    std::set<Call> calls; // the calls it may hit; empty: all
    bool mustSucceed;     // the save copes with the fault
    int times = 1;        // the call fails this often in a row, then succeeds
};

const FaultLoop kLoops[] = {
    {"EIO", {Fault::Fail, EIO}, {}, false},
    {"ENOSPC",
     {Fault::Fail, ENOSPC},
     {Call::Open, Call::Write, Call::Fsync, Call::Close, Call::Allocate, Call::Truncate, Call::SetXattr},
     false},
    {"short transfer", {Fault::Short, 0}, {Call::Read, Call::Write}, true},
    {"zero transfer", {Fault::Zero, 0}, {Call::Read, Call::Write}, false},
    // What a replacement cannot keep (root on NFS with root_squash, a file
    // system without some attribute): the file is written in place.
    {"EPERM on owner, mode, attributes",
     {Fault::Fail, EPERM},
     {Call::Fchown, Call::Fchmod, Call::SetXattr, Call::RemoveXattr},
     true},
    // Transient errors: asked again, the save ends as an unfaulted one, a
    // replacement never turning into an in-place write.
    {"EINTR three times", {Fault::Fail, EINTR}, {}, true, 3},
    // EAGAIN where the system gives it (a lease or a mandatory lock).
    {"EAGAIN twice", {Fault::Fail, EAGAIN}, {Call::Open, Call::Read, Call::Write, Call::Truncate}, true, 2},
};

class FaultInjectionTest : public testing::Test
{
protected:
    void TearDown() override { sys::setFaultHook({}); }
};

// The folder of one run: Config.txt (unless it is to be created) owned by
// group 4242 with a user attribute, so that a replacement must set the group
// and copy the attribute; a stale temporary file; a second hard link.
struct RunFolder
{
    QTemporaryDir dir;
    QString file;
    QString link;
    struct stat before = {};
    QByteArray attribute;

    explicit RunFolder(const Scenario &s)
    {
        file = dir.filePath("Config.txt");
        link = dir.filePath("second-name.txt");
        writeBytes(dir.filePath(kStale), "half a file");
        if (!s.exists)
            return;
        writeBytes(file, kBefore);
        ::chmod(native(file).constData(), 0640);
        if (::geteuid() == 0)
            ::chown(native(file).constData(), uid_t(-1), 4242);
#ifdef Q_OS_LINUX
        ::setxattr(native(file).constData(), "user.origin", "by hand", 7, 0);
#endif
        if (s.hardLink)
            ::link(native(file).constData(), native(link).constData());
        before = statOf(file);
        attribute = userAttribute(file);
    }

    // What is wrong with the folder after a save, or "".
    std::string check(const Scenario &s, UpdateResult result, const QString &error, Call hit,
                      bool allowStaleTemp, bool transient = false) const
    {
        std::ostringstream out;
        const bool written = result == UpdateResult::Written;
        if (result == UpdateResult::Unchanged)
            out << "reported unchanged; ";
        if (result == UpdateResult::Failed && error.isEmpty())
            out << "failed without a reason; ";
        const bool exists = QFileInfo::exists(file);
        if (!s.exists && !written) {
            if (exists)
                out << "a file was created by a failed save; ";
        } else {
            const QByteArray expected = written ? withKeyLine(s.exists ? kBefore : QByteArray(), "k", s.value) : kBefore;
            if (!exists || readBytes(file) != expected)
                out << "content is " << (exists ? readBytes(file).toStdString() : "(missing)") << "; ";
        }
        if (s.exists) {
            const struct stat after = statOf(file);
            if ((after.st_mode & 07777) != (before.st_mode & 07777) || after.st_uid != before.st_uid
                || after.st_gid != before.st_gid)
                out << "mode, owner or group changed; ";
            if (userAttribute(file) != attribute)
                out << "extended attribute lost; ";
            if (s.hardLink && readBytes(link) != readBytes(file))
                out << "the second name holds other content; ";
            if (written && !transient && (hit == Call::Fchown || hit == Call::SetXattr || hit == Call::Fchmod)
                && after.st_ino != before.st_ino)
                out << "a replacement dropped what it could not keep; ";
        }
        // After a save that went through, an unlink that failed leaves the
        // old file under a temporary name; the next save removes it.
        const bool unlinkFailed = written && hit == Call::Unlink;
        for (const QString &entry : folderEntries(dir.path())) {
            if (entry.contains(QLatin1String(".forgebench-")) && !(entry == kStale && allowStaleTemp) && !unlinkFailed)
                out << "left " << entry.toStdString() << "; ";
        }
        return out.str();
    }
};

TEST_F(FaultInjectionTest, EveryFailingCallLeavesTheOldFileOrWritesItWhole)
{
    std::ostringstream table;
    for (const Scenario &s : kScenarios) {
        for (const FaultLoop &loop : kLoops) {
            std::map<Call, std::set<UpdateResult>> outcomes;
            int n = 1;
            for (;; ++n) {
                ASSERT_LT(n, 400) << "a save that never ends";
                SCOPED_TRACE(std::string(s.name) + ", " + loop.name + ", call " + std::to_string(n));
                RunFolder setup(s);
                int count = 0;
                int failures = 0;
                std::optional<Call> hit;
                sys::setFaultHook([&](Call call) -> std::optional<Fault> {
                    if (!loop.calls.empty() && !loop.calls.count(call))
                        return std::nullopt;
                    if (hit && call == *hit && failures < loop.times) {
                        ++failures; // the same call asked again
                        return loop.fault;
                    }
                    if (++count != n || hit)
                        return std::nullopt;
                    hit = call;
                    failures = 1;
                    return loop.fault;
                });
                QString error;
                const UpdateResult result = updateFile(
                    setup.file, [&](const FileContent &c) { return std::optional(withKeyLine(c.bytes, "k", s.value)); },
                    &error);
                sys::setFaultHook({});
                if (!hit) {
                    EXPECT_EQ(result, UpdateResult::Written) << error.toStdString();
                    // Leftovers are removed only while the file exists: beside
                    // a missing file, one may be all that is left of it.
                    EXPECT_EQ(setup.check(s, result, error, Call::Open, !s.exists), "");
                    break;
                }
                // The planted stale file may stay when the fault came before
                // or during its removal: a later save removes it.
                EXPECT_EQ(setup.check(s, result, error, *hit, true, loop.times > 1), "")
                    << "fault on " << sys::callName(*hit) << ": " << error.toStdString();
                if (loop.mustSucceed) {
                    EXPECT_EQ(result, UpdateResult::Written) << "fault on " << sys::callName(*hit) << ": "
                                                             << error.toStdString();
                }
                if (loop.times > 1 && s.exists && !s.hardLink) {
                    EXPECT_NE(statOf(setup.file).st_ino, setup.before.st_ino)
                        << "written in place after a transient fault on " << sys::callName(*hit);
                }
                outcomes[*hit].insert(result);
            }
            table << s.name << ", " << loop.name << ": " << n - 1 << " faults;";
            for (const auto &[call, results] : outcomes) {
                table << ' ' << sys::callName(call) << '=';
                for (UpdateResult r : results)
                    table << (r == UpdateResult::Written ? 'W' : 'F');
            }
            table << '\n';

            // Faults that must fail the save, by scenario.
            if (loop.fault.kind == Fault::Fail && loop.fault.error == EIO) {
                std::set<Call> mustFail = {Call::Stat, Call::Open, Call::Write, Call::Fsync, Call::Close};
                if (s.exists)
                    mustFail.insert({Call::Fstat, Call::Read, Call::RecordLock});
                if (s.exists && !s.hardLink)
                    mustFail.insert({Call::Exchange, Call::SetXattr, Call::Fchmod, Call::Fchown});
                if (!s.exists)
                    mustFail.insert(Call::RenameNoReplace);
                if (s.hardLink)
                    mustFail.insert(s.value.size() > 9 ? Call::Allocate : Call::Truncate);
                for (Call call : mustFail) {
                    const auto it = outcomes.find(call);
                    EXPECT_TRUE(it != outcomes.end() && it->second.count(UpdateResult::Failed))
                        << s.name << ": EIO on " << sys::callName(call) << " did not fail the save";
                }
            }
        }
    }
    std::cout << table.str();
}

TEST_F(FaultInjectionTest, SaveAfterAFailedCleanupRemovesTheStaleFile)
{
    RunFolder setup(kScenarios[0]);
    sys::setFaultHook([](Call call) -> std::optional<Fault> {
        return call == Call::Unlink ? std::optional(Fault{Fault::Fail, EIO}) : std::nullopt;
    });
    ASSERT_EQ(updateFile(setup.file, [](const FileContent &c) { return std::optional(withKeyLine(c.bytes, "k", "1")); }),
              UpdateResult::Written);
    sys::setFaultHook({});
    ASSERT_EQ(updateFile(setup.file, [](const FileContent &c) { return std::optional(withKeyLine(c.bytes, "k", "2")); }),
              UpdateResult::Written);
    EXPECT_EQ(folderEntries(setup.dir.path()), QStringList{"Config.txt"});
}

#ifdef FORGEBENCH_SAVE_HELPER
// Runs one save of `file` in FileSaveHelper under strace; the trace goes to
// `trace`. Returns the exit status (-1 when it crashed) and standard error.
std::pair<int, QString> saveUnderStrace(const QString &strace, const QStringList &arguments, const QString &file,
                                        const QString &trace = QStringLiteral("/dev/null"))
{
    QProcess p;
    p.start(strace, QStringList{"-f", "-qq", "-o", trace} + arguments
                        + QStringList{QStringLiteral(FORGEBENCH_SAVE_HELPER), file, "k", "new"});
    p.waitForFinished(30000);
    return std::pair(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                     QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
}

// strace, when it is installed and may trace here; else a reason to skip.
QString usableStrace(QString *whyNot)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        *whyNot = QStringLiteral("strace is not installed");
        return {};
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.txt");
    writeBytes(file, kBefore);
    const auto [code, output] = saveUnderStrace(strace, {"-e", "trace=none"}, file);
    if (code != 0 || readBytes(file) != withKeyLine(kBefore, "k", "new")) {
        *whyNot = QStringLiteral("strace cannot trace here (ptrace not permitted?): ") + output;
        return {};
    }
    return strace;
}
#endif

// The same below the library: the kernel's answers are replaced by strace in
// a process that makes one save.
TEST_F(FaultInjectionTest, SystemCallErrorsInjectedByStraceFailTheSave)
{
#ifndef FORGEBENCH_SAVE_HELPER
    GTEST_SKIP() << "built without the save helper";
#else
    QString whyNot;
    const QString strace = usableStrace(&whyNot);
    if (strace.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    const struct
    {
        const char *name;
        const char *inject;
    } cases[] = {
        {"fsync EIO", "fsync,fdatasync:error=EIO"},
        {"fsync ENOSPC", "fsync,fdatasync:error=ENOSPC"},
        {"second fsync (the folder) EIO", "fsync,fdatasync:error=EIO:when=2"},
        {"write ENOSPC", "pwrite64:error=ENOSPC"},
        {"rename EIO", "rename,renameat,renameat2:error=EIO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("Config.txt");
        writeBytes(file, kBefore);
        const auto [code, output] = saveUnderStrace(strace, {"-e", QStringLiteral("inject=") + c.inject}, file);
        EXPECT_EQ(code, 2) << output.toStdString();
        EXPECT_FALSE(output.isEmpty());
        EXPECT_EQ(readBytes(file), kBefore);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{"Config.txt"});
    }
#endif
}

// What makes a save durable, in the order the kernel sees it: the new file's
// data synced, then the swap, then the folder synced; and only after that
// is the save reported done.
TEST_F(FaultInjectionTest, ASaveIsReportedOnlyOnceTheFolderIsSynced)
{
#ifndef FORGEBENCH_SAVE_HELPER
    GTEST_SKIP() << "built without the save helper";
#else
    QString whyNot;
    const QString strace = usableStrace(&whyNot);
    if (strace.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "replacement" : "new file");
        QTemporaryDir dir;
        const QString file = dir.filePath("Config.txt");
        if (exists)
            writeBytes(file, kBefore);
        const QString trace = dir.filePath("trace");
        const auto [code, output] = saveUnderStrace(
            strace, {"-e", "trace=openat,fsync,fdatasync,rename,renameat,renameat2,write"}, file, trace);
        ASSERT_EQ(code, 0) << output.toStdString();

        const QRegularExpression tempOpen(
            QStringLiteral(R"(openat\((\d+), "\.Config\.txt\.forgebench-\w+", [^)]*O_CREAT[^)]*\) += (\d+))"));
        const QRegularExpression swap(
            QStringLiteral(R"(renameat2?\((\d+), "\.Config\.txt\.forgebench-\w+", \d+, "Config\.txt".*\) += 0)"));
        const QRegularExpression sync(QStringLiteral(R"(f(?:data)?sync\((\d+)\) += 0)"));
        const QRegularExpression reported(QStringLiteral(R"(write\(1, "written\\n")"));
        QString tempFd, folderFd;
        enum { Writing, Synced, Swapped, FolderSynced, Reported } stage = Writing;
        const QStringList lines = QString::fromLocal8Bit(readBytes(trace)).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            QRegularExpressionMatch m;
            if ((m = tempOpen.match(line)).hasMatch()) {
                tempFd = m.captured(2);
            } else if ((m = sync.match(line)).hasMatch()) {
                if (stage == Writing && m.captured(1) == tempFd)
                    stage = Synced;
                else if (stage == Swapped && m.captured(1) == folderFd)
                    stage = FolderSynced;
            } else if ((m = swap.match(line)).hasMatch()) {
                EXPECT_EQ(stage, Synced) << "swapped before the new file was synced: " << line.toStdString();
                folderFd = m.captured(1);
                stage = Swapped;
            } else if (reported.match(line).hasMatch()) {
                EXPECT_EQ(stage, FolderSynced) << "reported before the folder was synced";
                stage = Reported;
            }
        }
        EXPECT_EQ(stage, Reported) << readBytes(trace).toStdString();
    }
#endif
}

} // namespace
