/*
 * Feeds short INI texts as raw bytes to IniDocument and compares what it reads and writes byte by
 * byte. Reading goes from the text through its scan to value(), find(), findListed(), utf8() and
 * duplicates(); an IniScanner can do the scan beforehand. Writing goes through setValue(), which
 * accepts or refuses an edit, and toBytes(), which returns the text with the accepted edits put
 * in. The lookups go on showing the text as parsed, so a written value is checked by parsing the
 * output again. The tests share constants and small helpers but no changing state, so their order
 * does not matter.
 */
#include "QtPrinters.h"
#include "format/IniDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

using namespace forge;
using namespace std::string_view_literals;

namespace {

// Bytes as a std::string, which failure messages show with line endings and
// 8-bit bytes escaped.
std::string str(const QByteArray &bytes)
{
    // toStdString() copies by length, so a NUL inside the bytes does not end the comparison early.
    return bytes.toStdString();
}

// Bytes from a literal that may hold NUL bytes.
QByteArray raw(std::string_view s)
{
    // The length is passed on because the constructor would otherwise stop at the first NUL.
    // Callers need the sv suffix for the same reason: a plain literal turned into a string_view is
    // measured up to its first NUL.
    return QByteArray(s.data(), qsizetype(s.size()));
}

// The text with one key set.
QByteArray withValue(const QByteArray &text, QByteArrayView section, QByteArrayView key, QByteArrayView value,
                     QByteArrayView newLine = "\n")
{
    // The result of setValue() is dropped, so a refused edit comes back as the unchanged text.
    // newLine matters for a text without line endings; otherwise the endings already in the text
    // decide.
    IniDocument document(text);
    document.setValue(section, key, value);
    return document.toBytes(newLine);
}

// The text with its LF line endings replaced, in turn, by the given endings.
QByteArray withEndings(const QByteArray &text, const std::vector<QByteArray> &endings)
{
    QByteArray out;
    size_t n = 0;
    for (const char c : text) {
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
    "Hook=1\x1A\n"
    "[\xC4]\n"
    "\xE4=lower\n"
    "\xC4=upper\n"
    "[Unclosed\n"
    "Last=no final line ending";

// value() gives empty bytes both for an empty value and for a key it does not find, so the rows
// that expect "" cannot tell the two apart. Tests that need the difference call find(), which
// returns nullopt for a missing key.
TEST(IniDocumentRead, ValuesFollowTheSyntaxWhateverTheLineEndings)
{
    struct Case
    {
        const char *section;
        const char *key;
        QByteArray expected;
    };
    // Inner loses its outer blanks, then its quotes, then the blanks inside them. Twice loses one
    // pair of quotes and keeps the other, while Mixed and Lone have no matching pair and stay
    // whole. The name in "[Bracket]b]" runs to the last ']'. "[Unclosed" opens no section, so Last
    // still belongs to the section before it.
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
        {"Spaced", "Hook", "1"}, // ^Z is a blank
        {"\xC4", "\xE4", "lower"}, // bytes above 0x7f have no letter case
        {"\xC4", "\xC4", "upper"},
        {"\xE4", "\xE4", ""},
        {"\xC4", "Last", "no final line ending"},
        {"Unclosed", "Last", ""},
        {"Missing", "Damage", ""},
    };
    // In the mixed set a lone CR is followed by CRLF, not by LF. With CR directly before LF, an
    // empty line between them would vanish, because the two bytes would read as one CRLF.
    const std::pair<const char *, std::vector<QByteArray>> endingSets[] = {
        {"LF", {"\n"}}, {"CRLF", {"\r\n"}}, {"CR", {"\r"}}, {"mixed", {"\r\n", "\n", "\r"}}};
    for (const auto &[name, endings] : endingSets) {
        const IniDocument text(withEndings(kSample, endings));
        SCOPED_TRACE(name);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "[" << c.section << "] " << c.key);
            EXPECT_EQ(str(text.value(c.section, c.key)), str(c.expected));
        }
    }
}

