/*
 * Checks loading and saving of a settings file against in-memory controls, comparing the bytes or
 * parsed values left on disk. A typical case writes a file into a temporary folder, loads it into
 * the controls, changes some of them, saves, and reads the file back. The settings-file pointer
 * passed to each load and save carries the values remembered from one call to the next (the
 * baseline), so the order of calls within a test matters. A save weighs three things for a key:
 * the baseline, what the control shows now, and what the file holds now. Path normalisation is
 * tested separately, without the fixture.
 */
#include "FakeControls.h"
#include "TestFiles.h"
#include "os/AppError.h"
#include "os/FileTransaction.h"
#include "format/IniDocument.h"
#include "format/TextEncoding.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#ifdef Q_OS_UNIX
#include "ChildCheck.h"
#include <sys/resource.h>
#endif

using namespace forge;
using forge::test::exampleConfig;
using forge::test::FakeControls;
using forge::test::newFileLineBreak;
using forge::test::platformPath;
using forge::test::readBytes;
using forge::test::writeBytes;
#ifdef Q_OS_UNIX
using forge::test::runInChild;
using forge::test::SkipPrefix;
#endif

namespace {

// Each test gets its own folder, controls and null pointer, so nothing leaks between tests. Within
// a test, the loads and saves share all three unless the test brings its own.
class SettingsFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("Config.txt")) const { return dir.filePath(name); }

    // Loads `content` into `controls` through a fresh settings-file object.
    void loadFrom(const QByteArray &content)
    {
        writeBytes(path(), content);
        // The result is dropped here; a test that needs to tell a missing file from a loaded one
        // calls loadSettings itself.
        loadSettings(file, path(), controls);
    }

    // Declared first so that it is destroyed last: the folder is removed after the settings-file
    // object is gone.
    QTemporaryDir dir;
    FakeControls controls;
    // Null until a load, a save or rememberInitialState fills it through the reference. An empty
    // location leaves it null.
    std::unique_ptr<SettingsFile> file;
};

// Blanks around the number and a plus sign are accepted, and the result is held within -1 to 6:
// "9" gives 6 and "-5" gives -1. A number too big for an int still counts as too high, so
// 99999999999 gives 6 as well. Text that is not a whole number, such as "2.0" or "- 2", gives -1.
TEST_F(SettingsFileTest, IndexValuesAreParsedAndClamped)
{
    struct Case
    {
        const char *value;
        // Differs from the expected index in each row, so a load that leaves the control alone
        // fails the check.
        int before;
        int expected;
    } cases[] = {
        {"3 ", -1, 3},   {" +2", -1, 2},  {"0", 5, 0},       {"9", -1, 6},
        {"-5", 2, -1},   {"-1", 2, -1},   {"99999999999", -1, 6},
        {"abc", 4, -1},  {"", 4, -1},     {"2.0", 4, -1},    {"- 2", 4, -1}, // no choice, whatever was shown before
    };
    for (const Case &c : cases) {
        controls.indexes["rbHookPathColor"] = c.before;
        loadFrom(QByteArray("[Grapple]\nHookPathColor=") + c.value + "\n");
        EXPECT_EQ(controls.itemIndex("rbHookPathColor"), c.expected) << "value '" << c.value << "'";
    }
}

// The value is compared as text, not as a number, after its outer blanks are dropped. "00" is not
// "0", so TimeHud=00 is on; "01" is not "1", so EnableHook=01 is no; " 1 " is yes. Section and key
// names match in any letter case.
TEST_F(SettingsFileTest, FlagsAndPairsFollowTheirKindsExactComparisons)
{
    struct Case
    {
        // An empty string leaves the section header with no key under it, which tests the value an
        // absent key gets.
        const char *line; // in the section named below
        const char *section;
        // Null when the row is about a flag that must end up off.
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
        // Starts each row from untouched boxes, so a tick left by an earlier row cannot make this
        // one pass.
        controls = FakeControls();
        // The opposite of what the file says, as an operator's unsaved clicks.
        if (c.yes) {
            controls.setChecked(c.yes, false);
        }
        if (c.no) {
            controls.setChecked(c.no, true);
        }
        loadFrom(QByteArray("[") + c.section + "]\n" + c.line + "\n");
        // Pair rows name both boxes, so they prove that a load ticks one box and also clears the
        // other.
        if (c.yes) {
            EXPECT_TRUE(controls.isChecked(c.yes)) << c.section << ": " << c.line;
        }
        if (c.no) {
            EXPECT_FALSE(controls.isChecked(c.no)) << c.section << ": " << c.line;
        }
    }
}

