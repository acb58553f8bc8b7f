/*
 * Exercises a scroll box whose content has a fixed size, by dragging its thumb, moving the focus,
 * turning the wheel and setting positions directly. The fixture puts fields at known heights on
 * the content, so each expected scroll position follows from a field's edges and the visible
 * height. The focus tests need an active window, and their steps run in order, as each starts from
 * the position the last one left. The content's offset is compared with the scroll position, of
 * which it should be the negative.
 */
#include "controls/FixedScrollBox.h"
#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using forge::FixedScrollBox;

namespace {

// A page as the window builds it: a 1080 px high range in a 339 px high box,
// with fields placed on the content in content coordinates.
class FixedScrollBoxTest : public ::testing::Test
{
protected:
    // Fields are created in the order first, upper, lower, and Qt uses the order of creation as
    // the Tab order, which the focus test depends on.
    void SetUp() override
    {
        window.resize(400, 360);
        box = new FixedScrollBox(&window);
        box->setGeometry(0, 0, 380, 339);
        box->setRange(0, 1080);
        first = field(20);
        upper = field(100);
        lower = field(500);
        auto *label = new QLabel(QStringLiteral("&Lower"), box->content());
        label->setGeometry(150, 500, 60, 13);
        // The ampersand makes Alt+L the label's shortcut, and the buddy is the field that gets the
        // focus from it.
        label->setBuddy(lower);
        // A control made of parts that hands its focus to an inner field.
        composite = new QWidget(box->content());
        auto *inner = new QLineEdit(composite);
        inner->setGeometry(0, 10, 80, 21);
        // With a focus proxy, setFocus() on the outer widget goes to the inner field, and
        // hasFocus() on the outer one reports the inner one's state.
        composite->setFocusProxy(inner);
        wide = new QLineEdit(box->content());
        wide->setGeometry(10, 560, 300, 400); // taller than the visible part
        composite->setGeometry(10, 990, 80, 40);
        // 1059 + 21 = 1080, so this field ends exactly at the bottom of the range.
        last = field(1059);
        window.show();
        window.activateWindow();
        // Widgets get the keyboard focus only in an active window; without this wait the focus
        // checks could fail at random.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QLineEdit *field(int y)
    {
        auto *edit = new QLineEdit(box->content());
        edit->setGeometry(10, y, 100, 21);
        return edit;
    }

    // Read afresh each time, as a frame or a horizontal scroll bar makes it less than the 339
    // pixels of the box.
    int visibleHeight() const { return box->viewport()->height(); }

    QWidget window;
    FixedScrollBox *box = nullptr;
    QLineEdit *first = nullptr, *upper = nullptr, *lower = nullptr, *last = nullptr;
    QWidget *composite = nullptr;
    QLineEdit *wide = nullptr;
};

TEST_F(FixedScrollBoxTest, RangeIsFixedAndContentFollowsTheThumb)
{
    QScrollBar *bar = box->verticalScrollBar();
    EXPECT_EQ(box->content()->height(), 1080);
    EXPECT_EQ(box->content()->width(), box->viewport()->width());
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
    ASSERT_TRUE(bar->isVisible());
    // With 339 pixels visible the last position is 1080 - 339 = 741, where the content's end meets
    // the lower edge.
    EXPECT_EQ(bar->maximum(), 1080 - visibleHeight());

    box->setVerticalPosition(5000);
    EXPECT_EQ(box->verticalPosition(), 1080 - visibleHeight());
    EXPECT_EQ(box->content()->y(), -box->verticalPosition());
    box->setVerticalPosition(0);

    // Drag the thumb: the content moves before the button is released.
    QStyleOptionSlider opt;
    // The style computes the thumb's place from these values, so they must mirror the bar's
    // present state.
    opt.initFrom(bar);
    opt.orientation = Qt::Vertical;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.pageStep = bar->pageStep();
    opt.sliderPosition = opt.sliderValue = bar->value();
    opt.subControls = QStyle::SC_All;
    const QRect thumb =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_TRUE(thumb.isValid());
    // The press has to land on the thumb; beside it the bar would page instead of starting a drag.
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
    QTest::mouseMove(bar, thumb.center() + QPoint(0, 60));
    // Read while the button is still down, to show that the content follows the drag and does not
    // wait for the release.
    const int dragged = box->verticalPosition();
    EXPECT_GT(dragged, 0);
    EXPECT_EQ(box->content()->y(), -dragged);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb.center() + QPoint(0, 60));
    EXPECT_EQ(box->verticalPosition(), dragged);

