// The command line, through the built program: what it prints, the files it
// leaves, its exit statuses. Every run has no display (DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM removed) and its own per-user store,
// named by FORGEBENCH_STORE; HOME and XDG_CONFIG_HOME lead to a folder of its
// own too.

#include "format/TextEncoding.h"
#include "TestFiles.h"
#include "TestStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QStringEncoder>

#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#endif

using forge::test::readBytes;
using forge::test::sourcePath;
using forge::test::writeBytes;

namespace {

// What one run of the program left behind. A run that did not end normally returns with status
// still -1 and both streams empty, so the caller's comparison with an expected status fails as
// well.
struct Result
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// A path as this platform writes it: with \ on Windows.
QByteArray native(QByteArray path)
{
#ifdef Q_OS_WIN
    // Turns every slash in the bytes given, so it is meant for a path or a piece of one, not for a
    // whole file's text.
    path.replace('/', '\\');
#endif
    return path;
}

// The example file, with LF line endings and its paths as the window writes
// them.
QByteArray example()
{
    // The order matters: line ends are unified first because the tests look for fragments such as
    // "\nDamage=100\n", which a CR before the LF would hide. The second step changes only the
    // separator straight after "ravelin", and is a no-op where native() returns its argument as it
    // is.
    return readBytes(sourcePath(QStringLiteral("examples/Config.txt"))).replace("\r\n", "\n").replace("ravelin/", native("ravelin/"));
}

// The name of the 8-bit encoding of a file that is neither UTF-8 nor UTF-16.
#ifdef Q_OS_WIN
const QByteArray EightBit = "the system code page";
#else
// Part of two expected messages below: the mixed-encoding report of check and the refusal of set
// to write a character the encoding lacks.
const QByteArray EightBit = "Windows-1252";
#endif

// `bytes` with its one occurrence of `from` replaced.
// A line typed as UTF-8, as an 8-bit file (all ASCII until then) holds it.
QByteArray eightBitLine(const char *utf8)
{
    // Text the encoding cannot hold gives an empty line here, which makes the comparison of the
    // whole file fail rather than pass by accident.
    return forge::encodeText(QString::fromUtf8(utf8), forge::eightBitEncoding()).value_or(QByteArray());
}

// Works on its own copy, so the caller's bytes stay as they were. The text to find must occur
// exactly once, otherwise a test would silently run on an unchanged file or change the wrong
// section. Callers begin it with "\n" to anchor a key at the start of its line, and lengthen it
// where a key repeats: the SetTest fixture holds Damage=100 in two sections, hence
// "\nDamage=100\r\nRocket".
QByteArray replaced(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    const qsizetype at = bytes.indexOf(from);
    // The second search starts one byte after the first match, so overlapping matches count too.
    // The exception leaves the test body and is reported by the test framework as a failure that
    // quotes the fragment.
    if (at < 0 || bytes.indexOf(from, at + 1) >= 0)
        throw std::logic_error("not exactly once in the fixture: " + from.toStdString());
    return bytes.replace(at, from.size(), to);
}

// The line, from 1, on which `text` starts.
int lineOf(const QByteArray &bytes, const QByteArray &text)
{
    return int(bytes.left(bytes.indexOf(text)).count('\n')) + 1;
}

// The program's output with LF line ends, as the expectations are written.
// On Windows the program ends every line with CR LF, as Windows tools do.
QByteArray withLf(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    // The conversion is also a check: equal counts mean that each LF has a CR before it. Without
    // this, a line ended with a bare LF would go unnoticed, because the result looks the same
    // after the replacement.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << "a line not ended with CR LF: " << bytes.toStdString();
    return QByteArray(bytes).replace("\r\n", "\n");
#else
    return bytes;
#endif
}

// Runs the built program as a separate process in a fresh temporary folder. The test framework
// makes a new object for each test, so files, the remembered location and extra environment
// entries do not pass from one test to the next.
class CommandLineTest : public ::testing::Test
{
protected:
    // The full path, for the test's own reading and writing. The program is mostly given the bare
    // name instead, which works because run() starts it in this folder, and its messages then
    // quote the short name the expectations use.
    QString path(const QString &name = QStringLiteral("Config.txt")) const { return dir.filePath(name); }

    // Runs the program with `input` on its standard input.
    bool rawOutput = false; // run() takes standard output as it comes
    // Starts the program, feeds it the input, waits for its end and collects the exit status and
    // both streams. Tests that need another copy of the program pass its path as the last
    // argument. Problems with the process itself are reported here, so callers check only what the
    // program did.
    Result run(const QStringList &arguments, const QByteArray &input = {}, const QString &program = QStringLiteral(FORGEBENCH_PROGRAM))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removed so that the desktop or shell the tests are run from has no influence: a
        // FORGEBENCH_FILE set there would, for one, replace the remembered location in the tests
        // that rely on it.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "FORGEBENCH_FILE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        env.insert(QStringLiteral("FORGEBENCH_STORE"), storeVariable);
        // Applied last so that a test can override what was set or removed above, as the window
        // test does when it puts DISPLAY back.
        for (auto it = environment.begin(); it != environment.end(); ++it)
            env.insert(it.key(), it.value());
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir.path());
        process.start(program, arguments);
        // The input is buffered until the program takes it. Closing the channel then gives the
        // program its end of file, even for empty input; a command reading "-" would otherwise
        // wait until the time limit.
        process.write(input);
        process.closeWriteChannel();
        Result result;
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
            // How it ended, so that a failure seen once can be told apart:
            // not started, crashed (with its code), or still running.
            ADD_FAILURE() << "forgebench " << arguments.join(u' ').toStdString() << " did not end normally: "
                          << process.errorString().toStdString() << " (error " << int(process.error())
                          << ", state " << int(process.state()) << ", exit code 0x" << std::hex
                          << quint32(process.exitCode()) << std::dec << "); standard error: "
                          << process.readAllStandardError().toStdString();
            // Comes after the failure text is built, since killing changes the state, error and
            // exit code reported there. The second wait lets the process go before its QProcess
            // object is destroyed.
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.status = process.exitCode();
        // A filter's output is the file's own bytes, not lines of the program's.
        result.out = rawOutput ? process.readAllStandardOutput() : withLf(process.readAllStandardOutput());
        // Standard error is converted even when rawOutput is set: it carries the program's own
        // lines, not the bytes of a file.
        result.err = withLf(process.readAllStandardError());
        return result;
    }

    QString configHome() const { return dir.filePath(QStringLiteral("home/.config")); }

    // What the window remembers as the location of Config.txt.
    void remember(const QString &location) { store.remember(location); }

    // A test that sets entries here and goes on running the program has to clear them itself,
    // since they apply to every later run of the same test.
    QHash<QString, QString> environment; // added to each run's
    // The next three members are built in the order they are declared: the store needs the
    // folder's path and storeVariable needs the store. Changing the order would read a member
    // before it exists.
    QTemporaryDir dir;
    forge::test::TestStore store{dir.filePath(QStringLiteral("store"))};
    // What run() passes as FORGEBENCH_STORE. It starts as the parent of the test's own store, and
    // a test may put another value here to see how the program takes it.
    QString storeVariable = store.parent();
};

// An error is one line on standard error naming the program; nothing on
// standard output.
void expectOneError(const Result &r, int status, const QByteArray &says)
{
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_TRUE(r.err.startsWith("forgebench: ")) << r.err.toStdString();
    // Together with the prefix checked above, one line break means one message. A second error, or
    // an added usage text, would raise the count.
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(says)) << r.err.toStdString() << " lacks " << says.toStdString();
}

