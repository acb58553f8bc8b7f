// Fuzz target for the INI document and the file encodings: a random text and
// a random sequence of writes. It checks that
//  - a file's text converts to the document's bytes and back byte for byte,
//    and Windows-1252 reads and writes every byte as itself;
//  - every value written reads back: a write is accepted exactly when the
//    value has a written form (or the key already reads as it), the written
//    form reads back as the value, and after the write reading the key gives
//    the value;
//  - every line the write did not target keeps its bytes, and so does a DOS
//    end-of-file mark, which stays last;
//  - the text gains at most the lines the write asked for: the key line, and
//    the section line when the section was missing;
//  - all writes made on one document give the same text as the same writes
//    made one after another, each on the text the one before gave (when each
//    value has a written form);
//  - a text scanned as it is read, in stretches, reads as the text parsed
//    whole.
//
// Input: one byte holding the number of writes (0-7), then for each write its
// section, key and value, each as one length byte followed by that many
// bytes; whatever follows is the text.
#include "format/IniDocument.h"
#include "format/IniFile.h"
#include "format/TextEncoding.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

using forge::IniDocument;
using forge::IniScanner;

class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    QByteArray field()
    {
        const size_t length = byte(); // before m_pos is read below
        const size_t n = std::min<size_t>(length, m_size - m_pos);
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return out;
    }
    QByteArray rest() { return QByteArray(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(m_size - m_pos)); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == '\x1A';
}

bool hasByteOrderMark(const QByteArray &text)
{
    return text.startsWith("\xEF\xBB\xBF");
}

// The DOS end-of-file mark: from the first ^Z of the blanks that end the text.
qsizetype markAt(const QByteArray &text)
{
    const qsizetype start = hasByteOrderMark(text) ? 3 : 0;
    qsizetype filled = text.size();
    while (filled > start && isBlank(text[filled - 1]))
        --filled;
    const qsizetype mark = text.indexOf('\x1A', filled);
    return mark < 0 ? text.size() : mark;
}

// Lines with their endings, split as the document splits them, up to `end`
// (where the end-of-file mark starts).
QList<QByteArray> lines(const QByteArray &text, qsizetype end)
{
    QList<QByteArray> out;
    qsizetype begin = hasByteOrderMark(text) ? 3 : 0;
    if (begin)
        out << text.first(3);
    for (qsizetype i = begin; i < end; ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < end && text[i + 1] == '\n')
                ++i;
            out << text.mid(begin, i + 1 - begin);
            begin = i + 1;
        }
    }
    if (begin < end)
        out << text.mid(begin, end - begin);
    return out;
}

QByteArray withoutEnding(QByteArray line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line;
}

// Names the document refuses to write: they would read back as something else.
bool validNames(const QByteArray &section, const QByteArray &key)
{
    if (section.contains('\r') || section.contains('\n') || section.contains(']'))
        return false;
    if (key.contains('\r') || key.contains('\n') || key.contains('='))
        return false;
    const auto trimmed = [](QByteArray v) {
        while (!v.isEmpty() && isBlank(v.front()))
            v.remove(0, 1);
        while (!v.isEmpty() && isBlank(v.back()))
            v.chop(1);
        return v;
    };
    const QByteArray k = trimmed(key);
    return !trimmed(section).isEmpty() && !k.isEmpty() && k.front() != ';' && k.front() != '[';
}

// The written form of a value: it reads back as the value, and it is the
// value itself whenever that reads back. Nothing only for a value holding a
// control character or starting or ending with a blank.
std::optional<QByteArray> checkedWrittenValue(const QByteArray &value)
{
    const std::optional<QByteArray> written = IniDocument::writtenValue(value);
    const bool control = std::any_of(value.begin(), value.end(), [](char c) { return uchar(c) < 0x20 || c == '\x7F'; });
    const bool edgeBlank = !value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()));
    check(written.has_value() == !(control || edgeBlank));
    if (written) {
        check(IniDocument::readValue(*written) == QByteArrayView(value));
        if (IniDocument::readValue(value) == QByteArrayView(value))
            check(*written == value);
    }
    return written;
}

QByteArray written(const QByteArray &before, const QByteArray &section, const QByteArray &key, const QByteArray &value,
                   bool *accepted)
{
    IniDocument document(before);
    const std::optional<QByteArrayView> present = document.find(section, key);
    *accepted = document.setValue(section, key, value);
    const bool readsAlready = present && *present == QByteArrayView(value);
    check(*accepted == (validNames(section, key) && (checkedWrittenValue(value) || readsAlready)));
    if (!*accepted)
        check(!document.isModified());
    return document.toBytes("\n");
}

