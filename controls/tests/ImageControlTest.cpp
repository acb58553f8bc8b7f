/*
 * Checks a picture control by comparing the pixels it paints and by sending it mouse events. The
 * pixel tests go through drawn(), which renders the control over a blue backdrop, so a pixel that
 * is still blue is one the control left alone. coordinates() supplies pictures whose colours give
 * away a shift, a scaling or a wrong cut. The click test uses a shown, active window instead,
 * because keyboard focus is part of what it checks.
 */
#include "controls/ImageControl.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TestFiles.h"

#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using forge::ImageControl;

namespace {

const QColor kBackdrop(0, 0, 255);

// The control drawn over a blue backdrop.
QImage drawn(ImageControl &control)
{
    QImage image(control.size(), QImage::Format_ARGB32);
    image.fill(kBackdrop);
    // DrawChildren alone leaves out DrawWindowBackground, which render() would otherwise add and
    // which could paint over the blue.
    control.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A picture whose every pixel tells where it came from: red = x, green = y.
QPixmap coordinates(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // Steps of 10 keep neighbouring pixels distinct. A colour channel ends at 255, so a side may
    // have at most 26 pixels; the tallest picture used here has 20, which gives 190.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(x * 10, y * 10, 0));
    return QPixmap::fromImage(image);
}

TEST(ImageControlTest, PictureIsCentredUnscaledAndCutAtTheEdges)
{
    struct Case {
        QSize box, picture;
        QPoint offset; // where the picture's top left lands in the box
    };
    // The offset is half the spare room: (10 - 4) / 2 = 3, and (10 - 5) / 2 drops the half to give
    // 2. A picture larger than the box gets a negative one, (6 - 20) / 2 = -7, so it loses both
    // edges.
    const Case cases[] = {
        {{10, 10}, {4, 4}, {3, 3}},
        {{10, 10}, {5, 5}, {2, 2}},
        {{12, 8}, {4, 6}, {4, 1}},
        {{6, 6}, {10, 20}, {-2, -7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " in "
                                        << c.box.width() << "x" << c.box.height());
        ImageControl control;
        control.resize(c.box);
        control.setPicture(coordinates(c.picture.width(), c.picture.height()));
        const QImage image = drawn(control);
        for (int y = 0; y < c.box.height(); ++y) {
            for (int x = 0; x < c.box.width(); ++x) {
                // Takes a box pixel back to the picture pixel it should show. With offset (-2, -7)
                // the box's corner (0, 0) shows picture pixel (2, 7), coloured (20, 70, 0).
                const QPoint p = QPoint(x, y) - c.offset;
                const bool inPicture = p.x() >= 0 && p.y() >= 0 && p.x() < c.picture.width()
                    && p.y() < c.picture.height();
                const QColor expected = inPicture ? QColor(p.x() * 10, p.y() * 10, 0) : kBackdrop;
                ASSERT_EQ(image.pixelColor(x, y), expected) << "at " << x << "," << y;
            }
        }
    }
}

TEST(ImageControlTest, SvgIsRenderedAtTheAskedSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("square.svg"));
    forge::test::writeBytes(path, "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' "
                                  "viewBox='0 0 100 100'><rect width='100' height='100' "
                                  "fill='#ff0000'/></svg>");
    ImageControl control;
    control.resize(20, 20);
    ASSERT_TRUE(control.setSvgPicture(path, QSize(8, 6)));
    // Compared in device-independent units, so the check also holds on a scaled screen, where the
    // pixmap has more pixels than 8 x 6.
    EXPECT_EQ(control.picture().deviceIndependentSize(), QSizeF(8, 6));
    EXPECT_EQ(control.picture().devicePixelRatio(), control.devicePixelRatioF());
    const QImage image = drawn(control);
    // Centred in 20 x 20, the 8 x 6 picture starts at (6, 7) and ends at (13, 12). These two
    // points are its opposite corners; the three after them lie one pixel outside.
    EXPECT_EQ(image.pixelColor(6, 7), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(13, 12), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(5, 7), kBackdrop);
    EXPECT_EQ(image.pixelColor(14, 12), kBackdrop);
    EXPECT_EQ(image.pixelColor(6, 13), kBackdrop);

    EXPECT_FALSE(control.setSvgPicture(dir.filePath(QStringLiteral("missing.svg")), QSize(8, 8)));
    // A failed load also drops the picture that was set before; the old one does not stay on show.
    EXPECT_TRUE(control.picture().isNull());
    EXPECT_EQ(drawn(control).pixelColor(10, 10), kBackdrop);
}

TEST(ImageControlTest, LeftClickInsideRaisesClickedWithoutTakingFocus)
{
    QWidget window;
    window.resize(200, 100);
    auto *edit = new QLineEdit(&window);
    edit->setGeometry(0, 0, 100, 21);
    auto *control = new ImageControl(&window);
    control->setGeometry(0, 30, 40, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    QSignalSpy clicked(control, &ImageControl::clicked);
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(edit->hasFocus());

    // None of the next four events may count as a click. The control is 40 wide, so the release at
    // x = 60 is outside it.
    QTest::mouseClick(control, Qt::RightButton, {}, QPoint(20, 20));
    QTest::mousePress(control, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(60, 20)); // let go outside
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(20, 20)); // no press before it
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
