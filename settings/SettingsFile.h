#pragma once

#include "platform/ProfileFile.h"
#include "settings/ControlAccess.h"

#include <QHash>
#include <QString>
#include <memory>

namespace forge {

// Config.txt as the window sees it: loads the catalogue's controls from the
// file and saves them back, key by key, through the INI engine.
//
// It remembers, for each text it put into a control, the exact bytes that
// text came from, so that a value the operator did not change is written back
// byte for byte even when it is not valid UTF-8.
class SettingsFile
{
public:
    explicit SettingsFile(const QString &path);

    const QString &path() const { return m_file.path(); }

    // Fills every catalogue control and the message of the day from the file.
    // A missing or unreadable file reads as having no sections. Never fails.
    void load(ControlAccess &controls);

    // Writes the message of the day, then every catalogue row in order; all
    // of them, changed or not. Stops at the first key that cannot be written
    // and throws AppError "Unable to write to <full path>".
    void save(const ControlAccess &controls);

private:
    QByteArray bytesFor(const QString &control, const QString &text) const;
    void remember(const QString &control, const QByteArray &bytes, const QString &text);
    void write(const char *section, const QByteArray &key, const QByteArray &value);

    struct Loaded
    {
        QByteArray bytes;
        QString text;
    };

    ProfileFile m_file;
    QHash<QString, Loaded> m_loaded; // by control name; message rows as "MOTD<n>"
};

// The path value as shown and saved: on Windows every "/" becomes "\" and
// one trailing "\" is removed; elsewhere every "\" becomes "/" and one
// trailing "/" is removed.
QString normalizePath(const QString &value);
QByteArray normalizePath(const QByteArray &value);

// LoadSettings and SaveSettings of the main window: `location` is the text of
// the location field; `file` is the window's settings-file object, created or
// replaced when the location differs from its path. An empty location does
// nothing.
void loadSettings(std::unique_ptr<SettingsFile> &file, const QString &location, ControlAccess &controls);
void saveSettings(std::unique_ptr<SettingsFile> &file, const QString &location, const ControlAccess &controls);

} // namespace forge
