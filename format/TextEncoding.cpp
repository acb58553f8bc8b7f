/*
 * Converts between a file's bytes, the bytes its document is parsed from, and the text of single
 * values. decodeFile looks at the byte-order mark first, turns UTF-16 into UTF-8, leaves other
 * bytes alone, and fills the FileEncoding that encodeFile needs later to give the same bytes back.
 * valueEncoding reduces that to the encoding of values, which decodeText and encodeText take.
 * UTF-8 is checked by utf8SequenceAt throughout, with asciiRun skipping plain stretches for
 * scanUtf8. No state is kept between calls.
 */
#include "format/TextEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace forge {

namespace {

// Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the
// same number, so that every byte reads as a character and writes back as
// itself.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Each byte gives exactly one UTF-16 unit, so the text is sized up front and filled in place. Byte
// 0x80 takes table entry 0, U+20AC; bytes from 0xA0 up have the same number in Unicode.
QString decodeCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char c : bytes) {
        const auto b = uchar(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? Cp1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

// Works on UTF-16 units, so a character outside the BMP fails at its first surrogate, which the
// table does not hold.
std::optional<QByteArray> encodeCp1252(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            *out++ = char(c);
            continue;
        }
        // U+0080 to U+009F come here too, because those numbers are not simply their own bytes:
        // U+0081 is found at index 1 and becomes 0x81, while U+0080 is not in the table and fails.
        int found = -1;
        for (int i = 0; i < int(Cp1252High.size()); ++i) {
            if (Cp1252High[size_t(i)] == c) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return std::nullopt;
        *out++ = char(0x80 + found);
    }
    return bytes;
}

#ifdef Q_OS_WIN
QString decodeSystem(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// The code page replaces what it cannot hold without saying so: a text that
// does not come back from its bytes unchanged cannot be written in it.
std::optional<QByteArray> encodeSystem(QStringView text)
{
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError() || decodeSystem(bytes) != text)
        return std::nullopt;
    return bytes;
}
#endif

constexpr bool isContinuation(uchar b)
{
    return (b & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at data[i], or 0 when there is none
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
qsizetype utf8SequenceAt(const uchar *data, qsizetype size, qsizetype i, char32_t *codePoint)
{
    const uchar b = data[i];
    if (b < 0x80) {
        *codePoint = b;
        return 1;
    }
    qsizetype length;
    char32_t cp;
    char32_t min;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end counts as invalid. The test must come before the loop, which
    // reads length - 1 bytes past the first.
    if (size - i < length)
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if (!isContinuation(data[i + k]))
            return 0;
        cp = (cp << 6) | (data[i + k] & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 80 80 gives 0, below min; ED A0 80
    // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000. *codePoint is written only once
    // these tests pass.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return length;
}

// Does not check cp: the caller must pass no surrogate and nothing above U+10FFFF. U+20AC, for
// example, becomes E2 82 AC.
void appendUtf8(QByteArray &out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

// Puts the unit together from single bytes, so neither the alignment of p nor the byte order of
// the machine matters. Two bytes must be readable at p.
char16_t unitAt(const uchar *p, bool bigEndian)
{
    return bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t(p[0] | (p[1] << 8));
}

void appendUnit(QByteArray &out, char16_t unit, bool bigEndian)
{
    const char hi = char(unit >> 8), lo = char(unit & 0xFF);
    if (bigEndian) {
        out.append(hi);
        out.append(lo);
    } else {
        out.append(lo);
        out.append(hi);
    }
}

// UTF-16 (after its byte-order mark) as UTF-8; nothing when it is not valid
// UTF-16: an odd number of bytes, or a surrogate without its partner.
std::optional<QByteArray> utf16ToUtf8(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype units = bytes.size() / 2;
    QByteArray out;
    // A starting size, not a bound: a unit can take three bytes, and the appends grow the buffer
    // when that happens.
    out.reserve(units * 3 / 2 + 16);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = unitAt(data + 2 * i, bigEndian);
        if (u < 0xD800 || u > 0xDFFF) {
            appendUtf8(out, u);
            continue;
        }
        // Either a low surrogate with no high one before it, or a high one as the last unit. The
        // second test also keeps the read of the next unit inside the data.
        if (u > 0xDBFF || i + 1 == units)
            return std::nullopt;
        const char16_t low = unitAt(data + 2 * (i + 1), bigEndian);
        if (low < 0xDC00 || low > 0xDFFF)
            return std::nullopt;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
        // The low surrogate has been used up; without this step the next round would meet it alone
        // and fail.
        ++i;
    }
    return out;
}

// Writes the byte-order mark itself, since decodeFile strips it before converting. The first
// invalid sequence makes the whole conversion fail.
std::optional<QByteArray> utf8ToUtf16(QByteArrayView bytes, bool bigEndian)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    QByteArray out;
    // Enough for any input: ASCII doubles in size, longer sequences grow no more than that per
    // byte, and the mark adds two.
    out.reserve(size * 2 + 2);
    appendUnit(out, 0xFEFF, bigEndian);
    for (qsizetype i = 0; i < size;) {
        char32_t cp = 0;
        const qsizetype n = utf8SequenceAt(data, size, i, &cp);
        if (n == 0)
            return std::nullopt;
        if (cp < 0x10000) {
            appendUnit(out, char16_t(cp), bigEndian);
        } else {
            // The reverse of utf16ToUtf8: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
            // give D83D and whose low ten bits 0x200 give DE00.
            appendUnit(out, char16_t(0xD800 + ((cp - 0x10000) >> 10)), bigEndian);
            appendUnit(out, char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)), bigEndian);
        }
        i += n;
    }
    return out;
}

// Accepts a null error, so callers can pass on their optional argument untested.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return QStringLiteral("UTF-16");
    case TextEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case TextEncoding::System:
        return QStringLiteral("the system code page");
    }
    return {};
}

