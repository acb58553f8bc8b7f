#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace forge {

// The state of the window's controls, reached by control name. Loading and
// saving are written against this, so they run without widgets. Setting a
// control to the state it already has changes nothing and raises no event;
// setting it to a new state raises the same events a user's edit raises.
class ControlAccess
{
public:
    virtual ~ControlAccess() = default;

    // Edit fields.
    virtual QString text(const QString &control) const = 0;
    virtual void setText(const QString &control, const QString &text) = 0;

    // Check boxes, including both boxes of a Yes/No pair.
    virtual bool isChecked(const QString &control) const = 0;
    virtual void setChecked(const QString &control, bool checked) = 0;

    // Choice groups: the chosen item's position from 0, -1 for none. Setting
    // clamps to -1 .. count - 1.
    virtual int itemIndex(const QString &control) const = 0;
    virtual void setItemIndex(const QString &control, int index) = 0;

    // The message of the day, rows 1 to 16 from top to bottom. Setting the
    // lines is as typing them: each row keeps the content it came from (see
    // motdOrigins), and holds it again once it shows that content's text.
    virtual QStringList motdLines() const = 0;
    virtual void setMotdLines(const QStringList &lines) = 0;

    // Where each row's text came from: the number the text was given with
    // (setMotdRows), which stays with the row wherever it is moved, while the
    // row shows that text; -1 where it shows another text (typed, cleared)
    // or was given none. The settings layer numbers the values it loads, so
    // a save knows by this which value's bytes a row holds.
    virtual QList<int> motdOrigins() const = 0;
    // Rows 1 to 16 take `lines`, each with the number at its position in
    // `origins` (-1, or none given: the row holds no loaded value). A row
    // already showing its line with that number is left as it is.
    virtual void setMotdRows(const QStringList &lines, const QList<int> &origins) = 0;
};

} // namespace forge
