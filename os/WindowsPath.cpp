#include "os/WindowsPath.h"

#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>
#endif

namespace forge {

namespace {

// The longest path the plain form takes: MAX_PATH (260) less its NUL.
constexpr int PlainPathLimit = 259;
// What the name of a temporary file adds to the file's own path:
// "\." before the name, ".forgebench-XXXXXX" after it.
constexpr int TemporaryNameRoom = 20;

bool hasDevicePrefix(const QString &path)
{
    return path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("\\\\.\\"));
}

// The length of a path's root: "C:\", "\\server\share\", "\\?\C:\",
// "\\?\UNC\server\share\"; 0 when none is seen.
int rootLength(const QString &path)
{
    int start = 0;
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\"), Qt::CaseInsensitive))
        start = 8;
    else if (hasDevicePrefix(path))
        start = 4;
    if (start == 8 || (start == 0 && path.startsWith(QLatin1String("\\\\")))) {
        // server\share\ ...
        const int from = start == 8 ? 8 : 2;
        const int server = path.indexOf(QLatin1Char('\\'), from);
        if (server < 0)
            return path.size();
        const int share = path.indexOf(QLatin1Char('\\'), server + 1);
        return share < 0 ? path.size() : share + 1;
    }
    if (path.size() >= start + 3 && path.at(start + 1) == QLatin1Char(':') && path.at(start + 2) == QLatin1Char('\\'))
        return start + 3;
    return start;
}

} // namespace

QString windowsSystemPath(const QString &path)
{
    if (hasDevicePrefix(path) || path.size() + TemporaryNameRoom <= PlainPathLimit)
        return path;
    if (path.startsWith(QLatin1String("\\\\")))
        return QStringLiteral("\\\\?\\UNC\\") + path.mid(2);
    if (path.size() >= 3 && path.at(1) == QLatin1Char(':') && path.at(2) == QLatin1Char('\\'))
        return QStringLiteral("\\\\?\\") + path;
    return path; // relative: the system resolves it as it is
}

#ifdef Q_OS_WIN
QString windowsFilePath(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (hasDevicePrefix(native))
        return native;
    return windowsSystemPath(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}
#endif

QString windowsFolderOf(const QString &path)
{
    const int root = rootLength(path);
    const int slash = path.lastIndexOf(QLatin1Char('\\'));
    if (slash < root)
        return path.left(root);
    return path.left(slash);
}

QString windowsNameOf(const QString &path)
{
    const int root = rootLength(path);
    const int slash = path.lastIndexOf(QLatin1Char('\\'));
    return slash < root - 1 ? path.mid(root) : path.mid(slash + 1);
}

} // namespace forge
