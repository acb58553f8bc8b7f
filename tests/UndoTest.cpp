// Undo and redo over every change the operator makes in the window, through
// its one history, with the keys pressed wherever the focus is.

#include "TestFiles.h"
#include "WindowFixture.h"
#include "controls/ChoiceGroup.h"
#include "controls/DirectoryList.h"
#include "controls/MotdGrid.h"
#include "format/IniDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QContextMenuEvent>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

using namespace forge;
using namespace forge::test;

namespace {

const QByteArray Loaded = "[Rocket]\nDamage=100\n"
                          "[Grapple]\nEnableHook=1\nHookSpeed=1900\nHookDamage=10\nHookPathColor=0\n"
                          "[MISC]\nTimeHud=1\n"
                          "[MOTD]\nLine1=Hello\nLine2=World\nLine3=Bye\n";

class UndoTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        writeBytes(config, Loaded);
        store.remember(config);
        ASSERT_NO_FATAL_FAILURE(start());
    }

    QString text(const char *field) const { return get<QLineEdit>(field)->text(); }
    QString statusText() const { return get<QStatusBar>("StatusBar1")->currentMessage(); }
    static void undo() { press(Qt::Key_Z, Qt::ControlModifier); }
    static void redo() { press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

    // Shows the field's page, clicks into it, selects its text and types.
    void typeInto(const char *page, const char *field, const QString &typed) const
    {
        click(page);
        click(field);
        ASSERT_EQ(QApplication::focusWidget(), get<QWidget>(field));
        press(Qt::Key_A, Qt::ControlModifier);
        typeKeys(typed);
    }
};

// Typed text is taken back by Ctrl+Z with the focus still in the field, in
// one step however many keys it took, and done again by Ctrl+Shift+Z and
// Ctrl+Y; the field's own undo plays no part.
TEST_F(UndoTest, TypingIsTakenBackWithTheFocusInTheField)
{
    typeInto("ImageMiscSettings", "meHookSpeed", "2500");
    ASSERT_EQ(text("meHookSpeed"), "2500");
    undo();
    EXPECT_EQ(text("meHookSpeed"), "1900");
    EXPECT_EQ(QApplication::focusWidget(), get<QWidget>("meHookSpeed"));
    EXPECT_EQ(statusText(), "Undone: Hook Speed.");
    redo();
    EXPECT_EQ(text("meHookSpeed"), "2500");
    undo();
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(text("meHookSpeed"), "2500");
    redo();
    EXPECT_EQ(text("meHookSpeed"), "2500") << "nothing left to do again";
    EXPECT_EQ(statusText(), "Nothing to redo.");

    // Leaving the field ends the step; coming back starts another.
    press(Qt::Key_Tab);
    typeKeys("7");
    click("meHookSpeed");
    press(Qt::Key_End);
    press(Qt::Key_Backspace);
    ASSERT_EQ(text("meHookSpeed"), "250");
    undo();
    EXPECT_EQ(text("meHookSpeed"), "2500");
    EXPECT_EQ(text("meHookDamage"), "7");
    undo();
    EXPECT_EQ(text("meHookDamage"), "10");
    undo();
    EXPECT_EQ(text("meHookSpeed"), "1900");
}

