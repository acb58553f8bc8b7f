#include "AppStyle.h"
#include "BundledFont.h"
#include "Resources.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#ifdef FORGEBENCH_FONTCONFIG
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>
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

    // A tall scroll bar is drawn in bands. Qt's raster engine hands a shaded
    // fill of more than 95 rows of pixels to a pool of threads: the first
    // such fill starts the threads (about half a millisecond, at the
    // window's first frame), and each one after costs more than drawing it
    // here. Each band is the whole bar drawn into a picture of the band's
    // rows, then laid onto the bar.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const qreal ratio = painter && painter->device() ? qMax<qreal>(painter->device()->devicePixelRatioF(), 1) : 1;
        const int band = qMax(1, int(kSerialFillRows / ratio));
        if (control != CC_ScrollBar || !option || !painter || option->rect.height() <= band) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect whole = option->rect;
        for (int top = whole.top(); top <= whole.bottom(); top += band) {
            const QRect rows(whole.left(), top, whole.width(), qMin(band, whole.bottom() + 1 - top));
            QImage picture(rows.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            {
                QPainter bandPainter(&picture);
                bandPainter.translate(-rows.topLeft());
                QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
            }
            painter->drawImage(rows.topLeft(), picture);
        }
    }

private:
    // Rows of pixels a fill may have and still be drawn on the calling thread.
    static constexpr int kSerialFillRows = 64;
};

#ifdef FORGEBENCH_FONTCONFIG
// The thread reading the font configuration; joined before the fonts are
// used, and at the latest when the program ends. It starts on another
// processor than the interface thread's: Linux may put a new thread on its
// maker's processor and run it there while the maker waits, runnable, until
// the scheduler moves one of them (3.6 and 4.9 ms, in two of five traced
// starts, while Qt made the application object).
// Once running elsewhere, it may run anywhere again, so that the processor
// the interface thread leaves while it waits for the reader can take it.
struct FontReader
{
    pthread_t thread{};
    bool running = false;
#ifdef __linux__
    cpu_set_t anywhere;
#endif
    ~FontReader() { finish(); }
    static void *read(void *self)
    {
#ifdef __linux__
        if (self)
            sched_setaffinity(0, sizeof anywhere, &static_cast<FontReader *>(self)->anywhere);
#else
        Q_UNUSED(self);
#endif
        FcInit();
        return nullptr;
    }
    void start()
    {
        bool made = false;
#ifdef __linux__
        CPU_ZERO(&anywhere);
        const int here = sched_getcpu();
        pthread_attr_t elsewhere;
        if (here >= 0 && sched_getaffinity(0, sizeof anywhere, &anywhere) == 0 && CPU_ISSET(here, &anywhere)
            && CPU_COUNT(&anywhere) > 1 && pthread_attr_init(&elsewhere) == 0) {
            cpu_set_t others = anywhere;
            CPU_CLR(here, &others);
            if (pthread_attr_setaffinity_np(&elsewhere, sizeof others, &others) == 0)
                made = pthread_create(&thread, &elsewhere, read, this) == 0;
            pthread_attr_destroy(&elsewhere);
        }
#endif
        if (!made) // one processor, or no say in where a thread runs
            made = pthread_create(&thread, nullptr, read, nullptr) == 0;
        running = made;
    }
    void finish()
    {
        if (!running)
            return;
        running = false;
        pthread_join(thread, nullptr);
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
    if (!reader.running)
        reader.start();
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
