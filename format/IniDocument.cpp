#include "format/IniDocument.h"

#include "format/LargeBuffer.h"
#include "format/TextEncoding.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif

namespace forge {

namespace {

// ---------------------------------------------------------------------------
// Bytes and names. Everything works on offsets and views into the text: no
// line is copied.

constexpr char DosEndOfFile = '\x1A';

// A blank inside a line.
constexpr bool isInlineBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == DosEndOfFile;
}

constexpr bool isBlank(char c)
{
    return isInlineBlank(c) || c == '\r' || c == '\n';
}

QByteArrayView trimmed(QByteArrayView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Eight bytes with ASCII capitals made small (SWAR).
std::uint64_t lowerWord(std::uint64_t x)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t heptets = x & (0x7F * ones);
    const std::uint64_t atLeastA = heptets + (0x80 - 'A') * ones;
    const std::uint64_t aboveZ = heptets + (0x80 - 'Z' - 1) * ones;
    const std::uint64_t capital = atLeastA & ~aboveZ & ~x & (0x80 * ones);
    return x | (capital >> 2);
}

// Names match without regard to ASCII letter case; other bytes must match
// exactly (the document has no encoding). Eight bytes at a time.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    const char *p = a.data();
    const char *q = b.data();
    qsizetype n = a.size();
    for (; n >= 8; p += 8, q += 8, n -= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, p, 8);
        std::memcpy(&y, q, 8);
        if (x != y && lowerWord(x) != lowerWord(y))
            return false;
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (asciiLower(p[i]) != asciiLower(q[i]))
            return false;
    }
    return true;
}

// A hash of a name that ignores ASCII letter case, eight bytes at a time.
// When the name lies in a buffer readable up to `readableEnd`, its last
// bytes are read as one word.
inline std::uint32_t nameHash(QByteArrayView name, const char *readableEnd = nullptr)
{
    const char *p = name.data();
    qsizetype n = name.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(n);
    const auto mix = [&h](std::uint64_t word) {
        h = (h ^ lowerWord(word)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    };
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    if (n > 0) {
        std::uint64_t word = 0;
        if (std::endian::native == std::endian::little && readableEnd && readableEnd - p >= 8) {
            std::memcpy(&word, p, 8);
            word &= ~std::uint64_t(0) >> (64 - 8 * n);
        } else {
            for (qsizetype i = 0; i < n; ++i)
                word |= std::uint64_t(std::uint8_t(p[i])) << (8 * i);
        }
        mix(word);
    }
    // Every bit of every byte reaches the low bits that pick a slot.
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return std::uint32_t(h);
}

// The first four bytes of a name, fewer when `end` comes first, with ASCII
// capitals made small; the first byte is the lowest.
inline std::uint32_t namePrefix(const char *name, const char *end)
{
    std::uint32_t word = 0;
    if (std::endian::native == std::endian::little && end - name >= 4) {
        std::memcpy(&word, name, 4);
    } else {
        for (qsizetype i = 0; i < std::min<qsizetype>(end - name, 4); ++i)
            word |= std::uint32_t(std::uint8_t(name[i])) << (8 * i);
    }
    return std::uint32_t(lowerWord(word));
}

// The first of prefixes[from, count) that is `wanted` once masked, or count.
size_t nextPrefix(const std::uint32_t *prefixes, size_t from, size_t count, std::uint32_t mask, std::uint32_t wanted)
{
    size_t c = from;
#ifdef __SSE2__
    const __m128i m = _mm_set1_epi32(int(mask));
    const __m128i w = _mm_set1_epi32(int(wanted));
    while (c + 8 <= count) {
        const auto *p = reinterpret_cast<const __m128i *>(prefixes + c);
        const __m128i a = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p), m), w);
        const __m128i b = _mm_cmpeq_epi32(_mm_and_si128(_mm_loadu_si128(p + 1), m), w);
        const int bits = _mm_movemask_ps(_mm_castsi128_ps(a)) | (_mm_movemask_ps(_mm_castsi128_ps(b)) << 4);
        if (bits != 0)
            return c + size_t(std::countr_zero(unsigned(bits)));
        c += 8;
    }
#endif
    while (c < count && (prefixes[c] & mask) != wanted)
        ++c;
    return c;
}

// The first CR or LF in [from, end), or end. Eight bytes at a time.
qsizetype lineBreakFrom(const char *data, qsizetype from, qsizetype end)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    while (from + 8 <= end) {
        std::uint64_t word;
        std::memcpy(&word, data + from, 8);
        const std::uint64_t lf = word ^ ('\n' * ones);
        const std::uint64_t cr = word ^ ('\r' * ones);
        if (((lf - ones) & ~lf & highs) | ((cr - ones) & ~cr & highs))
            break;
        from += 8;
    }
    while (from < end && data[from] != '\n' && data[from] != '\r')
        ++from;
    return from;
}

// One line: its content is [begin, end), its line ending [end, next).
struct Line
{
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

// Finds line endings for positions that only grow. The next CR and the next
// LF are remembered, so each byte is looked at by memchr at most once per
// kind however the endings are mixed.
class LineEnds
{
public:
    LineEnds(const char *data, qsizetype size) : m_data(data), m_size(size) {}

