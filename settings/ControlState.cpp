#include "settings/ControlState.h"

#include "settings/Catalogue.h"

#include <algorithm>
#include <stdexcept>

namespace forge {

namespace {

template <typename Map>
const QString &known(const Map &map, const QString &control)
{
    if (!map.contains(control))
        throw std::logic_error("no such control: " + control.toStdString());
    return control;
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

bool ControlState::sameValues(const ControlState &other) const
{
    return texts == other.texts && checks == other.checks && indexes == other.indexes && motd == other.motd;
}

QString ControlState::text(const QString &control) const
{
    return texts.value(known(texts, control));
}

void ControlState::setText(const QString &control, const QString &text)
{
    texts[known(texts, control)] = text;
}

bool ControlState::isChecked(const QString &control) const
{
    return checks.value(known(checks, control));
}

void ControlState::setChecked(const QString &control, bool checked)
{
    checks[known(checks, control)] = checked;
    if (checked && partners.contains(control))
        checks[partners.value(control)] = false;
}

int ControlState::itemIndex(const QString &control) const
{
    return indexes.value(known(indexes, control));
}

void ControlState::setItemIndex(const QString &control, int index)
{
    indexes[known(indexes, control)] = std::clamp(index, -1, counts.value(control) - 1);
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
        if (motd.value(row) == lines.value(row) && (holds ? motdOrigin[row] : -1) == origin)
            continue;
        motdOrigin[row] = origin;
        motdGiven[row] = lines.value(row);
    }
    setMotdLines(lines);
}

void ControlState::moveMotdLine(int from, int to)
{
    if (from < 0 || to < 0 || from >= MotdLineCount || to >= MotdLineCount)
        return;
    motd.move(from, to);
    motdOrigin.move(from, to);
    motdGiven.move(from, to);
}

} // namespace forge