void checkWrite(const QByteArray &before, const QByteArray &after, const QByteArray &section, const QByteArray &key,
                const QByteArray &value, bool accepted)
{
    if (!accepted) {
        check(after == before);
        return;
    }
    check(IniDocument(after).find(section, key) == QByteArrayView(value));

    // The mark stays; lines are compared before it. (A value ending in ^Z
    // at the end of the text starts a new mark: its line is compared whole.)
    const QByteArray mark = before.sliced(markAt(before));
    check(after.endsWith(mark));
    const QList<QByteArray> a = lines(before, before.size() - mark.size());
    const QList<QByteArray> b = lines(after, after.size() - mark.size());
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    const qsizetype changed = a.size() - prefix - suffix;
    const qsizetype added = b.size() - prefix - suffix;
    check(changed <= 1);
    // At most: the changed line itself, a section line and a key line.
    check(added - changed <= 2);
    if (changed == 1) {
        // The one line touched either is the key line (same text up to its
        // '=', same line ending), or was the last line and gained a line
        // ending.
        const QByteArray old = a[prefix];
        const QByteArray now = b[prefix];
        const QByteArray oldText = withoutEnding(old), nowText = withoutEnding(now);
        const qsizetype eq = old.indexOf('=');
        const bool rewritten = eq >= 0 && now.startsWith(old.first(eq + 1))
                               && now.sliced(nowText.size()) == old.sliced(oldText.size());
        const bool gainedEnding = oldText == old && nowText == old && now != old;
        check(rewritten || gainedEnding);
    }
}

void checkEncodings(const QByteArray &text)
{
    forge::FileEncoding encoding;
    const std::optional<QByteArray> document = forge::decodeFile(text, &encoding);
    if (document)
        check(forge::encodeFile(*document, encoding) == text);
    else
        check(text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF") || text.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)));
    // The load's one scan decides as decodeFile does, and checks UTF-8 as a
    // scan of the bytes alone does.
    const std::optional<forge::IniFile> parsed = forge::parseIniFile(text);
    check(parsed.has_value() == document.has_value());
    if (parsed) {
        check(parsed->encoding == encoding && parsed->document.bytes() == *document);
        const bool mark = document->startsWith("\xEF\xBB\xBF");
        check(parsed->document.utf8() == forge::scanUtf8(QByteArrayView(*document).sliced(mark ? 3 : 0)));
    }
    const QString latin = forge::decodeText(text, forge::TextEncoding::Windows1252);
    check(forge::encodeText(latin, forge::TextEncoding::Windows1252) == text);
    const qsizetype cut = forge::characterBoundary(text, forge::MaxValueLength, forge::TextEncoding::Utf8);
    check(cut <= forge::MaxValueLength || cut == text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    const int writes = input.byte() % 8;
    QList<QByteArray> ops;
    for (int i = 0; i < writes * 3; ++i)
        ops << input.field();
    const QByteArray original = input.rest();
    checkEncodings(original);

    // Reading never fails, whatever the text.
    const IniDocument parsed(original);
    (void)parsed.duplicates();
    // Sections looked up together are the ones looked up alone.
    const IniDocument grouped(original);
    grouped.findSections({"Rocket", "MOTD", "Start", "StartAmmo", "R"});
    check(grouped.find("MOTD", "Line1") == parsed.find("MOTD", "Line1"));
    check(grouped.findListed("Rocket", "Damage") == parsed.findListed("Rocket", "Damage"));
    check(grouped.find("StartAmmo", "Shells") == parsed.find("StartAmmo", "Shells"));
    check(grouped.find("R", "K") == parsed.find("R", "K"));
    // A text scanned as it is read, in stretches the input picks, is the
    // same document.
    IniScanner scanner;
    const qsizetype stretch = 1 + qsizetype(writes) * 37 + (original.size() % 61);
    scanner.feed(original.constData(), 0, original.size());
    for (qsizetype filled = 0; filled < original.size();) {
        filled = std::min(original.size(), filled + stretch);
        scanner.feed(original.constData(), filled, original.size());
    }
    const IniDocument fed(original, scanner);
    check(fed.utf8() == parsed.utf8());
    check(fed.duplicates().size() == parsed.duplicates().size());
    for (const char *section : {"Rocket", "MOTD", "Start", "R"})
        check(fed.find(section, "K") == parsed.find(section, "K") && fed.find(section, "Line1") == parsed.find(section, "Line1"));

    QByteArray text = original;
    IniDocument together(original);
    bool comparable = true;
    for (int i = 0; i < writes; ++i) {
        const QByteArray &section = ops[i * 3], &key = ops[i * 3 + 1], &value = ops[i * 3 + 2];
        bool accepted = false;
        const QByteArray after = written(text, section, key, value, &accepted);
        checkWrite(text, after, section, key, value, accepted);
        text = after;
        const bool acceptedTogether = together.setValue(section, key, value);
        // A value without a written form is accepted only where the key
        // already reads as it, which may differ between the two.
        comparable = comparable && acceptedTogether == accepted && IniDocument::writtenValue(value).has_value();
    }
    // Where a lone CR is the most frequent ending but LFs occur too, one
    // added CR LF can tip the balance for the writes after it.
    const bool loneCr = QByteArray(original).replace("\r\n", "").contains('\r');
    if (comparable && !(loneCr && original.contains('\n')))
        check(together.toBytes("\n") == text);
    return 0;
}
