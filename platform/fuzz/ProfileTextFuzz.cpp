// Fuzz target for the INI engine: a random text and a random sequence of
// writes. After every write it checks that
//  - reading the key back gives the value written (for values that reading
//    gives back as they are: no blanks at their ends, no enclosing quotes,
//    not longer than a value can be read);
//  - every line the write did not target keeps its bytes;
//  - the text gains at most the lines the write asked for: the key line, and
//    the section line when the section was missing.
//
// Input: one byte holding the number of writes (0-7), then for each write its
// section, key and value, each as one length byte followed by that many
// bytes; whatever follows is the text.
#include "platform/ProfileFile.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

namespace {

using forge::ProfileText;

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
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// Lines with their endings, split as the engine splits them.
QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> out;
    qsizetype begin = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (begin)
        out << text.first(3);
    for (qsizetype i = begin; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out << text.mid(begin, i + 1 - begin);
            begin = i + 1;
        }
    }
    if (begin < text.size())
        out << text.mid(begin);
    return out;
}

QByteArray withoutEnding(QByteArray line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line;
}

// Names the engine refuses to write: they would read back as something else.
bool validNames(const QByteArray &section, const QByteArray &key)
{
    if (section.contains('\r') || section.contains('\n') || section.contains(']'))
        return false;
    if (key.contains('\r') || key.contains('\n') || key.contains('='))
        return false;
    const QByteArray k = key.trimmed();
    return !k.isEmpty() && k.front() != ';' && k.front() != '[';
}

bool readsBackAsWritten(const QByteArray &value)
{
    if (value.isEmpty())
        return true;
    if (value.size() > forge::MaxValueLength || isBlank(value.front()) || isBlank(value.back()))
        return false;
    if (value.contains('\r') || value.contains('\n'))
        return false;
    const char q = value.front();
    return !((q == '"' || q == '\'') && value.size() >= 2 && value.back() == q);
}

void checkWrite(const QByteArray &before, const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    const ProfileText text(before);
    const QByteArray after = text.withValue(section, key, value, "\n");
    if (!validNames(section, key)) {
        check(after == before);
        return;
    }
    if (readsBackAsWritten(value))
        check(ProfileText(after).value(section, key) == value);

    const QList<QByteArray> a = lines(before), b = lines(after);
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
        // '='), or was the last line and gained a line ending.
        const QByteArray old = a[prefix];
        const QByteArray now = b[prefix];
        const qsizetype eq = old.indexOf('=');
        check((eq >= 0 && now.startsWith(old.first(eq + 1))) || now.startsWith(withoutEnding(old)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    const int writes = input.byte() % 8;
    QList<QByteArray> ops;
    for (int i = 0; i < writes * 3; ++i)
        ops << input.field();
    QByteArray text = input.rest();

    // Reading never fails, whatever the text.
    const ProfileText parsed(text);
    (void)parsed.section("MOTD");
    (void)parsed.value("Rocket", "Damage");

    for (int i = 0; i < writes; ++i) {
        const QByteArray &section = ops[i * 3], &key = ops[i * 3 + 1], &value = ops[i * 3 + 2];
        checkWrite(text, section, key, value);
        text = ProfileText(text).withValue(section, key, value, "\n");
    }
    return 0;
}
