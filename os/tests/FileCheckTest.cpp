/*
 * Checks, in a temporary folder, that fileExists accepts a regular file, even an empty one or one
 * reached through a link, and rejects a folder, a FIFO, a missing name and an empty path.
 */
#include "TestFiles.h"
#include "os/FileCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace forge;

TEST(FileCheck, OnlyRegularFilesCount)
{
    QTemporaryDir dir;
    forge::test::writeBytes(dir.filePath("Config.txt"), "");
    // Asserted, because if the folder were not made, the check on it below would pass merely as a
    // missing name.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_TRUE(fileExists(dir.filePath("Config.txt")));
    EXPECT_FALSE(fileExists(dir.filePath("folder")));
    EXPECT_FALSE(fileExists(dir.filePath("missing.txt")));
    EXPECT_FALSE(fileExists(QString()));
#ifdef Q_OS_UNIX
    ASSERT_TRUE(QFile::link(dir.filePath("Config.txt"), dir.filePath("link.txt")));
    EXPECT_TRUE(fileExists(dir.filePath("link.txt")));
    // No writer ever opens this FIFO, so a check that opened it for blocking reading would hang
    // here.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    EXPECT_FALSE(fileExists(dir.filePath("fifo")));
#endif
}
