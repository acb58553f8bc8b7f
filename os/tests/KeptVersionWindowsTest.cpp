// A save that dies inside ReplaceFileW, after the old file moved aside and
// before the new one took the name: the next load puts the old version back,
// and the next two saves keep the file's other lines.

#include "TestFiles.h"
#include "os/FileTransaction.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace forge;
using namespace forge::test;

namespace {

const QByteArray kOld = "; hand-written comment\r\n[Unknown]\r\nx=1\r\nk=old\r\n";

FileUpdate setKey(const QByteArray &key, const QByteArray &value)
{
    return [=](const FileContent &c) { return std::optional(withKeyLine(c.bytes, key, value)); };
}

TEST(KeptVersionWindowsTest, TheLoadAndTwoSavesAfterACrashInsideTheSwapKeepTheFile)
{
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/FileSaveHelper.exe");
    ASSERT_TRUE(QFileInfo::exists(helper)) << helper.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.txt");
    writeBytes(file, kOld);

    QProcess crashing;
    crashing.start(helper, {file, "crashed", "1", "crash-in-swap"});
    ASSERT_TRUE(crashing.waitForFinished(60000));
    ASSERT_EQ(crashing.exitCode(), 9) << crashing.readAllStandardError().toStdString();
    ASSERT_FALSE(QFileInfo::exists(file));
    const QStringList kept = folderEntries(dir.path()).filter(QStringLiteral(".Config.txt.forgebench-old-"));
    ASSERT_EQ(kept.size(), 1) << folderEntries(dir.path()).join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(readBytes(dir.filePath(kept[0])), kOld);

    FileContent loaded;
    QString error;
    ASSERT_TRUE(readWholeFile(file, &loaded, &error)) << error.toStdString();
    EXPECT_EQ(loaded.bytes, kOld);
    ASSERT_EQ(updateFile(file, setKey("first", "1"), &error), UpdateResult::Written) << error.toStdString();
    ASSERT_EQ(updateFile(file, setKey("second", "2"), &error), UpdateResult::Written) << error.toStdString();
    EXPECT_EQ(readBytes(file), withKeyLine(withKeyLine(kOld, "first", "1"), "second", "2"));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"Config.txt"});
}

} // namespace
