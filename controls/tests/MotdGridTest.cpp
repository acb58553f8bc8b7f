#include "controls/MotdGrid.h"
#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using forge::MotdGrid;

namespace {

// Each text ends in the number its row starts with, so a text parted from its number shows up in a
// comparison.
QStringList sampleLines()
{
    QStringList lines;
    for (int i = 1; i <= MotdGrid::kRows; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines;
}

// Reads the number column from top to bottom; since the numbers travel with their rows, this gives
// the present row order.
QStringList numbers(const MotdGrid &grid)
{
    QStringList column;
    for (int row = 0; row < grid.rowCount(); ++row)
        column << grid.item(row, 0)->text();
    return column;
}

// Builds the expected column in the form numbers() returns: order({3, 1, 2}) gives "3", "1", "2".
QStringList order(std::initializer_list<int> rows)
{
    QStringList result;
    for (int r : rows)
        result << QString::number(r);
    return result;
}

// The grid and the line edit are children of the window, which deletes them when the fixture goes.
class MotdGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(300, 420);
        grid = new MotdGrid(&window);
        // 16 rows of 22 px and a 2 px frame above and below make 356 px. Every row must be visible
        // because the tests click at cell centres; the line edit starts below, at 370.
        grid->setGeometry(0, 0, 270, 16 * 22 + 4); // every row in view
        grid->prepare();
        grid->setLines(sampleLines());
        next = new QLineEdit(&window);
        next->setGeometry(0, 370, 100, 21);
        window.show();
        window.activateWindow();
        // Keyboard focus, and so QApplication::focusWidget(), depends on the window being active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
    }

    // The point is in viewport coordinates, so mouse events using it must go to the viewport and
    // not to the grid.
    QPoint cell(int row, int column) const
    {
        return grid->visualRect(grid->model()->index(row, column)).center();
    }

    // Picks the row up by its number cell and drops it at a viewport point, which need not be the
    // centre of a cell.
    void drag(int fromRow, QPoint to)
    {
        QWidget *vp = grid->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, cell(fromRow, 0));
        QTest::mouseMove(vp, to);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    }

    QWidget window;
    MotdGrid *grid = nullptr;
    QLineEdit *next = nullptr;
};

TEST_F(MotdGridTest, PreparedGridHasTheDesignedCells)
{
    EXPECT_EQ(grid->rowCount(), 16);
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->columnWidth(0), 20);
    EXPECT_EQ(grid->columnWidth(1), 240);
    // 21 px of cell and the 1 px grid line under it: five rows fill the
    // 114 px grid inside its 2 px edge.
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(grid->rowHeight(row), 22) << row;
    EXPECT_EQ(grid->frameWidth(), 2);
    EXPECT_EQ(grid->visualRect(grid->model()->index(0, 0)).topLeft(), QPoint(0, 0))
        << "no header row or column";
    EXPECT_EQ(numbers(*grid), order({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));

    EXPECT_EQ(grid->lines(), sampleLines());
    EXPECT_EQ(grid->line(1), QStringLiteral("line 1"));
    EXPECT_EQ(grid->line(16), QStringLiteral("line 16"));
    // Lines run from 1 to 16; a number just outside either end reads as an empty string.
    EXPECT_EQ(grid->line(0), QString());
    EXPECT_EQ(grid->line(17), QString());

    // A list shorter than the grid empties the remaining rows instead of leaving their old texts.
    grid->setLines({QStringLiteral("only one")});
    EXPECT_EQ(grid->line(1), QStringLiteral("only one"));
    EXPECT_EQ(grid->line(2), QString());
    grid->clearLines();
    EXPECT_EQ(grid->lines(), QStringList(16, QString()));
    EXPECT_EQ(numbers(*grid).first(), QStringLiteral("1")) << "the numbers stay";
}

TEST_F(MotdGridTest, TextCellsAreEditedInPlaceAndNumberCellsNever)
{
    grid->setCurrentCell(2, 1);
    // This key goes to the grid, which must both open the editor and pass the letter on; the rest
    // is typed into the editor, now the focus widget.
    QTest::keyClick(grid, 'W');
    ASSERT_NE(QApplication::focusWidget(), grid) << "the first key opened an editor";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("elcome"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits through a queued call
    EXPECT_EQ(grid->line(3), QStringLiteral("Welcome")) << "typing starts editing";

    grid->setCurrentCell(3, 1);
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("line 4"));
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("!"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid->line(4), QStringLiteral("line 4!"));

    // The keyboard does not reach the number column.
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(grid->currentColumn(), 1);
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(grid->currentColumn(), 1);

    // A double click as the platform sends it.
    QWidget *vp = grid->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, cell(5, 0));
    QTest::mousePress(vp, Qt::LeftButton, {}, cell(5, 0));
    QTest::mouseDClick(vp, Qt::LeftButton, {}, cell(5, 0));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, cell(5, 0));
    EXPECT_EQ(QApplication::focusWidget(), grid) << "number cells open no editor";
    EXPECT_EQ(grid->item(5, 0)->text(), QStringLiteral("6"));
    EXPECT_TRUE(grid->selectedItems().isEmpty() || !grid->item(5, 0)->isSelected());

    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus()) << "Tab leaves the grid";
}

