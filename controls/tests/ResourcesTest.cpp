/*
 * Compares the pictures stored under ":/raster" with what QSvgRenderer draws from the matching
 * SVG. One test walks the stored files and derives each SVG's path from the file name; the other
 * asks for combinations that must give a null pixmap. Both skip when that folder has nothing for
 * them.
 */
#include "controls/Resources.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace {

// Scales the SVG to fill the device pixels: 17x17 at ratio 2 gives a 34x34 image.
QImage svgRendered(const QString &svg, QSize size, int ratio)
{
    QSvgRenderer renderer(svg);
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's memory is uninitialized, and the SVG need not cover every pixel.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    return image;
}

// Every picture rendered when the program was built is its SVG's pixels, as
// the window renders the SVG itself, at 1x and 2x.
TEST(ResourcesTest, PrerenderedPicturesAreTheirSvgsPixels)
{
    const QStringList rasters = QDir(QStringLiteral(":/raster")).entryList({QStringLiteral("*.rgba")});
    if (rasters.isEmpty())
        GTEST_SKIP() << "built without pre-rendered pictures";
    int pictures = 0;
    for (const QString &raster : rasters) {
        if (raster.endsWith(QLatin1String("@2x.rgba")))
            continue;
        ++pictures;
        // Dropping the five characters of ".rgba" turns "arrow.rgba" into ":/arrow.svg".
        const QString svg = QStringLiteral(":/") + raster.chopped(5) + QStringLiteral(".svg");
        SCOPED_TRACE(svg.toStdString());
        const QSize size = QSvgRenderer(svg).defaultSize();
        // An SVG that failed to load has an empty default size.
        ASSERT_FALSE(size.isEmpty());
        for (int ratio : {1, 2}) {
            const QPixmap picture = forge::prerenderedPicture(svg, size, ratio);
            ASSERT_FALSE(picture.isNull()) << "at " << ratio << "x";
            EXPECT_EQ(picture.devicePixelRatio(), ratio);
            EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(size));
            EXPECT_TRUE(picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        == svgRendered(svg, size, ratio))
                << "at " << ratio << "x";
        }
    }
    // The loop skips "@2x" files, so one without a 1x partner shows up only in this count.
    EXPECT_EQ(pictures * 2, rasters.size()) << "each picture at 1x and 2x";
    EXPECT_GT(pictures, 0);
}

// Where no picture was rendered for the asked size and ratio, there is none:
// the caller renders the SVG.
TEST(ResourcesTest, NoPrerenderedPictureForAnotherSizeRatioOrFile)
{
    if (QDir(QStringLiteral(":/raster")).isEmpty())
        GTEST_SKIP() << "built without pre-rendered pictures";
    const QString arrow = QStringLiteral(":/arrow.svg");
    // Proves that the arrow exists at 17x17 and 1x, so the nulls below come from the changed size,
    // ratio or path.
    ASSERT_FALSE(forge::prerenderedPicture(arrow, QSize(17, 17), 1).isNull());
    const struct
    {
        QString svg;
        QSize size;
        qreal ratio;
    } cases[] = {
        {arrow, QSize(18, 17), 1},
        {arrow, QSize(17, 17), 1.5},
        {arrow, QSize(17, 17), 3},
        {arrow, QSize(), 1},
        {QStringLiteral(":/forgebench.svg"), QSize(64, 64), 1},
        {QStringLiteral("/tmp/arrow.svg"), QSize(17, 17), 1},
        {QStringLiteral(":/raster/arrow.rgba"), QSize(17, 17), 1},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(forge::prerenderedPicture(c.svg, c.size, c.ratio).isNull())
            << c.svg.toStdString() << " " << c.size.width() << "x" << c.size.height() << " at " << c.ratio;
}

} // namespace
