#include "FakeControls.h"
#include "TestFiles.h"
#include "format/IniDocument.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace forge;
using forge::test::eightBitCodePage;
using forge::test::FakeControls;
using forge::test::platformPath;
using forge::test::readBytes;
using forge::test::writeBytes;

namespace {

// Counts every control the settings layer sets, changed or not.
class CountingControls : public FakeControls
{
public:
    void setText(const QString &control, const QString &text) override
    {
        ++sets;
        FakeControls::setText(control, text);
    }
    void setChecked(const QString &control, bool checked) override
    {
        ++sets;
        FakeControls::setChecked(control, checked);
    }
    void setItemIndex(const QString &control, int index) override
    {
        ++sets;
        FakeControls::setItemIndex(control, index);
    }
    void setMotdLines(const QStringList &lines) override
    {
        ++sets;
        FakeControls::setMotdLines(lines);
    }
    int sets = 0;
};

// A message line, a text, a path, a flag, a pair and a choice.
const QByteArray Before = "[MOTD]\n"
                          "Line1=Welcome\n"
                          "Line2=old line\n"
                          "[Grapple]\n"
                          "EnableHook=1\n"
                          "HookPathColor=2\n"
                          "[MISC]\n"
                          "TimeHud=1\n"
                          "NameBanning=1\n"
                          "HighScoreDir=/srv/scores/\n"
                          "[Rocket]\n"
                          "Damage=100\n"
                          "DamageRadius = \"120\"\n";

// Every kind changed, a message line added, the rest as it was.
const QByteArray After = "[MOTD]\n"
                         "Line1=Welcome\n"
                         "Line2=new line\n"
                         "Line3=third\n"
                         "[Grapple]\n"
                         "EnableHook=0\n"
                         "HookPathColor=5\n"
                         "[MISC]\n"
                         "TimeHud=0\n"
                         "NameBanning=0\n"
                         "HighScoreDir=/srv/other\n"
                         "[Rocket]\n"
                         "Damage=150\n"
                         "DamageRadius = \"120\"\n";

class SettingsRefreshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.filePath("Config.txt");
        writeBytes(path, Before);
        loadSettings(file, path, controls);
    }

    QByteArray value(const char *section, const char *key) const
    {
        return IniDocument(readBytes(path)).value(section, key);
    }

    QTemporaryDir dir;
    QString path;
    CountingControls controls;
    std::unique_ptr<SettingsFile> file;
};

TEST_F(SettingsRefreshTest, UntouchedControlsShowTheFileAsALoadWouldAndTheBaselineMoves)
{
    writeBytes(path, After);
    EXPECT_EQ(file->refresh(controls).changed, 8);
    FakeControls loaded;
    std::unique_ptr<SettingsFile> fresh;
    loadSettings(fresh, path, loaded);
    EXPECT_TRUE(controls.sameValues(loaded));
    EXPECT_EQ(controls.text("meRocketDamage"), "150");
    EXPECT_TRUE(controls.isChecked("rbGrappleFalse"));
    EXPECT_EQ(controls.itemIndex("rbHookPathColor"), 5);
    EXPECT_EQ(controls.motdLines().mid(0, 3), QStringList({"Welcome", "new line", "third"}));

    // The values taken are the window's baseline now: another change to the
    // file survives a save of controls the operator never touched.
    writeBytes(path, QByteArray(After).replace("Damage=150", "Damage=175"));
    file->save(controls);
    EXPECT_EQ(value("Rocket", "Damage"), "175");
    EXPECT_EQ(value("Grapple", "EnableHook"), "0");
}

