#pragma once

#include <QString>

namespace forge {

// Who holds a lock on a file, in words: "forgebench (process 4242)", or
// "process 4242" when the program's name cannot be read; empty when the
// system does not tell. `pid` is what the system's lock query gave (0 or less
// when it gave none, as for open-file-description locks); on Linux the lock
// tables in /proc are asked then.
QString lockHolder(quint64 device, quint64 inode, qint64 pid);

// Another process that has the file open for writing, in the same words;
// empty when none is seen (on Linux, only processes this one may look into
// are seen; elsewhere none).
QString fileWriter(quint64 device, quint64 inode);

} // namespace forge
