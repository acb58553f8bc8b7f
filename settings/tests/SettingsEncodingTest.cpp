// Config.txt in its own encoding: values shown decoded with it, typed text
// written with it, and every byte the operator did not change kept.

#include "FakeControls.h"
#include "TestFiles.h"
#include "os/AppError.h"
#include "format/IniDocument.h"
#include "format/TextEncoding.h"
#include "settings/ChangeHistory.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace forge;
using forge::test::eightBitCodePage;
using forge::test::FakeControls;
using forge::test::readBytes;
using forge::test::writeBytes;
using forge::test::hex;
using forge::test::utf16;

namespace {

// The example file, which holds every key in the form a save writes: a save
// adds and rewrites nothing in it.
QByteArray example()
{
    return forge::test::exampleConfig();
}

// The typed characters and 8-bit bytes below are Windows-1252's; elsewhere
// the 8-bit code page writes others.
bool eightBitIsWindows1252()
{
    return eightBitCodePage() == 1252;
}

// Swaps one whole line of the text for another. The search includes the line break before the line
// and the \r\n after it, so "Line2=" finds only an empty Line2, not one that holds a value. The
// first line of the text cannot be found, as no break comes before it.
QByteArray withLine(QByteArray text, const QByteArray &line, const QByteArray &replacement)
{
    const qsizetype at = text.indexOf("\n" + line + "\r\n");
    // Without this, a line that is no longer in the example would leave the text unchanged, and
    // the test would go on with content it did not mean to use.
    if (at < 0)
        throw std::logic_error("no line " + line.toStdString());
    // The match starts at the \n, so at + 1 is the line itself. Only line.size() bytes go, which
    // leaves the \r\n in place.
    return text.replace(at + 1, line.size(), replacement);
}

class SettingsEncodingTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("Config.txt")); }

    // May be called again within one test: the loops load once per case, so the controls and the
    // settings object start afresh and no rows or loaded bytes carry over from the case before.
    void load(const QByteArray &content)
    {
        writeBytes(path(), content);
        controls = FakeControls();
        file.reset();
        loadSettings(file, path(), controls);
    }
    void save() { saveSettings(file, path(), controls); }

    QTemporaryDir dir;
    FakeControls controls;
    std::unique_ptr<SettingsFile> file;
};

TEST_F(SettingsEncodingTest, UnchangedTextKeepsItsBytesWhereverItMoves)
{
    // 2,501 bytes, with the \xe9 beyond the part a control shows. A save that wrote the shown text
    // back would lose the end of the line.
    const QByteArray longLine = QByteArray(2500, 'm') + "\xe9";
    struct Case
    {
        const char *name;
        QByteArray line1;
        QByteArray line2;
        // Bytes put before the whole file. With the UTF-8 mark in front, the lone \xe9 is not
        // valid text, so decoding and encoding it again would not give the same byte back.
        const char *prefix = "";
    } cases[] = {
        {"Windows-1252", "caf\xe9", "x"},
        {"too long to show whole", longLine, "x"},
        {"UTF-8 with a mark, and a byte that is not UTF-8", "caf\xe9", "na\xc3\xafve", "\xEF\xBB\xBF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray base = withLine(withLine(example(), "Line1=Welcome to the Ravelin server!", "Line1=" + c.line1),
                                         "Line2=", "Line2=" + c.line2);
        load(c.prefix + base);
        // Moving row 0 to row 1 swaps the first two rows. Nothing is typed, so the expected file
        // is the same one with the bytes of Line1 and Line2 exchanged.
        controls.moveMotdLine(0, 1);
        save();
        const QByteArray expected =
            c.prefix + withLine(withLine(example(), "Line1=Welcome to the Ravelin server!", "Line1=" + c.line2),
                                "Line2=", "Line2=" + c.line1);
        EXPECT_TRUE(readBytes(path()) == expected) << hex(IniDocument(readBytes(path())).value("MOTD", "Line2"));
    }
}

