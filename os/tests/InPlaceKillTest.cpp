// A save that writes the file in place, killed at any moment, leaves a file
// that the next load or save turns into the old version or the new one,
// whole, from the rollback journal the killed save left; and no journal
// stays behind. A journal that does not describe the file, or that nobody
// entitled left, is not applied.

#include "TestFiles.h"
#include "os/FileTransaction.h"
#include "os/SystemCalls.h"
#include "os/tests/SlowWrites.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ChildCheck.h"
#include "os/tests/PosixPaths.h"
#include <algorithm>
#include <csignal>
#include <grp.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace forge;
using namespace forge::test;

namespace {


// `tag` differs in every line, so that a mix of two versions passes for
// neither; the two versions differ in size.
QByteArray version(const char *tag)
{
    QByteArray text = "; kept comment\n";
    for (int i = 0; text.size() < 256 * 1024; ++i)
        text += "Key" + QByteArray::number(i) + '=' + tag + " value of a setting\n";
    return text;
}

struct Case
{
    const char *name;
    bool asNobody; // another user's file in a folder the saver cannot write:
                   // the journal goes to the saver's state folder
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class InPlaceKillTest : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath("Config.txt");
        writeBytes(m_file, m_versions[0]);
        if (GetParam().asNobody) {
            if (::geteuid() != 0)
                GTEST_SKIP() << "needs root to save as another user";
            ::chmod(native(m_dir.path()).constData(), 0755);
            ::chmod(native(m_file).constData(), 0666);
        } else {
            // A second name: a replacement would drop it.
            ASSERT_EQ(::link(native(m_file).constData(), native(m_dir.filePath("second-name")).constData()), 0);
        }
    }

    // Runs `check` as the case's saver.
    std::string asSaver(const Check &check) const
    {
        return GetParam().asNobody ? runInChild(check, true) : check();
    }

    // Starts a save of `next` as the case's saver in a child.
    pid_t startSave(const QByteArray &next) const
    {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (GetParam().asNobody) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(NoGroup) != 0 || ::setuid(Nobody) != 0)
                    ::_exit(3);
                ::setenv("XDG_STATE_HOME", (qgetenv("XDG_STATE_HOME") + "/nobody").constData(), 1);
            }
            slowWrites();
            const UpdateResult result = updateFile(m_file, [&](const FileContent &) { return std::optional(next); });
            ::_exit(result == UpdateResult::Written ? 0 : 2);
        }
        return pid;
    }

    // Journals anywhere: beside the file, or in a state folder.
    QStringList journals() const
    {
        QStringList found;
        for (const QString &entry : folderEntries(m_dir.path())) {
            if (entry.contains(QLatin1String("journal")))
                found << entry;
        }
        for (const QString &state : {qEnvironmentVariable("XDG_STATE_HOME"), qEnvironmentVariable("XDG_STATE_HOME") + "/nobody"}) {
            for (const QString &entry : QDir(state + "/forgebench").entryList(QDir::Files | QDir::Hidden))
                found << state + "/forgebench/" + entry;
        }
        return found;
    }

    QTemporaryDir m_dir;
    QString m_file;
    const QByteArray m_versions[2] = {version("first"), version("second")};
};

TEST_P(InPlaceKillTest, KilledInPlaceSaveIsOldOrNewAfterTheNextLoadOrSave)
{
    // How long a save takes here (the middle of three), to spread the kills
    // over it.
    qint64 took[3];
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        ::waitpid(startSave(m_versions[1 - i % 2]), &status, 0);
        took[i] = timer.nsecsElapsed() / 1000;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an unkilled save failed";
        ASSERT_EQ(readBytes(m_file), m_versions[1 - i % 2]);
        ASSERT_TRUE(journals().isEmpty()) << journals().join(' ').toStdString();
    }
    std::sort(std::begin(took), std::end(took));
    const qint64 saveUs = std::max<qint64>(took[1], 1000);

    int current = 1;
    int torn = 0, recoveredBySave = 0;
    constexpr int Kills = 150;
    for (int i = 0; i < Kills; ++i) {
        SCOPED_TRACE(i);
        const QByteArray &old = m_versions[current];
        const QByteArray &next = m_versions[1 - current];
        const pid_t pid = startSave(next);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(saveUs * 5 / 4)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        const QByteArray left = readBytes(m_file);
        if (left != old && left != next)
            ++torn;

        // Every third time the next save finds the torn file, else the next load.
        const bool bySave = i % 3 == 2;
        const std::string outcome = asSaver([&]() -> std::string {
            QString error;
            if (!bySave) {
                FileContent loaded;
                if (!readWholeFile(m_file, &loaded, &error))
                    return "load failed: " + error.toStdString();
                return loaded.bytes == old || loaded.bytes == next ? "" : "the load got neither version";
            }
            std::string seen;
            const UpdateResult result = updateFile(
                m_file,
                [&](const FileContent &c) {
                    if (c.bytes != old && c.bytes != next)
                        seen = "the save read neither version";
                    return std::optional(c.bytes == old ? next : old);
                },
                &error);
            if (result != UpdateResult::Written)
                return "save failed: " + error.toStdString();
            return seen;
        });
        ASSERT_EQ(outcome, "") << (left != old && left != next ? "(torn by the kill)" : "");
        const QByteArray now = readBytes(m_file);
        ASSERT_TRUE(now == old || now == next);
        if (bySave && left != old && left != next)
            ++recoveredBySave;
        current = now == m_versions[0] ? 0 : 1;
        ASSERT_TRUE(journals().isEmpty()) << journals().join(' ').toStdString();
        if (!GetParam().asNobody) {
            ASSERT_EQ(readBytes(m_dir.filePath("second-name")), now);
        }
    }
    std::cout << GetParam().name << ": " << Kills << " kills, " << torn << " left the file torn, "
              << recoveredBySave << " of them put back by a save\n";
    // Else the kills never hit the in-place write, and nothing was shown.
    EXPECT_GT(torn, 0);
}

