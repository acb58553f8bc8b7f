#include "AppStyle.h"
#include "BundledFont.h"
#include "Resources.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStyle>
#include <QStyleFactory>

namespace forge {

namespace {

QFont windowFont()
{
    const QString family = QString::fromLatin1(kWindowFontFamily);
    QFont font;
    if (QFontDatabase::hasFamily(family)) {
        font = QFont(family);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(kWindowFontPixelSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

} // namespace

void applyAppStyle(QApplication &app)
{
    initResources();
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        app.setStyle(fusion); // the application takes ownership
        app.setPalette(fusion->standardPalette());
    }
    provideWindowFont();
    app.setFont(windowFont());
}

} // namespace forge
