/*
 * Copies what the controls show into one hash table per kind of state, plus a list for the message
 * lines, and answers reads from those copies alone. The constructor does all the reading, walking
 * the catalogue once, and keeps no reference to the source. The getters then look a name up
 * through stored(), and the setters end in readOnly().
 */
#include "settings/ControlSnapshot.h"

#include "settings/Catalogue.h"

#include <stdexcept>

namespace forge {

namespace {

// A name is looked up in the table of one kind only, so asking text() for a check box throws just
// as an unknown name does. Throwing keeps a default value from passing for a control's real state.
template <typename Value>
Value stored(const QHash<QString, Value> &values, const QString &control)
{
    const auto found = values.constFind(control);
    if (found == values.cend())
        throw std::logic_error("the snapshot holds no control " + control.toStdString() + " of that kind");
    return *found;
}

[[noreturn]] void readOnly()
{
    throw std::logic_error("a snapshot of the controls is not changed");
}

} // namespace

ControlSnapshot::ControlSnapshot(const ControlAccess &controls) : m_lines(controls.motdLines())
{
    for (const CatalogueRow &row : catalogue()) {
        const QString control = QString::fromLatin1(row.control);
        switch (row.kind) {
        case ValueKind::Text:
        case ValueKind::Number:
        case ValueKind::Path:
            m_texts.insert(control, controls.text(control));
            break;
        case ValueKind::FlagOnIf1:
        case ValueKind::FlagOnUnless0:
            m_checked.insert(control, controls.isChecked(control));
            break;
        case ValueKind::PairYesIf1:
        case ValueKind::PairYesUnless0: {
            m_checked.insert(control, controls.isChecked(control));
            // The partner is copied and not worked out as the opposite, since both boxes of a pair
            // can be unchecked.
            const QString partner = QString::fromLatin1(row.partner);
            m_checked.insert(partner, controls.isChecked(partner));
            break;
        }
        case ValueKind::Index:
            m_indexes.insert(control, controls.itemIndex(control));
            break;
        }
    }
}

QString ControlSnapshot::text(const QString &control) const
{
    return stored(m_texts, control);
}

bool ControlSnapshot::isChecked(const QString &control) const
{
    return stored(m_checked, control);
}

int ControlSnapshot::itemIndex(const QString &control) const
{
    return stored(m_indexes, control);
}

QStringList ControlSnapshot::motdLines() const
{
    return m_lines;
}

void ControlSnapshot::setText(const QString &, const QString &)
{
    readOnly();
}

void ControlSnapshot::setChecked(const QString &, bool)
{
    readOnly();
}

void ControlSnapshot::setItemIndex(const QString &, int)
{
    readOnly();
}

void ControlSnapshot::setMotdLines(const QStringList &)
{
    readOnly();
}

} // namespace forge
