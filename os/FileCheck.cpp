/*
 * Tells whether a path leads to a regular file, following links.
 */
#include "os/FileCheck.h"

#include <QFileInfo>

namespace forge {

bool fileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

} // namespace forge
