#pragma once

#include "settings/ControlAccess.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace forge {

// The message of the day's rows: their lines, and where each line came from
// (see ControlAccess::motdOrigins).
struct MotdRows
{
    QStringList lines;
    QList<int> origins;

    static MotdRows of(const ControlAccess &controls) { return {controls.motdLines(), controls.motdOrigins()}; }
    friend bool operator==(const MotdRows &, const MotdRows &) = default;
};

// One control's state before and after a change, by control name: the text
// of a field, a box's check, a choice's position, or the message of the
// day's rows (a MotdRows).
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
    // The field whose typing the step holds, else empty: more typing in the
    // same field joins the step, as an editor merges the letters of a word.
    QString typing = {};
};

// The operator's changes as steps to take back and to do again. A step is
// taken back only while the controls still show what it left: a step that
// later changes have overtaken is dropped, never forced onto them.
class ChangeHistory
{
public:
    // A new step; the steps taken back before it can no longer be done again.
    // Typing into the field of the last step's typing joins that step while
    // no other step, undo or endTyping() came between; a step whose edits
    // all leave their control as it was is no step, and one that typing
    // brings back to where it started goes.
    void record(ChangeStep step);
    // The next typing starts a step of its own.
    void endTyping() { m_typingOpen = false; }
    // A program's own follow-up to the last step (a folder shown as its full
    // path): when that step left `edit.control` at `edit.before`, it leaves
    // it at `edit.after` instead. False when it did not.
    bool amendLast(const ControlEdit &edit);

    bool canUndo() const { return !m_done.isEmpty(); }
    bool canRedo() const { return !m_undone.isEmpty(); }

    // Takes back the last step: its controls return to their state before
    // it. False, and the history is left without the step, when the controls
    // no longer show the state the step left.
    bool undo(ControlAccess &controls);
    // Does the last step taken back again, under the same rule.
    bool redo(ControlAccess &controls);

    void clear();

    // The names of the steps undo() and redo() would take; empty for none.
    QString nextUndo() const { return m_done.isEmpty() ? QString() : m_done.constLast().what; }
    QString nextRedo() const { return m_undone.isEmpty() ? QString() : m_undone.constLast().what; }
    // The steps themselves; null for none.
    const ChangeStep *nextUndoStep() const { return m_done.isEmpty() ? nullptr : &m_done.constLast(); }
    const ChangeStep *nextRedoStep() const { return m_undone.isEmpty() ? nullptr : &m_undone.constLast(); }

    // Whether the controls show each edit's `after` (or `before`) state.
    static bool shows(const ControlAccess &controls, const ChangeStep &step, bool after);
    // Puts each edit's `after` (or `before`) state into the controls.
    static void apply(ControlAccess &controls, const ChangeStep &step, bool after);

private:
    QList<ChangeStep> m_done;
    QList<ChangeStep> m_undone;
    bool m_typingOpen = false;
};

} // namespace forge

Q_DECLARE_METATYPE(forge::MotdRows)
