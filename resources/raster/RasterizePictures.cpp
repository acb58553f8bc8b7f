// Renders the program's SVG pictures at build time, so that the window shows
// its first frame without parsing and rendering SVG:
//   forgebench_rasterize OUTDIR [--font FILE]... SVG...
// writes OUTDIR/<name>.png (the picture at its own size) and
// OUTDIR/<name>@2x.png (twice as many pixels each way) for every SVG. They
// are rendered as the window renders an SVG picture (into a transparent
// premultiplied image), and a PNG that would not read back to the same pixels
// fails the build. The fonts given are added when the system lacks the family
// the window uses, as the program adds the ones it carries.
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <cstdio>

namespace {

constexpr const char *WindowFontFamily = "Liberation Sans";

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
                                          + QStringLiteral(".png"));
        if (!image.save(path, "PNG"))
            return fail(path + QStringLiteral(": cannot be written"));
        if (QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied) != image)
            return fail(path + QStringLiteral(": does not read back to the pixels rendered"));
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
    if (!out.mkpath(QStringLiteral(".")))
        return fail(out.path() + QStringLiteral(": cannot be made")) ? 0 : 1;
    QStringList fonts, pictures;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--font") && !args.isEmpty())
            fonts << args.takeFirst();
        else
            pictures << arg;
    }
    if (!QFontDatabase::hasFamily(QString::fromLatin1(WindowFontFamily)))
        for (const QString &font : fonts)
            QFontDatabase::addApplicationFont(font);
    for (const QString &svg : pictures)
        if (!rasterize(svg, out))
            return 1;
    return 0;
}
