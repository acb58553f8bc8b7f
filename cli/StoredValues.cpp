/*
 * Reads a settings file once into memory and answers questions about its stored bytes: a key's
 * value and line, repeated names, the names in file order, and faults in the encoding. read()
 * decodes the file and records where its lines start; the other members work on that document and
 * do not go back to disk. A file that fails to decode still gives an object, with the reason in
 * unreadable() and no document, so callers need to look there before they take a value as missing.
 * Positions are byte offsets in the decoded document, which lineAt() turns into lines.
 */
#include "cli/StoredValues.h"

#include "os/FileTransaction.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <new>

namespace forge::cli {

namespace {

// Makes the keys repeats() stores and looks up, so both sides of a lookup must pass through it:
// "Rocket" and "ROCKET" meet as "rocket".
QByteArray lower(QByteArrayView name)
{
    return name.toByteArray().toLower(); // ASCII letters only, as names match
}

// A reason of the file layer ("It is a folder, not a file.") as the clause
// after "cannot read PATH: ".
QString asClause(QString reason, const QString &fileName)
{
    if (reason.endsWith(u'.'))
        reason.chop(1);
    // A capital is lowered only before a small letter, so "It is" becomes "it is" while an opening
    // acronym keeps its form. A reason that begins with the file's name keeps the name as spelt.
    // The size test guards reason[1].
    if (!reason.isEmpty() && !reason.startsWith(fileName) && reason.size() > 1 && reason[1].isLower())
        reason[0] = reason[0].toLower();
    return reason;
}

// The length of the well-formed UTF-8 sequence at data[0], or 0 when there is
// none (an overlong form, a surrogate, beyond U+10FFFF, cut short).
int utf8Sequence(const unsigned char *data, qsizetype left)
{
    const unsigned char c = data[0];
    if (c < 0x80)
        return 1;
    int length = 0;
    char32_t lowest = 0;
    char32_t code = 0;
    // The lead byte gives the length, the lowest code that length may carry and the first bits of
    // the code: 0xC3 means two bytes, with 3 to start from.
    if ((c & 0xE0) == 0xC0) {
        length = 2, lowest = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, lowest = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, lowest = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((data[i] & 0xC0) != 0x80)
            return 0;
        // Six more bits from each byte: C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is above the
        // two-byte minimum of 0x80.
        code = (code << 6) | (data[i] & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::optional<StoredValues> StoredValues::read(const QString &path, QString *error)
{
    try {
        FileContent content;
        QString reason;
        if (!readWholeFile(path, &content, &reason)) {
            *error = asClause(reason, QFileInfo(path).fileName());
            return std::nullopt;
        }
        // A missing file is not a failure of readWholeFile(), so it has to be told apart here,
        // before empty content is decoded as a file.
        if (!content.identity.exists) {
            *error = QStringLiteral("No such file or directory");
            return std::nullopt;
        }
        StoredValues stored;
        std::optional<QByteArray> document = decodeFile(content.bytes, &stored.m_encoding);
        if (!document) {
            stored.m_unreadable = notUtf16(content.bytes);
            return stored;
        }
        stored.m_document = IniDocument(std::move(*document));

        // Where each line starts, as the document ends lines: LF, CR LF, a lone CR.
        const QByteArray &text = stored.m_document.bytes();
        stored.m_lineStarts.push_back(0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The CR of a CR LF is passed over and its LF ends the line, so the pair counts once:
            // "a\r\nb" has starts 0 and 3.
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                stored.m_lineStarts.push_back(i + 1);
        }
        return stored;
    } catch (const std::bad_alloc &) {
        *error = QStringLiteral("too large to hold in memory");
        return std::nullopt;
    }
}

int StoredValues::lineAt(qsizetype offset) const
{
    // The number of starts at or before the offset is the line: with starts 0, 10 and 25, offset 9
    // gives 1 and offset 10 gives 2.
    return int(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset) - m_lineStarts.begin());
}

std::optional<QByteArray> StoredValues::value(QByteArrayView section, QByteArrayView key) const
{
    if (const std::optional<QByteArrayView> found = m_document.find(section, key))
        return found->toByteArray();
    return std::nullopt;
}

int StoredValues::lineOf(QByteArrayView section, QByteArrayView key) const
{
    // The value is a view into the document's bytes, on its key line.
    const std::optional<QByteArrayView> found = m_document.find(section, key);
    return found ? lineAt(found->data() - m_document.bytes().constData()) : 0;
}

QList<StoredValues::Repeat> StoredValues::repeats(const QHash<QByteArray, QList<QByteArray>> &keys) const
{
    QHash<QByteArray, QSet<QByteArray>> wanted;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // Names that differ in case share one set. A section with an empty key list still gets an
        // entry, so its repeated section lines are reported.
        QSet<QByteArray> &names = wanted[lower(it.key())];
        for (const QByteArray &key : it.value())
            names.insert(lower(key));
    }
    QList<Repeat> found;
    for (const IniDocument::Duplicate &repeat : m_document.duplicates()) {
        const auto section = wanted.constFind(lower(repeat.section));
        if (section != wanted.constEnd() && (repeat.key.isEmpty() || section->contains(lower(repeat.key))))
            found.append({lineAt(repeat.offset), repeat.section, repeat.key});
    }
    return found;
}

QList<StoredValues::Name> StoredValues::names() const
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == 0x1A; };
    const auto trimmed = [&](QByteArrayView text) {
        while (!text.isEmpty() && blank(text.front()))
            text = text.sliced(1);
        while (!text.isEmpty() && blank(text.back()))
            text.chop(1);
        return text;
    };
    QList<Name> found;
    const QByteArray &text = m_document.bytes();
    QByteArray section;
    bool inSection = false;
    for (size_t i = 0; i < m_lineStarts.size(); ++i) {
        const qsizetype start = m_lineStarts[i];
        const qsizetype end = i + 1 < m_lineStarts.size() ? m_lineStarts[i + 1] : text.size();
        QByteArrayView line = trimmed(QByteArrayView(text).sliced(start, end - start));
        // The mark is still in the document's bytes and would hide a '[' or ';' behind it; blanks
        // may follow it, hence the second trim.
        if (i == 0 && line.startsWith("\xEF\xBB\xBF"))
            line = trimmed(line.sliced(3));
        if (line.isEmpty() || line.front() == ';')
            continue;
        // The last ']' closes the name: "[a]b] x" gives "a]b". A line with '[' but no ']' goes on
        // to be tried as a key line.
        if (line.front() == '[' && line.contains(']')) {
            section = trimmed(line.sliced(1, line.lastIndexOf(']') - 1)).toByteArray();
            inSection = true;
            found.append({int(i + 1), section, {}});
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inSection && equals > 0) {
            const QByteArrayView key = trimmed(line.first(equals));
            if (!key.isEmpty())
                found.append({int(i + 1), section, key.toByteArray()});
        }
    }
    return found;
}

QString StoredValues::encodingProblem() const
{
    if (!m_unreadable.isEmpty())
        return m_unreadable;
    if (m_encoding.valid && m_encoding.encoding != eightBitEncoding())
        return {}; // UTF-8 or UTF-16 throughout
    // A UTF-8 byte-order mark before bytes that are not UTF-8, or an 8-bit
    // text that also holds UTF-8 sequences: the window shows one of them
    // garbled.
    const QByteArrayView bytes(m_document.bytes());
    const bool bom = m_encoding.byteOrderMark;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype firstBad = -1, firstGood = -1;
    for (qsizetype i = bom ? 3 : 0; i < bytes.size();) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = utf8Sequence(data + i, bytes.size() - i);
        if (length == 0) {
            if (firstBad < 0)
                firstBad = i;
            // One byte at a time after a bad one, since the next may begin a good sequence.
            ++i;
        } else {
            if (firstGood < 0)
                firstGood = i;
            i += length;
        }
        // Stops once the message can be written: after a mark one bad byte is enough, without one
        // both kinds must have turned up.
        if (firstBad >= 0 && (bom || firstGood >= 0))
            break;
    }
    if (firstBad < 0)
        return {};
    if (bom)
        return QStringLiteral("starts with a UTF-8 byte-order mark but is not valid UTF-8 (line %1)")
            .arg(lineAt(firstBad));
    if (firstGood >= 0)
        return QStringLiteral("mixes UTF-8 (line %1) with another 8-bit encoding (line %2): the window reads it all as %3")
            .arg(lineAt(firstGood))
            .arg(lineAt(firstBad))
            .arg(encodingName(m_encoding.encoding));
    return {};
}

