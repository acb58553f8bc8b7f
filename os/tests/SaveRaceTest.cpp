// Saves racing other writers: another save, an editor that writes a new
// file and renames it over Config.txt, a process appending lines, and
// readers. No change may be lost, and no reader may see half a save.

#include "TestFiles.h"
#include "os/FileTransaction.h"
#include "os/SystemCalls.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "os/tests/PosixPaths.h"
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace forge;
using namespace forge::test;
using sys::Call;

namespace {

class SaveRaceTest : public testing::Test
{
protected:
    void TearDown() override { sys::setFaultHook({}); }
};

// Two processes save one file at the same moment, each changing its own
// key, with a slow update to widen the window: both changes land.
TEST_F(SaveRaceTest, TwoSavesAtOnceBothLand)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.txt");
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        writeBytes(file, "a=0\nb=0\nc=0\n");
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::fflush(nullptr);
        pid_t pids[2];
        for (int who = 0; who < 2; ++who) {
            pids[who] = ::fork();
            ASSERT_GE(pids[who], 0);
            if (pids[who] == 0) {
                ::close(start[1]);
                char go;
                (void)!::read(start[0], &go, 1); // both start when the pipe closes
                const QByteArray key = who == 0 ? "a" : "c";
                const UpdateResult r = updateFile(file, [&](const FileContent &c) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    return std::optional(withKeyLine(c.bytes, key, QByteArray::number(trial + 1)));
                });
                ::_exit(r == UpdateResult::Written ? 0 : 1);
            }
        }
        ::close(start[0]);
        ::close(start[1]);
        for (pid_t pid : pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
        }
        const QByteArray n = QByteArray::number(trial + 1);
        EXPECT_EQ(readBytes(file), "a=" + n + "\nb=0\nc=" + n + "\n");
    }
}

// Another writer changes the file during a save, at the moments a save is
// most exposed: while the new content is being made, and between the check
// that the file is unchanged and the replacement. The save starts over on
// the new content, so both changes land.
TEST_F(SaveRaceTest, EditsDuringTheSaveSurvive)
{
    enum class Edit { RenameOver, Append, CreateMissing };
    enum class Moment { DuringUpdate, BeforeReplace };
    struct Case
    {
        const char *name;
        Edit edit;
        Moment moment;
        bool hardLink; // written in place
    };
    const Case cases[] = {
        {"editor saves while the update runs", Edit::RenameOver, Moment::DuringUpdate, false},
        {"editor saves just before the replacement", Edit::RenameOver, Moment::BeforeReplace, false},
        {"lines appended while the update runs", Edit::Append, Moment::DuringUpdate, false},
        {"lines appended just before the replacement", Edit::Append, Moment::BeforeReplace, false},
        {"lines appended to a file written in place", Edit::Append, Moment::DuringUpdate, true},
        {"file created while a missing one is being created", Edit::CreateMissing, Moment::BeforeReplace, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("Config.txt");
        if (c.edit != Edit::CreateMissing)
            writeBytes(file, "a=0\nb=0\n");
        if (c.hardLink) {
            ASSERT_EQ(::link(native(file).constData(), native(dir.filePath("other.txt")).constData()), 0);
        }

        bool edited = false;
        // What an editor or a logging process does, without any lock.
        const auto edit = [&] {
            if (edited)
                return;
            edited = true;
            switch (c.edit) {
            case Edit::RenameOver:
            case Edit::CreateMissing: {
                const QByteArray text = c.edit == Edit::RenameOver ? withKeyLine(readBytes(file), "b", "hand") : "b=hand\n";
                writeBytes(dir.filePath("editor.tmp"), text);
                ::rename(native(dir.filePath("editor.tmp")).constData(), native(file).constData());
                break;
            }
            case Edit::Append: {
                const int fd = ::open(native(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                (void)!::write(fd, "appended=1\n", 11);
                ::close(fd);
                break;
            }
            }
        };
        if (c.moment == Moment::BeforeReplace) {
            sys::setFaultHook([&](Call call) -> std::optional<sys::Fault> {
                if (call == Call::Exchange || call == Call::Rename || call == Call::RenameNoReplace)
                    edit();
                return std::nullopt;
            });
        }
        int updates = 0;
        QString error;
        const UpdateResult result = updateFile(file, [&](const FileContent &current) {
            ++updates;
            if (c.moment == Moment::DuringUpdate)
                edit();
            return std::optional(withKeyLine(current.bytes, "a", "saved"));
        }, &error);
        sys::setFaultHook({});

        ASSERT_EQ(result, UpdateResult::Written) << error.toStdString();
        EXPECT_EQ(updates, 2) << "the update did not run again on the changed file";
        const QByteArray text = readBytes(file);
        EXPECT_TRUE(text.contains("a=saved\n")) << text.toStdString();
        const QByteArray handMade = c.edit == Edit::Append ? "appended=1\n" : "b=hand\n";
        EXPECT_TRUE(text.contains(handMade)) << text.toStdString();
        for (const QString &entry : folderEntries(dir.path())) {
            EXPECT_FALSE(entry.contains(QLatin1String(".forgebench-"))) << entry.toStdString();
        }
    }
}

// A reader that reads the file over and over during saves only ever sees one
// of the versions saved, never part of one.
TEST_F(SaveRaceTest, ReadersSeeOnlyWholeVersions)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.txt");
    QByteArray versions[2];
    for (int v = 0; v < 2; ++v) {
        for (int i = 0; versions[v].size() < 1024 * 1024; ++i)
            versions[v] += "Key" + QByteArray::number(i) + '=' + QByteArray::number(v) + "-value\n";
    }
    writeBytes(file, versions[0]);

    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    std::fflush(nullptr);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::close(answer[0]);
        int reads = 0, torn = 0;
        const auto stop = dir.filePath("stop");
        while (!QFile::exists(stop)) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray seen = f.readAll();
            ++reads;
            if (seen != versions[0] && seen != versions[1])
                ++torn;
        }
        const QByteArray report = QByteArray::number(reads) + ' ' + QByteArray::number(torn);
        (void)!::write(answer[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(answer[1]);
    // Writes in ever smaller pieces with a pause before each: every save
    // spends some time with only part of its bytes written.
    sys::setFaultHook([](Call call) -> std::optional<sys::Fault> {
        if (call != Call::Write)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        return sys::Fault{sys::Fault::Short, 0};
    });
    for (int save = 1; save <= 12; ++save) {
        const QByteArray &next = versions[save % 2];
        ASSERT_EQ(updateFile(file, [&](const FileContent &) { return std::optional(next); }), UpdateResult::Written);
    }
    sys::setFaultHook({});
    writeBytes(dir.filePath("stop"), "");
    char buffer[64] = {};
    const ssize_t n = ::read(answer[0], buffer, sizeof buffer - 1);
    ::close(answer[0]);
    ::waitpid(reader, nullptr, 0);
    ASSERT_GT(n, 0);
    int reads = 0, torn = -1;
    std::sscanf(buffer, "%d %d", &reads, &torn);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

} // namespace