// Names are matched without regard to case ([rocket] DAMAGE), and a text such as "2.5x" is taken
// as it stands, with no check that it is a number. The Damage key appears in three sections with
// different values to show that each control reads its own section.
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
    // Sixteen empty lines: numbering in the file starts at 1, so Line3 lands at index 2 and the
    // lines the file lacks read as empty.
    QStringList expectedMotd(16);
    expectedMotd[2] = QStringLiteral("Welcome"); // quotes and the blanks they kept are dropped
    EXPECT_EQ(controls.motd, expectedMotd);
    EXPECT_EQ(controls.text("meRocketDamage"), "120");
    EXPECT_EQ(controls.text("meRocketVelocity"), "2.5x");
    EXPECT_EQ(controls.text("meGrenadeLaunchDamage"), "90");
    EXPECT_EQ(controls.text("meGrenadeDamage"), "80");
    // There is no [Grapple] section at all, and the text control is left empty.
    EXPECT_EQ(controls.text("meHookTime"), "");
    EXPECT_EQ(controls.text("EditHighScoreLoc"), platformPath(QStringLiteral("c:/games/server")));
    EXPECT_EQ(controls.text("EditBanListDir"), platformPath(QStringLiteral("/"))) << "a root stays a root";
    EXPECT_EQ(controls.text("EditClientLogDir"), platformPath(QStringLiteral("logs/client.log")));
}

// A file that is not there loads nothing: the controls keep what they show,
// and the save that creates the file writes all of it.
TEST_F(SettingsFileTest, MissingFileLoadsNothingAndItsSaveWritesEverything)
{
    // Gives the controls and the pointer the state of another file first, so the test also covers
    // moving from a loaded file to a missing one.
    loadFrom("[Rocket]\nDamage=120\n[MISC]\nScoreboard=1\n");
    controls.setText("meRocketDamage", "77");
    controls.motd[0] = "old";
    // Taken after the edits, so the comparison below covers both loaded and typed values.
    const FakeControls before = controls;
    EXPECT_EQ(loadSettings(file, path("absent.txt"), controls), SettingsFile::LoadResult::Missing);
    EXPECT_TRUE(controls.sameValues(before));
    EXPECT_FALSE(QFile::exists(path("absent.txt"))) << "loading must not create the file";

    saveSettings(file, path("absent.txt"), controls);
    const IniDocument saved(readBytes(path("absent.txt")));
    EXPECT_EQ(saved.value("Rocket", "Damage"), "77");
    // Loaded from the first file and not touched since, yet the new file must have it: a key that
    // is absent is written whether or not its control changed.
    EXPECT_EQ(saved.value("MISC", "Scoreboard"), "1");
    EXPECT_EQ(saved.value("MOTD", "Line1"), "old");
}

// Both calls return without creating the object or a file, and the load does not clear what the
// controls show.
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
    const QByteArray bytes = readBytes(path());
    const QByteArray eol = newFileLineBreak();
    // With CRLF as the line break, a bare LF would raise the second count but not the first.
    EXPECT_EQ(bytes.count(eol), bytes.count('\n')) << "every line ends with this platform's line break";
    // Catches stray carriage returns: a CRLF break holds one CR, so both sides match the number of
    // lines, while an LF break holds none and the file may have no CR at all.
    EXPECT_EQ(bytes.count('\r'), bytes.count(eol) * eol.count('\r'));
    // replace() edits in place, so it works on a copy; the checks below can then use plain
    // newlines on every platform.
    const QByteArray saved = QByteArray(bytes).replace(eol, "\n");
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
    // 16 message lines, 110 keys and 17 headers make 143 lines with no blank ones between
    // sections. The final newline gives split() one extra empty element, hence the minus one. A
    // setting added to the catalogue changes the 110.
    EXPECT_EQ(lines.size() - 1 /* after the last newline */, 16 + 110 + sections.size());
    EXPECT_TRUE(saved.startsWith("[MOTD]\nLine1=Hello\nLine2=\n"));
    EXPECT_TRUE(saved.contains("[Rocket]\nDamageRadius=\nRadiusDamage=\nDamage=120\n"));
    // A choice with nothing selected is saved as -1, which loads back as no choice.
    EXPECT_TRUE(saved.contains("\nHookPathColor=-1\n"));
    EXPECT_TRUE(saved.contains("\nEnableHook=0\n"));
    EXPECT_TRUE(saved.endsWith("GlobalFragLimit=\n"));
}

