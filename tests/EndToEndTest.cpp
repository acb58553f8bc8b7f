#include "RavelinMain.h"
#include "StubPrompts.h"
#include "TestFiles.h"
#include "TestStore.h"
#include "controls/ChoiceGroup.h"
#include "controls/DirectoryList.h"
#include "controls/DriveBox.h"
#include "controls/LimitedEdit.h"
#include "format/IniDocument.h"

#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace forge;
using namespace forge::test;

namespace {

// A path as the window shows and writes it: with \ on Windows.
QByteArray native(const char *path)
{
    return QDir::toNativeSeparators(QString::fromUtf8(path)).toUtf8();
}

// Lines of a new file: they end with CR LF on Windows.
QByteArray newLines(const char *lines)
{
#ifdef Q_OS_WIN
    return QByteArray(lines).replace("\n", "\r\n");
#else
    return lines;
#endif
}

// The whole program against real files: a remembered Config.txt, the real
// window, saving through the buttons.
class EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config = home.filePath("Config.txt");
    }

    std::unique_ptr<TFormRavelin> startWith(const QByteArray &content)
    {
        writeBytes(config, content);
        store.remember(config);
        auto form = std::make_unique<TFormRavelin>(std::make_unique<StubPrompts>(log));
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        settle(*form);
        return form;
    }

    // Waits until the remembered file and every directory picker's folder
    // have been answered: the disk is asked off the interface thread.
    static void settle(TFormRavelin &form)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isCheckingStartup(); }, 5000));
        for (const char *name : {"DirectoryListBoxHighScoreDir", "DirectoryListBoxFragLoc"}) {
            auto *list = form.control<DirectoryList>(QString::fromLatin1(name));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isWaiting(); }, 5000)) << name;
        }
    }

    static QString text(TFormRavelin &form, const char *name) { return form.text(QString::fromLatin1(name)); }
    static bool checked(TFormRavelin &form, const char *name) { return form.isChecked(QString::fromLatin1(name)); }

    QTemporaryDir home;
    TestStore store{home.path()};
    QString config;
    std::shared_ptr<PromptLog> log = std::make_shared<PromptLog>();
};

const QByteArray Unusual = "; hand-made\n"
                           "[misc]\n"
                           "maxclientrate=250000\n"
                           "timehud=0\n"
                           "NameBanning=\n"
                           "highscoredir=/no/such/folder/\n"
                           "[ROCKET]\n"
                           "rocketvelocity=65000\n"
                           "damage = \"77\"\n"
                           "FastRocketFire=yes\n"
                           "[Grapple]\n"
                           "HookPathColor=9\n"
                           "HookSpeed=1900\n"
                           "EnableHook=1\n"
                           "[StartItems]\n"
                           "AutoUseQuad=0\n";

TEST_F(EndToEndTest, UnusualValuesLoadIntoEveryKindOfControl)
{
    auto form = startWith(Unusual);
    EXPECT_EQ(text(*form, "meClientRate"), "250000");
    EXPECT_EQ(text(*form, "meRocketVelocity"), "65000");
    EXPECT_EQ(text(*form, "meRocketDamage"), "77");
    EXPECT_EQ(text(*form, "meHookSpeed"), "1900");
    EXPECT_EQ(text(*form, "meMaxHealth"), "") << "missing section: empty, not blanks";
    EXPECT_EQ(form->itemIndex("rbHookPathColor"), 6);
    EXPECT_EQ(form->itemIndex("rgScoreBoardStyle"), -1) << "no value: the choice is kept";
    EXPECT_FALSE(checked(*form, "cbTimeHud"));
    EXPECT_TRUE(checked(*form, "cbRankHud")) << "missing: on unless 0";
    EXPECT_TRUE(checked(*form, "rbNameBanningYes"));
    EXPECT_FALSE(checked(*form, "rbNameBanningNo"));
    EXPECT_TRUE(checked(*form, "rbFastRocketNo")) << "\"yes\" is not 1";
    EXPECT_TRUE(checked(*form, "rbGrappleTrue"));
    EXPECT_FALSE(checked(*form, "rbGrappleFalse"));
    EXPECT_TRUE(checked(*form, "rbAutoUseQuadFalse"));
    EXPECT_FALSE(checked(*form, "cbRocketBan"));
    EXPECT_EQ(text(*form, "EditHighScoreLoc"), native("/no/such/folder"));
    EXPECT_TRUE(form->control<LimitedEdit>("EditHighScoreLoc")->alarm());
}