    // The line starting at `begin`.
    Line lineAt(qsizetype begin)
    {
        const qsizetype cr = nextOf('\r', begin, m_nextCr);
        const qsizetype lf = nextOf('\n', begin, m_nextLf);
        Line line;
        line.begin = begin;
        if (cr < lf) {
            line.end = cr;
            line.next = (cr + 1 < m_size && m_data[cr + 1] == '\n') ? cr + 2 : cr + 1;
        } else if (lf < m_size) {
            line.end = lf;
            line.next = lf + 1;
        } else {
            line.end = line.next = m_size;
        }
        return line;
    }

private:
    qsizetype nextOf(char c, qsizetype from, qsizetype &cached) const
    {
        if (cached < from) {
            const void *hit = std::memchr(m_data + from, c, size_t(m_size - from));
            cached = hit ? static_cast<const char *>(hit) - m_data : m_size;
        }
        return cached;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_nextCr = -1;
    qsizetype m_nextLf = -1;
};

// Why a section or key name cannot be written, or an empty string when it
// can. A name holding a line break (even at its ends, where trimming would
// hide it), or a key that would turn its line into a comment or a section
// line, would make the written line read back as something else.
QString nameProblem(QByteArrayView section, QByteArrayView key)
{
    const auto hasLineBreak = [](QByteArrayView v) { return v.contains('\r') || v.contains('\n'); };
    if (hasLineBreak(section) || section.contains(']'))
        return QStringLiteral("The section name may not contain a line break or ']'.");
    if (trimmed(section).isEmpty())
        return QStringLiteral("The section name is empty.");
    if (hasLineBreak(key) || key.contains('='))
        return QStringLiteral("The key name may not contain a line break or '='.");
    const QByteArrayView k = trimmed(key);
    if (k.isEmpty())
        return QStringLiteral("The key name is empty.");
    if (k.front() == ';' || k.front() == '[')
        return QStringLiteral("The key name may not start with ';' or '['.");
    return {};
}

// The most frequent line ending of the text; ties go to CR LF, then LF.
// Empty when the text has no line ending at all.
QByteArrayView dominantLineEnding(QByteArrayView text)
{
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype crlf = 0, lf = 0, cr = 0;
    for (qsizetype pos = 0; pos < size;) {
        const void *hit = std::memchr(data + pos, '\n', size_t(size - pos));
        if (!hit)
            break;
        const qsizetype at = static_cast<const char *>(hit) - data;
        if (at > 0 && data[at - 1] == '\r')
            ++crlf;
        else
            ++lf;
        pos = at + 1;
    }
    for (qsizetype pos = 0; pos < size;) {
        const void *hit = std::memchr(data + pos, '\r', size_t(size - pos));
        if (!hit)
            break;
        const qsizetype at = static_cast<const char *>(hit) - data;
        if (at + 1 >= size || data[at + 1] != '\n')
            ++cr;
        pos = at + 1;
    }
    if (crlf == 0 && lf == 0 && cr == 0)
        return {};
    if (crlf >= lf && crlf >= cr)
        return "\r\n";
    if (lf >= cr)
        return "\n";
    return "\r";
}

// ---------------------------------------------------------------------------

// Indices of named items, the first item of each name: open addressing over
// a table kept at most half full. A slot holds an item's index and hash, so
// a probe touches an item only when the hashes match. `nameOf(index)` gives
// an item's name.
class NameTable
{
public:
    // Room for `count` names without growing.
    void reserve(size_t count)
    {
        size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        if (capacity > m_slots.size())
            rehash(capacity);
    }

    // The index of the first item of this name, after making `index` that
    // item when there is none.
    template <typename NameOf>
    int insert(std::uint32_t hash, QByteArrayView name, int index, const NameOf &nameOf)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            rehash(std::max<size_t>(16, m_slots.size() * 2));
        for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot &slot = m_slots[at];
            if (slot.index < 0) {
                slot = Slot{hash, index};
                ++m_used;
                return index;
            }
            if (slot.hash == hash && sameName(nameOf(slot.index), name))
                return slot.index;
        }
    }

    // The index of the first item of this name, or -1.
    template <typename NameOf>
    int find(std::uint32_t hash, QByteArrayView name, const NameOf &nameOf) const
    {
        if (m_slots.empty())
            return -1;
        for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            const Slot &slot = m_slots[at];
            if (slot.index < 0)
                return -1;
            if (slot.hash == hash && sameName(nameOf(slot.index), name))
                return slot.index;
        }
    }

private:
    struct Slot
    {
        std::uint32_t hash;
        int index;
    };

    void rehash(size_t capacity)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{0, -1});
        m_mask = capacity - 1;
        for (const Slot &slot : old) {
            if (slot.index < 0)
                continue;
            size_t at = slot.hash & m_mask;
            while (m_slots[at].index >= 0)
                at = (at + 1) & m_mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_used = 0;
};

// The candidates by the first four bytes of their names: for each such
// prefix the first candidate, and from each candidate the next one of the
// same prefix. Candidates are added in file order, as far as lookups need.
class PrefixIndex
{
public:
    // Candidates indexed so far: the first indexed() of the document's.
    size_t indexed() const { return m_next.size(); }

    // Indexes the next candidate, which has this prefix.
    void add(std::uint32_t prefix)
    {
        if (m_slots.empty()) {
            m_slots.assign(64, Slot{0, -1, -1});
            m_mask = m_slots.size() - 1;
        }
        const int c = int(m_next.size());
        m_next.push_back(-1);
        Slot &slot = slotOf(prefix);
        if (slot.first < 0) {
            slot = Slot{prefix, c, c};
            if (++m_used * 2 > m_slots.size())
                grow();
        } else {
            m_next[size_t(slot.last)] = c;
            slot.last = c;
        }
    }


    // The first candidate of this prefix, or -1.
    int first(std::uint32_t prefix) const
    {
        if (m_slots.empty())
            return -1;
        for (size_t at = spread(prefix) & m_mask;; at = (at + 1) & m_mask) {
            if (m_slots[at].first < 0 || m_slots[at].prefix == prefix)
                return m_slots[at].first;
        }
    }

