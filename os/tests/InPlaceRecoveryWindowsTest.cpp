// A save that dies halfway through writing a hard-linked file in place: the
// next load puts the old bytes back from the rollback journal beside it.

#include "TestFiles.h"
#include "os/FileTransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <qt_windows.h>

using namespace forge;
using namespace forge::test;

namespace {

TEST(InPlaceRecoveryWindowsTest, TheLoadAfterATornInPlaceWritePutsTheOldBytesBack)
{
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/FileSaveHelper.exe");
    ASSERT_TRUE(QFileInfo::exists(helper)) << helper.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.txt");
    const QString second = dir.filePath("second-name.txt");
    QByteArray old = "; comment\r\n";
    // Key0 sits in the first of these lines, and "changed" is four bytes longer than "old", so
    // every later line shifts and a partly written file differs from the old one early on.
    for (int i = 0; i < 2000; ++i)
        old += "Key" + QByteArray::number(i) + "=old\r\n";
    writeBytes(file, old);
    // The new name comes first, the existing file second. With two names on one file, the save has
    // to write in place, since a replacement would detach the second name.
    ASSERT_TRUE(CreateHardLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(second).utf16()),
                                reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(file).utf16()), nullptr));

    QProcess crashing;
    crashing.start(helper, {file, "Key0", "changed", "crash-in-place"});
    ASSERT_TRUE(crashing.waitForFinished(60000));
    ASSERT_EQ(crashing.exitCode(), 9) << crashing.readAllStandardError().toStdString();
    // Without this, a crash before the first written byte would pass the checks below with nothing
    // to recover.
    ASSERT_NE(readBytes(file), old) << "the write did not start";
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(".Config.txt.forgebench-journal")));

    FileContent loaded;
    QString error;
    ASSERT_TRUE(readWholeFile(file, &loaded, &error)) << error.toStdString();
    EXPECT_EQ(loaded.bytes, old);
    // Read through the other name, this shows that the shared file itself was restored, not just
    // the bytes handed to the caller or a new file under the first name.
    EXPECT_EQ(readBytes(second), old);
    // The exact list also proves the journal is gone after the load.
    EXPECT_EQ(folderEntries(dir.path()), (QStringList{"Config.txt", "second-name.txt"}));
}

} // namespace
