/*
 * Checks how profile text, made of [section] headers and key=value lines, is read, edited and
 * stored on disk. The ProfileText tests work mainly on bytes in memory: a text is built from a
 * QByteArray, then looked up or asked for a changed copy through withValue. The fixture tests send
 * similar edits through ProfileFile to real files in a temporary folder and look at the bytes,
 * permissions and links left behind. Expected results of a write are often whole byte strings, so
 * damage to a neighbouring line or line ending fails a test just as a wrong value does.
 */
#include "TestFiles.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace forge;
using namespace std::string_view_literals;
using forge::test::readBytes;
using forge::test::writeBytes;

namespace {

// Bytes as a std::string, which failure messages show with line endings and
// 8-bit bytes escaped.
std::string str(const QByteArray &bytes)
{
    // The copy goes by length, so values that differ only after a NUL byte still compare as
    // different.
    return bytes.toStdString();
}

// Bytes from a literal that may hold NUL bytes.
QByteArray raw(std::string_view s)
{
    // The size is passed along because the constructor that takes just a pointer would stop at the
    // first NUL.
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The text with its LF line endings replaced, in turn, by the given endings.
QByteArray withEndings(const QByteArray &text, const std::vector<QByteArray> &endings)
{
    QByteArray out;
    // Counts the line endings replaced so far; the modulo below starts the list again when it runs
    // out. With CRLF, LF and CR, the fourth line gets CRLF again. The list must not be empty.
    size_t n = 0;
    for (const char c : text) {
        // The input has to use plain LF. In the mixed set a CR is followed by a CRLF, so an empty
        // line cannot join a CR and an LF into one ending.
        if (c == '\n')
            out += endings[n++ % endings.size()];
        else
            out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Reading

const QByteArray kSample =
    "; leading comment\n"
    "Orphan=before any section\n"
    "[Rocket]\n"
    "; Hidden=1\n"
    "   ; Indented=1\n"
    "  Damage  =  120  \n"
    "Speed=\"fast lane\"\n"
    "Name='single'\n"
    "Mixed=\"abc'\n"
    "Lone=\"\n"
    "Empty=\n"
    "Inner = \" padded \" \n"
    "Twice=\"\"x\"\"\n"
    "just some words\n"
    "damage=second\n"
    "=no key\n"
    "\v\fTabbed\t=\tvalue\f\v\n"
    "Eq=a=b\n"
    "\n"
    "  [Bracket]b] ; note\n"
    "Key=in bracket\n"
    "[ rocket ]\n"
    "Damage=from the duplicate\n"
    "Late=only in the duplicate\n"
    "[Spaced] ; comment after the header\n"
    "Key=spaced\n"
    "[\xC4]\n"
    "\xE4=lower\n"
    "\xC4=upper\n"
    "[Unclosed\n"
    "Last=no final line ending";

// Runs the same lookups over the sample once for each set of line endings, so a parser that splits
// lines differently for CR or CRLF fails on named cases.
TEST(ProfileTextRead, ValuesFollowTheSyntaxWhateverTheLineEndings)
{
    struct Case
    {
        const char *section;
        const char *key;
        // An empty result stands both for a key with an empty value and for a key that is not
        // found; value() does not tell them apart, while find() does.
        QByteArray expected;
    };
    // Blanks around a value go first, then one matching pair of quotes, then the blanks inside it:
    // Inner gives padded, while Twice keeps its inner quotes. Mixed and Lone have no matching pair
    // and stay as they are. A header name may itself hold a bracket, as Bracket]b shows. The line
    // [Unclosed is no header, so Last still belongs to the section before it.
    const Case cases[] = {
        {"Rocket", "Damage", "120"}, // trimmed; the first of two keys counts
        {"ROCKET", "dAmAgE", "120"},
        {" Rocket ", " Damage ", "120"},
        {"Rocket", "Speed", "fast lane"},
        {"Rocket", "Name", "single"},
        {"Rocket", "Mixed", "\"abc'"},
        {"Rocket", "Lone", "\""},
        {"Rocket", "Empty", ""},
        {"Rocket", "Inner", "padded"},
        {"Rocket", "Twice", "\"x\""},
        {"Rocket", "Tabbed", "value"},
        {"Rocket", "Eq", "a=b"},
        {"Rocket", "Hidden", ""},
        {"Rocket", "; Hidden", ""},
        {"Rocket", "Indented", ""},
        {"Rocket", "just some words", ""},
        {"Rocket", "", ""},
        {"Rocket", "Late", ""}, // only the first [Rocket] is read
        {"Rocket", "Orphan", ""},
        {"", "Orphan", ""},
        {"Bracket]b", "Key", "in bracket"},
        {"Bracket", "Key", ""},
        {"Spaced", "Key", "spaced"},
        {"\xC4", "\xE4", "lower"}, // bytes above 0x7f have no letter case
        {"\xC4", "\xC4", "upper"},
        {"\xE4", "\xE4", ""},
        {"\xC4", "Last", "no final line ending"},
        {"Unclosed", "Last", ""},
        {"Missing", "Damage", ""},
    };
    // The last line of the sample has no ending, so it stays unfinished in each of these sets.
    const std::pair<const char *, std::vector<QByteArray>> endingSets[] = {
        {"LF", {"\n"}}, {"CRLF", {"\r\n"}}, {"CR", {"\r"}}, {"mixed", {"\r\n", "\n", "\r"}}};
    for (const auto &[name, endings] : endingSets) {
        const ProfileText text(withEndings(kSample, endings));
        SCOPED_TRACE(name);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "[" << c.section << "] " << c.key);
            EXPECT_EQ(str(text.value(c.section, c.key)), str(c.expected));
        }
    }
}

// Unlike value(), the listing keeps both Damage and damage, each in its own spelling. Comments,
// lines without an equals sign and the line with an empty key are left out, and the later [ rocket
// ] adds nothing.
TEST(ProfileTextRead, SectionListsKeyLinesOfTheFirstSectionInFileOrder)
{
    const std::vector<std::pair<QByteArray, QByteArray>> expected = {
        {"Damage", "120"}, {"Speed", "fast lane"}, {"Name", "single"}, {"Mixed", "\"abc'"},
        {"Lone", "\""},    {"Empty", ""},           {"Inner", "padded"}, {"Twice", "\"x\""},
        {"damage", "second"}, {"Tabbed", "value"}, {"Eq", "a=b"},
    };
    for (const char *name : {"Rocket", "rocket"}) {
        SCOPED_TRACE(name);
        // Copying the entries into pairs lets the whole list be compared, order included, in one
        // expectation.
        std::vector<std::pair<QByteArray, QByteArray>> got;
        for (const ProfileEntry &e : ProfileText(kSample).section(name))
            got.emplace_back(e.key, e.value);
        EXPECT_EQ(got, expected);
    }
    // A section that is not there and a text without any bytes both give an empty list.
    EXPECT_TRUE(ProfileText(kSample).section("Missing").isEmpty());
    EXPECT_TRUE(ProfileText().section("Rocket").isEmpty());
}

// Covers both sides of the length limit. The 3000-byte values must be longer than MaxValueLength,
// or the calls to first() would ask for more bytes than there are.
TEST(ProfileTextRead, LongValuesAreCut)
{
    const QByteArray a(3000, 'a');
    const QByteArray b(3000, 'b');
    const QByteArray exact(MaxValueLength, 'c');
    const ProfileText text("[S]\nLong=" + a + "\nQuoted=\"" + b + "\"\nExact=" + exact + "\n");
    EXPECT_EQ(text.value("S", "Long"), a.first(MaxValueLength));
    EXPECT_EQ(text.value("S", "Quoted"), b.first(MaxValueLength)); // unquoted first, then cut
    // A value of exactly the permitted length keeps its last byte.
    EXPECT_EQ(text.value("S", "Exact"), exact);
    const QList<ProfileEntry> entries = text.section("S");
    ASSERT_EQ(entries.size(), 3);
    // The listing cuts values at the same length as value() does.
    EXPECT_EQ(entries[0].value, a.first(MaxValueLength));
}

// Sixteen names of 1023 bytes cost 16 * 1024 = 16384 and are all listed, after which y no longer
// fits. With fifteen such names 1024 is left, too little for the 1101 of the long name. The short
// z would still fit but is not listed either, so the listing ends there instead of skipping one
// entry.
TEST(ProfileTextRead, SectionListingStopsAtTheNameBudget)
{
    // Each name counts its length plus one byte.
    auto keys = [](int count, int length) {
        QByteArray out;
        for (int i = 0; i < count; ++i) {
            QByteArray name(length, 'k');
            // Overwriting four letters with four digits makes each name unique without changing
            // its length: index 2 with length 10 gives 1002kkkkkk. This needs a length of at least
            // four and fewer than 9000 keys.
            name.replace(0, 4, QByteArray::number(1000 + i));
            // The value is the key's index, which lets the check below tell where the listing
            // stopped.
            out += name + "=" + QByteArray::number(i) + "\n";
        }
        return out;
    };
    struct Case
    {
        const char *what;
        QByteArray body;
        qsizetype listed;
    };
    const Case cases[] = {
        {"exactly full", keys(16, 1023) + "y=1\n", 16},
        {"too long a name ends the listing", keys(15, 1023) + QByteArray(1100, 'L') + "=1\nz=1\n", 15},
        {"short names", keys(3, 10), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<ProfileEntry> entries = ProfileText("[S]\n" + c.body).section("S");
        // Stops the test on a wrong size, since back() must not be called on an empty list. For 16
        // entries the last value is 15.
        ASSERT_EQ(entries.size(), c.listed);
        EXPECT_EQ(entries.back().value, QByteArray::number(c.listed - 1));
    }
}

// ---------------------------------------------------------------------------
// Writing

TEST(ProfileTextWrite, ChangesOnlyTheTargetedLine)
{
    // One edit per row: the text before, the arguments of withValue and the exact text expected
    // afterwards.
    struct Case
    {
        const char *what;
        QByteArray before;
        const char *section;
        const char *key;
        QByteArray value;
        QByteArray after;
        // Used just for text that has no line ending of its own. It comes last and has a default,
        // so rows that do not depend on it can leave it out.
        QByteArrayView newLine = "\n";
    };
    // Replacing keeps everything up to the first non-blank byte after the equals sign and drops
    // the rest of the line, so "; old" goes with the old value. A new key goes below the last
    // non-blank line of its section, which keeps separating blank lines in place. A new section
    // goes at the end, after an ending is supplied for an unfinished last line. Added lines take
    // the most frequent ending, with ties going to CRLF, then LF, then CR: one CR and one LF give
    // LF.
    const Case cases[] = {
        {"replace keeps spelling, blanks and ending", "[Rocket]\n  DaMage =  120 ; old\nx=1\n", "rocket", "damage", "7",
         "[Rocket]\n  DaMage =  7\nx=1\n"},
        {"replace a blank value", "[R]\nA= \t\nB=2\n", "R", "A", "v", "[R]\nA= \tv\nB=2\n"},
        {"replace the quotes too", "[R]\nA=\"old\"\n", "R", "A", "new", "[R]\nA=new\n"},
        {"CRLF stays CRLF", "[R]\r\nA=1\r\nB=2\r\n", "R", "A", "5", "[R]\r\nA=5\r\nB=2\r\n"},
        {"CRLF for a new key", "[R]\r\nA=1\r\nB=2\r\n", "R", "C", "3", "[R]\r\nA=1\r\nB=2\r\nC=3\r\n"},
        {"mixed endings untouched", "[R]\r\nA=1\nB=2\rC=3\r\n", "R", "B", "9", "[R]\r\nA=1\nB=9\rC=3\r\n"},
        {"lone CR file", "[R]\rA=1\r", "R", "B", "2", "[R]\rA=1\rB=2\r"},
        {"no final newline, replace", "[R]\nA=1", "R", "A", "2", "[R]\nA=2"},
        {"no final newline, add", "[R]\nA=1", "R", "B", "2", "[R]\nA=1\nB=2\n"},
        {"add before trailing blank lines", "[R]\nA=1\n\n  \t\n[S]\nx=1\n", "R", "B", "v",
         "[R]\nA=1\nB=v\n\n  \t\n[S]\nx=1\n"},
        {"a comment is the last line", "[R]\nA=1\n; note\n\n[S]\n", "R", "B", "v", "[R]\nA=1\n; note\nB=v\n\n[S]\n"},
        {"lines without '=' count", "[R]\nwords\n\n", "R", "B", "v", "[R]\nwords\nB=v\n\n"},
        {"header only", "[R]\n\n[S]\n", "R", "B", "v", "[R]\nB=v\n\n[S]\n"},
        {"header at the end", "x\n[R]", "R", "B", "v", "x\n[R]\nB=v\n"},
        {"add a section", "[R]\nA=1\n\n", "N", "k", "v", "[R]\nA=1\n\n[N]\nk=v\n"},
        {"add a section, no final newline", "[R]\r\nA=1", "N", "k", "v", "[R]\r\nA=1\r\n[N]\r\nk=v\r\n"},
        {"empty text", "", "N", "k", "v", "[N]\r\nk=v\r\n", "\r\n"},
        {"no line ending: newLine is used", "[R]", "R", "B", "v", "[R]\r\nB=v\r\n", "\r\n"},
        {"names are trimmed", "[R]\n", " N ", " k ", " v", "[R]\n[N]\nk= v\n"},
        {"dominant ending wins", "[R]\r\nA=1\r\nB=1\n", "R", "C", "v", "[R]\r\nA=1\r\nB=1\nC=v\r\n"},
        {"ties favour CRLF", "[R]\nA=1\r\n", "R", "C", "v", "[R]\nA=1\r\nC=v\r\n"},
        {"ties favour LF over CR", "[R]\rA=1\n", "R", "C", "v", "[R]\rA=1\nC=v\n"},
        {"CR wins when most frequent", "[R]\rA=1\rB=1\n", "R", "C", "v", "[R]\rA=1\rB=1\nC=v\r"},
        {"first duplicate key", "[R]\nA=1\na=2\n", "R", "A", "9", "[R]\nA=9\na=2\n"},
        {"first duplicate section", "[R]\nA=1\n[S]\n[r]\nA=2\nB=3\n", "R", "B", "9",
         "[R]\nA=1\nB=9\n[S]\n[r]\nA=2\nB=3\n"},
        {"keys before the first section are not the section's", "A=1\n[R]\n", "R", "A", "2", "A=1\n[R]\nA=2\n"},
        {"a key in a comment is not the key", "[R]\n;A=1\n", "R", "A", "2", "[R]\n;A=1\nA=2\n"},
        {"same key in other sections", "[A]\nDamage=1\n[B]\nDamage=2\n[C]\nDamage=3\n", "B", "Damage", "20",
         "[A]\nDamage=1\n[B]\nDamage=20\n[C]\nDamage=3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // withValue returns the changed bytes, so the result is compared directly.
        EXPECT_EQ(str(ProfileText(c.before).withValue(c.section, c.key, c.value, c.newLine)), str(c.after));
    }
}

// Guards against a search for a key that runs past the end of its section and changes the next
// section's line.
TEST(ProfileTextWrite, EqualKeysInThreeSectionsAreIndependent)
{
    QByteArray text = "[Rocket]\nDamage=1\n[Grenade]\nDamage=2\n[Mine]\nSpeed=0\n";
    const char *sections[] = {"Rocket", "Grenade", "Mine"};
    // The first round has to add Damage to [Mine]; the second must find that line and replace it.
    // The values are 10 * round + i, so 10, 11 and 12 remain.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i)
            text = ProfileText(text).withValue(sections[i], "Damage", QByteArray::number(10 * round + i), "\n");
    }
    const ProfileText result(text);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(result.value(sections[i], "Damage"), QByteArray::number(10 + i)) << sections[i];
    // The full text also shows that the second round left no second Damage line in [Mine].
    EXPECT_EQ(text, "[Rocket]\nDamage=10\n[Grenade]\nDamage=11\n[Mine]\nSpeed=0\nDamage=12\n");
}

// A value holding line breaks must stay on its own line, or it could bring in a section or key of
// its own.
TEST(ProfileTextWrite, ValueCannotStartALine)
{
    const QByteArray before = "[R]\r\nA=0\r\n";
    struct Target
    {
        const char *section;
        const char *key;
        // Line endings the edit may add: none for a replaced value, one for a new key, two for a
        // new section with its header and key.
        qsizetype newLines;
    };
    const Target targets[] = {{"R", "A", 0}, {"R", "B", 1}, {"New", "B", 2}};
    for (const char *value : {"1\r\n[Evil]\r\nx=2", "1\n[Evil]\nx=2", "1\r[Evil]\rx=2\r"}) {
        for (const Target &t : targets) {
            SCOPED_TRACE(testing::Message() << t.section << "." << t.key << " = " << testing::PrintToString(std::string(value)));
            const ProfileText after(ProfileText(before).withValue(t.section, t.key, value, "\n"));
            // The text starts with two CRLF endings. The LF passed as the fallback is not used,
            // because the text already has endings.
            EXPECT_EQ(after.bytes().count("\r\n"), 2 + t.newLines);
            // A single stray CR or LF from the value would make these counts differ.
            EXPECT_EQ(after.bytes().count('\r'), after.bytes().count('\n'));
            EXPECT_TRUE(after.section("Evil").isEmpty());
            EXPECT_TRUE(after.value(t.section, "x").isEmpty());
            QByteArray expected = value;
            // Mirrors the write, which turns each CR and each LF into a blank. The third value
            // ends in CR and so gets a trailing blank, which reading trims away again.
            expected.replace('\r', ' ').replace('\n', ' ');
            EXPECT_EQ(after.value(t.section, t.key), expected.trimmed());
        }
    }
    // The exact bytes show two blanks for each CRLF, one for either byte.
    EXPECT_EQ(str(ProfileText(before).withValue("R", "A", "1\r\n[Evil]\r\nx=2", "\n")), "[R]\r\nA=1  [Evil]  x=2\r\n");
}

TEST(ProfileTextWrite, OtherBytesAreKeptExactly)
{
    // NUL, 8-bit and invalid UTF-8 bytes, odd case and spacing, mixed endings
    // and no final newline: only the targeted value changes.
    const QByteArray head = raw("\xEF\xBB\xBF; caf\xE9 \xC3\x28 \0 comment\r\n"
                                "[Stra\xDF" "e]\r\n"
                                "  K\xFCr = \xFF\xFE\0\x01 \n"
                                "\tTarget\t=\t"sv);
    // Starts with the CRLF that ends the Target line, so head and tail can be joined around any
    // value.
    const QByteArray tail = raw("\r\n"
                                "bad\xC0\xAF=\x80\x81\r"
                                "\r\n\n"
                                "[Other]\n"
                                "x=\0\0"sv);
    const QByteArray before = head + "old" + tail;
    const ProfileText text(before);
    // Letter case is ignored for ASCII letters here, while byte 0xDF must match as it is. The
    // literal is split after \xDF because a following E would be read as another hex digit.
    EXPECT_EQ(text.value("STRA\xDF" "E", "target"), "old");
    // The blanks around the value are trimmed, but the NUL and the 0x01 byte do not count as
    // blanks.
    EXPECT_EQ(text.value("Stra\xDF" "e", "K\xFCr"), raw("\xFF\xFE\0\x01"sv));
    EXPECT_EQ(text.value("Other", "x"), raw("\0\0"sv));

    const QByteArray newValue = raw("n\0\xE9w"sv);
    EXPECT_EQ(str(text.withValue("Stra\xDF" "e", "Target", newValue, "\n")), str(head + newValue + tail));
    const QByteArray added = text.withValue("Stra\xDF" "e", "Added", newValue, "\n");
    // The new key belongs after the line that starts with "bad", whose lone CR is the third byte
    // of the match, and before the blank lines. It ends in CRLF, since the text has four CRLF,
    // three LF and one CR.
    const qsizetype insertAt = before.indexOf("\x80\x81\r") + 3;
    EXPECT_EQ(str(added), str(before.first(insertAt) + "Added=" + newValue + "\r\n" + before.sliced(insertAt)));

    QTemporaryDir dir;
    const QString path = dir.filePath("Config.txt");
    writeBytes(path, before);
    QString error;
    // The same edit through a file must give the same bytes, so neither reading nor writing may
    // translate line endings or stop at a NUL.
    ASSERT_TRUE(ProfileFile(path).writeValue("Stra\xDF" "e", "Target", newValue, &error)) << error.toStdString();
    EXPECT_EQ(str(readBytes(path)), str(head + newValue + tail));
}

// A refusal has two forms: withValue returns the text unchanged, while writeValue returns false,
// sets an error and leaves the file alone.
TEST(ProfileTextWrite, NamesThatWouldBreakTheFileAreRefused)
{
    const QByteArray before = "[R]\nA=1\n";
    // Written out, the key A=B would read back as key A with a value starting with B=, and ;A
    // would become a comment. A key of blanks is trimmed to nothing.
    const std::pair<const char *, const char *> cases[] = {
        {"R]", "A"}, {"a]b", "A"}, {"R\n[X", "A"}, {"R\r", "A"},                      // section names
        {"R", "A=B"}, {"R", "A\nB"}, {"R", "A\r"}, {"R", ""}, {"R", "  "}, {"R", ";A"}, // key names
        {"R", "[A"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.txt");
    // Written once for all cases, as each refusal must leave the file as it was for the next one.
    writeBytes(path, before);
    for (const auto &[section, key] : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(section)) << " / "
                                        << testing::PrintToString(std::string(key)));
        EXPECT_EQ(ProfileText(before).withValue(section, key, "v", "\n"), before);
        QString error;
        ProfileFile file(path);
        EXPECT_FALSE(file.writeValue(section, key, "v", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readBytes(path), before);
    }
}

// ---------------------------------------------------------------------------
// Files

class ProfileFileTest : public testing::Test
{
protected:
    // Only builds the name inside the temporary folder; nothing is created.
    QString path(const QString &name) const { return m_dir.filePath(name); }
#ifdef Q_OS_UNIX
    static mode_t modeOf(const QString &file)
    {
        struct stat st = {};
        // stat follows links, so a link reports the mode of its target. The mask drops the file
        // type but keeps the set-id and sticky bits. The failure value has bits outside 07777 and
        // cannot equal a real result.
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
    }
#endif

    // Each test gets its own fixture object and so its own empty folder, which is removed when the
    // object is destroyed.
    QTemporaryDir m_dir;
};

// The first write creates the file, and the second must build on what is on disk by then, not on
// what the object wrote before.
TEST_F(ProfileFileTest, WritesAFileReadsItBackAndKeepsOtherEdits)
{
    ProfileFile file(path("Config.txt"));
    QString error;
    ASSERT_TRUE(file.writeValue("Rocket", "Damage", "100", &error)) << error.toStdString();
    const QByteArray nl = platformNewLine().toByteArray();
    EXPECT_EQ(readBytes(file.path()), "[Rocket]" + nl + "Damage=100" + nl);
#ifdef Q_OS_UNIX
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 makes the
    // expected mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(file.path()), 0666 & ~mask);
#endif

    // The file is read again on every call: an edit made in between stays.
    writeBytes(file.path(), readBytes(file.path()) + "; by hand\r\nSpeed=3\r\n");
    ASSERT_TRUE(file.writeValue("Rocket", "Armor", "5", &error)) << error.toStdString();
    // Armor gets CRLF even where the platform ending is LF: two LF and two CRLF endings are a tie,
    // which CRLF wins.
    EXPECT_EQ(str(readBytes(file.path())), str("[Rocket]" + nl + "Damage=100" + nl + "; by hand\r\nSpeed=3\r\nArmor=5\r\n"));
    EXPECT_EQ(file.readValue("rocket", "speed"), "3");
    EXPECT_EQ(file.readSection("Rocket").size(), 3);
    // Hidden entries are listed too, so a leftover whose name starts with a dot would be counted.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";
}

// A write must fail without creating the folder, and reading the same path gives empty text.
TEST_F(ProfileFileTest, MissingFolderFails)
{
    ProfileFile file(path("missing/Config.txt"));
    QString error;
    EXPECT_FALSE(file.writeValue("S", "k", "v", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    EXPECT_TRUE(file.read().bytes().isEmpty());
}

TEST_F(ProfileFileTest, NonRegularFilesAreNeitherReadNorReplaced)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    // The missing file takes part only in the reading half, because writing to it would create it.
    std::vector<QString> paths = {path("folder"), path("missing.txt")};
#ifdef Q_OS_UNIX
    // Opening a FIFO for reading normally waits for a writer. The link to it checks that the type
    // of the target counts, not just that of the link.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0666), 0);
    paths.push_back(path("fifo"));
    ASSERT_TRUE(QFile::link(path("fifo"), path("fifo-link")));
    paths.push_back(path("fifo-link"));
#endif
    for (const QString &p : paths) {
        SCOPED_TRACE(p.toStdString());
        ProfileFile file(p);
        // A read that waits on a FIFO is released by opening its other end.
        auto reading = std::async(std::launch::async, [&file] { return file.read().bytes(); });
        // The read runs in another thread with a time limit, so a blocked open is reported as a
        // failure instead of hanging the whole run.
        if (reading.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
#ifdef Q_OS_UNIX
            // With O_NONBLOCK this open fails at once if nobody is reading. If it succeeds,
            // closing it gives the waiting reader an end of file.
            const int fd = ::open(QFile::encodeName(p).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
#endif
            ADD_FAILURE() << "read() blocked";
        }
        // get() waits for the thread to finish, so the object is not in use there when writeValue
        // is called below.
        EXPECT_TRUE(reading.get().isEmpty());
        if (p.endsWith("missing.txt"))
            continue;
        QString error;
        EXPECT_FALSE(file.writeValue("S", "k", "v", &error));
        EXPECT_FALSE(error.isEmpty());
        // Looks at the path afresh: the folder or FIFO must still be there and must not have
        // become a regular file. For the link this describes its target.
        const QFileInfo after(p);
        EXPECT_TRUE(after.exists());
        EXPECT_FALSE(after.isFile());
    }
#ifdef Q_OS_UNIX
    EXPECT_TRUE(ProfileFile("/dev/null").read().bytes().isEmpty());
#endif
}

#ifdef Q_OS_UNIX
// Root can write to a file whatever its mode, so the refusal has to come from the missing write
// bits and not from a failed open.
TEST_F(ProfileFileTest, ReadOnlyFileIsKeptEvenForRoot)
{
    const QByteArray before = "[S]\nk=old\n";
    for (const mode_t mode : {0444, 0400, 0000, 04555}) {
        SCOPED_TRACE(mode);
        // The mode is put into the name in octal, as in ro-444.txt, so each round has its own
        // file.
        const QString p = path(QString("ro-%1.txt").arg(mode, 0, 8));
        writeBytes(p, before);
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), mode), 0);
        QString error;
        EXPECT_FALSE(ProfileFile(p).writeValue("S", "k", "new", &error));
        EXPECT_FALSE(error.isEmpty());
        // Checked before the mode is changed to 0600, which a normal user needs to read back the
        // file with mode 0000.
        EXPECT_EQ(modeOf(p), mode);
        ::chmod(QFile::encodeName(p).constData(), 0600);
        EXPECT_EQ(readBytes(p), before);
    }
}

// The modes differ from what a fresh file would get under a usual mask, so a write that creates a
// new file has to carry the old mode over.
TEST_F(ProfileFileTest, PermissionsAreKeptExactly)
{
    for (const mode_t mode : {0640, 0604, 0666, 0600, 0200, 02664}) {
        SCOPED_TRACE(mode);
        const QString p = path(QString("mode-%1.txt").arg(mode, 0, 8));
        writeBytes(p, "[S]\nk=old\n");
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), mode), 0);
        // chmod can succeed and still drop this bit, so the mode is read back instead of trusting
        // the return value.
        if (modeOf(p) != mode)
            continue; // the system refused the set-group-id bit
        QString error;
        const bool written = ProfileFile(p).writeValue("S", "k", "new", &error);
        // Old content that cannot be read must make the write fail, as treating it as empty would
        // lose the other lines. Root can read the file and goes on to the checks below.
        if (mode == 0200 && ::geteuid() != 0) {
            EXPECT_FALSE(written); // unreadable for a normal user
            continue;
        }
        ASSERT_TRUE(written) << error.toStdString();
        EXPECT_EQ(modeOf(p), mode);
        ::chmod(QFile::encodeName(p).constData(), 0600);
        EXPECT_EQ(readBytes(p), "[S]\nk=new\n");
    }
}