TEST(IniDocumentRead, TheScanFindsSectionsAndChecksUtf8AtEveryOffset)
{
    // The scan reads the text in rounds of many bytes: each fragment, and the
    // section line after it, is tried at every position in and across them.
    const struct
    {
        const char *what;
        QByteArray fragment;
        // The verdict covers the whole text: one malformed sequence makes it Invalid, even when
        // well-formed UTF-8 follows, as in the last row.
        Utf8Scan utf8;
    } cases[] = {
        {"ASCII", "", Utf8Scan::Ascii},
        {"two bytes", "\xc3\xa9", Utf8Scan::Utf8},
        {"three bytes", "\xe2\x82\xac", Utf8Scan::Utf8},
        {"four bytes", "\xf0\x9f\x98\x80", Utf8Scan::Utf8},
        {"Latin-1", "\xe9", Utf8Scan::Invalid},
        {"cut sequence", "\xe2\x82", Utf8Scan::Invalid},
        {"surrogate", "\xed\xa0\x80", Utf8Scan::Invalid},
        {"Latin-1, then UTF-8", "\xe9 \xc3\xa9", Utf8Scan::Invalid},
    };
    for (const auto &c : cases) {
        for (int offset = 0; offset < 140; ++offset) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(offset));
            // The fragment starts at byte offset + 10, after "[Start]\nA=". The run of 'b' shifts
            // the later sections separately, by offset % 70. Taking "x[Rocket]" for a section line
            // would give an empty first Rocket and hide K=v, and the closing [ROCKET] is a
            // duplicate whose K=late must lose to it.
            const QByteArray text = "[Start]\nA=" + QByteArray(offset, 'a') + c.fragment + "\nx[Rocket]\n \t[ Rocket ]\nK=v\n"
                                    + QByteArray(offset % 70, 'b') + "\n[StartAmmo]\nK=w\n[ROCKET]\nK=late";
            const IniDocument document(text);
            // The list holds a repeated name, a missing one, and names that begin another name
            // ("R" and "Start"). The lookups below must give the same answers with or without this
            // call.
            if (offset % 2 == 1) // the sections looked up together first, or each alone
                document.findSections({"StartAmmo", "Rocket", "Start", "x[Rocket", "Missing", "R", "Rocket"});
            // The verdict from the document's own scan is held against the table and against
            // scanUtf8() run on the same bytes, so the two routes cannot drift apart.
            EXPECT_EQ(document.utf8(), c.utf8);
            EXPECT_EQ(document.utf8(), scanUtf8(text));
            EXPECT_EQ(document.find("Rocket", "K"), std::optional<QByteArrayView>("v"));
            EXPECT_EQ(document.find("startammo", "K"), std::optional<QByteArrayView>("w"));
            // The expected view points into a temporary QByteArray, which lives until the
            // comparison has finished. The value comes back as raw bytes, also where the fragment
            // is not valid UTF-8.
            EXPECT_EQ(document.find("Start", "A"), std::optional<QByteArrayView>(QByteArray(offset, 'a') + c.fragment));
            EXPECT_EQ(document.find("x[Rocket", "K"), std::nullopt) << "a '[' inside a line starts no section";
            EXPECT_EQ(document.find("Missing", "K"), std::nullopt);
        }
    }
}

