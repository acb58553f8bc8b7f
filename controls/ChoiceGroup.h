#pragma once

#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QStringList>

namespace forge {

// A framed group of option buttons of which at most one is chosen. The items
// are laid out column by column (n items in c columns: ceil(n / c) items per
// column, top to bottom) and share the group's inner area evenly; where an
// item would not fit its share, each column is as wide as its widest item
// and the buttons keep clear of the next column. No item may
// be chosen (index -1) until the user or the program chooses one; a click
// never returns the group to that state.
//
// A tooltip set on the group shows over the whole group: the items carry none,
// so Qt hands their tooltip requests on to the group.
class ChoiceGroup : public QGroupBox
{
    Q_OBJECT

public:
    ChoiceGroup(const QString &title, const QStringList &items, int columns,
                QWidget *parent = nullptr);

    int count() const;

    // The chosen item from 0, or -1 when none is chosen.
    int itemIndex() const;
    // Clamped to -1 .. count() - 1; -1 clears the choice.
    void setItemIndex(int index);

    // The option button of an item, for placing focus.
    QRadioButton *button(int index) const;

signals:
    // Raised on every real change, by the user or the program.
    void itemIndexChanged(int index);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    void followButtons();

    QList<QRadioButton *> m_buttons;
    int m_columns;
    int m_index = -1;
};

} // namespace forge
