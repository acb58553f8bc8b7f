#include "FakeControls.h"
#include "TestFiles.h"
#include "format/IniDocument.h"
#include "settings/PendingChanges.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace forge;
using forge::test::FakeControls;
using forge::test::readBytes;
using forge::test::writeBytes;

namespace {

// The example file, with a message line and a choice of its own.
QByteArray loaded()
{
    return forge::test::exampleConfig().replace("Line2=\r", "Line2=second\r").replace("HookPathColor=0", "HookPathColor=2");
}

class PendingChangesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeBytes(path, loaded());
        file.setInitialState(controls);
        ASSERT_EQ(file.load(controls), SettingsFile::LoadResult::Loaded);
    }

    QStringList names() const
    {
        QStringList all;
        for (const SettingChange &change : pending.list())
            all << settingName(*change.row);
        return all;
    }

    SettingChange of(const char *name) const
    {
        return pending.at(int(findRow(QString::fromLatin1(name)) - settingRows().data()));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("Config.txt");
    FakeControls controls;
    SettingsFile file{path};
    PendingChanges pending{&file, controls};
};

// Every kind of control, changed and reverted: the file's value comes back
// and nothing is pending, so a save writes no byte.
TEST_F(PendingChangesTest, ChangesOfEveryKindAreListedAndRevertToTheFile)
{
    const struct
    {
        const char *setting;
        std::function<void()> change;
        QString inFile, yours;
    } cases[] = {
        {"MOTD.Line2", [&] { controls.motd[1] = "typed"; }, "second", "typed"},
        {"Rocket.Damage", [&] { controls.setText("meRocketDamage", "120"); }, "100", "120"},
        {"Grapple.EnableHook", [&] { controls.setChecked("rbGrappleFalse", true); }, "1", "0"},
        {"Grapple.HookPathColor", [&] { controls.setItemIndex("rbHookPathColor", 4); }, "2", "4"},
        {"MISC.TimeHud", [&] { controls.setChecked("cbTimeHud", false); }, "1", "0"},
    };
    for (const auto &c : cases)
        c.change();
    EXPECT_EQ(names(), QStringList({"MOTD.Line2", "Grapple.EnableHook", "Grapple.HookPathColor", "MISC.TimeHud",
                                    "Rocket.Damage"}));
    for (const auto &c : cases) {
        const SettingChange change = of(c.setting);
        EXPECT_TRUE(change.changed) << c.setting;
        EXPECT_FALSE(change.onDisk || change.conflict()) << c.setting;
        EXPECT_EQ(change.inFile, c.inFile) << c.setting;
        EXPECT_EQ(change.yours, c.yours) << c.setting;
    }

    pending.revert(settingIndexOf("meRocketDamage"));
    EXPECT_EQ(controls.text("meRocketDamage"), "100");
    EXPECT_FALSE(names().contains("Rocket.Damage"));
    pending.revertAll();
    EXPECT_TRUE(names().isEmpty()) << names().join(", ").toStdString();
    EXPECT_TRUE(controls.isChecked("rbGrappleTrue"));
    EXPECT_EQ(controls.motd[1], "second");
    EXPECT_FALSE(file.save(controls).written);
}

// A message row is a change by the line it holds, as a save sees it: a line
// dragged onto a row of the same text but other bytes is one, empty rows
// moved up are none, and the revert gives the row its own line back.
TEST_F(PendingChangesTest, AMessageRowChangesByTheLineItHolds)
{
    const QByteArray shared(MaxValueLength, 'm');
    QByteArray bytes = loaded();
    bytes.replace("Line1=Welcome to the Ravelin server!", "Line1=" + shared + "-first");
    bytes.replace("Line3=*Grappling hook enabled", "Line3=" + shared + "-second");
    writeBytes(path, bytes);
    ASSERT_EQ(file.load(controls), SettingsFile::LoadResult::Loaded);
    controls.moveMotdLine(2, 0);
    controls.moveMotdLine(6, 15); // an empty row to the bottom
    ASSERT_EQ(controls.motd[0], controls.motd[1]);
    EXPECT_EQ(names(), QStringList({"MOTD.Line1", "MOTD.Line2", "MOTD.Line3"}));
    EXPECT_EQ(of("MOTD.Line1").yours, of("MOTD.Line1").inFile) << "the same text";

    pending.revertAll();
    EXPECT_TRUE(names().isEmpty()) << names().join(", ").toStdString();
    EXPECT_FALSE(file.save(controls).written);
    EXPECT_TRUE(readBytes(path) == bytes);
}

