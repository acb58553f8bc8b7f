#pragma once

#include "format/IniDocument.h"
#include "format/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace forge::cli {

// Config.txt as the command line reads it directly: the values as stored,
// where each key line stands, what a load ignores, and how its text is
// encoded. Lines, sections and keys are those of IniDocument, the reading a
// load and a save use; values are bytes of the document (UTF-8 for a UTF-16
// file, else the file's own bytes).
class StoredValues
{
public:
    // Reads the whole file. Nothing, with the reason in *error, when it is
    // missing, unreadable, not a regular file or too large to hold. A file
    // whose bytes are not text of its encoding is read; see unreadable().
    static std::optional<StoredValues> read(const QString &path, QString *error);

    // Why a load cannot read the file at all (a UTF-16 byte-order mark before
    // bytes that are not UTF-16), or empty text. Such a file holds no values.
    const QString &unreadable() const { return m_unreadable; }

    // The value of a key as a load reads it (trimmed, without enclosing
    // quotation marks), whole; nothing when the section or the key is missing.
    std::optional<QByteArray> value(QByteArrayView section, QByteArrayView key) const;

    // The line, from 1, of the key line a load reads; 0 when there is none.
    int lineOf(QByteArrayView section, QByteArrayView key) const;

    // A section or key line that a load never reads because an earlier one
    // has the same name: a second [section] (key empty), or a second key of
    // the same name within the first such section.
    struct Repeat
    {
        int line = 0;
        QByteArray section; // as spelt on the repeated line, or of its section
        QByteArray key;     // empty for a repeated section
    };
    // The repeats among the sections named, and among their keys named by
    // `keys` (section name to key names, in any letter case).
    QList<Repeat> repeats(const QHash<QByteArray, QList<QByteArray>> &keys) const;

    // Every section line and key line, in file order: its line, its section
    // (as spelt on the section line) and its key (empty for a section line).
    struct Name
    {
        int line = 0;
        QByteArray section;
        QByteArray key;
    };
    QList<Name> names() const;

    // What is wrong with the file's text encoding, or empty text.
    QString encodingProblem() const;

    const FileEncoding &encoding() const { return m_encoding; }

    // A stored value (or name) as the window shows it.
    QString text(QByteArrayView stored) const;

private:
    StoredValues() = default;

    int lineAt(qsizetype offset) const;

    IniDocument m_document;
    FileEncoding m_encoding;
    QString m_unreadable;
    std::vector<qsizetype> m_lineStarts; // offsets in the document, built when first asked
};

// Why a file with a UTF-16 byte-order mark cannot be read (it is not UTF-16
// after the mark), as a clause after "the file".
QString notUtf16(QByteArrayView file);

// How long a value can be for a load to read it whole, in bytes.
int readableValueLength();

} // namespace forge::cli
