/*
 * Drives the real main window through clicks, keys and closes, and checks what it shows, asks and
 * writes to its file. Tests usually prepare a file and a remembered location, call start(), act on
 * controls by name, then compare the prompt log, the window's visibility and the bytes on disk.
 * The location and the answers to expected questions have to be in place before the step that uses
 * them. Tests that run the program several times reset the form between runs, while the store and
 * log carry over unless a test resets them.
 */
#include "TestFiles.h"
#include "WindowFixture.h"
#include "controls/FixedScrollBox.h"
#include "controls/ImageControl.h"
#include "controls/LimitedEdit.h"
#include "controls/MotdGrid.h"
#include "format/IniDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace forge;
using namespace forge::test;

namespace {

const QString NotSpecified = QStringLiteral("The location of the Config.txt file has not been specified.\n"
                                            "No information will be saved if you exit now.\n"
                                            "Do you still want to exit?");
// Asked when the close box is used with a location set. Both answers close the window; Yes saves
// first, No leaves the file as it was.
const QString SaveQuestion = QStringLiteral("Do you want to save any changes that were made?");

using MainWindowTest = WindowFixture;

TEST_F(MainWindowTest, OpensOnTheMainPageAtTheDesignedSize)
{
    start();
    EXPECT_EQ(form->windowTitle(), "Forgebench");
    EXPECT_EQ(form->size(), QSize(466, 452));
    EXPECT_EQ(get<QStackedWidget>("PageControlMain")->currentWidget()->objectName(), "TabSheetIntro");
    EXPECT_EQ(get<QLineEdit>("EditConfigDir")->text(), "");
    const struct
    {
        const char *name;
        const char *caption;
        QRect geometry;
    } buttons[] = {{"ButtonRestore", "&Restore Settings", {81, 5, 120, 25}},
                   {"ButtonCancel", "&Cancel and Exit", {209, 5, 120, 25}},
                   {"ButtonSave", "&Save and Exit", {336, 5, 120, 25}}};
    for (const auto &b : buttons) {
        auto *button = get<QPushButton>(b.name);
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->geometry(), b.geometry);
    }
    // The bands stack without a gap: the strip takes 400 rows, the button panel 33 and the status
    // bar 19, which add up to the window height of 452.
    EXPECT_EQ(get<QWidget>("Panel1")->geometry(), QRect(0, 0, 141, 400));
    EXPECT_EQ(get<QWidget>("Panel16")->geometry(), QRect(0, 400, 466, 33));
    EXPECT_EQ(get<QWidget>("StatusBar1")->geometry(), QRect(0, 433, 466, 19));
    EXPECT_EQ(get<MotdGrid>("StringGridMOTD")->columnWidth(1), 240);
}

