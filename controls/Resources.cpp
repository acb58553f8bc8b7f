#include "controls/Resources.h"

#include <QResource>
#include <QGuiApplication>
#include <QImage>
#include <QSysInfo>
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
    // The bare pixels, four bytes each, row after row (resources/raster).
    const QResource raster(QStringLiteral(":/raster/") + name + (scale == 2 ? QStringLiteral("@2x") : QString())
                           + QStringLiteral(".rgba"));
    if (!raster.isValid())
        return QPixmap();
    const QSize pixels = size * scale;
    const QByteArray bytes = raster.compressionAlgorithm() == QResource::NoCompression
        ? QByteArray::fromRawData(reinterpret_cast<const char *>(raster.data()), raster.size())
        : raster.uncompressedData();
    if (bytes.size() != qint64(pixels.width()) * pixels.height() * 4)
        return QPixmap();
    // On a little-endian machine the words are the pixels as Qt holds them,
    // and the picture shows them where they are: in the program's image for
    // a picture stored as it is, or in the buffer it was uncompressed into,
    // which the picture then keeps. Elsewhere their bytes are blue, green,
    // red and alpha, which an RGBA image with red and blue swapped reads right.
    const qsizetype stride = qsizetype(pixels.width()) * 4;
    QImage image;
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        auto *kept = new QByteArray(bytes);
        image = QImage(
            reinterpret_cast<const uchar *>(kept->constData()), pixels.width(), pixels.height(), stride,
            QImage::Format_ARGB32_Premultiplied, [](void *buffer) { delete static_cast<QByteArray *>(buffer); }, kept);
    } else {
        image = QImage(reinterpret_cast<const uchar *>(bytes.constData()), pixels.width(), pixels.height(), stride,
                       QImage::Format_RGBA8888_Premultiplied)
                    .rgbSwapped();
    }
    QPixmap picture = QPixmap::fromImage(image);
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
