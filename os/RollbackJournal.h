#pragma once

// What a file written in place needs to be put back after a crash: its old
// bytes from the first one written on, the new bytes, and what identifies the
// file. The journal is written and synced before the first byte of the file
// changes and removed once the file is synced; a journal found later belongs
// to a write that did not finish.

#include "os/FileTransaction.h"

#include <QByteArray>

namespace forge::detail {

struct RollbackJournal
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 offset = 0;     // the first byte written; those before it stay
    QByteArray prefixHash; // SHA-256 of the bytes before `offset`
    QByteArray oldTail;    // the file's bytes from `offset` on, before the write
    QByteArray newTail;    // the bytes written from `offset` on

    // The journal of a write that turns `current` into `bytes` from `offset` on.
    static RollbackJournal forWrite(const FileContent &current, const QByteArray &bytes, qint64 offset);

    QByteArray encode() const;
    // False when the bytes are no whole journal (a crash while it was
    // written: the file was not touched yet).
    static bool decode(const QByteArray &bytes, RollbackJournal *out);

    bool describes(const FileIdentity &id) const { return id.exists && id.device == device && id.inode == inode; }

    enum class State {
        Old,   // the file holds the old bytes: the write did not start
        New,   // the file holds the new bytes: the write finished
        Torn,  // a mix of the two: the old bytes go back
        Other, // something else: the file was changed since
    };
    State judge(const QByteArray &file) const;
};

} // namespace forge::detail
