/*
 * Checks a line edit that limits typing, filters characters and can turn red as an alarm, mostly
 * by sending it real key and mouse events. The fixture puts the tested field between two others,
 * and each test enters it through tabIntoField() or clickIntoField(), because the way focus
 * arrives decides whether the text is selected. Selection in turn decides what still fits under
 * the limit. Text set by the program passes both limit and filter, which the tests use to set up
 * states that typing could not reach.
 */
#include "controls/AppStyle.h"
#include "controls/LimitedEdit.h"
#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using forge::LimitedEdit;

namespace {

// QChar::isDigit() takes decimal digits of other scripts as well as 0 to 9.
bool numeric(QChar c)
{
    return c.isDigit() || c == u'.';
}

// Three fields in a shown, active window, so that focus moves as it does for
// the user: Tab from the first field enters the second.
class LimitedEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(300, 120);
        // Qt's default tab order follows the order of creation, so before, field and after must be
        // created in this sequence for Tab to pass through them.
        before = new LimitedEdit(&window);
        before->setGeometry(10, 10, 100, 21);
        label = new QLabel(QStringLiteral("&Value"), &window);
        label->setGeometry(120, 40, 50, 13);
        field = new LimitedEdit(&window);
        field->setGeometry(10, 40, 100, 21);
        // The buddy makes the label's mnemonic, Alt+V from "&Value", move focus to the field.
        label->setBuddy(field);
        after = new LimitedEdit(&window);
        after->setGeometry(10, 70, 100, 21);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus starts outside the tested field, so that entering it is a real change of focus.
        before->setFocus();
        QApplication::processEvents();
    }

    // A failed ASSERT in this helper returns from the helper only; the calling test runs on.
    void tabIntoField()
    {
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(field->hasFocus());
    }

    void clickIntoField()
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(60, 10));
        ASSERT_TRUE(field->hasFocus());
    }

    // Owns the widgets below, which are its children and are deleted with it.
    QWidget window;
    LimitedEdit *before = nullptr;
    QLabel *label = nullptr;
    LimitedEdit *field = nullptr;
    LimitedEdit *after = nullptr;
};

TEST_F(LimitedEditTest, ClickPlacesCaretWhileKeyboardEntrySelectsAll)
{
    // Five blanks fill the limit of 5, so a key gets in only by replacing selected text. That
    // makes typing show how the field was entered: nothing is selected after a click, everything
    // after Tab.
    field->setTypingLimit(5);
    field->setText(QStringLiteral("     "));

    clickIntoField();
    EXPECT_FALSE(field->hasSelectedText());
    QTest::keyClick(field, Qt::Key_1);
    EXPECT_EQ(field->text(), QStringLiteral("     ")) << "a full field takes no typing";

    tabIntoField();
    EXPECT_EQ(field->selectedText(), QStringLiteral("     "));
    // The first key replaces the five selected blanks, which makes room for the second.
    QTest::keyClicks(field, QStringLiteral("12"));
    EXPECT_EQ(field->text(), QStringLiteral("12"));

    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), QStringLiteral("12"));

    // Focus has to leave the field first, or the mnemonic would not enter it anew.
    before->setFocus();
    QTest::keyClick(&window, Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(field->hasFocus()) << "the label's mnemonic moves focus to its field";
    EXPECT_EQ(field->selectedText(), QStringLiteral("12"));
}

TEST_F(LimitedEditTest, TextSetByProgramIsNeverCutButCannotGrow)
{
    field->setTypingLimit(5);
    field->setText(QStringLiteral("123456"));
    EXPECT_EQ(field->text(), QStringLiteral("123456"));

    clickIntoField();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_7);
    EXPECT_EQ(field->text(), QStringLiteral("123456"));

    // Replacing one character would still leave six.
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_7);
    EXPECT_EQ(field->text(), QStringLiteral("123456"));

    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("12345"));
    // Five characters already are the limit, so a sixth is refused.
    QTest::keyClick(field, Qt::Key_7);
    EXPECT_EQ(field->text(), QStringLiteral("12345"));

    // At the limit a selected character may be typed over.
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    // The limit applies to the length after the key: 5 - 1 + 1 = 5 still fits, while the same step
    // from six characters gave 6 and was refused above.
    QTest::keyClick(field, Qt::Key_7);
    EXPECT_EQ(field->text(), QStringLiteral("12347"));

    // Zero means no limit, not a field that takes nothing: the text grows to seven characters.
    field->setTypingLimit(0);
    QTest::keyClicks(field, QStringLiteral("89"));
    EXPECT_EQ(field->text(), QStringLiteral("1234789"));
}

TEST_F(LimitedEditTest, FilterDropsRejectedKeysSilentlyAndKeepsEditingKeys)
{
    field->setCharFilter(numeric);
    field->setText(QStringLiteral("abc")); // loaded text is not filtered
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    field->clear();

    clickIntoField();
    QTest::keyClicks(field, QStringLiteral("2.5"));
    EXPECT_EQ(field->text(), QStringLiteral("2.5"));

    QTest::keyClick(field, Qt::Key_Left);
    // The caret stands at 2, between '.' and '5'. It is compared along with the text, as a
    // rejected key must not move it either.
    const int caret = field->cursorPosition();
    for (const QChar c : QStringLiteral("-a +")) {
        QTest::keyClicks(field, QString(c));
        EXPECT_EQ(field->text(), QStringLiteral("2.5")) << "typed " << QString(c).toStdString();
        EXPECT_EQ(field->cursorPosition(), caret);
    }

    // From caret 2, Backspace removes the '.' and Delete then removes the '5', so both sides of
    // the caret are covered.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("25"));
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_9);
    EXPECT_EQ(field->text(), QStringLiteral("92"));

    // Return and Tab are not characters the filter accepts, yet they must keep their work.
    QSignalSpy returned(field, &QLineEdit::returnPressed);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returned.count(), 1);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
}