TEST_F(SettingsRefreshTest, ControlsTheOperatorChangedKeepTheirValuesAndAreSaved)
{
    controls.setText("meRocketDamage", "130");
    controls.setChecked("rbGrappleFalse", true);
    QStringList lines = controls.motdLines();
    lines[1] = "mine";
    controls.setMotdLines(lines);

    writeBytes(path, QByteArray(After).replace("Line1=Welcome", "Line1=Hello"));
    file->refresh(controls).changed;
    EXPECT_EQ(controls.text("meRocketDamage"), "130");
    EXPECT_TRUE(controls.isChecked("rbGrappleFalse"));
    EXPECT_EQ(controls.motdLines().mid(0, 3), QStringList({"Hello", "mine", "third"}));
    EXPECT_EQ(controls.itemIndex("rbHookPathColor"), 5);
    EXPECT_EQ(controls.text("EditHighScoreLoc"), platformPath(QStringLiteral("/srv/other")));

    file->save(controls);
    EXPECT_EQ(value("Rocket", "Damage"), "130");
    EXPECT_EQ(value("MOTD", "Line1"), "Hello");
    EXPECT_EQ(value("MOTD", "Line2"), "mine");
    EXPECT_EQ(value("Grapple", "EnableHook"), "0");
    EXPECT_EQ(value("Grapple", "HookPathColor"), "5");

    // The window's own save is no news: nothing is set again.
    controls.sets = 0;
    EXPECT_EQ(file->refresh(controls).changed, 0);
    EXPECT_EQ(controls.sets, 0);
}

TEST_F(SettingsRefreshTest, SaveInNormalFormIsNoNews)
{
    // The save rewrites the path without its trailing separator; the quoted
    // value already reads as shown and keeps its bytes. Reading them back
    // sets nothing.
    file->save(controls);
    ASSERT_EQ(value("MISC", "HighScoreDir"), platformPath("/srv/scores"));
    ASSERT_TRUE(readBytes(path).contains("DamageRadius = \"120\"\n"));
    controls.sets = 0;
    EXPECT_EQ(file->refresh(controls).changed, 0);
    EXPECT_EQ(controls.sets, 0);
}

// A file that cannot be read leaves every control and the baseline as they
// are; once the file is back, what changed in it is taken.
TEST_F(SettingsRefreshTest, FileThatCannotBeReadChangesNothingUntilItIsBack)
{
    const struct
    {
        const char *name;
        std::function<void(const QString &)> disturb;
    } cases[] = {
        {"deleted", [](const QString &p) { QFile::remove(p); }},
        {"a folder", [](const QString &p) { QFile::remove(p), QDir().mkdir(p); }},
        {"not UTF-16", [](const QString &p) { writeBytes(p, QByteArray("\xFF\xFE[\0M\0", 6) + "x"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path).removeRecursively();
        writeBytes(path, Before);
        loadSettings(file, path, controls);
        controls.setText("meRocketDamage", "130");
        const FakeControls before = controls;

        c.disturb(path);
        controls.sets = 0;
        EXPECT_EQ(file->refresh(controls).changed, 0);
        EXPECT_EQ(controls.sets, 0);
        EXPECT_TRUE(controls.sameValues(before));

        QDir(path).removeRecursively();
        writeBytes(path, After);
        file->refresh(controls).changed;
        EXPECT_EQ(controls.text("meRocketDamage"), "130");
        EXPECT_EQ(controls.itemIndex("rbHookPathColor"), 5);
    }
}

// The file is written again in another encoding: texts read as a load would
// read them, and no bytes of the old encoding reach the new file.
TEST_F(SettingsRefreshTest, FileInANewEncodingIsReadAsALoadWould)
{
    if (eightBitCodePage() != 1252)
        GTEST_SKIP() << "the 8-bit file is Windows-1252; this system reads 8-bit files as code page "
                     << eightBitCodePage();
    writeBytes(path, "[MOTD]\nLine1=Cr\xE8me\nLine2=No\xEBl\n"); // Windows-1252
    loadSettings(file, path, controls);
    ASSERT_EQ(controls.motdLines().mid(0, 2), QStringList({"Crème", "Noël"}));
    QStringList lines = controls.motdLines();
    lines[0] = "x";
    lines[2] = "Crème"; // the operator's, with the bytes line 1 was read from
    controls.setMotdLines(lines);

    writeBytes(path, "[MOTD]\nLine1=Cr\xC3\xA8me\nLine2=No\xC3\xABl\n"); // UTF-8
    file->refresh(controls).changed;
    EXPECT_EQ(controls.motdLines().mid(0, 3), QStringList({"x", "Noël", "Crème"}));
    file->save(controls);
    const QByteArray saved = readBytes(path);
    EXPECT_TRUE(saved.startsWith("[MOTD]\nLine1=x\nLine2=No\xC3\xABl\nLine3=Cr\xC3\xA8me\n")) << saved.left(60).toStdString();
}

} // namespace