// The two keys hold opposite values, so swapping them anywhere between load and save would show.
TEST_F(SettingsFileTest, EachPairKeepsItsOwnKey)
{
    // "Auto Invulnerability" and "Regenerate Invulnerable" are separate settings.
    loadFrom("[StartItems]\nAutoUseInvulnerability=0\nRegenInvulnerability=1\n");
    EXPECT_TRUE(controls.isChecked("rbAutoInvulnerabilityFalse"));
    EXPECT_TRUE(controls.isChecked("rbRegenInvulerabilityTrue"));
    saveSettings(file, path(), controls);
    const IniDocument saved(readBytes(path()));
    EXPECT_EQ(saved.value("StartItems", "AutoUseInvulnerability"), "0");
    EXPECT_EQ(saved.value("StartItems", "RegenInvulnerability"), "1");
}

// The first save creates the file with 0 because the yes box is off. Ticking that box then differs
// from what was just saved, so the second save replaces the 0 with 1.
TEST_F(SettingsFileTest, PairWithNeitherBoxCheckedIsSavedAsNo)
{
    saveSettings(file, path(), controls);
    const IniDocument saved(readBytes(path()));
    EXPECT_EQ(saved.value("MISC", "NameBanning"), "0");
    controls.setChecked("rbNameBanningYes", true);
    saveSettings(file, path(), controls);
    EXPECT_EQ(IniDocument(readBytes(path())).value("MISC", "NameBanning"), "1");
}

// A line keeps its bytes when the control shows the value the file reads as, whatever its spacing,
// quotes or encoding. Where loading turned the value into another one, the save writes the new
// form even though nobody edited it: 9 becomes 6, "yes" becomes 1, and a path loses its trailing
// separator.
TEST_F(SettingsFileTest, LoadThenSaveChangesOnlyNormalisedValues)
{
    // The \xe9 and \xff\xfe bytes are not valid UTF-8 here, so a save that decoded and re-encoded
    // whole lines could not be relied on to give them back.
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
    // Splitting at LF leaves the CR on each piece, which is why the expected lines below end in
    // \r.
    const QList<QByteArray> after = saved.split('\n');
    ASSERT_GE(after.size(), before.size());
    // Lines the file already had, in order; the rest are keys it lacked.
    const QList<QByteArray> expectedChanges{
        "Line1 = \"  Welcome \xe9 \"\r", // reads as shown: its bytes stay
        "EnableHook = 1\r",            // unchanged
        "HookPathColor=6\r",           // clamped
        "HookTime= 4 \r",              // reads as shown: its bytes stay
        "HighScoreDir=" + platformPath("/srv/game/scores") + "\r",
        "TimeHud=1\r",
    };
    for (const QByteArray &line : expectedChanges)
        EXPECT_TRUE(after.contains(line)) << line.constData();
    for (const QByteArray &line : {QByteArray("; Ravelin settings, edited by hand\r"), QByteArray("Anything = goes ; here\r"),
                                   QByteArray("Line2=bad \xff\xfe bytes\r"), QByteArray("Damage=\xe9t\xe9\r"),
                                   QByteArray("; trailing comment\r")})
        EXPECT_TRUE(after.contains(line)) << "lost: " << line.toHex().constData();
    // The blank line in the original is CR LF CR LF and does not match, so a hit would mean a line
    // added with a bare LF.
    EXPECT_FALSE(saved.contains("\n\n")) << "every new line takes the file's CRLF";
    EXPECT_EQ(saved.count("\r\n"), saved.count('\n'));
}

