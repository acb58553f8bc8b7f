#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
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

} // namespace forge::test
