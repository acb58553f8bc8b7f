/*
 * Remembers one path between runs, in a registry value on Windows and in an INI-format file
 * elsewhere; each platform branch supplies its own userParent, location, load and save. A store
 * works below a parent key or folder fixed when it is constructed, either given by the caller or
 * taken from a process-wide default. setDefaultParent and useParentFromEnvironment change that
 * default, so they have to run before the stores that should follow it are made. load gives an
 * empty string when nothing is stored and throws AppError when the value is not a string; save
 * throws AppError when it cannot write.
 */
#include "os/ConfigLocationStore.h"

#include "os/AppError.h"

#include <stdexcept>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <string>
#else
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#endif

namespace forge {

namespace {

// Serves as the last part of the registry path, as the base name of the .conf file and as the
// organisation given to QSettings, so another KeyName moves the store on every platform.
QString keyName()
{
    return QLatin1String(ConfigLocationStore::KeyName);
}

// The error helpers return the exception instead of throwing it, which keeps the throw visible at
// the place that fails.
AppError invalidType()
{
    return AppError(QStringLiteral("Invalid data type for '%1'").arg(QLatin1String(ConfigLocationStore::ValueName)));
}

AppError cannotCreate()
{
    return AppError(QStringLiteral("Failed to create key %1").arg(keyName()));
}

AppError cannotSet()
{
    return AppError(QStringLiteral("Failed to set data for '%1'").arg(QLatin1String(ConfigLocationStore::ValueName)));
}

#ifdef Q_OS_WIN

// The trailing backslash matters: it makes the prefix test in checkParent match the whole root
// name, and its length is where subkeyPath starts to copy.
const QString kUserRoot = QStringLiteral("HKEY_CURRENT_USER\\");

// The key's path below HKEY_CURRENT_USER.
std::wstring subkeyPath(const QString &parent)
{
    const QString below = parent.mid(kUserRoot.size()) + QLatin1Char('\\') + keyName();
    return below.toStdWString();
}

const wchar_t *valueName()
{
    // Static, so that the returned pointer stays valid after the call.
    static const std::wstring name = QString::fromLatin1(ConfigLocationStore::ValueName).toStdWString();
    return name.c_str();
}

// Owns one registry handle and closes it on every way out, exceptions included. Copying is deleted
// because two owners would close the same handle twice.
class Key
{
public:
    Key() = default;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key()
    {
        if (handle)
            RegCloseKey(handle);
    }
    // Public so that the registry calls can fill it in through its address; null means there is
    // nothing to close.
    HKEY handle = nullptr;
};

bool isString(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// An expandable string with the environment's variables put in (%USERPROFILE%
// and the like); a name that is not set stays as written.
QString expanded(const std::wstring &text)
{
    // One more than the text for the NUL, enough when the expansion is no longer than the
    // original.
    std::wstring out(text.size() + 1, L'\0');
    for (;;) {
        // The result counts characters with the NUL. For a text of 3 that expands to 10, the first
        // pass has room for 4 and is told 11; the second has room for 11 and keeps 10. On failure
        // the text is returned unexpanded.
        const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), out.data(), DWORD(out.size()));
        if (needed == 0)
            return QString::fromStdWString(text);
        if (needed <= out.size()) {
            out.resize(needed - 1); // without its NUL
            return QString::fromStdWString(out);
        }
        out.assign(needed, L'\0');
    }
}

#endif

// Throws std::invalid_argument, not AppError. It judges only the form of the parent, not whether
// it exists; on Windows the bare root is refused too.
void checkParent(const QString &parent)
{
#ifdef Q_OS_WIN
    if (!parent.startsWith(kUserRoot, Qt::CaseInsensitive) || parent.size() == kUserRoot.size())
        throw std::invalid_argument("the store's parent must be a key below HKEY_CURRENT_USER");
#else
    // A relative folder would move with the current folder.
    if (parent.isEmpty() || !QDir::isAbsolutePath(parent))
        throw std::invalid_argument("the store's parent must be a folder given by its absolute path");
#endif
}

// The default shared by all stores; empty means that none was chosen and userParent applies.
QString &chosenParent()
{
    static QString parent;
    return parent;
}

} // namespace

// The default is read once here, so a later change of it does not move an existing store.
ConfigLocationStore::ConfigLocationStore()
    : m_parent(defaultParent())
{
}

ConfigLocationStore::ConfigLocationStore(const QString &parent)
    : m_parent(parent)
{
    checkParent(m_parent);
}

void ConfigLocationStore::setDefaultParent(const QString &parent)
{
    // An empty parent skips the check because it withdraws the choice. A bad one throws before the
    // assignment, so the former default stays.
    if (!parent.isEmpty())
        checkParent(parent);
    chosenParent() = parent;
}

