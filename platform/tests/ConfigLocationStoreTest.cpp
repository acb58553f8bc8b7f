/*
 * Saves and loads a path through a settings store and checks the text that comes back and the
 * messages of the errors thrown. SetUp redirects QSettings' native user scope to a scratch folder,
 * and raw() opens that same storage to inspect or spoil it. The redirection needs a platform whose
 * native settings are plain files, since QSettings::setPath has no effect on them on Windows and
 * macOS.
 */
#include "TestFiles.h"
#include "platform/AppError.h"
#include "platform/ConfigLocationStore.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace forge;

namespace {

// Each test gets a store of its own in a scratch folder.
class ConfigLocationStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { useFolder(dir.path()); }
    static void useFolder(const QString &folder) { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder); }
    static QSettings raw() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ravelin"); }

    static QString errorOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const AppError &error) {
            return error.message();
        }
        return QString();
    }

    QTemporaryDir dir;
    // Constructed before SetUp redirects the path, so the tests hold only if its constructor does
    // not open the settings yet.
    ConfigLocationStore store;
};

TEST_F(ConfigLocationStoreTest, NothingStoredReadsEmpty)
{
    EXPECT_EQ(store.load(), QString());
}

TEST_F(ConfigLocationStoreTest, StoredPathComesBackExactly)
{
    const QString path = QStringLiteral("/srv/game server/R\u00e4velin/Config.txt");
    store.save(path);
    EXPECT_EQ(store.load(), path);
    EXPECT_EQ(raw().value("Config Location").toString(), path);
    store.save(QStringLiteral("relative.txt"));
    EXPECT_EQ(store.load(), QStringLiteral("relative.txt"));
}

TEST_F(ConfigLocationStoreTest, ValueOfAnotherTypeIsAnError)
{
    // The temporary QSettings writes its pending change when it is destroyed at the end of this
    // statement, before load() runs.
    raw().setValue("Config Location", QStringList{"a", "b"});
    EXPECT_EQ(errorOf([&] { store.load(); }), "Invalid data type for 'Config Location'");
}

TEST_F(ConfigLocationStoreTest, StoreThatCannotBeCreatedIsAnError)
{
    // A file where the store's folder should be.
    forge::test::writeBytes(dir.filePath("blocker"), "x");
    // Nothing can be created below a regular file, not even by root, so the save fails whoever
    // runs the test.
    useFolder(dir.filePath("blocker/sub"));
    EXPECT_EQ(errorOf([&] { store.save("/x/Config.txt"); }), "Failed to create key Ravelin");
}

TEST_F(ConfigLocationStoreTest, StoreThatCannotBeWrittenIsAnError)
{
    // A folder where the store's file should be.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(raw().fileName()).absoluteFilePath()));
    EXPECT_EQ(errorOf([&] { store.save("/x/Config.txt"); }), "Failed to set data for 'Config Location'");
}

} // namespace
