/*
 * Checks, on a fresh QLineEdit and the application's style, that the font, scroll bar width and
 * palette set at startup reach the widgets.
 */
#include "controls/AppStyle.h"
#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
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

} // namespace
