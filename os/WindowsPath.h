#pragma once

#include <QString>
#include <QtGlobal>

namespace forge {

// A Windows path in the form the file calls take it. A path already in the
// \\?\ or \\.\ form keeps it. An absolute path too long for the plain form
// (MAX_PATH, with room left for the name of a temporary file beside the file)
// is given the \\?\ form, a network path as \\?\UNC\server\share\...; any
// other path is returned as it is. `path` has backslashes, and is absolute
// and clean (no "." or ".." parts) unless it is in one of those forms.
QString windowsSystemPath(const QString &path);

#ifdef Q_OS_WIN
// Any path (either separator, relative or not) as the file calls take it:
// windowsSystemPath of its absolute form, unless it is in the \\?\ or \\.\ form.
QString windowsFilePath(const QString &path);
#endif

// The folder and the name of a path in that form: "C:\a\b" gives "C:\a" and
// "b"; a root keeps its backslash ("C:\b" gives "C:\", "\\?\C:\b" "\\?\C:\").
QString windowsFolderOf(const QString &path);
QString windowsNameOf(const QString &path);

} // namespace forge
