/*
 * Checks the way from a file's bytes to text and back. decodeFile() picks the encoding and gives
 * the bytes the parser works on, in UTF-8 when the file is UTF-16; encodeFile() must then restore
 * the file exactly from that result and the same FileEncoding. Single values go through
 * decodeText() and encodeText(), with valueEncoding() choosing how new text is written. Input that
 * cannot be converted without loss is refused with nullopt, not patched with replacement
 * characters.
 */
#include "QtPrinters.h"
#include "TestFiles.h"
#include "format/IniFile.h"
#include "format/TextEncoding.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace forge;
using forge::test::hex;
using forge::test::utf16;

namespace {

TEST(TextEncoding, Windows1252ReadsAndWritesEveryByteAsItself)
{
    // 0x80 to 0x9F; the five bytes the code page leaves undefined stand for
    // the C1 controls of the same number.
    const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                               0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QByteArray all;
    QString expected;
    for (int b = 0; b < 256; ++b) {
        all += char(b);
        // Outside 0x80 to 0x9F a byte and its character have the same number. Inside, the table
        // decides: byte 0x85 takes high[5], which is U+2026.
        expected += QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    const QString text = decodeText(all, TextEncoding::Windows1252);
    // An assertion, because the loop below indexes the text by byte value and must not run past a
    // shorter result.
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(text[b].unicode(), expected[b].unicode()) << "byte " << b;
    EXPECT_EQ(encodeText(text, TextEncoding::Windows1252), all);

    // Characters the code page does not hold.
    for (const char16_t c : {u'\u0080', u'\u0100', u'\u20AD', u'\u4E2D', u'\uFFFD'}) {
        // U+0080 is refused although it is below 256, because byte 0x80 already stands for the
        // euro sign. U+0081 is not in this list: its byte is one of the five undefined ones and
        // maps to itself.
        EXPECT_EQ(encodeText(QString(QChar(c)), TextEncoding::Windows1252), std::nullopt) << int(c);
    }
    EXPECT_EQ(encodeText(u"\u00c5se \u20ac5", TextEncoding::Windows1252), QByteArray("\xc5se \x80" "5"));
}

TEST(TextEncoding, Utf8WritesCharactersNotLoneSurrogates)
{
    EXPECT_EQ(encodeText(u"caf\u00e9 \U0001F600", TextEncoding::Utf8), QByteArray("caf\xc3\xa9 \xf0\x9f\x98\x80"));
    // A surrogate without its partner is not a character and has no UTF-8 form, so encoding fails
    // as a whole.
    EXPECT_EQ(encodeText(QString(QChar(0xD800)), TextEncoding::Utf8), std::nullopt);
    EXPECT_EQ(encodeText(QString(QChar(0xDC00)) + "a", TextEncoding::Utf8), std::nullopt);
    // Bytes that are not UTF-8 read as 8-bit text, never as U+FFFD.
    EXPECT_EQ(decodeText("caf\xe9", TextEncoding::Utf8), QStringView(u"caf\u00e9").toString());
}

TEST(TextEncoding, FileEncodingIsDecidedByItsBytes)
{
    struct Case
    {
        const char *what;
        QByteArray file;
        TextEncoding encoding;
        bool byteOrderMark;
        // False just for a file whose mark promises UTF-8 that its bytes do not keep. Such a file
        // is still decoded and has to survive the round trip.
        bool valid;
    };
    // eightBitEncoding() is called here, not spelled out as one code page, because its result need
    // not be Windows-1252. Malformed UTF-8 without a mark, such as the overlong, surrogate and cut
    // sequences, falls back to it and still counts as valid.
    const Case cases[] = {
        // Without a mark, UTF-8 only where the file holds a character beyond ASCII.
        {"empty", "", eightBitEncoding(), false, true},
        {"ASCII", "[R]\nA=1\n", eightBitEncoding(), false, true},
        {"ASCII with NUL and ^Z", QByteArray("A=\0\x1A", 4), eightBitEncoding(), false, true},
        {"UTF-8", "A=caf\xc3\xa9\n", TextEncoding::Utf8, false, true},
        {"Latin-1", "A=caf\xe9\n", eightBitEncoding(), false, true},
        {"overlong UTF-8", "A=\xc0\xaf", eightBitEncoding(), false, true},
        {"UTF-8 surrogate", "A=\xed\xa0\x80", eightBitEncoding(), false, true},
        {"beyond U+10FFFF", "A=\xf4\x90\x80\x80", eightBitEncoding(), false, true},
        {"cut sequence at the end", "A=\xe2\x82", eightBitEncoding(), false, true},
        {"UTF-8 after 64 bytes of ASCII", QByteArray(64, 'a') + "\xe2\x82\xac", TextEncoding::Utf8, false, true},
        {"UTF-8 mark", "\xEF\xBB\xBF[R]\n", TextEncoding::Utf8, true, true},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", TextEncoding::Utf8, true, true},
        {"UTF-8 mark, Latin-1 after it", "\xEF\xBB\xBF" "A=caf\xe9", TextEncoding::Utf8, true, false},
        {"UTF-16 LE", utf16("[R]\r\nA=\u00e9\r\n", false), TextEncoding::Utf16LE, true, true},
        {"UTF-16 BE", utf16("[R]\r\nA=\u00e9\r\n", true), TextEncoding::Utf16BE, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FileEncoding encoding;
        QString error;
        const std::optional<QByteArray> document = decodeFile(c.file, &encoding, &error);
        ASSERT_TRUE(document.has_value()) << error.toStdString();
        EXPECT_EQ(encoding.encoding, c.encoding);
        EXPECT_EQ(encoding.byteOrderMark, c.byteOrderMark);
        EXPECT_EQ(encoding.valid, c.valid);
        if (c.encoding == TextEncoding::Utf16LE || c.encoding == TextEncoding::Utf16BE)
            EXPECT_EQ(*document, QByteArray("[R]\r\nA=\xc3\xa9\r\n")) << "parsed as UTF-8, without the mark";
        else
            EXPECT_EQ(*document, c.file) << "parsed as it is";
        EXPECT_EQ(encodeFile(*document, encoding), c.file) << "written back byte for byte";
        const std::optional<IniFile> parsed = parseIniFile(c.file, &error);
        ASSERT_TRUE(parsed.has_value()) << error.toStdString();
        // parseIniFile() gets the raw file and decides the encoding for itself, so this guards
        // against the two routes disagreeing.
        EXPECT_EQ(parsed->encoding, encoding) << "the document's own scan decides alike";
        EXPECT_EQ(parsed->document.bytes(), *document);
    }
}

TEST(TextEncoding, TextTypedIntoAnAsciiFileIsWrittenOneByteACharacter)
{
    FileEncoding encoding;
    ASSERT_TRUE(decodeFile("[MOTD]\r\nLine1=Hi\r\n", &encoding).has_value());
    EXPECT_EQ(valueEncoding(encoding), eightBitEncoding());
    // The expected bytes hold for Windows-1252 alone, so they are checked only where that is the
    // 8-bit encoding in use.
    if (eightBitEncoding() == TextEncoding::Windows1252) {
        EXPECT_EQ(encodeText(u"\u00e9t\u00e9", valueEncoding(encoding)), QByteArray("\xe9t\xe9"));
    }
    // A file that already holds UTF-8 gets UTF-8.
    ASSERT_TRUE(decodeFile("[MOTD]\r\nLine1=caf\xc3\xa9\r\n", &encoding).has_value());
    EXPECT_EQ(encodeText(u"\u00e9t\u00e9", valueEncoding(encoding)), QByteArray("\xc3\xa9t\xc3\xa9"));
}

TEST(TextEncoding, Utf16IsKeptByteForByteAndRefusedWhenInvalid)
{
    // Every kind of UTF-16 unit: ASCII, NUL, Latin-1, CJK, a surrogate pair,
    // a unit whose bytes look like line breaks or brackets.
    const char16_t units[] = u"[MOTD]\r\nLine1=\u00e9\u4e2d\U0001F600\u0a0d\u5b0a\0end\r\n";
    // The - 1 drops the terminator the compiler adds. The explicit length keeps the NUL in the
    // middle from ending the text there.
    const QString text = QString::fromUtf16(units, qsizetype(std::size(units) - 1));
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "BE" : "LE");
        const QByteArray file = utf16(text, bigEndian);
        FileEncoding encoding;
        const std::optional<QByteArray> document = decodeFile(file, &encoding);
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(*document, text.toUtf8());
        // Compared as hex so that a failure shows the byte order and the NUL bytes.
        EXPECT_EQ(hex(*encodeFile(*document, encoding)), hex(file));
    }

    const QByteArray invalid[] = {
        QByteArray("\xFF\xFE[\0R\0]", 7),           // odd length
        QByteArray("\xFF\xFE" "A\0\x00\xD8" "B\0", 8), // high surrogate without its partner
        QByteArray("\xFF\xFE" "A\0\x00\xDC", 6),       // low surrogate alone
        QByteArray("\xFE\xFF\xD8\x00", 4),           // high surrogate at the end
    };
    for (const QByteArray &file : invalid) {
        SCOPED_TRACE(hex(file));
        FileEncoding encoding;
        QString error;
        EXPECT_EQ(decodeFile(file, &encoding, &error), std::nullopt);
        EXPECT_EQ(error, "The file starts with a UTF-16 byte-order mark but is not valid UTF-16.");
    }
}

TEST(TextEncoding, Utf32IsRefusedNotReadAsUtf16)
{
    // "[R]" in UTF-32: the LE mark starts with the UTF-16 LE one, and a
    // UTF-16 reading of either would be valid.
    const QByteArray files[] = {
        QByteArray("\xFF\xFE\0\0[\0\0\0R\0\0\0]\0\0\0", 16),
        QByteArray("\0\0\xFE\xFF\0\0\0[\0\0\0R\0\0\0]", 16),
        QByteArray("\xFF\xFE\0\0", 4),
    };
    for (const QByteArray &file : files) {
        SCOPED_TRACE(hex(file));
        FileEncoding encoding;
        QString error;
        EXPECT_EQ(decodeFile(file, &encoding, &error), std::nullopt);
        EXPECT_EQ(error, "The file is UTF-32, which Forgebench does not read.");
        // Cleared so that the second check cannot pass on the message left by the first call.
        error.clear();
        EXPECT_FALSE(parseIniFile(file, &error).has_value());
        EXPECT_EQ(error, "The file is UTF-32, which Forgebench does not read.");
    }
}

TEST(TextEncoding, ValuesAreCutBetweenCharacters)
{
    const QByteArray e = "\xc3\xa9";       // é, two bytes
    const QByteArray euro = "\xe2\x82\xac"; // €, three bytes
    struct Case
    {
        QByteArray bytes;
        qsizetype limit;
        TextEncoding encoding;
        qsizetype expected;
    };
    // The result is the number of bytes to keep. Two euro signs end at bytes 3 and 6, so limits of
    // 4 and 5 fall inside the second and go back to 3. A limit beyond the end gives the length.
    // Where a byte is a character, in Windows-1252 or in bytes that are not UTF-8, the limit
    // stands as it is.
    const Case cases[] = {
        {"abc", 5, TextEncoding::Utf8, 3},
        {"a" + e, 2, TextEncoding::Utf8, 1},
        {"a" + e, 3, TextEncoding::Utf8, 3},
        {euro + euro, 5, TextEncoding::Utf8, 3},
        {euro + euro, 4, TextEncoding::Utf8, 3},
        {euro + euro, 3, TextEncoding::Utf8, 3},
        {"a\xe9\xe9", 2, TextEncoding::Utf8, 2}, // not UTF-8: one character a byte
        {"a" + e, 2, TextEncoding::Windows1252, 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(characterBoundary(c.bytes, c.limit, c.encoding), c.expected) << hex(c.bytes) << " / " << c.limit;
    }
}

} // namespace