    // A width of 0 let the content follow the viewport; 500 is wider than the viewport, so the box
    // now scrolls sideways too.
    box->setRange(500, 600);
    EXPECT_EQ(box->content()->size(), QSize(500, 600));
    EXPECT_EQ(box->horizontalScrollBar()->maximum(), 500 - box->viewport()->width());
}

TEST_F(FixedScrollBoxTest, FocusScrollsByTheLeastAmountThatShowsTheControl)
{
    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    ASSERT_EQ(box->verticalPosition(), 0);
    EXPECT_FALSE(box->hasFocus());

    struct Step {
        const char *how;
        // Kept as a function so that the action runs in its turn in the loop, not while the table
        // is built.
        std::function<void()> act;
        QWidget *focused;
        int position;
    };
    // The position at which the field's lower edge just comes into view: with 339 pixels visible,
    // 521 - 339 = 182. Going back up to a field at 100 then stops at 100, its upper edge.
    const int bottomOfLower = 500 + 21 - visibleHeight();
    // The composite is shown to its own lower edge, 1030, not just to that of its inner field. The
    // 400 pixel field cannot fit, so its top is brought to the upper edge, 560.
    const Step steps[] = {
        {"Tab", [&] { QTest::keyClick(first, Qt::Key_Tab); }, upper, 0},
        {"Tab", [&] { QTest::keyClick(upper, Qt::Key_Tab); }, lower, bottomOfLower},
        {"Backtab", [&] { QTest::keyClick(lower, Qt::Key_Backtab); }, upper, 100},
        {"setFocus", [&] { lower->setFocus(); }, lower, bottomOfLower},
        {"setFocus", [&] { upper->setFocus(); }, upper, 100},
        {"mnemonic", [&] { QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier); }, lower,
         bottomOfLower},
        {"already visible", [&] { upper->setFocus(); }, upper, 100},
        {"composite shown whole", [&] { composite->setFocus(); }, composite,
         990 + 40 - visibleHeight()},
        {"taller than the box", [&] { wide->setFocus(); }, wide, 560},
        {"last row", [&] { last->setFocus(); }, last, 1080 - visibleHeight()},
        {"first row", [&] { first->setFocus(); }, first, 20},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.how);
        s.act();
        EXPECT_TRUE(s.focused->hasFocus());
        EXPECT_EQ(box->verticalPosition(), s.position);
    }

    // Already partly visible: only the hidden part is scrolled in.
    box->setVerticalPosition(500 + 10 - visibleHeight());
    lower->setFocus();
    EXPECT_EQ(box->verticalPosition(), bottomOfLower);

    // The user scrolls away, leaves the window and comes back: the focus
    // returns to the field without moving the box.
    box->setVerticalPosition(0);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(lower->hasFocus());
    EXPECT_EQ(box->verticalPosition(), 0);
}

TEST_F(FixedScrollBoxTest, ScrollsOnlyAlongAxesWithABar)
{
    box->setRange(600, 1080);
    auto *right = new QLineEdit(box->content());
    right->setGeometry(500, 700, 100, 21);
    // A child added after its parent was shown stays hidden until shown itself, and a hidden field
    // cannot take the focus.
    right->show();

    struct Case {
        const char *name;
        bool scrollable, vertical, horizontal;
    };
    const Case cases[] = {
        {"never scrolls", false, true, true},
        {"vertical bar only", true, true, false},
        {"horizontal bar only", true, false, true},
        {"no bars", true, false, false},
        {"both bars", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        box->setScrollable(c.scrollable);
        box->setBars(c.vertical, c.horizontal);
        // Lets pending layout work finish before the bars and the viewport are measured.
        QApplication::processEvents();
        // An axis moves only if scrolling is on and its bar is allowed; either switch alone holds
        // it at 0.
        const bool alongV = c.scrollable && c.vertical;
        const bool alongH = c.scrollable && c.horizontal;
        EXPECT_EQ(box->verticalScrollBar()->isVisible(), alongV);
        EXPECT_EQ(box->horizontalScrollBar()->isVisible(), alongH);
        EXPECT_EQ(box->content()->size(), QSize(600, 1080)) << "the content is cut, not shrunk";

        // The right-hand field still has the focus from the case before, so it must lose it first
        // for the next call to count as a change.
        first->setFocus();
        right->setFocus();
        ASSERT_TRUE(right->hasFocus());
        // 721 is the field's lower edge, 700 + 21. The viewport is measured in each case, since a
        // visible bar takes space from the other axis.
        EXPECT_EQ(box->verticalPosition(), alongV ? 721 - visibleHeight() : 0);
        EXPECT_EQ(box->horizontalPosition(), alongH ? 600 - box->viewport()->width() : 0);
        EXPECT_EQ(box->content()->pos(), QPoint(-box->horizontalPosition(), -box->verticalPosition()));

        box->setVerticalPosition(0);
        // An angle of -120 is one notch of an ordinary wheel towards the user, which scrolls down.
        QWheelEvent wheel(QPointF(50, 50), box->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box->viewport(), &wheel);
        EXPECT_EQ(box->verticalPosition() > 0, alongV) << "wheel";
        box->setVerticalPosition(300);
        // Setting a position in code is held to the same rule: without a bar the request is
        // ignored.
        EXPECT_EQ(box->verticalPosition(), alongV ? 300 : 0);
        box->setVerticalPosition(0);
        box->setHorizontalPosition(0);
    }
}

} // namespace
