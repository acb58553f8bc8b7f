// What the operator did is what the file gets: whichever way the window is
// left, and whichever file the location names by then.

#include "TestFiles.h"
#include "WindowFixture.h"
#include "controls/ChoiceGroup.h"
#include "controls/MotdGrid.h"
#include "format/IniDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace forge;
using namespace forge::test;

namespace {

class OperatorIntentTest : public WindowFixture
{
protected:
    QString statusText() const { return get<QStatusBar>("StatusBar1")->currentMessage(); }

    // Selects the location field's text and types another location.
    void typeLocation(const QString &location)
    {
        click("ImageMain");
        retype("EditConfigDir", location);
        ASSERT_EQ(get<QLineEdit>("EditConfigDir")->text(), location);
    }

    QByteArray value(const QString &file, const char *section, const char *key) const
    {
        return IniDocument(readBytes(file)).value(section, key);
    }
};

// A location retyped to name another file: the save writes what the window
// shows there, every setting, whatever that file held.
TEST_F(OperatorIntentTest, RetypedLocationOfAnotherFileGetsWhatTheWindowShows)
{
    const QByteArray content = "; server one\n[MISC]\nMatchFullName=1\n[Rocket]\nDamage=100\n";
    writeBytes(config, content);
    const QString copy = home.filePath("copy/Config.txt");
    QDir(home.path()).mkpath("copy");
    writeBytes(copy, content);
    store.remember(config);
    start();
    typeLocation(copy);
    click("ImageServerSettings");
    click("rbMatchFullNameNo");
    ASSERT_TRUE(get<QCheckBox>("rbMatchFullNameNo")->isChecked());
    click("ButtonSave");
    ASSERT_FALSE(form->isVisible()) << log->errors.join('\n').toStdString();
    EXPECT_EQ(value(copy, "MISC", "MatchFullName"), "0");
    EXPECT_EQ(value(copy, "Rocket", "Damage"), "100");
    EXPECT_TRUE(readBytes(copy).startsWith("; server one\n")) << "the other lines of that file stay";
    EXPECT_EQ(value(copy, "Grapple", "EnableHook"), "0") << "every setting the window holds is written";
    EXPECT_EQ(readBytes(config), content) << "the file loaded first is not touched";
}

// Another spelling of the loaded file is the same file: untouched values keep
// their bytes and another program's edits made since the load stay.
TEST_F(OperatorIntentTest, RespelledLocationKeepsTheLoadedFile)
{
    const QByteArray longLine(3000, 'x');
    writeBytes(config, "[MOTD]\nLine1=" + longLine + "\n[Rocket]\nDamage=100\nRadiusDamage=120\n");
    store.remember(config);
    start();
    // Someone else edits the file; then the operator respells the location
    // before the window has heard of the edit.
    const QString respelled = home.path() + "/./Config.txt";
    typeLocation(respelled);
    writeBytes(config, "[MOTD]\nLine1=" + longLine + "\n[Rocket]\nDamage=150\nRadiusDamage=120\n");
    click("ImageWeaponSettings");
    retype("meRocketRadiusDamage", "99");
    click("ButtonSave");
    ASSERT_FALSE(form->isVisible()) << log->errors.join('\n').toStdString();
    const IniDocument saved(readBytes(config));
    EXPECT_EQ(saved.find("MOTD", "Line1").value_or(""), longLine) << "an untouched long line stays whole";
    EXPECT_EQ(saved.value("Rocket", "Damage"), "150") << "another program's edit stays";
    EXPECT_EQ(saved.value("Rocket", "RadiusDamage"), "99");
}

// The close question has no way out but its two buttons: Esc and its close
// button leave it open, and only a real answer ends it.
TEST_F(OperatorIntentTest, CloseQuestionIsAnsweredOnlyByItsButtons)
{
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "Yes" : "No");
        writeBytes(config, "[Rocket]\nDamage=100\n");
        store.remember(config);
        start(std::make_unique<Prompts>()); // the real message boxes
        click("ImageWeaponSettings");
        retype("meRocketDamage", "120");

        bool stayedOpen = false;
        QString question;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr) << "no question asked";
            question = box->text();
            QTest::keyClick(box, Qt::Key_Escape);
            box->close();
            if (box->windowHandle())
                box->windowHandle()->close();
            QApplication::processEvents();
            stayedOpen = box->isVisible();
            QTest::keyClick(box, save ? Qt::Key_Y : Qt::Key_N, Qt::AltModifier);
        });
        form->windowHandle()->close(); // the frame's close box
        EXPECT_EQ(question, "Do you want to save any changes that were made?");
        EXPECT_TRUE(stayedOpen) << "Esc or the close button answered the question";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 3000));
        EXPECT_EQ(value(config, "Rocket", "Damage"), save ? "120" : "100");
        form.reset();
    }
}