// A save that fails writes nothing; the baseline stays the load's, so a
// control typed back to its loaded value is unchanged, and the file holds that
// value.
TEST_F(SettingsFileTest, AFailedSaveWritesNothingAndKeepsTheBaseline)
{
    // The file turns read-only while the controls are being read, after the
    // message lines.
    class Saboteur : public FakeControls
    {
    public:
        // Empty while the file is loaded and the controls are edited; setting it arms the
        // permission change for the next save.
        QString target;
        QString text(const QString &c) const override
        {
            // Reading this control is the moment the file turns read-only: the message lines have
            // been read by then, so a save that wrote as it went would already have changed Line1.
            if (c == QLatin1String("meRocketDamage") && !target.isEmpty())
                QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            return FakeControls::text(c);
        }
    } saboteur;
    const QByteArray before = "[MOTD]\nLine1=hello\n[Rocket]\nDamage=100\n";
    writeBytes(path(), before);
    loadSettings(file, path(), saboteur);
    saboteur.motd[0] = "bye";
    saboteur.setText("meRocketDamage", "120");
    saboteur.target = path();
    try {
        saveSettings(file, path(), saboteur);
        // FAIL() leaves the test at once, so the later steps do not run on a file that was
        // written.
        FAIL() << "the save reported success";
    } catch (const AppError &error) {
        // Only the opening line is fixed; what follows it is left unchecked.
        EXPECT_TRUE(error.message().startsWith("Unable to write to " + QDir::toNativeSeparators(path()) + ".\n"))
            << error.message().toStdString();
    }
    EXPECT_EQ(readBytes(path()), before) << "nothing written, not even the message line";

    // Typed back to the loaded values, with the file writable again.
    saboteur.target.clear();
    // Write permission has to come back first, or the second save would fail for the same reason
    // as the first.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner));
    saboteur.motd[0] = "hello";
    saboteur.setText("meRocketDamage", "100");
    // The controls equal the loaded values again. Had the failed save moved the baseline to "bye"
    // and 120, these would count as edits.
    saveSettings(file, path(), saboteur);
    const IniDocument saved(readBytes(path()));
    EXPECT_EQ(saved.value("MOTD", "Line1"), "hello");
    EXPECT_EQ(saved.value("Rocket", "Damage"), "100");
}

// After a successful save the baseline is what was saved: a key the operator
// saved and then left alone keeps a later edit made elsewhere.
TEST_F(SettingsFileTest, TheBaselineMovesWithEachSuccessfulSave)
{
    // Two keys in one section: Damage is saved and then left alone, RadiusDamage is edited
    // afterwards, so one later save has to treat them differently.
    loadFrom("[Rocket]\nDamage=100\nRadiusDamage=120\n");
    controls.setText("meRocketDamage", "130");
    saveSettings(file, path(), controls);
    ASSERT_EQ(IniDocument(readBytes(path())).value("Rocket", "Damage"), "130");

    // Changes the file without telling the settings object. Damage is now 150 on disk, while the
    // control and the baseline both say 130.
    writeBytes(path(), QByteArray(readBytes(path())).replace("Damage=130", "Damage=150"));
    controls.setText("meRocketRadiusDamage", "125");
    saveSettings(file, path(), controls);
    const IniDocument saved(readBytes(path()));
    EXPECT_EQ(saved.value("Rocket", "Damage"), "150") << "saved before, not changed since: their edit stays";
    EXPECT_EQ(saved.value("Rocket", "RadiusDamage"), "125");

    // The control moves from 130 to 140, so it counts as the operator's change and replaces the
    // 150 on disk.
    controls.setText("meRocketDamage", "140");
    saveSettings(file, path(), controls);
    EXPECT_EQ(IniDocument(readBytes(path())).value("Rocket", "Damage"), "140") << "changed again: written";
}

// A location typed by hand, nothing loaded: only what the operator changed
// and the keys the file lacks are written; no value is blanked.
TEST_F(SettingsFileTest, SavingWithoutLoadingWritesOnlyChangesAndMissingKeys)
{
    const QByteArray example = readBytes(forge::test::sourcePath("examples/Config.txt"));
    QByteArray before = example;
    // Takes one key out so that the save has something missing to add.
    before.replace("RegenInvulnerability=1\r\n", "");
    writeBytes(path(), before);
    // Records what the untouched controls show as the baseline. Without a load there is nothing
    // else to compare with, and the two edits below are recognised by differing from it.
    rememberInitialState(file, controls); // as the window is built
    controls.setText("meRocketDamage", "101");
    controls.setChecked("cbRocketBan", true);
    saveSettings(file, path(), controls);

    QByteArray expected = example;
    // Other sections may have a Damage key too. The leading newline pins the whole key name and
    // the following RocketVelocity pins the section, so just the intended line changes.
    expected.replace("\nDamage=100\r\nRocketVelocity", "\nDamage=101\r\nRocketVelocity");
    expected.replace("BanRocket=0", "BanRocket=1");
    expected.replace("RegenInvulnerability=1\r\n", "RegenInvulnerability=0\r\n"); // missing: added as shown
    // Compared as std::string so that a mismatch prints as readable text.
    EXPECT_EQ(readBytes(path()).toStdString(), expected.toStdString());
}

