#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include "QtPrinters.h"

namespace forge::test {

// Path of a file in the source tree (tests run from the build tree).
QString sourcePath(const QString &relative);

QByteArray readBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);

// The names in a folder, hidden ones included, sorted.
QStringList folderEntries(const QString &folder);

// A text of "key=value" lines with the line of `key` set to `value` (added
// at the end when missing): a small stand-in for a settings save.
QByteArray withKeyLine(const QByteArray &text, const QByteArray &key, const QByteArray &value);

// Bytes as hex pairs, for failure messages.
std::string hex(const QByteArray &bytes);

// `text` as UTF-16 with its byte-order mark, little- or big-endian.
QByteArray utf16(const QString &text, bool bigEndian);

// Where the program differs by platform on purpose.

// The line break of the lines a save adds to a new file: CRLF on Windows, LF
// elsewhere.
QByteArray newFileLineBreak();

// A path value with the separators this platform shows and saves: "\" on
// Windows, "/" elsewhere.
QByteArray platformPath(QByteArray path);
QString platformPath(const QString &path);
inline QByteArray platformPath(const char *path)
{
    return platformPath(QByteArray(path));
}

// examples/Config.txt with its path values written as this platform saves
// them: every key is already in the form a save writes, so a load and a save
// leave every byte.
QByteArray exampleConfig();

// The code page of 8-bit files (neither UTF-8 nor UTF-16): 1252 for
// Windows-1252 on Linux, the ANSI code page on Windows.
unsigned eightBitCodePage();

} // namespace forge::test