    // The next candidate after `c` of its prefix, or -1.
    int next(int c) const { return m_next[size_t(c)]; }

private:
    struct Slot
    {
        std::uint32_t prefix;
        int first;
        int last;
    };

    static size_t spread(std::uint32_t prefix) { return size_t((prefix * 0x9E3779B1u) >> 7); }

    Slot &slotOf(std::uint32_t prefix)
    {
        for (size_t at = spread(prefix) & m_mask;; at = (at + 1) & m_mask) {
            if (m_slots[at].first < 0 || m_slots[at].prefix == prefix)
                return m_slots[at];
        }
    }

    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot{0, -1, -1});
        m_mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.first >= 0)
                slotOf(slot.prefix) = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::vector<int> m_next;
    size_t m_mask = 0;
    size_t m_used = 0;
};

// A section line.
struct Section
{
    qsizetype headerBegin;
    qsizetype bodyBegin; // after the section line and its ending
    QByteArrayView name;
};

struct KeyLine
{
    Line line;
    qsizetype equals; // offset of the '='
    QByteArrayView name;
    std::uint32_t hash;
    qsizetype listedBytes; // key-name bytes listed up to and including this one
};

// The key lines of one section, indexed when the section is first asked for.
struct SectionKeys
{
    std::vector<KeyLine> lines;
    NameTable first;                    // first line of each name
    qsizetype insertAt = 0;             // where new keys go
    bool insertNeedsLineEnding = false; // the line before insertAt has none

    int find(QByteArrayView name) const
    {
        return first.find(nameHash(name), name, [this](int i) { return lines[size_t(i)].name; });
    }
};

struct NewKey
{
    QByteArray key;
    QByteArray value;
};

struct NewSection
{
    QByteArray name;
    std::vector<NewKey> keys;
};

void setNewKey(std::vector<NewKey> &keys, QByteArrayView key, QByteArray value)
{
    for (NewKey &k : keys) {
        if (sameName(k.key, key)) {
            k.value = std::move(value);
            return;
        }
    }
    keys.push_back({key.toByteArray(), std::move(value)});
}

// Appends "key=value" lines. `lastEol` ends the last one: a lone CR before
// an LF of the text would join it into one CR LF and swallow a line.
void appendKeyLines(QByteArray &out, const std::vector<NewKey> &keys, QByteArrayView eol, QByteArrayView lastEol)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        out.append(keys[i].key);
        out.append('=');
        out.append(keys[i].value);
        out.append(i + 1 == keys.size() ? lastEol : eol);
    }
}

} // namespace

// ---------------------------------------------------------------------------

// The state of the one pass over the text: the section-line candidates found
// so far, and how far the text was checked as UTF-8. The rounds work on a
// copy of it held in registers.
struct Scan
{
    std::vector<std::uint32_t> *brackets;
    std::vector<std::uint32_t> *prefixes;
    std::uint32_t *outBrackets; // brackets->data()
    std::uint32_t *outPrefixes; // prefixes->data()
    size_t room;                // size of both
    size_t found;
    bool checking;  // no byte yet that is not UTF-8
    bool multiByte; // a character beyond ASCII
    qsizetype checked;
    qsizetype start;   // after a byte-order mark
    qsizetype size;    // of the text: a name prefix reads up to it
    qsizetype bodyEnd; // names and characters end here
    // While the text is still being read, `size` and `bodyEnd` are where
    // the bytes read so far end; a name that reaches there is looked at
    // again once the text is whole (its candidate's index goes here).
    std::vector<size_t> *pending;

    // Room for the candidates of one more round.
    [[gnu::always_inline]] void makeRoom()
    {
        if (found + 64 > room) [[unlikely]] {
            room = std::max<size_t>(room * 2, found + 64);
            brackets->resize(room);
            prefixes->resize(room);
            outBrackets = brackets->data();
            outPrefixes = prefixes->data();
        }
    }

    // A '[' at `at`: a candidate when it is the first non-blank byte of its
    // line, kept with the first four bytes of its name while they are in
    // the cache.
    [[gnu::always_inline]] void bracket(const char *data, qsizetype at)
    {
        // The common case: right after a line break, the name right after
        // the '[', its first four bytes there to read.
        const char before = at > start ? data[at - 1] : '\n';
        if ((before == '\n' || before == '\r') && at + 5 <= bodyEnd && !isInlineBlank(data[at + 1])) [[likely]] {
            outBrackets[found] = std::uint32_t(at);
            outPrefixes[found] = namePrefix(data + at + 1, data + at + 5);
            ++found;
            return;
        }
        unusualBracket(data, at);
    }

    [[gnu::noinline]] void unusualBracket(const char *data, qsizetype at)
    {
        qsizetype lineBegin = at;
        while (lineBegin > start && isInlineBlank(data[lineBegin - 1]))
            --lineBegin;
        if (lineBegin > start && data[lineBegin - 1] != '\n' && data[lineBegin - 1] != '\r')
            return;
        qsizetype name = at + 1;
        while (name < bodyEnd && isInlineBlank(data[name]))
            ++name;
        if (pending && (name >= bodyEnd || name + 4 > size))
            pending->push_back(found);
        outBrackets[found] = std::uint32_t(at);
        outPrefixes[found] = namePrefix(data + name, data + size);
        ++found;
    }

