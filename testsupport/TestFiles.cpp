/*
 * Helpers for tests that work on exact bytes: they read and write whole files, build settings text
 * and encoded samples, and give the values that differ by platform. A file that cannot be opened
 * or fully written throws, so an empty result from readBytes is not a hidden open failure.
 * exampleConfig ties several together: it finds the example through sourcePath, loads it with
 * readBytes and passes the values the catalogue marks as paths through platformPath.
 */
#include "TestFiles.h"

#include "settings/Catalogue.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace forge::test {

QString sourcePath(const QString &relative)
{
    const QByteArray root = qgetenv("FORGEBENCH_SOURCE_DIR");
    return QString::fromLocal8Bit(root) + QLatin1Char('/') + relative;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray withKeyLine(const QByteArray &text, const QByteArray &key, const QByteArray &value)
{
    QList<QByteArray> lines = text.split('\n');
    // A final line break makes split return an empty last piece; left in, it would put an added
    // key after a blank line. "a=1\n" with b set to 2 gives "a=1\nb=2\n".
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    bool found = false;
    for (QByteArray &line : lines) {
        // The '=' belongs to the match, so key "ab" does not hit "abc=1".
        if (line.startsWith(key + '=')) {
            line = key + '=' + value;
            found = true;
            break;
        }
    }
    if (!found)
        lines.append(key + '=' + value);
    return lines.join('\n') + '\n';
}

std::string hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    // Goes by 16-bit unit, so surrogate pairs keep their order. "A" in little-endian gives FF FE
    // 41 00.
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

QByteArray newFileLineBreak()
{
#ifdef Q_OS_WIN
    return "\r\n";
#else
    return "\n";
#endif
}

QByteArray platformPath(QByteArray path)
{
#ifdef Q_OS_WIN
    return path.replace('/', '\\');
#else
    return path.replace('\\', '/');
#endif
}

QString platformPath(const QString &path)
{
    // In UTF-8 no byte of a multi-byte character equals a slash or backslash, so replacing bytes
    // cannot damage other characters.
    return QString::fromUtf8(platformPath(path.toUtf8()));
}

QByteArray exampleConfig()
{
    QList<QByteArray> lines = readBytes(sourcePath(QStringLiteral("examples/Config.txt"))).split('\n');
    QByteArray section;
    for (QByteArray &line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            section = trimmed.sliced(1, trimmed.size() - 2).toLower();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (trimmed.startsWith(';') || equals < 0)
            continue;
        const QByteArray key = line.first(equals).trimmed().toLower();
        for (const CatalogueRow &row : catalogue()) {
            // Section and key are compared in lower case, and the bytes up to the '=' stay as they
            // were.
            if (row.kind == ValueKind::Path && QByteArray(row.section).toLower() == section
                && QByteArray(row.key).toLower() == key)
                line = line.first(equals + 1) + platformPath(line.sliced(equals + 1));
        }
    }
    return lines.join('\n');
}

unsigned eightBitCodePage()
{
#ifdef Q_OS_WIN
    return GetACP();
#else
    return 1252;
#endif
}

} // namespace forge::test
