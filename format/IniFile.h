#pragma once

#include "format/IniDocument.h"
#include "format/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace forge {

// A file's bytes as an INI document, with the encoding decodeFile gives the
// file. A file that is its own document (no UTF-16 or UTF-32 mark) is not
// copied, and its encoding comes from the document's own scan: its bytes are
// read once.
struct IniFile
{
    FileEncoding encoding;
    IniDocument document;
};

// Fails as decodeFile does, with *error saying why.
// `scanned`, when given, was fed the file's bytes as they were read (see
// IniScanner).
std::optional<IniFile> parseIniFile(const QByteArray &file, QString *error = nullptr, IniScanner *scanned = nullptr);

} // namespace forge
