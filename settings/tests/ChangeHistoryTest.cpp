#include "settings/ChangeHistory.h"
#include "settings/ControlState.h"

#include <gtest/gtest.h>

using namespace forge;

namespace {

const QString Speed = QStringLiteral("meHookSpeed");
const QString Damage = QStringLiteral("meHookDamage");
const QString Folder = QStringLiteral("EditHighScoreLoc");

// Records the typing of `after` over what the field shows, as the window
// does after each key.
void type(ChangeHistory &history, ControlState &controls, const QString &field, const QString &after)
{
    const QString before = controls.text(field);
    controls.setText(field, after);
    history.record({QStringLiteral("typing"), {{ControlEdit::Kind::Text, field, before, after}}, field});
}

// Typing joins the step of the same field's typing until something ends it;
// each case types, then counts the undos that bring the fields back.
TEST(ChangeHistoryTest, TypingMergesPerFieldUntilEnded)
{
    struct Case
    {
        const char *name;
        std::function<void(ChangeHistory &, ControlState &)> act;
        int steps;
    };
    const Case cases[] = {
        {"one field", [](auto &h, auto &c) { type(h, c, Speed, "2"); type(h, c, Speed, "25"); }, 1},
        {"ended between", [](auto &h, auto &c) { type(h, c, Speed, "2"); h.endTyping(); type(h, c, Speed, "25"); }, 2},
        {"another field between",
         [](auto &h, auto &c) { type(h, c, Speed, "2"); type(h, c, Damage, "7"); type(h, c, Speed, "25"); }, 3},
        {"typed back to the start", [](auto &h, auto &c) { type(h, c, Speed, "2"); type(h, c, Speed, ""); }, 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ChangeHistory history;
        ControlState controls;
        test.act(history, controls);
        int undos = 0;
        while (history.undo(controls))
            ++undos;
        EXPECT_EQ(undos, test.steps);
        EXPECT_EQ(controls.text(Speed), "");
        EXPECT_EQ(controls.text(Damage), "");
    }
}

// A step is taken only while the controls show what it left; a program's
// follow-up amended into it keeps it takeable.
TEST(ChangeHistoryTest, StepsTakeOnlyWhatTheControlsStillShow)
{
    ChangeHistory history;
    ControlState controls;
    type(history, controls, Folder, "scores");
    controls.setText(Folder, "/srv/scores");
    EXPECT_FALSE(history.amendLast({ControlEdit::Kind::Text, Folder, QStringLiteral("other"), QStringLiteral("x")}));
    EXPECT_TRUE(history.amendLast({ControlEdit::Kind::Text, Folder, QStringLiteral("scores"), QStringLiteral("/srv/scores")}));
    ASSERT_TRUE(history.undo(controls));
    EXPECT_EQ(controls.text(Folder), "");
    ASSERT_TRUE(history.redo(controls));
    EXPECT_EQ(controls.text(Folder), "/srv/scores");

    // Overtaken: the step is dropped and the controls are left alone.
    controls.setText(Folder, "/tmp");
    EXPECT_FALSE(history.undo(controls));
    EXPECT_EQ(controls.text(Folder), "/tmp");
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
}

} // namespace
