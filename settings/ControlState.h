#pragma once

#include "settings/ControlAccess.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace forge {

// The catalogue's controls as plain values, behaving as the window's controls
// do: checking one box of a Yes/No pair unchecks its partner, a choice group
// is clamped to -1 .. the number of its row's choices - 1, the message of the
// day has exactly MotdLineCount rows, each with where its text came from, as
// the message grid keeps it. Before a load every field is empty,
// every box unchecked and no choice made, as in a new window. Naming a control
// the catalogue does not have throws std::logic_error.
//
// The fields are open, for programs that prepare or inspect a state directly;
// the setters are what loading uses.
class ControlState : public ControlAccess
{
public:
    ControlState();
    // A copy of what `controls` show now, exactly as they show it (both boxes
    // of a pair unchecked included): a save can run from it on a thread of
    // its own while the window goes on, and later edits do not reach it.
    explicit ControlState(const ControlAccess &controls);

    QString text(const QString &control) const override;
    void setText(const QString &control, const QString &text) override;
    bool isChecked(const QString &control) const override;
    void setChecked(const QString &control, bool checked) override;
    int itemIndex(const QString &control) const override;
    void setItemIndex(const QString &control, int index) override;
    QStringList motdLines() const override;
    void setMotdLines(const QStringList &lines) override;
    QList<int> motdOrigins() const override;
    void setMotdRows(const QStringList &lines, const QList<int> &origins) override;

    // Row `from` (from 0) moves to `to`, its text and where the text came
    // from with it, as dragging a row in the grid moves it.
    void moveMotdLine(int from, int to);

    // Same texts, boxes, choices and message lines.
    bool sameValues(const ControlState &other) const;

    QHash<QString, QString> texts;
    QHash<QString, bool> checks;
    QHash<QString, int> indexes;
    QHash<QString, int> counts;     // items of each choice group
    QHash<QString, QString> partners; // each box of a pair to the other one
    QStringList motd;
    QList<int> motdOrigin;  // per row: the number its text was given with, or -1
    QStringList motdGiven;  // per row: the text given with that number
};

} // namespace forge
