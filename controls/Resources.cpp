#include "controls/Resources.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initForgebenchResources()
{
    Q_INIT_RESOURCE(forgebench);
#ifdef FORGEBENCH_RASTER_PICTURES
    Q_INIT_RESOURCE(forgebench_pictures);
#endif
}

namespace forge {

void initResources()
{
    initForgebenchResources();
}

QPixmap prerenderedPicture(const QString &svgPath, QSize size, qreal ratio)
{
    const int scale = qRound(ratio);
    if (!svgPath.startsWith(QLatin1String(":/")) || !svgPath.endsWith(QLatin1String(".svg"))
        || !qFuzzyCompare(ratio, qreal(scale)) || (scale != 1 && scale != 2) || size.isEmpty())
        return QPixmap();
    const QString name = svgPath.mid(2, svgPath.size() - 6);
    if (name.contains(QLatin1Char('/')))
        return QPixmap();
    const QString raster = QStringLiteral(":/raster/") + name + (scale == 2 ? QStringLiteral("@2x") : QString())
        + QStringLiteral(".png");
    QImage image;
    if (!QFileInfo::exists(raster) || !image.load(raster) || image.size() != size * scale)
        return QPixmap();
    QPixmap picture = QPixmap::fromImage(std::move(image));
    picture.setDevicePixelRatio(scale);
    return picture;
}

QIcon pictureIcon(const QString &normalSvg, const QString &disabledSvg, QSize size)
{
    // Pictures at 1x and 2x serve screens of those ratios; the SVGs, any other.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const bool pictures = qFuzzyCompare(ratio, 1.0) || qFuzzyCompare(ratio, 2.0);
    QIcon icon;
    const struct
    {
        const QString &svg;
        QIcon::Mode mode;
    } states[] = {{normalSvg, QIcon::Normal}, {disabledSvg, QIcon::Disabled}};
    for (const auto &state : states) {
        const QPixmap one = prerenderedPicture(state.svg, size, 1);
        const QPixmap two = prerenderedPicture(state.svg, size, 2);
        if (!pictures || one.isNull() || two.isNull()) {
            icon.addFile(state.svg, size, state.mode);
            continue;
        }
        icon.addPixmap(one, state.mode);
        icon.addPixmap(two, state.mode);
    }
    return icon;
}

} // namespace forge