// Loading never touches a control when the file cannot be read whole.
TEST_F(SettingsFileTest, FileThatCannotBeLoadedLeavesTheControlsAndReportsWhy)
{
    // "[MOTD]", a line break and "L=", then a surrogate without its partner.
    const char invalidBytes[] = "\xFF\xFE[\0M\0O\0T\0D\0]\0\r\0\n\0L\0=\0\x00\xD8";
    // The length is given explicitly because the text is full of zero bytes; the minus one drops
    // the terminator the compiler adds to the literal.
    const QByteArray invalidUtf16(invalidBytes, qsizetype(sizeof invalidBytes - 1));
    struct Case
    {
        const char *name;
        // Run inside the loop, since both cases write the same path. It returns void because the
        // ASSERT macros need that; a failed one leaves just the lambda.
        std::function<void()> make;
        QString reason;
    } cases[] = {
        {"larger than 1 GiB",
         [&] {
             // Sparse: no disk space and no memory are used.
             QFile f(path());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // One byte past the limit, the smallest size that must be refused.
             ASSERT_TRUE(f.resize(MaxConfigFileSize + 1));
         },
         "The file is larger than 1 GiB."},
        {"UTF-16 mark, not UTF-16", [&] { writeBytes(path(), invalidUtf16); },
         "The file starts with a UTF-16 byte-order mark but is not valid UTF-16."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // Size and first 64 bytes stand for the whole content, so the huge file is never read into
        // memory by the test.
        const auto head = [&] {
            QFile f(path());
            return std::make_pair(f.size(), f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray());
        };
        const auto start = head();
        FakeControls before;
        before.setText("meRocketDamage", "77");
        before.motd[0] = "kept";
        controls = before;
        try {
            loadSettings(file, path(), controls);
            ADD_FAILURE() << "loaded";
        } catch (const AppError &error) {
            EXPECT_EQ(error.message(), "Unable to read " + QDir::toNativeSeparators(path()) + ".\n" + c.reason);
        }
        EXPECT_EQ(controls.texts, before.texts);
        EXPECT_EQ(controls.motd, before.motd);
        // The object takes the new path even though the load threw, so the save below is aimed at
        // the same file.
        EXPECT_EQ(file->path(), path()) << "the location stays";

        controls.setText("meRocketDamage", "78");
        // With an edit pending, a save must still refuse a file it cannot read instead of
        // replacing it.
        EXPECT_THROW(saveSettings(file, path(), controls), AppError);
        EXPECT_EQ(head(), start) << "not written";
        // Hidden files are listed too, so a temporary file left behind by the failed save would be
        // noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.txt"});
    }
}

// POSIX only: the check limits a forked child's address space.
#ifdef Q_OS_UNIX
// A file that does not fit in memory is reported, not an abort. Run in a
// child whose address space is too small to hold it.
TEST_F(SettingsFileTest, FileLargerThanMemoryIsReported)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#endif
    {
        // The inner scope closes the file before the child process starts.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(f.resize(qint64(512) << 20)); // sparse
    }
    // The child answers with a string: empty means passed, SkipPrefix means the system cannot run
    // the check, and anything else is the failure text. The limit set inside ends with the child
    // and does not touch the other tests.
    EXPECT_CHECK(runInChild([&]() -> std::string {
        struct rlimit limit = {};
        ::getrlimit(RLIMIT_AS, &limit);
        QFile status(QStringLiteral("/proc/self/status"));
        qint64 used = 0;
        if (status.open(QIODevice::ReadOnly)) {
            // The line reads like "VmSize:  20000 kB": mid(7) drops the label, the first word
            // after trimming is 20000, and times 1024 that is 20480000 bytes.
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmSize:"))
                    used = line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
            }
        }
        // Still zero when the status file is absent or has no such line; a limit worked out from
        // zero would be meaningless.
        if (used == 0)
            return SkipPrefix + "no /proc/self/status";
        // RLIMIT_AS counts everything already mapped, so the limit is current use plus 256 MiB:
        // room for ordinary work, but not for the 512 MiB file. Only the soft limit is lowered.
        limit.rlim_cur = rlim_t(used + (qint64(256) << 20));
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return SkipPrefix + "cannot limit the address space";
        // Local controls and pointer hide the fixture's, so the child works on state of its own.
        FakeControls controls;
        controls.setText("meRocketDamage", "77");
        std::unique_ptr<SettingsFile> file;
        try {
            loadSettings(file, path(), controls);
            return "loaded";
        } catch (const AppError &error) {
            if (!error.message().startsWith("Unable to read "))
                return "message: " + error.message().toStdString();
        } catch (...) {
            // An allocation failure that escapes as std::bad_alloc ends here, so the load has to
            // turn it into an AppError to pass.
            return "an exception other than AppError";
        }
        return controls.text("meRocketDamage") == "77" ? std::string() : "controls changed";
    }, false));
}
#endif