// Every kind of change, made on pages of its own, is taken back in reverse
// order from wherever the window is, and done again in order, each on its
// page, which the window shows; what is saved is what the window then shows.
TEST_F(UndoTest, ChangesOfEveryKindAreTakenBackAcrossPages)
{
    auto *grid = get<MotdGrid>("StringGridMOTD");
    auto *colour = get<ChoiceGroup>("rbHookPathColor");
    // Each change is made on its page; `undone` says it is gone, `done`
    // that it is there.
    struct Change
    {
        const char *what;
        const char *page; // where the window shows it once undone or done again
        std::function<void()> make;
        std::function<bool()> done;
        std::function<bool()> undone;
    };
    const std::vector<Change> changes = {
        {"field", "TabSheetWeaponSettings", [&] { typeInto("ImageWeaponSettings", "meRocketDamage", "120"); },
         [&] { return text("meRocketDamage") == "120"; }, [&] { return text("meRocketDamage") == "100"; }},
        {"pair", "TabSheetMiscSettings", [&] { click("ImageMiscSettings"); click("rbGrappleFalse"); },
         [&] { return get<QCheckBox>("rbGrappleFalse")->isChecked() && !get<QCheckBox>("rbGrappleTrue")->isChecked(); },
         [&] { return get<QCheckBox>("rbGrappleTrue")->isChecked() && !get<QCheckBox>("rbGrappleFalse")->isChecked(); }},
        {"choice", "TabSheetMiscSettings", [&] { QTest::mouseClick(colour->button(3), Qt::LeftButton, {}, colour->button(3)->rect().center()); },
         [&] { return colour->itemIndex() == 3; }, [&] { return colour->itemIndex() == 0; }},
        {"box", "TabSheetEnvironment", [&] { click("ImageEnvironment"); click("cbTimeHud"); },
         [&] { return !get<QCheckBox>("cbTimeHud")->isChecked(); }, [&] { return get<QCheckBox>("cbTimeHud")->isChecked(); }},
        {"message row", "TabSheetMOTD", [&] { typeMessageLine(1, "Everyone", true); },
         [&] { return grid->line(2) == "Everyone"; }, [&] { return grid->line(2) == "World"; }},
        {"dragged row", "TabSheetMOTD",
         [&] {
             const QRect row3 = grid->visualRect(grid->model()->index(2, 0));
             const QRect row1 = grid->visualRect(grid->model()->index(0, 0));
             QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, row3.center());
             QTest::mouseMove(grid->viewport(), row1.center());
             QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, row1.center());
         },
         [&] { return grid->lines().mid(0, 3) == QStringList{"Bye", "Hello", "Everyone"}; },
         [&] { return grid->lines().mid(0, 3) == QStringList{"Hello", "Everyone", "Bye"}; }},
        {"clear", "TabSheetMOTD", [&] { click("ButtonMOTDClear"); }, [&] { return grid->lines() == QStringList(16); },
         [&] { return grid->line(1) == "Bye"; }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        ASSERT_TRUE(change.done());
    }
    click("ImageAmmo");
    for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
        SCOPED_TRACE(c->what);
        undo();
        EXPECT_TRUE(c->undone());
        EXPECT_EQ(currentPage()->objectName(), c->page);
        click("ImageAmmo");
    }
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        redo();
        EXPECT_TRUE(change.done());
        EXPECT_EQ(currentPage()->objectName(), change.page);
    }
    // Back to before the drag: the edited row and all before it stay.
    undo();
    undo();
    click("ButtonSave");
    ASSERT_FALSE(form->isVisible()) << log->errors.join('\n').toStdString();
    const IniDocument saved(readBytes(config));
    EXPECT_EQ(saved.value("Rocket", "Damage"), "120");
    EXPECT_EQ(saved.value("Grapple", "EnableHook"), "0");
    EXPECT_EQ(saved.value("Grapple", "HookPathColor"), "3");
    EXPECT_EQ(saved.value("MISC", "TimeHud"), "0");
    EXPECT_EQ(saved.value("MOTD", "Line1"), "Hello");
    EXPECT_EQ(saved.value("MOTD", "Line2"), "Everyone");
    EXPECT_EQ(saved.value("MOTD", "Line3"), "Bye");
}

// Restore is one step: undoing it brings back every value it replaced, and
// the steps before it are still there.
TEST_F(UndoTest, RestoreIsOneStepThatBringsBackWhatItReplaced)
{
    typeInto("ImageWeaponSettings", "meRocketDamage", "120");
    typeInto("ImageMiscSettings", "meHookSpeed", "2500");
    click("ButtonRestore");
    ASSERT_EQ(text("meRocketDamage"), "100");
    ASSERT_EQ(text("meHookSpeed"), "1900");
    undo();
    EXPECT_EQ(statusText(), "Undone: Restore Settings.");
    EXPECT_EQ(text("meRocketDamage"), "120");
    EXPECT_EQ(text("meHookSpeed"), "2500");
    redo();
    EXPECT_EQ(text("meRocketDamage"), "100");
    EXPECT_EQ(text("meHookSpeed"), "1900");
    undo();
    undo();
    EXPECT_EQ(text("meHookSpeed"), "1900");
    EXPECT_EQ(text("meRocketDamage"), "120");
}

// Opening another file is one step; undoing it shows the first location and
// its values again.
TEST_F(UndoTest, LoadingAnotherFileIsOneStep)
{
    const QString other = home.filePath("Other.txt");
    writeBytes(other, "[Rocket]\nDamage=55\n[Grapple]\nHookSpeed=3000\n");
    log->chosenFiles.push_back(other);
    click("ImageMain");
    click("BitBtnConfigLoc");
    ASSERT_EQ(text("EditConfigDir"), other);
    ASSERT_EQ(text("meRocketDamage"), "55");
    undo();
    EXPECT_EQ(statusText(), "Undone: Load.");
    EXPECT_EQ(text("EditConfigDir"), config);
    EXPECT_EQ(text("meRocketDamage"), "100");
    EXPECT_EQ(text("meHookSpeed"), "1900");
}

