#include "FakeControls.h"
#include "TestFiles.h"
#include "platform/AppError.h"
#include "platform/ProfileFile.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace forge;
using forge::test::FakeControls;
using forge::test::readBytes;
using forge::test::writeBytes;

namespace {

class SettingsFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("Config.txt")) const { return dir.filePath(name); }

    // Loads `content` into `controls` through a fresh settings-file object.
    void loadFrom(const QByteArray &content)
    {
        writeBytes(path(), content);
        loadSettings(file, path(), controls);
    }

    QTemporaryDir dir;
    FakeControls controls;
    std::unique_ptr<SettingsFile> file;
};

TEST_F(SettingsFileTest, IndexValuesAreParsedAndClamped)
{
    struct Case
    {
        const char *value;
        int before;
        int expected;
    } cases[] = {
        {"3 ", -1, 3},   {" +2", -1, 2},  {"0", 5, 0},       {"9", -1, 6},
        {"-5", 2, -1},   {"-1", 2, -1},   {"99999999999", -1, 6},
        {"abc", 4, 4},   {"", 4, 4},      {"2.0", 4, 4},     {"- 2", 4, 4},
    };
    for (const Case &c : cases) {
        controls.indexes["rbHookPathColor"] = c.before;
        loadFrom(QByteArray("[Grapple]\nHookPathColor=") + c.value + "\n");
        EXPECT_EQ(controls.itemIndex("rbHookPathColor"), c.expected) << "value '" << c.value << "'";
    }
}

TEST_F(SettingsFileTest, FlagsAndPairsFollowTheirKindsExactComparisons)
{
    struct Case
    {
        const char *line; // in the section named below
        const char *section;
        const char *yes;  // box expected checked
        const char *no;   // box expected unchecked (may be null)
    } cases[] = {
        {"", "MISC", "cbTimeHud", nullptr},                      // on unless 0: absent
        {"TimeHud=0", "MISC", nullptr, "cbTimeHud"},
        {"TimeHud=00", "MISC", "cbTimeHud", nullptr},
        {"", "BanWeapons", nullptr, "cbRocketBan"},              // on if 1: absent
        {"BanRocket=1", "BanWeapons", "cbRocketBan", nullptr},
        {"BanRocket=1.0", "BanWeapons", nullptr, "cbRocketBan"},
        {"BanRocket=true", "BanWeapons", nullptr, "cbRocketBan"},
        {"NameBanning=", "MISC", "rbNameBanningYes", "rbNameBanningNo"},       // yes unless 0
        {"NameBanning=0", "MISC", "rbNameBanningNo", "rbNameBanningYes"},
        {"NameBanning=no", "MISC", "rbNameBanningYes", "rbNameBanningNo"},
        {"EnableHook=", "Grapple", "rbGrappleFalse", "rbGrappleTrue"},          // yes if 1
        {"EnableHook=01", "Grapple", "rbGrappleFalse", "rbGrappleTrue"},
        {"EnableHook= 1 ", "Grapple", "rbGrappleTrue", "rbGrappleFalse"},
        {"enablehook=1", "GRAPPLE", "rbGrappleTrue", "rbGrappleFalse"},
    };
    for (const Case &c : cases) {
        controls = FakeControls();
        // The opposite of what the file says, as an operator's unsaved clicks.
        if (c.yes) {
            controls.setChecked(c.yes, false);
        }
        if (c.no) {
            controls.setChecked(c.no, true);
        }
        loadFrom(QByteArray("[") + c.section + "]\n" + c.line + "\n");
        if (c.yes) {
            EXPECT_TRUE(controls.isChecked(c.yes)) << c.section << ": " << c.line;
        }
        if (c.no) {
            EXPECT_FALSE(controls.isChecked(c.no)) << c.section << ": " << c.line;
        }
    }
}