TEST_F(EndToEndTest, LoadThenSaveWritesEveryValueInItsNormalisedForm)
{
    auto form = startWith(Unusual);
    form->ButtonSaveClick();
    ASSERT_TRUE(log->errors.isEmpty()) << log->errors.join('\n').toStdString();
    const QByteArray saved = readBytes(config);
    const IniDocument text(saved);
    // Lines the file had: rewritten in place, in their own spelling; a value
    // that already reads as the window shows it keeps its bytes (its quotes).
    for (const QByteArray &line : {QByteArray("; hand-made\n[misc]\nmaxclientrate=250000\ntimehud=0\nNameBanning=1\n"),
                                   "highscoredir=" + native("/no/such/folder") + "\n",
                                   QByteArray("[ROCKET]\nrocketvelocity=65000\ndamage = \"77\"\n"),
                                   QByteArray("FastRocketFire=0\n"), QByteArray("HookPathColor=6\n"),
                                   QByteArray("AutoUseQuad=0\n")})
        EXPECT_TRUE(saved.contains(line)) << line.toStdString();
    // Keys the file lacked: added with the controls' states.
    EXPECT_EQ(text.value("MISC", "RankHud"), "1");
    EXPECT_EQ(text.value("Health", "MaxHealth"), "");
    EXPECT_EQ(text.value("MISC", "Scoreboard"), "-1");
    EXPECT_EQ(saved.count("[misc]") + saved.count("[MISC]"), 1) << "no second section for other letter case";
}

// A field still holding the blanks it was built with holds no value: it is
// written empty, as reading the blanks would give.
TEST_F(EndToEndTest, SavingWithoutLoadingWritesUntouchedFieldsEmpty)
{
    auto form = std::make_unique<TFormRavelin>(std::make_unique<StubPrompts>(log));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->control<QLineEdit>("EditConfigDir")->setText(config); // typed, names no file yet
    form->ButtonSaveClick();
    EXPECT_FALSE(form->isVisible());
    const QByteArray saved = readBytes(config);
    EXPECT_TRUE(saved.startsWith(newLines("[MOTD]\nLine1=\n")));
    for (const char *line : {"\nDamage=\n", "\nMaxClientRate=\n", "\nTimer=\n", "\nHookTime=\n",
                             "\nHookPathColor=-1\n", "\nScoreboard=-1\n", "\nEnableHook=0\n", "\nNameBanning=0\n",
                             "\nTimeHud=0\n", "\nHighScoreDir=\n"})
        EXPECT_TRUE(saved.contains(newLines(line))) << line;
    EXPECT_EQ(QByteArray(saved).replace("\r\n", "\n").replace('\n', newLines("\n")), saved) << "every line ends alike";
}

// A location typed by hand for a file that exists, nothing loaded: the save
// writes the one setting changed and leaves every other value as it was.
TEST_F(EndToEndTest, SavingWithoutLoadingKeepsTheFilesValues)
{
    const QByteArray example = readBytes(sourcePath("examples/Config.txt"));
    writeBytes(config, example);
    auto form = std::make_unique<TFormRavelin>(std::make_unique<StubPrompts>(log));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->control<QLineEdit>("EditConfigDir")->setText(config);
    form->setText("meRocketDamage", "101");
    form->ButtonSaveClick();
    ASSERT_TRUE(log->errors.isEmpty()) << log->errors.join('\n').toStdString();
    EXPECT_EQ(readBytes(config).toStdString(),
              QByteArray(example).replace("\nDamage=100\r\nRocketVelocity", "\nDamage=101\r\nRocketVelocity").toStdString());
}

