#pragma once

#include "format/TextEncoding.h"
#include "os/FileKey.h"
#include "os/FileTransaction.h"
#include "settings/Catalogue.h"
#include "settings/ControlAccess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace forge {

struct UpdateOptions;

// A value of the file that a save of the operator's replaced: another
// program wrote it after the window last read the file.
struct ReplacedValue
{
    QByteArray section;
    QByteArray key;
    QByteArray theirs; // the value the file held, as reading gives it
    QByteArray yours;  // the value written, as reading gives it
};

// A setting the file changed on disk that the operator has also changed: the
// operator's value is kept.
struct ConflictingValue
{
    QByteArray section;
    QByteArray key;
    QByteArray onDisk; // the file's new value, as reading gives it; empty when the key went
    QString yours;     // the control's state as the operator left it
};

// Config.txt as the window sees it: loads the catalogue's controls and the
// message of the day from the file and saves them back.
//
// Per key it keeps a baseline: what the window last knew to be in the file
// (after a load, and after every successful save) and the state the control
// had then, with the bytes that state stands for. A save reads the file once
// and, for each key:
//  - a control changed since the baseline writes its value;
//  - a control equal to its baseline leaves a value that someone else
//    changed in the file since as it is; when the file still holds the
//    baseline's value, the value is written in the control's form where that
//    form derives from the file's value (path separators, clamped choices,
//    flags as 0 or 1); a value the window cannot show exactly (too long, not
//    a number, not valid in the file's encoding, a relative folder shown as
//    a full path) keeps its bytes;
//  - a key the file lacks is added with the control's value.
// A message row holding a loaded line (ControlAccess::motdOrigins) is saved
// with that line's bytes, on whichever row it now is; a row the operator
// edited is saved from its text.
// Every value is written so that reading it gives back exactly the control's
// text (in quotes where needed); a text that cannot be written so stops the
// save with a message naming the setting.
//
// The baseline belongs to the file, not to the spelling of its path: another
// spelling of the same file keeps it. Saving into another file than the one
// loaded writes every setting the window holds a value for. When the file was
// replaced behind the window's back (same location, another file), a save
// writes only the operator's changes, and refuses to write through a link
// that was not there at the load.
class SettingsFile
{
public:
    explicit SettingsFile(const QString &path);
    ~SettingsFile();

    const QString &path() const { return m_path; }

    enum class LoadResult {
        Loaded,  // the controls show the file
        Missing, // no such file: the controls keep what they show, and the next save writes all of it
    };

    // Fills every catalogue control and the message of the day from the file.
    // A missing file changes no control (see LoadResult). A file that cannot
    // be loaded (unreadable, not a regular file, larger than 1 GiB, too large
    // for memory, in an encoding it cannot be read in, a name the system
    // cannot be given exactly) leaves every control and the baseline as they
    // were and throws AppError "Unable to read <full path>." followed by the
    // reason.
    LoadResult load(ControlAccess &controls);

    struct RefreshResult
    {
        int changed = 0;                     // controls that took the file's new value
        QList<ConflictingValue> conflicts;   // changed on disk and by the operator: the operator's value stays
    };

    // Takes what changed in the file since the last load, save or refresh
    // into the controls the operator has not changed since: the file is read
    // once, and each such control whose key now holds another value (or is
    // added or removed, or the file changed its encoding) is set as a load
    // sets it, and its baseline moves to the file's value. A control the
    // operator changed keeps its value and its baseline, so a later save
    // still writes it; it is reported as a conflict, once per new value on
    // disk. Nothing changes when nothing was loaded or saved yet, or when the
    // file is missing, cannot be read or cannot be decoded; no error is
    // raised.
    RefreshResult refresh(ControlAccess &controls);

    // True once a load or a save has given the file a baseline.
    bool hasBaseline() const { return !m_baseline.empty(); }

    struct SaveResult
    {
        bool written = false;          // a byte of the file changed
        int settings = 0;              // settings whose value was written
        QList<ReplacedValue> replaced; // values of another program that the save replaced
    };

    // Saves the message of the day and every catalogue row in one
    // transaction (see FileTransaction.h): the file is read once, and written
    // once, only when a byte changes. A save that fails writes nothing and
    // throws AppError "Unable to write to <full path>." followed by the
    // reason; the baseline then stays as it was.
    SaveResult save(const ControlAccess &controls);
    // The same, cancelled or told about waiting for another save's lock as
    // `options` says (for a save on a thread of its own).
    SaveResult save(const ControlAccess &controls, const UpdateOptions &options);

    // Takes the controls' state as the baseline of a file nothing was loaded
    // from: saving into such a file then writes only the controls changed
    // since, and the keys it lacks. Without it, every control counts as
    // changed there.
    void setInitialState(const ControlAccess &controls);

    // Becomes the file the window moves to from `other`: the initial state is
    // taken over, and when `other` had a baseline (something was loaded or
    // saved), the next save here writes every setting the window holds a
    // value for, keeping the bytes of values the operator did not change.
    void takeOverFrom(const SettingsFile &other);

    // Another spelling of the file's path (the same file).
    void setPath(const QString &path) { m_path = path; }

    // The file this object's baseline belongs to, as it was at the last load
    // or save.
    const FileKey &fileKey() const { return m_key; }