// Each close path: what is asked, whether the window closes, what is saved.
TEST_F(MainWindowTest, ClosingAsksTheRightQuestion)
{
    // One row per way out. The answers are queued before the window starts, and an empty queue
    // goes with an empty list of expected questions.
    struct Case
    {
        const char *name;
        bool location;
        const char *button; // null: the frame's close box
        std::deque<bool> answers;
        QStringList expectedQuestions;
        bool closes;
        bool saved;
    } cases[] = {
        {"no location, cancel, No", false, "ButtonCancel", {false}, {NotSpecified}, false, false},
        {"no location, cancel, Yes", false, "ButtonCancel", {true}, {NotSpecified}, true, false},
        {"no location, save, Yes", false, "ButtonSave", {true}, {NotSpecified}, true, false},
        {"no location, close box, No", false, nullptr, {false}, {NotSpecified}, false, false},
        {"location, cancel", true, "ButtonCancel", {}, {}, true, false},
        {"location, save", true, "ButtonSave", {}, {}, true, true},
        {"location, close box, No", true, nullptr, {false}, {SaveQuestion}, true, false},
        {"location, close box, Yes", true, nullptr, {true}, {SaveQuestion}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(config, "[Rocket]\nDamage=100\n");
        store.remember(c.location ? config : QString());
        *log = PromptLog();
        log->answers = c.answers;
        start();
        // The edit makes a save visible: the file starts at 100 and can hold 120 only if the
        // window wrote it. Rows without a location leave the field alone, as they have no file to
        // write.
        if (c.location)
            get<QLineEdit>("meRocketDamage")->setText("120");
        if (c.button)
            click(c.button);
        else
            form->close();
        EXPECT_EQ(log->questions, c.expectedQuestions);
        EXPECT_EQ(!form->isVisible(), c.closes);
        // Read from disk rather than from the window, so a close that discards the edit must leave
        // 100 behind.
        EXPECT_EQ(IniDocument(readBytes(config)).value("Rocket", "Damage"), c.saved ? "120" : "100");
        EXPECT_TRUE(log->errors.isEmpty()) << log->errors.join('\n').toStdString();
        form.reset(); // the program ends before the next case starts
    }
}

// An exit that was refused confirms nothing: once a location is typed, the
// next close asks whether to save, and the edits are saved.
TEST_F(MainWindowTest, RefusedExitLeavesTheNextCloseToAsk)
{
    // Both buttons are tried because each asks the missing location question, and a refusal must
    // leave the window in the same state after either.
    for (const char *button : {"ButtonSave", "ButtonCancel"}) {
        SCOPED_TRACE(button);
        writeBytes(config, "[Rocket]\nDamage=100\n");
        store.remember(QString());
        *log = PromptLog();
        log->answers = {false, true}; // stay; then save
        start();
        click(button);
        ASSERT_TRUE(form->isVisible());
        click("ImageWeaponSettings");
        click("meRocketDamage");
        // With no file loaded the field is full of blanks and would refuse digits, so they are
        // selected first and the typing replaces them.
        press(Qt::Key_A, Qt::ControlModifier);
        typeKeys("120");
        click("ImageMain");
        click("EditConfigDir");
        typeKeys(config);
        ASSERT_EQ(get<QLineEdit>("EditConfigDir")->text(), config);
        form->windowHandle()->close(); // the frame's close box
        // The order counts: the first question belongs to the refused button, the second to the
        // close box after a location was typed. A remembered refusal or consent would drop or
        // change the second one.
        EXPECT_EQ(log->questions, (QStringList{NotSpecified, SaveQuestion}));
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(IniDocument(readBytes(config)).value("Rocket", "Damage"), "120");
        form.reset(); // the program ends before the next case starts
    }
}

TEST_F(MainWindowTest, FailedSaveKeepsTheWindowOpenAndShowsTheError)
{
    writeBytes(config, "[Rocket]\nDamage=100\n");
    // Read permission stays, so the file can still be loaded and only the write fails.
    QFile::setPermissions(config, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    store.remember(config);
    // Yes to the save question of the close below. The Save button afterwards asks nothing, so one
    // answer is enough for both attempts.
    log->answers = {true};
    start();
    form->close();
    ASSERT_EQ(log->errors.size(), 1);
    // A log entry joins the title and the text with a bar. Only the start is compared, since the
    // reason that follows depends on the system.
    EXPECT_TRUE(log->errors[0].startsWith("Mainwindowtest|Unable to write to " + QDir::toNativeSeparators(config) + ".\n"))
        << log->errors[0].toStdString() << "\n(title from the executable's name; the reason follows the first sentence)";
    EXPECT_TRUE(form->isVisible());
    click("ButtonSave");
    EXPECT_EQ(log->errors.size(), 2);
    EXPECT_TRUE(form->isVisible());
    // Two failed attempts must leave the old contents whole, neither emptied nor partly written.
    EXPECT_EQ(readBytes(config), "[Rocket]\nDamage=100\n");
}

TEST_F(MainWindowTest, LocationIsRememberedAcrossStarts)
{
    writeBytes(config, "[Rocket]\nDamage=77\n");
    start();
    // One queued file serves one dialog. The second click finds the queue empty and so counts as
    // cancelled.
    log->chosenFiles = {config};
    click("BitBtnConfigLoc");
    EXPECT_EQ(log->dialogTitle, "Ravelin Config.txt File location");
    EXPECT_EQ(log->dialogSuffix, "txt");
    EXPECT_EQ(QFileInfo(log->dialogFile).fileName(), "config.txt");
    EXPECT_TRUE(log->dialogTakesNewFiles);
    EXPECT_EQ(get<QLineEdit>("EditConfigDir")->text(), config);
    click("BitBtnConfigLoc"); // cancelled: starts from the last choice
    EXPECT_EQ(log->dialogFile, config);
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "77");
    click("ButtonCancel");
    form.reset();
    // Cancel discards settings but still stores the location, which the next start relies on.
    EXPECT_EQ(store.remembered(), config);

    start();
    EXPECT_EQ(get<QLineEdit>("EditConfigDir")->text(), config);
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "77");
    // Cleared by hand: the stored path stays.
    get<QLineEdit>("EditConfigDir")->clear();
    // With the location field empty the close asks whether to exit without saving, so a Yes has to
    // be ready.
    log->answers = {true};
    form->close();
    form.reset();
    EXPECT_EQ(store.remembered(), config);

    // A typed path naming no file is stored, shown and loads nothing.
    start();
    // The directory is not created either, so this path can be remembered and shown but has
    // nothing to load.
    const QString missing = home.filePath("nowhere/Config.txt");
    get<QLineEdit>("EditConfigDir")->setText(missing);
    click("ButtonCancel");
    form.reset();
    EXPECT_EQ(store.remembered(), missing);
    start();
    EXPECT_EQ(get<QLineEdit>("EditConfigDir")->text(), missing);
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "    ") << "initial blanks kept";
    form.reset();
    EXPECT_TRUE(log->errors.isEmpty());
}