TEST(IniDocumentRead, AScanFedWhileReadingParsesAsTheWholeText)
{
    // Texts whose section lines, names and characters fall across the ends
    // of the stretches fed, and fed again from the start as a changed file is.
    const QByteArray names = QByteArray(300, 'n');
    const struct
    {
        const char *what;
        QByteArray text;
    } cases[] = {
        {"sections", "[A]\nK=1\n" + QByteArray(500, 'x') + "\n[B]\nK=2\n" + QByteArray(700, 'y') + "\n[C]\nK=3\n"},
        {"byte-order mark", "\xEF\xBB\xBF[A]\nK=1\n" + QByteArray(400, ';') + "\n[B]\nK=2\n"},
        {"long blanks before a name", "[A]\nK=1\n" + QByteArray(600, 'z') + "\n[" + QByteArray(300, ' ') + "B]\nK=2\n"},
        {"indented and inline brackets", QByteArray(320, 'v') + "\n \t[B]\nK=2\nv=[A]\n" + QByteArray(330, 'w') + "\n[A]\nK=1"},
        {"UTF-8", "[A]\nK=" + QByteArray(249, 'a') + "\xe2\x82\xac\xf0\x9f\x98\x80\n[B]\nK=2\n" + names},
        {"Latin-1", "[A]\nK=" + QByteArray(290, 'a') + "\xe9\n[B]\nK=2\n" + names},
        {"end-of-file mark", "[A]\nK=1\n" + QByteArray(300, 'q') + "\n[B]\nK=2\n\x1A\r\n\x1A"},
    };
    for (const auto &c : cases) {
        const IniDocument whole(c.text);
        // The stretches cut the texts in awkward places. In the UTF-8 text the three-byte
        // character starts at byte 255: stretches of 64 end at 256, after its first byte, and
        // stretches of 257 end after its second. The last entry feeds the whole text at once.
        for (const qsizetype stretch : {qsizetype(1), qsizetype(7), qsizetype(64), qsizetype(257), c.text.size()}) {
            SCOPED_TRACE(std::string(c.what) + ", stretches of " + std::to_string(stretch));
            IniScanner scanner;
            // A first read of other bytes, then the text from the start.
            const QByteArray other = "[B]\nK=other\n" + QByteArray(900, 'o');
            // A call with 0 bytes filled starts the scan over. The other text has a [B] of its
            // own, so sections left from the first read could show up in the lookups below.
            scanner.feed(other.constData(), 0, other.size());
            scanner.feed(other.constData(), other.size(), other.size());
            scanner.feed(c.text.constData(), 0, c.text.size());
            // feed() takes the start of the buffer and the number of bytes filled so far, not the
            // new piece alone. For the first text, 1226 bytes long, stretches of 257 give 257,
            // 514, 771, 1028 and 1226; the call at 514 ends between the K and the '=' of section
            // B.
            for (qsizetype filled = 0; filled < c.text.size();) {
                filled = std::min(c.text.size(), filled + stretch);
                scanner.feed(c.text.constData(), filled, c.text.size());
            }
            const IniDocument fed(c.text, scanner);
            EXPECT_EQ(fed.utf8(), whole.utf8());
            // The document scanned as a whole is the reference, also for names a text does not
            // have: both must then give nullopt. "v=[A" is the name that would appear if a bracket
            // inside a line were taken for a section line.
            for (const char *section : {"A", "B", "C", "v=[A"})
                EXPECT_EQ(fed.find(section, "K"), whole.find(section, "K")) << section;
            // No text in the table repeats a section or key, so a section line recorded twice
            // where two stretches meet could show up as a duplicate here.
            EXPECT_EQ(fed.duplicates().size(), whole.duplicates().size());
        }
    }
    // A scan of other bytes than the text's is not used.
    IniScanner stale;
    const QByteArray longer = "[B]\nK=stale\n" + QByteArray(900, 's');
    stale.feed(longer.constData(), 0, longer.size());
    stale.feed(longer.constData(), longer.size(), longer.size());
    // The scanner has seen 912 bytes and this text has 8. The document has to find its sections
    // from its own bytes: A is there, and B, known just to the scanner, is not.
    const IniDocument text("[A]\nK=1\n", stale);
    EXPECT_EQ(text.find("A", "K"), std::optional<QByteArrayView>("1"));
    EXPECT_EQ(text.find("B", "K"), std::nullopt);
}

TEST(IniDocumentRead, LongValuesAreCut)
{
    const QByteArray a(3000, 'a');
    const QByteArray b(3000, 'b');
    // A value of exactly the limit must come back whole, which pins the cut to lengths above
    // MaxValueLength.
    const QByteArray exact(MaxValueLength, 'c');
    const IniDocument text("[S]\nLong=" + a + "\nQuoted=\"" + b + "\"\nExact=" + exact + "\n");
    EXPECT_EQ(text.value("S", "Long"), a.first(MaxValueLength));
    EXPECT_EQ(text.value("S", "Quoted"), b.first(MaxValueLength)); // unquoted first, then cut
    EXPECT_EQ(text.value("S", "Exact"), exact);
}