QString StoredValues::text(QByteArrayView stored) const
{
    return decodeText(stored, valueEncoding(m_encoding));
}

// Meant for bytes that decodeFile() has refused: it reads bytes[0] without a length test, and
// gives the last reason when the scan finds no other.
QString notUtf16(QByteArrayView bytes)
{
    const QString what = QStringLiteral("starts with a UTF-16 byte-order mark but is not valid UTF-16: %1");
    const bool little = bytes[0] == '\xFF';
    if (bytes.size() % 2 != 0)
        return what.arg(QStringLiteral("it has an odd number of bytes"));
    bool high = false;
    for (qsizetype i = 2; i < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        const char16_t unit = little ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
        const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
        const bool isLow = unit >= 0xDC00 && unit <= 0xDFFF;
        // A high surrogate left alone is named by its own place, i - 2, and a low one without a
        // high by i: FF FE 3D D8 41 00 is reported at byte 2.
        if ((high && !isLow) || (!high && isLow))
            return what.arg(QStringLiteral("a broken surrogate pair at byte %1").arg(high ? i - 2 : i));
        high = isHigh;
    }
    return what.arg(QStringLiteral("it ends inside a surrogate pair"));
}

int readableValueLength()
{
    return MaxValueLength;
}

} // namespace forge::cli
