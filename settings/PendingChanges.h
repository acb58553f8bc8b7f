#pragma once

#include "settings/Catalogue.h"
#include "settings/ControlAccess.h"

#include <QList>
#include <QString>

namespace forge {

class SettingsFile;

// One setting as the window shows it against Config.txt. States are the
// controls' own: a field's text, "1" or "0" for a box (the Yes box of a
// pair), a choice's position from 0 (-1 for none).
struct SettingChange
{
    const CatalogueRow *row = nullptr; // in settingRows(), a message line included
    int index = 0;                     // of `row` in settingRows()
    QString yours;                     // the control's state
    QString inFile;                    // the state the file's newest known value shows as
    bool filePresent = false;          // the file holds the key (as last read)
    bool changed = false;              // the control differs from the baseline: a save writes it
    bool onDisk = false;               // another program changed it in the file since the last load or save
    bool diskTaken = false;            // ... and the baseline moved to its new value
    QString loaded;                    // onDisk: the state of the value it replaced

    // Changed on disk and by the operator: the operator's value is kept.
    bool conflict() const { return changed && onDisk && !diskTaken; }
    // The control does not show what the file holds now.
    bool revertible() const { return changed || (onDisk && !diskTaken); }
};

// The settings whose control differs from the file's value (the baseline,
// see SettingsFile), and those another program changed in the file since
// the last load or save, with what the file holds and what the control
// shows. Reads and sets the controls by name, and nothing else.
class PendingChanges
{
public:
    PendingChanges(SettingsFile *file, ControlAccess &controls);

    // Every setting of settingRows() that is changed or changed on disk, in
    // that order.
    QList<SettingChange> list() const;
    // One setting, by its position in settingRows().
    SettingChange at(int index) const;

    // The control of `index` takes the file's newest known value; when that
    // is another program's since the last load or save, the baseline moves
    // to it, so a save leaves it as it is.
    void revert(int index);
    // Every changed setting (conflicts included) back to the file's value.
    void revertAll();
    // The control takes its setting's documented default. False when the
    // setting has none.
    bool resetToDefault(int index);

    // A control's state, and a state put into the control as loading puts
    // one (a pair by checking the box that stands for it).
    static QString stateOf(const CatalogueRow &row, const ControlAccess &controls);
    static void setState(const CatalogueRow &row, const QString &state, ControlAccess &controls);

private:
    SettingsFile *m_file;
    ControlAccess &m_controls;
};

// The setting a control stands for, by its name (either box of a pair), or
// -1; the message grid stands for sixteen and gives -1 here.
int settingIndexOf(const QString &control);

} // namespace forge