// Each row is one run, and its status decides the checks: for 0 the text must be on standard
// output with standard error empty, for anything else expectOneError() applies. No location is
// remembered in this test, which is what the last two rows, list and where without a file, depend
// on.
TEST_F(CommandLineTest, HelpVersionAndUsageErrors)
{
    // Needed by several rows: init must meet a file that exists, and diff must get past its first
    // file to complain about Absent.txt.
    writeBytes(path(), example());
    struct Case
    {
        QStringList arguments;
        int status;
        QByteArray says; // on standard output for 0, on standard error otherwise
    } cases[] = {
        {{"--version"}, 0, "forgebench " FORGEBENCH_VERSION "\n"},
        {{"--help"}, 0, "Commands:\n  list "},
        {{"set", "--help"}, 0, "Usage: forgebench set SETTING=VALUE... [--from FILE] [--file PATH] [--dry-run]"},
        {{"help", "diff"}, 0, "Usage: forgebench diff [FILE_A] FILE_B | --defaults [FILE] [--file PATH] [--json]\n"},
        {{"--file", "Config.txt", "--version"}, 0, "forgebench " FORGEBENCH_VERSION "\n"},
        {{"frobnicate"}, 64, "unknown command 'frobnicate'"},
        {{"-f", "Config.txt"}, 64, "no command given"},
        {{"list", "--bogus"}, 64, "list: unknown option '--bogus'"},
        {{"list", "--file"}, 64, "list: --file needs a value"},
        {{"check", "--file", "Config.txt", "extra"}, 64, "check: takes no arguments"},
        {{"check", "--ignore", "typos", "--file", "Config.txt"}, 64, "check: --ignore takes one of encoding, missing,"},
        {{"get", "--file", "Config.txt"}, 64, "get: needs at least one SETTING"},
        // Options before the command.
        {{"-f", "Config.txt", "get", "Rocket.Dmg"}, 64, "unknown setting 'Rocket.Dmg'"},
        {{"--json", "set", "MISC.MaxClientRate=1.2.3", "-f", "Config.txt"}, 64, "MISC.MaxClientRate: \"1.2.3\" is not a number"},
        {{"diff", "-", "-"}, 64, "diff: can read standard input only once"},
        {{"init", "Config.txt"}, 2, "Config.txt already exists: init creates a new file only"},
        {{"use", "Absent.txt"}, 2, "cannot use Absent.txt: No such file or directory"},
        {{"list", "--file", "Absent.txt"}, 2, "cannot read Absent.txt: No such file or directory"},
        {{"check", "--file", "home"}, 2, "cannot read home: it is a folder, not a file"},
        {{"diff", "Config.txt", "Absent.txt"}, 2, "cannot read Absent.txt"},
        {{"list"}, 2, "no location of Config.txt is remembered"},
        {{"where"}, 2, "no location of Config.txt is remembered"},
    };
    // The row that checks "home" needs a folder of that name. It is the same folder run() gives
    // the program as HOME.
    QDir(dir.path()).mkpath(QStringLiteral("home"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Result r = run(c.arguments);
        if (c.status == 0) {
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
            EXPECT_EQ(r.err, QByteArray());
        } else {
            expectOneError(r, c.status, c.says);
        }
    }
}

// A store named by the environment that is not one stops the program; it
// never falls back to the user's own.
TEST_F(CommandLineTest, StoreNamedByTheEnvironmentMustBeOne)
{
    // Gives the fallback something to find. If the program ignored the bad value and used the
    // user's store, list would succeed with status 0 instead of stopping with 2.
    writeBytes(path(), example());
#ifdef Q_OS_WIN
    const char *values[] = {"", "HKEY_LOCAL_MACHINE\\Software", "Software\\Forgebench tests"};
#else
    // The user's own store remembers a file: a fallback would list it.
    ASSERT_TRUE(QDir().mkpath(configHome()));
    // The temporary object writes its file when it is destroyed at the end of this statement, so
    // the setting is on disk before the first run.
    QSettings(configHome() + QStringLiteral("/Ravelin.conf"), QSettings::IniFormat).setValue("Config Location", path());
    // The empty value is a case of its own: a variable that is set but empty must be refused like
    // a wrong one, not treated as if it were absent.
    const char *values[] = {"", "store"};
#endif
    for (const char *value : values) {
        SCOPED_TRACE(value);
        storeVariable = QString::fromLatin1(value);
        expectOneError(run({"list"}), 2, "FORGEBENCH_STORE is '" + QByteArray(value) + "': the store's parent must be");
    }
}

TEST_F(CommandLineTest, GetPrintsStoredValuesInAnyLetterCase)
{
    // Differs from the names asked for in letter case and surrounds the values with blanks and
    // both kinds of quotation mark. Expecting plain 150 and Hi there shows that all of these are
    // taken off on reading.
    writeBytes(path(), "[rocket]\r\n  damage = \"150\" \r\n[MOTD]\r\nLine1=  'Hi there'  \r\n");
    const QStringList names{"ROCKET.DAMAGE", "motd.line1", "Grapple.HookTime"};

    // A missing setting prints an empty line, is named and makes the status 1.
    Result r = run(QStringList{"get", "--file", "Config.txt"} + names);
    EXPECT_EQ(r.status, 1);
    // Three names give three lines. The empty line for the missing setting keeps line n of the
    // output belonging to name n, which matters to a script reading several values at once.
    EXPECT_EQ(r.out, "150\nHi there\n\n");
    EXPECT_EQ(r.err, "forgebench: Config.txt: Grapple.HookTime is missing (--default prints its default)\n");
    r = run({"get", "--file", "Config.txt", "Grapple.HookTime", "--default"});
    EXPECT_EQ(r.status, 0);
    // Joining the streams checks both at once: the expected text comes from standard output, and a
    // stray message on standard error would lengthen the result.
    EXPECT_EQ(r.out + r.err, "4\n");
    r = run({"get", "--file", "Config.txt", "MOTD.Line1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "Hi there\n");

    // JSON, and the remembered location in place of --file.
    remember(path());
    r = run(QStringList{"get", "--json"} + names);
    EXPECT_EQ(r.status, 1);
    // The settings come back in the order asked for but in the catalogue's spelling, whatever
    // letter case was typed. A missing one has null as its value, which tells it apart from a
    // setting stored as empty text.
    EXPECT_EQ(r.out, "[\n"
                     "  {\"missing\":false,\"setting\":\"Rocket.Damage\",\"value\":\"150\"},\n"
                     "  {\"missing\":false,\"setting\":\"MOTD.Line1\",\"value\":\"Hi there\"},\n"
                     "  {\"missing\":true,\"setting\":\"Grapple.HookTime\",\"value\":null}\n"
                     "]\n");
}

TEST_F(CommandLineTest, ListShowsEverySettingAsTheWindowLoadsIt)
{
    // A pair holding "yes" loads as its No box, a choice beyond its items as
    // the last item; a missing key is marked.
    QByteArray bytes = replaced(example(), "\nEnableHook=1\n", "\nEnableHook=yes\n");
    bytes = replaced(bytes, "\nHookPathColor=0\n", "\nHookPathColor=9\n");
    // The match includes the line breaks on both sides, so one is put back. This removes the whole
    // line, where keeping "Damage=" would leave a key that is present but empty.
    bytes = replaced(bytes, "\nDamage=100\n", "\n");
    writeBytes(path(), bytes);

    Result r = run({"list", "--json", "--file", "Config.txt"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray all = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(all.size(), 126);
    // Keyed by name, so two entries with the same name would merge. Finding 126 here as well as in
    // the array shows that no name is listed twice.
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue &v : all)
        byName.insert(v[QStringLiteral("setting")].toString(), v.toObject());
    EXPECT_EQ(byName.size(), 126);
    EXPECT_EQ(all.first()[QStringLiteral("setting")], QStringLiteral("MOTD.Line1"));
    EXPECT_EQ(all.last()[QStringLiteral("setting")], QStringLiteral("LogOptions.QWStyleLogging"));

    // Builds one expected entry from JSON text. The path is filled in afterwards because its
    // separator depends on the platform, and a backslash would need escaping inside the JSON.
    const auto object = [](const char *json) {
        // @obits: the path of the obituaries, as the example holds it.
        const QString obits = QString::fromLatin1(native("ravelin/obits.txt"));
        QJsonObject o = QJsonDocument::fromJson(json).object();
        for (auto value = o.begin(); value != o.end(); ++value) {
            if (value.value() == QStringLiteral("@obits"))
                value.value() = obits;
        }
        // Derived rather than written out in each row: a setting is missing exactly when its
        // stored value is null. Rocket.Damage, whose line was removed, gets true, while
        // Grapple.EnableHook with "yes" stored gets false.
        o.insert(QStringLiteral("missing"), o.value(QStringLiteral("stored")).isNull());
        return o;
    };
    const struct
    {
        const char *setting;
        QJsonObject expected;
    } cases[] = {
        {"MISC.MaxClientRate", object(R"({"page":"Server Settings","group":null,"label":"Max. Client Rate",
            "setting":"MISC.MaxClientRate","kind":"number","value":"25000","index":null,"stored":"25000",
            "default":"25000","limit":5,"choices":null})")},
        {"Grapple.EnableHook", object(R"({"page":"Misc Settings","group":"Grapple Settings","label":"Grappling Enabled",
            "setting":"Grapple.EnableHook","kind":"yes/no","value":"False","index":null,"stored":"yes",
            "default":null,"limit":null,"choices":null})")},
        {"MISC.Scoreboard", object(R"({"page":"Environmental Settings","group":null,"label":"Score Board Style",
            "setting":"MISC.Scoreboard","kind":"choice","value":"Default","index":0,"stored":"0",
            "default":null,"limit":null,"choices":["Default","Enhanced","Spectator View/Split"]})")},
        {"BanWeapons.BanRocket", object(R"({"page":"Weapon Settings","group":"Rocket","label":"Rocket: Ban",
            "setting":"BanWeapons.BanRocket","kind":"check","value":"off","index":null,"stored":"0",
            "default":null,"limit":null,"choices":null})")},
        {"Rocket.Damage", object(R"({"page":"Weapon Settings","group":"Rocket","label":"Rocket: Damage",
            "setting":"Rocket.Damage","kind":"number","value":"","index":null,"stored":null,
            "default":"100","limit":4,"choices":null})")},
        {"MaxAmmo.Slugs", object(R"({"page":"Ammo Setup","group":"Slugs","label":"Slugs: Max Ammo Quantity",
            "setting":"MaxAmmo.Slugs","kind":"number","value":"50","index":null,"stored":"50",
            "default":"50","limit":4,"choices":null})")},
        {"MOTD.Line3", object(R"({"page":"Message of the Day","group":null,"label":"Line 3",
            "setting":"MOTD.Line3","kind":"text","value":"*Grappling hook enabled","index":null,
            "stored":"*Grappling hook enabled","default":null,"limit":null,"choices":null})")},
        {"SERVOBITS.obitsDir", object(R"({"page":"Misc. File Locations","group":null,"label":"Obits Location",
            "setting":"SERVOBITS.obitsDir","kind":"path","value":"@obits","index":null,
            "stored":"@obits","default":null,"limit":null,"choices":null})")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(byName.value(QString::fromLatin1(c.setting)), c.expected) << c.setting;
    // The stored 9 lies past the last of seven choices, so the index is that of the last item, 6,
    // counted from 0.
    EXPECT_EQ(byName.value(QStringLiteral("Grapple.HookPathColor"))[QStringLiteral("index")], 6);

    // The text: pages, then bars and group boxes, then aligned rows.
    r = run({"list", "--file", "Config.txt"});
    ASSERT_EQ(r.status, 0);
    const QByteArray text = r.out;
    // Fragments that run over several lines, or start with a line break and blanks, also fix the
    // nesting, the order and the column widths, which the JSON form cannot show.
    for (const char *line : {
             "\nWeapon Settings\n  MISC.FastChangeWeapon            check   off        Fast Change Weapons\n  Rocket:\n",
             "\n    BanWeapons.BanRocket           check   off        Ban\n",
             "\n    Rocket.Damage                  number  (missing)  Damage (default 100)\n",
             "\n    Grapple.EnableHook     yes/no  False              Grappling Enabled\n",
             "\n    Grapple.HookPathColor  choice  6 Black Particles  Hook Path Color\n",
         })
        EXPECT_TRUE(text.contains(line)) << line;
    EXPECT_TRUE(text.startsWith("Message of the Day\n  MOTD.Line1   text  Welcome to the Ravelin server!  Line 1\n"));
}

// Shares one deliberately untidy file among the tests of set, so that comparing whole files byte
// by byte reveals any change beyond the lines asked for.
class SetTest : public CommandLineTest
{
protected:
    // The example with CR LF line endings, comments, a section nobody knows,
    // no line ending at its end, a quoted value with blanks after it and a
    // pair holding "yes" (which the window would write in its own form): a
    // save must keep all of it.
    static QByteArray fixture()
    {
        // The replacements come before the change to CR LF because they search for LF line ends.
        // The section added at the end repeats Damage=100, so a save that looked for the key
        // alone, without its section, could change the wrong line and be caught.
        QByteArray bytes = replaced(example(), "\nRocketVelocity=650\n", "\nRocketVelocity = \"650\"   \n");
        bytes = replaced(bytes, "\nEnableHook=1\n", "\nEnableHook=yes\n");
        return bytes.replace("\n", "\r\n") + "[Extra]\r\nDamage=100\r\n; end";
    }
};

TEST_F(SetTest, WritesOnlyTheValuesGivenAsTheWindowWouldEnterThem)
{
    struct Case
    {
        // The rows also fix when a line counts as changed. Setting 650 over a stored "650" in
        // quotes leaves the line alone, while 700 rewrites it without quotes or trailing blanks
        // but keeps the blanks around "=". Setting EnableHook to No turns the stored "yes" into 0,
        // although the window already reads "yes" as its No box.
        QStringList assignments;
        QList<std::pair<QByteArray, QByteArray>> lines; // each changed line, before and after
    } cases[] = {
        {{"Rocket.Damage=120"}, {{"\nDamage=100\r\nRocket", "\nDamage=120\r\nRocket"}}},
        // A value already there leaves its line as it is.
        {{"rocket.damage=150", "Rocket.RocketVelocity=650"}, {{"\nDamage=100\r\nRocket", "\nDamage=150\r\nRocket"}}},
        {{"Rocket.RocketVelocity=700"}, {{"RocketVelocity = \"650\"   \r\n", "RocketVelocity = 700\r\n"}}},
        {{"Grapple.EnableHook=No", "MISC.TimeHud=OFF", "misc.namebanning=false", "StartItems.Silencer=on"},
         {{"EnableHook=yes", "EnableHook=0"}, {"TimeHud=1", "TimeHud=0"}, {"NameBanning=1", "NameBanning=0"},
          {"Silencer=0", "Silencer=1"}}},
        {{"Grapple.HookPathColor=blue particles", "MISC.Scoreboard=&Enhanced"},
         {{"HookPathColor=0", "HookPathColor=3"}, {"Scoreboard=0", "Scoreboard=1"}}},
        {{"MISC.Scoreboard=2"}, {{"Scoreboard=0", "Scoreboard=2"}}},
        // Either separator, written as the platform's, without a trailing one.
        {{"MISC.BanDirectory=srv\\bans/"}, {{"BanDirectory=" + native("ravelin/bans"), "BanDirectory=" + native("srv/bans")}}},
        // Quotes the reading would take off are kept by one more pair.
        {{"MOTD.Line3=\"Quoted\""}, {{"Line3=*Grappling hook enabled\r\n", "Line3=\"\"Quoted\"\"\r\n"}}},
        {{"MOTD.Line1=", "MOTD.Line2=Caf\xc3\xa9 at 8"},
         {{"Line1=Welcome to the Ravelin server!", "Line1="}, {"Line2=\r\n", eightBitLine("Line2=Caf\xc3\xa9 at 8\r\n")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.assignments.join(u' ').toStdString());
        // Written afresh for each row, so that one row's changes are not the starting point of the
        // next.
        writeBytes(path(), fixture());
        QByteArray expected = fixture();
        // Applies each line change to a clean fixture. Since replaced() insists on one match, a
        // row whose "before" text is wrong or ambiguous stops the test instead of giving a false
        // expectation.
        for (const auto &[before, after] : c.lines)
            expected = replaced(expected, before, after);
        const Result r = run(QStringList{"set", "--file", "Config.txt"} + c.assignments);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out + r.err, QByteArray());
        EXPECT_EQ(readBytes(path()), expected);
    }
}

TEST_F(SetTest, ValuesAlreadyThereWriteNothing)
{
    writeBytes(path(), fixture());
    // Access and modification time, both set far in the past, so that a write made during the test
    // would show as a later time.
    struct utimbuf old{1000000000, 1000000000}; // not const: mingw-w64's utime takes a plain pointer
    ASSERT_EQ(::utime(QFile::encodeName(path()).constData(), &old), 0);
    const Result r = run({"set", "--file", "Config.txt", "Rocket.Damage=100", "Rocket.RocketVelocity=650", "MISC.TimeHud=on"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The bytes alone could not tell a skipped write from a rewrite with the same content; the
    // time can. The three values are equal only as read: 650 is stored in quotes and TimeHud as 1.
    EXPECT_EQ(QFileInfo(path()).lastModified().toSecsSinceEpoch(), 1000000000);
    EXPECT_EQ(readBytes(path()), fixture());
}

TEST_F(SetTest, InvalidInputWritesNothing)
{
    // Each row must fail as a whole. In the last one Rocket.Damage=150 is valid, yet the two other
    // errors keep it from being written, and both are reported in the same run. Limits are tried
    // one past their end: 5 characters where 4 fit, 2048 bytes where 2047 can be read, choice 7
    // where 0 to 6 exist.
    struct Case
    {
        QStringList assignments;
        QList<QByteArray> errors; // one line each
    } cases[] = {
        {{"Rocket.Damage=12a"}, {"Rocket.Damage: \"12a\" is not a number"}},
        {{"Rocket.Damage=1.2."}, {"Rocket.Damage: \"1.2.\" is not a number"}},
        {{"Rocket.Damage=12345"}, {"Rocket.Damage: \"12345\" is longer than the 4 characters the field takes"}},
        {{"Grapple.EnableHook=maybe"}, {"Grapple.EnableHook: \"maybe\" is not one of 1, 0, yes"}},
        {{"Grapple.HookPathColor=7"}, {"Grapple.HookPathColor: \"7\" is not a choice: give 0 to 6"}},
        {{"MISC.Scoreboard=Purple"}, {"MISC.Scoreboard: \"Purple\" is not a choice"}},
        {{"MOTD.Line1=two\nlines"}, {"MOTD.Line1: a value cannot hold a line break"}},
        // Reading trims blanks, inside quotes too: no writing keeps them.
        {{"MOTD.Line1=  indented"}, {"MOTD.Line1: \"  indented\" would not read back as given. The value may not start or end with a blank."}},
        {{"MOTD.Line1=tab\there"}, {"MOTD.Line1: \"tab\there\" would not read back as given. The value may not contain a control character (0x09)."}},
        {{"MOTD.Line1=" + QString(2048, u'x')}, {"MOTD.Line1: the value is 2048 bytes long; the window reads at most 2047"}},
        {{"Rocket.Damage"}, {"'Rocket.Damage' is not SETTING=VALUE"}},
        {{"Rocket.Damage=1", "rocket.damage=2"}, {"Rocket.Damage is given more than once"}},
        {{"Rocket.Damage=150", "Rocket.Velocity=1", "Grapple.EnableHook=2"},
         {"unknown setting 'Rocket.Velocity'", "Grapple.EnableHook: \"2\" is not one of"}},
    };
    for (const Case &c : cases) {
        // Cut short because one row holds a value of 2048 characters, which would swamp the trace
        // of a failure.
        SCOPED_TRACE(c.assignments.join(u' ').left(80).toStdString());
        writeBytes(path(), fixture());
        const Result r = run(QStringList{"set", "--file", "Config.txt"} + c.assignments);
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, QByteArray());
        // Trimming removes the last line break, which would otherwise add an empty line to the
        // split and spoil the count.
        const QList<QByteArray> lines = r.err.trimmed().split('\n');
        // Has to stop the test rather than only record a failure, because the loop below uses the
        // same index for both lists.
        ASSERT_EQ(lines.size(), c.errors.size()) << r.err.toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith("forgebench: " + c.errors[i])) << lines[i].toStdString();
        EXPECT_EQ(readBytes(path()), fixture());
    }
}

TEST_F(SetTest, AFileThatCannotBeReadOrWrittenIsLeftAlone)
{
    // Missing: not created.
    expectOneError(run({"set", "--file", "Absent.txt", "Rocket.Damage=1"}), 2,
                   "cannot read Absent.txt: No such file or directory");
    // A file created by the failed command would turn a mistyped name into a new, nearly empty
    // Config.txt.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Absent.txt"))));

    // No write permission at all (refused even to root).
    writeBytes(path(), fixture());
    // The folder stays writable, and replacing a file by renaming another over it needs only that.
    // The refusal therefore has to come from the permissions of the file itself.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
    expectOneError(run({"set", "--file", "Config.txt", "Rocket.Damage=1"}), 2,
                   "Unable to write to Config.txt");
    EXPECT_EQ(readBytes(path()), fixture());

    // Not UTF-16 after its byte-order mark: an odd number of bytes.
    const QByteArray broken = QByteArray("\xFF\xFE", 2) + QByteArray("[\0R\0o\0c\0k\0e\0t\0]\0\n", 17);
    writeBytes(path(QStringLiteral("Wide.txt")), broken);
    expectOneError(run({"set", "--file", "Wide.txt", "Rocket.Damage=1"}), 2,
                   "cannot read Wide.txt: the file starts with a UTF-16 byte-order mark but is not valid UTF-16");
    EXPECT_EQ(readBytes(path(QStringLiteral("Wide.txt"))), broken);
}

TEST_F(SetTest, WritesTextInTheFilesOwnEncoding)
{
    // Returns a function that makes a new encoder for each call. An encoder writes the byte-order
    // mark only at the start of its output, so one kept between calls would leave it out of the
    // second file.
    const auto utf16 = [](QStringConverter::Encoding encoding) {
        return [encoding](const QByteArray &utf8) {
            return QByteArray(QStringEncoder(encoding, QStringConverter::Flag::WriteBom)(QString::fromUtf8(utf8)));
        };
    };
    // Latin-1 and Windows-1252 agree on é, the one character outside ASCII that the test adds, so
    // this conversion gives the bytes of either.
    const auto latin = [](const QByteArray &utf8) { return QString::fromUtf8(utf8).toLatin1(); };
    // Kept as UTF-8 and encoded separately for each row. One expectation thus serves all three
    // encodings, and the comparison covers the byte-order mark and the untouched lines too.
    const QByteArray expected = replaced(replaced(fixture(), "\nLine2=\r\n", "\nLine2=Caf\xc3\xa9\r\n"),
                                         "\nDamage=100\r\nRocket", "\nDamage=120\r\nRocket");
    const struct
    {
        const char *name;
        std::function<QByteArray(const QByteArray &)> encoded;
    } cases[] = {
        {"UTF-16 LE", utf16(QStringConverter::Utf16LE)},
        {"UTF-16 BE", utf16(QStringConverter::Utf16BE)},
        {"Windows-1252", latin}, // é is one byte there
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(), c.encoded(fixture() + "\xc3\xa9")); // one 8-bit byte makes a Windows-1252 file
        const Result r = run({"set", "--file", "Config.txt", "MOTD.Line2=Caf\xc3\xa9", "Rocket.Damage=120"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(readBytes(path()), c.encoded(expected + "\xc3\xa9"));
    }

    // A character the file's encoding lacks: nothing is written.
    const Result r = run({"set", "--file", "Config.txt", "MOTD.Line3=\xe6\x97\xa5\xe6\x9c\xac", "Rocket.Damage=7"});
    expectOneError(r, 64, "MOTD.Line3: \"\xe6\x97\xa5\xe6\x9c\xac\" cannot be written in the file's encoding (" + EightBit + ")");
    EXPECT_EQ(readBytes(path()), latin(expected + "\xc3\xa9"));
}

#ifdef Q_OS_LINUX
// Watches what happens to the file in its folder while three values are set. One rename onto
// Config.txt and no write into it means that a reader sees either the old file or the complete new
// one, never one with some of the values.
TEST_F(SetTest, SeveralValuesAreOneReplacementOfTheFile)
{
    writeBytes(path(), fixture());
    // Without blocking, the read below returns an error once the queue is empty, which ends the
    // loop. A blocking read would wait for an event that does not come.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The folder is watched rather than the file because a watch on a file follows the old inode
    // and would miss another one renamed into its place. It is added after the fixture is written,
    // so that write is not counted.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_MODIFY | IN_MOVED_TO), 0);
    const Result r = run({"set", "--file", "Config.txt", "Rocket.Damage=1", "Rocket.DamageRadius=2", "MOTD.Line2=x"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // From here on this name hides the function replaced() in this test.
    int replaced = 0, modified = 0;
    // Aligned because the bytes are read through a pointer to the event structure. One read can
    // return several events.
    alignas(struct inotify_event) char buffer[16384];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(p);
            // Other names in the folder are skipped, such as that of a temporary file written
            // before the rename. An event with a length of 0 carries no name to compare.
            if (event->len > 0 && std::strcmp(event->name, "Config.txt") == 0) {
                replaced += (event->mask & IN_MOVED_TO) != 0;
                modified += (event->mask & IN_MODIFY) != 0;
            }
            // Records vary in size: the fixed part is followed by a name field of event->len
            // bytes, padding included. Stepping by the fixed part alone would land inside the
            // name.
            p += sizeof(struct inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(modified, 0);
    const QByteArray bytes = readBytes(path());
    EXPECT_TRUE(bytes.contains("\nDamage=1\r\n") && bytes.contains("\nDamageRadius=2\r\n") && bytes.contains("\nLine2=x\r\n"));
}
#endif

// Each row spoils one thing in a file without problems and expects exactly one report line, or
// none where the change is allowed. Comparing the whole output also proves that the change sets
// off no second report.
TEST_F(CommandLineTest, CheckReportsWhatTheWindowWouldNotLoadAsStored)
{
    const QByteArray clean = example();
    const QByteArray long3000(3000, 'x');
    struct Case
    {
        QByteArray from, to; // the fixture's change
        QByteArray at;       // where the report's line (%1) starts
        // Holds "%1" where the line number goes, so the rows do not depend on how long the example
        // file is. Reports about a missing setting or the whole file have no such number, and
        // filling it in changes nothing there.
        QByteArray report;   // after "Config.txt"; empty when the file is clean
    } cases[] = {
        {"\nEnableHook=1\n", "\nEnableHook=yes\n", "EnableHook", ":%1: Grapple.EnableHook: holds \"yes\", which the window reads as False"},
        {"\nTimeHud=1\n", "\nTimeHud=\n", "TimeHud", ":%1: MISC.TimeHud: holds \"\", which the window reads as on"},
        {"\nHookPathColor=0\n", "\nHookPathColor=9\n", "HookPathColor", ":%1: Grapple.HookPathColor: holds 9, beyond the 7 choices: the window shows 6 Black Particles"},
        {"\nHookPathColor=0\n", "\nHookPathColor=red\n", "HookPathColor", ":%1: Grapple.HookPathColor: holds \"red\", which is not a choice number: the window makes no choice"},
        {"\nScoreboard=0\n", "\nScoreboard=-4\n", "Scoreboard", ":%1: MISC.Scoreboard: holds -4, which the window reads as no choice"},
        {"\nDamage=100\n", "\nDamage=12345\n", "Damage=12345", ":%1: Rocket.Damage: holds \"12345\", longer than the 4 characters its field takes: the window shows it whole, but an operator can only shorten it"},
        {"\nMaxClientRate=25000\n", "\nMaxClientRate=25k\n", "MaxClientRate", ":%1: MISC.MaxClientRate: holds \"25k\": a number field takes only the digits 0 to 9 and \".\""},
        {"\nBanDirectory=" + native("ravelin/bans") + "\n", "\nBanDirectory=ravelin/bans/\n", "BanDirectory",
         ":%1: MISC.BanDirectory: holds \"ravelin/bans/\", which the window shows as \"" + native("ravelin/bans") + "\""},
        {"\nLine6=Be fair, have fun.\n", "\nLine6=" + long3000 + "\n", "Line6", ":%1: MOTD.Line6: is 3000 bytes long: the window reads only the first 2047"},
        {"\nDamage=100\n", "\n", "", ": Rocket.Damage: missing: the window shows an empty field"},
        {"\nChaseKeepScore=1\n", "\n", "", ": MISC.ChaseKeepScore: missing: the window shows False"},
        {"\nRocketVelocity=650\n", "\nRocketVelocity=650\ndamage=7\n", "damage=7", ":%1: Rocket.Damage: a second key of this name in [Rocket], which the window ignores"},
        {"\n[MapRotation]\n", "\n[rocket]\nDamage=7\n[MapRotation]\n", "[rocket]", ":%1: [rocket]: a second section of this name, which the window ignores"},
        {"\nLine2=\n", "\nLine2=caf\xe9\n", "", ""}, // 8-bit text alone is fine
        {"\nLine2=\nLine3=*Grappling hook enabled\n", "\nLine2=caf\xe9\nLine3=*Grappling hook enabled \xc3\xa9\n", "",
         ": the file mixes UTF-8 (line 7) with another 8-bit encoding (line 6): the window reads it all as " + EightBit},
        {"\nMaxClientRate=25000\n", "\nMaxClientRate=2.5.0\n", "MaxClientRate", ":%1: MISC.MaxClientRate: holds \"2.5.0\", which is not a number"},
        // Names near a known one; others are the game's own.
        {"\nRocketVelocity=650\n", "\nRocketVelocity=650\nDamageRadus=7\nSplash=1\n", "DamageRadus",
         ":%1: Rocket.DamageRadus: a key the window does not know; did you mean Rocket.DamageRadius?"},
        {"\n[MapRotation]\n", "\n[Grenad]\nDamage=1\n[MapRotation]\n", "[Grenad]", ":%1: [Grenad]: a section the window does not know; did you mean [Grenade]?"},
        // Repeats in sections the window does not read are not its business.
        {"\n[MapRotation]\n", "\n[MapRotation]\nMap1=a\nmap1=b\n[MapRotation]\n", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to.left(60).toStdString());
        const QByteArray bytes = replaced(clean, c.from, c.to);
        writeBytes(path(), bytes);
        const Result r = run({"check", "--file", "Config.txt"});
        EXPECT_EQ(r.err, QByteArray());
        if (c.report.isEmpty()) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "Config.txt: no problems found\n");
            continue;
        }
        QByteArray report = c.report;
        // The added "\n" makes the text match only at the start of a line, and because lineOf()
        // then gives the line before, 1 is added. A key that occurs in several sections is told
        // apart by its value, as in Damage=12345, since the first match is the one counted.
        report.replace("%1", QByteArray::number(lineOf(bytes, "\n" + c.at) + 1));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Config.txt" + report + "\n");
    }

    // A byte-order mark promises UTF-8.
    writeBytes(path(), "\xEF\xBB\xBF" + replaced(clean, "\nLine2=\n", "\nLine2=caf\xe9\n"));
    Result r = run({"check", "--file", "Config.txt", "--json"});
    EXPECT_EQ(r.status, 1);
    // The problem belongs to the file as a whole, so "line" and "setting" are null although the
    // message names the line.
    EXPECT_EQ(r.out, "[\n  {\"file\":\"Config.txt\",\"line\":null,\"message\":\"the file starts with a UTF-8 byte-order "
                     "mark but is not valid UTF-8 (line 6)\",\"problem\":\"encoding\",\"setting\":null}\n]\n");

    // Problems come in the order of their lines, missing settings last.
    QByteArray bytes = replaced(clean, "\nDamage=100\n", "\n");
    bytes = replaced(bytes, "\nEnableHook=1\n", "\nEnableHook=on\n");
    bytes = replaced(bytes, "\nLine1=Welcome to the Ravelin server!\n", "\n");
    writeBytes(path(), bytes);
    r = run({"check", "--file", "Config.txt"});
    EXPECT_EQ(r.status, 1);
    // The number is taken from the final bytes, after the two lines were removed, because that is
    // the file the program reads. The text has no leading "\n" here, so nothing is added.
    EXPECT_EQ(r.out, "Config.txt:" + QByteArray::number(lineOf(bytes, "EnableHook=on")) +
                         ": Grapple.EnableHook: holds \"on\", which the window reads as False\n"
                     "Config.txt: MOTD.Line1: missing: the window shows an empty field\n"
                     "Config.txt: Rocket.Damage: missing: the window shows an empty field\n");

    // Kinds left out.
    r = run({"check", "--file", "Config.txt", "--ignore", "missing", "--ignore=flag-value"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Config.txt: no problems found\n");

    writeBytes(path(), clean);
    r = run({"check", "--file", "Config.txt", "--json"});
    EXPECT_EQ(r.status, 0);
    // A file without problems still gives a valid, empty array, so a program reading the JSON
    // needs no special case for empty output.
    EXPECT_EQ(r.out, "[]\n");
}

TEST_F(CommandLineTest, ReadsUtf16FilesAndReportsOnlyBrokenOnes)
{
    const auto wide = [](const QByteArray &utf8) {
        return QByteArray(QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)(QString::fromUtf8(utf8)));
    };
    const QByteArray bytes = replaced(replaced(example(), "\nEnableHook=1\n", "\nEnableHook=yes\n"), "\nLine2=\n",
                                      "\nLine2=Caf\xc3\xa9\n");
    // The same text in UTF-8. The comparison further down must find no difference, which shows
    // that settings are compared as text and not by their bytes.
    writeBytes(path(QStringLiteral("Narrow.txt")), bytes);
    writeBytes(path(), wide(bytes));

    Result r = run({"check", "--file", "Config.txt"});
    EXPECT_EQ(r.status, 1);
    // The line is counted in the UTF-8 bytes and still holds for the UTF-16 file, since both have
    // the same lines.
    EXPECT_EQ(r.out, "Config.txt:" + QByteArray::number(lineOf(bytes, "EnableHook=yes")) +
                         ": Grapple.EnableHook: holds \"yes\", which the window reads as False\n");
    r = run({"get", "--file", "Config.txt", "MOTD.Line2"});
    EXPECT_EQ(r.out, "Caf\xc3\xa9\n");
    r = run({"diff", "Config.txt", "Narrow.txt"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();

    // Cut inside a surrogate pair: the window cannot load it at all.
    writeBytes(path(), wide(bytes) + "\xD8\x3D");
    r = run({"check", "--file", "Config.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Config.txt: the file starts with a UTF-16 byte-order mark but is not valid UTF-16: it ends inside "
                     "a surrogate pair\n");
    // check treats the broken file as a finding, with status 1 and a report on standard output.
    // Commands that need the values cannot go on and fail with status 2 and an error.
    for (const QStringList &command : {QStringList{"list"}, QStringList{"get", "Rocket.Damage"}}) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        expectOneError(run(command + QStringList{"--file", "Config.txt"}), 2,
                       "cannot read Config.txt: the file starts with a UTF-16 byte-order mark but is not valid UTF-16");
    }
}

// Six lines are changed but five differences expected: BanDirectory gains a slash at its end,
// which reading takes off again, so both files load the same.
TEST_F(CommandLineTest, DiffListsTheSettingsThatDiffer)
{
    writeBytes(path(QStringLiteral("A.txt")), example());
    QByteArray b = replaced(example(), "\nDamage=100\n", "\nDamage=150\n");
    b = replaced(b, "\nEnableHook=1\n", "\nEnableHook=0\n");
    b = replaced(b, "\nLine2=\n", "\nLine2=Hi there\n");
    b = replaced(b, "\nFastRocketFire=0\n", "\n");
    b = replaced(b, "\nHookPathColor=0\n", "\nHookPathColor=3\n");
    b = replaced(b, "\nBanDirectory=" + native("ravelin/bans") + "\n", "\nBanDirectory=ravelin/bans/\n"); // loads the same
    writeBytes(path(QStringLiteral("B.txt")), b);

    Result r = run({"diff", "A.txt", "B.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, QByteArray());
    // The rows follow the order of the settings, not that of the replacements above. A missing
    // setting is shown as such even though FastRocketFire=0 in the other file reads as No, so
    // absence is not mistaken for a value.
    EXPECT_EQ(r.out,
              "MOTD.Line2:             \"\"                 ->  \"Hi there\"        [default -]    (Message of the Day: Line 2)\n"
              "Rocket.Damage:          100                ->  150               [default 100]  (Weapon Settings: Rocket: Damage)\n"
              "Rocket.FastRocketFire:  No                 ->  (missing)         [default -]    (Weapon Settings: Rocket: Fast Rocket Fire)\n"
              "Grapple.EnableHook:     True               ->  False             [default -]    (Misc Settings: Grappling Enabled)\n"
              "Grapple.HookPathColor:  0 Red Blood Trail  ->  3 Blue Particles  [default -]    (Misc Settings: Hook Path Color)\n");

    r = run({"diff", "B.txt", "A.txt", "--json"});
    EXPECT_EQ(r.status, 1);
    const QJsonArray all = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(all.size(), 5);
    // The files are given the other way round here, so "a" is the one without the key and holds
    // null, while "b" holds No. The third entry, index 2, follows MOTD.Line2 and Rocket.Damage.
    EXPECT_EQ(all[2].toObject(), QJsonDocument::fromJson(R"({"setting":"Rocket.FastRocketFire","page":"Weapon Settings",
        "label":"Rocket: Fast Rocket Fire","kind":"yes/no","a":null,"b":"No","default":null})").object());

    r = run({"diff", "A.txt", "A.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, QByteArray());
}

// Loads the completion script into a real bash, sets the variables bash would set for a half-typed
// line, calls the function and compares what it offers.
TEST_F(CommandLineTest, BashCompletionOffersCommandsOptionsAndSettings)
{
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        GTEST_SKIP() << "no bash";
    // The content does not matter: the file is there for its name, which the last row completes
    // from "Alp".
    writeBytes(path(QStringLiteral("Alpha.txt")), "");
    struct Case
    {
        QStringList words; // the last is the word being completed
        // The offers joined by single blanks, in order. A blank inside one offer is escaped with a
        // backslash, which keeps Blue Particles together as one word on the command line.
        QByteArray offered;
    } cases[] = {
        {{"forgebench", "ch"}, "check"},
        {{"forgebench", "get", "rocket.dam"}, "Rocket.Damage Rocket.DamageRadius"},
        {{"forgebench", "set", "MOTD.Line1"}, "MOTD.Line1= MOTD.Line10= MOTD.Line11= MOTD.Line12= MOTD.Line13= "
                                              "MOTD.Line14= MOTD.Line15= MOTD.Line16="},
        // Values after '=', which bash makes a word of its own.
        {{"forgebench", "set", "Rocket.Damage", "=", ""}, "100"},
        {{"forgebench", "set", "Grapple.EnableHook", "=", "o"}, "on off"},
        {{"forgebench", "set", "Grapple.HookPathColor", "=", "blue"}, "Blue\\ Particles"},
        {{"forgebench", "set", "MOTD.Line1", "=", ""}, ""},
        {{"forgebench", "-f", "Alpha.txt", "se"}, "set"},
        {{"forgebench", "check", "--ignore", "mis"}, "missing"},
        {{"forgebench", "check", "--"}, "--file --json --ignore --help"},
        {{"forgebench", "list", "--file", "Alp"}, "Alpha.txt"},
    };
    // The first argument is the script to load and the rest are the words of the line. COMP_CWORD
    // is the index, from 0, of the last word: for forgebench and ch there are three arguments in
    // all, so 3 - 2 gives 1.
    const QString script = QStringLiteral("source \"$1\"; COMP_WORDS=(\"${@:2}\"); COMP_CWORD=$(($# - 2));"
                                          "_forgebench forgebench; echo \"${COMPREPLY[*]}\"");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The folder of the built program goes first, so that a plain "forgebench" run from the
        // shell finds this build before any installed one.
        env.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(FORGEBENCH_PROGRAM)).absolutePath() + u':' +
                                               env.value(QStringLiteral("PATH")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        bash.setProcessEnvironment(env);
        bash.setWorkingDirectory(dir.path());
        // The second "bash" becomes $0 of the commands given with -c. Without it the script's path
        // would take that place and every argument would move down by one.
        bash.start(QStringLiteral("bash"), QStringList{"-c", script, "bash",
                                                       sourcePath(QStringLiteral("packaging/forgebench.bash-completion"))} +
                                               c.words);
        ASSERT_TRUE(bash.waitForFinished(30000));
        EXPECT_EQ(bash.readAllStandardOutput(), c.offered + "\n");
        EXPECT_EQ(bash.readAllStandardError(), QByteArray());
    }
}

// Two files with different values tell the sources apart: 150 means standard input or Config.txt,
// which hold the same bytes, and 100 means B.txt.
TEST_F(CommandLineTest, ReadsStandardInputPipesAndTheNamedDefault)
{
    const QByteArray bytes = replaced(example(), "\nDamage=100\n", "\nDamage=150\n");
    writeBytes(path(), bytes);
    writeBytes(path(QStringLiteral("B.txt")), example());
    struct Case
    {
        QStringList arguments;
        int status;
        QByteArray out; // what standard output starts with
    } cases[] = {
        {{"get", "Rocket.Damage", "--file", "-"}, 0, "150\n"},
        {{"--file", "-", "list", "--format=pairs"}, 0, "MOTD.Line1=Welcome to the Ravelin server!\nMOTD.Line2=\n"},
        {{"check", "-f", "-", "--ignore", "missing"}, 0, "standard input: no problems found\n"},
        {{"diff", "-", "B.txt"}, 1, "Rocket.Damage:  150  ->  100  [default 100]  (Weapon Settings: Rocket: Damage)\n"},
#ifndef Q_OS_WIN
        {{"get", "Rocket.Damage", "--file", "/dev/stdin"}, 0, "150\n"},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Result r = run(c.arguments, bytes);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        // Only the beginning is compared, because list goes on with all the other settings.
        EXPECT_TRUE(r.out.startsWith(c.out)) << r.out.left(300).toStdString();
        EXPECT_EQ(r.err, QByteArray());
    }

#ifndef Q_OS_WIN
    // A pipe named by a path, as bash's <(...) gives.
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    shell.setProcessEnvironment(env);
    shell.setWorkingDirectory(dir.path());
    // The program's path is passed as $0 and quoted in the command, so a blank in it does no harm.
    // The substitution gives the program a path to a pipe, which can be read only once and not
    // rewound.
    shell.start(QStringLiteral("bash"), {"-c", "\"$0\" get Rocket.Damage --file <(cat Config.txt)", QStringLiteral(FORGEBENCH_PROGRAM)});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.readAllStandardOutput(), "150\n");

    // An argument that is not UTF-8 is refused, not turned into U+FFFD.
    shell.start(QStringLiteral("bash"), {"-c", "LC_ALL=C.UTF-8 \"$0\" get \"$(printf 'Rocket.\\377')\" --file Config.txt", QStringLiteral(FORGEBENCH_PROGRAM)});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 64);
    EXPECT_TRUE(shell.readAllStandardError().startsWith("forgebench: argument 2 is not valid text in the locale's encoding"));
#endif

    // set --file - is a filter: the new text on standard output, nothing written.
    rawOutput = true;
    Result r = run({"set", "--file", "-", "Rocket.Damage=120", "--verbose"}, bytes);
    rawOutput = false;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, replaced(bytes, "\nDamage=150\n", "\nDamage=120\n"));
    // The report goes to standard error, so that standard output holds nothing but the new text
    // and can be sent straight into a file or another program.
    EXPECT_EQ(r.err, "forgebench: standard input: changed\n");
    EXPECT_EQ(readBytes(path()), bytes);

    // FORGEBENCH_FILE names the default file, before the remembered one;
    // `use` remembers one and `where` says which one the commands take.
    remember(path(QStringLiteral("B.txt")));
    environment.insert(QStringLiteral("FORGEBENCH_FILE"), path());
    r = run({"get", "Rocket.Damage"});
    EXPECT_EQ(r.out, "150\n");
    EXPECT_EQ(run({"where"}).out, native(path().toUtf8()) + "\n");
    environment.clear();
    EXPECT_EQ(run({"get", "Rocket.Damage"}).out, "100\n");
    r = run({"use", "Config.txt"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out + r.err, QByteArray());
    // "use" was given a bare name, yet the full path comes back. A relative name would mean
    // another file as soon as a command was run from a different folder.
    EXPECT_EQ(run({"where"}).out, native(QFileInfo(path()).absoluteFilePath().toUtf8()) + "\n");
    EXPECT_EQ(run({"get", "Rocket.Damage"}).out, "150\n");
}

TEST_F(SetTest, DryRunReportsAndReadsPairs)
{
    writeBytes(path(), fixture());
    // A dry run prints the diff it would write and writes nothing.
    Result r = run({"set", "--dry-run", "--file", "Config.txt", "Rocket.Damage=120", "MOTD.Line2=Hi"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Two hunks of three lines of context, in the file's own line endings.
    const int line2 = lineOf(fixture(), "\nLine2=") + 1, damage = lineOf(fixture(), "\nDamage=100\r\nRocket") + 1;
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("--- Config.txt\n+++ Config.txt\n@@ -%1,7 +%1,7 @@\n \r\n [MOTD]\r\n Line1=Welcome to the Ravelin server!\r\n"
                                                "-Line2=\r\n+Line2=Hi\r\n Line3=*Grappling hook enabled\r\n")
                                     .arg(line2 - 3)
                                     .toUtf8()))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n@@ -%1,7 +%1,7 @@\n").arg(damage - 3).toUtf8())) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\n-Damage=100\r\n+Damage=120\r\n")) << r.out.toStdString();
    EXPECT_EQ(readBytes(path()), fixture());

    // The report: on standard error with --verbose, in JSON with --json.
    r = run({"set", "--file", "Config.txt", "Rocket.Damage=100", "--verbose"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "forgebench: Config.txt: unchanged\n");
    r = run({"set", "--json", "--file", "Config.txt", "Rocket.Damage=100", "MOTD.Line2=Hi"});
    EXPECT_EQ(r.status, 0);
    // Compared as parsed objects, so spacing and the order of the keys do not matter. "changed"
    // for the file is true as soon as one setting changed, though Rocket.Damage already held the
    // value given.
    EXPECT_EQ(QJsonDocument::fromJson(r.out).object(), QJsonDocument::fromJson(R"({"file":"Config.txt","changed":true,"written":true,
        "settings":[{"setting":"Rocket.Damage","changed":false},{"setting":"MOTD.Line2","changed":true}]})").object());

    // list --format=pairs is what set --from reads; reset writes defaults.
    const QByteArray pairs = run({"list", "--format=pairs", "--file", "Config.txt"}).out;
    EXPECT_TRUE(pairs.contains("\nMOTD.Line2=Hi\n")) << pairs.toStdString();
    writeBytes(path(QStringLiteral("Other.txt")), fixture());
    // Keeps the listing only up to MOTD.Line2. The cut falls before the line break, so one is
    // added back, and the comment and the blank line in front must be skipped by the reader.
    writeBytes(path(QStringLiteral("pairs.txt")), "# a comment\n\n" + pairs.left(pairs.indexOf("\nMOTD.Line3")) + "\n");
    r = run({"set", "--from", "pairs.txt", "--file", "Other.txt", "--verbose"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readBytes(path(QStringLiteral("Other.txt"))), replaced(fixture(), "\nLine2=\r\n", "\nLine2=Hi\r\n"));
    // The first line is valid and would empty Line2, the second is not a number. Line2 still holds
    // Hi afterwards, so the lines from standard input are taken all together or not at all.
    r = run({"set", "--from", "-", "--file", "Other.txt"}, "MOTD.Line2=\nRocket.Damage=1.2.3\n");
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(readBytes(path(QStringLiteral("Other.txt"))), replaced(fixture(), "\nLine2=\r\n", "\nLine2=Hi\r\n"));

    // Starts from a value other than the default. Writing 100 back gives the fixture byte for
    // byte, so reset, too, leaves every other line alone.
    writeBytes(path(), replaced(fixture(), "\nDamage=100\r\nRocket", "\nDamage=5\r\nRocket"));
    r = run({"reset", "rocket.damage", "--file", "Config.txt"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readBytes(path()), fixture());
}

// Uses the other commands to judge the new file: check finds nothing missing or misread in it, and
// the comparison with the defaults finds no difference.
TEST_F(CommandLineTest, InitWritesEveryDefaultAndDiffComparesWithThem)
{
    Result r = run({"init", "New.txt"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    r = run({"check", "--file", "New.txt"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    r = run({"diff", "--defaults", "New.txt"});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_EQ(run({"get", "--file", "New.txt", "Rocket.Damage", "Grapple.HookTime"}).out, "100\n4\n");

    // One value changed and one line removed give two rows: a setting that is absent counts as
    // different from its default, though the window would have no value to show for it.
    writeBytes(path(), replaced(replaced(example(), "\nDamage=100\n", "\nDamage=150\n"), "\nHookTime=4\n", "\n"));
    r = run({"diff", "--defaults", "--file", "Config.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Rocket.Damage:     150        (default 100)  (Weapon Settings: Rocket: Damage)\n"
                     "Grapple.HookTime:  (missing)  (default 4)    (Misc Settings: Hook Time)\n");
}

#ifndef Q_OS_WIN
// Without a command the headless program becomes the window program beside
// it, on a desktop; without a display or a window program it says how to run
// commands.
TEST_F(CommandLineTest, NoCommandStartsTheWindowOnlyOnADesktop)
{
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString program = bin + QStringLiteral("/forgebench");
    // The program looks for the window program in the folder of its own executable, so a copy in a
    // folder of its own lets the test decide what stands beside it. A symbolic link would not do,
    // because /proc/self/exe leads to the real file.
    ASSERT_TRUE(QFile::copy(QStringLiteral(FORGEBENCH_PROGRAM), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));

    Result r = run({}, {}, program);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_TRUE(r.err.startsWith("forgebench: no display for the window")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Usage: forgebench COMMAND")) << r.err.toStdString();

    // Any text that is not empty counts as a display; no server is contacted, because the script
    // written below opens no window.
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
    // The window's own options are not a command, so the program still tries to start the window
    // and gets as far as looking for it.
    r = run({"-style", "fusion"}, {}, program);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith("forgebench: the window program (forgebench-gui) is not installed")) << r.err.toStdString();

    // A stand-in window program that shows what it was given.
    writeBytes(bin + QStringLiteral("/forgebench-gui"), "#!/bin/sh\necho \"$0 $* $DISPLAY\"\nexit 7\n");
    // Without permission to execute it the file would be reported as not installed, exactly as if
    // it were absent.
    ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/forgebench-gui"), QFile::ReadOwner | QFile::ExeOwner));
    r = run({"-style", "fusion"}, {}, program);
    // The process is replaced, not given a child, so the exit status seen here is the script's own
    // 7. The line it prints shows that the arguments and the environment went over unchanged, with
    // its own path as the program name.
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, (bin + QStringLiteral("/forgebench-gui -style fusion :99\n")).toUtf8());

    // A command never needs the window.
    r = run({"--version"}, {}, program);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "forgebench " FORGEBENCH_VERSION "\n");
}
#endif

} // namespace