// A save does not create the parent folder; it throws.
TEST_F(SettingsFileTest, SaveIntoMissingFolderFails)
{
    EXPECT_THROW(saveSettings(file, path("missing/Config.txt"), controls), AppError);
}

// A call with another path makes the same pointer serve the new file. The last save must reach
// b.txt alone, leaving Damage=1 in a.txt.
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
    EXPECT_EQ(IniDocument(readBytes(path("a.txt"))).value("Rocket", "Damage"), "1");
    EXPECT_EQ(IniDocument(readBytes(path("b.txt"))).value("Rocket", "Damage"), "3");
}

// Compares baseline, control and file for each key. Rocket Damage is 100, 100, 150: the operator
// did nothing, so 150 stays. Grenade Damage is 125, 99, 90: the operator changed it, so 99 is
// written. RadiusDamage is gone from the file and is added again from the control.
TEST_F(SettingsFileTest, OthersEditsSurviveUnlessTheOperatorChangedTheSameSetting)
{
    loadFrom("[Rocket]\nDamage=100\nRadiusDamage=120\n[Grenade]\nDamage=125\n[MISC]\nTimeHud=1\nScoreboard=1\n");
    controls.setText("meGrenadeDamage", "99"); // the operator's edit
    // Meanwhile, by hand in another editor:
    writeBytes(path(), "[Rocket]\nDamage = 150\n[Grenade]\nDamage=90\nNote=mine\n[MISC]\nTimeHud=0\nScoreboard=1\n");
    saveSettings(file, path(), controls);
    const QByteArray saved = readBytes(path());
    const IniDocument text(saved);
    EXPECT_TRUE(saved.contains("[Rocket]\nDamage = 150\n")) << "their edit, byte for byte";
    EXPECT_EQ(text.value("Rocket", "RadiusDamage"), "120") << "a key they removed comes back";
    EXPECT_EQ(text.value("Grenade", "Damage"), "99") << "the operator's own edit wins";
    EXPECT_EQ(text.value("Grenade", "Note"), "mine");
    EXPECT_EQ(text.value("MISC", "TimeHud"), "0");
    EXPECT_EQ(text.value("MISC", "Scoreboard"), "1");
}

TEST_F(SettingsFileTest, OverlongValuesAreNeverCutUnlessEdited)
{
    // Must stay longer than MaxValueLength, or nothing would be cut on load.
    const QByteArray longLine(3000, 'm');
    const QByteArray original = "[MOTD]\nLine1=" + longLine + "\n[Grapple]\nHookTime=" + longLine + "\n";
    loadFrom(original);
    // The control holds a shortened value, and so does the baseline. They match, so the save
    // leaves the full 3000 characters in the file alone.
    EXPECT_EQ(controls.motd[0].size(), MaxValueLength);
    saveSettings(file, path(), controls);
    QByteArray saved = readBytes(path());
    EXPECT_TRUE(saved.contains("\nLine1=" + longLine + "\n")) << "kept whole";
    EXPECT_TRUE(saved.contains("\nHookTime=" + longLine + "\n")) << "kept whole";
    // Editing one overlong value must not cause the other to be written in its cut form.
    controls.setText("meHookTime", "4");
    saveSettings(file, path(), controls);
    saved = readBytes(path());
    EXPECT_TRUE(saved.contains("\nLine1=" + longLine + "\n"));
    EXPECT_TRUE(saved.contains("\nHookTime=4\n"));
}

