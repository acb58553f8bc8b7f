/*
 * Turns a file's bytes into a document plus its encoding: marked UTF-16 goes through decodeFile
 * first, while other files are parsed as they stand and the document's scan settles the encoding.
 */
#include "format/IniFile.h"

namespace forge {

std::optional<IniFile> parseIniFile(const QByteArray &file, QString *error, IniScanner *scanned)
{
    IniFile parsed;
    if (hasWideByteOrderMark(file)) {
        std::optional<QByteArray> utf8 = decodeFile(file, &parsed.encoding, error);
        if (!utf8)
            return std::nullopt;
        parsed.document = IniDocument(std::move(*utf8));
        return parsed;
    }
    parsed.document = scanned ? IniDocument(file, *scanned) : IniDocument(file);
    parsed.encoding = ownBytesEncoding(file.startsWith("\xEF\xBB\xBF"), parsed.document.utf8());
    return parsed;
}

} // namespace forge