    // One round of 64 bytes from `pos`: where a '[' stands (a bit each), and
    // whether a byte is above 127.
    [[gnu::always_inline]] void take(const char *data, qsizetype pos, std::uint64_t at, bool high)
    {
        if (high) [[unlikely]] {
            // A flag of its own: the state's stay in registers.
            bool wide = false;
            checked = checkUtf8(data, std::max(checked, pos), pos + 64, bodyEnd, &wide);
            multiByte = multiByte || wide;
            checking = checked >= 0;
        }
        for (; at != 0; at &= at - 1)
            bracket(data, pos + std::countr_zero(at));
    }
};

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
// The rounds with 32-byte and 64-byte registers, where the processor has
// them. (Not on Windows, where GCC does not align the stack for them.)
#define FORGE_SCAN_WIDE 1
__attribute__((target("avx2"))) qsizetype scanRoundsAvx2(const char *data, qsizetype pos, qsizetype end, Scan &state)
{
    Scan scan = state;
    const __m256i open = _mm256_set1_epi8('[');
    while (pos + 64 <= end) {
        scan.makeRoom();
        const auto *p = reinterpret_cast<const __m256i *>(data + pos);
        const __m256i a = _mm256_loadu_si256(p);
        const __m256i b = _mm256_loadu_si256(p + 1);
        const bool high = scan.checking && _mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0;
        const std::uint64_t at = std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, open))))
                                 | std::uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, open)))) << 32;
        scan.take(data, pos, at, high);
        pos += 64;
    }
    state = scan;
    return pos;
}

// Two rounds at a time: most pairs hold no '[' and no byte above 127, and
// are passed with one test.
__attribute__((target("avx512f,avx512bw"))) qsizetype scanRoundsAvx512(const char *data, qsizetype pos, qsizetype end,
                                                                        Scan &state)
{
    Scan scan = state;
    const __m512i open = _mm512_set1_epi8('[');
    while (pos + 128 <= end) {
        const __m512i a = _mm512_loadu_si512(data + pos);
        const __m512i b = _mm512_loadu_si512(data + pos + 64);
        const std::uint64_t atA = _mm512_cmpeq_epi8_mask(a, open);
        const std::uint64_t atB = _mm512_cmpeq_epi8_mask(b, open);
        const std::uint64_t highA = scan.checking ? _mm512_movepi8_mask(a) : 0;
        const std::uint64_t highB = scan.checking ? _mm512_movepi8_mask(b) : 0;
        if ((atA | atB | highA | highB) != 0) {
            scan.makeRoom();
            scan.take(data, pos, atA, highA != 0);
            scan.makeRoom();
            scan.take(data, pos + 64, atB, highB != 0 && scan.checking);
        }
        pos += 128;
    }
    state = scan;
    return pos;
}
#endif

// The rounds over [pos, end): where they stopped, fewer than 128 bytes before
// the end.
qsizetype scanRounds(const char *data, qsizetype pos, qsizetype end, Scan &state)
{
#ifdef FORGE_SCAN_WIDE
    static const bool avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx512)
        pos = scanRoundsAvx512(data, pos, end, state);
    if (avx2)
        return scanRoundsAvx2(data, pos, end, state);
#endif
    Scan scan = state;
#ifdef __SSE2__
    const __m128i open = _mm_set1_epi8('[');
    while (pos + 64 <= end) {
        scan.makeRoom();
        const auto *p = reinterpret_cast<const __m128i *>(data + pos);
        const __m128i a = _mm_loadu_si128(p);
        const __m128i b = _mm_loadu_si128(p + 1);
        const __m128i c = _mm_loadu_si128(p + 2);
        const __m128i e = _mm_loadu_si128(p + 3);
        const bool high = scan.checking && _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e))) != 0;
        const std::uint64_t at = std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, open))))
                                 | std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, open)))) << 16
                                 | std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, open)))) << 32
                                 | std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(e, open)))) << 48;
        scan.take(data, pos, at, high);
        pos += 64;
    }
#endif
    state = scan;
    return pos;
}

struct IniDocument::Data
{
    QByteArray bytes;
    qsizetype start = 0;   // after a byte-order mark
    qsizetype bodyEnd = 0; // before a DOS end-of-file mark

    // Parsing only finds where section lines may start: a '[' that is the
    // first non-blank byte of its line. Each is kept with the first four
    // bytes of its name (ASCII capitals made small), so that a lookup reads a
    // compact array and looks closer only at the lines whose name starts
    // right. A candidate without ']' is no section line; which are is decided
    // when a lookup or a listing gets to them. The same scan checks the text
    // as UTF-8.
    std::vector<std::uint32_t> brackets;
    std::vector<std::uint32_t> prefixes;
    Utf8Scan utf8 = Utf8Scan::Ascii;

    // The section names asked for, each with the candidate found for it (-1:
    // none), and the last one asked, since lookups come in runs of one section.
    struct Asked
    {
        QByteArray name;
        int section;
    };
    mutable std::vector<Asked> asked;
    mutable NameTable askedNames;
    mutable int lastAsked = -1;
    mutable PrefixIndex byPrefix;
    mutable std::unordered_map<int, SectionKeys> keys; // by first section
    mutable int lastKeysSection = -1;
    mutable const SectionKeys *lastKeys = nullptr;

    // Edits.
    std::map<qsizetype, std::pair<qsizetype, QByteArray>> replacements; // value start -> (value end, value)
    std::map<int, std::vector<NewKey>> addedKeys;                        // by section
    std::vector<NewSection> newSections;

    void parse(IniScanner::State *scanned);
    // The section line of candidate `c`, or nothing when it is none.
    std::optional<Section> sectionAt(int c) const;
    qsizetype sectionEnd(int section) const
    {
        for (size_t c = size_t(section) + 1; c < brackets.size(); ++c) {
            if (const std::optional<Section> next = sectionAt(int(c)))
                return next->headerBegin;
        }
        return bodyEnd;
    }
    // The first section of this (trimmed) name, or -1.
    int findSection(QByteArrayView name) const;
    void findSections(const QList<QByteArrayView> &names) const;
    const SectionKeys &keysOf(int section) const;
    SectionKeys indexKeys(int section) const;
    const KeyLine *keyLine(QByteArrayView section, QByteArrayView key) const;
};