// Each message row is saved with the bytes of the loaded line it holds, known
// from the row itself: two lines that show the same text (their first 2,047
// bytes alike) each keep their own bytes, whichever row shows which.
TEST_F(SettingsEncodingTest, EachRowIsSavedWithTheBytesOfTheLineItHolds)
{
    const QByteArray shared(MaxValueLength, 'm');
    // The endings lie past the length a control shows, so all three lines look the same there and
    // only the saved bytes tell them apart.
    const QByteArray first = shared + "-first", second = shared + "-second", third = shared + "-third";
    // The example's own Line4. The cases touch just the first three rows, so it has to come out as
    // it was.
    const QByteArray fourth = "Rocket arena every Friday";
    const auto withLines = [&](const QByteArray &line1) {
        return withLine(withLine(example(), "Line1=Welcome to the Ravelin server!", "Line1=" + line1),
                        "Line3=*Grappling hook enabled", "Line3=" + second);
    };
    const auto typeLine = [&](int row, const QString &text) {
        QStringList lines = controls.motdLines();
        lines[row] = text;
        controls.setMotdLines(lines);
    };
    ChangeHistory history;
    // Records the rows as they were before and after the move, for undo and redo to put back. They
    // are taken as MotdRows because the texts alone could not tell the first line from the second.
    const auto recordMove = [&](int from, int to) {
        const MotdRows before = MotdRows::of(controls);
        controls.moveMotdLine(from, to);
        history.record({QStringLiteral("Move"), {{ControlEdit::Kind::Lines, QString(), QVariant::fromValue(before),
                                                  QVariant::fromValue(MotdRows::of(controls))}}});
    };
    struct Case
    {
        const char *name;
        std::function<void()> act;
        QList<QByteArray> saved; // Line1 to Line4
    } cases[] = {
        {"the lower one moved to the top", [&] { controls.moveMotdLine(2, 0); }, {second, first, "", fourth}},
        {"a move taken back", [&] { recordMove(2, 0); ASSERT_TRUE(history.undo(controls)); }, {first, "", second, fourth}},
        {"a move taken back and done again",
         [&] { recordMove(2, 0); ASSERT_TRUE(history.undo(controls)); ASSERT_TRUE(history.redo(controls)); },
         {second, first, "", fourth}},
        {"a moved line edited, then typed back as it showed",
         [&] { controls.moveMotdLine(2, 0); typeLine(0, "edited"); typeLine(0, QString::fromLatin1(shared)); },
         {second, first, "", fourth}},
        {"a row typed over is written as typed", [&] { controls.moveMotdLine(2, 0); typeLine(1, "typed"); },
         {second, "typed", "", fourth}},
        {"a line another program changed, taken in from the file",
         [&] {
             // Only the hidden end of Line1 differs on disk, so the row's text is the same after
             // the refresh. The save still has to write the new bytes and not those loaded at
             // first.
             writeBytes(path(), withLines(third));
             file->refresh(controls);
             ASSERT_EQ(controls.motd[0], QString::fromLatin1(shared));
         },
         {third, "", second, fourth}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(withLines(first));
        // The history is shared by the cases, and a move recorded in the last one would refer to
        // rows that the load has just replaced.
        history.clear();
        ASSERT_EQ(controls.motd[0], controls.motd[2]) << "both lines show the same text";
        c.act();
        save();
        const IniDocument saved(readBytes(path()));
        for (int line = 1; line <= 4; ++line) {
            const QByteArray key = "Line" + QByteArray::number(line);
            EXPECT_TRUE(saved.find("MOTD", key).value_or("(none)") == c.saved[line - 1]) << key.constData();
        }
    }
}

TEST_F(SettingsEncodingTest, TypedTextIsWrittenInTheFilesEncoding)
{
    // In Windows-1252 the last two letters are the bytes 9F and 80, which are control codes in
    // Latin-1, so the 8-bit cases tell the two encodings apart.
    const QString typed = QStringLiteral("Caf\u00e9 \u0178 \u20ac!");
    const QByteArray line = "Line1=Welcome to the Ravelin server!";
    // The bytes already in the file settle how the typed text is written: \xc3\xa9 makes it UTF-8,
    // a lone \xe9 or plain ASCII makes it 8-bit, and a mark makes it UTF-8 even with a lone \xe9
    // in it.
    struct Case
    {
        const char *name;
        QByteArray file; // with Line1 holding "X"
        QByteArray written;
        bool windows1252 = false; // an 8-bit file, written in Windows-1252
    } cases[] = {
        {"Windows-1252 stays 8-bit", withLine(example(), line, "Line1=caf\xe9"), "Caf\xe9 \x9f \x80!", true},
        {"UTF-8", withLine(example(), line, "Line1=caf\xc3\xa9"), "Caf\xc3\xa9 \xc5\xb8 \xe2\x82\xac!"},
        {"ASCII is 8-bit", example(), "Caf\xe9 \x9f \x80!", true},
        {"UTF-8 mark", "\xEF\xBB\xBF" + withLine(example(), line, "Line1=caf\xe9"), "Caf\xc3\xa9 \xc5\xb8 \xe2\x82\xac!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.windows1252 && !eightBitIsWindows1252())
            continue;
        load(c.file);
        controls.motd[0] = typed;
        save();
        const QByteArray saved = readBytes(path());
        // Everything outside the value of Line1 is copied from the input, so a change to any other
        // byte fails the case too.
        const qsizetype at = c.file.indexOf("Line1=");
        const qsizetype end = c.file.indexOf("\r\n", at);
        const QByteArray expected = c.file.first(at) + "Line1=" + c.written + c.file.sliced(end);
        EXPECT_TRUE(saved == expected) << hex(IniDocument(saved).value("MOTD", "Line1"));
    }
}

TEST_F(SettingsEncodingTest, CharacterTheFileCannotHoldFailsTheSaveNamingTheSetting)
{
    if (!eightBitIsWindows1252())
        GTEST_SKIP() << "the 8-bit code page is " << eightBitCodePage() << ", which may hold the character";
    const QByteArray before = withLine(example(), "Line1=Welcome to the Ravelin server!", "Line1=caf\xe9");
    load(before);
    controls.setText("meGrenadeLaunchDamage", QStringLiteral("100 \u0141")); // Ł
    try {
        save();
        FAIL() << "saved";
    } catch (const AppError &error) {
        // The message names the setting by section and key, not by the control that holds it.
        EXPECT_EQ(error.message(), "Unable to write to " + QDir::toNativeSeparators(path())
                                       + ".\nThe value of GrenadeLauncher.Damage cannot be written in the file's encoding ("
                                       + encodingName(eightBitEncoding()) + ").");
    }
    // The failed save must leave the earlier file whole, with no part of the new text in it.
    EXPECT_TRUE(readBytes(path()) == before);
}

TEST_F(SettingsEncodingTest, Utf16FilesLoadAndSaveAsUtf16)
{
    // The line mixes characters of two, three and four UTF-8 bytes; the last takes a surrogate
    // pair in UTF-16. The literal is split before the "e" because the \x9f escape would otherwise
    // take it as another hex digit.
    const QString text = QString::fromUtf8(
        withLine(example(), "Line1=Welcome to the Ravelin server!", "Line1=Gr\xc3\xbc\xc3\x9f" "e \xe4\xb8\xad \xf0\x9f\x98\x80"));
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "BE" : "LE");
        const QByteArray before = utf16(text, bigEndian);
        load(before);
        EXPECT_EQ(controls.motd[0], QStringLiteral("Gr\u00fc\u00dfe \u4e2d \U0001F600"));
        EXPECT_EQ(controls.text("meRocketDamage"), "100");

        save();
        EXPECT_EQ(hex(readBytes(path())), hex(before)) << "nothing changed: every byte kept";

        controls.setText("meRocketDamage", QStringLiteral("12\u00e9"));
        controls.motd[1] = QStringLiteral("\u00e0 bient\u00f4t");
        save();
        QString expected = text;
        // Other sections have a Damage key as well, so the key that follows is part of the search
        // and picks the rocket's.
        expected.replace(QStringLiteral("\r\nDamage=100\r\nRocketVelocity"), QStringLiteral("\r\nDamage=12\u00e9\r\nRocketVelocity"));
        expected.replace(QStringLiteral("\r\nLine2=\r\n"), QStringLiteral("\r\nLine2=\u00e0 bient\u00f4t\r\n"));
        EXPECT_EQ(hex(readBytes(path())), hex(utf16(expected, bigEndian)));
    }
}

// A value longer than can be shown is cut between two characters for the
// control; the save keeps it whole, and an edit writes exactly what is shown.
TEST_F(SettingsEncodingTest, LongUtf8ValueIsCutBetweenCharacters)
{
    QByteArray value;
    for (int i = 0; i < 1100; ++i)
        value += "\xc3\xa9"; // é: the 2,047th byte is the first half of one
    const QByteArray before = withLine(example(), "Line1=Welcome to the Ravelin server!", "Line1=" + value);
    load(before);
    // 2,047 bytes would hold 1,023 characters of two bytes and half of the next, so the cut falls
    // back to 2,046 bytes.
    const QString shown(1023, QChar(0xe9));
    EXPECT_EQ(controls.motd[0], shown);
    save();
    EXPECT_TRUE(readBytes(path()) == before) << "kept whole";

    controls.motd[0] += u'!';
    save();
    // Once edited, the value is what the control shows: the 77 characters that were cut off are
    // gone, and the new one follows byte 2,046.
    EXPECT_TRUE(IniDocument(readBytes(path())).value("MOTD", "Line1") == value.first(2046) + "!");
}

} // namespace
