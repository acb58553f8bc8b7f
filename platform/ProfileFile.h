#pragma once

#include "platform/IniDocument.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace forge {

// One key=value pair of a section, as reading a key returns it: the key as
// spelled in the file, the value trimmed and unquoted (see ProfileText).
struct ProfileEntry
{
    QByteArray key;
    QByteArray value;
};

// An INI text held as bytes. The file is 8-bit text: nothing is decoded.
//
// Syntax:
//  - Lines end at LF, CR LF or a lone CR. Blanks are space, tab, VT, FF, CR, LF.
//    A UTF-8 byte-order mark at the start is kept but belongs to no line.
//  - A line whose first non-blank byte is ';' is a comment.
//  - A section line, once trimmed, starts with '[' and holds a ']'; its name is
//    what stands between the '[' and the last ']', trimmed.
//  - Any other line holding an '=' inside a section is a key line: the key is
//    the text before the first '=', trimmed (an empty key is no key); the value
//    is the text after it, trimmed, and without one enclosing pair of matching
//    double or single quotation marks (and the blanks inside them); at most
//    MaxValueLength bytes of it.
//  - Lines before the first section and lines without '=' are kept but belong
//    to no key.
//  - Section and key names match without regard to ASCII letter case. When a
//    section name occurs twice, only the first such section is read and
//    written; when a key occurs twice in it, the first one counts.
class ProfileText
{
public:
    ProfileText() = default;
    explicit ProfileText(QByteArray bytes);

    const QByteArray &bytes() const { return m_bytes; }

    // Value of a key; empty when the section or the key is missing.
    QByteArray value(QByteArrayView section, QByteArrayView key) const;

    // Value of a key cut at `limit` bytes (none when negative); nothing when
    // the section or the key is missing.
    std::optional<QByteArray> find(QByteArrayView section, QByteArrayView key,
                                   qsizetype limit = MaxValueLength) const;

    // All key lines of a section in file order (duplicates included), as long
    // as their names fit in MaxSectionKeyNameBytes (each name counted with one
    // terminating byte); keys beyond that are not listed. Empty when missing.
    QList<ProfileEntry> section(QByteArrayView section) const;

    // The text with one key set:
    //  - an existing key line keeps every byte before its value (key spelling,
    //    blanks around '=') and its line ending; the value after it is replaced;
    //  - a missing key is added as "key=value" after the last non-blank line of
    //    the section;
    //  - a missing section is added at the end as "[section]" and "key=value".
    // New lines take the text's dominant line ending (newLine when the text has
    // none). Every CR or LF in the value is written as a blank, so a value can
    // never start a new line, key or section. Every other line keeps its bytes.
    QByteArray withValue(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                         QByteArrayView newLine) const;

private:
    QByteArray m_bytes;
};

// An INI file on disk. Every call works on the file as it is on disk at that
// moment: nothing is cached between calls.
class ProfileFile
{
public:
    explicit ProfileFile(QString path);

    const QString &path() const { return m_path; }

    // The file's content. A missing or unreadable file, or one that is not a
    // regular file (a folder, a FIFO, a device), reads as an empty text; a FIFO
    // is never opened.
    ProfileText read() const;

    QByteArray readValue(QByteArrayView section, QByteArrayView key) const { return read().value(section, key); }
    QList<ProfileEntry> readSection(QByteArrayView section) const { return read().section(section); }

    // Sets one key and replaces the file atomically (a temporary file in the
    // same folder renamed over the old one), so the file on disk is always the
    // old one or the new one. A symbolic link is written through to its target.
    // The file's permissions, owner and group are kept where the system allows.
    // A missing file is created. Fails, leaving the file as it was, when the
    // file cannot be read or replaced, when it is not a regular file, or when
    // all of its write permission bits are clear (also for root). Returns
    // false on failure and, when given, puts the reason into *error.
    bool writeValue(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                    QString *error = nullptr);

private:
    QString m_path;
};

} // namespace forge