TEST_F(SettingsFileTest, TextsPathsAndMessageLinesAreRead)
{
    loadFrom("; server settings\r\n"
             "[MOTD]\r\n"
             "Line3=  \"  Welcome  \"  \r\n"
             "[rocket]\r\n"
             "DAMAGE=120\r\n"
             "RocketVelocity=2.5x\r\n"
             "[GrenadeLauncher]\r\n"
             "Damage=90\r\n"
             "[Grenade]\r\n"
             "Damage=80\r\n"
             "[MISC]\r\n"
             "HighScoreDir=c:\\games\\server\\\r\n"
             "BanDirectory=\\\r\n"
             "ClientLogFile=logs/client.log\r\n");
    QStringList expectedMotd(16);
    expectedMotd[2] = QStringLiteral("Welcome"); // quotes and the blanks they kept are dropped
    EXPECT_EQ(controls.motd, expectedMotd);
    EXPECT_EQ(controls.text("meRocketDamage"), "120");
    EXPECT_EQ(controls.text("meRocketVelocity"), "2.5x");
    EXPECT_EQ(controls.text("meGrenadeLaunchDamage"), "90");
    EXPECT_EQ(controls.text("meGrenadeDamage"), "80");
    EXPECT_EQ(controls.text("meHookTime"), "");
#ifdef Q_OS_WIN
    EXPECT_EQ(controls.text("EditHighScoreLoc"), "c:\\games\\server");
#else
    EXPECT_EQ(controls.text("EditHighScoreLoc"), "c:/games/server");
#endif
    EXPECT_EQ(controls.text("EditBanListDir"), "");
    EXPECT_EQ(controls.text("EditClientLogDir"), QDir::toNativeSeparators("logs/client.log"));
}

TEST_F(SettingsFileTest, MissingFileClearsTextsAndKeepsChoices)
{
    controls.setText("meRocketDamage", "77");
    controls.setItemIndex("rgScoreBoardStyle", 1);
    controls.motd[0] = "old";
    loadSettings(file, path("absent.txt"), controls);
    EXPECT_EQ(controls.text("meRocketDamage"), "");
    EXPECT_EQ(controls.motd, QStringList(16));
    EXPECT_EQ(controls.itemIndex("rgScoreBoardStyle"), 1);
    EXPECT_TRUE(controls.isChecked("cbTimeHud"));
    EXPECT_TRUE(controls.isChecked("rbGrappleFalse"));
    EXPECT_FALSE(QFile::exists(path("absent.txt"))) << "loading must not create the file";
}