TEST(IniDocumentRead, SectionListingStopsAtTheNameBudget)
{
    // Each name counts its length plus one byte. The names are listed in the
    // section's order; the first one left out and the one after it are found
    // only by find().
    auto name = [](int i, int length) {
        // Writes 1000 + i over the first four letters, which makes the names distinct and leaves
        // their length alone: name(3, 10) is "1003kkkkkk". The length must be at least 4 and i
        // below 9000 for that to hold.
        QByteArray out(length, 'k');
        out.replace(0, 4, QByteArray::number(1000 + i));
        return out;
    };
    struct Case
    {
        const char *what;
        std::vector<QByteArray> names;
        // Number of names, counted from the start of the section, that findListed() must still
        // see.
        size_t listed;
    };
    std::vector<QByteArray> full, tooLong, shortNames;
    // Sixteen names of 1023 bytes count 1024 each and fill the 16 KiB budget to the last byte, so
    // even the one-letter "y" after them is left out.
    for (int i = 0; i < 16; ++i)
        full.push_back(name(i, 1023));
    full.push_back("y");
    for (int i = 0; i < 15; ++i)
        tooLong.push_back(name(i, 1023));
    // Fifteen names use 15360 bytes, and this one counts 1101, which would make 16461, over the
    // 16384 allowed. The "z" after it would still fit, but the listing has ended by then.
    tooLong.push_back(QByteArray(1100, 'L'));
    tooLong.push_back("z");
    for (int i = 0; i < 3; ++i)
        shortNames.push_back(name(i, 10));
    const Case cases[] = {
        {"exactly full", full, 16},
        {"too long a name ends the listing", tooLong, 15},
        {"short names", shortNames, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = "[S]\n";
        for (size_t i = 0; i < c.names.size(); ++i)
            text += c.names[i] + "=" + QByteArray::number(qsizetype(i)) + "\n";
        const IniDocument document(text);
        for (size_t i = 0; i < c.names.size(); ++i) {
            const QByteArray number = QByteArray::number(qsizetype(i));
            // The view refers to number, which is declared in the loop body so that it outlives
            // both comparisons.
            const std::optional<QByteArrayView> expected = QByteArrayView(number);
            EXPECT_EQ(document.find("S", c.names[i]), expected) << i;
            EXPECT_EQ(document.findListed("S", c.names[i]), i < c.listed ? expected : std::nullopt) << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Writing

TEST(IniDocumentWrite, ChangesOnlyTheTargetedLine)
{
    struct Case
    {
        const char *what;
        QByteArray before;
        const char *section;
        const char *key;
        QByteArray value;
        QByteArray after;
        // Used by rows whose text has no line ending to copy; in the other rows the text's own
        // endings win over it.
        QByteArrayView newLine = "\n";
    };
    // A new key goes after the section's last line that is neither blank nor a comment, or after
    // the header if there is none. It takes the most frequent ending of the whole text: two CRLF
    // against one LF give CRLF. In the lone CR row, four CR beat two LF, but a CR written before
    // the blank line's LF would merge with it into one ending, so CRLF is written instead.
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
        // Comments and blank lines before the next section line introduce it.
        {"a comment banner stays with the next section", "[R]\r\nA=1\r\n\r\n; ==== S ====\r\n[S]\r\n", "R", "B", "v",
         "[R]\r\nA=1\r\nB=v\r\n\r\n; ==== S ====\r\n[S]\r\n"},
        {"comments between keys stay in place", "[R]\n; a\nA=1\n; b\nB=2\n; c\n", "R", "C", "v",
         "[R]\n; a\nA=1\n; b\nB=2\nC=v\n; c\n"},
        {"only comments: after the header", "[R]\n; about R\n[S]\n", "R", "B", "v", "[R]\nB=v\n; about R\n[S]\n"},
        {"lines without '=' count", "[R]\nwords\n\n", "R", "B", "v", "[R]\nwords\nB=v\n\n"},
        {"header only", "[R]\n\n[S]\n", "R", "B", "v", "[R]\nB=v\n\n[S]\n"},
        {"header at the end", "x\n[R]", "R", "B", "v", "x\n[R]\nB=v\n"},
        // ^Z is a blank; new lines go before a DOS end-of-file mark.
        {"^Z after a value", "[R]\r\nA=1\x1A\r\nB=3\r\n", "R", "A", "2", "[R]\r\nA=2\r\nB=3\r\n"},
        {"add before a final ^Z", "[R]\r\nA=1\r\n\x1A", "R", "B", "2", "[R]\r\nA=1\r\nB=2\r\n\x1A"},
        {"add before a final ^Z run", "[R]\r\nA=1\x1A\x1A\x1A", "R", "B", "2", "[R]\r\nA=1\r\nB=2\r\n\x1A\x1A\x1A"},
        {"add a section before ^Z and the lines after it", "[R]\nA=1\n\x1A\n\n", "N", "k", "v",
         "[R]\nA=1\n[N]\nk=v\n\x1A\n\n"},
        {"a ^Z inside the text is only a blank", "[R]\nA=1\n\x1A\n[S]\n", "R", "B", "2", "[R]\nA=1\nB=2\n\x1A\n[S]\n"},
        {"add a section", "[R]\nA=1\n\n", "N", "k", "v", "[R]\nA=1\n\n[N]\nk=v\n"},
        {"add a section, no final newline", "[R]\r\nA=1", "N", "k", "v", "[R]\r\nA=1\r\n[N]\r\nk=v\r\n"},
        {"empty text", "", "N", "k", "v", "[N]\r\nk=v\r\n", "\r\n"},
        {"no line ending: newLine is used", "[R]", "R", "B", "v", "[R]\r\nB=v\r\n", "\r\n"},
        {"names are trimmed", "[R]\n", " N ", " k ", "v", "[R]\n[N]\nk=v\n"},
        {"a quoted value gets one more pair", "[R]\nA=1\n", "R", "A", "\"Quoted\"", "[R]\nA=\"\"Quoted\"\"\n"},
        {"dominant ending wins", "[R]\r\nA=1\r\nB=1\n", "R", "C", "v", "[R]\r\nA=1\r\nB=1\nC=v\r\n"},
        {"ties favour CRLF", "[R]\nA=1\r\n", "R", "C", "v", "[R]\nA=1\r\nC=v\r\n"},
        {"ties favour LF over CR", "[R]\rA=1\n", "R", "C", "v", "[R]\rA=1\nC=v\n"},
        {"CR wins when most frequent", "[R]\rA=1\rB=1\n", "R", "C", "v", "[R]\rA=1\rB=1\nC=v\r"},
        {"a lone CR never joins the LF after it", "[S]\n\n[T]\r\r\r\r", "S", "q", "v", "[S]\nq=v\r\n\n[T]\r\r\r\r"},
        {"first duplicate key", "[R]\nA=1\na=2\n", "R", "A", "9", "[R]\nA=9\na=2\n"},
        {"first duplicate section", "[R]\nA=1\n[S]\n[r]\nA=2\nB=3\n", "R", "B", "9",
         "[R]\nA=1\nB=9\n[S]\n[r]\nA=2\nB=3\n"},
        {"keys before the first section are not the section's", "A=1\n[R]\n", "R", "A", "2", "A=1\n[R]\nA=2\n"},
        {"a key in a comment is not the key", "[R]\n;A=1\n", "R", "A", "2", "[R]\nA=2\n;A=1\n"},
        {"same key in other sections", "[A]\nDamage=1\n[B]\nDamage=2\n[C]\nDamage=3\n", "B", "Damage", "20",
         "[A]\nDamage=1\n[B]\nDamage=20\n[C]\nDamage=3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(str(withValue(c.before, c.section, c.key, c.value, c.newLine)), str(c.after));
    }
}

TEST(IniDocumentWrite, EqualKeysInThreeSectionsAreIndependent)
{
    QByteArray text = "[Rocket]\nDamage=1\n[Grenade]\nDamage=2\n[Mine]\nSpeed=0\n";
    const char *sections[] = {"Rocket", "Grenade", "Mine"};
    // The first round writes 0, 1 and 2, the second 10, 11 and 12, each edit parsing the output of
    // the one before. [Mine] starts without Damage, so the first round adds the line and the
    // second has to replace it, not add another.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i)
            text = withValue(text, sections[i], "Damage", QByteArray::number(10 * round + i), "\n");
    }
    const IniDocument result(text);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(result.value(sections[i], "Damage"), QByteArray::number(10 + i)) << sections[i];
    // The complete text shows what the lookups cannot: no second Damage line was added, and Speed
    // kept its place before the new key.
    EXPECT_EQ(text, "[Rocket]\nDamage=10\n[Grenade]\nDamage=11\n[Mine]\nSpeed=0\nDamage=12\n");
}

TEST(IniDocumentWrite, EveryWrittenValueReadsBack)
{
    // The written form, or nothing when reading cannot give the value back.
    struct Case
    {
        QByteArray value;
        // nullopt means the value has to be refused.
        std::optional<QByteArray> written;
    };
    // Reading strips blanks and one pair of matching quotes, so a value that itself starts and
    // ends with the same quote is written with one more pair around it: 'single' becomes
    // "'single'". A lone quote or an unmatched pair needs none. Blanks at either end, line breaks
    // and control bytes have no written form, while bytes above 0x7F pass through as they are.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"\"", "\""},
        {"\"abc'", "\"abc'"},
        {"a \"b\" c", "a \"b\" c"},
        {"\"Quoted\"", "\"\"Quoted\"\""},
        {"'single'", "\"'single'\""},
        {"\"\"", "\"\"\"\""},
        {"\" padded \"", "\"\" padded \"\""},
        {" leading", std::nullopt},
        {"trailing ", std::nullopt},
        {" ", std::nullopt},
        {"1\r\n[Evil]\r\nx=2", std::nullopt},
        {"a\nb", std::nullopt},
        {"a\rb", std::nullopt},
        {raw("a\0b"sv), std::nullopt},
        {"a\x1A" "b", std::nullopt},
        {"a\tb", std::nullopt},
        {"a\x7F", std::nullopt},
        {"caf\xE9 \xC3\xA9 \xFF", "caf\xE9 \xC3\xA9 \xFF"},
    };
    const QByteArray before = "[R]\r\nA=0\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(str(c.value)));
        QString why;
        const std::optional<QByteArray> written = IniDocument::writtenValue(c.value, &why);
        EXPECT_EQ(written, c.written);
        // The reason is filled in exactly when the value is refused, so callers may take an empty
        // one as success.
        EXPECT_EQ(why.isEmpty(), c.written.has_value()) << why.toStdString();
        // A changed key, a new key, a new section.
        for (const auto &[section, key] : {std::pair{"R", "A"}, {"R", "B"}, {"New", "B"}}) {
            SCOPED_TRACE(testing::Message() << section << "." << key);
            // A fresh document for each target keeps an earlier edit from influencing the next. A
            // holds 0, which no row uses, so no value is accepted merely because the line already
            // reads as it.
            IniDocument document(before);
            QString error;
            const bool accepted = document.setValue(section, key, c.value, &error);
            EXPECT_EQ(accepted, c.written.has_value());
            if (!accepted) {
                EXPECT_EQ(error, why);
                EXPECT_FALSE(document.isModified());
                // A refused value leaves nothing to read back; the checks above have already shown
                // that the document is unmodified.
                continue;
            }
            // Parsed anew because the edited document still answers from its old text.
            const IniDocument after(document.toBytes("\n"));
            EXPECT_EQ(after.find(section, key), std::optional<QByteArrayView>(c.value));
            // The text uses CRLF throughout and added lines copy that, so CR and LF must stay
            // equal in number. A bare CR or LF let through from a value would upset the balance.
            EXPECT_EQ(after.bytes().count('\r'), after.bytes().count('\n')) << "no line was split";
        }
    }
}

TEST(IniDocumentWrite, AValueTheKeyAlreadyReadsAsKeepsItsBytes)
{
    // Values with no written form are accepted where the line reads as them.
    const QByteArray before = raw("[R]\nTab=a\tb\nNul=x\0y\nQ=\"q\"\n"sv);
    // A tab and a NUL cannot be written, yet the lines already hold them. Setting the same value
    // again needs no writing and must succeed, whereas "a\tc" differs from the line and is
    // refused.
    IniDocument document(before);
    EXPECT_TRUE(document.setValue("R", "Tab", "a\tb"));
    EXPECT_TRUE(document.setValue("R", "Nul", raw("x\0y"sv)));
    EXPECT_FALSE(document.isModified());
    EXPECT_FALSE(document.setValue("R", "Tab", "a\tc"));
    // A value set and then set back to what the line reads as: the line stays.
    EXPECT_TRUE(document.setValue("R", "Nul", "z"));
    // The pending "z" has to be dropped here. Writing the value out is no option, as a NUL has no
    // written form.
    EXPECT_TRUE(document.setValue("R", "Nul", raw("x\0y"sv)));
    EXPECT_EQ(str(document.toBytes("\n")), str(before));
    // A value with a written form is written in it.
    EXPECT_TRUE(document.setValue("R", "Q", "q"));
    // Q="q" already reads as q, but q has a written form without quotes, so this edit does rewrite
    // the line. The other two lines keep their tab and NUL.
    EXPECT_EQ(str(document.toBytes("\n")), str(raw("[R]\nTab=a\tb\nNul=x\0y\nQ=q\n"sv)));
}

TEST(IniDocumentWrite, OtherBytesAreKeptExactly)
{
    // NUL, 8-bit and invalid UTF-8 bytes, odd case and spacing, mixed endings
    // and no final newline: only the targeted value changes.
    const QByteArray head = raw("\xEF\xBB\xBF; caf\xE9 \xC3\x28 \0 comment\r\n"
                                "[Stra\xDF" "e]\r\n"
                                "  K\xFCr = \xFF\xFE\0\x01 \n"
                                "\tTarget\t=\t"sv);
    // The tail begins with the ending of the Target line, so head + value + tail is the complete
    // file and the old value is the one piece that may differ.
    const QByteArray tail = raw("\r\n"
                                "bad\xC0\xAF=\x80\x81\r"
                                "\r\n\n"
                                "[Other]\n"
                                "x=\0\0"sv);
    const QByteArray before = head + "old" + tail;
    const IniDocument text(before);
    // The literal is split after \xDF because the E that follows is a hex digit and would be read
    // as part of the escape. Lookup ignores the case of ASCII letters and matches the byte 0xDF as
    // it stands.
    EXPECT_EQ(text.value("STRA\xDF" "E", "target"), "old");
    EXPECT_EQ(text.value("Stra\xDF" "e", "K\xFCr"), raw("\xFF\xFE\0\x01"sv));
    // NUL is not a blank: a value made of two of them is neither trimmed away nor cut short.
    EXPECT_EQ(text.value("Other", "x"), raw("\0\0"sv));

    const QByteArray newValue = "n\xE9w\xC3\x28\xFF";
    EXPECT_EQ(str(withValue(text.bytes(), "Stra\xDF" "e", "Target", newValue, "\n")), str(head + newValue + tail));
    const QByteArray added = withValue(text.bytes(), "Stra\xDF" "e", "Added", newValue, "\n");
    // The new key belongs after the last line with content, the one starting with "bad". The
    // search finds its two value bytes and CR, and + 3 steps past them, to just before the blank
    // lines. The added line ends in CRLF because the text has four of those against three LF and
    // one lone CR.
    const qsizetype insertAt = before.indexOf("\x80\x81\r") + 3;
    EXPECT_EQ(str(added), str(before.first(insertAt) + "Added=" + newValue + "\r\n" + before.sliced(insertAt)));
}

TEST(IniDocumentWrite, NamesThatWouldBreakTheFileAreRefused)
{
    const QByteArray before = "[R]\nA=1\n";
    // Written out, such names would not read back: "A=B" would split at its '=', ";A" would be a
    // comment, and a line break would start a new line. Blanks around a name are trimmed first, so
    // a name of blanks counts as empty. A CR at the end of a name is refused, not trimmed.
    const std::pair<const char *, const char *> cases[] = {
        {"R]", "A"}, {"a]b", "A"}, {"R\n[X", "A"}, {"R\r", "A"},                      // section names
        {"R", "A=B"}, {"R", "A\nB"}, {"R", "A\r"}, {"R", ""}, {"R", "  "}, {"R", ";A"}, // key names
        {"R", "[A"}, {"", "A"}, {" \t", "A"}, // empty names
    };
    for (const auto &[section, key] : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(section)) << " / "
                                        << testing::PrintToString(std::string(key)));
        IniDocument document(before);
        QString error;
        EXPECT_FALSE(document.setValue(section, key, "v", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(document.isModified());
        EXPECT_EQ(document.toBytes("\n"), before);
    }
}

// All edits of a save land in one pass, each where a write of its own would
// put it, in the order they were made.
TEST(IniDocumentWrite, EditsAreAppliedTogether)
{
    // Covers the awkward places together: a comment banner that belongs to the next section, and a
    // last line without an ending that must get one before anything can follow it.
    const QByteArray before = "; head\r\n[A]\r\nx=1\r\ny=2\r\n\r\n; ==== B ====\r\n[B]\r\nz=3";
    IniDocument document(before);
    ASSERT_TRUE(document.setValue("A", "y", "20"));
    ASSERT_TRUE(document.setValue("b", "new1", "n1"));
    ASSERT_TRUE(document.setValue("A", "x", "10"));
    ASSERT_TRUE(document.setValue("C", "c1", "first"));
    ASSERT_TRUE(document.setValue("a", "new2", "n2"));
    ASSERT_TRUE(document.setValue("B", "z", "30"));
    ASSERT_TRUE(document.setValue("A", "New2", "n2 again")); // the later value stays, the first spelling
    ASSERT_TRUE(document.setValue("c", "c2", "second"));
    ASSERT_TRUE(document.setValue("A", "x", "1"));            // back to what the file holds
    // The result follows the file's order, not the order of the calls. new2 lands after y, ahead
    // of the blank line and the banner, and new1 after z, which gains a CRLF. The two keys for C
    // share one header although "C" and "c" differ in case, and x, set to 10 and back to 1, keeps
    // its line.
    EXPECT_EQ(str(document.toBytes("\n")), "; head\r\n[A]\r\nx=1\r\ny=20\r\nnew2=n2 again\r\n\r\n; ==== B ====\r\n"
                                           "[B]\r\nz=30\r\nnew1=n1\r\n[C]\r\nc1=first\r\nc2=second\r\n");
    EXPECT_EQ(document.bytes(), before) << "reads see the parsed text";

    IniDocument same(before);
    ASSERT_TRUE(same.setValue("A", "x", "1"));
    EXPECT_FALSE(same.isModified()) << "setting a value the line already holds changes nothing";
}

TEST(IniDocumentRead, DuplicatesAreReported)
{
    const QByteArray text = "x=0\n[A]\nk=1\nK =2\nj=3\n[B]\nk=4\n[ a ]\nk=5\nk=6\n[b]\n";
    std::vector<std::tuple<qsizetype, QByteArray, QByteArray>> found;
    for (const IniDocument::Duplicate &d : IniDocument(text).duplicates())
        found.emplace_back(d.offset, d.section, d.key);
    // A repeated key is reported at the start of its line, with its own spelling and the section
    // it is in. A repeated section is reported once, with an empty key; its k=5 and k=6 are not
    // listed, as a duplicate section is not read. The entries come in file order.
    const std::vector<std::tuple<qsizetype, QByteArray, QByteArray>> expected = {
        {text.indexOf("K =2"), "A", "K"},
        {text.indexOf("[ a ]"), "a", ""},
        {text.indexOf("[b]"), "b", ""},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(IniDocument(text).value("a", "k"), "1");
}

// A key can be found by name wherever it stands; a section listing, and so
// findListed, stops after 16 KiB of key names.
TEST(IniDocumentRead, KeysBeyondTheListingAreFoundByName)
{
    QByteArray text = "[MOTD]\n";
    // Filling the text to twice the limit is enough: a filler line has at least ten bytes, and its
    // name plus one byte accounts for all but two of them. The names therefore pass 16 KiB well
    // before Line1.
    for (int i = 0; text.size() < 2 * MaxSectionKeyNameBytes; ++i)
        text += "Filler" + QByteArray::number(i) + "=x\n";
    text += "Line1=Welcome\n";
    const IniDocument document(text);
    EXPECT_EQ(document.find("MOTD", "Line1"), std::optional<QByteArrayView>("Welcome"));
    EXPECT_EQ(document.findListed("MOTD", "Line1"), std::nullopt);
    EXPECT_EQ(document.findListed("MOTD", "Filler0"), std::optional<QByteArrayView>("x"));
}

} // namespace

TEST(IniDocumentHostile, ByteOrderMarkDoesNotHideTheFirstSection)
{
    // The three bytes of the mark stand before the '['. Unless they are skipped, the first line
    // does not begin with a bracket and MOTD is not found. Both writes below must keep the mark
    // and the CRLF endings.
    const IniDocument text(QByteArray("\xEF\xBB\xBF[MOTD]\r\nLine1=Hi\r\n"));
    EXPECT_EQ(text.value("MOTD", "Line1"), QByteArray("Hi"));
    EXPECT_EQ(withValue(text.bytes(), "MOTD", "Line1", "Yo", "\n"), QByteArray("\xEF\xBB\xBF[MOTD]\r\nLine1=Yo\r\n"));
    EXPECT_EQ(withValue(text.bytes(), "MOTD", "Line2", "Yo", "\n"),
              QByteArray("\xEF\xBB\xBF[MOTD]\r\nLine1=Hi\r\nLine2=Yo\r\n"));
}

TEST(IniDocumentHostile, FindReportsMissingKeysAndUncutValues)
{
    const QByteArray longValue(3000, 'x');
    const IniDocument text("[A]\nLong=" + longValue + "\nEmpty=\n");
    EXPECT_EQ(text.value("A", "Long").size(), MaxValueLength);
    // value() cuts at MaxValueLength, while find() hands out the full 3000 bytes. find() also
    // separates Empty, which exists with no bytes, from Missing, which gives nullopt.
    EXPECT_EQ(text.find("A", "Long"), std::optional<QByteArrayView>(longValue));
    EXPECT_EQ(text.find("A", "Empty"), std::optional<QByteArrayView>(""));
    EXPECT_EQ(text.find("A", "Missing"), std::nullopt);
    EXPECT_EQ(text.find("B", "Long"), std::nullopt);
}
