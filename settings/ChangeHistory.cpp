/*
 * Undo and redo for edits to the window's controls, kept as two stacks of steps. Recording pushes
 * a step onto the done stack and empties the undone one. Undo and redo each take the top step,
 * check that the controls still show the state they expect, write the opposite values and move the
 * step to the other stack. Typing steps with equal tags merge while the typing flag is open; undo,
 * redo and clear close it.
 */
#include "settings/ChangeHistory.h"

#include <algorithm>
#include <utility>

namespace forge {

namespace {

// Reads the live value in the form that an edit's before and after are compared with. Lines
// ignores the control's name, as it covers the whole message grid.
QVariant stateOf(const ControlAccess &controls, const ControlEdit &edit)
{
    switch (edit.kind) {
    case ControlEdit::Kind::Text:
        return controls.text(edit.control);
    case ControlEdit::Kind::Check:
        return controls.isChecked(edit.control);
    case ControlEdit::Kind::Index:
        return controls.itemIndex(edit.control);
    case ControlEdit::Kind::Lines:
        return QVariant::fromValue(MotdRows::of(controls));
    }
    return {};
}

} // namespace

void ChangeHistory::record(ChangeStep step)
{
    // Edits that change nothing go first, so an empty step neither discards the redo steps nor
    // ends a run of typing.
    step.edits.removeIf([](const ControlEdit &edit) { return edit.before == edit.after; });
    if (step.edits.isEmpty())
        return;
    m_undone.clear();
    if (m_typingOpen && !step.typing.isEmpty() && !m_done.isEmpty() && m_done.constLast().typing == step.typing) {
        ChangeStep &last = m_done.last();
        for (const ControlEdit &edit : std::as_const(step.edits)) {
            auto same = std::find_if(last.edits.begin(), last.edits.end(), [&](const ControlEdit &earlier) {
                return earlier.kind == edit.kind && earlier.control == edit.control;
            });
            if (same == last.edits.end())
                last.edits.append(edit);
            else
                same->after = edit.after;
        }
        // Typing back to the start ("a" to "ab" to "a") cancels the edit. If the step vanishes,
        // the run closes too, so the next typing cannot merge into the older step now on top.
        last.edits.removeIf([](const ControlEdit &edit) { return edit.before == edit.after; });
        if (last.edits.isEmpty()) {
            m_done.removeLast();
            m_typingOpen = false;
        }
        return;
    }
    m_typingOpen = !step.typing.isEmpty();
    m_done.append(std::move(step));
}

bool ChangeHistory::amendLast(const ControlEdit &edit)
{
    if (m_done.isEmpty())
        return false;
    // Only after moves, so undo still returns to the original value; the edit must continue from
    // the recorded after.
    for (ControlEdit &earlier : m_done.last().edits) {
        if (earlier.kind == edit.kind && earlier.control == edit.control && earlier.after == edit.before) {
            earlier.after = edit.after;
            return true;
        }
    }
    return false;
}

bool ChangeHistory::shows(const ControlAccess &controls, const ChangeStep &step, bool after)
{
    for (const ControlEdit &edit : step.edits) {
        if (stateOf(controls, edit) != (after ? edit.after : edit.before))
            return false;
    }
    return true;
}

void ChangeHistory::apply(ControlAccess &controls, const ChangeStep &step, bool after)
{
    for (const ControlEdit &edit : step.edits) {
        const QVariant &value = after ? edit.after : edit.before;
        switch (edit.kind) {
        case ControlEdit::Kind::Text:
            controls.setText(edit.control, value.toString());
            break;
        case ControlEdit::Kind::Check:
            controls.setChecked(edit.control, value.toBool());
            break;
        case ControlEdit::Kind::Index:
            controls.setItemIndex(edit.control, value.toInt());
            break;
        case ControlEdit::Kind::Lines: {
            const MotdRows rows = value.value<MotdRows>();
            controls.setMotdRows(rows.lines, rows.origins);
            break;
        }
        }
    }
}

bool ChangeHistory::undo(ControlAccess &controls)
{
    m_typingOpen = false;
    if (m_done.isEmpty())
        return false;
    ChangeStep step = m_done.takeLast();
    // The step has already left the stack, so a mismatch discards it and the undone steps; older
    // done steps stay.
    if (!shows(controls, step, true)) {
        m_undone.clear();
        return false;
    }
    apply(controls, step, false);
    m_undone.append(std::move(step));
    return true;
}

bool ChangeHistory::redo(ControlAccess &controls)
{
    m_typingOpen = false;
    if (m_undone.isEmpty())
        return false;
    ChangeStep step = m_undone.takeLast();
    // Later undone steps build on this one, so they go with it.
    if (!shows(controls, step, false)) {
        m_undone.clear();
        return false;
    }
    apply(controls, step, true);
    m_done.append(std::move(step));
    return true;
}

void ChangeHistory::clear()
{
    m_done.clear();
    m_undone.clear();
    m_typingOpen = false;
}

} // namespace forge
