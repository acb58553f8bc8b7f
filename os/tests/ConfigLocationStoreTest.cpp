/*
 * Exercises ConfigLocationStore, which keeps the value "Config Location" below a parent: a
 * registry key on Windows, a folder elsewhere. Each fixture test gets a Scratch parent of its own,
 * a store on it, and raw access that goes round the store, to plant values or check what was
 * written. The default parent is shared by the whole process, so tests that choose another put it
 * back through RestoreDefaultParent.
 */
#include "TestFiles.h"
#include "os/AppError.h"
#include "os/ConfigLocationStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <string>
#endif

using namespace forge;

namespace {

// Returns the message of the AppError that `call` throws. The text for no error matches none of
// the expected messages, so a call that wrongly succeeds fails the comparison. An exception of
// another type passes through to the test.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AppError &error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

#ifdef Q_OS_WIN

// A scratch key below HKEY_CURRENT_USER\Software, removed with all it holds.
class Scratch
{
public:
    ~Scratch()
    {
        // The tree goes first, because RegDeleteKeyW refuses a key that still has subkeys. For the
        // same reason the keys of another test run going on at the same time survive the second
        // call.
        RegDeleteTreeW(HKEY_CURRENT_USER, m_below.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Forgebench tests"); // when empty
    }
    QString parent() const { return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromStdWString(m_below); }

    // The store's key, made as the test needs it.
    bool makeKey(DWORD options = REG_OPTION_NON_VOLATILE) const
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, ravelin().c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr)
            != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // The parent key alone, made volatile: it cannot hold a lasting key.
    bool makeVolatileParent() const
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, m_below.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr)
            != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // Puts "Config Location" with any type and bytes.
    bool put(DWORD type, const QByteArray &bytes) const
    {
        // == binds tighter than &&, so the value is written only once the key is there, and the
        // result is true only when both steps succeed.
        return makeKey()
            && RegSetKeyValueW(HKEY_CURRENT_USER, ravelin().c_str(), L"Config Location", type, bytes.constData(),
                               DWORD(bytes.size()))
            == ERROR_SUCCESS;
    }

    struct Raw
    {
        DWORD type;
        QByteArray bytes;
    };
    // Returns the type and bytes as stored, or nothing when the key or the value is missing. The
    // first call asks only for the size, the second fetches the bytes. RRF_NOEXPAND keeps a name
    // such as %USERPROFILE% as it is.
    std::optional<Raw> raw() const
    {
        DWORD type = 0;
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, ravelin().c_str(), L"Config Location", RRF_RT_ANY | RRF_NOEXPAND, &type,
                         nullptr, &size)
            != ERROR_SUCCESS)
            return std::nullopt;
        QByteArray bytes(int(size), '\0');
        if (RegGetValueW(HKEY_CURRENT_USER, ravelin().c_str(), L"Config Location", RRF_RT_ANY | RRF_NOEXPAND, &type,
                         bytes.data(), &size)
            != ERROR_SUCCESS)
            return std::nullopt;
        bytes.resize(int(size));
        return Raw{type, bytes};
    }

private:
    std::wstring ravelin() const { return m_below + L"\\Ravelin"; }
    // The UUID gives each Scratch a key of its own, so tests cannot see each other's values.
    const std::wstring m_below =
        L"Software\\Forgebench tests\\" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdWString();
};

// UTF-16 text as the registry holds it, with or without its terminating NUL.
QByteArray wide(const QString &text, bool terminated = true)
{
    // UTF-16 takes two bytes a unit: the 4 units of "D:\a" give 8 bytes, or 10 with the NUL.
    QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    if (terminated)
        bytes.append(2, '\0');
    return bytes;
}

#else

// A scratch folder that stands for the user's configuration folder.
class Scratch
{
public:
    QString parent() const { return dir.path(); }
    // Each call gives a new QSettings on the file the store should use. A temporary one writes its
    // changes out when it is destroyed at the end of the statement, before the next line uses the
    // store.
    QSettings raw() const { return QSettings(dir.filePath("Ravelin.conf"), QSettings::IniFormat); }

    QTemporaryDir dir;
};

#endif

// Puts the default parent back as it was.
struct RestoreDefaultParent
{
    ~RestoreDefaultParent() { ConfigLocationStore::setDefaultParent(before); }
    // Empty when none was chosen: the user's own, wherever it moves.
    const QString before = ConfigLocationStore::defaultParent() == ConfigLocationStore::userParent()
        ? QString()
        : ConfigLocationStore::defaultParent();
};

// `scratch` is declared before `store` because the store's initialiser takes its parent from it;
// in the other order it would use a member not yet built.
class ConfigLocationStoreTest : public ::testing::Test
{
protected:
    Scratch scratch;
    ConfigLocationStore store{scratch.parent()};
};

// Two ways of having no value must read alike and without an error: nothing stored at all, and a
// place that exists but lacks this value.
TEST_F(ConfigLocationStoreTest, NothingStoredReadsEmpty)
{
    EXPECT_EQ(store.load(), QString()) << "no key";
#ifdef Q_OS_WIN
    ASSERT_TRUE(scratch.makeKey());
#else
    scratch.raw().setValue("Other", "x");
#endif
    EXPECT_EQ(store.load(), QString()) << "a key without the value";
}

