#include "ChoiceGroup.h"

#include <QEvent>
#include <QRadioButton>

#include <algorithm>
#include <numeric>

namespace forge {

ChoiceGroup::ChoiceGroup(const QString &title, const QStringList &items, int columns,
                         QWidget *parent)
    : QGroupBox(title, parent)
    , m_columns(qMax(1, columns))
{
    for (const QString &item : items) {
        auto *button = new QRadioButton(item, this);
        // Radio buttons are exclusive among their siblings by default.
        connect(button, &QAbstractButton::toggled, this, &ChoiceGroup::followButtons);
        m_buttons.append(button);
    }
    arrange();
}

int ChoiceGroup::count() const
{
    return int(m_buttons.size());
}

int ChoiceGroup::itemIndex() const
{
    return m_index;
}

void ChoiceGroup::setItemIndex(int index)
{
    index = std::clamp(index, -1, count() - 1);
    if (index == m_index)
        return;
    if (index >= 0) {
        m_buttons.at(index)->setChecked(true);
        return;
    }
    // An exclusive button refuses to be unchecked; lift the rule for a moment.
    QRadioButton *chosen = m_buttons.at(m_index);
    chosen->setAutoExclusive(false);
    chosen->setChecked(false);
    chosen->setAutoExclusive(true);
}

QRadioButton *ChoiceGroup::button(int index) const
{
    return m_buttons.value(index);
}

void ChoiceGroup::followButtons()
{
    // While the choice moves, the new button is already checked when the old
    // one reports its release, so this sees the new choice once.
    const auto chosen = std::find_if(m_buttons.cbegin(), m_buttons.cend(),
                                     [](const QRadioButton *b) { return b->isChecked(); });
    const int index = chosen == m_buttons.cend() ? -1 : int(chosen - m_buttons.cbegin());
    if (index == m_index)
        return;
    m_index = index;
    emit itemIndexChanged(index);
}

bool ChoiceGroup::event(QEvent *event)
{
    const bool result = QGroupBox::event(event);
    // The frame's inner area changes with the font, the style and the title.
    if (event->type() == QEvent::ContentsRectChange)
        arrange();
    return result;
}

void ChoiceGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    arrange();
}

void ChoiceGroup::arrange()
{
    if (m_buttons.isEmpty())
        return;
    const int n = count();
    const int rows = (n + m_columns - 1) / m_columns;
    const QRect inner = contentsRect();
    const int cellHeight = inner.height() / rows;
    // The columns share the width evenly while every item fits its share
    // with a gap before the next column; else each column is as wide as its
    // widest item and the width left over is shared out.
    constexpr int gap = 4;
    QList<int> needed(m_columns, 0);
    for (int k = 0; k < n; ++k)
        needed[k / rows] = qMax(needed[k / rows], m_buttons.at(k)->sizeHint().width() + gap);
    const int even = inner.width() / m_columns;
    QList<int> widths(m_columns, even);
    int clear = 0; // kept free at each button's right
    if (std::any_of(needed.cbegin(), needed.cend(), [even](int w) { return w > even; })) {
        clear = gap;
        const int spare = inner.width() - std::accumulate(needed.cbegin(), needed.cend(), 0);
        for (int c = 0; c < m_columns; ++c)
            widths[c] = needed[c] + qMax(0, spare) / m_columns;
    }
    // What the rows leave over goes half above, half below them.
    const int top = inner.top() + (inner.height() - cellHeight * rows) / 2;
    int left = inner.left();
    for (int column = 0; column < m_columns; ++column) {
        for (int row = 0; row < rows && column * rows + row < n; ++row)
            m_buttons.at(column * rows + row)->setGeometry(left, top + row * cellHeight, widths[column] - clear,
                                                             cellHeight);
        left += widths[column];
    }
}

} // namespace forge
