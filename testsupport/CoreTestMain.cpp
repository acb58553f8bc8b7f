#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "TestStore.h"
#include <gtest/gtest.h>

// Tests never touch the real user's settings: the per-user store is pointed
// at a scratch folder before anything opens it.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
#ifdef Q_OS_WIN
    // The registry ignores the variable: a key of the run's own instead.
    const forge::test::TestStore store(home.path());
#endif
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