// Browsing starts from the file the location names, or from config.txt in
// the home folder; a name that does not exist yet loads nothing, and the
// save that creates it writes every setting shown.
TEST_F(OperatorIntentTest, BrowsingToANewNameKeepsTheWindowAndCreatesTheFile)
{
    start();
    click("BitBtnConfigLoc");
    EXPECT_EQ(log->dialogFile, QDir::home().filePath("config.txt"));

    writeBytes(config, "; mine\n[Rocket]\nDamage=77\n[MOTD]\nLine2=Hello\n");
    store.remember(config);
    start();
    click("ImageWeaponSettings");
    retype("meRocketDamage", "120");
    const QString fresh = home.filePath("fresh/Config.txt");
    QDir(home.path()).mkpath("fresh");
    log->chosenFiles = {fresh};
    click("BitBtnConfigLoc");
    EXPECT_EQ(log->dialogFile, config) << "opens on the current location";
    EXPECT_EQ(get<QLineEdit>("EditConfigDir")->text(), fresh);
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "120") << "the edit survives";
    EXPECT_EQ(get<MotdGrid>("StringGridMOTD")->line(2), "Hello");
    EXPECT_TRUE(statusText().contains("saving creates it")) << statusText().toStdString();

    click("ButtonRestore"); // restoring a file that is not there loads nothing either
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "120");
    click("ButtonSave");
    ASSERT_FALSE(form->isVisible()) << log->errors.join('\n').toStdString();
    EXPECT_EQ(value(fresh, "Rocket", "Damage"), "120");
    EXPECT_EQ(value(fresh, "MOTD", "Line2"), "Hello");
    EXPECT_EQ(value(fresh, "MISC", "TimeHud"), "1");
    EXPECT_EQ(readBytes(config), "; mine\n[Rocket]\nDamage=77\n[MOTD]\nLine2=Hello\n");
    EXPECT_TRUE(log->errors.isEmpty());
}

// What a load shows depends on that file alone, and a value the window
// cannot show exactly keeps its bytes when it is not touched.
TEST_F(OperatorIntentTest, LoadDependsOnTheFileAlone)
{
    const QString other = home.filePath("Other.txt");
    writeBytes(config, "[Grapple]\nHookPathColor=4\n");
    writeBytes(other, "[Grapple]\nHookPathColor=abc\n[Rocket]\nDamage=1\n");
    store.remember(config);
    start();
    EXPECT_EQ(form->itemIndex("rbHookPathColor"), 4);
    log->chosenFiles = {other};
    click("BitBtnConfigLoc");
    EXPECT_EQ(form->itemIndex("rbHookPathColor"), -1) << "not a number: no choice";
    click("ImageWeaponSettings");
    retype("meRocketDamage", "2");
    click("ButtonSave");
    ASSERT_FALSE(form->isVisible()) << log->errors.join('\n').toStdString();
    EXPECT_EQ(value(other, "Grapple", "HookPathColor"), "abc");
    EXPECT_EQ(value(other, "Rocket", "Damage"), "2");
}

// Typed text reads back as typed: quotes are kept by quoting; blanks at
// either end, which no writing keeps, stop the save with a message.
TEST_F(OperatorIntentTest, TypedValuesReadBackAsTyped)
{
    writeBytes(config, "[MOTD]\nLine1=old\n");
    store.remember(config);
    start();
    typeMessageLine(0, "\"Quoted\"");
    typeMessageLine(1, "it's 'fine'");
    click("ButtonSave");
    ASSERT_FALSE(form->isVisible()) << log->errors.join('\n').toStdString();
    EXPECT_EQ(value(config, "MOTD", "Line1"), "\"Quoted\"");
    EXPECT_EQ(value(config, "MOTD", "Line2"), "it's 'fine'");

    start();
    EXPECT_EQ(get<MotdGrid>("StringGridMOTD")->line(1), "\"Quoted\"") << "the next load reads it back";
    typeMessageLine(2, "  indented");
    click("ButtonSave");
    EXPECT_TRUE(form->isVisible()) << "a value that cannot be kept stops the save";
    ASSERT_EQ(log->errors.size(), 1);
    EXPECT_TRUE(log->errors[0].contains("MOTD.Line3")) << log->errors[0].toStdString();
    EXPECT_TRUE(log->errors[0].contains("blank")) << log->errors[0].toStdString();
    EXPECT_EQ(value(config, "MOTD", "Line3"), "");
    EXPECT_EQ(get<MotdGrid>("StringGridMOTD")->line(3), "  indented") << "the edit is kept";
}

