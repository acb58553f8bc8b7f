/*
 * Checks a titled group of radio buttons from the outside, through its item index, its buttons and
 * its change signal. Layout is measured from the geometry of the shown buttons, and choices are
 * made both by simulated clicks and by setting the index. The index, the checked buttons and the
 * signals are compared with one another, since each could drift from the others. The tooltip test
 * relies on a button passing an unanswered help event on to its parent.
 */
#include "controls/ChoiceGroup.h"
#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QHelpEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using forge::ChoiceGroup;

namespace {

// Texts count from 0, so an item's text carries its own index; a count of 0 gives an empty list.
QStringList names(int n)
{
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << QStringLiteral("Item %1").arg(i);
    return items;
}

// Counts from the buttons themselves instead of trusting itemIndex(), so a group that reports one
// item while two are checked is caught.
int checkedCount(const ChoiceGroup &group)
{
    int checked = 0;
    for (int i = 0; i < group.count(); ++i)
        checked += group.button(i)->isChecked() ? 1 : 0;
    return checked;
}

TEST(ChoiceGroupTest, ItemsFillColumnsTopToBottomAndShareTheInnerArea)
{
    // The row count is items divided by columns, rounded up: 7 items in 3 columns need 3 rows, and
    // 2 items in 3 columns need 1 and leave a column empty.
    struct Case {
        int items, columns, rows;
    };
    for (const Case c : {Case{7, 3, 3}, Case{3, 1, 3}, Case{3, 3, 1}, Case{4, 2, 2}, Case{2, 3, 1}}) {
        SCOPED_TRACE(testing::Message() << c.items << " items in " << c.columns << " columns");
        ChoiceGroup group(QStringLiteral("Colour"), names(c.items), c.columns);
        group.setGeometry(0, 0, 301, 110);
        // Qt holds back the resize event of a hidden widget until it is shown, so the buttons are
        // measured only after this.
        group.show();
        const QRect inner = group.contentsRect();
        ASSERT_FALSE(inner.isEmpty());
        const QSize cell = group.button(0)->size();
        // The division drops the remainder, and the width depends on the columns asked for, not on
        // those filled: 2 items in 3 columns still get a third each.
        EXPECT_EQ(cell.width(), inner.width() / c.columns);
        EXPECT_EQ(cell.height(), inner.height() / c.rows);
        for (int k = 0; k < c.items; ++k) {
            const QRect r = group.button(k)->geometry();
            EXPECT_EQ(r.size(), cell) << "item " << k;
            // Items run down a column first. With 3 rows, item 5 sits in column 5 / 3 = 1 and row
            // 5 % 3 = 2.
            EXPECT_EQ(r.left(), inner.left() + (k / c.rows) * cell.width()) << "item " << k;
            EXPECT_EQ(r.top(), group.button(k % c.rows)->geometry().top()) << "item " << k;
            if (k % c.rows > 0) {
                // QRect::bottom() is the last row of pixels inside the rectangle, so touching
                // cells differ by one.
                EXPECT_EQ(r.top(), group.button(k - 1)->geometry().bottom() + 1) << "item " << k;
            }
            EXPECT_TRUE(inner.contains(r)) << "item " << k;
        }
        // The rows leave fewer pixels than there are rows, split above and below.
        const int top = group.button(0)->geometry().top() - inner.top();
        const int bottom = inner.bottom() - group.button(c.rows - 1)->geometry().bottom();
        EXPECT_LT(top + bottom, c.rows);
        EXPECT_LE(bottom - top, 1);

        group.resize(200, 80); // follows its size
        EXPECT_EQ(group.button(0)->height(), group.contentsRect().height() / c.rows);
    }
}

TEST(ChoiceGroupTest, ClickChoosesOneItemAndNeverReturnsToNone)
{
    ChoiceGroup group(QStringLiteral("Mode"), names(3), 1);
    group.setGeometry(0, 0, 120, 90);
    group.show();
    QSignalSpy changed(&group, &ChoiceGroup::itemIndexChanged);
    EXPECT_EQ(group.itemIndex(), -1);
    EXPECT_EQ(checkedCount(group), 0);

    // A radio button reacts only within the click area its style gives it, which may be smaller
    // than the cell, so the clicks aim near the left edge where the indicator is drawn.
    const QPoint onIndicator(8, group.button(0)->height() / 2);
    QTest::mouseClick(group.button(1), Qt::LeftButton, {}, onIndicator);
    EXPECT_EQ(group.itemIndex(), 1);
    QTest::mouseClick(group.button(2), Qt::LeftButton, {}, onIndicator);
    EXPECT_EQ(group.itemIndex(), 2);
    EXPECT_EQ(checkedCount(group), 1);
    QTest::mouseClick(group.button(2), Qt::LeftButton, {}, onIndicator);
    EXPECT_EQ(group.itemIndex(), 2);
    EXPECT_TRUE(group.button(2)->isChecked());

    ASSERT_EQ(changed.count(), 2) << "one signal a real change";
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 2);
}

