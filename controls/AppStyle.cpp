#include "AppStyle.h"
#include "BundledFont.h"
#include "Resources.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

#ifdef FORGEBENCH_FONTCONFIG
#include <fontconfig/fontconfig.h>
#include <thread>
#endif

namespace forge {

namespace {

// The window font, in kWindowFontFamily when the application has that family.
QFont windowFont(bool familyAvailable)
{
    QFont font;
    if (familyAvailable) {
        font = QFont(QString::fromLatin1(kWindowFontFamily));
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(kWindowFontPixelSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

// Fusion with the scroll bars of the window's design: 16 px wide, so that a
// scroll box's content is its width less 16.
class WindowStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return kScrollBarExtent;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

#ifdef FORGEBENCH_FONTCONFIG
// The thread reading the font configuration; joined before the fonts are
// used, and at the latest when the program ends.
struct FontReader
{
    std::thread thread;
    ~FontReader() { finish(); }
    void finish()
    {
        if (thread.joinable())
            thread.join();
    }
};

FontReader &fontReader()
{
    static FontReader reader;
    return reader;
}
#endif

} // namespace

void prepareFonts()
{
#ifdef FORGEBENCH_FONTCONFIG
    FontReader &reader = fontReader();
    if (!reader.thread.joinable())
        reader.thread = std::thread([] { FcInit(); });
#endif
}

void applyAppStyle(QApplication &app)
{
#ifdef FORGEBENCH_FONTCONFIG
    fontReader().finish();
#endif
    initResources();
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        auto *style = new WindowStyle(fusion); // takes the base style
        app.setStyle(style);                   // the application takes ownership
        app.setPalette(style->standardPalette());
    }
    // Asked once: each question runs the font configuration's substitutions.
    app.setFont(windowFont(provideWindowFont()));
}

QStyle *underlyingStyle(QStyle *style)
{
    while (auto *proxy = qobject_cast<QProxyStyle *>(style))
        style = proxy->baseStyle();
    return style;
}

} // namespace forge