// The scan of a text, fed as it is read. Candidates are kept in the
// document's own arrays, which the document takes over.
struct IniScanner::State
{
    std::vector<std::uint32_t> brackets;
    std::vector<std::uint32_t> prefixes;
    std::vector<size_t> pending;
    Scan scan{};
    qsizetype pos = 0;  // where the next round starts
    qsizetype fed = 0;  // bytes seen
    bool begun = false;

    void begin(const char *data, qsizetype size, qsizetype expected)
    {
        const qsizetype start = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
        // Room for a candidate every 128 bytes to start with.
        brackets.resize(size_t(expected / 128) + 64);
        prefixes.resize(brackets.size());
        pending.clear();
        scan = Scan{&brackets, &prefixes, brackets.data(), prefixes.data(), brackets.size(), 0, true, false, start,
                    start, size, size, &pending};
        pos = start;
        begun = true;
    }

    // The rounds up to `roundsEnd`, with the bytes up to `size` there to read.
    void rounds(const char *data, qsizetype roundsEnd, qsizetype size)
    {
        scan.size = scan.bodyEnd = size;
        if (roundsEnd > pos)
            pos = scanRounds(data, pos, roundsEnd, scan);
    }
};

IniScanner::IniScanner() : d(std::make_unique<State>()) {}
IniScanner::~IniScanner() = default;
IniScanner::IniScanner(IniScanner &&) noexcept = default;
IniScanner &IniScanner::operator=(IniScanner &&) noexcept = default;

void IniScanner::feed(const char *data, qsizetype filled, qsizetype expected)
{
    // A round near the end of what is there waits for more: its names and
    // characters may go on past it.
    constexpr qsizetype Margin = 256;
    if (filled == 0 || filled < d->fed)
        d->begun = false; // read again from the start
    d->fed = filled;
    if (!d->begun) {
        if (filled < 3)
            return;
        d->begin(data, filled, std::max(expected, filled));
    }
    d->rounds(data, filled - Margin, filled);
}

void IniDocument::Data::parse(IniScanner::State *scanned)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    if (size > qsizetype(std::numeric_limits<std::uint32_t>::max()))
        throw std::bad_alloc();
    IniScanner::State own;
    // A scan fed the whole text goes on; any other starts here.
    IniScanner::State &s = scanned && scanned->begun && scanned->fed == size ? *scanned : own;
    if (!s.begun)
        s.begin(data, size, size);
    start = s.scan.start;
    // A DOS end-of-file mark: the first ^Z of the blanks that end the text.
    qsizetype lastFilled = size;
    while (lastFilled > start && isBlank(data[lastFilled - 1]))
        --lastFilled;
    const void *mark = std::memchr(data + lastFilled, DosEndOfFile, size_t(size - lastFilled));
    bodyEnd = mark ? static_cast<const char *>(mark) - data : size;

    // One pass finds the candidates and checks UTF-8, 64 or 128 bytes a
    // round; a round looks closer only at a '[' and at bytes above 127.
    // (What follows bodyEnd is blanks: rounds fed past it found nothing.)
    Scan &scan = s.scan;
    s.rounds(data, bodyEnd, bodyEnd);
    scan.size = size;
    scan.pending = nullptr;
    qsizetype pos = s.pos;
    for (qsizetype at = pos; at < bodyEnd; ++at) {
        const void *hit = std::memchr(data + at, '[', size_t(bodyEnd - at));
        if (!hit)
            break;
        at = static_cast<const char *>(hit) - data;
        scan.makeRoom();
        scan.bracket(data, at);
    }
    if (scan.checking)
        scan.checking = checkUtf8(data, std::max(scan.checked, pos), bodyEnd, bodyEnd, &scan.multiByte) >= 0;
    utf8 = !scan.checking ? Utf8Scan::Invalid : scan.multiByte ? Utf8Scan::Utf8 : Utf8Scan::Ascii;
    // The names that reached the end of what had been read.
    for (const size_t c : s.pending) {
        qsizetype name = qsizetype(s.brackets[c]) + 1;
        while (name < bodyEnd && isInlineBlank(data[name]))
            ++name;
        s.prefixes[c] = namePrefix(data + name, data + size);
    }
    s.brackets.resize(scan.found);
    s.prefixes.resize(scan.found);
    brackets = std::move(s.brackets);
    prefixes = std::move(s.prefixes);
    s.begun = false;
}

std::optional<Section> IniDocument::Data::sectionAt(int c) const
{
    const char *data = bytes.constData();
    const qsizetype bracket = brackets[size_t(c)];
    const qsizetype end = lineBreakFrom(data, bracket + 1, bodyEnd);
    qsizetype close = end;
    while (close > bracket && data[close - 1] != ']')
        --close;
    if (close == bracket)
        return std::nullopt;
    qsizetype headerBegin = bracket;
    while (headerBegin > start && isInlineBlank(data[headerBegin - 1]))
        --headerBegin;
    qsizetype next = end;
    if (next < bodyEnd)
        next += (data[next] == '\r' && next + 1 < bodyEnd && data[next + 1] == '\n') ? 2 : 1;
    return Section{headerBegin, next, trimmed(QByteArrayView(data + bracket + 1, close - 1 - bracket - 1))};
}

