// Config.txt files no editor would write, and disks and folders that fail:
// loading shows what can be read, a save rewrites nothing but the lines it
// targets, and a save that cannot be done leaves the old file as it was.

#include "FakeControls.h"
#include "TestFiles.h"
#include "os/AppError.h"
#include "os/ConfigLocationStore.h"
#include "format/IniDocument.h"
#include "settings/Catalogue.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include "ChildCheck.h"
#include <csignal>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#endif

using namespace forge;
using forge::test::FakeControls;
using forge::test::readBytes;
using forge::test::writeBytes;
#ifdef Q_OS_UNIX
using namespace forge::test;
#endif

namespace {

// ---------------------------------------------------------------------------
// What a save may change.

QByteArray lower(const QByteArray &v)
{
    return v.toLower();
}

// The catalogue's keys as "section\nkey" and its sections, in lower case.
struct KnownNames
{
    QSet<QByteArray> keys;
    QSet<QByteArray> sections;
};

const KnownNames &knownNames()
{
    static const KnownNames names = [] {
        KnownNames n;
        const auto add = [&n](const QByteArray &section, const QByteArray &key) {
            n.sections.insert(lower(section));
            n.keys.insert(lower(section) + '\n' + lower(key));
        };
        for (int row = 1; row <= MotdLineCount; ++row)
            add(MotdSection, "Line" + QByteArray::number(row));
        for (const CatalogueRow &row : catalogue())
            add(row.section, row.key);
        return n;
    }();
    return names;
}

// A file split the way Config.txt is read, with the lines a save is allowed to
// write taken out: the first line of each catalogue key in the first section
// of its name. What is left must survive any save byte for byte.
struct Untouched
{
    QByteArray bytes;                // every other line, with its line ending
    QHash<QByteArray, int> keyLines; // catalogue key -> its lines in that section
    QSet<QByteArray> sections;       // every section name, lower case
};

Untouched untouchedPart(const QByteArray &text)
{
    Untouched result;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    if (text.startsWith("\xEF\xBB\xBF")) {
        result.bytes = text.first(3);
        pos = 3;
    }
    QByteArray section;
    bool firstOfItsName = false;
    QSet<QByteArray> keysSeen;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && text[end] != '\r' && text[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < size && text[next] == '\r')
            ++next;
        if (next < size && text[next] == '\n' && (next == end || next == end + 1))
            ++next;
        const QByteArray content = text.sliced(pos, end - pos);
        const QByteArrayView line = QByteArrayView(text).sliced(pos, next - pos);
        pos = next;

        const QByteArray trimmed = content.trimmed();
        const qsizetype close = trimmed.lastIndexOf(']');
        if (trimmed.startsWith('[') && close > 0) {
            section = lower(trimmed.sliced(1, close - 1).trimmed());
            firstOfItsName = !result.sections.contains(section);
            result.sections.insert(section);
            keysSeen.clear();
            result.bytes += line;
            continue;
        }
        const qsizetype equals = content.indexOf('=');
        const QByteArray key = equals < 0 ? QByteArray() : lower(content.first(equals).trimmed());
        const QByteArray known = section + '\n' + key;
        if (firstOfItsName && !trimmed.startsWith(';') && !key.isEmpty() && knownNames().keys.contains(known)) {
            ++result.keyLines[known];
            if (!keysSeen.contains(key)) {
                keysSeen.insert(key);
                continue;
            }
        }
        result.bytes += line;
    }
    return result;
}

std::string where(const QByteArray &a, const QByteArray &b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const auto around = [i](const QByteArray &v) {
        return v.mid(std::max<qsizetype>(0, i - 40), 80).toHex(' ').toStdString();
    };
    return "first difference at byte " + std::to_string(i) + "\n before: " + around(a) + "\n after:  " + around(b);
}

