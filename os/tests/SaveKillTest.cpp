// A save killed at any moment leaves the old file or the new one, whole, and
// the next save removes what the killed one left behind.

#include "TestFiles.h"
#include "os/FileTransaction.h"
#include "os/SystemCalls.h"
#include "os/tests/SlowWrites.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace forge;
using namespace forge::test;

namespace {


// A multi-megabyte settings file; `tag` differs in every line, so that a mix
// of two versions can never pass for either.
QByteArray bigFile(const char *tag)
{
    QByteArray text;
    for (int i = 0; text.size() < 4 * 1024 * 1024; ++i)
        text += "Key" + QByteArray::number(i) + '=' + tag + " value of a setting, with some padding text\n";
    return text;
}

TEST(SaveKillTest, KilledSaveLeavesTheOldOrTheNewFileWhole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.txt");
    const QByteArray versions[] = {bigFile("first"), bigFile("second")};
    writeBytes(file, versions[0]);

    // How long one save takes here, to spread the kills over it.
    QElapsedTimer timer;
    timer.start();
    slowWrites();
    ASSERT_EQ(updateFile(file, [&](const FileContent &) { return std::optional(versions[1]); }), UpdateResult::Written);
    sys::setFaultHook({});
    const qint64 saveUs = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);

    int current = 1;
    int changed = 0;
    int leftovers = 0;
    constexpr int Kills = 40;
    for (int i = 0; i < Kills; ++i) {
        SCOPED_TRACE(i);
        const QByteArray &next = versions[1 - current];
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            slowWrites();
            updateFile(file, [&](const FileContent &) { return std::optional(next); });
            ::_exit(0);
        }
        const qint64 delayUs = QRandomGenerator::global()->bounded(saveUs * 3 / 2);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);

        const QByteArray now = readBytes(file);
        const bool isOld = now == versions[current];
        ASSERT_TRUE(isOld || now == next) << "neither version: " << now.size() << " bytes";
        if (!isOld) {
            current = 1 - current;
            ++changed;
        }
        if (folderEntries(dir.path()).size() > 1)
            ++leftovers;
    }
    std::cout << Kills << " kills: " << changed << " after the replacement, " << leftovers
              << " left a temporary file behind\n";

    // The next save removes whatever the killed ones left.
    QString error;
    ASSERT_EQ(updateFile(file, [&](const FileContent &) { return std::optional(versions[1 - current] + "end\n"); },
                         &error),
              UpdateResult::Written)
        << error.toStdString();
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"Config.txt"});
}

} // namespace
