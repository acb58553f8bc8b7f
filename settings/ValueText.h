#pragma once

#include <QByteArray>
#include <QString>

namespace forge {

// Config.txt is 8-bit text of no declared encoding. A value that is valid
// UTF-8 is shown as such; any other value shows each byte as one Latin-1
// character, so nothing is lost. On Windows the file is in the ANSI code page.
QString decodeValue(const QByteArray &bytes);

// Text the operator typed, as written to the file: UTF-8 (the ANSI code page
// on Windows).
QByteArray encodeValue(const QString &text);

} // namespace forge