TextEncoding eightBitEncoding()
{
#ifdef Q_OS_WIN
    return TextEncoding::System;
#else
    return TextEncoding::Windows1252;
#endif
}

namespace {

// Bytes from `i` that are ASCII, 64 at a time, then 32, then eight: where
// the run ends, a multiple of eight bytes on.
qsizetype asciiRun(const uchar *data, qsizetype i, qsizetype size)
{
#ifdef __SSE2__
    while (i + 64 <= size) {
        const auto *p = reinterpret_cast<const __m128i *>(data + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                         _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
        // The mask gathers the top bit of each byte, so it is nonzero as soon as one of the 64
        // bytes is above 127. The loops below then narrow down where.
        if (_mm_movemask_epi8(any) != 0)
            break;
        i += 64;
    }
#endif
    while (i + 32 <= size) {
#ifdef __SSE2__
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0)
            break;
#else
        std::uint64_t a, b, c, d;
        // Copied rather than read through a cast pointer, since data + i need not be aligned.
        std::memcpy(&a, data + i, 8);
        std::memcpy(&b, data + i + 8, 8);
        std::memcpy(&c, data + i + 16, 8);
        std::memcpy(&d, data + i + 24, 8);
        if ((a | b | c | d) & 0x8080808080808080ull)
            break;
#endif
        i += 32;
    }
    while (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ull)
            break;
        i += 8;
    }
    // Either fewer than eight bytes are left or the next eight hold one above 127. ASCII bytes
    // among them are not counted here; checkUtf8 steps over them.
    return i;
}

} // namespace

// `to` only decides when to stop, while `end` bounds the reads. With `to` at 8, a three-byte
// character starting at 7 is checked whole and 10 is returned. *multiByte is never cleared, so a
// caller can gather it over several stretches.
qsizetype checkUtf8(const char *bytes, qsizetype from, qsizetype to, qsizetype end, bool *multiByte)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes);
    qsizetype i = from;
    while (i < to) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const qsizetype n = utf8SequenceAt(data, end, i, &cp);
        if (n == 0)
            return -1;
        *multiByte = true;
        i += n;
    }
    return i;
}

Utf8Scan scanUtf8(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    bool multiByte = false;
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        // May return i unchanged, but the loop still moves on: checkUtf8 then starts below its
        // `to` and either takes at least one byte or fails.
        i = asciiRun(data, i, size);
        if (i == size)
            break;
        // Up to the next eight bytes that may be ASCII again.
        i = checkUtf8(bytes.data(), i, std::min(size, i + 8), size, &multiByte);
        if (i < 0)
            return Utf8Scan::Invalid;
    }
    // Empty input never enters the loop and counts as ASCII.
    return multiByte ? Utf8Scan::Utf8 : Utf8Scan::Ascii;
}

bool isValidUtf8(QByteArrayView bytes)
{
    return scanUtf8(bytes) != Utf8Scan::Invalid;
}

std::optional<QByteArray> decodeFile(const QByteArray &file, FileEncoding *encoding, QString *error)
{
    *encoding = FileEncoding();
    // Before UTF-16: a UTF-32 LE mark starts with the UTF-16 LE one.
    if (file.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)) || file.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) {
        encoding->byteOrderMark = true;
        encoding->valid = false;
        setError(error, QStringLiteral("The file is UTF-32, which Forgebench does not read."));
        return std::nullopt;
    }
    const bool le = file.startsWith("\xFF\xFE");
    const bool be = file.startsWith("\xFE\xFF");
    if (le || be) {
        // Set before the conversion, so that on failure the caller still learns which UTF-16 form
        // the mark announced, with valid turned off.
        encoding->encoding = le ? TextEncoding::Utf16LE : TextEncoding::Utf16BE;
        encoding->byteOrderMark = true;
        std::optional<QByteArray> utf8 = utf16ToUtf8(QByteArrayView(file).sliced(2), be);
        if (!utf8) {
            encoding->valid = false;
            setError(error, QStringLiteral("The file starts with a UTF-16 byte-order mark but is not valid UTF-16."));
        }
        return utf8;
    }
    // The mark stays in the returned bytes and only the scan leaves it out, so the document
    // written back starts with it again.
    const bool mark = file.startsWith("\xEF\xBB\xBF");
    *encoding = ownBytesEncoding(mark, scanUtf8(QByteArrayView(file).sliced(mark ? 3 : 0)));
    return file;
}