// A write through a link must change or create the file at its end and leave the link itself in
// place.
TEST_F(ProfileFileTest, SymbolicLinksAreWrittenThrough)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("real"));
    struct Case
    {
        const char *what;
        QByteArray linkTarget; // as stored in the link; relative to the link's folder
        const char *finalFile; // relative to the temporary folder
        bool exists;
    };
    const Case cases[] = {
        {"relative link", "real/a.txt", "real/a.txt", true},
        {"absolute link", QFile::encodeName(path("real/b.txt")), "real/b.txt", true},
        {"dangling link", "real/c.txt", "real/c.txt", false},
        {"chain of links", "chain-mid", "real/d.txt", false},
    };
    // The middle link is made once before the loop; link-d points to it, and it points to
    // real/d.txt, which does not exist yet.
    ASSERT_EQ(::symlink("real/d.txt", QFile::encodeName(path("chain-mid")).constData()), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = path(c.finalFile);
        if (c.exists)
            writeBytes(target, "[S]\r\nk=old\r\n");
        // Character 5 is the letter after "real/", so real/a.txt gives link-a.
        const QString link = path(QString("link-%1").arg(c.finalFile[5]));
        ASSERT_EQ(::symlink(c.linkTarget.constData(), QFile::encodeName(link).constData()), 0);

        QString error;
        ASSERT_TRUE(ProfileFile(link).writeValue("S", "k", "new", &error)) << error.toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        // readlink adds no terminating NUL; the zeroed buffer with one byte held back supplies it.
        char stored[4096] = {};
        ASSERT_GT(::readlink(QFile::encodeName(link).constData(), stored, sizeof stored - 1), 0);
        EXPECT_EQ(QByteArray(stored), c.linkTarget);
        const QByteArray nl = platformNewLine().toByteArray();
        // An existing file keeps its CRLF endings, while a file created through the link gets the
        // platform's ending.
        EXPECT_EQ(readBytes(target), c.exists ? QByteArray("[S]\r\nk=new\r\n") : "[S]" + nl + "k=new" + nl);
        EXPECT_EQ(ProfileFile(link).readValue("S", "k"), "new");
    }
}
#endif

} // namespace