// A load-then-save may only rewrite the catalogue's key lines, add the keys
// the file lacks (each once, none twice) and add, at the end, headers of the
// catalogue's sections the file lacks.
void expectOnlyKeyLinesWritten(const QByteArray &before, const QByteArray &after)
{
    const Untouched a = untouchedPart(before);
    const Untouched b = untouchedPart(after);
    ASSERT_TRUE(b.bytes.startsWith(a.bytes)) << where(a.bytes, b.bytes);
    QByteArray tail = b.bytes.sliced(a.bytes.size());
    // A last line without a line ending gets one when something follows it.
    if (!a.bytes.isEmpty() && !a.bytes.endsWith('\n') && !a.bytes.endsWith('\r')) {
        if (tail.startsWith("\r\n"))
            tail.remove(0, 2);
        else if (tail.startsWith('\n') || tail.startsWith('\r'))
            tail.remove(0, 1);
    }
    QSet<QByteArray> added;
    for (QByteArray header : tail.replace("\r\n", "\n").replace('\r', '\n').split('\n')) {
        if (header.isEmpty())
            continue;
        ASSERT_TRUE(header.startsWith('[') && header.endsWith(']')) << "line added: " << header.left(200).toStdString();
        const QByteArray name = lower(header.sliced(1, header.size() - 2));
        EXPECT_TRUE(knownNames().sections.contains(name)) << "section added: " << name.toStdString();
        EXPECT_FALSE(a.sections.contains(name)) << "section added twice: " << name.toStdString();
        EXPECT_FALSE(added.contains(name)) << "section added twice: " << name.toStdString();
        added.insert(name);
    }
    for (const QByteArray &key : knownNames().keys) {
        EXPECT_EQ(b.keyLines.value(key), std::max(1, a.keyLines.value(key)))
            << "lines of " << QByteArray(key).replace('\n', '/').toStdString();
    }
}

// ---------------------------------------------------------------------------
// Bounds.

