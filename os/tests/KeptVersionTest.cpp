// Versions of Config.txt kept beside it (".Config.txt.forgebench-old-…"):
// no clean-up removes them, and when Config.txt is missing the next load or
// save gives the newest one its name back, or refuses and names it.

#include "TestFiles.h"
#include "os/FileTransaction.h"
#include "os/SystemCalls.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "os/tests/PosixPaths.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace forge;
using namespace forge::test;
using sys::Call;
using sys::Fault;

namespace {

const QByteArray kOld = "; hand-written comment\n[Unknown]\nx=1\nk=old\n";
const QString kKept = QStringLiteral(".Config.txt.forgebench-old-Crash1");

FileUpdate setKey(const QByteArray &key, const QByteArray &value)
{
    return [=](const FileContent &c) { return std::optional(withKeyLine(c.bytes, key, value)); };
}

void setMtime(const QString &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, native(path).constData(), times, 0);
}

class KeptVersionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath("Config.txt");
    }
    void TearDown() override { sys::setFaultHook({}); }

    QTemporaryDir m_dir;
    QString m_file;
};

// A save dies inside its swap. Where the swap is one step, Config.txt holds
// the old version or the new one; where it is two (ReplaceFileW), the name
// can be empty, the old version kept, the new one under its temporary name.
// Either way the next two saves keep the file's other lines, and nothing
// they remove was still needed.
TEST_F(KeptVersionTest, TheTwoSavesAfterACrashInsideTheSwapKeepTheFile)
{
    enum Crash { BeforeTheSwap, AfterTheSwap, HalfwayThroughTheSwap };
    const struct
    {
        const char *name;
        Crash crash;
        bool crashedSaveLanded;
    } cases[] = {
        {"before the swap", BeforeTheSwap, false},
        {"after the swap", AfterTheSwap, true},
        {"halfway: the old file moved aside", HalfwayThroughTheSwap, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("Config.txt");
        writeBytes(file, kOld);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool swapped = false;
            sys::setFaultHook([&](Call call) -> std::optional<Fault> {
                if (swapped)
                    ::_exit(9); // the first call after the swap
                if (call != Call::Exchange && call != Call::Rename)
                    return std::nullopt;
                if (c.crash == BeforeTheSwap)
                    ::_exit(9);
                if (c.crash == HalfwayThroughTheSwap) {
                    ::rename(native(file).constData(), native(dir.filePath(kKept)).constData());
                    ::_exit(9);
                }
                swapped = true;
                return std::nullopt;
            });
            updateFile(file, setKey("crashed", "1"));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
        if (c.crash == HalfwayThroughTheSwap) {
            ASSERT_FALSE(QFile::exists(file));
        }

        QString error;
        ASSERT_EQ(updateFile(file, setKey("first", "1"), &error), UpdateResult::Written) << error.toStdString();
        ASSERT_EQ(updateFile(file, setKey("second", "2"), &error), UpdateResult::Written) << error.toStdString();
        QByteArray expected = kOld;
        if (c.crashedSaveLanded)
            expected = withKeyLine(expected, "crashed", "1");
        expected = withKeyLine(withKeyLine(expected, "first", "1"), "second", "2");
        EXPECT_EQ(readBytes(file), expected);
        EXPECT_EQ(folderEntries(dir.path()), QStringList{"Config.txt"});
    }
}

TEST_F(KeptVersionTest, ALoadOfAMissingFileRestoresTheNewestKeptVersion)
{
    const QString older = m_dir.filePath(".Config.txt.forgebench-old-Older1");
    writeBytes(older, "k=older\n");
    setMtime(older, 1000000);
    writeBytes(m_dir.filePath(kKept), kOld);
    setMtime(m_dir.filePath(kKept), 2000000);
    // A leftover temporary file may be half written: it is never taken.
    writeBytes(m_dir.filePath(".Config.txt.forgebench-Tmp123"), "k=ha");

    FileContent loaded;
    QString error;
    ASSERT_TRUE(readWholeFile(m_file, &loaded, &error)) << error.toStdString();
    EXPECT_EQ(loaded.bytes, kOld);
    EXPECT_TRUE(loaded.identity.exists);
    EXPECT_EQ(readBytes(m_file), kOld);
    // The older version is left for whoever kept it.
    EXPECT_EQ(readBytes(older), "k=older\n");
    EXPECT_FALSE(QFile::exists(m_dir.filePath(kKept)));
}

// When the kept version cannot take the name, the load and the save say so
// and name it; the save creates no empty file in its place.
TEST_F(KeptVersionTest, AKeptVersionThatCannotBePutBackIsNamed)
{
    for (const bool bySave : {false, true}) {
        SCOPED_TRACE(bySave ? "save" : "load");
        writeBytes(m_dir.filePath(kKept), kOld);
        sys::setFaultHook([](Call call) -> std::optional<Fault> {
            return call == Call::RenameNoReplace ? std::optional(Fault{Fault::Fail, EIO}) : std::nullopt;
        });
        QString error;
        if (bySave) {
            EXPECT_EQ(updateFile(m_file, setKey("k", "new"), &error), UpdateResult::Failed);
        } else {
            FileContent loaded;
            EXPECT_FALSE(readWholeFile(m_file, &loaded, &error));
        }
        sys::setFaultHook({});
        EXPECT_TRUE(error.contains(kKept)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(m_file));
        EXPECT_EQ(readBytes(m_dir.filePath(kKept)), kOld);
    }
}

// A failed save that names the version it kept leaves it under a name that
// the next save's clean-up does not take for a stale temporary file.
TEST_F(KeptVersionTest, AVersionAMessageNamesSurvivesTheNextSave)
{
    writeBytes(m_file, kOld);
    int exchanges = 0;
    sys::setFaultHook([&](Call call) -> std::optional<Fault> {
        if (call != Call::Exchange)
            return std::nullopt;
        if (++exchanges == 1) {
            // Another program appends just before the swap...
            QFile f(m_file);
            if (f.open(QIODevice::Append))
                f.write("appended=1\n");
            return std::nullopt;
        }
        // ... and the swap that would put its version back fails.
        return Fault{Fault::Fail, EIO};
    });
    QString error;
    ASSERT_EQ(updateFile(m_file, setKey("k", "new"), &error), UpdateResult::Failed);
    sys::setFaultHook({});
    const QRegularExpressionMatch kept =
        QRegularExpression(QStringLiteral(R"(kept as (\.Config\.txt\.forgebench-old-\w+))")).match(error);
    ASSERT_TRUE(kept.hasMatch()) << error.toStdString();
    const QString keptPath = m_dir.filePath(kept.captured(1));
    ASSERT_EQ(readBytes(keptPath), kOld + "appended=1\n");

    ASSERT_EQ(updateFile(m_file, setKey("k", "later"), &error), UpdateResult::Written) << error.toStdString();
    EXPECT_EQ(readBytes(keptPath), kOld + "appended=1\n");
}

} // namespace
