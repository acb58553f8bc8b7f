#include "controls/AppStyle.h"
#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

// The test main has applied the style, as the program's main does.
TEST(AppStyleTest, EveryWidgetGetsTheWindowFontAndTheFusionLook)
{
    QLineEdit widget;
    // QFontInfo tells which font is really used after matching, not the one asked for.
    const QFontInfo used(widget.font());
    EXPECT_EQ(used.pixelSize(), 11);
    EXPECT_FALSE(used.bold());
    // Without this family a substitute is used, so the name is checked only where it is present.
    if (QFontDatabase::hasFamily(QStringLiteral("Liberation Sans"))) {
        EXPECT_EQ(used.family(), QStringLiteral("Liberation Sans"));
    }
    EXPECT_EQ(forge::underlyingStyle(QApplication::style())->name(), QStringLiteral("fusion"));
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent), 16) << "the window's scroll bars";
    EXPECT_EQ(widget.palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window))
        << "the style's own palette, not the desktop's";
}

QImage rendered(QScrollBar &bar)
{
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    bar.render(&image);
    return image;
}

// The window's style draws a tall scroll bar a band at a time; the bar looks
// exactly as the style it is built on draws it whole. (At twice the pixels
// the same holds, as the window's pictures at 2x show; a widget rendered into
// a picture of another ratio than its screen's is drawn by other means.)
TEST(AppStyleTest, ATallScrollBarLooksAsFusionDrawsIt)
{
    const struct
    {
        Qt::Orientation orientation;
        QSize size;
        int value;
    } cases[] = {
        {Qt::Vertical, {16, 390}, 40}, {Qt::Vertical, {16, 390}, 0},   {Qt::Vertical, {16, 65}, 99},
        {Qt::Vertical, {16, 64}, 50},  {Qt::Horizontal, {300, 16}, 20}, {Qt::Vertical, {16, 1001}, 70},
    };
    QStyle *fusion = forge::underlyingStyle(QApplication::style());
    ASSERT_NE(QApplication::style(), fusion) << "the window's style is its own";
    for (const auto &c : cases) {
        QScrollBar banded(c.orientation), whole(c.orientation);
        whole.setStyle(fusion);
        for (QScrollBar *bar : {&banded, &whole}) {
            bar->setRange(0, 100);
            bar->setPageStep(30);
            bar->setValue(c.value);
            bar->resize(c.size);
        }
        EXPECT_TRUE(rendered(banded) == rendered(whole)) << c.size.width() << "x" << c.size.height() << " at "
                                                         << c.value;
    }
}

} // namespace