bool hasWideByteOrderMark(QByteArrayView file)
{
    // The two-byte FF FE test also catches the UTF-32 LE mark, which starts the same way. The
    // big-endian UTF-32 mark needs its length spelled out because it holds zero bytes.
    return file.startsWith("\xFF\xFE") || file.startsWith("\xFE\xFF") || file.startsWith(QByteArrayView("\0\0\xFE\xFF", 4));
}

// The defaults, valid UTF-8 without a mark, already fit an unmarked file that scans as Utf8. An
// unmarked Invalid one stays valid, since it is simply read as 8-bit text; only a mark makes bad
// UTF-8 a fault.
FileEncoding ownBytesEncoding(bool utf8Mark, Utf8Scan scan)
{
    FileEncoding encoding;
    if (utf8Mark) {
        encoding.byteOrderMark = true;
        encoding.valid = scan != Utf8Scan::Invalid;
    } else if (scan != Utf8Scan::Utf8) {
        // UTF-8 only where the file holds some: without a byte above 127 the
        // text is 8-bit, so that typed characters go into it one byte each.
        encoding.encoding = eightBitEncoding();
    }
    return encoding;
}

std::optional<QByteArray> encodeFile(const QByteArray &document, const FileEncoding &encoding, QString *error)
{
    // These bytes already are the file's own, including a UTF-8 mark if there was one, so nothing
    // is converted or added.
    if (encoding.encoding != TextEncoding::Utf16LE && encoding.encoding != TextEncoding::Utf16BE)
        return document;
    std::optional<QByteArray> bytes = utf8ToUtf16(document, encoding.encoding == TextEncoding::Utf16BE);
    if (!bytes)
        setError(error, QStringLiteral("The text to be written is not valid UTF-8."));
    return bytes;
}

TextEncoding valueEncoding(const FileEncoding &encoding)
{
    switch (encoding.encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return TextEncoding::Utf8;
    default:
        return encoding.encoding;
    }
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf16LE: // values of UTF-16 files are held as UTF-8
    case TextEncoding::Utf16BE:
        if (isValidUtf8(bytes))
            return QString::fromUtf8(bytes);
        // One bad sequence switches the whole value to 8-bit, not just that part. The recursion
        // ends after one step, because eightBitEncoding never names a UTF encoding.
        return decodeText(bytes, eightBitEncoding());
    case TextEncoding::Windows1252:
        return decodeCp1252(bytes);
    case TextEncoding::System:
#ifdef Q_OS_WIN
        return decodeSystem(bytes);
#else
        return decodeCp1252(bytes);
#endif
    }
    return {};
}

std::optional<QByteArray> encodeText(QStringView text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        // A surrogate without its partner is no character.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            // Steps over a complete pair, so that the next branch sees only lone surrogates. They
            // are refused here because toUtf8 would put a replacement character in their place.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                return std::nullopt;
        }
        return text.toUtf8();
    }
    case TextEncoding::Windows1252:
        return encodeCp1252(text);
    case TextEncoding::System:
#ifdef Q_OS_WIN
        return encodeSystem(text);
#else
        return encodeCp1252(text);
#endif
    }
    return std::nullopt;
}

qsizetype characterBoundary(QByteArrayView bytes, qsizetype limit, TextEncoding encoding)
{
    // Past this point limit is a valid index, which the UTF-8 branch needs to look at data[limit].
    if (limit >= bytes.size())
        return bytes.size();
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    switch (encoding) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        // Bytes that are not UTF-8 read as 8-bit text: one character a byte.
        if (!isValidUtf8(bytes))
            return limit;
        qsizetype n = limit;
        // data[n] is the first byte left out; if it continues a character, the cut would split
        // that character. For 61 E2 82 AC and limit 3, n goes from 3 over 82 back to 1, just
        // before E2.
        while (n > 0 && isContinuation(data[n]))
            --n;
        return n;
    }
    case TextEncoding::Windows1252:
        return limit;
    case TextEncoding::System: {
#ifdef Q_OS_WIN
        // Double-byte code pages: walk the characters from the start.
        qsizetype n = 0;
        while (n < limit) {
            // A trail byte can have the value of a lead byte, so stepping back from limit would be
            // ambiguous. A lead byte at the very end has no partner and counts as one.
            const qsizetype step = (IsDBCSLeadByte(data[n]) && n + 1 < bytes.size()) ? 2 : 1;
            // With two double-byte characters and limit 3, the walk stops at 2 instead of cutting
            // the second one in half.
            if (n + step > limit)
                break;
            n += step;
        }
        return n;
#else
        return limit;
#endif
    }
    }
    return limit;
}

} // namespace forge
