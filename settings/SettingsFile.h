#pragma once

#include "platform/ProfileFile.h"
#include "settings/Catalogue.h"
#include "settings/ControlAccess.h"

#include <QHash>
#include <QString>
#include <memory>

namespace forge {

// Config.txt as the window sees it: loads the catalogue's controls from the
// file and saves them back, key by key, through the INI engine.
//
// It remembers what it loaded into each control, so that a save
//  - writes a text the operator did not change back with the exact bytes it
//    came from, even when they are not valid UTF-8;
//  - keeps a key that someone else changed in the file since the load, when
//    the operator did not change its control (a control the operator did
//    change writes its value);
//  - never cuts a value that was too long to be read whole, unless the
//    operator changed it.
class SettingsFile
{
public:
    explicit SettingsFile(const QString &path);

    const QString &path() const { return m_file.path(); }

    // Fills every catalogue control and the message of the day from the file.
    // A missing or unreadable file reads as having no sections. Never fails.
    void load(ControlAccess &controls);

    // Writes the message of the day, then every catalogue row in order; all
    // of them, changed or not, but for the keys kept as said above. Stops at the first key that cannot be written
    // and throws AppError "Unable to write to <full path>".
    void save(const ControlAccess &controls);

private:
    QByteArray textBytes(const QString &slot, const QString &text) const;
    QByteArray valueOf(const CatalogueRow &row, const ControlAccess &controls) const;
    void write(const QString &slot, const char *section, const QByteArray &key, const QByteArray &value);

    // What loading read for one control (a message row is "MOTD<n>").
    struct Loaded
    {
        QByteArray fileBytes;  // the value as read from the file
        bool cut = false;      // the file's value was longer than can be read
        QByteArray shownBytes; // the bytes behind `text` (path values normalised)
        QString text;          // the text put into the control (text kinds)
        QByteArray saved;      // what a save writes for the control as loaded
    };

    ProfileFile m_file;
    QHash<QString, Loaded> m_loaded;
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
