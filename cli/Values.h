#pragma once

#include "cli/SettingTable.h"
#include "settings/ControlState.h"

#include <QString>
#include <optional>

namespace forge::cli {

// A setting's value as the window shows it: the field's text, the caption of
// the checked box of a pair ("Yes", "True", ...), "on" or "off" for a check
// box, a choice group's chosen item (empty when none is chosen).
QString shownValue(const Setting &setting, const ControlState &state);

// A choice group's chosen item from 0, -1 for none; -1 for other kinds.
int shownIndex(const Setting &setting, const ControlState &state);

// A value for a setting, as given on the command line, once checked.
struct TypedValue
{
    QString text; // text kinds
    bool on = false; // check boxes; the Yes box of a pair
    int index = -1;  // choice groups
};

// Checks `typed` against what the window lets an operator enter for the
// setting (see `set` in the manual). Nothing, with the reason in *reason, when
// it does not fit.
std::optional<TypedValue> parseTyped(const Setting &setting, const QString &typed, QString *reason);

// Puts a checked value into the controls, as an operator's edit would.
void applyTyped(const Setting &setting, const TypedValue &value, ControlState &state);

// A value as a message quotes it: in double quotes, cut after 40 characters.
QString quotedForMessage(const QString &value);

} // namespace forge::cli
