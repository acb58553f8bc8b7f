#include "controls/FileWatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using forge::FileWatch;

namespace {

// Another program busy in the file's folder, making and removing a file of
// its own every 50 ms, never quiet for the settle time: the change to the
// file is still reported within about a second of the first change, and then
// about once a second, not once per change.
TEST(FileWatchTest, ABusyFolderDelaysTheReportByAtMostTheLongestWait)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Config.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    FileWatch watch;
    watch.follow(path);
    QSignalSpy changed(&watch, &FileWatch::changed);

    std::atomic<bool> stop{false};
    std::atomic<int> touches{0};
    std::thread writer([&] {
        const QString busy = dir.filePath(QStringLiteral("busy.tmp"));
        while (!stop) {
            QFile f(busy);
            if (touches % 2 == 0)
                (void)f.open(QIODevice::WriteOnly);
            else
                f.remove();
            ++touches;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    QElapsedTimer clock;
    clock.start();
    const bool reported = changed.wait(4000);
    const qint64 firstReport = clock.elapsed();
    QTest::qWait(2500); // the folder stays busy a while longer
    const qint64 ran = clock.elapsed();
    stop = true;
    writer.join();

    EXPECT_TRUE(reported) << "no report while the folder kept changing";
    EXPECT_LT(firstReport, 3000);
    EXPECT_GT(touches.load(), 20);
    EXPECT_LE(changed.size(), ran / 1000 + 2) << "reported " << changed.size() << " times in " << ran << " ms";
}

} // namespace