// What the file being followed brings is no step of the operator's: undo
// takes back the operator's change and leaves the file's.
TEST_F(UndoTest, ChangesFollowedFromDiskAreNotSteps)
{
    typeInto("ImageWeaponSettings", "meRocketDamage", "120");
    writeBytes(config, withKeyLine(Loaded, "HookSpeed", "2222"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("meHookSpeed") == "2222"; }, 5000));
    undo();
    EXPECT_EQ(text("meRocketDamage"), "100");
    EXPECT_EQ(text("meHookSpeed"), "2222");
    undo();
    EXPECT_EQ(text("meHookSpeed"), "2222");
    EXPECT_EQ(statusText(), "Nothing to undo.");
}

// A message row still being edited: Ctrl+Z ends the edit and takes it back.
TEST_F(UndoTest, MessageRowBeingEditedIsTakenBack)
{
    typeMessageLine(0, "Howdy", false);
    undo();
    auto *grid = get<MotdGrid>("StringGridMOTD");
    EXPECT_EQ(grid->line(1), "Hello");
    EXPECT_EQ(QApplication::focusWidget(), grid) << "the editor is closed";
    redo();
    EXPECT_EQ(grid->line(1), "Howdy");
}

// A folder picked in a directory list is a step; a relative folder typed
// and then shown as its full path is still the operator's one step.
TEST_F(UndoTest, DirectoryPicksAreSteps)
{
    click("ImageFileSettings");
    auto *field = get<QLineEdit>("EditHighScoreLoc");
    auto *list = get<DirectoryList>("DirectoryListBoxHighScoreDir");
    const QString before = field->text();
    const QString here = QDir::toNativeSeparators(QDir::currentPath());
    ASSERT_NE(before, here);
    typeInto("ImageFileSettings", "EditHighScoreLoc", ".");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->text() == here && !list->isWaiting(); }, 5000));

    // The folder above the current one.
    QListWidgetItem *parent = nullptr;
    for (int row = 1; row < list->count(); ++row) {
        if (list->item(row)->data(DirectoryList::kPathRole).toString() == here)
            parent = list->item(row - 1);
    }
    ASSERT_NE(parent, nullptr);
    const QString picked = parent->data(DirectoryList::kPathRole).toString();
    list->scrollToItem(parent);
    const QPoint at = list->visualItemRect(parent).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->text() == picked && !list->isWaiting(); }, 5000));

    undo();
    EXPECT_EQ(field->text(), here);
    undo();
    EXPECT_EQ(field->text(), before);
    redo();
    EXPECT_EQ(field->text(), here);
}

// The Undo and Redo of a field's context menu take the window's steps: the
// last change anywhere, not the field's own typing.
TEST_F(UndoTest, FieldMenuTakesTheWindowsSteps)
{
    typeInto("ImageMiscSettings", "meHookSpeed", "2500");
    typeInto("ImageMiscSettings", "meHookDamage", "7");
    auto *field = get<QLineEdit>("meHookSpeed");
    const auto choose = [&](const char *action) {
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, field->rect().center(),
                                    field->mapToGlobal(field->rect().center()));
        QApplication::sendEvent(field, &menuEvent);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no context menu";
        QAction *chosen = nullptr;
        for (QAction *each : menu->actions()) {
            if (each->text().startsWith(QString::fromLatin1(action)))
                chosen = each;
        }
        ASSERT_NE(chosen, nullptr) << action;
        ASSERT_TRUE(chosen->isEnabled()) << action;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        QApplication::processEvents();
    };
    choose("&Undo");
    EXPECT_EQ(text("meHookDamage"), "10");
    EXPECT_EQ(text("meHookSpeed"), "2500");
    choose("&Redo");
    EXPECT_EQ(text("meHookDamage"), "7");
}

// A save (as the window's save-and-stay runs it) is a point in the history:
// typing on after it is a step of its own, and undo goes on past it.
TEST_F(UndoTest, SaveIsAPointInTheHistory)
{
    typeInto("ImageMiscSettings", "meHookSpeed", "25");
    form->SaveSettings();
    ASSERT_EQ(IniDocument(readBytes(config)).value("Grapple", "HookSpeed"), "25");
    typeKeys("00");
    ASSERT_EQ(text("meHookSpeed"), "2500");
    undo();
    EXPECT_EQ(text("meHookSpeed"), "25");
    undo();
    EXPECT_EQ(text("meHookSpeed"), "1900");
}

} // namespace