INSTANTIATE_TEST_SUITE_P(Journal, InPlaceKillTest,
                         testing::Values(Case{"journal beside the file", false},
                                         Case{"journal in the state folder", true}),
                         [](const testing::TestParamInfo<Case> &info) {
                             return info.param.asNobody ? "StateFolder" : "BesideTheFile";
                         });

} // namespace

namespace {

// A save of a hard-linked file (so written in place) that dies at its
// `dieAt`th write, the journal's being the first; with `halfWrite` the write
// before moves only half of its bytes.
void dieInPlace(const QString &file, const QByteArray &next, int dieAt, bool halfWrite)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int writes = 0;
        sys::setFaultHook([&](sys::Call call) -> std::optional<sys::Fault> {
            if (call != sys::Call::Write)
                return std::nullopt;
            if (++writes == dieAt)
                ::_exit(9);
            if (halfWrite && writes == dieAt - 1)
                return sys::Fault{sys::Fault::Short, 0};
            return std::nullopt;
        });
        updateFile(file, [&](const FileContent &) { return std::optional(next); });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// What the next load makes of the journal a dead in-place save left, by what
// happened to the file since.
TEST(InPlaceRecoveryTest, TheNextLoadPutsBackOnlyWhatTheJournalDescribes)
{
    const QByteArray old = "; comment\nk=old value\nother=1\n";
    const QByteArray next = "; comment\nk=a much longer new value than before\nother=1\n";
    enum Then { LeftAlone, ChangedByAnotherProgram, JournalOfAnotherUser };
    const struct
    {
        const char *name;
        bool halfWrite; // else the save died before its first byte reached the file
        Then then;
        bool loads;
        QByteArray loaded; // when it loads; empty: what the file held
        bool journalStays;
    } cases[] = {
        {"died before writing the file", false, LeftAlone, true, old, false},
        {"died halfway", true, LeftAlone, true, old, false},
        {"died halfway, then another program appended", true, ChangedByAnotherProgram, false, {}, true},
        {"died halfway, journal not the saver's nor the owner's", true, JournalOfAnotherUser, true, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("Config.txt");
        const QString journal = dir.filePath(".Config.txt.forgebench-journal");
        writeBytes(file, old);
        ASSERT_EQ(::link(native(file).constData(), native(dir.filePath("second-name")).constData()), 0);
        dieInPlace(file, next, c.halfWrite ? 3 : 2, c.halfWrite);
        ASSERT_TRUE(QFile::exists(journal));
        if (c.halfWrite) {
            ASSERT_TRUE(readBytes(file) != old && readBytes(file) != next);
        }
        if (c.then == ChangedByAnotherProgram) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("appended=1\n");
        }
        if (c.then == JournalOfAnotherUser) {
            if (::geteuid() != 0)
                GTEST_SKIP() << "needs root to give the journal away";
            ASSERT_EQ(::chown(native(journal).constData(), Nobody, NoGroup), 0);
        }
        const QByteArray before = readBytes(file);

        FileContent loaded;
        QString error;
        ASSERT_EQ(readWholeFile(file, &loaded, &error), c.loads) << error.toStdString();
        if (c.loads) {
            EXPECT_EQ(loaded.bytes, c.loaded.isEmpty() ? before : c.loaded);
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(".Config.txt.forgebench-journal"))) << error.toStdString();
            EXPECT_EQ(readBytes(file), before);
        }
        EXPECT_EQ(QFile::exists(journal), c.journalStays);
    }
}

} // namespace