TEST_F(ConfigLocationStoreTest, StoredPathComesBackExactly)
{
    // The paths cover spaces, a letter outside ASCII and a relative path; each save replaces the
    // value before it.
    for (const QString &path : {QStringLiteral("C:\\Game Server\\R\u00e4velin\\Config.txt"),
                               QStringLiteral("/srv/game server/Config.txt"), QStringLiteral("relative.txt")}) {
        SCOPED_TRACE(path.toStdString());
        store.save(path);
        EXPECT_EQ(store.load(), path);
#ifdef Q_OS_WIN
        const auto raw = scratch.raw();
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->type, DWORD(REG_SZ));
        EXPECT_EQ(raw->bytes, wide(path));
#else
        EXPECT_EQ(scratch.raw().value("Config Location"), path);
#endif
    }
}

// A program that keeps away from the user's store: every store it makes
// without a parent of its own goes to the one it chose.
TEST_F(ConfigLocationStoreTest, ChosenDefaultParentServesEveryStore)
{
    RestoreDefaultParent restore;
    // Taken before the default changes, to compare with once an empty parent has set it back.
    const QString user = ConfigLocationStore(ConfigLocationStore::userParent()).location();
    ConfigLocationStore::setDefaultParent(scratch.parent());
    ConfigLocationStore().save(QStringLiteral("C:\\chosen\\Config.txt"));
    EXPECT_EQ(ConfigLocationStore().location(), store.location());
    EXPECT_EQ(store.load(), QStringLiteral("C:\\chosen\\Config.txt"));
    ConfigLocationStore::setDefaultParent(QString());
    EXPECT_EQ(ConfigLocationStore().location(), user);
}

// A program started with FORGEBENCH_STORE keeps every store below the parent
// it names; a value that names none is an error that changes nothing.
TEST_F(ConfigLocationStoreTest, EnvironmentNamesTheDefaultParent)
{
    RestoreDefaultParent restore;
    // Removes the variable even when an ASSERT leaves the test early, so later tests do not see
    // it.
    struct Unset
    {
        ~Unset() { qunsetenv("FORGEBENCH_STORE"); }
    } unset;
    const QString before = ConfigLocationStore::defaultParent();
    ConfigLocationStore::useParentFromEnvironment();
    EXPECT_EQ(ConfigLocationStore::defaultParent(), before) << "not set";

#ifdef Q_OS_WIN
    // An empty value cannot be set: the C runtime removes the variable.
    const char *invalid[] = {"HKEY_LOCAL_MACHINE\\Software", "Software\\Ravelin tests", "HKEY_CURRENT_USER\\"};
#else
    const QByteArray missing = QFile::encodeName(scratch.parent()) + "/missing";
    // `missing` has to be a named variable, since the array keeps only a pointer into it. The
    // folder it names does not exist, which is one of the refused cases.
    const char *invalid[] = {"", "relative/store", missing.constData()};
#endif
    for (const char *value : invalid) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(qputenv("FORGEBENCH_STORE", value));
        try {
            ConfigLocationStore::useParentFromEnvironment();
            ADD_FAILURE() << "taken";
        } catch (const std::invalid_argument &error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.startsWith(QStringLiteral("FORGEBENCH_STORE is '%1': the store's parent must be ")
                                               .arg(QLatin1String(value))))
                << message.toStdString();
        }
        EXPECT_EQ(ConfigLocationStore::defaultParent(), before);
    }

    ASSERT_TRUE(qputenv("FORGEBENCH_STORE", scratch.parent().toUtf8()));
    ConfigLocationStore::useParentFromEnvironment();
    ConfigLocationStore().save(QStringLiteral("C:\\from the environment\\Config.txt"));
    EXPECT_EQ(store.load(), QStringLiteral("C:\\from the environment\\Config.txt"));
}

#ifdef Q_OS_WIN