TEST_F(MainWindowTest, StoredValueOfAnotherTypeIsReportedAndTheWindowStillOpens)
{
    // Stores a value that is not text under the location's name. The window must report it once,
    // then carry on as if no location were known.
    store.rememberNonText();
    start();
    EXPECT_EQ(log->errors, QStringList{"Mainwindowtest|Invalid data type for 'Config Location'"});
    EXPECT_EQ(get<QLineEdit>("EditConfigDir")->text(), "");
    EXPECT_TRUE(form->isVisible());
}

// The browse button's own dialog, driven by keys: a name that does not exist
// yet is taken (the settings then start empty and the save creates the file),
// and so is an existing one, with no question about replacing it.
TEST_F(MainWindowTest, BrowseTakesNewAndExistingNamesInTheRealDialog)
{
    // Replaces the stub's canned choice with the program's own dialog. Two timers are armed first,
    // because the typing and the emergency close must happen while the dialog is running. Both use
    // the dialog as context, so they are dropped if it is destroyed early.
    struct RealDialog : StubPrompts
    {
        using StubPrompts::StubPrompts;
        // Set before each click on the browse button; the name is read when the timer fires inside
        // the dialog.
        QString typed;
        QString seen; // the name field and the button, as the dialog showed them
        int rounds = 0;
        std::optional<QString> chooseFile(QFileDialog &dialog) override
        {
            // A dialog still open after a while (a question about replacing the
            // file, say) is closed, so that the test fails instead of hanging.
            const int round = ++rounds;
            QTimer::singleShot(3000, &dialog, [this, round, &dialog] {
                // The timer may outlive its round. If round 1's timer fires during round 2, the
                // numbers differ and it leaves the newer dialog alone.
                if (round != rounds || !dialog.isVisible())
                    return;
                // A question lying on top is closed first, then the dialog itself is rejected, so
                // control returns to the test.
                if (QWidget *question = QApplication::activeModalWidget(); question && question != &dialog)
                    question->close();
                dialog.reject();
            });
            QTimer::singleShot(0, &dialog, [this, &dialog] {
                // This is the object name of the edit in Qt's own file dialog. If it is not found,
                // the dialog is rejected at once and the test fails on the location check.
                auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                if (!name || !QTest::qWaitForWindowExposed(&dialog)) {
                    dialog.reject();
                    return;
                }
                name->setFocus();
                name->selectAll();
                QTest::keyClicks(name, typed);
                QPushButton *open = nullptr;
                for (QPushButton *button : dialog.findChildren<QPushButton *>())
                    open = button->text() == QLatin1String("&Open") ? button : open;
                // Kept for the failure message: it tells whether the name arrived and whether the
                // button could be pressed.
                seen = name->text() + (open && open->isEnabled() ? " | Open" : " | no Open button");
                if (open)
                    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
            });
            // Calls the base implementation directly, passing over the stub's version, so the real
            // dialog runs.
            return Prompts::chooseFile(dialog);
        }
    };
    auto prompts = std::make_unique<RealDialog>(log);
    // The plain pointer is taken before ownership moves to the window, because the test still sets
    // typed and reads seen through it.
    RealDialog *dialog = prompts.get();
    ASSERT_NO_FATAL_FAILURE(start(std::move(prompts)));

    const QString fresh = home.filePath("fresh");
    dialog->typed = fresh; // the dialog adds ".txt"
    click("BitBtnConfigLoc");
    ASSERT_EQ(get<QLineEdit>("EditConfigDir")->text(), fresh + ".txt") << dialog->seen.toStdString();
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "    ") << "a file that is not there yet loads nothing";

    writeBytes(config, "[Rocket]\nDamage=77\n");
    dialog->typed = config;
    click("BitBtnConfigLoc");
    ASSERT_EQ(get<QLineEdit>("EditConfigDir")->text(), config);
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "77");

    // Returns to the name that still has no file, so the save has to create it rather than
    // overwrite the one just loaded.
    dialog->typed = fresh + ".txt";
    click("BitBtnConfigLoc");
    click("ButtonSave");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(readBytes(fresh + ".txt").startsWith("[MOTD]")) << "the save created the file";
    EXPECT_TRUE(log->errors.isEmpty());
}