TEST_F(SettingsFileTest, EmptyLocationDoesNothing)
{
    controls.setText("meRocketDamage", "77");
    loadSettings(file, QString(), controls);
    EXPECT_EQ(controls.text("meRocketDamage"), "77");
    EXPECT_EQ(file, nullptr);
    saveSettings(file, QString(), controls);
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(SettingsFileTest, NewFileHoldsMessageFirstThenSectionsInCatalogueOrder)
{
    controls.setText("meRocketDamage", "120");
    controls.motd[0] = "Hello";
    saveSettings(file, path(), controls);
    const QByteArray saved = readBytes(path());
    const QList<QByteArray> lines = saved.split('\n');

    QList<QByteArray> sections;
    for (const QByteArray &line : lines) {
        if (line.startsWith('['))
            sections << line;
    }
    const QList<QByteArray> expected{"[MOTD]",        "[Grapple]",      "[SERVOBITS]",  "[MISC]",
                                     "[Rocket]",      "[GrenadeLauncher]", "[Grenade]", "[Blaster]",
                                     "[Guns]",        "[BanWeapons]",   "[LogOptions]", "[StartWeapons]",
                                     "[StartItems]",  "[StartAmmo]",    "[MaxAmmo]",    "[Health]",
                                     "[LevelChange]"};
    EXPECT_EQ(sections, expected);
    EXPECT_EQ(lines.size() - 1 /* after the last newline */, 16 + 110 + sections.size());
    EXPECT_TRUE(saved.startsWith("[MOTD]\nLine1=Hello\nLine2=\n"));
    EXPECT_TRUE(saved.contains("[Rocket]\nDamageRadius=\nRadiusDamage=\nDamage=120\n"));
    EXPECT_TRUE(saved.contains("\nHookPathColor=-1\n"));
    EXPECT_TRUE(saved.contains("\nEnableHook=0\n"));
    EXPECT_TRUE(saved.endsWith("GlobalFragLimit=\n"));
}

TEST_F(SettingsFileTest, EachPairKeepsItsOwnKey)
{
    // "Auto Invulnerability" and "Regenerate Invulnerable" are separate settings.
    loadFrom("[StartItems]\nAutoUseInvulnerability=0\nRegenInvulnerability=1\n");
    EXPECT_TRUE(controls.isChecked("rbAutoInvulnerabilityFalse"));
    EXPECT_TRUE(controls.isChecked("rbRegenInvulerabilityTrue"));
    saveSettings(file, path(), controls);
    const ProfileText saved(readBytes(path()));
    EXPECT_EQ(saved.value("StartItems", "AutoUseInvulnerability"), "0");
    EXPECT_EQ(saved.value("StartItems", "RegenInvulnerability"), "1");
}

TEST_F(SettingsFileTest, PairWithNeitherBoxCheckedIsSavedAsNo)
{
    saveSettings(file, path(), controls);
    const ProfileText saved(readBytes(path()));
    EXPECT_EQ(saved.value("MISC", "NameBanning"), "0");
    controls.setChecked("rbNameBanningYes", true);
    saveSettings(file, path(), controls);
    EXPECT_EQ(ProfileText(readBytes(path())).value("MISC", "NameBanning"), "1");
}

TEST_F(SettingsFileTest, LoadThenSaveChangesOnlyNormalisedValues)
{
    const QByteArray original = "; Ravelin settings, edited by hand\r\n"
                                "[Custom]\r\n"
                                "Anything = goes ; here\r\n"
                                "\r\n"
                                "[MOTD]\r\n"
                                "Line1 = \"  Welcome \xe9 \"\r\n"
                                "Line2=bad \xff\xfe bytes\r\n"
                                "[Grapple]\r\n"
                                "EnableHook = 1\r\n"
                                "HookPathColor=9\r\n"
                                "HookTime= 4 \r\n"
                                "[MISC]\r\n"
                                "HighScoreDir=/srv/game/scores/\r\n"
                                "TimeHud=yes\r\n"
                                "[Rocket]\r\n"
                                "Damage=\xe9t\xe9\r\n"
                                "; trailing comment\r\n";
    loadFrom(original);
    saveSettings(file, path(), controls);
    const QByteArray saved = readBytes(path());
    const QList<QByteArray> before = original.split('\n');
    const QList<QByteArray> after = saved.split('\n');
    ASSERT_GE(after.size(), before.size());
    // Lines the file already had, in order; the rest are keys it lacked.
    const QList<QByteArray> expectedChanges{
        "Line1 = Welcome \xe9\r",      // quotes and the blanks inside them dropped
        "EnableHook = 1\r",            // unchanged
        "HookPathColor=6\r",           // clamped
        "HookTime= 4\r",               // trimmed on reading
        "HighScoreDir=/srv/game/scores\r",
        "TimeHud=1\r",
    };
    for (const QByteArray &line : expectedChanges)
        EXPECT_TRUE(after.contains(line)) << line.constData();
    for (const QByteArray &line : {QByteArray("; Ravelin settings, edited by hand\r"), QByteArray("Anything = goes ; here\r"),
                                   QByteArray("Line2=bad \xff\xfe bytes\r"), QByteArray("Damage=\xe9t\xe9\r"),
                                   QByteArray("; trailing comment\r")})
        EXPECT_TRUE(after.contains(line)) << "lost: " << line.toHex().constData();
    EXPECT_FALSE(saved.contains("\n\n")) << "every new line takes the file's CRLF";
    EXPECT_EQ(saved.count("\r\n"), saved.count('\n'));
}

TEST_F(SettingsFileTest, EditedTextIsWrittenAsUtf8)
{
    loadFrom("[MOTD]\nLine1=caf\xe9\n");
    EXPECT_EQ(controls.motd[0], QString::fromLatin1("caf\xe9"));
    controls.motd[0] = QStringLiteral("caf\u00e9!");
    saveSettings(file, path(), controls);
    EXPECT_EQ(ProfileText(readBytes(path())).value("MOTD", "Line1"), "caf\xc3\xa9!");
}

TEST_F(SettingsFileTest, AFailedWriteStopsTheSaveWithTheFilesPath)
{
    // The file turns read-only while the rows are being saved: the rows
    // before the failing one stay written, the rows after it are not.
    class Saboteur : public FakeControls
    {
    public:
        QString target;
        QString text(const QString &c) const override
        {
            if (c == QLatin1String("meRocketDamage"))
                QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            return FakeControls::text(c);
        }
    } saboteur;
    saboteur.target = path();
    saboteur.setText("meRocketRadiusDamage", "55");
    saboteur.setText("meRocketDamage", "120");
    writeBytes(path(), "[Rocket]\nDamage=100\n");
    try {
        saveSettings(file, path(), saboteur);
        FAIL() << "the save reported success";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), "Unable to write to " + QDir::toNativeSeparators(path()));
    }
    const ProfileText saved(readBytes(path()));
    EXPECT_EQ(saved.value("Rocket", "RadiusDamage"), "55");
    EXPECT_EQ(saved.value("Rocket", "Damage"), "100");
    EXPECT_EQ(saved.value("Grenade", "Damage"), "");
    EXPECT_TRUE(saved.section("Grenade").isEmpty());
}