// "Clear" empties the message; Ctrl+Z right after brings it back, and
// Ctrl+Shift+Z clears it again.
TEST_F(OperatorIntentTest, ClearIsTakenBackByUndo)
{
    writeBytes(config, "[MOTD]\nLine1=Hello\nLine16=Bye\n");
    store.remember(config);
    start();
    click("ImageMOTD");
    auto *grid = get<MotdGrid>("StringGridMOTD");
    click("ButtonMOTDClear");
    ASSERT_EQ(grid->lines(), QStringList(16));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid->line(1), "Hello");
    EXPECT_EQ(grid->line(16), "Bye");
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid->lines(), QStringList(16));
    press(Qt::Key_Z, Qt::ControlModifier);
    click("ButtonSave");
    EXPECT_EQ(value(config, "MOTD", "Line1"), "Hello");
    EXPECT_EQ(value(config, "MOTD", "Line16"), "Bye");
}

// A setting changed both on disk and in the window: the window says so and
// keeps the operator's value; the save says whose value it replaced.
TEST_F(OperatorIntentTest, ConflictsAreTold)
{
    writeBytes(config, "[Rocket]\nDamage=100\n");
    store.remember(config);
    start();
    click("ImageWeaponSettings");
    retype("meRocketDamage", "120");
    writeBytes(config, "[Rocket]\nDamage=150\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusText().contains("changed on disk"); }, 5000));
    EXPECT_EQ(statusText(), "Rocket.Damage changed on disk to 150; your 120 is kept.");
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "120");
    click("ButtonSave");
    ASSERT_FALSE(form->isVisible()) << log->errors.join('\n').toStdString();
    EXPECT_EQ(value(config, "Rocket", "Damage"), "120");
    ASSERT_EQ(log->notes.size(), 1);
    EXPECT_TRUE(log->notes[0].contains("Rocket.Damage: 150 replaced by 120")) << log->notes[0].toStdString();
}

#ifdef Q_OS_UNIX
// Config.txt replaced by a link while the window is open (by whoever can
// write its folder): the save refuses and the link's target stays as it was.
TEST_F(OperatorIntentTest, FileReplacedByALinkIsNotWrittenThrough)
{
    writeBytes(config, "[Rocket]\nDamage=100\n");
    const QString victim = home.filePath("victim");
    writeBytes(victim, "root:x:0:0::/root:/bin/sh\n");
    store.remember(config);
    start();
    click("ImageWeaponSettings");
    retype("meRocketDamage", "120");
    ASSERT_TRUE(QFile::remove(config));
    ASSERT_TRUE(QFile::link(victim, config));
    click("ButtonSave");
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(log->errors.size(), 1);
    EXPECT_TRUE(log->errors[0].contains("Config.txt was replaced by a link to " + victim + "; nothing was saved."))
        << log->errors[0].toStdString();
    EXPECT_EQ(readBytes(victim), "root:x:0:0::/root:/bin/sh\n");
    EXPECT_EQ(get<QLineEdit>("meRocketDamage")->text(), "120");
}

// An untouched relative folder stays relative; a name the system cannot be
// given exactly is refused rather than saved under another name.
TEST_F(OperatorIntentTest, FolderAndFileNamesStayAsGiven)
{
    const QString programFolder = QDir::currentPath();
    ASSERT_TRUE(QDir(home.path()).mkpath("ravelin/highscores"));
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    writeBytes(config, "[MISC]\nHighScoreDir=ravelin/highscores\n[Rocket]\nDamage=1\n");
    store.remember(config);
    start();
    click("ImageWeaponSettings");
    retype("meRocketDamage", "2");
    click("ButtonSave");
    QDir::setCurrent(programFolder);
    ASSERT_FALSE(form->isVisible()) << log->errors.join('\n').toStdString();
    EXPECT_EQ(value(config, "MISC", "HighScoreDir"), "ravelin/highscores");

    // A name whose bytes are not UTF-8, as a directory listing gives it.
    form.reset(); // the program ends, remembering its location
    const QString mangled = QFile::decodeName(QFile::encodeName(home.path()) + "/Conf\xE9g.txt");
    store.remember(mangled);
    start();
    ASSERT_EQ(get<QLineEdit>("EditConfigDir")->text(), mangled);
    click("ButtonSave");
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(log->errors.size(), 1);
    EXPECT_TRUE(log->errors[0].contains("not valid in the system's encoding")) << log->errors[0].toStdString();
    EXPECT_EQ(QDir(home.path()).entryList({"Conf*"}, QDir::Files), QStringList{"Config.txt"});
}
#endif

} // namespace
