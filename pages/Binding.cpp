// Where the page tables meet the settings' rows.

#include "pages/PageTable.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace forge {

namespace {

// Every failed check in this file ends here. The exception text runs table name, control, reason,
// and a null control is written as "a row", because a bar may have no name and building a
// std::string from null is undefined.
[[noreturn]] void disagree(const PageTable &table, const char *control, const char *what)
{
    throw std::logic_error(std::string(table.name) + ": " + (control ? control : "a row") + ": " + what);
}

// The setting of `control`, or null when `optional` and it has none.
const CatalogueRow *settingOf(const PageTable &table, const char *control, bool optional = false)
{
    // A null name skips the lookup and then counts as a name without a setting: null for an
    // optional control, an exception for the others.
    const CatalogueRow *setting = control ? rowOfControl(QString::fromLatin1(control)) : nullptr;
    if (!setting) {
        if (optional)
            return nullptr;
        disagree(table, control, "no setting is bound to this control");
    }
    // This holds for optional controls too: they may lack a setting, but may not show one of
    // another page.
    if (setting->page != table.page)
        disagree(table, control, "its setting belongs to another page");
    return setting;
}

// The condition is worked out before the call, so a caller that looks up an optional setting must
// test it for null inside that condition.
void expect(const PageTable &table, const char *control, bool fits, const char *what)
{
    if (!fits)
        disagree(table, control, what);
}

// Either flag kind will do wherever a box shows a flag, on a Check row as on both boxes of a Bar.
bool isFlag(ValueKind kind)
{
    return kind == ValueKind::FlagOnIf1 || kind == ValueKind::FlagOnUnless0;
}

} // namespace

// Looks up the settings a row shows, by control name, and checks that their kind suits the row. A
// mismatch throws std::logic_error, so a returned result has passed every check. The checks after
// the switch read both members whatever the row's kind, and rely on null where a case has set
// nothing.
BoundSettings boundSettings(const PageTable &table, const Row &row)
{
    BoundSettings bound;
    switch (row.kind) {
    case Kind::Field:
        bound.control = settingOf(table, row.name);
        expect(table, row.name, bound.control->kind == ValueKind::Text || bound.control->kind == ValueKind::Number,
               "a field shows a text or a number");
        break;
    case Kind::Path:
        // The setting is optional here. Without one the row must bring its own label; with one,
        // the label check after the switch refuses it.
        bound.control = settingOf(table, row.name, true);
        expect(table, row.name, bound.control ? bound.control->kind == ValueKind::Path : row.label != nullptr,
               "a path field shows a path setting, or is labelled by its table");
        break;
    case Kind::Picker:
        bound.control = settingOf(table, row.name);
        expect(table, row.name, bound.control->kind == ValueKind::Path, "a picker shows a path");
        break;
    case Kind::Pair:
        bound.control = settingOf(table, row.name);
        // The string views compare the characters, not the pointers. Both names must match in
        // their order, so a row with its Yes and No boxes swapped is refused. row.partner is
        // tested first, as a string view must not be built from null.
        expect(table, row.name,
               isPair(bound.control->kind) && bound.control->control == std::string_view(row.name)
                   && row.partner && bound.control->partner == std::string_view(row.partner),
               "a pair's boxes are its setting's Yes and No boxes");
        break;
    case Kind::Check:
        bound.control = settingOf(table, row.name);
        expect(table, row.name, isFlag(bound.control->kind), "a check box shows a flag");
        break;
    case Kind::Bar:
        // Each side of a bar may go without a box, but a name that is given must lead to a flag.
        bound.control = settingOf(table, row.name, true);
        bound.partner = settingOf(table, row.partner, true);
        expect(table, row.name, (!row.name || (bound.control && isFlag(bound.control->kind)))
                                    && (!row.partner || (bound.partner && isFlag(bound.partner->kind))),
               "a bar's boxes show flags");
        break;
    case Kind::Choice:
        bound.control = settingOf(table, row.name);
        expect(table, row.name, bound.control->kind == ValueKind::Index, "a choice group shows a choice");
        break;
    case Kind::MessageGrid:
        // A grid has no single setting, so the result stays empty. Instead every message line
        // among all the settings must name this page and this grid.
        for (const CatalogueRow &line : settingRows()) {
            if (line.line)
                expect(table, row.name, line.page == table.page && line.control == std::string_view(row.name),
                       "the message lines belong to this grid");
        }
        break;
    case Kind::Label:
    case Kind::Note:
    case Kind::Memo:
    case Kind::Image:
    case Kind::Button:
        break;
    }
    // What a setting says is said nowhere else.
    if (bound.control && row.kind != Kind::Bar && row.label)
        disagree(table, row.name, "the label comes from the setting");
    // The partner counts as well, since a bar may have a box on that side only.
    if ((bound.control || bound.partner) && (row.caption || !row.items.empty()))
        disagree(table, row.name, "captions and choices come from the setting");
    // The order matters: only a Field gets as far as reading bound.control, and its lookup has
    // already thrown if there was no setting.
    if (row.defaultNote && (row.kind != Kind::Field || !bound.control->defaultValue))
        disagree(table, row.name, "a default note needs a default");
    return bound;
}

// A default of "5" with the note "max 10" gives "(default 5, max 10)", and without a note
// "(default 5)". A setting without a default gives an empty string.
QString defaultCaption(const CatalogueRow &setting, const Row &row)
{
    if (!setting.defaultValue)
        return {};
    QString caption = QStringLiteral("(default ") + QString::fromLatin1(setting.defaultValue);
    if (row.defaultNote)
        caption += QStringLiteral(", ") + QString::fromLatin1(row.defaultNote);
    return caption + QLatin1Char(')');
}

std::span<const PageTable *const> pageTables()
{
    // The array is static because the returned span only points at it and must stay valid after
    // the call.
    static const PageTable *const tables[] = {&mainPage(),      &motdPage(), &serverPage(),
                                              &weaponsPage(),   &equipmentPage(), &ammoPage(),
                                              &miscPage(),      &environmentPage(), &filePage()};
    return tables;
}

} // namespace forge
