#pragma once

#include <QString>

namespace forge {

// The remembered location of Config.txt, per user: value "Config Location"
// under the organisation key "Ravelin" of the platform's native per-user
// store (on Windows HKEY_CURRENT_USER\Software\Ravelin, on Linux
// $XDG_CONFIG_HOME/Ravelin.conf, on macOS the user's preferences).
class ConfigLocationStore
{
public:
    static constexpr const char *KeyName = "Ravelin";
    static constexpr const char *ValueName = "Config Location";

    // The stored path, or empty text when none is stored. Throws AppError
    // "Invalid data type for 'Config Location'" when the stored value is not
    // a string.
    QString load() const;

    // Stores the path. Throws AppError "Failed to create key Ravelin" when the
    // store cannot be created, "Failed to set data for 'Config Location'"
    // when the value cannot be written.
    void save(const QString &path) const;
};

} // namespace forge