int IniDocument::Data::findSection(QByteArrayView name) const
{
    const auto nameOf = [this](int i) { return QByteArrayView(asked[size_t(i)].name); };
    if (lastAsked >= 0 && sameName(asked[size_t(lastAsked)].name, name))
        return asked[size_t(lastAsked)].section;
    const std::uint32_t hash = nameHash(name);
    if (const int a = askedNames.find(hash, name, nameOf); a >= 0) {
        lastAsked = a;
        return asked[size_t(a)].section;
    }
    const size_t n = std::min<size_t>(size_t(name.size()), 4);
    const std::uint32_t mask = n == 4 ? ~std::uint32_t(0) : (std::uint32_t(1) << (8 * n)) - 1;
    const std::uint32_t wanted = namePrefix(name.data(), name.data() + n) & mask;
    const auto matches = [&](size_t c) {
        const std::optional<Section> section = sectionAt(int(c));
        return section && sameName(section->name, name);
    };
    int found = -1;
    if (n == 4) {
        for (int c = byPrefix.first(wanted); c >= 0 && found < 0; c = byPrefix.next(c)) {
            if (matches(size_t(c)))
                found = c;
        }
        // Then the candidates not indexed yet, up to the first of the name.
        while (found < 0 && byPrefix.indexed() < prefixes.size()) {
            const size_t c = byPrefix.indexed();
            byPrefix.add(prefixes[c]);
            if (prefixes[c] == wanted && matches(c))
                found = int(c);
        }
    } else {
        // Shorter names: the prefixes masked to their length, eight at a time.
        const size_t count = prefixes.size();
        for (size_t c = nextPrefix(prefixes.data(), 0, count, mask, wanted); c < count && found < 0;
             c = nextPrefix(prefixes.data(), c + 1, count, mask, wanted)) {
            if (matches(c))
                found = int(c);
        }
    }
    asked.push_back({name.toByteArray(), found});
    lastAsked = int(asked.size() - 1);
    askedNames.insert(hash, name, lastAsked, nameOf);
    return found;
}

void IniDocument::Data::findSections(const QList<QByteArrayView> &names) const
{
    // The names not asked yet, by the first four bytes (shorter ones are
    // looked up alone): open addressing over a table kept at most half full.
    struct Wanted
    {
        QByteArrayView name;
        std::uint32_t prefix;
        int found = -1;
    };
    std::vector<Wanted> wanted;
    for (const QByteArrayView n : names) {
        const QByteArrayView name = trimmed(n);
        if (name.size() < 4) {
            findSection(name);
            continue;
        }
        const auto nameOf = [this](int i) { return QByteArrayView(asked[size_t(i)].name); };
        const bool twice = std::any_of(wanted.begin(), wanted.end(), [&](const Wanted &w) { return sameName(w.name, name); });
        if (!twice && askedNames.find(nameHash(name), name, nameOf) < 0)
            wanted.push_back({name, namePrefix(name.data(), name.data() + 4)});
    }
    if (wanted.empty())
        return;
    size_t capacity = 16;
    while (capacity < wanted.size() * 2)
        capacity *= 2;
    const size_t mask = capacity - 1;
    const auto spread = [](std::uint32_t prefix) { return size_t((prefix * 0x9E3779B1u) >> 7); };
    std::vector<int> table(capacity, -1); // the first wanted name of a prefix
    std::vector<int> sharing(wanted.size(), -1); // the next one of the same prefix
    for (size_t w = 0; w < wanted.size(); ++w) {
        size_t at = spread(wanted[w].prefix) & mask;
        while (table[at] >= 0 && wanted[size_t(table[at])].prefix != wanted[w].prefix)
            at = (at + 1) & mask;
        sharing[w] = table[at];
        table[at] = int(w);
    }
    // A bit for each wanted prefix's hash, so that the pass looks past most
    // candidates with one test (and without a branch it mispredicts).
    std::uint64_t filter[64] = {};
    const auto bit = [](std::uint32_t prefix) { return (prefix * 0x9E3779B1u) >> 20; };
    for (const Wanted &w : wanted)
        filter[bit(w.prefix) >> 6] |= std::uint64_t(1) << (bit(w.prefix) & 63);
    // One pass over the candidates, up to the last name found.
    size_t left = wanted.size();
    for (size_t c = 0; c < prefixes.size() && left > 0; ++c) {
        if (((filter[bit(prefixes[c]) >> 6] >> (bit(prefixes[c]) & 63)) & 1) == 0) [[likely]]
            continue;
        size_t at = spread(prefixes[c]) & mask;
        while (table[at] >= 0 && wanted[size_t(table[at])].prefix != prefixes[c])
            at = (at + 1) & mask;
        if (table[at] < 0)
            continue;
        std::optional<Section> section;
        for (int w = table[at]; w >= 0; w = sharing[size_t(w)]) {
            if (wanted[size_t(w)].found >= 0)
                continue;
            if (!section && !(section = sectionAt(int(c))))
                break;
            if (sameName(section->name, wanted[size_t(w)].name)) {
                wanted[size_t(w)].found = int(c);
                --left;
            }
        }
    }
    for (const Wanted &w : wanted) {
        asked.push_back({w.name.toByteArray(), w.found});
        askedNames.insert(nameHash(w.name), w.name, int(asked.size() - 1),
                          [this](int i) { return QByteArrayView(asked[size_t(i)].name); });
    }
}

