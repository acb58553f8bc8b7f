#include "os/AppTitle.h"

#include <QFileInfo>

namespace forge {

QString applicationTitle(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // The window program installed beside the command takes the command's
    // name: "forgebench-gui" is titled "Forgebench".
    if (name.endsWith(QLatin1String("-gui"), Qt::CaseInsensitive))
        name.chop(4);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace forge
