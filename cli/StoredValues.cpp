#include "cli/StoredValues.h"

#include "platform/ProfileFile.h"
#include "settings/ValueText.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>
#include <new>

namespace forge::cli {

namespace {

// Larger files are not read: nobody writes a Config.txt this size, and the
// whole file is held in memory.
constexpr qint64 LargestFile = qint64(1) << 30;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype b = 0, e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

QByteArray lower(QByteArrayView name)
{
    return name.toByteArray().toLower(); // ASCII letters only, as names match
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
        code = (code << 6) | (data[i] & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

int lineAt(QByteArrayView bytes, qsizetype offset)
{
    int line = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')))
            ++line;
    }
    return line;
}

QString utf16Problem(QByteArrayView bytes)
{
    const bool little = bytes[0] == '\xFF';
    if (bytes.size() % 2 != 0)
        return QStringLiteral("is UTF-16 text (it starts with a byte-order mark) of an odd number of bytes");
    bool high = false;
    for (qsizetype i = 2; i < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        const char16_t unit = little ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
        const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
        const bool isLow = unit >= 0xDC00 && unit <= 0xDFFF;
        if ((high && !isLow) || (!high && isLow))
            return QStringLiteral("is not valid UTF-16 text: a broken surrogate pair at byte %1").arg(i);
        high = isHigh;
    }
    if (high)
        return QStringLiteral("is not valid UTF-16 text: it ends inside a surrogate pair");
    return QStringLiteral("is UTF-16 text, which Forgebench reads as holding no settings");
}

} // namespace

StoredValues::StoredValues(QByteArray bytes) : m_bytes(std::move(bytes))
{
    index();
}

std::optional<StoredValues> StoredValues::read(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("No such file or directory");
        return std::nullopt;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    if (info.size() > LargestFile) {
        *error = QStringLiteral("larger than 1 GiB");
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    try {
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            *error = file.errorString();
            return std::nullopt;
        }
        return StoredValues(std::move(bytes));
    } catch (const std::bad_alloc &) {
        *error = QStringLiteral("too large to hold in memory");
        return std::nullopt;
    }
}

std::optional<QByteArray> StoredValues::value(QByteArrayView section, QByteArrayView key) const
{
    return ProfileText(m_bytes).find(section, key, -1);
}

int StoredValues::lineOf(QByteArrayView section, QByteArrayView key) const
{
    return m_firstKeyLines.value(lower(section)).value(lower(key));
}

void StoredValues::index()
{
    // The same reading of lines, sections and keys as the INI engine's.
    const QByteArrayView text(m_bytes);
    qsizetype pos = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    int line = 0;
    QSet<QByteArray> sections;
    QByteArray section;      // lower-case name of the current section
    QByteArray spelt;        // ... as spelt in its header
    bool firstOfName = false; // the current section is the first of its name
    while (pos < text.size()) {
        ++line;
        qsizetype end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QByteArrayView content = text.sliced(pos, end - pos);
        pos = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);

        const QByteArrayView t = trimmed(content);
        if (t.isEmpty() || t.front() == ';')
            continue;
        if (t.front() == '[') {
            const qsizetype close = t.lastIndexOf(']');
            if (close > 0) {
                spelt = trimmed(t.sliced(1, close - 1)).toByteArray();
                section = lower(spelt);
                firstOfName = !sections.contains(section);
                if (firstOfName)
                    sections.insert(section);
                else
                    m_allRepeats.append({line, spelt, {}});
                continue;
            }
        }
        const qsizetype equals = content.indexOf('=');
        if (equals < 0 || section.isNull() || !firstOfName)
            continue;
        const QByteArrayView key = trimmed(content.first(equals));
        if (key.isEmpty())
            continue;
        QHash<QByteArray, int> &keys = m_firstKeyLines[section];
        const QByteArray name = lower(key);
        if (keys.contains(name))
            m_allRepeats.append({line, spelt, key.toByteArray()});
        else
            keys.insert(name, line);
    }
}

QList<StoredValues::Repeat> StoredValues::repeats(const QHash<QByteArray, QList<QByteArray>> &keys) const
{
    QHash<QByteArray, QSet<QByteArray>> wanted;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        QSet<QByteArray> &names = wanted[lower(it.key())];
        for (const QByteArray &key : it.value())
            names.insert(lower(key));
    }
    QList<Repeat> found;
    for (const Repeat &repeat : m_allRepeats) {
        const auto section = wanted.constFind(lower(repeat.section));
        if (section != wanted.constEnd() && (repeat.key.isEmpty() || section->contains(lower(repeat.key))))
            found.append(repeat);
    }
    return found;
}

bool StoredValues::holdsUtf16() const
{
    return m_bytes.startsWith("\xFF\xFE") || m_bytes.startsWith("\xFE\xFF");
}

QString StoredValues::encodingProblem() const
{
    const QByteArrayView bytes(m_bytes);
    if (holdsUtf16())
        return utf16Problem(bytes);
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype firstBad = -1, firstGood = -1;
    for (qsizetype i = 0; i < bytes.size();) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = utf8Sequence(data + i, bytes.size() - i);
        if (length == 0) {
            if (firstBad < 0)
                firstBad = i;
            ++i;
        } else {
            if (firstGood < 0 && !(bom && i == 0))
                firstGood = i;
            i += length;
        }
        if (firstBad >= 0 && (bom || firstGood >= 0))
            break;
    }
    if (firstBad < 0)
        return {};
    if (bom)
        return QStringLiteral("starts with a UTF-8 byte-order mark but is not valid UTF-8 (line %1)")
            .arg(lineAt(bytes, firstBad));
    if (firstGood >= 0)
        return QStringLiteral("mixes UTF-8 (line %1) with another 8-bit encoding (line %2)")
            .arg(lineAt(bytes, firstGood))
            .arg(lineAt(bytes, firstBad));
    return {};
}

int readableValueLength()
{
    return MaxValueLength;
}

QString shownText(const QByteArray &stored)
{
    return decodeValue(stored);
}

qsizetype writtenLength(const QString &typed)
{
    return encodeValue(typed).size();
}

} // namespace forge::cli
