/*
 * Checks the look and the passive behaviour of the two title bars. The first test puts both
 * through the same table of expected sizes, positions and colours and reads the painted pixels
 * back. The second sends clicks and tooltip requests to the bars and their labels, then to the
 * page behind them for comparison.
 */
#include "controls/AppStyle.h"
#include "controls/GroupBar.h"
#include "controls/HeaderBar.h"
#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// The expected look of one bar; positions are relative to its frame. The page owns both widgets.
struct Bar {
    const char *name;
    QFrame *frame;
    QLabel *label;
    int height;
    QColor colour;
    QPoint labelPos;
    int labelPixelSize;
};

// Darkest pixel of a region: the text colour of a label drawn there.
QColor darkest(const QImage &image, const QRect &region)
{
    // Smoothed glyph edges are blends of text and background, so only the darkest pixel has the
    // pure text colour. This holds only for text darker than its bar.
    QColor result = Qt::white;
    // QRect's bottom() and right() are the last pixels inside it, hence the <= in both loops.
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < result.lightness())
                result = c;
        }
    }
    return result;
}

TEST(PageBarsTest, BarsHaveTheirColourEdgeAndBoldText)
{
    QWidget page;
    page.resize(500, 200);
    auto *header = new forge::HeaderBar(QStringLiteral("Weapons"), &page);
    auto *group = new forge::GroupBar(QStringLiteral("Grappling hook"), &page);
    // Keeps the height the bar gave itself, so that the check against 33 and 19 tests the bar and
    // not this call.
    header->setGeometry(0, 0, 400, header->height());
    group->setGeometry(0, 60, 400, group->height());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    const Bar bars[] = {
        {"header", header, header->titleLabel(), 33, forge::kTeal, {7, 7}, 16},
        {"group", group, group->captionLabel(), 19, forge::kGrey, {8, 3}, 11},
    };
    for (const Bar &b : bars) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.frame->height(), b.height);
        EXPECT_EQ(b.frame->frameWidth(), 1);
        EXPECT_EQ(b.label->pos(), b.labelPos);
        EXPECT_TRUE(b.label->font().bold());
        // QFontInfo reports the font actually in use, which may differ from the one asked for.
        EXPECT_EQ(QFontInfo(b.label->font()).pixelSize(), b.labelPixelSize);

        const QImage image = b.frame->grab().toImage();
        // Sampled 20 px from the right end, far from the text at the left.
        EXPECT_EQ(image.pixelColor(b.frame->width() - 20, b.height / 2), b.colour);
        // A 1 px raised edge: white at the top left, shadow grey at the
        // bottom right, the bar's colour just inside.
        const int w = b.frame->width();
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(w - 1, b.height - 1), forge::kGrey);
        EXPECT_EQ(image.pixelColor(1, 1), b.colour);
        EXPECT_EQ(image.pixelColor(w - 2, b.height - 2), b.colour);
        const QRect text(b.label->pos(), b.label->sizeHint());
        EXPECT_EQ(darkest(image, text), b.frame->palette().color(QPalette::WindowText));
        EXPECT_GT(text.bottom(), b.labelPos.y() + b.labelPixelSize / 2) << "text fits the bar";
        // Together with the line above this bounds the text: in the group bar its last row must
        // lie below 3 + 11 / 2 = 8 and above the edge row, 18.
        EXPECT_LT(text.bottom(), b.height - 1);
    }
}

TEST(PageBarsTest, BarsTakeNoFocusAndShowNoTooltip)
{
    QWidget page;
    // Qt passes a tooltip request that a widget does not accept on to its parent, so the bars have
    // to stop it or this text would appear over them.
    page.setToolTip(QStringLiteral("page help"));
    page.resize(400, 100);
    auto *header = new forge::HeaderBar(QStringLiteral("Main"), &page);
    header->setGeometry(0, 0, 400, 33);
    auto *group = new forge::GroupBar(QStringLiteral("Files"), &page);
    group->setGeometry(0, 40, 400, 19);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    const QList<QWidget *> parts = {header, header->titleLabel(), group, group->captionLabel()};
    for (QWidget *w : parts) {
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_FALSE(w->hasFocus());
        QHelpEvent help(QEvent::ToolTip, QPoint(3, 3), w->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(w, &help);
        EXPECT_TRUE(QToolTip::text().isEmpty()) << "the page's tooltip does not show over a bar";
    }

    // Control: the page itself does show it.
    QHelpEvent help(QEvent::ToolTip, QPoint(3, 80), page.mapToGlobal(QPoint(3, 80)));
    // The point at y = 80 is below both bars. Without a tooltip here, the empty texts above could
    // just mean that none ever shows in this test.
    QApplication::sendEvent(&page, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("page help"));
    // The tooltip belongs to the whole application and would otherwise stay for later tests.
    QToolTip::hideText();
}

} // namespace
