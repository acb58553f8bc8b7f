/*
 * Carries a setting's value between the command line and the window's controls. parseTyped()
 * checks what was typed and makes a TypedValue, applyTyped() puts that into a ControlState, and
 * shownValue() and shownIndex() read the controls as the window shows them. The setting's kind
 * decides which field of TypedValue counts, so a value must be applied with the setting it was
 * parsed for. Message lines have no catalogue row and are reached by motdRow, so they are dealt
 * with before a control name is asked for.
 */
#include "cli/Values.h"

#include "format/IniDocument.h"
#include "settings/FieldRules.h"
#include "settings/SettingsFile.h"

namespace forge::cli {

namespace {

QString control(const Setting &setting)
{
    // Reads through row, which is null for a message line: shownValue() and applyTyped() return
    // for those before they come here.
    return QString::fromLatin1(setting.row->control);
}

// A caption as it reads, without its mnemonic marks: "&&" is a single "&".
QString withoutMnemonic(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skips the mark and lets the character after it be copied, whatever it is: "&Enhanced"
        // gives "Enhanced" and "A && B" gives "A & B". A mark at the very end has nothing after it
        // and is dropped.
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == u'&')
            continue;
        out.append(caption[i]);
    }
    return out;
}

std::optional<bool> yesOrNo(const QString &typed)
{
    const QString word = typed.trimmed().toLower();
    for (const char *yes : {"1", "yes", "true", "on"}) {
        if (word == QLatin1String(yes))
            return true;
    }
    for (const char *no : {"0", "no", "false", "off"}) {
        if (word == QLatin1String(no))
            return false;
    }
    return std::nullopt;
}

QString textProblem(const Setting &setting, const QString &typed)
{
    if (typed.contains(u'\n') || typed.contains(u'\r'))
        return QStringLiteral("a value cannot hold a line break");
    // The order of the tests decides which reason is given: "12345a" in a field of four characters
    // is refused as not a number, before its length counts.
    if (setting.kind == SettingKind::Number && !numericFieldTakes(typed))
        return QStringLiteral("%1 is not a number: the field takes only the digits 0 to 9 and \".\"").arg(quotedForMessage(typed));
    if (setting.limit > 0 && typed.size() > setting.limit)
        return QStringLiteral("%1 is longer than the %2 characters the field takes").arg(quotedForMessage(typed)).arg(setting.limit);
    // Whatever the file's encoding, blanks and control characters are the
    // same bytes: what would not read back is known before the file is read.
    const QString value = setting.kind == SettingKind::Path ? normalizePath(typed) : typed;
    // A path is tested in its normalised form, the one that goes into the controls, while the
    // message quotes what was typed.
    if (QString why; !IniDocument::writtenValue(value.toUtf8(), &why))
        return QStringLiteral("%1 would not read back as given. %2").arg(quotedForMessage(typed), why);
    return {}; // the length in bytes depends on the file's encoding: see `set`
}

} // namespace

QString shownValue(const Setting &setting, const ControlState &state)
{
    if (setting.motdRow > 0)
        return state.motdLines().value(setting.motdRow - 1);
    switch (setting.kind) {
    case SettingKind::Number:
    case SettingKind::Text:
    case SettingKind::Path:
        return state.text(control(setting));
    case SettingKind::YesNo:
        if (state.isChecked(control(setting)))
            return setting.yes;
        // The second box is asked too, so a pair with neither box checked shows empty text and not
        // its No caption.
        if (state.isChecked(QString::fromLatin1(setting.row->partner)))
            return setting.no;
        return {};
    case SettingKind::Check:
        return state.isChecked(control(setting)) ? QStringLiteral("on") : QStringLiteral("off");
    case SettingKind::Choice:
        return setting.choices.value(state.itemIndex(control(setting)));
    }
    return {};
}

int shownIndex(const Setting &setting, const ControlState &state)
{
    return setting.kind == SettingKind::Choice ? state.itemIndex(control(setting)) : -1;
}

std::optional<TypedValue> parseTyped(const Setting &setting, const QString &typed, QString *reason)
{
    TypedValue value;
    switch (setting.kind) {
    case SettingKind::Number:
    case SettingKind::Text:
    case SettingKind::Path:
        *reason = textProblem(setting, typed);
        if (!reason->isEmpty())
            return std::nullopt;
        value.text = setting.kind == SettingKind::Path ? normalizePath(typed) : typed;
        return value;
    case SettingKind::YesNo:
    case SettingKind::Check:
        if (const std::optional<bool> on = yesOrNo(typed)) {
            value.on = *on;
            return value;
        }
        *reason = QStringLiteral("%1 is not one of 1, 0, yes, no, true, false, on, off").arg(quotedForMessage(typed));
        return std::nullopt;
    case SettingKind::Choice: {
        bool isNumber = false;
        // A number is taken as an index and is not tried as a caption afterwards: "7" for seven
        // items is refused, because isNumber keeps the loop below from running.
        const int index = typed.trimmed().toInt(&isNumber);
        if (isNumber && index >= 0 && index < setting.choices.size()) {
            value.index = index;
            return value;
        }
        const QString caption = withoutMnemonic(typed).trimmed();
        for (qsizetype i = 0; !isNumber && i < setting.choices.size(); ++i) {
            if (caption.compare(withoutMnemonic(setting.choices[i]), Qt::CaseInsensitive) == 0) {
                value.index = int(i);
                return value;
            }
        }
        *reason = QStringLiteral("%1 is not a choice: give 0 to %2 or one of \"%3\"")
                      .arg(quotedForMessage(typed))
                      .arg(setting.choices.size() - 1)
                      .arg(setting.choices.join(QStringLiteral("\", \"")));
        return std::nullopt;
    }
    }
    return std::nullopt;
}

QString quotedForMessage(const QString &value)
{
    constexpr int Shown = 40;
    return u'"' + (value.size() > Shown ? value.left(Shown) + QStringLiteral("...") : value) + u'"';
}

void applyTyped(const Setting &setting, const TypedValue &value, ControlState &state)
{
    if (setting.motdRow > 0) {
        // One line is changed in a copy of the list, which then goes back whole. The list must
        // already reach this row, as lines[] does not extend it.
        QStringList lines = state.motdLines();
        lines[setting.motdRow - 1] = value.text;
        state.setMotdLines(lines);
        return;
    }
    switch (setting.kind) {
    case SettingKind::Number:
    case SettingKind::Text:
    case SettingKind::Path:
        state.setText(control(setting), value.text);
        break;
    case SettingKind::YesNo:
        // No is given by checking the partner box, not by unchecking the first: shownValue() needs
        // a checked box to tell No from no answer.
        state.setChecked(value.on ? control(setting) : QString::fromLatin1(setting.row->partner), true);
        break;
    case SettingKind::Check:
        state.setChecked(control(setting), value.on);
        break;
    case SettingKind::Choice:
        state.setItemIndex(control(setting), value.index);
        break;
    }
}

} // namespace forge::cli
