#pragma once

#include "settings/ControlAccess.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace forge {

// One control's state before and after a change, by control name: the text
// of a field, a box's check, a choice's position, or the message of the
// day's lines.
struct ControlEdit
{
    enum class Kind { Text, Check, Index, Lines };
    Kind kind = Kind::Text;
    QString control; // empty for the message of the day
    QVariant before;
    QVariant after;
};

// What one action of the operator changed, as one step to take back.
struct ChangeStep
{
    QString what; // as a menu names it: "Clear"
    QList<ControlEdit> edits;
};

// The operator's changes as steps to take back and to do again. A step is
// taken back only while the controls still show what it left: a step that
// later changes have overtaken is dropped, never forced onto them.
class ChangeHistory
{
public:
    // A new step; the steps taken back before it can no longer be done again.
    void record(ChangeStep step);

    bool canUndo() const { return !m_done.isEmpty(); }
    bool canRedo() const { return !m_undone.isEmpty(); }

    // Takes back the last step: its controls return to their state before
    // it. False, and the history is left without the step, when the controls
    // no longer show the state the step left.
    bool undo(ControlAccess &controls);
    // Does the last step taken back again, under the same rule.
    bool redo(ControlAccess &controls);

    void clear();

    // Whether the controls show each edit's `after` (or `before`) state.
    static bool shows(const ControlAccess &controls, const ChangeStep &step, bool after);
    // Puts each edit's `after` (or `before`) state into the controls.
    static void apply(ControlAccess &controls, const ChangeStep &step, bool after);

private:
    QList<ChangeStep> m_done;
    QList<ChangeStep> m_undone;
};

} // namespace forge
