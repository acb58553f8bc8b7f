#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>

namespace forge {

// One setting as the find box looks for it and lists it.
struct FindEntry
{
    QString control; // the control that shows it (the message grid for a message line)
    int line = 0;    // a message line's row, 1 to 16; 0 otherwise
    QString page;    // the page, as the strip's tooltip names it
    QString label;   // as the window shows it
    QString name;    // "Section.Key"
    QString context; // the label with the group it stands in ("Rocket Damage"); may be empty
    QString tip;     // the control's tooltip; may be empty
};

// Finds settings by what the operator remembers of them: part of a label,
// a "Section.Key", a tooltip or a current value, in any letter case and with
// any spacing. Built once; the values are asked at each search, as they change
// with every edit.
class FindIndex
{
public:
    explicit FindIndex(QList<FindEntry> entries);

    const QList<FindEntry> &entries() const { return m_entries; }

    // The positions in entries() of the settings that match `query`, best
    // first: a label equal to the query, then one starting with it, holding
    // it at the start of a word, holding it anywhere (or its group does);
    // then a Section.Key holding it (blanks ignored, so "hook speed" finds
    // Grapple.HookSpeed), a tooltip, a current value; last, settings that
    // hold every word of the query somewhere among these. Equally good
    // matches keep the window's order. A query of blanks matches nothing.
    // `value` gives an entry's current value by its position.
    QList<qsizetype> search(QStringView query, const std::function<QString(qsizetype)> &value) const;

private:
    struct Folded
    {
        QString label;
        QString context;
        QString name;
        QString tip;
    };

    QList<FindEntry> m_entries;
    QList<Folded> m_folded;
};

} // namespace forge