TEST_F(MotdGridTest, DraggingANumberCellMovesTheWholeRow)
{
    // The target is a function so that the position is worked out at the drag, after prepare() and
    // setLines() have set the grid up again.
    struct Case {
        const char *name;
        int from;
        std::function<QPoint()> to;
        QStringList numbersAfter;
    };
    const QStringList unchanged = order({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // The dragged row ends at the index it is dropped on and the rows between close up: index 0
    // dropped on index 3 turns 1, 2, 3, 4 into 2, 3, 4, 1.
    const Case cases[] = {
        {"row 3 to the top", 2, [&] { return cell(0, 1); },
         order({3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
        {"row 1 down onto row 4", 0, [&] { return cell(3, 0); },
         order({2, 3, 4, 1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
        {"below the last row", 4, [&] { return QPoint(10, grid->viewport()->height() - 1); },
         order({1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 5})},
        {"dropped where it was", 6, [&] { return cell(6, 1); }, unchanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the order 1 to 16, so that no case starts from the result of the one before.
        grid->prepare();
        grid->setLines(sampleLines());
        // Created after the reset, so it counts only what the drag emits.
        QSignalSpy moved(grid, &MotdGrid::rowMoved);
        drag(c.from, c.to());
        EXPECT_EQ(numbers(*grid), c.numbersAfter);
        QStringList expectedLines;
        for (const QString &n : c.numbersAfter)
            expectedLines << QStringLiteral("line ") + n;
        EXPECT_EQ(grid->lines(), expectedLines);
        // Dropping a row on itself must not be announced as a move.
        EXPECT_EQ(moved.count(), c.numbersAfter == unchanged ? 0 : 1);
        for (int row = 0; row < 16; ++row) {
            EXPECT_EQ(grid->rowHeight(row), 22);
            EXPECT_FALSE(grid->item(row, 0)->flags() & Qt::ItemIsEditable);
        }
    }
}

// Where each row's text came from moves with the row, is gone while the row
// shows another text (typed or cleared) and back with that text.
TEST_F(MotdGridTest, EachRowKeepsWhereItsTextCameFrom)
{
    // Origins start at 100 so that none can be mistaken for a row index; -1 in the last row means
    // no origin.
    QList<int> given;
    for (int row = 0; row < MotdGrid::kRows; ++row)
        given << 100 + row;
    given[15] = -1;
    grid->setRows(sampleLines(), given);
    EXPECT_EQ(grid->origins(), given);

    drag(2, cell(0, 1));
    QList<int> expected = given;
    // Index 2 goes to the top, so the list begins 102, 100, 101.
    expected.move(2, 0);
    EXPECT_EQ(grid->origins(), expected) << "moved with its row";

    // A failed ASSERT_NE in here leaves only the lambda; the test itself goes on.
    const auto editRow = [&](int row, Qt::Key key, const QString &typed) {
        grid->setCurrentCell(row, 1);
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid);
        QTest::keyClick(editor, Qt::Key_End);
        QTest::keyClick(editor, key);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    };
    editRow(1, Qt::Key_Exclam, QString());
    ASSERT_EQ(grid->line(2), QStringLiteral("line 1!"));
    QList<int> edited = expected;
    edited[1] = -1;
    EXPECT_EQ(grid->origins(), edited) << "typed over";
    // Removing the "!" restores the text the origin was given with, and 100 must return.
    editRow(1, Qt::Key_Backspace, QString());
    EXPECT_EQ(grid->origins(), expected) << "typed back";

    const QStringList shown = grid->lines();
    grid->clearLines();
    EXPECT_EQ(grid->origins(), QList<int>(MotdGrid::kRows, -1));
    // setLines() is given no origins, so these can only come back by the texts matching again.
    grid->setLines(shown);
    EXPECT_EQ(grid->origins(), expected) << "the texts back";

    QSignalSpy changed(grid, &QTableWidget::itemChanged);
    grid->setRows(shown, expected);
    EXPECT_EQ(changed.count(), 0) << "rows already so are left alone";
    // With the same texts but an empty origin list, every row must lose its origin.
    grid->setRows(shown, {});
    EXPECT_EQ(grid->origins(), QList<int>(MotdGrid::kRows, -1));
}

} // namespace