TEST_F(LimitedEditTest, PasteInsertsTheFilteredCharactersThatFit)
{
    struct Case {
        const char *name;
        QString start;
        int selectFrom, selectLength; // -1: caret at the end, nothing selected
        QString clipboard;
        QString expected;
    };
    // Filtering comes before counting: "12a34567" loses its 'a' and the first five of the
    // remaining seven go in. Over a selection the replaced characters make room: "12345" without
    // "234" leaves 5 - 2 = 3, so "abc9876" gives "987" and the text becomes "19875". When nothing
    // can be inserted, the selected text must not be deleted.
    const Case cases[] = {
        {"empty field", QString(), -1, 0, QStringLiteral("12a34567"), QStringLiteral("12345")},
        {"room for two", QStringLiteral("123"), -1, 0, QStringLiteral("4567"), QStringLiteral("12345")},
        {"over selection", QStringLiteral("12345"), 1, 3, QStringLiteral("abc9876"),
         QStringLiteral("19875")},
        {"first line only", QString(), -1, 0, QStringLiteral("1.5\r\n2"), QStringLiteral("1.5")},
        {"full field", QStringLiteral("123456"), -1, 0, QStringLiteral("7"),
         QStringLiteral("123456")},
        {"nothing fits keeps selection", QStringLiteral("123456"), 0, 1, QStringLiteral("xy"),
         QStringLiteral("123456")},
    };
    field->setTypingLimit(5);
    field->setCharFilter(numeric);
    clickIntoField();

    // The shortcuts, the menu action and the slot are separate ways into a paste, so each of them
    // runs through the same cases.
    enum class Route { CtrlV, ShiftInsert, ContextMenu, Slot };
    for (const Route route : {Route::CtrlV, Route::ShiftInsert, Route::ContextMenu, Route::Slot}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " route " + std::to_string(int(route)));
            // Setting text ignores the limit, which is how the cases with six characters can start
            // above it.
            field->setText(c.start);
            if (c.selectFrom < 0)
                field->end(false);
            else
                field->setSelection(c.selectFrom, c.selectLength);
            QApplication::clipboard()->setText(c.clipboard);
            switch (route) {
            case Route::CtrlV:
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
                break;
            case Route::ShiftInsert:
                QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
                break;
            case Route::ContextMenu: {
                // The event is sent straight to the field and the menu is then looked up among the
                // field's children.
                QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                        field->mapToGlobal(QPoint(5, 5)));
                QApplication::sendEvent(field, &event);
                QMenu *menu = field->findChild<QMenu *>();
                ASSERT_NE(menu, nullptr);
                QAction *paste = nullptr;
                // Matched with contains() because Qt may append the shortcut to the action's text.
                for (QAction *a : menu->actions()) {
                    if (a->text().contains(QStringLiteral("&Paste")))
                        paste = a;
                }
                ASSERT_NE(paste, nullptr);
                paste->trigger();
                // The menu has to be gone before the next case, or findChild() could return this
                // old one.
                delete menu;
                break;
            }
            case Route::Slot:
                field->paste();
                break;
            }
            EXPECT_EQ(field->text(), c.expected);
        }
    }
}

TEST_F(LimitedEditTest, TextChangedForEveryRealChangeOnly)
{
    field->setTypingLimit(3);
    QSignalSpy changed(field, &QLineEdit::textChanged);
    field->setText(QStringLiteral("ab"));
    EXPECT_EQ(changed.count(), 1);
    field->setText(QStringLiteral("ab"));
    EXPECT_EQ(changed.count(), 1) << "the same text again raises nothing";

    clickIntoField();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_C);
    EXPECT_EQ(changed.count(), 2);
    QTest::keyClick(field, Qt::Key_D); // refused: no change, no signal
    EXPECT_EQ(changed.count(), 2);
    // Removing the 'c' is the third change, and the signal carries the text after it, "ab".
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("ab"));
}

TEST_F(LimitedEditTest, AlarmPaintsTheFieldRedAndBack)
{
    const QColor normal = field->palette().color(QPalette::Base);
    // If the two colours were equal, the checks below could not tell an alarm from none.
    ASSERT_NE(normal, forge::kAlarmRed);
    const QPoint inside(90, 10); // right of any text

    field->setAlarm(true);
    EXPECT_TRUE(field->alarm());
    // grab() paints the field, so this checks what appears on screen and not just the palette
    // entry.
    EXPECT_EQ(field->grab().toImage().pixelColor(inside), forge::kAlarmRed);
    tabIntoField();
    EXPECT_EQ(field->palette().color(QPalette::Base), forge::kAlarmRed)
        << "the focused field stays red";

    field->setAlarm(false);
    EXPECT_FALSE(field->alarm());
    EXPECT_EQ(field->grab().toImage().pixelColor(inside), normal);
    // Qt sets this attribute on a widget that has a palette of its own. Ending the alarm must
    // therefore drop that palette; putting the normal colour back would leave the attribute set.
    EXPECT_FALSE(field->testAttribute(Qt::WA_SetPalette))
        << "the field follows the application palette again";
}

} // namespace