TEST(ChoiceGroupTest, SetItemIndexClampsAndSignalsRealChangesOnly)
{
    ChoiceGroup group(QStringLiteral("Mode"), names(3), 2);
    QSignalSpy changed(&group, &ChoiceGroup::itemIndexChanged);
    struct Step {
        int set, expected;
        bool raises;
    };
    // The steps build on each other. From 1, setting 3 is clamped to the last index, 2, and
    // signals; setting 99 then also gives 2, which is no change, so it stays silent.
    const Step steps[] = {
        {-1, -1, false}, {-7, -1, false}, {1, 1, true},  {1, 1, false}, {3, 2, true},
        {99, 2, false},  {0, 0, true},    {-1, -1, true}, {-1, -1, false}, {2, 2, true},
        {-5, -1, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "setItemIndex(" << s.set << ")");
        // Emptied for each step, so the count below belongs to this call alone.
        changed.clear();
        group.setItemIndex(s.set);
        EXPECT_EQ(group.itemIndex(), s.expected);
        EXPECT_EQ(checkedCount(group), s.expected < 0 ? 0 : 1);
        if (s.expected >= 0) {
            EXPECT_TRUE(group.button(s.expected)->isChecked());
        }
        ASSERT_EQ(changed.count(), s.raises ? 1 : 0);
        if (s.raises) {
            EXPECT_EQ(changed.at(0).at(0).toInt(), s.expected);
        }
    }

    // After the program cleared the choice the buttons are still exclusive.
    group.setGeometry(0, 0, 200, 60);
    // An exclusive set of Qt buttons does not let its last checked button be unchecked, so
    // clearing needs special handling. Two clicks in a row show that the second still unchecks the
    // first.
    group.show();
    QTest::mouseClick(group.button(0), Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(group.button(1), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(group.itemIndex(), 1);
    EXPECT_EQ(checkedCount(group), 1);

    ChoiceGroup empty(QStringLiteral("None"), {}, 1);
    // With no items the last index is -1, so clamping 3 must end at -1 and not at 0.
    empty.setItemIndex(3);
    EXPECT_EQ(empty.itemIndex(), -1);
}

TEST(ChoiceGroupTest, GroupTooltipShowsOverItsItems)
{
    QWidget window;
    auto *group = new ChoiceGroup(QStringLiteral("Mode"), names(2), 1, &window);
    group->setGeometry(10, 10, 120, 70);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
        QWidget *target;
        QString tip;
    } cases[] = {{group->button(1), QStringLiteral("How the hook is drawn")},
                 {group, QStringLiteral("Colour of the hook's path")}};
    for (const auto &c : cases) {
        group->setToolTip(c.tip);
        const QPoint pos(5, 5);
        // The help event goes to the target itself. A button without a tip leaves it unaccepted,
        // and Qt then offers it to the parent, where the group's tip is found.
        QHelpEvent help(QEvent::ToolTip, pos, c.target->mapToGlobal(pos));
        QApplication::sendEvent(c.target, &help);
        EXPECT_EQ(QToolTip::text(), c.tip) << c.target->metaObject()->className();
    }
    for (int i = 0; i < group->count(); ++i)
        EXPECT_TRUE(group->button(i)->toolTip().isEmpty());
    // The tip is shared by the whole application and would otherwise stay up for later tests.
    QToolTip::hideText();
}

} // namespace