TEST_F(MainWindowTest, BrowseCancelChangesNothing)
{
    start();
    get<QLineEdit>("meRocketDamage")->setText("5");
    click("BitBtnConfigLoc");
    // Shows that the dialog really came up and was cancelled; otherwise the unchanged fields would
    // prove nothing.
    EXPECT_EQ(log->dialogsShown, 1);
    EXPECT_EQ(get<QLineEdit>("EditConfigDir")->text(), "");
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "5");
}

TEST_F(MainWindowTest, StripIconsMoveTheArrowAndShowTheirPage)
{
    const struct
    {
        const char *icon;
        const char *page;
        int arrowTop;
    } icons[] = {
        {"ImageMain", "TabSheetIntro", 40},          {"ImageMOTD", "TabSheetMOTD", 123},
        {"ImageServerSettings", "TabSheetServerSettings", 211},
        {"ImageWeaponSettings", "TabSheetWeaponSettings", 291},
        {"ImageEquipment", "TabSheetEquipment", 382}, {"ImageAmmo", "TabSheetAmmo", 483},
        {"ImageMiscSettings", "TabSheetMiscSettings", 570},
        {"ImageEnvironment", "TabSheetEnvironment", 656},
        {"ImageFileSettings", "TabSheetFileSettings", 760},
    };
    start();
    auto *arrow = get<ImageControl>("ImageArrow");
    auto *pages = get<QStackedWidget>("PageControlMain");
    EXPECT_EQ(arrow->geometry(), QRect(96, 40, 17, 17));
    for (const auto &i : icons) {
        // Calls the handler with the icon as its argument instead of clicking, so the lower icons
        // need no scrolling into view.
        form->ImageFileSettingsClick(get<QWidget>(i.icon));
        EXPECT_EQ(arrow->y(), i.arrowTop) << i.icon;
        EXPECT_EQ(pages->currentWidget()->objectName(), i.page) << i.icon;
    }
}

TEST_F(MainWindowTest, ArrowTruncatesTowardZeroWhenTheStripIsScrolled)
{
    start();
    auto *strip = get<FixedScrollBox>("ScrollBoxMain");
    auto *arrow = get<ImageControl>("ImageArrow");
    strip->setVerticalPosition(50); // the Main icon's top is -50 in the strip's view: -50 + 40.5 = -9.5 -> -9
    click("ImageMOTD"); // a real click where the MOTD icon shows
    EXPECT_EQ(get<QStackedWidget>("PageControlMain")->currentWidget()->objectName(), "TabSheetMOTD");
    // Scrolled by 50, this is 73 in the view. Above zero, truncation agrees with rounding down, so
    // the arrow lands where it does on an unscrolled strip.
    EXPECT_EQ(arrow->y(), 123);
    form->ImageFileSettingsClick(get<QWidget>("ImageMain"));
    // One more than the 40 of an unscrolled strip: -9.5 truncates to -9, and adding the scroll of
    // 50 gives 41. Rounding down would give -10 and so 40.
    EXPECT_EQ(arrow->y(), 41);
    EXPECT_EQ(strip->verticalPosition(), 50) << "a click does not scroll the strip";
}

TEST_F(MainWindowTest, IconResetsItsPagesScrollBoxEvenWhenAlreadyShown)
{
    start();
    click("ImageWeaponSettings");
    auto *box = get<FixedScrollBox>("ScrollBoxWeapons");
    box->setVerticalPosition(400);
    ASSERT_EQ(box->verticalPosition(), 400);
    // The page is already current, so a reset tied to a page change would not happen here; it has
    // to come from the click itself.
    form->ImageFileSettingsClick(get<QWidget>("ImageWeaponSettings"));
    EXPECT_EQ(box->verticalPosition(), 0);
}

