#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace forge::cli {

// Config.txt as the command line reads it directly: the values as stored,
// where each key line stands, what a load ignores, and how its text is
// encoded. This is the command line's one view of the file's bytes; loading
// into controls and saving go through SettingsFile.
class StoredValues
{
public:
    // Reads the whole file. Nothing, with the reason in *error, when it is
    // missing, unreadable, not a regular file or too large to hold.
    static std::optional<StoredValues> read(const QString &path, QString *error);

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

    // What is wrong with the file's text encoding, or empty text.
    QString encodingProblem() const;

    // Whether the file starts with a UTF-16 byte-order mark.
    bool holdsUtf16() const;

private:
    explicit StoredValues(QByteArray bytes);

    void index();

    QByteArray m_bytes;
    QHash<QByteArray, QHash<QByteArray, int>> m_firstKeyLines; // lower-case section -> key -> line
    QList<Repeat> m_allRepeats;
};

// How long a value can be for a load to read it whole, in bytes.
int readableValueLength();

// The text shown for a stored value.
QString shownText(const QByteArray &stored);

// The number of bytes a save writes for a text the operator typed.
qsizetype writtenLength(const QString &typed);

} // namespace forge::cli