// A field shown by its full path is the relative path the file holds: not a
// change, as a save sees it.
TEST_F(PendingChangesTest, AFolderByAnotherSpellingIsNoChange)
{
    // The example's folder, in the platform's separators.
    QByteArray bytes = loaded();
    bytes.replace("HighScoreDir=ravelin/highscores", "HighScoreDir=scores");
    bytes.replace("HighScoreDir=ravelin\\highscores", "HighScoreDir=scores");
    ASSERT_TRUE(bytes.contains("HighScoreDir=scores"));
    writeBytes(path, bytes);
    file.load(controls);
    controls.setText("EditHighScoreLoc", QDir::toNativeSeparators(QDir::current().absoluteFilePath("scores")));
    EXPECT_FALSE(of("MISC.HighScoreDir").changed);
    controls.setText("EditHighScoreLoc", "elsewhere");
    EXPECT_TRUE(of("MISC.HighScoreDir").changed);
}

// Another program's edits: an untouched setting takes the new value and is
// listed as changed on disk; one the operator changed too is a conflict,
// and reverting it takes the file's new value, which a save then leaves
// alone. A save starts the record again.
TEST_F(PendingChangesTest, DiskChangesAndConflicts)
{
    controls.setText("meRocketDamage", "150");
    writeBytes(path, loaded().replace("\nDamage=100\r", "\nDamage=130\r").replace("HookSpeed=1900", "HookSpeed=900"));
    const SettingsFile::RefreshResult refreshed = file.refresh(controls);
    ASSERT_EQ(refreshed.changed, 1);
    ASSERT_EQ(refreshed.conflicts.size(), 1);

    const SettingChange taken = of("Grapple.HookSpeed");
    EXPECT_TRUE(taken.onDisk && taken.diskTaken);
    EXPECT_FALSE(taken.changed || taken.conflict() || taken.revertible());
    EXPECT_EQ(taken.loaded, "1900");
    EXPECT_EQ(taken.inFile, "900");
    EXPECT_EQ(controls.text("meHookSpeed"), "900");

    const SettingChange both = of("Rocket.Damage");
    EXPECT_TRUE(both.conflict());
    EXPECT_EQ(both.inFile, "130");
    EXPECT_EQ(both.yours, "150");

    pending.revert(both.index);
    EXPECT_EQ(controls.text("meRocketDamage"), "130");
    EXPECT_FALSE(of("Rocket.Damage").changed);
    EXPECT_FALSE(of("Rocket.Damage").conflict());
    const QByteArray before = readBytes(path);
    EXPECT_FALSE(file.save(controls).written);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(names().isEmpty()) << names().join(", ").toStdString();
}

// Put back as it was loaded, a value is no longer another program's.
TEST_F(PendingChangesTest, AValueBackOnDiskIsNoLongerChangedThere)
{
    writeBytes(path, loaded().replace("HookSpeed=1900", "HookSpeed=900"));
    file.refresh(controls);
    EXPECT_TRUE(of("Grapple.HookSpeed").onDisk);
    writeBytes(path, loaded());
    file.refresh(controls);
    EXPECT_FALSE(of("Grapple.HookSpeed").onDisk);
    EXPECT_EQ(controls.text("meHookSpeed"), "1900");
    EXPECT_TRUE(names().isEmpty()) << names().join(", ").toStdString();
}

TEST_F(PendingChangesTest, ResetGivesTheDocumentedDefault)
{
    controls.setText("meRocketVelocity", "900");
    EXPECT_TRUE(pending.resetToDefault(settingIndexOf("meRocketVelocity")));
    EXPECT_EQ(controls.text("meRocketVelocity"), "650");
    EXPECT_FALSE(of("Rocket.RocketVelocity").changed); // the example holds the defaults
    EXPECT_FALSE(pending.resetToDefault(settingIndexOf("cbTimeHud")));
    EXPECT_EQ(settingIndexOf("rbGrappleFalse"), settingIndexOf("rbGrappleTrue"));
    EXPECT_EQ(settingIndexOf("StringGridMOTD"), -1);
}

} // namespace
