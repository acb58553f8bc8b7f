// Windows paths as the file calls get them: long ones in the \\?\ form, that
// form kept, and the folder and name of each.

#include "os/WindowsPath.h"

#include <gtest/gtest.h>

using namespace forge;

namespace {

// A path `length` characters long, from `start` on.
QString pathOf(const QString &start, int length)
{
    QString path = start;
    while (path.size() < length)
        path += path.size() % 50 == 0 ? QStringLiteral("\\") : QStringLiteral("d");
    return path + QStringLiteral("\\Config.txt");
}

TEST(WindowsPathTest, LongPathsTakeTheLongFormAndKeepIt)
{
    const QString longLocal = pathOf(QStringLiteral("C:\\srv"), 250);
    const QString longNetwork = pathOf(QStringLiteral("\\\\host\\share"), 250);
    const QString fits = pathOf(QStringLiteral("C:\\srv"), 200);
    struct Case
    {
        const char *name;
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {"a short path", QStringLiteral("C:\\srv\\Config.txt"), QStringLiteral("C:\\srv\\Config.txt")},
        {"a path with room for a temporary name", fits, fits},
        {"a long path", longLocal, QStringLiteral("\\\\?\\") + longLocal},
        {"a long network path", longNetwork, QStringLiteral("\\\\?\\UNC\\") + longNetwork.mid(2)},
        {"the long form, short", QStringLiteral("\\\\?\\C:\\srv.\\Config.txt"),
         QStringLiteral("\\\\?\\C:\\srv.\\Config.txt")},
        {"the long form, long", QStringLiteral("\\\\?\\") + longLocal, QStringLiteral("\\\\?\\") + longLocal},
        {"the network long form", QStringLiteral("\\\\?\\UNC\\host\\share\\Config.txt"),
         QStringLiteral("\\\\?\\UNC\\host\\share\\Config.txt")},
        {"a device path", QStringLiteral("\\\\.\\C:\\Config.txt"), QStringLiteral("\\\\.\\C:\\Config.txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windowsSystemPath(c.path).toStdString(), c.expected.toStdString());
        // Applied twice, it changes nothing more.
        EXPECT_EQ(windowsSystemPath(windowsSystemPath(c.path)).toStdString(), c.expected.toStdString());
    }
}

TEST(WindowsPathTest, FolderAndName)
{
    struct Case
    {
        const char *path;
        const char *folder;
        const char *name;
    };
    const Case cases[] = {
        {"C:\\srv\\Config.txt", "C:\\srv", "Config.txt"},
        {"C:\\Config.txt", "C:\\", "Config.txt"},
        {"\\\\?\\C:\\srv.\\Config.txt", "\\\\?\\C:\\srv.", "Config.txt"},
        {"\\\\?\\C:\\Config.txt", "\\\\?\\C:\\", "Config.txt"},
        {"\\\\host\\share\\Config.txt", "\\\\host\\share\\", "Config.txt"},
        {"\\\\host\\share\\srv\\Config.txt", "\\\\host\\share\\srv", "Config.txt"},
        {"\\\\?\\UNC\\host\\share\\Config.txt", "\\\\?\\UNC\\host\\share\\", "Config.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(windowsFolderOf(QString::fromLatin1(c.path)).toStdString(), c.folder);
        EXPECT_EQ(windowsNameOf(QString::fromLatin1(c.path)).toStdString(), c.name);
    }
}

} // namespace
