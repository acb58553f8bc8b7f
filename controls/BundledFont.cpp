#include "controls/BundledFont.h"

#include "controls/AppStyle.h"

#include <QDir>
#include <QFontDatabase>
#include <QString>

#ifdef FORGEBENCH_BUNDLED_FONT
// Q_INIT_RESOURCE must be used outside any namespace.
static void initBundledFonts()
{
    Q_INIT_RESOURCE(bundled_fonts);
}
#endif

namespace forge {

bool provideWindowFont()
{
    const QString family = QString::fromLatin1(kWindowFontFamily);
    // The family by its own name first: asking for an alias of it runs the
    // font configuration's substitutions, which takes longer.
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive) || QFontDatabase::hasFamily(family))
        return true;
#ifdef FORGEBENCH_BUNDLED_FONT
    initBundledFonts();
    const QDir faces(QStringLiteral(":/fonts"));
    for (const QString &face : faces.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(faces.filePath(face));
#endif
    return QFontDatabase::hasFamily(family);
}

} // namespace forge
