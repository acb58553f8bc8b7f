#pragma once

#include <QString>

namespace forge {

// True when the path names an existing file (a symbolic link is followed). A
// folder does not count, nor does anything that is not a regular file.
bool fileExists(const QString &path);

} // namespace forge
