#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace forge {

// How the bytes of a text encode its characters.
enum class TextEncoding {
    Utf8,
    Utf16LE,
    Utf16BE,
    Windows1252, // the 8-bit encoding of files that are not UTF on Linux and macOS
    System,      // on Windows: the ANSI code page
};

// The encoding's name as the operator knows it: "UTF-8", "UTF-16",
// "Windows-1252", "the system code page".
QString encodingName(TextEncoding encoding);

// The 8-bit encoding of a file that is not UTF: Windows-1252, or on Windows
// the ANSI code page.
TextEncoding eightBitEncoding();

// What a file's bytes say about its encoding, decided once when it is read.
struct FileEncoding
{
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false; // the file starts with one; it is kept
    bool valid = true;          // false: a UTF-8 byte-order mark before bytes that are not all UTF-8

    friend bool operator==(const FileEncoding &, const FileEncoding &) = default;
};

// Decides a file's encoding:
//  - a UTF-32 byte-order mark (FF FE 00 00 or 00 00 FE FF): refused;
//  - a UTF-16 byte-order mark (LE or BE): UTF-16;
//  - a UTF-8 byte-order mark, or bytes that are valid UTF-8 and hold at
//    least one character beyond ASCII: UTF-8;
//  - anything else, an empty or all-ASCII file included: eightBitEncoding(),
//    so that text typed into it is written one byte a character.
// Returns the bytes an INI document of the file is parsed from: the file's
// own bytes, except for UTF-16, which is given as UTF-8 without the mark
// (valid UTF-16 and UTF-8 convert into each other without loss, so that
// encodeFile gives back every byte). Fails, with *error saying why, for a
// UTF-32 file and for a file with a UTF-16 mark that is not valid UTF-16.
std::optional<QByteArray> decodeFile(const QByteArray &file, FileEncoding *encoding, QString *error = nullptr);

// The file bytes of a document's bytes, in the file's encoding (the inverse
// of decodeFile). Fails only for a UTF-16 file whose document bytes are not
// valid UTF-8.
std::optional<QByteArray> encodeFile(const QByteArray &document, const FileEncoding &encoding,
                                     QString *error = nullptr);

// The encoding of values inside a document's bytes: UTF-8 for a UTF-8 or a
// UTF-16 file, the file's 8-bit encoding otherwise.
TextEncoding valueEncoding(const FileEncoding &encoding);

// A value's text. Bytes that are not valid UTF-8 where UTF-8 is expected are
// read with eightBitEncoding(), so that every byte shows as some character.
// In Windows-1252 the five bytes it leaves undefined read as the C1 controls
// of the same number, so that every byte has a character and back.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);

// A text as bytes of the encoding (Utf8 or an 8-bit encoding); nothing when
// one of its characters cannot be written in it.
std::optional<QByteArray> encodeText(QStringView text, TextEncoding encoding);

// The longest start of `bytes`, at most `limit` bytes, that does not end
// inside a character.
qsizetype characterBoundary(QByteArrayView bytes, qsizetype limit, TextEncoding encoding);

bool isValidUtf8(QByteArrayView bytes);

// What bytes hold: ASCII alone, valid UTF-8 with a character beyond ASCII,
// or bytes that are not UTF-8.
enum class Utf8Scan { Ascii, Utf8, Invalid };
Utf8Scan scanUtf8(QByteArrayView bytes);

// Checks UTF-8 one character at a time from `from` until a character ends
// at or after `to`; no character reaches past `end`. Returns where the last
// one ends, or -1 at a byte that starts no valid character. Sets *multiByte
// when a character of more than one byte is met. For scans that check only
// the stretches holding bytes above 127.
qsizetype checkUtf8(const char *data, qsizetype from, qsizetype to, qsizetype end, bool *multiByte);

// Whether the file starts with a UTF-16 or UTF-32 byte-order mark: then
// decodeFile converts its bytes or refuses them; any other file is its own
// document.
bool hasWideByteOrderMark(QByteArrayView file);

// decodeFile's encoding of a file without a UTF-16 or UTF-32 mark, from
// whether it starts with a UTF-8 mark and what its bytes after it hold.
FileEncoding ownBytesEncoding(bool utf8Mark, Utf8Scan scan);

} // namespace forge
