#pragma once

// Shared by the system-specific halves of FileTransaction (FileTransactionPosix.cpp,
// FileTransactionWindows.cpp): reasons told to the operator, and limits.

#include "os/FileTransaction.h"

#include <QString>

namespace forge::detail {

// How often a save starts over because the file changed on disk under it
// before it gives up, and how long it waits for another save of the file.
inline constexpr int MaxChangedAttempts = 8;
inline constexpr int MaxReopenAttempts = 100;
inline constexpr int LockWaitMs = 30000;

// The system-specific halves. Argument checks, out-of-memory handling and
// the size limit are done by the callers in FileTransaction.cpp.
bool readWholeFileImpl(const QString &path, FileContent *out, QString *reason, qint64 maxSize);
UpdateResult updateFileImpl(const QString &path, const FileUpdate &update, QString *reason);

// One short sentence for a failed system call: `err` is an errno value on
// POSIX systems, a GetLastError() value on Windows; `action` completes
// "... while <action>", e.g. "writing the new content".
QString systemErrorReason(int err, const QString &action);

// Ready-made reasons.
QString notRegularFileReason(bool isFolder);
QString tooLargeReason(qint64 maxSize);
QString outOfMemoryReason();
QString changedRepeatedlyReason(const QString &fileName);
QString readOnlyReason(const QString &fileName);

// The name of the file a path names, for messages ("Config.txt").
QString displayName(const QString &path);

} // namespace forge::detail
