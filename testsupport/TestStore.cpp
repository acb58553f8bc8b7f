/*
 * Redirects the process-wide default parent of ConfigLocationStore while a TestStore lives and
 * puts the earlier one back at its end, so nested stores must end in reverse order. Saving and
 * loading go through a ConfigLocationStore made on the spot, which follows the parent set at that
 * moment. The other methods set up failures, a value of the wrong type or a place that refuses the
 * store, with registry calls on Windows and with files and folders elsewhere.
 */
#include "TestStore.h"

#include "os/ConfigLocationStore.h"

#include <QDir>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <QUuid>
#include <qt_windows.h>
#include <string>
#else
#include <QFile>
#include <QSettings>
#include <QStringList>
#endif

namespace forge::test {

namespace {

// The parent chosen before, empty when it is the user's own: that one
// follows QSettings::setPath.
QString chosenParent()
{
    const QString parent = ConfigLocationStore::defaultParent();
    return parent == ConfigLocationStore::userParent() ? QString() : parent;
}

} // namespace

#ifdef Q_OS_WIN

namespace {

const QString kUserRoot = QStringLiteral("HKEY_CURRENT_USER\\");
const wchar_t kTestsKey[] = L"Software\\Forgebench tests";

std::wstring below(const QString &parent)
{
    // The registry calls take the root as a handle, so its name is cut off by length, unchecked:
    // "HKEY_CURRENT_USER\Software\x" becomes "Software\x".
    return parent.mid(kUserRoot.size()).toStdWString();
}

} // namespace

// A new UUID for each store keeps test processes running side by side out of each other's keys;
// the folder is not used here.
TestStore::TestStore(const QString &)
    : m_previous(chosenParent())
    , m_parent(kUserRoot + QString::fromWCharArray(kTestsKey) + QLatin1Char('\\')
               + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    ConfigLocationStore::setDefaultParent(m_parent);
}

TestStore::~TestStore()
{
    ConfigLocationStore::setDefaultParent(m_previous);
    // Results are ignored, since the key does not exist when nothing was written to it.
    RegDeleteTreeW(HKEY_CURRENT_USER, below(m_parent).c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, below(m_parent).c_str());
    // The common parent stays: deleting it when it looks empty races with a
    // test in another process that is just creating its own key below it.
}

void TestStore::rememberNonText() const
{
    const std::wstring key = below(m_parent) + L"\\" + QString::fromLatin1(ConfigLocationStore::KeyName).toStdWString();
    const std::wstring value = QString::fromLatin1(ConfigLocationStore::ValueName).toStdWString();
    const DWORD number = 1;
    // Creates the key when it is missing, so no remember() is needed before.
    if (RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), REG_DWORD, &number, sizeof number)
        != ERROR_SUCCESS)
        throw std::runtime_error("cannot write the test's store");
}

void TestStore::blockCreation()
{
    HKEY key = nullptr;
    // Must come before the first save: a key that already exists is merely opened and stays
    // lasting, and the call still succeeds.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, below(m_parent).c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        throw std::runtime_error("cannot make the test's store volatile");
    RegCloseKey(key);
}

#else

TestStore::TestStore(const QString &folder)
    : m_previous(chosenParent())
    , m_parent(folder)
{
    // A child process given it in FORGEBENCH_STORE needs the folder to exist.
    if (!QDir().mkpath(m_parent))
        throw std::runtime_error("cannot make the test's store");
    ConfigLocationStore::setDefaultParent(m_parent);
}

TestStore::~TestStore()
{
    ConfigLocationStore::setDefaultParent(m_previous);
}

void TestStore::rememberNonText() const
{
    QSettings store(ConfigLocationStore().location(), QSettings::IniFormat);
    // Two entries, because an INI file gives a list of one back as plain text.
    store.setValue(QLatin1String(ConfigLocationStore::ValueName), QStringList{QStringLiteral("a"), QStringLiteral("b")});
}

void TestStore::blockCreation()
{
    QFile blocker(QDir(m_parent).filePath(QStringLiteral("blocker")));
    if (!blocker.open(QIODevice::WriteOnly) || blocker.write("x") != 1)
        throw std::runtime_error("cannot write a file in the test's store");
    // No folder can be made below a regular file, even by root. parent() now gives
    // "<folder>/blocker/sub", so a child process handed it meets the same obstacle.
    m_parent = blocker.fileName() + QStringLiteral("/sub");
    ConfigLocationStore::setDefaultParent(m_parent);
}

void TestStore::blockWriting() const
{
    // Throws when the store's file is already there, so call it before anything is remembered.
    if (!QDir().mkpath(ConfigLocationStore().location()))
        throw std::runtime_error("cannot make a folder in the test's store");
}

#endif

void TestStore::remember(const QString &path) const
{
    ConfigLocationStore().save(path);
}

QString TestStore::remembered() const
{
    return ConfigLocationStore().load();
}

} // namespace forge::test
