/*
 * Keeps the catalogue's controls in hash tables by name and the message rows in three parallel
 * lists, and applies the window's rules when a setter runs. The default constructor creates an
 * entry for each control, and those entries decide which names the getters and setters accept
 * later. For the message, motd is what the rows show, while motdOrigin and motdGiven remember the
 * number and text each row was given; motdOrigins() compares them on each call.
 */
#include "settings/ControlState.h"

#include "settings/Catalogue.h"

#include <algorithm>
#include <stdexcept>

namespace forge {

namespace {

[[noreturn]] void unknownControl(const QString &control)
{
    throw std::logic_error("no such control: " + control.toStdString());
}

// The control's entry (one lookup), or std::logic_error.
template <typename Map>
auto entry(Map &map, const QString &control)
{
    // Uses find() because operator[] would add an entry for a misspelt name instead of reporting
    // it.
    const auto it = map.find(control);
    if (it == map.end())
        unknownControl(control);
    return it;
}

} // namespace

ControlState::ControlState()
    : motd(MotdLineCount), motdOrigin(MotdLineCount, -1), motdGiven(MotdLineCount)
{
    for (const CatalogueRow &row : catalogue()) {
        const QString name = QString::fromLatin1(row.control);
        switch (row.kind) {
        case ValueKind::Text:
        case ValueKind::Number:
        case ValueKind::Path:
            texts.insert(name, QString());
            break;
        case ValueKind::Index:
            indexes.insert(name, -1);
            counts.insert(name, int(row.choices.size()));
            break;
        case ValueKind::FlagOnIf1:
        case ValueKind::FlagOnUnless0:
        case ValueKind::PairYesIf1:
        case ValueKind::PairYesUnless0:
            checks.insert(name, false);
            if (row.partner) {
                const QString partner = QString::fromLatin1(row.partner);
                checks.insert(partner, false);
                partners.insert(name, partner);
                partners.insert(partner, name);
            }
            break;
        }
    }
}

ControlState::ControlState(const ControlAccess &controls) : ControlState()
{
    for (auto it = texts.begin(); it != texts.end(); ++it)
        it.value() = controls.text(it.key());
    for (auto it = checks.begin(); it != checks.end(); ++it)
        it.value() = controls.isChecked(it.key());
    for (auto it = indexes.begin(); it != indexes.end(); ++it)
        it.value() = controls.itemIndex(it.key());
    setMotdRows(controls.motdLines(), controls.motdOrigins());
}

// Where the lines came from is left out: rows with equal text but different origins count as the
// same.
bool ControlState::sameValues(const ControlState &other) const
{
    return texts == other.texts && checks == other.checks && indexes == other.indexes && motd == other.motd;
}

QString ControlState::text(const QString &control) const
{
    return entry(texts, control).value();
}

void ControlState::setText(const QString &control, const QString &text)
{
    entry(texts, control).value() = text;
}

bool ControlState::isChecked(const QString &control) const
{
    return entry(checks, control).value();
}

void ControlState::setChecked(const QString &control, bool checked)
{
    entry(checks, control).value() = checked;
    // Unchecking leaves the partner alone, so both boxes of a pair can be off.
    if (!checked)
        return;
    if (const auto partner = partners.constFind(control); partner != partners.constEnd())
        checks[partner.value()] = false;
}

int ControlState::itemIndex(const QString &control) const
{
    return entry(indexes, control).value();
}

void ControlState::setItemIndex(const QString &control, int index)
{
    // With 3 choices, 5 becomes 2 and -4 becomes -1; a group without choices can only hold -1.
    entry(indexes, control).value() = std::clamp(index, -1, counts.value(control) - 1);
}

QStringList ControlState::motdLines() const
{
    return motd;
}

void ControlState::setMotdLines(const QStringList &lines)
{
    // The grid fills its rows from the top; missing lines are empty.
    motd = lines.mid(0, MotdLineCount);
    while (motd.size() < MotdLineCount)
        motd.append(QString());
}

QList<int> ControlState::motdOrigins() const
{
    QList<int> origins(MotdLineCount, -1);
    for (qsizetype row = 0; row < MotdLineCount; ++row) {
        // A row given "Hi" with number 7 reports -1 while it shows "Ho", and 7 again once it shows
        // "Hi".
        if (motdOrigin.value(row, -1) >= 0 && motd.value(row) == motdGiven.value(row))
            origins[row] = motdOrigin[row];
    }
    return origins;
}

void ControlState::setMotdRows(const QStringList &lines, const QList<int> &origins)
{
    motdOrigin.resize(MotdLineCount, -1);
    motdGiven.resize(MotdLineCount);
    for (qsizetype row = 0; row < MotdLineCount; ++row) {
        const int origin = std::max(origins.value(row, -1), -1);
        const bool holds = motdOrigin[row] >= 0 && motd.value(row) == motdGiven[row];
        // The comparison uses the number the row reports now, not the stored one. A row given "Hi"
        // with 7 but showing "Ho" is skipped when asked for "Ho" with -1, so it still gets 7 back
        // when "Hi" returns.
        if (motd.value(row) == lines.value(row) && (holds ? motdOrigin[row] : -1) == origin)
            continue;
        motdOrigin[row] = origin;
        motdGiven[row] = lines.value(row);
    }
    // Comes last, because the loop compares against the old text in motd.
    setMotdLines(lines);
}

void ControlState::moveMotdLine(int from, int to)
{
    if (from < 0 || to < 0 || from >= MotdLineCount || to >= MotdLineCount)
        return;
    // All three lists move alike, or a row's text would be compared with another row's given text.
    motd.move(from, to);
    motdOrigin.move(from, to);
    motdGiven.move(from, to);
}

} // namespace forge
