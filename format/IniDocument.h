#pragma once

#include "format/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace forge {

// Reading limits.
inline constexpr int MaxValueLength = 2047;          // bytes of a value as value() gives it
inline constexpr int MaxSectionKeyNameBytes = 16384; // bytes of key names a section lists (see findListed)

// The first part of parsing, done while a text is being read: each stretch
// of bytes is scanned as it arrives, while it is in the cache.
class IniScanner
{
public:
    IniScanner();
    ~IniScanner();
    IniScanner(IniScanner &&) noexcept;
    IniScanner &operator=(IniScanner &&) noexcept;

    // The text's first `filled` bytes are at `data` (the same bytes as at the
    // last call, and more); `expected` is the size it is thought to have.
    // filled 0 starts again.
    void feed(const char *data, qsizetype filled, qsizetype expected);

private:
    friend class IniDocument;
    struct State;
    std::unique_ptr<State> d;
};

// An INI text parsed once: it keeps every byte, indexes the sections, and
// collects edits that one call of toBytes() applies. Parsing, reading every
// key of the file and writing it back are each linear in the text's size.
// The text is bytes; the caller decides their encoding (see TextEncoding.h).
// A text of 4 GiB or more is not parsed (std::bad_alloc).
//
// Syntax:
//  - Lines end at LF, CR LF or a lone CR. Blanks are space, tab, VT, FF, CR,
//    LF and ^Z (0x1A). A UTF-8 byte-order mark at the start belongs to no
//    line, and neither does a DOS end-of-file mark: the text from the first
//    ^Z of the blanks that end the text.
//  - A line whose first non-blank byte is ';' is a comment.
//  - A section line, once trimmed, starts with '[' and holds a ']'; its name is
//    what stands between the '[' and the last ']', trimmed.
//  - Any other line holding an '=' inside a section is a key line: the key is
//    the text before the first '=', trimmed (an empty key is no key); the value
//    is the text after it, trimmed, and without one enclosing pair of matching
//    double or single quotation marks (and the blanks inside them).
//  - Lines before the first section and lines without '=' are kept but belong
//    to no key.
//  - Section and key names match without regard to ASCII letter case. Only
//    the first section of a name is read and written, and in it only the
//    first key of a name; the others are kept and reported by duplicates().
class IniDocument
{
public:
    IniDocument();
    explicit IniDocument(QByteArray bytes);
    // Parses `bytes`, going on from what `scanned` was fed of them: the text
    // must begin with the bytes last fed (a scan fed any other number of
    // bytes than the text's is not used). `scanned` starts again after.
    IniDocument(QByteArray bytes, IniScanner &scanned);
    ~IniDocument();
    IniDocument(IniDocument &&) noexcept;
    IniDocument &operator=(IniDocument &&) noexcept;

    // The text as parsed; edits show only in toBytes().
    const QByteArray &bytes() const;

    // What the text after a UTF-8 byte-order mark holds, found while parsing.
    Utf8Scan utf8() const;

    // The whole value of a key (reads see the parsed text, not the edits);
    // nothing when the section or the key is missing.
    std::optional<QByteArrayView> find(QByteArrayView section, QByteArrayView key) const;

    // As find(), but also nothing for a key that a section listing leaves out:
    // its name beyond the first MaxSectionKeyNameBytes of key names, each
    // name of the section's key lines (duplicates included) counted in file
    // order with one terminating byte.
    std::optional<QByteArrayView> findListed(QByteArrayView section, QByteArrayView key) const;

    // Looks these sections up together, in one pass over the section lines,
    // for the lookups of their keys that follow: a document of many sections
    // is then read past once, not once for each name.
    void findSections(const QList<QByteArrayView> &names) const;

    // find() cut at MaxValueLength bytes; empty when missing.
    QByteArray value(QByteArrayView section, QByteArrayView key) const;

    // A section or key that reading ignores because an earlier one has its
    // name. `offset` is where its line starts; `key` is empty for a section.
    struct Duplicate
    {
        qsizetype offset;
        QByteArray section;
        QByteArray key;
    };
    QList<Duplicate> duplicates() const;

    // Sets one key; toBytes() writes it:
    //  - an existing key line keeps every byte before its value (key spelling,
    //    blanks around '=') and its line ending; the value after it is replaced;
    //  - a missing key is added as "key=value" after the last line of its
    //    section that is neither blank nor a comment (after the section line
    //    when there is none), so that the comments and blank lines before the
    //    next section line stay with it; keys added to one section keep the
    //    order in which they were set;
    //  - a missing section is added at the end, before a DOS end-of-file mark,
    //    as "[section]" and its keys.
    // `value` is what reading the key is to give back; the bytes written are
    // writtenValue(value). A value that has no written form is refused, unless
    // the key already reads as it: then the line keeps its bytes. Setting a
    // key again replaces the value set before.
    // Names that would not read back as themselves (empty, holding a line
    // break, a section name holding ']', a key holding '=' or starting with
    // ';' or '[') are refused too. A refusal returns false, says why in
    // *error and changes nothing.
    bool setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value, QString *error = nullptr);

    // Whether an edit changes a byte.
    bool isModified() const;

    // The text with every edit applied, in one pass. New lines take the
    // text's most frequent line ending (ties: CR LF, then LF), or newLine when
    // it has none.
    QByteArray toBytes(QByteArrayView newLine) const;

    // A value as reading gives it back: trimmed, without enclosing quotes.
    static QByteArrayView readValue(QByteArrayView raw);

    // The bytes to write after '=' so that readValue() gives back exactly
    // `value`: the value itself when it reads back as it is; otherwise, for a
    // value enclosed in a pair of quotation marks, the value in double
    // quotation marks (`"Quoted"` is written `""Quoted""`). Nothing, with the
    // reason in *why, for a value holding a control character (a line break,
    // NUL, ^Z, a tab, DEL: they end or cut the line for some readers) or
    // starting or ending with a blank (reading trims blanks, inside quotation
    // marks too).
    static std::optional<QByteArray> writtenValue(QByteArrayView value, QString *why = nullptr);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// The line ending of new files on this platform.
QByteArrayView platformNewLine();

} // namespace forge