#ifdef Q_OS_UNIX
// A case that hangs ends the test program with its name instead of stalling
// the suite until the harness kills it.
class Deadline
{
public:
    Deadline(const char *what, unsigned seconds)
    {
        s_what = what;
        std::signal(SIGALRM, &expired);
        ::alarm(seconds);
    }
    ~Deadline() { ::alarm(0); }

private:
    static void expired(int)
    {
        static const char prefix[] = "\nhung: ";
        (void)!::write(2, prefix, sizeof prefix - 1);
        (void)!::write(2, s_what, std::strlen(s_what));
        (void)!::write(2, "\n", 1);
        ::_exit(3);
    }
    static inline const char *s_what = "";
};
#else
// No alarm signal here: a watchdog thread does the same.
class Deadline
{
public:
    Deadline(const char *what, unsigned seconds)
        : m_watchdog([this, what, seconds] {
              std::unique_lock lock(m_mutex);
              if (!m_ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_over; })) {
                  std::fprintf(stderr, "\nhung: %s\n", what);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~Deadline()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_ended.notify_one();
        m_watchdog.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_over = false;
    std::thread m_watchdog; // last: starts once the members it waits on exist
};
#endif

// Generous enough for a sanitizer build on a busy machine; a hang is the fault.
constexpr unsigned CaseSeconds = 120;

// A literal with its NUL bytes.
template <std::size_t N>
QByteArray raw(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

QString shown(const FakeControls &controls, const QString &control)
{
    if (control.startsWith(QLatin1String("MOTD")))
        return controls.motd.value(control.sliced(4).toInt() - 1);
    return controls.text(control);
}

// The first sentence of a failed save's message; the reason follows it.
QString unableToWrite(const QString &path)
{
    return QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(path) + QStringLiteral(".\n");
}

QString loadError(std::unique_ptr<SettingsFile> &file, const QString &path, FakeControls &controls)
{
    try {
        loadSettings(file, path, controls);
    } catch (const AppError &error) {
        return error.message();
    }
    return QStringLiteral("(loaded)");
}

QString saveError(std::unique_ptr<SettingsFile> &file, const QString &path, const FakeControls &controls)
{
    try {
        saveSettings(file, path, controls);
    } catch (const AppError &error) {
        return error.message();
    }
    return QStringLiteral("(saved)");
}

class HostileFilesTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("Config.txt")) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// ---------------------------------------------------------------------------
// Hostile content.

TEST_F(HostileFilesTest, HostileContentLoadsWhatCanBeReadAndSavesOnlyKeyLines)
{
    // The big cases are built on a file that already holds every key at its
    // saved form: its save has nothing to write, so it must leave every byte.
    const QByteArray complete = forge::test::exampleConfig();
    ASSERT_TRUE(complete.contains("\n[Rocket]\r\nDamageRadius=120\r\n") && complete.contains("\nHookTime=4\r\n"));
    const QByteArray tenMegabytes(10 * 1024 * 1024, 'x');
    const QByteArray longValue = QByteArray(2047, '7') + "89";
    const QByteArray longMessage(3000, 'm');

    QByteArray manySections = complete;
    for (int i = 0; i < 100000; ++i)
        manySections += "[S" + QByteArray::number(i) + "]\nk=v\n";

    QByteArray noise(256 * 1024, '\0');
    std::mt19937 random(20240601u);
    for (char &c : noise)
        c = char(random() & 0xff);

    struct Case
    {
        const char *name;
        QByteArray content;
        std::vector<std::pair<QString, QString>> shows; // control (or MOTD<n>) -> text
        std::vector<std::pair<QByteArray, QByteArray>> keeps; // "Section/Key" -> whole value after saving
        bool unchanged = false; // nothing to write: the same bytes after saving
    };
    const Case cases[] = {
        {"NUL bytes inside lines",
         raw("[Rocket]\nDam\0age=1\nDamage=12\0 3\n\0\0\0\n[Gre\0nade]\nDamage=7\n[Grenade]\nDamage=8\n"
             "[MISC]\nTimeHud=0\0\n"),
         {{"meRocketDamage", QStringLiteral("12") + QChar(0) + QStringLiteral(" 3")}, {"meGrenadeDamage", "8"}},
         {{"Rocket/Damage", QByteArray("12\0 3", 5)}, {"Grenade/Damage", "8"}}},
        {"byte-order mark before the first section",
         "\xEF\xBB\xBF[Rocket]\r\nDamage=90\r\n[MOTD]\r\nLine1=hi\r\n",
         {{"meRocketDamage", "90"}, {"MOTD1", "hi"}},
         {{"Rocket/Damage", "90"}}},
        {"byte-order mark before a complete file", "\xEF\xBB\xBF" + complete, {{"meRocketDamage", "100"}}, {}, true},
        {"10 MB line before the sections", tenMegabytes + "\n" + complete, {{"meRocketDamage", "100"}}, {}, true},
        {"10 MB line inside a known section",
         QByteArray(complete).replace("\n[Rocket]\r\n", "\n[Rocket]\r\n" + tenMegabytes + "\r\n"),
         {{"meRocketDamageRadius", "120"}, {"meRocketDamage", "100"}},
         {},
         true},
        {"10 MB value of a known key",
         QByteArray(complete).replace("\nHookTime=4\r\n", "\nHookTime=" + tenMegabytes + "\r\n"),
         {{"meHookTime", QString(MaxValueLength, u'x')}, {"meHookSpeed", "1900"}},
         {{"Grapple/HookTime", tenMegabytes}},
         true},
        {"10 MB line after the sections, without a final line ending",
         complete + "[Custom]\n" + tenMegabytes,
         {{"meRocketDamage", "100"}},
         {},
         true},
        {"values longer than 2047 bytes",
         "[MOTD]\nLine1=" + longMessage + "\n[Rocket]\nDamage=" + longValue + "\n",
         {{"MOTD1", QString(MaxValueLength, u'm')}, {"meRocketDamage", QString(MaxValueLength, u'7')}},
         {{"MOTD/Line1", longMessage}, {"Rocket/Damage", longValue}}},
        {"100,000 sections", manySections, {{"meRocketDamage", "100"}}, {}, true},
        {"100,000 sections before the known ones", QByteArray(manySections).remove(0, complete.size()) + "[Rocket]\nDamage=3\n",
         {{"meRocketDamage", "3"}},
         {{"Rocket/Damage", "3"}}},
        {"lines of only '=', '[' or ']'",
         "=\n[\n]\n[Rocket]\n=\n[\n]\n==\nDamage=4\n[=]\nDamage=9\n",
         {{"meRocketDamage", "4"}},
         {{"Rocket/Damage", "4"}}},
        {"section lines with blanks or text around the brackets",
         "  [ Rocket ]  \nDamage=1\n[Grenade] trailing text\nDamage=2\nnote [MISC]\nTimeHud=0\n"
         "\t[GrenadeLauncher]; comment\nDamage=3\n",
         {{"meRocketDamage", "1"}, {"meGrenadeDamage", "2"}, {"meGrenadeLaunchDamage", "3"}},
         {{"Grenade/TimeHud", "0"}}},
        {"CR-only line endings",
         "; settings\r[Rocket]\rDamage=6\r[MOTD]\rLine2=hello\r",
         {{"meRocketDamage", "6"}, {"MOTD2", "hello"}},
         {}},
        {"binary noise", noise + "\n[Rocket]\nDamage=42\n", {{"meRocketDamage", "42"}}, {{"Rocket/Damage", "42"}}},
        {"empty file", QByteArray(), {{"meRocketDamage", ""}, {"MOTD1", ""}}, {}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Deadline deadline(c.name, CaseSeconds);
        writeBytes(path(), c.content);
        FakeControls controls;
        controls.setText("meRocketDamage", "stale");
        std::unique_ptr<SettingsFile> file;
        loadSettings(file, path(), controls);
        for (const auto &[control, text] : c.shows)
            EXPECT_EQ(shown(controls, control), text) << control.toStdString();

        ASSERT_NO_THROW(saveSettings(file, path(), controls));
        const QByteArray saved = readBytes(path());
        expectOnlyKeyLinesWritten(c.content, saved);
        if (c.unchanged) {
            EXPECT_TRUE(saved == c.content) << where(c.content, saved);
        }
        const IniDocument text(saved);
        for (const auto &[key, value] : c.keeps) {
            const QList<QByteArray> parts = key.split('/');
            const std::optional<QByteArrayView> now = text.find(parts[0], parts[1]);
            ASSERT_TRUE(now.has_value()) << key.toStdString();
            EXPECT_TRUE(*now == value) << key.toStdString() << ": " << where(value, now->toByteArray());
        }
        if (QByteArrayView(c.name).startsWith("CR-only")) {
            EXPECT_FALSE(saved.contains('\n')) << "new lines take the file's lone CR";
        }
    }
}

// A section whose key names pass the listing budget: the keys beyond it load
// as absent, yet the save must find their lines and never add a second one.
TEST_F(HostileFilesTest, KeysBeyondTheListingBudgetAreNeverDuplicated)
{
    QByteArray filler;
    for (int i = 0; filler.size() <= 2 * MaxSectionKeyNameBytes; ++i)
        filler += "FillerKeyNumber" + QByteArray::number(i) + "=1\n";
    const QByteArray original = "[Rocket]\n" + filler + "Damage=150\n[MISC]\n" + filler + "TimeHud=0\n";
    writeBytes(path(), original);

    FakeControls controls;
    std::unique_ptr<SettingsFile> file;
    loadSettings(file, path(), controls);
    EXPECT_EQ(controls.text("meRocketDamage"), "") << "beyond the budget: not listed";
    EXPECT_TRUE(controls.isChecked("cbTimeHud")) << "beyond the budget: as if absent";

    // Saved as loaded: the file's own values stay, on their own lines.
    const auto rocket = [](const QByteArray &text) { return text.first(text.indexOf("[MISC]")); };
    saveSettings(file, path(), controls);
    QByteArray saved = readBytes(path());
    expectOnlyKeyLinesWritten(original, saved);
    EXPECT_EQ(rocket(saved).count("\nDamage="), 1);
    EXPECT_EQ(saved.count("\nTimeHud="), 1);
    EXPECT_TRUE(saved.contains(filler + "Damage=150\n"));
    EXPECT_TRUE(saved.contains(filler + "TimeHud=0\n"));

    // Changed by the operator: written in place.
    controls.setText("meRocketDamage", "99");
    controls.setChecked("cbTimeHud", false);
    saveSettings(file, path(), controls);
    saved = readBytes(path());
    EXPECT_EQ(rocket(saved).count("\nDamage="), 1);
    EXPECT_TRUE(saved.contains(filler + "Damage=99\n")) << "in its old place";
    EXPECT_EQ(saved.count("\nTimeHud="), 1);
    EXPECT_TRUE(saved.contains(filler + "TimeHud=0\n"));
}

// What stands at a path, a link not followed: its type and which one it is.
std::string standing(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "nothing";
    return "mode " + std::to_string(st.st_mode) + ", file " + std::to_string(st.st_ino);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return "nothing";
    return (info.isDir() ? "folder, made " : "file, made ")
           + std::to_string(info.birthTime().toMSecsSinceEpoch());
#endif
}

// A folder, a FIFO, a device or a link loop where Config.txt should be:
// nothing is read (a FIFO never opened, a device never drained), loading
// says so and leaves the controls, and nothing is written. (FIFOs, device
// nodes and symbolic links made by QFile::link are POSIX's: Windows has the
// folder.)
TEST_F(HostileFilesTest, NonRegularFilesAreNeitherReadNorReplaced)
{
    const QString config = path();
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(config);
#endif
    struct Case
    {
        const char *name;
        std::function<bool()> make;
    } cases[] = {
        {"folder", [&] { return QDir(dir.path()).mkdir("Config.txt"); }},
#ifdef Q_OS_UNIX
        {"FIFO", [&] { return ::mkfifo(native.constData(), 0666) == 0; }},
        // A zero device of our own where we may (a save gone wrong could then
        // only harm the scratch folder), else a link to the system's, which
        // an unprivileged user cannot harm.
        {"device",
         [&] {
             return ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0
                 || (::geteuid() != 0 && QFile::link(QStringLiteral("/dev/zero"), config));
         }},
        {"link to a FIFO",
         [&] { return ::mkfifo(QFile::encodeName(path("fifo")).constData(), 0666) == 0 && QFile::link(path("fifo"), config); }},
        {"link to itself", [&] { return QFile::link(config, config); }},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Deadline deadline(c.name, 10);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        if (!c.make()) {
            std::cerr << "cannot make a " << c.name << " here: " << std::strerror(errno) << '\n';
            continue;
        }
        const std::string before = standing(config);
        ASSERT_NE(before, "nothing");
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

        FakeControls controls;
        controls.setText("meRocketDamage", "77");
        std::unique_ptr<SettingsFile> file;
        const QString loaded = loadError(file, config, controls);
        EXPECT_TRUE(loaded.startsWith("Unable to read " + QDir::toNativeSeparators(config) + ".\n"))
            << loaded.toStdString();
        EXPECT_EQ(controls.text("meRocketDamage"), "77") << "the controls stay as they were";
        EXPECT_TRUE(saveError(file, config, controls).startsWith(unableToWrite(config)));

        EXPECT_EQ(standing(config), before) << "still what it was, not replaced";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), entries)
            << "no file left beside it";
        if (QFileInfo(config).isDir()) {
            EXPECT_TRUE(QDir(config).isEmpty());
        }
    }

#ifdef Q_OS_UNIX
    // The system's own endless device, as a location typed by hand: not read.
    const Deadline deadline("/dev/zero", 10);
    FakeControls controls;
    controls.setText("meRocketDamage", "77");
    std::unique_ptr<SettingsFile> file;
    EXPECT_TRUE(loadError(file, QStringLiteral("/dev/zero"), controls).startsWith("Unable to read /dev/zero.\n"));
    EXPECT_EQ(controls.text("meRocketDamage"), "77");
#else
    // A device name as a location typed by hand: not read as an empty file.
    const Deadline deadline("NUL", 10);
    FakeControls controls;
    controls.setText("meRocketDamage", "77");
    std::unique_ptr<SettingsFile> file;
    const QString loaded = loadError(file, QStringLiteral("NUL"), controls);
    EXPECT_TRUE(loaded.startsWith("Unable to read NUL.\n")) << loaded.toStdString();
    EXPECT_EQ(controls.text("meRocketDamage"), "77");
#endif
}

