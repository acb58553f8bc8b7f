// Renders the program's SVG pictures at build time, so that the window shows
// its first frame without parsing and rendering SVG, or decoding an image:
//   forgebench_rasterize OUTDIR [--font FILE]... SVG...
// writes OUTDIR/<name>.rgba (the picture at its own size) and
// OUTDIR/<name>@2x.rgba (twice as many pixels each way) for every SVG: the
// bare pixels, row after row, each a little-endian 32-bit word 0xAARRGGBB
// (alpha premultiplied), as controls/Resources.cpp reads them: on a
// little-endian machine the words are the pixels of an image as Qt holds it.
// They are rendered as the window renders an SVG picture (into a transparent
// premultiplied image).
// The fonts given are added when the system lacks the family the window uses,
// as the program adds the ones it carries.
#include "controls/AppStyle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QtEndian>
#include <QSvgRenderer>
#include <cstdio>

namespace {

QImage rendered(QSvgRenderer &renderer, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.end();
    return image;
}

bool fail(const QString &message)
{
    std::fprintf(stderr, "forgebench_rasterize: %s\n", qPrintable(message));
    return false;
}

bool rasterize(const QString &svg, const QDir &out)
{
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty())
        return fail(svg + QStringLiteral(": not a picture"));
    const QString name = QFileInfo(svg).completeBaseName();
    for (int ratio : {1, 2}) {
        const QImage image = rendered(renderer, renderer.defaultSize() * ratio);
        const QString path = out.filePath(name + (ratio == 1 ? QString() : QStringLiteral("@%1x").arg(ratio))
                                          + QStringLiteral(".rgba"));
        QFile file(path);
        bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray row(qsizetype(image.width()) * 4, Qt::Uninitialized);
        for (int y = 0; written && y < image.height(); ++y) {
            const auto *pixels = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                qToLittleEndian<quint32>(pixels[x], row.data() + qsizetype(x) * 4);
            written = file.write(row) == row.size();
        }
        if (!written || !file.flush())
            return fail(path + QStringLiteral(": cannot be written"));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: forgebench_rasterize OUTDIR [--font FILE]... SVG...\n");
        return 2;
    }
    const QDir out(args.takeFirst());
    if (!out.mkpath(QStringLiteral("."))) {
        fail(out.path() + QStringLiteral(": cannot be made"));
        return 1;
    }
    QStringList fonts, pictures;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--font") && !args.isEmpty())
            fonts << args.takeFirst();
        else
            pictures << arg;
    }
    if (!QFontDatabase::hasFamily(QString::fromLatin1(forge::kWindowFontFamily)))
        for (const QString &font : fonts)
            QFontDatabase::addApplicationFont(font);
    for (const QString &svg : pictures)
        if (!rasterize(svg, out))
            return 1;
    return 0;
}
