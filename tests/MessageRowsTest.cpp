// The message rows as the operator moves, edits, clears and takes them back:
// each saved line gets the bytes of the line its row holds.

#include "TestFiles.h"
#include "WindowFixture.h"
#include "controls/MotdGrid.h"
#include "format/IniDocument.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace forge;
using namespace forge::test;

namespace {

class MessageRowsTest : public WindowFixture
{
protected:
    // Loads `content` in a new window showing the message page.
    void startWith(const QByteArray &content)
    {
        writeBytes(config, content);
        store.remember(config);
        start();
        click("ImageMOTD");
        grid = get<MotdGrid>("StringGridMOTD");
    }

    // Drags row `from`'s number cell onto row `to` (both from 0).
    void drag(int from, int to) const
    {
        const QPoint start = grid->visualRect(grid->model()->index(from, 0)).center();
        const QPoint end = grid->visualRect(grid->model()->index(to, 0)).center();
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(grid->viewport(), end);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, end);
    }

    // Save and Exit; the message lines the file then holds, 1 to `count`.
    QList<QByteArray> saveAndRead(int count)
    {
        click("ButtonSave");
        EXPECT_FALSE(form->isVisible()) << log->errors.join('\n').toStdString();
        const IniDocument saved(readBytes(config));
        QList<QByteArray> lines;
        for (int line = 1; line <= count; ++line)
            lines << saved.find("MOTD", "Line" + QByteArray::number(line)).value_or("(none)").toByteArray();
        return lines;
    }

    MotdGrid *grid = nullptr;
};

// A line longer than the 2,047 bytes shown, dragged to another row, is saved
// whole there.
TEST_F(MessageRowsTest, LongLineDraggedToAnotherRowKeepsItsBytes)
{
    const QByteArray longLine = QByteArray(2990, 'x') + "-the-end";
    startWith("[MOTD]\nLine1=Hello\nLine2=" + longLine + "\nLine3=third\nLine4=fourth\nLine5=fifth\n");
    drag(1, 4);
    ASSERT_EQ(grid->line(2), "third");
    ASSERT_EQ(grid->line(5).size(), 2047);
    EXPECT_EQ(saveAndRead(5), QList<QByteArray>({"Hello", "third", "fourth", "fifth", longLine}));
}

// Two lines that show the same text (their first 2,047 bytes alike) each keep
// their own bytes, whichever row shows which, through edits, Ctrl+Z and
// Ctrl+Y, Clear taken back, and saves between.
TEST_F(MessageRowsTest, LinesOfTheSameTextKeepTheirOwnBytes)
{
    const QByteArray shared(2047, 'm');
    const QByteArray first = shared + "-first", second = shared + "-second";
    const auto undo = [] { press(Qt::Key_Z, Qt::ControlModifier); };
    const auto redo = [] { press(Qt::Key_Y, Qt::ControlModifier); };
    const auto save = [&] {
        const QByteArray before = readBytes(config);
        press(Qt::Key_S, Qt::ControlModifier);
        ASSERT_NE(readBytes(config), before) << log->errors.join('\n').toStdString();
    };
    struct Case
    {
        const char *name;
        std::function<void()> act;
        QList<QByteArray> saved;
    };
    const Case cases[] = {
        {"the lower one dragged to the top", [&] { drag(2, 0); }, {second, first, "between"}},
        {"the drag taken back", [&] { drag(2, 0); undo(); }, {first, "between", second}},
        {"the drag taken back and done again", [&] { drag(2, 0); undo(); redo(); }, {second, first, "between"}},
        {"the other one edited and the edit taken back",
         [&] { drag(2, 0); typeMessageLine(1, "edited"); undo(); }, {second, first, "between"}},
        {"the other one edited, taken back and done again",
         [&] { drag(2, 0); typeMessageLine(1, "edited"); undo(); redo(); }, {second, "edited", "between"}},
        {"Clear taken back", [&] { drag(2, 0); click("ButtonMOTDClear"); undo(); }, {second, first, "between"}},
        {"the drag saved with Ctrl+S, then taken back", [&] { drag(2, 0); save(); undo(); }, {first, "between", second}},
        {"Clear saved with Ctrl+S, then taken back", [&] { click("ButtonMOTDClear"); save(); undo(); },
         {first, "between", second}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startWith("[MOTD]\nLine1=" + first + "\nLine2=between\nLine3=" + second + "\n");
        ASSERT_EQ(grid->line(1), grid->line(3));
        c.act();
        EXPECT_EQ(saveAndRead(3), c.saved);
    }
}

} // namespace
