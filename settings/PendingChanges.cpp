/*
 * Works out, per setting, how a control stands against the file's baseline and the last seen disk
 * value, and puts file values or defaults back. at() does the comparing on each call and keeps no
 * results; list() and revert() build on it, and revertAll() on those two. stateOf() and setState()
 * turn a control's state into a string and back, so all kinds are handled alike.
 */
#include "settings/PendingChanges.h"

#include "settings/SettingsFile.h"

#include <QStringList>

namespace forge {

// Neither is owned: both must outlive this object, though the file may be null.
PendingChanges::PendingChanges(SettingsFile *file, ControlAccess &controls) : m_file(file), m_controls(controls) {}

QString PendingChanges::stateOf(const CatalogueRow &row, const ControlAccess &controls)
{
    if (row.line)
        return controls.motdLines().value(row.line - 1);
    const QString control = QString::fromLatin1(row.control);
    switch (row.kind) {
    case ValueKind::Text:
    case ValueKind::Number:
    case ValueKind::Path:
        return controls.text(control);
    case ValueKind::FlagOnIf1:
    case ValueKind::FlagOnUnless0:
    case ValueKind::PairYesIf1:
    case ValueKind::PairYesUnless0:
        return controls.isChecked(control) ? QStringLiteral("1") : QStringLiteral("0");
    case ValueKind::Index:
        return QString::number(controls.itemIndex(control));
    }
    return {};
}

void PendingChanges::setState(const CatalogueRow &row, const QString &state, ControlAccess &controls)
{
    if (row.line) {
        QStringList lines = controls.motdLines();
        while (lines.size() < MotdLineCount)
            lines.append(QString());
        lines[row.line - 1] = state;
        controls.setMotdLines(lines);
        return;
    }
    const QString control = QString::fromLatin1(row.control);
    const bool on = state == QLatin1String("1");
    switch (row.kind) {
    case ValueKind::Text:
    case ValueKind::Number:
    case ValueKind::Path:
        controls.setText(control, state);
        break;
    case ValueKind::FlagOnIf1:
    case ValueKind::FlagOnUnless0:
        controls.setChecked(control, on);
        break;
    case ValueKind::PairYesIf1:
    case ValueKind::PairYesUnless0:
        // One box is checked instead of the other being unchecked, as unchecking alone could leave
        // the pair with no box on.
        controls.setChecked(on ? control : QString::fromLatin1(row.partner), true);
        break;
    case ValueKind::Index:
        controls.setItemIndex(control, state.toInt());
        break;
    }
}

SettingChange PendingChanges::at(int index) const
{
    SettingChange change;
    const auto rows = settingRows();
    if (index < 0 || size_t(index) >= rows.size())
        return change;
    change.row = &rows[size_t(index)];
    change.index = index;
    change.yours = stateOf(*change.row, m_controls);
    const std::optional<SettingsFile::KnownValue> base = m_file ? m_file->baselineValue(size_t(index)) : std::nullopt;
    // Without a baseline the control's own state stands in for the file's, and the setting counts
    // as unchanged.
    if (!base) {
        change.inFile = change.yours;
        return change;
    }
    change.inFile = base->state;
    change.filePresent = base->present;
    const int origin = change.row->line ? m_controls.motdOrigins().value(change.row->line - 1, -1) : -1;
    change.changed = !m_file->showsBaseline(size_t(index), change.yours, origin);
    if (const std::optional<SettingsFile::DiskChange> disk = m_file->changedOnDisk(size_t(index))) {
        change.onDisk = true;
        // For example, loaded as 20, now 30 on disk and 25 in the control: the baseline is still
        // 20, so this is false and the setting is a conflict, with inFile 30 and loaded 20.
        change.diskTaken = disk->now.present == base->present && disk->now.fileValue == base->fileValue;
        change.inFile = disk->now.state;
        change.filePresent = disk->now.present;
        change.loaded = disk->before.state;
    }
    return change;
}

QList<SettingChange> PendingChanges::list() const
{
    QList<SettingChange> all;
    const int count = int(settingRows().size());
    for (int i = 0; i < count; ++i) {
        SettingChange change = at(i);
        if (change.changed || change.onDisk)
            all.append(std::move(change));
    }
    return all;
}

void PendingChanges::revert(int index)
{
    const SettingChange change = at(index);
    if (!change.row || !change.revertible())
        return;
    // The disk's value goes first, since taking it also moves the baseline; setState() alone would
    // leave the setting counted as changed. A message line needs revertLine() to get back its
    // origin besides its text.
    if (change.onDisk && !change.diskTaken)
        m_file->takeFromDisk(size_t(index), m_controls);
    else if (change.row->line)
        m_file->revertLine(size_t(change.row->line - 1), m_controls);
    else
        setState(*change.row, change.inFile, m_controls);
}

void PendingChanges::revertAll()
{
    // The list is complete before the first revert, and revert() looks at each setting afresh, so
    // one already back is skipped.
    for (const SettingChange &change : list()) {
        if (change.revertible())
            revert(change.index);
    }
}

bool PendingChanges::resetToDefault(int index)
{
    const auto rows = settingRows();
    if (index < 0 || size_t(index) >= rows.size() || !rows[size_t(index)].defaultValue)
        return false;
    // The baseline stays, so a default that differs from it is then listed as a change.
    setState(rows[size_t(index)], QString::fromLatin1(rows[size_t(index)].defaultValue), m_controls);
    return true;
}

int settingIndexOf(const QString &control)
{
    const CatalogueRow *row = rowOfControl(control);
    if (!row)
        return -1;
    // Pointer distance gives the position, so rowOfControl() must return a row inside the
    // settingRows() array.
    return int(row - settingRows().data());
}

} // namespace forge