// ---------------------------------------------------------------------------
// Failing disks and files.

const QByteArray OldFile = "; the operator's file\n[Rocket]\nDamage=100\n";

TEST_F(HostileFilesTest, SaveThatCannotBeDoneLeavesTheOldFile)
{
    struct Case
    {
        const char *name;
        QString location;
        std::function<void()> prepare;
    } cases[] = {
        {"read-only file", path("ro/Config.txt"),
         [&] {
             QDir(dir.path()).mkdir("ro");
             writeBytes(path("ro/Config.txt"), OldFile);
             QFile::setPermissions(path("ro/Config.txt"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         }},
        {"missing folder", path("missing/Config.txt"), [] {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const bool existed = QFileInfo::exists(c.location);
        FakeControls controls;
        std::unique_ptr<SettingsFile> file;
        loadSettings(file, c.location, controls);
        controls.setText("meRocketDamage", "120");
        EXPECT_TRUE(saveError(file, c.location, controls).startsWith(unableToWrite(c.location)));
        if (existed)
            EXPECT_EQ(readBytes(c.location), OldFile);
        else
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(c.location).absolutePath()));
    }
    // A folder in place of the file: see NonRegularFilesAreNeitherReadNorReplaced.
}

TEST_F(HostileFilesTest, FileDeletedAfterLoadingIsWrittenAgainWithEveryKey)
{
    writeBytes(path(), readBytes(forge::test::sourcePath("examples/Config.txt")));
    FakeControls controls;
    std::unique_ptr<SettingsFile> file;
    loadSettings(file, path(), controls);
    const QString hookSpeed = controls.text("meHookSpeed");
    ASSERT_FALSE(hookSpeed.isEmpty());
    ASSERT_TRUE(QFile::remove(path()));
    saveSettings(file, path(), controls);
    const QByteArray saved = readBytes(path());
    expectOnlyKeyLinesWritten(QByteArray(), saved);
    EXPECT_EQ(IniDocument(saved).value("Grapple", "HookSpeed"), hookSpeed.toUtf8()) << "the loaded values";
}

// A hand edit made between loading and saving: see
// SettingsFileTest.OthersEditsSurviveUnlessTheOperatorChangedTheSameSetting.

// POSIX only from here: QFile::link makes a shortcut on Windows, not a
// symbolic link, and the rest needs POSIX modes, users and mounts.
#ifdef Q_OS_UNIX
// A link to a file is written through; a file is never created through a
// dangling one.
TEST_F(HostileFilesTest, FileReplacedByALinkAfterLoading)
{
    struct Case
    {
        const char *name;
        QByteArray target; // empty: the link dangles
    } cases[] = {
        {"link to a file", "; theirs\n[Rocket]\nDamage=5\n"},
        {"dangling link", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/elsewhere"));
        writeBytes(path(), OldFile);
        FakeControls controls;
        std::unique_ptr<SettingsFile> file;
        loadSettings(file, path(), controls);
        controls.setText("meGrenadeDamage", "99");

        const QString target = path("elsewhere/real.txt");
        if (!c.target.isEmpty())
            writeBytes(target, c.target);
        ASSERT_TRUE(QFile::remove(path()));
        ASSERT_TRUE(QFile::link(target, path()));
        // Whoever put the link there chose the file a save would write: the
        // save refuses, names the link's target and writes nothing.
        const QString error = saveError(file, path(), controls);
        EXPECT_TRUE(error.startsWith(unableToWrite(path()))) << error.toStdString();
        EXPECT_TRUE(error.contains("Config.txt was replaced by a link to " + QDir::toNativeSeparators(target)
                                   + "; nothing was saved."))
            << error.toStdString();
        if (c.target.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(target));
        else
            EXPECT_EQ(readBytes(target), c.target);
        EXPECT_EQ(QFileInfo(path()).symLinkTarget(), target) << "the link stays a link";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"Config.txt"});

        // A link the operator names as the location is theirs to follow.
        std::unique_ptr<SettingsFile> linked;
        if (!c.target.isEmpty()) {
            loadSettings(linked, path(), controls);
            controls.setText("meGrenadeDamage", "99");
            saveSettings(linked, path(), controls);
            EXPECT_EQ(IniDocument(readBytes(target)).value("Grenade", "Damage"), "99");
        }
    }
}

// ---------------------------------------------------------------------------
// Checks run as an unprivileged user: a read-only folder does not stop root.

bool chmodPath(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// A scratch folder everyone may enter and write in, as /tmp is.
class AsNormalUserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(chmodPath(dir.path(), 0777));
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir{QStringLiteral("/tmp/forgebench-XXXXXX")};
};

// A folder the saver may not write in: the file cannot be replaced, so it is
// written in place, and nothing is left beside it.
TEST_F(AsNormalUserTest, ReadOnlyFolderSavesTheFileInPlace)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    const QString config = path("locked/Config.txt");
    writeBytes(config, OldFile);
    ASSERT_TRUE(chmodPath(config, 0666));
    ASSERT_TRUE(chmodPath(path("locked"), 0555));
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &before), 0);
    EXPECT_CHECK(asNormalUser([&]() -> std::string {
        FakeControls controls;
        std::unique_ptr<SettingsFile> file;
        loadSettings(file, config, controls);
        if (controls.text("meRocketDamage") != "100")
            return "not loaded";
        controls.setText("meRocketDamage", "120");
        const QString error = saveError(file, config, controls);
        if (error != QLatin1String("(saved)"))
            return "save: " + error.toStdString();
        return {};
    }));
    ASSERT_TRUE(chmodPath(path("locked"), 0755));
    struct stat after = {};
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
    EXPECT_EQ(IniDocument(readBytes(config)).value("Rocket", "Damage"), "120");
    EXPECT_TRUE(readBytes(config).startsWith(OldFile.first(OldFile.indexOf("Damage="))));
    EXPECT_EQ(QDir(path("locked")).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.txt"});
}