QString ConfigLocationStore::defaultParent()
{
    const QString &chosen = chosenParent();
    return chosen.isEmpty() ? userParent() : chosen;
}

void ConfigLocationStore::useParentFromEnvironment()
{
    // Only an unset variable is passed over. One that is set but empty goes on to checkParent and
    // is refused.
    if (!qEnvironmentVariableIsSet(ParentVariable))
        return;
    const QString parent = qEnvironmentVariable(ParentVariable);
    try {
        checkParent(parent);
#ifndef Q_OS_WIN
        // A missing folder would mean "nothing remembered", silently.
        if (!QFileInfo(parent).isDir())
            throw std::invalid_argument("the store's parent must be a folder that exists");
#endif
    } catch (const std::invalid_argument &error) {
        // Thrown again as the same type, with the variable's name and value put in front so that
        // the message tells where the bad parent came from.
        throw std::invalid_argument(QStringLiteral("%1 is '%2': %3")
                                        .arg(QLatin1String(ParentVariable), parent, QString::fromUtf8(error.what()))
                                        .toStdString());
    }
    chosenParent() = parent;
}

#ifdef Q_OS_WIN

QString ConfigLocationStore::userParent()
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software");
}

QString ConfigLocationStore::location() const
{
    return m_parent + QLatin1Char('\\') + keyName();
}

QString ConfigLocationStore::load() const
{
    Key key;
    // A key that cannot be opened, for whatever reason, counts as nothing stored.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkeyPath(m_parent).c_str(), 0, KEY_QUERY_VALUE, &key.handle) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer this asks only for the type and the size in bytes. A missing value gives a
    // status that skips the loop and ends in the empty result.
    LSTATUS status = RegQueryValueExW(key.handle, valueName(), nullptr, &type, nullptr, &size);
    std::wstring text;
    // The value can grow between asking its size and reading it.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        if (!isString(type))
            throw invalidType();
        // Sizes are in bytes, the string in wide characters: 10 bytes give 5 characters plus a
        // spare one, so 12 bytes are offered. If the value has outgrown that, size comes back as
        // the amount needed and the loop tries again.
        text.assign(size / sizeof(wchar_t) + 1, L'\0');
        size = DWORD(text.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key.handle, valueName(), nullptr, &type, reinterpret_cast<BYTE *>(text.data()), &size);
        if (status == ERROR_SUCCESS) {
            // Checked again because the value may have been replaced by one of another type since
            // the first query.
            if (!isString(type))
                throw invalidType();
            text.resize(size / sizeof(wchar_t));
            // A stored string may or may not hold its terminating NUL.
            const auto end = text.find(L'\0');
            if (end != std::wstring::npos)
                text.resize(end);
            return type == REG_EXPAND_SZ ? expanded(text) : QString::fromStdWString(text);
        }
    }
    return {};
}

void ConfigLocationStore::save(const QString &path) const
{
    Key key;
    // Opens the key if it is there and otherwise creates it, together with missing keys above it.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subkeyPath(m_parent).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key.handle, nullptr)
        != ERROR_SUCCESS)
        throw cannotCreate();
    const std::wstring text = path.toStdWString();
    // The size must include the terminating NUL: a path of 10 characters takes 22 bytes. The type
    // REG_SZ makes load return percent signs in the path as written.
    const DWORD bytes = DWORD((text.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.handle, valueName(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), bytes)
        != ERROR_SUCCESS)
        throw cannotSet();
}

#else

QString ConfigLocationStore::userParent()
{
    // Where earlier releases kept the value: QSettings' own file for the
    // organisation "Ravelin" without an application name.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, keyName());
    return QFileInfo(settings.fileName()).absolutePath();
}

QString ConfigLocationStore::location() const
{
    return QDir(m_parent).filePath(keyName() + QStringLiteral(".conf"));
}

QString ConfigLocationStore::load() const
{
    const QSettings store(location(), QSettings::IniFormat);
    // A missing file or value gives an invalid QVariant, which load reports as an empty string.
    const QVariant value = store.value(QLatin1String(ValueName));
    if (!value.isValid())
        return {};
    // An INI value with unquoted commas is read as a string list, so a file edited by hand can end
    // up here.
    if (value.typeId() != QMetaType::QString)
        throw invalidType();
    return value.toString();
}

void ConfigLocationStore::save(const QString &path) const
{
    // The store is a file: its folder must exist before anything is written.
    if (!QDir().mkpath(m_parent))
        throw cannotCreate();
    QSettings store(location(), QSettings::IniFormat);
    store.setValue(QLatin1String(ValueName), path);
    // setValue alone changes only memory. Writing now lets status() report a failure, which would
    // go unnoticed if the destructor did the writing.
    store.sync();
    if (store.status() != QSettings::NoError)
        throw cannotSet();
}

#endif

} // namespace forge