// The three mark bytes are passed over when the header is recognised but kept when the text is
// written. Without that, [MOTD] would not be found and a second one would be added at the end.
TEST(ProfileTextHostile, ByteOrderMarkDoesNotHideTheFirstSection)
{
    const ProfileText text(QByteArray("\xEF\xBB\xBF[MOTD]\r\nLine1=Hi\r\n"));
    EXPECT_EQ(text.value("MOTD", "Line1"), QByteArray("Hi"));
    EXPECT_EQ(text.withValue("MOTD", "Line1", "Yo", "\n"), QByteArray("\xEF\xBB\xBF[MOTD]\r\nLine1=Yo\r\n"));
    EXPECT_EQ(text.withValue("MOTD", "Line2", "Yo", "\n"),
              QByteArray("\xEF\xBB\xBF[MOTD]\r\nLine1=Hi\r\nLine2=Yo\r\n"));
}

TEST(ProfileTextHostile, FindReportsMissingKeysAndUncutValues)
{
    const QByteArray longValue(3000, 'x');
    const ProfileText text("[A]\nLong=" + longValue + "\nEmpty=\n");
    EXPECT_EQ(text.find("A", "Long")->size(), MaxValueLength);
    // A limit of -1 turns the cut off and returns all 3000 bytes.
    EXPECT_EQ(text.find("A", "Long", -1), std::optional<QByteArray>(longValue));
    EXPECT_EQ(text.find("A", "Empty"), std::optional<QByteArray>(QByteArray()));
    // A missing key or section gives nullopt, whereas a key without a value gives an empty array.
    EXPECT_EQ(text.find("A", "Missing"), std::nullopt);
    EXPECT_EQ(text.find("B", "Long"), std::nullopt);
}