TEST_F(MainWindowTest, PairBoxesActAsATwoWaySwitch)
{
    start();
    click("ImageServerSettings");
    auto *yes = get<QCheckBox>("rbNameBanningYes");
    auto *no = get<QCheckBox>("rbNameBanningNo");
    auto *other = get<QCheckBox>("rbMatchFullNameYes");
    // No file was loaded, so neither box is set; the pair has a third state until the first click.
    EXPECT_FALSE(yes->isChecked() || no->isChecked());
    click("rbNameBanningYes");
    EXPECT_TRUE(yes->isChecked());
    EXPECT_FALSE(no->isChecked());
    click("rbNameBanningNo");
    click("rbNameBanningNo");
    EXPECT_FALSE(yes->isChecked());
    EXPECT_TRUE(no->isChecked()) << "clicking the checked box leaves it checked";
    no->setFocus();
    // Space normally toggles a check box, so the keyboard could clear the pair unless it is held
    // like a click.
    QTest::keyClick(no, Qt::Key_Space);
    EXPECT_TRUE(no->isChecked());
    EXPECT_FALSE(other->isChecked()) << "no box outside the pair changes";
}

TEST_F(MainWindowTest, NumericFieldsTakeDigitsAndPointOnly)
{
    start();
    click("ImageWeaponSettings");
    auto *timer = get<LimitedEdit>("meGrenadeLaunchTimer");
    timer->setFocus();
    // The minus and the letter are dropped one by one while the rest is kept, so 2-a.5 becomes
    // 2.5.
    QTest::keyClicks(timer, "2-a.5");
    EXPECT_EQ(timer->text(), "2.5");

    // A field never loaded is full of blanks: a click leaves the caret among
    // them and typing is refused; entering by Tab selects them all.
    auto *damage = get<LimitedEdit>("meRocketDamage");
    click("meRocketDamage");
    QTest::keyClicks(damage, "9");
    EXPECT_EQ(damage->text(), "    ");
    // The field before damage in the tab order, so a single Tab enters it from the keyboard and
    // selects its blanks.
    get<QWidget>("meRocketVelocity")->setFocus();
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), damage);
    QTest::keyClicks(damage, "120");
    EXPECT_EQ(damage->text(), "120");

    // Text from the file is neither filtered nor cut.
    get<QLineEdit>("meRocketVelocity")->setText("65000");
    EXPECT_EQ(get<QLineEdit>("meRocketVelocity")->text(), "65000");

    // The hook's fields take their four-digit defaults, and digits only.
    click("ImageMiscSettings");
    // Showing the page puts the focus on its first control; the two Tabs below count from there to
    // the first hook field.
    ASSERT_EQ(QApplication::focusWidget(), get<QWidget>("rbGrappleTrue"));
    const struct
    {
        const char *field;
        const char *typed;
        const char *shown;
    } hook[] = {{"meHookTime", "4s", "4"},
                {"meHookSpeed", "1900", "1900"},
                {"meHookDamage", "1-0x", "10"},
                {"mePullSpeed", "42057", "4205"}};
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    // Rows must stay in tab order, since each pass ends with the Tab that leads to the next field.
    // The last row types five digits into a field of four, so 42057 stops at 4205.
    for (const auto &h : hook) {
        ASSERT_EQ(QApplication::focusWidget(), get<QWidget>(h.field));
        typeKeys(h.typed); // Tab selected the blanks
        EXPECT_EQ(get<QLineEdit>(h.field)->text(), h.shown) << h.field;
        press(Qt::Key_Tab);
    }
}

