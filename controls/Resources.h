#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace forge {

// Registers the program's artwork (":/nav-main.svg" and so on). The resources
// live in a static library, where nothing else would pull them in.
void initResources();

// The SVG resource svgPath (":/nav-main.svg") as rendered when the program
// was built, size device-independent pixels at ratio device pixels each
// (":/raster/nav-main.rgba" at 1, ":/raster/nav-main@2x.rgba" at 2). Null where
// none was built for that ratio and size: the caller renders the SVG itself.
QPixmap prerenderedPicture(const QString &svgPath, QSize size, qreal ratio);

// An icon of size pixels from two SVG resources, one for the normal and one
// for the disabled state, built from their pre-rendered pictures where there
// are such, or else from the SVGs.
QIcon pictureIcon(const QString &normalSvg, const QString &disabledSvg, QSize size);

} // namespace forge