// The per-user store that cannot be read or written. (A value of another
// type: see ConfigLocationStoreTest.ValueOfAnotherTypeIsAnError.)
TEST_F(AsNormalUserTest, StoreThatCannotBeReadOrWritten)
{
    const QByteArray stored = "[General]\nConfig%20Location=/srv/game/Config.txt\n";
    struct Case
    {
        const char *name;
        const char *folder; // of the store, below the scratch folder
        bool made;          // the folder exists (else its parent is read-only)
        mode_t folderMode;
        bool withFile;      // a store file holding a location
        mode_t fileMode;
        const char *saveError;
    } cases[] = {
        {"unreadable store file", "unreadable", true, 0777, true, 0000, "Failed to set data for 'Config Location'"},
        {"read-only store folder", "locked", true, 0555, false, 0, "Failed to set data for 'Config Location'"},
        {"store folder in a read-only folder", "locked2/sub", false, 0, false, 0, "Failed to create key Ravelin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString::fromLatin1(c.folder));
        const QString storeFile = folder + "/Ravelin.conf";
        if (c.made) {
            ASSERT_TRUE(QDir().mkpath(folder));
            if (c.withFile) {
                writeBytes(storeFile, stored);
                ASSERT_TRUE(chmodPath(storeFile, c.fileMode));
            }
            ASSERT_TRUE(chmodPath(folder, c.folderMode));
        } else {
            const QString parent = QFileInfo(folder).absolutePath();
            ASSERT_TRUE(QDir().mkpath(parent));
            ASSERT_TRUE(chmodPath(parent, 0555));
        }
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);

        EXPECT_CHECK(asNormalUser([&]() -> std::string {
            ConfigLocationStore store;
            std::string problems;
            try {
                // Unreadable reads as nothing stored; the window then asks for the file.
                const QString loaded = store.load();
                if (!loaded.isEmpty())
                    problems += "load gave " + loaded.toStdString() + "; ";
            } catch (const AppError &error) {
                problems += "load threw " + error.message().toStdString() + "; ";
            }
            try {
                store.save(QStringLiteral("/x/Config.txt"));
                problems += "save succeeded";
            } catch (const AppError &error) {
                if (error.message() != QLatin1String(c.saveError))
                    problems += "save threw " + error.message().toStdString();
            }
            return problems;
        }));
        if (c.withFile) {
            EXPECT_EQ(modeOf(storeFile), c.fileMode);
            ASSERT_TRUE(chmodPath(storeFile, 0644));
            EXPECT_EQ(readBytes(storeFile), stored) << "the stored location is kept";
        } else {
            EXPECT_FALSE(QFileInfo::exists(storeFile));
        }
    }
}

// A full disk: a small file system the old file and its replacement do not
// both fit in.
TEST_F(AsNormalUserTest, FullDiskFailsTheSaveAndKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    const QString mountPoint = path("small");
    ASSERT_TRUE(QDir(dir.path()).mkdir("small"));
    const QByteArray native = QFile::encodeName(mountPoint);
    if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    struct Unmount
    {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{native};

    QByteArray before = OldFile;
    while (before.size() < 160 * 1024)
        before += "; a long comment the operator keeps in the file, line after line\n";
    const QString config = mountPoint + "/Config.txt";
    writeBytes(config, before);

    FakeControls controls;
    std::unique_ptr<SettingsFile> file;
    loadSettings(file, config, controls);
    controls.setText("meRocketDamage", "120");
    EXPECT_TRUE(saveError(file, config, controls).startsWith(unableToWrite(config)));
    EXPECT_EQ(readBytes(config) == before, true) << "the old file, whole";
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.txt"})
        << "no temporary file left behind";
}
#endif

} // namespace