TEST_F(SettingsFileTest, SaveIntoMissingFolderFails)
{
    EXPECT_THROW(saveSettings(file, path("missing/Config.txt"), controls), AppError);
}

TEST_F(SettingsFileTest, ChangingTheLocationSwitchesFiles)
{
    writeBytes(path("a.txt"), "[Rocket]\nDamage=1\n");
    writeBytes(path("b.txt"), "[Rocket]\nDamage=2\n");
    loadSettings(file, path("a.txt"), controls);
    EXPECT_EQ(controls.text("meRocketDamage"), "1");
    loadSettings(file, path("b.txt"), controls);
    EXPECT_EQ(controls.text("meRocketDamage"), "2");
    EXPECT_EQ(file->path(), path("b.txt"));
    controls.setText("meRocketDamage", "3");
    saveSettings(file, path("b.txt"), controls);
    EXPECT_EQ(ProfileText(readBytes(path("a.txt"))).value("Rocket", "Damage"), "1");
    EXPECT_EQ(ProfileText(readBytes(path("b.txt"))).value("Rocket", "Damage"), "3");
}

TEST_F(SettingsFileTest, OthersEditsSurviveUnlessTheOperatorChangedTheSameSetting)
{
    loadFrom("[Rocket]\nDamage=100\nRadiusDamage=120\n[Grenade]\nDamage=125\n[MISC]\nTimeHud=1\nScoreboard=1\n");
    controls.setText("meGrenadeDamage", "99"); // the operator's edit
    // Meanwhile, by hand in another editor:
    writeBytes(path(), "[Rocket]\nDamage = 150\n[Grenade]\nDamage=90\nNote=mine\n[MISC]\nTimeHud=0\nScoreboard=1\n");
    saveSettings(file, path(), controls);
    const QByteArray saved = readBytes(path());
    const ProfileText text(saved);
    EXPECT_TRUE(saved.contains("[Rocket]\nDamage = 150\n")) << "their edit, byte for byte";
    EXPECT_EQ(text.value("Rocket", "RadiusDamage"), "120") << "a key they removed comes back";
    EXPECT_EQ(text.value("Grenade", "Damage"), "99") << "the operator's own edit wins";
    EXPECT_EQ(text.value("Grenade", "Note"), "mine");
    EXPECT_EQ(text.value("MISC", "TimeHud"), "0");
    EXPECT_EQ(text.value("MISC", "Scoreboard"), "1");
}

TEST_F(SettingsFileTest, OverlongValuesAreNeverCutUnlessEdited)
{
    const QByteArray longLine(3000, 'm');
    const QByteArray original = "[MOTD]\nLine1=" + longLine + "\n[Grapple]\nHookTime=" + longLine + "\n";
    loadFrom(original);
    EXPECT_EQ(controls.motd[0].size(), MaxValueLength);
    saveSettings(file, path(), controls);
    QByteArray saved = readBytes(path());
    EXPECT_TRUE(saved.contains("\nLine1=" + longLine + "\n")) << "kept whole";
    EXPECT_TRUE(saved.contains("\nHookTime=" + longLine + "\n")) << "kept whole";
    controls.setText("meHookTime", "4");
    saveSettings(file, path(), controls);
    saved = readBytes(path());
    EXPECT_TRUE(saved.contains("\nLine1=" + longLine + "\n"));
    EXPECT_TRUE(saved.contains("\nHookTime=4\n"));
}

TEST(NormalizePath, RewritesSeparatorsAndOneTrailingSeparator)
{
    struct Case
    {
        const char *in;
        const char *out;
    } cases[] = {
#ifdef Q_OS_WIN
        {"c:/games/server/", "c:\\games\\server"}, {"c:\\", "c:"}, {"\\", ""},
        {"a\\\\", "a\\"}, {"", ""}, {"/srv/x", "\\srv\\x"},
#else
        {"/srv/game/logs/", "/srv/game/logs"}, {"\\srv\\game\\logs\\", "/srv/game/logs"}, {"/", ""},
        {"\\", ""}, {"a//", "a/"}, {"", ""}, {"c:\\games\\server\\", "c:/games/server"},
#endif
    };
    for (const Case &c : cases) {
        EXPECT_EQ(normalizePath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
        EXPECT_EQ(normalizePath(QByteArray(c.in)), QByteArray(c.out)) << c.in;
    }
}

} // namespace