SectionKeys IniDocument::Data::indexKeys(int section) const
{
    const Section s = *sectionAt(section);
    const qsizetype end = sectionEnd(section);
    const char *data = bytes.constData();
    SectionKeys result;
    result.insertAt = s.bodyBegin;
    result.insertNeedsLineEnding = s.bodyBegin > s.headerBegin && data[s.bodyBegin - 1] != '\n'
                                   && data[s.bodyBegin - 1] != '\r';
    // Room for a section of some size without growing.
    result.lines.reserve(32);
    result.first.reserve(32);
    LineEnds ends(data, end);
    qsizetype listed = 0;
    for (qsizetype pos = s.bodyBegin; pos < end;) {
        const Line line = ends.lineAt(pos);
        pos = line.next;
        const QByteArrayView content(data + line.begin, line.end - line.begin);
        const QByteArrayView t = trimmed(content);
        if (t.isEmpty() || t.front() == ';')
            continue; // blank lines and comments stay with what follows them
        result.insertAt = line.next;
        result.insertNeedsLineEnding = line.next == line.end;
        const void *eq = std::memchr(content.data(), '=', size_t(content.size()));
        if (!eq)
            continue;
        const qsizetype equals = static_cast<const char *>(eq) - content.data();
        const QByteArrayView name = trimmed(content.first(equals));
        if (name.isEmpty())
            continue;
        listed += name.size() + 1;
        const std::uint32_t hash = nameHash(name);
        result.lines.push_back({line, line.begin + equals, name, hash, listed});
        result.first.insert(hash, name, int(result.lines.size() - 1),
                            [&result](int i) { return result.lines[size_t(i)].name; });
    }
    return result;
}

const SectionKeys &IniDocument::Data::keysOf(int section) const
{
    if (section == lastKeysSection)
        return *lastKeys;
    auto it = keys.find(section);
    if (it == keys.end())
        it = keys.emplace(section, indexKeys(section)).first;
    lastKeysSection = section;
    lastKeys = &it->second;
    return it->second;
}

const KeyLine *IniDocument::Data::keyLine(QByteArrayView section, QByteArrayView key) const
{
    const int s = findSection(trimmed(section));
    if (s < 0)
        return nullptr;
    const SectionKeys &k = keysOf(s);
    const int line = k.find(trimmed(key));
    return line < 0 ? nullptr : &k.lines[size_t(line)];
}

// ---------------------------------------------------------------------------

IniDocument::IniDocument() : d(std::make_unique<Data>()) {}

IniDocument::IniDocument(QByteArray bytes) : d(std::make_unique<Data>())
{
    d->bytes = std::move(bytes);
    d->parse(nullptr);
}

IniDocument::IniDocument(QByteArray bytes, IniScanner &scanned) : d(std::make_unique<Data>())
{
    d->bytes = std::move(bytes);
    d->parse(scanned.d.get());
}

IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument &&) noexcept = default;
IniDocument &IniDocument::operator=(IniDocument &&) noexcept = default;

const QByteArray &IniDocument::bytes() const
{
    return d->bytes;
}

Utf8Scan IniDocument::utf8() const
{
    return d->utf8;
}

QByteArrayView IniDocument::readValue(QByteArrayView raw)
{
    QByteArrayView v = trimmed(raw);
    // Quotation marks do not keep blanks: what stands inside them is trimmed too.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = trimmed(v.sliced(1, v.size() - 2));
    return v;
}

std::optional<QByteArrayView> IniDocument::find(QByteArrayView section, QByteArrayView key) const
{
    const KeyLine *line = d->keyLine(section, key);
    if (!line)
        return std::nullopt;
    return readValue(QByteArrayView(d->bytes).sliced(line->equals + 1, line->line.end - line->equals - 1));
}

void IniDocument::findSections(const QList<QByteArrayView> &names) const
{
    d->findSections(names);
}

std::optional<QByteArrayView> IniDocument::findListed(QByteArrayView section, QByteArrayView key) const
{
    const KeyLine *line = d->keyLine(section, key);
    if (!line || line->listedBytes > MaxSectionKeyNameBytes)
        return std::nullopt;
    return readValue(QByteArrayView(d->bytes).sliced(line->equals + 1, line->line.end - line->equals - 1));
}

QByteArray IniDocument::value(QByteArrayView section, QByteArrayView key) const
{
    const std::optional<QByteArrayView> v = find(section, key);
    return v ? v->first(std::min<qsizetype>(v->size(), MaxValueLength)).toByteArray() : QByteArray();
}

QList<IniDocument::Duplicate> IniDocument::duplicates() const
{
    QList<Duplicate> found;
    std::vector<Section> sections(d->brackets.size());
    std::vector<int> numbers; // candidates that are section lines
    for (size_t c = 0; c < d->brackets.size(); ++c) {
        if (const std::optional<Section> section = d->sectionAt(int(c))) {
            sections[c] = *section;
            numbers.push_back(int(c));
        }
    }
    NameTable first;
    first.reserve(numbers.size());
    for (const int c : numbers) {
        const QByteArrayView name = sections[size_t(c)].name;
        if (first.insert(nameHash(name), name, c, [&sections](int i) { return sections[size_t(i)].name; }) != c) {
            found.append({sections[size_t(c)].headerBegin, name.toByteArray(), QByteArray()});
            continue;
        }
        // Indexed afresh and dropped: a check of the whole file does not
        // keep an index of every key.
        const SectionKeys keys = d->indexKeys(c);
        for (size_t k = 0; k < keys.lines.size(); ++k) {
            const KeyLine &line = keys.lines[k];
            if (keys.find(line.name) != int(k))
                found.append({line.line.begin, name.toByteArray(), line.name.toByteArray()});
        }
    }
    std::sort(found.begin(), found.end(), [](const Duplicate &a, const Duplicate &b) { return a.offset < b.offset; });
    return found;
}