// A key the file lacks goes after the last key of its section: the comment
// that introduces the next section stays with it.
TEST_F(SettingsFileTest, MissingKeyGoesAfterTheLastKeyOfItsSection)
{
    const QByteArray example = exampleConfig();
    // Puts a comment between the last key of one section and the next header, the spot where a key
    // added just before the header would end up on the wrong side.
    const QByteArray expected = QByteArray(example).replace("\r\n[StartAmmo]", "\r\n; ==== Ammunition ====\r\n[StartAmmo]");
    // If the example no longer held that header, the replacement would do nothing and the test
    // would pass without testing the comment.
    ASSERT_NE(expected, example);
    // Reads as yes when absent, so the save writes the key back as 1 and the file should equal the
    // expected text exactly.
    loadFrom(QByteArray(expected).replace("RegenInvulnerability=1\r\n", ""));
    saveSettings(file, path(), controls);
    EXPECT_EQ(readBytes(path()).toStdString(), expected.toStdString());
}

// ^Z is a blank, and a DOS end-of-file mark stays at the end.
TEST_F(SettingsFileTest, DosEndOfFileMarkStaysLast)
{
    // The mark follows the 1 directly, with no line break. It must not become part of the value,
    // or "1" would not match and the pair would read as no.
    loadFrom("[Grapple]\r\nEnableHook=1\x1A");
    EXPECT_TRUE(controls.isChecked("rbGrappleTrue"));
    saveSettings(file, path(), controls);
    const QByteArray saved = readBytes(path());
    // The save has to end the last line itself before adding keys, and put them ahead of the mark.
    EXPECT_TRUE(saved.startsWith("[Grapple]\r\nEnableHook=1\r\nHookTime=\r\n")) << saved.left(60).toStdString();
    EXPECT_TRUE(saved.endsWith("\r\nGlobalFragLimit=\r\n\x1A"));
    EXPECT_EQ(saved.count('\x1A'), 1);
}

// Message lines are read by key, wherever they stand in their section.
TEST_F(SettingsFileTest, MessageLinesAreFoundBeyondTheSectionListing)
{
    QByteArray filler;
    // Grows until the text ahead of Line1 is longer than MaxSectionKeyNameBytes, so Line1 starts
    // beyond that many bytes into the section.
    for (int i = 0; filler.size() <= MaxSectionKeyNameBytes; ++i)
        filler += "Announcement" + QByteArray::number(i) + "=x\r\n";
    loadFrom("[MOTD]\r\n" + filler + "Line1=Welcome\r\n");
    EXPECT_EQ(controls.motd[0], "Welcome");
    saveSettings(file, path(), controls);
    const QByteArray saved = readBytes(path());
    // Line2 follows Line1 as a missing key, and the unrelated keys before it keep their place and
    // bytes.
    EXPECT_TRUE(saved.startsWith("[MOTD]\r\n" + filler + "Line1=Welcome\r\nLine2=\r\n"));
    // A Line1 that was not found on load would be taken for missing and added a second time.
    EXPECT_EQ(saved.count("\nLine1="), 1);
}

// Separators become the platform's own and at most one trailing one is removed, so "a//" becomes
// "a/". A root keeps its separator: "/" stays, and "c:\" becomes "c:/" on systems other than
// Windows too, because "c:" alone means something else.
TEST(NormalizePath, RewritesSeparatorsAndOneTrailingSeparatorButKeepsRoots)
{
    struct Case
    {
        const char *in;
        const char *out;
    } cases[] = {
#ifdef Q_OS_WIN
        {"c:/games/server/", "c:\\games\\server"}, {"c:\\", "c:\\"}, {"C:/", "C:\\"}, {"\\", "\\"}, {"/", "\\"},
        {"\\\\server\\share\\", "\\\\server\\share"}, {"//server/share/dir/", "\\\\server\\share\\dir"},
        {"a\\\\", "a\\"}, {"", ""}, {"/srv/x", "\\srv\\x"}, {"c:", "c:"},
#else
        {"/srv/game/logs/", "/srv/game/logs"}, {"\\srv\\game\\logs\\", "/srv/game/logs"}, {"/", "/"},
        {"\\", "/"}, {"//", "/"}, {"a//", "a/"}, {"", ""}, {"c:\\games\\server\\", "c:/games/server"},
        {"c:\\", "c:/"}, {"\\\\server\\share\\", "//server/share"},
#endif
    };
    for (const Case &c : cases) {
        EXPECT_EQ(normalizePath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
        // The byte and QString overloads must agree on each row; the samples are plain ASCII, so
        // the conversion above changes nothing.
        EXPECT_EQ(normalizePath(QByteArray(c.in)), QByteArray(c.out)) << c.in;
    }
}

} // namespace
