#include <QCoreApplication>
#include <QStandardPaths>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "TestStore.h"
#include <gtest/gtest.h>

// Tests never touch the real user's settings: the per-user store is pointed
// at a scratch folder before anything opens it.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    // A state folder that a child running as another user can use too.
    QDir().mkdir(home.path() + "/state");
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                           | QFile::ExeOther);
    QFile::setPermissions(home.path() + "/state", QFile::Permissions(0x7777));
    qputenv("XDG_STATE_HOME", (home.path() + "/state").toLocal8Bit());
#ifdef Q_OS_WIN
    // The registry ignores the variable: a key of the run's own instead.
    const forge::test::TestStore store(home.path());
#endif
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
