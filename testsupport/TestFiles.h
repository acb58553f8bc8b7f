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

} // namespace forge::test
