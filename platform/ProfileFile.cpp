#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace forge {

namespace {

// ---------------------------------------------------------------------------
// Scanning. Everything below works on views and offsets into the text: a
// lookup or a write allocates nothing per line.

constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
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

// Names match without regard to ASCII letter case; bytes above 0x7f must
// match exactly (the file has no known encoding).
bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// One line: its content is [begin, end), its line ending [end, next).
struct Line
{
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;

    bool hasLineEnding() const { return next > end; }
};

// Splits a text at LF, CR LF and lone CR. The positions of the next CR and the
// next LF are remembered, so each byte is looked at by memchr at most once
// per kind however the endings are mixed.
class LineReader
{
public:
    explicit LineReader(QByteArrayView text) : m_data(text.data()), m_size(text.size()) {}

    bool next(Line &line)
    {
        if (m_pos >= m_size)
            return false;
        // A UTF-8 byte-order mark before the first line belongs to no line:
        // it stays in the file but does not hide the first section.
        if (m_pos == 0 && m_size >= 3 && std::memcmp(m_data, "\xEF\xBB\xBF", 3) == 0)
            m_pos = 3;
        const qsizetype cr = nextOf('\r', m_nextCr);
        const qsizetype lf = nextOf('\n', m_nextLf);
        line.begin = m_pos;
        if (cr < lf) {
            line.end = cr;
            line.next = (cr + 1 < m_size && m_data[cr + 1] == '\n') ? cr + 2 : cr + 1;
        } else if (lf < m_size) {
            line.end = lf;
            line.next = lf + 1;
        } else {
            line.end = m_size;
            line.next = m_size;
        }
        m_pos = line.next;
        return true;
    }

private:
    qsizetype nextOf(char c, qsizetype &cached) const
    {
        if (cached < m_pos) {
            const void *hit = std::memchr(m_data + m_pos, c, size_t(m_size - m_pos));
            cached = hit ? static_cast<const char *>(hit) - m_data : m_size;
        }
        return cached;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    qsizetype m_nextCr = -1;
    qsizetype m_nextLf = -1;
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct LineInfo
{
    LineKind kind = LineKind::Other;
    QByteArrayView name; // section or key name, trimmed
    qsizetype equals = -1; // offset of the '=' of a key line within the line
};

LineInfo classify(QByteArrayView content)
{
    LineInfo info;
    const QByteArrayView t = trimmed(content);
    if (t.isEmpty()) {
        info.kind = LineKind::Blank;
        return info;
    }
    if (t.front() == ';') {
        info.kind = LineKind::Comment;
        return info;
    }
    if (t.front() == '[') {
        qsizetype close = t.size() - 1;
        while (close > 0 && t[close] != ']')
            --close;
        if (close > 0) {
            info.kind = LineKind::Section;
            info.name = trimmed(t.sliced(1, close - 1));
            return info;
        }
    }
    const void *eq = std::memchr(content.data(), '=', size_t(content.size()));
    if (!eq)
        return info;
    info.equals = static_cast<const char *>(eq) - content.data();
    info.name = trimmed(content.first(info.equals));
    if (!info.name.isEmpty())
        info.kind = LineKind::Key;
    return info;
}

// The value of a key line as it is read: trimmed, without one enclosing pair
// of matching quotes, at most MaxValueLength bytes.
QByteArrayView readValue(QByteArrayView content, qsizetype equals, qsizetype limit = MaxValueLength)
{
    QByteArrayView v = trimmed(content.sliced(equals + 1));
    // Quotation marks do not keep blanks: what stands inside them is trimmed too.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = trimmed(v.sliced(1, v.size() - 2));
    return limit < 0 ? v : v.first(std::min<qsizetype>(v.size(), limit));
}

// Finds the first section called `name` and hands each line after its header
// to visit(line, content, info) until the next section line or until visit
// returns false. Returns the header line, or nothing when there is no such
// section. Later sections of the same name are never looked at.
template<typename Visit>
std::optional<Line> walkSection(QByteArrayView text, QByteArrayView name, Visit visit)
{
    LineReader reader(text);
    Line line;
    std::optional<Line> header;
    while (reader.next(line)) {
        const QByteArrayView content = text.sliced(line.begin, line.end - line.begin);
        if (!header) {
            // Cheap pre-check: only lines starting with '[' can be headers.
            qsizetype i = 0;
            while (i < content.size() && isBlank(content[i]))
                ++i;
            if (i == content.size() || content[i] != '[')
                continue;
            const LineInfo info = classify(content);
            if (info.kind == LineKind::Section && sameName(info.name, name))
                header = line;
            continue;
        }
        const LineInfo info = classify(content);
        if (info.kind == LineKind::Section || !visit(line, content, info))
            break;
    }
    return header;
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

// Why a section or key name cannot be written, or an empty string when it
// can. A name holding a line break (even at its ends, where trimming would
// hide it), or a key that would turn its line into a comment or a section
// line, would make the written line read back as something else.
QString nameProblem(QByteArrayView section, QByteArrayView key)
{
    const auto hasLineBreak = [](QByteArrayView v) {
        return v.contains('\r') || v.contains('\n');
    };
    if (hasLineBreak(section) || section.contains(']'))
        return QStringLiteral("The section name may not contain a line break or ']'.");
    if (hasLineBreak(key) || key.contains('='))
        return QStringLiteral("The key name may not contain a line break or '='.");
    const QByteArrayView k = trimmed(key);
    if (k.isEmpty())
        return QStringLiteral("The key name is empty.");
    if (k.front() == ';' || k.front() == '[')
        return QStringLiteral("The key name may not start with ';' or '['.");
    return {};
}

// Appends a value with every CR and LF written as a blank: a value can never
// break its line.
void appendValue(QByteArray &out, QByteArrayView value)
{
    const qsizetype at = out.size();
    out.append(value);
    for (char *p = out.data() + at, *e = out.data() + out.size(); p != e; ++p) {
        if (*p == '\r' || *p == '\n')
            *p = ' ';
    }
}

void appendLine(QByteArray &out, QByteArrayView key, QByteArrayView value, QByteArrayView eol)
{
    out.append(key);
    out.append('=');
    appendValue(out, value);
    out.append(eol);
}

} // namespace

// ---------------------------------------------------------------------------

ProfileText::ProfileText(QByteArray bytes) : m_bytes(std::move(bytes)) {}

QByteArray ProfileText::value(QByteArrayView section, QByteArrayView key) const
{
    return find(section, key, MaxValueLength).value_or(QByteArray());
}

std::optional<QByteArray> ProfileText::find(QByteArrayView section, QByteArrayView key, qsizetype limit) const
{
    const QByteArrayView wanted = trimmed(key);
    std::optional<QByteArray> found;
    walkSection(m_bytes, trimmed(section),
                [&](const Line &, QByteArrayView content, const LineInfo &info) {
                    if (info.kind != LineKind::Key || !sameName(info.name, wanted))
                        return true;
                    found = readValue(content, info.equals, limit).toByteArray();
                    return false;
                });
    return found;
}

QList<ProfileEntry> ProfileText::section(QByteArrayView section) const
{
    QList<ProfileEntry> entries;
    qsizetype nameBytes = 0;
    walkSection(m_bytes, trimmed(section),
                [&](const Line &, QByteArrayView content, const LineInfo &info) {
                    if (info.kind != LineKind::Key)
                        return true;
                    nameBytes += info.name.size() + 1;
                    if (nameBytes > MaxSectionKeyNameBytes)
                        return false;
                    entries.append({info.name.toByteArray(),
                                    readValue(content, info.equals).toByteArray()});
                    return true;
                });
    return entries;
}

QByteArray ProfileText::withValue(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                                  QByteArrayView newLine) const
{
    if (!nameProblem(section, key).isEmpty())
        return m_bytes;
    const QByteArrayView sectionName = trimmed(section);
    const QByteArrayView keyName = trimmed(key);
    const QByteArrayView text = m_bytes;

    std::optional<Line> keyLine;
    qsizetype equals = -1;
    std::optional<Line> lastFilled;
    const std::optional<Line> header = walkSection(
        text, sectionName, [&](const Line &line, QByteArrayView, const LineInfo &info) {
            if (info.kind == LineKind::Key && sameName(info.name, keyName)) {
                keyLine = line;
                equals = info.equals;
                return false;
            }
            if (info.kind != LineKind::Blank)
                lastFilled = line;
            return true;
        });

    QByteArray out;
    out.reserve(text.size() + keyName.size() + sectionName.size() + value.size() + 8);

    if (keyLine) {
        // Keep the line up to the '=' and the blanks after it, and its ending.
        qsizetype valueStart = keyLine->begin + equals + 1;
        while (valueStart < keyLine->end && isBlank(text[valueStart]))
            ++valueStart;
        out.append(text.first(valueStart));
        appendValue(out, value);
        out.append(text.sliced(keyLine->end));
        return out;
    }

    QByteArrayView eol = dominantLineEnding(text);
    if (eol.isEmpty())
        eol = newLine;

    if (header) {
        const Line after = lastFilled ? *lastFilled : *header;
        out.append(text.first(after.next));
        if (!after.hasLineEnding())
            out.append(eol);
        appendLine(out, keyName, value, eol);
        out.append(text.sliced(after.next));
        return out;
    }

    out.append(text);
    const bool onlyByteOrderMark = text == QByteArrayView("\xEF\xBB\xBF");
    if (!text.isEmpty() && !onlyByteOrderMark && text.back() != '\n' && text.back() != '\r')
        out.append(eol);
    out.append('[');
    out.append(sectionName);
    out.append(']');
    out.append(eol);
    appendLine(out, keyName, value, eol);
    return out;
}


// ---------------------------------------------------------------------------

namespace {

// What is known of an existing file after reading it.
struct ExistingFile
{
    QByteArray bytes;
#ifdef Q_OS_UNIX
    struct stat st = {};
#else
    QFileDevice::Permissions permissions;
#endif
};

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

QString withPath(const char *text, const QString &path)
{
    return QString::fromLatin1(text).arg(QDir::toNativeSeparators(path));
}

QString withPathAndReason(const char *text, const QString &path, const QString &reason)
{
    return QString::fromLatin1(text).arg(QDir::toNativeSeparators(path), reason);
}

// Reads a regular file. The caller has checked the path with QFileInfo; the
// check is repeated on the open descriptor, and the open itself does not wait,
// so a path swapped for a FIFO in between cannot hang the program.
bool readRegularFile(const QString &path, ExistingFile *file, QString *error)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(error, withPathAndReason("Cannot read %1: %2", path, QString::fromLocal8Bit(std::strerror(errno))));
    if (::fstat(fd, &file->st) != 0 || !S_ISREG(file->st.st_mode)) {
        ::close(fd);
        return fail(error, withPath("%1 is not a regular file.", path));
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(error, withPathAndReason("Cannot read %1: %2", path, f.errorString()));
    }
#else
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, withPathAndReason("Cannot read %1: %2", path, f.errorString()));
    file->permissions = f.permissions();
#endif
    file->bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return fail(error, withPathAndReason("Cannot read %1: %2", path, f.errorString()));
    return true;
}

// The file a write goes to: symbolic links are followed to their final
// target, also when that target does not exist yet.
std::optional<QString> writeTarget(const QString &path, QString *error)
{
    QFileInfo info(path);
    if (info.exists())
        return info.isSymbolicLink() ? info.canonicalFilePath() : path;
    // A dangling link (or a chain of them): create the file it points to.
    for (int hops = 0; info.isSymbolicLink(); ++hops) {
        if (hops == 40) {
            fail(error, withPath("Too many levels of symbolic links at %1.", path));
            return std::nullopt;
        }
        info = QFileInfo(info.symLinkTarget());
    }
    return info.filePath();
}

#ifdef Q_OS_UNIX
// Gives the replacement the old file's owner, group and mode. A normal user
// may not give a file away; the new file then stays the user's, keeping the
// group when the user belongs to it. Ownership goes first, as changing it can
// clear the set-id bits.
bool copyOwnershipAndMode(int fd, const struct stat &old, QString *reason)
{
    struct stat now = {};
    if (::fstat(fd, &now) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            if (errno != EPERM) {
                *reason = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            if (now.st_gid != old.st_gid && ::fchown(fd, uid_t(-1), old.st_gid) != 0 && errno != EPERM) {
                *reason = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
        }
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}
#endif

} // namespace

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

ProfileText ProfileFile::read() const
{
    // QFileInfo follows symbolic links; anything but a regular file (a FIFO
    // above all, whose open would wait for a writer) is not opened.
    if (!QFileInfo(m_path).isFile())
        return {};
    ExistingFile file;
    if (!readRegularFile(m_path, &file, nullptr))
        return {};
    return ProfileText(std::move(file.bytes));
}

bool ProfileFile::writeValue(QByteArrayView section, QByteArrayView key, QByteArrayView value,
                             QString *error)
{
    const QString problem = nameProblem(section, key);
    if (!problem.isEmpty())
        return fail(error, withPathAndReason("Cannot write %1: %2", m_path, problem));

    const std::optional<QString> target = writeTarget(m_path, error);
    if (!target)
        return false;

    const QFileInfo info(*target);
    std::optional<ExistingFile> existing;
    if (info.exists()) {
        if (!info.isFile())
            return fail(error, withPath("%1 is not a regular file.", *target));
        constexpr auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!(info.permissions() & writeBits))
            return fail(error, withPath("%1 is read-only.", *target));
        existing.emplace();
        // Never replace a file whose content could not be read: it would be lost.
        if (!readRegularFile(*target, &*existing, error))
            return false;
#ifdef Q_OS_UNIX
        if (!(existing->st.st_mode & 0222))
            return fail(error, withPath("%1 is read-only.", *target));
#endif
    } else if (!info.absoluteDir().exists()) {
        return fail(error, withPath("The folder of %1 does not exist.", *target));
    }

    const ProfileText old(existing ? existing->bytes : QByteArray());
    const QByteArray bytes = old.withValue(section, key, value, platformNewLine());
    if (existing && bytes == old.bytes())
        return true; // nothing to change

    QSaveFile out(*target);
    out.setDirectWriteFallback(false);
    // Unbuffered, and written in a loop until done or failed: a short write
    // (a full disk, a file size limit) is seen here. Data left in a buffer
    // would be flushed by commit(), which can cut it short without failing.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, withPathAndReason("Cannot write %1: %2", *target, out.errorString()));
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 n = out.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString reason = out.errorString();
            out.cancelWriting();
            return fail(error, withPathAndReason("Cannot write %1: %2", *target, reason));
        }
        done += n;
    }
    if (existing) {
#ifdef Q_OS_UNIX
        QString reason;
        if (!copyOwnershipAndMode(out.handle(), existing->st, &reason)) {
            out.cancelWriting();
            return fail(error, withPathAndReason("Cannot keep the permissions of %1: %2", *target, reason));
        }
#else
        if (!out.setPermissions(existing->permissions)) {
            const QString reason = out.errorString();
            out.cancelWriting();
            return fail(error, withPathAndReason("Cannot keep the permissions of %1: %2", *target, reason));
        }
#endif
    }
    if (!out.commit())
        return fail(error, withPathAndReason("Cannot write %1: %2", *target, out.errorString()));
    return true;
}

} // namespace forge