    // One key of the baseline (a message line or a catalogue row).
    struct Slot;

private:
    QByteArray valueBytes(size_t slot, const Slot &state, TextEncoding encoding) const;
    bool holdsValue(const Slot &state, size_t i) const;
    bool changedFrom(size_t i, const Slot &state, const Slot &baseline) const;
    void noteFile();
    void noteFile(const FileIdentity &read); // the file as the load read it

    // The message lines as loaded, each under the number the rows were given
    // it with: a row that still holds one is saved with its bytes, on
    // whichever row it now is. Shared with the file the window moves to.
    struct LoadedLine
    {
        int number;
        QString state;
        QByteArray bytes;
        TextEncoding encoding;
    };
    using LoadedLines = std::vector<LoadedLine>; // a few dozen at most
    const LoadedLine *findLine(int number) const;
    const LoadedLine *loadedLine(size_t i, const Slot &state) const;
    void showLines(ControlAccess &controls, const std::vector<Slot *> &rows, TextEncoding encoding);
    void keepLines(const QList<int> &shown);
    std::shared_ptr<LoadedLines> m_lines = std::make_shared<LoadedLines>();

    QString m_path;
    std::shared_ptr<const std::vector<Slot>> m_initial; // the controls before any load
    std::vector<Slot> m_baseline;                       // empty: none
    std::vector<Slot> m_carried;                        // the baseline of the file the window moved from
    TextEncoding m_encoding = TextEncoding::Utf8;       // of the baseline's bytes
    TextEncoding m_carriedEncoding = TextEncoding::Utf8;
    bool m_writeAll = false;                            // the next save writes every value the window holds
    FileKey m_key;                                      // the file at the last load or save
    bool m_known = false;                               // m_key was taken

    // --- What the file holds against the controls, key by key ---------------
public:
    // One key (in settingRows() order) as the window knows the file to hold
    // it, and the state of its control that shows it: a field's text, "1" or
    // "0" for a box (the Yes box of a pair), a choice's position from 0.
    struct KnownValue
    {
        bool present = false; // the file holds the key
        QByteArray fileValue; // as reading gives it
        QString state;
    };

    // The baseline of key `i`; before any load or save, the controls as the
    // window was built (present false); nothing when neither was taken.
    std::optional<KnownValue> baselineValue(size_t i) const;
    // Key `i` as the last load or save left it and as another program left
    // it since, when the file no longer holds what it held then; nothing
    // otherwise. Taken into an unchanged control, `now` is the baseline too.
    struct DiskChange
    {
        KnownValue before;
        KnownValue now;
    };
    std::optional<DiskChange> changedOnDisk(size_t i) const;
    // Whether a control in `state` shows key `i`'s baseline, by the rule a
    // save uses (a folder by its relative or full path alike; a message row
    // by the loaded value it holds, `origin` as motdOrigins() gives it).
    bool showsBaseline(size_t i, const QString &state, int origin = -1) const;
    // Key `i`'s control takes the value changedOnDisk() gives, as following
    // the file takes it, and the baseline moves to it. Nothing without one.
    void takeFromDisk(size_t i, ControlAccess &controls);
    // Message row `row` (from 0) takes its baseline's line back: the loaded
    // line with its bytes where the baseline holds one, else its text.
    void revertLine(size_t row, ControlAccess &controls) const;

private:
    void restartDiskRecord();
    void recordDisk(const std::vector<Slot> &read);
    // The baseline as the last load or save left it; keepAtLoad() before the
    // baseline changes otherwise.
    const std::vector<Slot> &atLoad() const;
    void keepAtLoad();

    std::vector<Slot> m_atLoad;      // atLoad(), once the baseline moved on from it
    bool m_atLoadIsBaseline = false; // atLoad() is m_baseline
    std::vector<Slot> m_onDisk; // per key, the file's newest value where it moved from m_atLoad (else Unknown)
};

// The path value as shown and saved: on Windows every "/" becomes "\",
// elsewhere every "\" becomes "/"; then one trailing separator is removed,
// unless that would change the folder named: a root stays a root ("/" stays
// "/", "\" stays "\", "C:\" stays "C:\" as "C:" alone means the drive's
// current folder). A share root "\\server\share\" loses its trailing
// separator like any folder ("\\server\share" names the same folder).
QString normalizePath(const QString &value);
QByteArray normalizePath(const QByteArray &value);

// A setting as messages name it.
QString settingTitle(QByteArrayView section, QByteArrayView key);

// LoadSettings and SaveSettings of the main window: `location` is the text of
// the location field; `file` is the window's settings-file object, kept while
// the location names the same file (another spelling included), else
// replaced (the replacement takes over from it, see takeOverFrom). An empty
// location does nothing. Errors are AppError only.
SettingsFile::LoadResult loadSettings(std::unique_ptr<SettingsFile> &file, const QString &location,
                                      ControlAccess &controls);
SettingsFile::SaveResult saveSettings(std::unique_ptr<SettingsFile> &file, const QString &location,
                                      const ControlAccess &controls);
SettingsFile::SaveResult saveSettings(std::unique_ptr<SettingsFile> &file, const QString &location,
                                      const ControlAccess &controls, const UpdateOptions &options);

// Remembers the controls' state as the window is built, before anything is
// loaded: the baseline of a save into a file nothing was loaded from (a
// location typed by hand). Creates `file` (with an empty path) when needed.
void rememberInitialState(std::unique_ptr<SettingsFile> &file, const ControlAccess &controls);

} // namespace forge