std::optional<QByteArray> IniDocument::writtenValue(QByteArrayView value, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<QByteArray> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    for (const char c : value) {
        if (c == '\r' || c == '\n')
            return refuse(QStringLiteral("The value may not contain a line break."));
        if (uchar(c) < 0x20 || c == '\x7F')
            return refuse(QStringLiteral("The value may not contain a control character (0x%1).")
                              .arg(QString::number(uchar(c), 16).toUpper().rightJustified(2, u'0')));
    }
    if (readValue(value).size() == value.size())
        return value.toByteArray();
    // Past the control characters, the only blank left is the space.
    if (value.front() == ' ' || value.back() == ' ')
        return refuse(QStringLiteral("The value may not start or end with a blank."));
    // Enclosed in quotation marks: one more pair, which reading takes off.
    QByteArray quoted;
    quoted.reserve(value.size() + 2);
    quoted.append('"').append(value).append('"');
    return quoted;
}

bool IniDocument::setValue(QByteArrayView section, QByteArrayView key, QByteArrayView value, QString *error)
{
    const QString problem = nameProblem(section, key);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    const QByteArrayView sectionName = trimmed(section);
    const QByteArrayView keyName = trimmed(key);
    QString why;
    std::optional<QByteArray> written = writtenValue(value, &why);

    const int s = d->findSection(sectionName);
    const SectionKeys *keys = s < 0 ? nullptr : &d->keysOf(s);
    const int line = keys ? keys->find(keyName) : -1;
    if (line < 0 && !written) {
        if (error)
            *error = why;
        return false;
    }
    if (s < 0) {
        for (NewSection &n : d->newSections) {
            if (sameName(n.name, sectionName)) {
                setNewKey(n.keys, keyName, std::move(*written));
                return true;
            }
        }
        d->newSections.push_back({sectionName.toByteArray(), {{keyName.toByteArray(), std::move(*written)}}});
        return true;
    }
    if (line < 0) {
        setNewKey(d->addedKeys[s], keyName, std::move(*written));
        return true;
    }
    // Keep the line up to the '=' and the blanks after it, and its ending.
    const KeyLine &k = keys->lines[size_t(line)];
    const QByteArrayView text = d->bytes;
    qsizetype valueStart = k.equals + 1;
    while (valueStart < k.line.end && isBlank(text[valueStart]))
        ++valueStart;
    const QByteArrayView present = text.sliced(valueStart, k.line.end - valueStart);
    if (!written) {
        // No written form, but the line already reads so: it stays.
        if (readValue(present) != value) {
            if (error)
                *error = why;
            return false;
        }
        d->replacements.erase(valueStart);
    } else if (present == QByteArrayView(*written)) {
        d->replacements.erase(valueStart);
    } else {
        d->replacements[valueStart] = {k.line.end, std::move(*written)};
    }
    return true;
}

bool IniDocument::isModified() const
{
    return !d->replacements.empty() || !d->addedKeys.empty() || !d->newSections.empty();
}

QByteArray IniDocument::toBytes(QByteArrayView newLine) const
{
    if (!isModified())
        return d->bytes;
    const QByteArrayView text = d->bytes;
    QByteArrayView eol;
    if (!d->addedKeys.empty() || !d->newSections.empty()) {
        eol = dominantLineEnding(text.first(d->bodyEnd));
        if (eol.isEmpty())
            eol = newLine;
    }

    // The edits in text order; at one offset a replaced value comes before
    // keys added after its line.
    struct Splice
    {
        qsizetype at;
        int order; // 0: replacement, 1: added keys
        qsizetype skipTo;
        const QByteArray *value;
        const std::vector<NewKey> *keys;
        bool lineEndingFirst;
    };
    std::vector<Splice> splices;
    splices.reserve(d->replacements.size() + d->addedKeys.size());
    qsizetype extra = 0;
    for (const auto &[at, replacement] : d->replacements) {
        splices.push_back({at, 0, replacement.first, &replacement.second, nullptr, false});
        extra += replacement.second.size();
    }
    for (const auto &[section, keys] : d->addedKeys) {
        const SectionKeys &k = d->keysOf(section);
        splices.push_back({k.insertAt, 1, k.insertAt, nullptr, &keys, k.insertNeedsLineEnding});
        for (const NewKey &key : keys)
            extra += key.key.size() + key.value.size() + 4;
    }
    for (const NewSection &n : d->newSections) {
        extra += n.name.size() + 4;
        for (const NewKey &key : n.keys)
            extra += key.key.size() + key.value.size() + 4;
    }
    std::sort(splices.begin(), splices.end(),
              [](const Splice &a, const Splice &b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });

    QByteArray out;
    out.reserve(text.size() + extra + 8);
    preferHugePages(out);
    qsizetype copied = 0;
    for (const Splice &s : splices) {
        out.append(text.sliced(copied, s.at - copied));
        if (s.value) {
            out.append(*s.value);
        } else {
            if (s.lineEndingFirst)
                out.append(eol);
            const bool joins = eol == QByteArrayView("\r") && s.at < text.size() && text[s.at] == '\n';
            appendKeyLines(out, *s.keys, eol, joins ? QByteArrayView("\r\n") : eol);
        }
        copied = s.skipTo;
    }
    out.append(text.sliced(copied, d->bodyEnd - copied));
    if (!d->newSections.empty()) {
        if (out.size() > d->start && out.back() != '\n' && out.back() != '\r')
            out.append(eol);
        for (const NewSection &n : d->newSections) {
            out.append('[');
            out.append(n.name);
            out.append(']');
            out.append(eol);
            appendKeyLines(out, n.keys, eol, eol);
        }
    }
    out.append(text.sliced(d->bodyEnd));
    return out;
}

QByteArrayView platformNewLine()
{
#ifdef Q_OS_WIN
    return "\r\n";
#else
    return "\n";
#endif
}

} // namespace forge
