#pragma once

#include <QString>

namespace forge {

// The remembered location of Config.txt, per user: the string value
// "Config Location" of the key "Ravelin".
//
// On Windows the key is HKEY_CURRENT_USER\Software\Ravelin in the registry.
// Elsewhere it is the INI file Ravelin.conf in the user's configuration folder
// (on Linux $XDG_CONFIG_HOME, else ~/.config), value "Config Location" of its
// [General] section.
//
// The parent of the key can be given instead of the user's own: a registry key
// path below HKEY_CURRENT_USER on Windows, an absolute folder path elsewhere.
// Tests use one of their own; a whole program takes one from the environment
// variable FORGEBENCH_STORE.
class ConfigLocationStore
{
public:
    static constexpr const char *KeyName = "Ravelin";
    static constexpr const char *ValueName = "Config Location";
    // Names the default parent for a whole program (see useParentFromEnvironment).
    static constexpr const char *ParentVariable = "FORGEBENCH_STORE";

    // The store below defaultParent(): the user's own unless a program chose
    // another with setDefaultParent().
    ConfigLocationStore();
    // The store below `parent`: on Windows a key path that starts with
    // "HKEY_CURRENT_USER\", elsewhere an absolute folder path;
    // std::invalid_argument otherwise.
    explicit ConfigLocationStore(const QString &parent);

    // "HKEY_CURRENT_USER\Software" on Windows; elsewhere the folder Qt keeps
    // the user's settings in (QSettings::setPath can move it).
    static QString userParent();

    // The parent every store made with the default constructor uses from now
    // on, in the whole process; empty text returns to userParent(). For test
    // programs and tools that must keep away from the user's store: they call
    // it first, before any thread is started. Checked as the constructor
    // taking a parent checks it.
    static void setDefaultParent(const QString &parent);
    static QString defaultParent();

    // When FORGEBENCH_STORE is set, makes its value the default parent, as
    // setDefaultParent() does; does nothing when it is not set. Throws
    // std::invalid_argument with a message naming the variable when the value
    // is not a parent the constructor takes, empty text included, or (but on
    // Windows, whose keys are made when first written) names no folder: a program
    // told to keep away from the user's store never falls back to it.
    // Programs call it at start, before any store is made.
    static void useParentFromEnvironment();

    // Where the value lives: the key path on Windows, the INI file elsewhere.
    QString location() const;

    // The stored path, or empty text when none is stored (no key, no value,
    // or a store that cannot be read). On Windows an expandable string
    // (REG_EXPAND_SZ) comes with the environment's variables put in. Throws AppError "Invalid data type for
    // 'Config Location'" when the stored value is not a string.
    QString load() const;

    // Stores the path. Throws AppError "Failed to create key Ravelin" when the
    // key cannot be created, "Failed to set data for 'Config Location'" when
    // the value cannot be written.
    void save(const QString &path) const;

private:
    QString m_parent;
};

} // namespace forge