// Values are planted raw, in forms that save() itself does not write. A known variable is
// expanded, an unknown one stays as written, and a missing NUL costs no character.
TEST_F(ConfigLocationStoreTest, StringsOfEitherKindAreRead)
{
    const struct
    {
        const char *name;
        DWORD type;
        QByteArray bytes;
        QString read;
    } cases[] = {
        {"expandable string", REG_EXPAND_SZ, wide("%USERPROFILE%\\Config.txt"),
         qEnvironmentVariable("USERPROFILE") + "\\Config.txt"},
        {"expandable string naming no variable", REG_EXPAND_SZ, wide("%NO_SUCH_FORGEBENCH_VARIABLE%\\Config.txt"),
         "%NO_SUCH_FORGEBENCH_VARIABLE%\\Config.txt"},
        {"string without its NUL", REG_SZ, wide("D:\\Ravelin\\Config.txt", false), "D:\\Ravelin\\Config.txt"},
        {"string that starts with @", REG_SZ, wide("@home\\Config.txt"), "@home\\Config.txt"},
        {"empty string", REG_SZ, wide(""), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(scratch.put(c.type, c.bytes));
        EXPECT_EQ(store.load(), c.read);
    }
}

TEST_F(ConfigLocationStoreTest, ValueOfAnotherTypeIsAnError)
{
    // The number needs an explicit length, as its NUL bytes would otherwise end it after one byte.
    // The list is two terminated strings followed by a lone NUL, the form REG_MULTI_SZ has.
    const struct
    {
        const char *name;
        DWORD type;
        QByteArray bytes;
    } cases[] = {
        {"number", REG_DWORD, QByteArray("\x01\0\0\0", 4)},
        {"64-bit number", REG_QWORD, QByteArray(8, '\0')},
        {"list of strings", REG_MULTI_SZ, wide("C:\\a") + wide("C:\\b") + wide("")},
        {"bytes", REG_BINARY, wide("C:\\Config.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(scratch.put(c.type, c.bytes));
        EXPECT_EQ(errorOf([&] { store.load(); }), "Invalid data type for 'Config Location'");
    }
}

TEST_F(ConfigLocationStoreTest, StoreThatCannotBeCreatedIsAnError)
{
    // A volatile key cannot hold a lasting one.
    ASSERT_TRUE(scratch.makeVolatileParent());
    EXPECT_EQ(errorOf([&] { store.save("C:\\x\\Config.txt"); }), "Failed to create key Ravelin");
    EXPECT_FALSE(scratch.raw());
}

TEST_F(ConfigLocationStoreTest, StoreOutsideTheUsersKeyIsRefused)
{
    // One parent lies under another root, one has no root, and one names the root with nothing
    // below it.
    for (const char *parent : {"HKEY_LOCAL_MACHINE\\Software", "Software", "HKEY_CURRENT_USER\\"}) {
        SCOPED_TRACE(parent);
        EXPECT_THROW(ConfigLocationStore{QString::fromLatin1(parent)}, std::invalid_argument);
        EXPECT_THROW(ConfigLocationStore::setDefaultParent(QString::fromLatin1(parent)), std::invalid_argument);
    }
}

#else

TEST_F(ConfigLocationStoreTest, ValueOfAnotherTypeIsAnError)
{
    // A byte array could be turned into a string, so its error shows that the store goes by the
    // type and not by whether the value converts.
    for (const QVariant &value : {QVariant(QStringList{"a", "b"}), QVariant(QByteArray("/x/Config.txt"))}) {
        SCOPED_TRACE(value.typeName());
        scratch.raw().setValue("Config Location", value);
        EXPECT_EQ(errorOf([&] { store.load(); }), "Invalid data type for 'Config Location'");
    }
}

TEST_F(ConfigLocationStoreTest, RelativeParentIsRefused)
{
    // Only the constructor is tried with an empty parent: for setDefaultParent() that is a valid
    // request, which returns to the user's own.
    EXPECT_THROW(ConfigLocationStore{QString()}, std::invalid_argument);
    for (const char *parent : {"relative", "./store"}) {
        SCOPED_TRACE(parent);
        EXPECT_THROW(ConfigLocationStore{QString::fromLatin1(parent)}, std::invalid_argument);
        EXPECT_THROW(ConfigLocationStore::setDefaultParent(QString::fromLatin1(parent)), std::invalid_argument);
    }
}

TEST_F(ConfigLocationStoreTest, StoreThatCannotBeCreatedIsAnError)
{
    // A file where the store's folder should be.
    forge::test::writeBytes(scratch.dir.filePath("blocker"), "x");
    // The path is absolute, so the constructor accepts it; the error comes only when save() needs
    // a folder below a file.
    const ConfigLocationStore blocked(scratch.dir.filePath("blocker/sub"));
    EXPECT_EQ(errorOf([&] { blocked.save("/x/Config.txt"); }), "Failed to create key Ravelin");
}

TEST_F(ConfigLocationStoreTest, StoreThatCannotBeWrittenIsAnError)
{
    // A folder where the store's file should be.
    ASSERT_TRUE(QDir().mkpath(store.location()));
    // Here the parent folder exists, so the message is the one for writing and not the one for
    // creating.
    EXPECT_EQ(errorOf([&] { store.save("/x/Config.txt"); }), "Failed to set data for 'Config Location'");
}

// The user's own store is the file earlier releases used: a location they
// stored is found, and one stored now is where they would look.
TEST(UserConfigLocationStoreTest, IsTheFileEarlierReleasesUsed)
{
    QTemporaryDir home;
    // Has to come before the QSettings objects below, since it does not affect ones that exist
    // already. It makes `home` the user's folder, so the real settings are left alone.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    const auto earlier = [] { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ravelin"); };

    earlier().setValue("Config Location", "/srv/old/Config.txt");
    // Made without a parent, so it uses the default one. The test relies on that still being the
    // user's.
    const ConfigLocationStore store;
    EXPECT_EQ(store.location(), home.filePath("Ravelin.conf"));
    EXPECT_EQ(store.load(), "/srv/old/Config.txt");
    store.save("/srv/new/Config.txt");
    EXPECT_EQ(earlier().value("Config Location"), "/srv/new/Config.txt");
}

#endif

} // namespace
