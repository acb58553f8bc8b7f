#include "ChoiceGroup.h"

#include <QEvent>
#include <QRadioButton>

#include <algorithm>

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
    const int cellWidth = inner.width() / m_columns;
    const int cellHeight = inner.height() / rows;
    // What the rows leave over goes half above, half below them.
    const int top = inner.top() + (inner.height() - cellHeight * rows) / 2;
    for (int k = 0; k < n; ++k) {
        const int column = k / rows;
        const int row = k % rows;
        m_buttons.at(k)->setGeometry(inner.left() + column * cellWidth, top + row * cellHeight,
                                     cellWidth, cellHeight);
    }
}

} // namespace forge
