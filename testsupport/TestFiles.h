#pragma once

#include <QByteArray>
#include <QString>
#include "QtPrinters.h"

namespace forge::test {

// Path of a file in the source tree (tests run from the build tree).
QString sourcePath(const QString &relative);

QByteArray readBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);

} // namespace forge::test