TEST_F(MainWindowTest, MessageRowMovedByDragIsSavedInItsNewPlace)
{
    QByteArray motd = "[MOTD]\n";
    for (int n = 1; n <= 16; ++n)
        motd += "Line" + QByteArray::number(n) + "=text " + QByteArray::number(n) + "\n";
    writeBytes(config, motd);
    store.remember(config);
    start();
    click("ImageMOTD");
    auto *grid = get<MotdGrid>("StringGridMOTD");
    // Both rectangles are taken before the drag, while rows still stand in file order. Model rows
    // count from 0, so index 2 is the row numbered 3.
    const QRect row3 = grid->visualRect(grid->model()->index(2, 0));
    const QRect row1 = grid->visualRect(grid->model()->index(0, 0));
    QWidget *view = grid->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, row3.center());
    // A short move comes first so that the press turns into a drag before the pointer jumps to the
    // target row.
    QTest::mouseMove(view, row3.center() - QPoint(0, 10));
    QTest::mouseMove(view, row1.center());
    QTest::mouseRelease(view, Qt::LeftButton, {}, row1.center());
    // The number in the first column travels with its row, so the top row now reads 3. item()
    // counts rows from 0, line() from 1.
    EXPECT_EQ(grid->item(0, 0)->text(), "3");
    EXPECT_EQ(grid->line(1), "text 3");
    click("ButtonSave");
    const IniDocument saved(readBytes(config));
    // Keys follow the position on screen, not the old number: row 3 becomes Line1, rows 1 and 2
    // move down by one, and row 4 keeps its place.
    EXPECT_EQ(saved.value("MOTD", "Line1"), "text 3");
    EXPECT_EQ(saved.value("MOTD", "Line2"), "text 1");
    EXPECT_EQ(saved.value("MOTD", "Line3"), "text 2");
    EXPECT_EQ(saved.value("MOTD", "Line4"), "text 4");
}

TEST_F(MainWindowTest, ClearEmptiesTheMessageOnScreenAndRestoreBringsItBack)
{
    writeBytes(config, "[MOTD]\nLine1=Hello\nLine16=Bye\n");
    store.remember(config);
    start();
    click("ImageMOTD");
    auto *grid = get<MotdGrid>("StringGridMOTD");
    QTest::keyClick(form.get(), Qt::Key_L, Qt::AltModifier);
    // A mnemonic clicks its button after a short animation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid->lines() == QStringList(16); }, 2000));
    // Only the texts are cleared; the numbers in the first column stay.
    EXPECT_EQ(grid->item(15, 0)->text(), "16");
    EXPECT_EQ(IniDocument(readBytes(config)).value("MOTD", "Line1"), "Hello") << "nothing written";
    // Restore can bring the text back because clearing did not touch the file.
    click("ButtonRestore");
    EXPECT_EQ(grid->line(1), "Hello");
    EXPECT_EQ(grid->line(16), "Bye");
}

// The operator's everyday road, with real events from start to exit.
TEST_F(MainWindowTest, TypicalRoad)
{
    const QByteArray original = readBytes(sourcePath("examples/Config.txt"));
    // Checks what the test relies on in the example file: the hook is enabled and lines end in
    // CRLF, which the replacement below has to match.
    ASSERT_TRUE(original.contains("[Grapple]\r\nEnableHook=1\r\n"));
    writeBytes(config, original);
    store.remember(config);
    start();
    EXPECT_TRUE(get<QCheckBox>("rbGrappleTrue")->isChecked());
    EXPECT_FALSE(get<QCheckBox>("rbGrappleFalse")->isChecked());
    click("ImageWeaponSettings");
    EXPECT_EQ(get<FixedScrollBox>("ScrollBoxWeapons")->verticalPosition(), 0);
    auto *damage = get<LimitedEdit>("meRocketDamage");
    click("meRocketDamage");
    damage->selectAll();
    QTest::keyClicks(damage, "120");
    click("ButtonSave");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(log->questions.isEmpty());
    QByteArray expected = original;
    // The neighbouring lines are part of the pattern to tie the change to the Rocket section, as a
    // bare Damage=100 might match elsewhere too.
    expected.replace("[Rocket]\r\nDamageRadius=120\r\nRadiusDamage=120\r\nDamage=100\r\n",
                     "[Rocket]\r\nDamageRadius=120\r\nRadiusDamage=120\r\nDamage=120\r\n");
#ifdef Q_OS_WIN
    // Every path field is written as it shows its value: with Windows' separator.
    expected.replace("=ravelin/", "=ravelin\\");
#endif
    // replace() does nothing when its pattern is absent, so equal bytes would mean that the
    // example file no longer holds the text above.
    ASSERT_NE(expected, original);
    // Compares the whole file, so the save must keep the order, line endings and all other text
    // and change just the edited value.
    EXPECT_EQ(readBytes(config), expected);
    form.reset();
    EXPECT_EQ(store.remembered(), config);
}

} // namespace
