#pragma once

#include "format/TextEncoding.h"
#include "settings/Catalogue.h"
#include "settings/ControlAccess.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace forge {

// Config.txt as the window sees it: loads the catalogue's controls and the
// message of the day from the file and saves them back.
//
// Per key it keeps a baseline: what the window last knew to be in the file
// (after a load, and after every successful save) and the state the control
// had then. A save reads the file once and, for each key:
//  - a control changed since the baseline writes its value;
//  - a control equal to its baseline leaves a value that someone else
//    changed in the file since (or that loading did not see) as it is; when
//    the file still holds the baseline's value, the value is written in the
//    control's form (paths with the platform's separators, clamped choices),
//    which changes bytes only where that form differs;
//  - a key the file lacks is added with the control's value.
// A text the operator did not change is written with the bytes it was read
// from, whole (also when it was too long to be shown whole), wherever it has
// moved among the message lines. Typed text is written in the file's own
// encoding.
class SettingsFile
{
public:
    explicit SettingsFile(const QString &path);
    ~SettingsFile();

    const QString &path() const { return m_path; }

    // Fills every catalogue control and the message of the day from the file.
    // A missing file reads as having no sections. A file that cannot be
    // loaded (unreadable, not a regular file, larger than 1 GiB, too large
    // for memory, or with a UTF-16 byte-order mark but not UTF-16) leaves
    // every control and the baseline as they were and throws AppError
    // "Unable to read <full path>." followed by the reason.
    void load(ControlAccess &controls);

    // Takes what changed in the file since the last load, save or refresh
    // into the controls the operator has not changed since: the file is read
    // once, and each such control whose key now holds another value (or is
    // added or removed, or the file changed its encoding) is set as a load
    // sets it, and its baseline moves to the file's value. A control the
    // operator changed keeps its value and its baseline, so a later save
    // still writes it. Nothing changes when nothing was loaded or saved yet,
    // or when the file is missing, cannot be read or cannot be decoded; no
    // error is raised. Returns the number of controls that changed.
    int refresh(ControlAccess &controls);

    // True once a load or a save has given the file a baseline.
    bool hasBaseline() const { return !m_baseline.empty(); }

    // Saves the message of the day and every catalogue row in one
    // transaction (see FileTransaction.h): the file is read once, and written
    // once, only when a byte changes. A save that fails writes nothing and
    // throws AppError "Unable to write to <full path>." followed by the
    // reason; the baseline then stays as it was.
    void save(const ControlAccess &controls);

    // Takes the controls' state as the baseline of a file nothing was loaded
    // from: saving into such a file then writes only the controls changed
    // since, and the keys it lacks. Without it, every control counts as
    // changed there.
    void setInitialState(const ControlAccess &controls);

    // Takes over the initial state another settings file was given.
    void adoptInitialState(const SettingsFile &other) { m_initial = other.m_initial; }

    // One key of the baseline (a message line or a catalogue row).
    struct Slot;

private:
    QByteArray textBytes(size_t slot, const QString &text, TextEncoding encoding) const;

    QString m_path;
    std::shared_ptr<const std::vector<Slot>> m_initial; // the controls before any load
    std::vector<Slot> m_baseline;                       // empty: none
    TextEncoding m_encoding = TextEncoding::Utf8;       // of the baseline's bytes
};

// The path value as shown and saved: on Windows every "/" becomes "\",
// elsewhere every "\" becomes "/"; then one trailing separator is removed,
// unless that would change the folder named: a root stays a root ("/" stays
// "/", "\" stays "\", "C:\" stays "C:\" as "C:" alone means the drive's
// current folder). A share root "\\server\share\" loses its trailing
// separator like any folder ("\\server\share" names the same folder).
QString normalizePath(const QString &value);
QByteArray normalizePath(const QByteArray &value);

// LoadSettings and SaveSettings of the main window: `location` is the text of
// the location field; `file` is the window's settings-file object, created or
// replaced when the location differs from its path (the replacement keeps the
// initial state remembered below). An empty location does nothing. Errors
// are AppError only.
void loadSettings(std::unique_ptr<SettingsFile> &file, const QString &location, ControlAccess &controls);
void saveSettings(std::unique_ptr<SettingsFile> &file, const QString &location, const ControlAccess &controls);

// Remembers the controls' state as the window is built, before anything is
// loaded: the baseline of a save into a file nothing was loaded from (a
// location typed by hand). Creates `file` (with an empty path) when needed.
void rememberInitialState(std::unique_ptr<SettingsFile> &file, const ControlAccess &controls);

} // namespace forge