TEST_F(EndToEndTest, DirectoryPickersFollowTheirFieldsBothWays)
{
    QDir(home.path()).mkpath("scores/old");
    const QString scores = QDir::toNativeSeparators(home.filePath("scores"));
    auto form = startWith("[MISC]\nHighScoreDir=" + QFile::encodeName(home.filePath("scores/")) + "\n");
    auto *field = form->control<LimitedEdit>("EditHighScoreLoc");
    auto *list = form->control<DirectoryList>("DirectoryListBoxHighScoreDir");
    EXPECT_EQ(list->directory(), scores);
    EXPECT_EQ(field->text(), scores);
    EXPECT_FALSE(field->alarm());

    // Typing: the list follows each text that names a folder; red while the
    // text names none, the list staying at the last folder named.
    field->setFocus();
    field->selectAll();
    const QString typed = QDir::toNativeSeparators(home.filePath("scor"));
    QTest::keyClicks(field, QDir::toNativeSeparators(home.path())); // the folder is asked as it is typed
    settle(*form);
    QTest::keyClicks(field, QDir::toNativeSeparators("/scor"));
    settle(*form);
    EXPECT_TRUE(field->alarm());
    EXPECT_EQ(field->text(), typed);
    EXPECT_EQ(list->directory(), QDir::toNativeSeparators(home.path()));
    QTest::keyClicks(field, QDir::toNativeSeparators("es/old"));
    settle(*form);
    EXPECT_FALSE(field->alarm());
    EXPECT_EQ(list->directory(), QDir::toNativeSeparators(home.filePath("scores/old")));

    // Clearing: normal colour, the list stays where it was.
    field->clear();
    settle(*form);
    EXPECT_FALSE(field->alarm());
    EXPECT_EQ(list->directory(), QDir::toNativeSeparators(home.filePath("scores/old")));

    // Browsing in the list fills the field; saving writes the field's text.
    list->requestDirectory(home.path());
    settle(*form);
    EXPECT_EQ(field->text(), QDir::toNativeSeparators(home.path()));
    form->ButtonSaveClick();
    EXPECT_EQ(IniDocument(readBytes(config)).value("MISC", "HighScoreDir"),
              QFile::encodeName(QDir::toNativeSeparators(home.path())));

    // Other pickers are not moved.
    EXPECT_NE(form->control<DirectoryList>("DirectoryListBoxFragLoc")->directory(), QDir::toNativeSeparators(home.path()));
}

// A relative directory names a folder under the program's current folder,
// wherever the operator has taken the list since: loading, restoring and
// saving show and write it the same way each time.
TEST_F(EndToEndTest, RelativeDirectoryShowsTheSameEveryTime)
{
    const QString programFolder = QDir::currentPath();
    QTemporaryDir work;
    ASSERT_TRUE(QDir(work.path()).mkpath("logs/old"));
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    const QString logs = QDir::toNativeSeparators(QDir(work.path()).filePath("logs"));

    auto form = startWith("[MISC]\nHighScoreDir=logs\n");
    auto *field = form->control<LimitedEdit>("EditHighScoreLoc");
    auto *list = form->control<DirectoryList>("DirectoryListBoxHighScoreDir");
    QWidget *restore = form->control<QWidget>("ButtonRestore");
    const auto shown = [&] { return std::make_pair(field->text(), field->alarm()); };
    EXPECT_EQ(shown(), std::make_pair(logs, false)) << "after the first load";

    // Restored with the list where the file puts it, then elsewhere.
    QTest::mouseClick(restore, Qt::LeftButton, {}, restore->rect().center());
    settle(*form);
    EXPECT_EQ(shown(), std::make_pair(logs, false)) << "restored in place";
    list->requestDirectory(QDir(work.path()).filePath("logs/old"));
    settle(*form);
    ASSERT_EQ(list->directory(), QDir::toNativeSeparators(QDir(work.path()).filePath("logs/old")));
    QTest::mouseClick(restore, Qt::LeftButton, {}, restore->rect().center());
    settle(*form);
    EXPECT_EQ(shown(), std::make_pair(logs, false)) << "restored from elsewhere";
    EXPECT_EQ(list->directory(), logs);

    // Untouched, it stays relative in the file: the full path shown comes from
    // the program's folder, not from the file.
    form->setText("meRocketDamage", "5");
    form->ButtonSaveClick();
    EXPECT_EQ(IniDocument(readBytes(config)).value("MISC", "HighScoreDir"), "logs");
    QDir::setCurrent(programFolder);
}

TEST_F(EndToEndTest, RestoreReturnsEveryControlToTheFile)
{
    auto form = startWith(Unusual);
    form->setText("meRocketDamage", "1");
    form->setChecked("rbGrappleFalse", true);
    form->setItemIndex("rbHookPathColor", 0);
    form->setChecked("cbTimeHud", true);
    form->ButtonRestoreClick();
    EXPECT_EQ(text(*form, "meRocketDamage"), "77");
    EXPECT_TRUE(checked(*form, "rbGrappleTrue"));
    EXPECT_FALSE(checked(*form, "rbGrappleFalse"));
    EXPECT_EQ(form->itemIndex("rbHookPathColor"), 6);
    EXPECT_FALSE(checked(*form, "cbTimeHud"));
}

} // namespace
