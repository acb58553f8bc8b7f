#include "os/RollbackJournal.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>

namespace forge::detail {

namespace {

const QByteArray Magic = QByteArrayLiteral("Forgebench rollback journal 1\n");
constexpr qsizetype HashSize = 32;
constexpr qsizetype HeaderSize = 5 * 8 + HashSize;

QByteArray sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

void put(QByteArray *out, quint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out->append(bytes, 8);
}

quint64 take(const char *at)
{
    return qFromLittleEndian<quint64>(at);
}

} // namespace

RollbackJournal RollbackJournal::forWrite(const FileContent &current, const QByteArray &bytes, qint64 offset)
{
    RollbackJournal j;
    j.device = current.identity.device;
    j.inode = current.identity.inode;
    j.offset = offset;
    j.prefixHash = sha256(QByteArrayView(current.bytes).first(qsizetype(offset)));
    j.oldTail = current.bytes.mid(qsizetype(offset));
    j.newTail = bytes.mid(qsizetype(offset));
    return j;
}

// The magic line, five numbers, the prefix's hash, both tails, and a hash of
// all that comes before it.
QByteArray RollbackJournal::encode() const
{
    QByteArray out;
    out.reserve(Magic.size() + HeaderSize + oldTail.size() + newTail.size() + HashSize);
    out += Magic;
    put(&out, device);
    put(&out, inode);
    put(&out, quint64(offset));
    put(&out, quint64(oldTail.size()));
    put(&out, quint64(newTail.size()));
    out += prefixHash;
    out += oldTail;
    out += newTail;
    out += sha256(out);
    return out;
}

bool RollbackJournal::decode(const QByteArray &bytes, RollbackJournal *out)
{
    if (!bytes.startsWith(Magic) || bytes.size() < Magic.size() + HeaderSize + HashSize)
        return false;
    const char *h = bytes.constData() + Magic.size();
    const quint64 oldSize = take(h + 24);
    const quint64 newSize = take(h + 32);
    const quint64 rest = quint64(bytes.size() - Magic.size() - HeaderSize - HashSize);
    if (oldSize > rest || newSize != rest - oldSize)
        return false;
    const qsizetype body = bytes.size() - HashSize;
    if (sha256(QByteArrayView(bytes).first(body)) != QByteArrayView(bytes).sliced(body))
        return false;
    out->device = take(h);
    out->inode = take(h + 8);
    out->offset = qint64(take(h + 16));
    out->prefixHash = QByteArray(h + 40, HashSize);
    out->oldTail = QByteArray(h + HeaderSize, qsizetype(oldSize));
    out->newTail = QByteArray(h + HeaderSize + qsizetype(oldSize), qsizetype(newSize));
    return out->offset >= 0;
}

// A write from `offset` on leaves, at each position, the old byte or the new
// one (in any mix: the system may flush its pages in any order), and beyond
// the old end possibly zeros where space was reserved but not yet written;
// the size is between the old and the new.
RollbackJournal::State RollbackJournal::judge(const QByteArray &file) const
{
    const qint64 oldSize = offset + oldTail.size();
    const qint64 newSize = offset + newTail.size();
    if (file.size() < std::min(oldSize, newSize) || file.size() > std::max(oldSize, newSize)
        || sha256(QByteArrayView(file).first(qsizetype(offset))) != prefixHash)
        return State::Other;
    const QByteArrayView tail = QByteArrayView(file).sliced(qsizetype(offset));
    if (tail == oldTail)
        return State::Old;
    if (tail == newTail)
        return State::New;
    for (qsizetype i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        const bool isOld = i < oldTail.size() ? c == oldTail[i] : c == 0;
        const bool isNew = i < newTail.size() && c == newTail[i];
        if (!isOld && !isNew)
            return State::Other;
    }
    return State::Torn;
}

} // namespace forge::detail
