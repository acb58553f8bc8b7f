/*
 * Checks a text view that shows lines exactly as given and stays out of the user's way: no border,
 * no place in the tab order, no focus on a click and no typing.
 */
#include "controls/ReadOnlyText.h"
#include "testsupport/QtPrinters.h"

#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using forge::ReadOnlyText;

namespace {

TEST(ReadOnlyTextTest, LinesKeepTheirLeadingBlanks)
{
    ReadOnlyText text;
    text.resize(300, 100);
    // Shown first, so that the text is laid out when cursor positions are measured.
    text.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&text));
    const QStringList lines = {QStringLiteral("Usage:"), QStringLiteral("    indented by four"),
                               QString(), QStringLiteral("  two")};
    text.setLines(lines);
    EXPECT_EQ(text.toPlainText(), lines.join(u'\n'));
    // The empty line counts as a block of its own.
    EXPECT_EQ(text.document()->blockCount(), 4);

    // The blanks take room on screen too.
    QTextCursor cursor(text.document()->findBlockByNumber(1));
    // Block 1 is the second line. Moving four characters right passes its blanks, which must
    // measure four space widths.
    const int lineStart = text.cursorRect(cursor).left();
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
    EXPECT_EQ(text.cursorRect(cursor).left() - lineStart,
              4 * text.fontMetrics().horizontalAdvance(u' '));
}

TEST(ReadOnlyTextTest, BorderlessButtonFaceAndOutOfTheTabOrder)
{
    QWidget window;
    window.resize(300, 200);
    auto *before = new QLineEdit(&window);
    before->setGeometry(0, 0, 100, 21);
    auto *text = new ReadOnlyText(&window);
    text->setGeometry(0, 30, 200, 100);
    text->setLines({QStringLiteral("Read me")});
    auto *after = new QLineEdit(&window);
    after->setGeometry(0, 140, 100, 21);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const QImage image = text->grab().toImage();
    const QColor face = text->palette().color(QPalette::Button);
    // The pixel checks mean something only if this colour differs from a text field's usual
    // background.
    ASSERT_NE(face, text->palette().color(QPalette::Base));
    EXPECT_EQ(image.pixelColor(0, 0), face) << "no border";
    // The last pixel of the 200 x 100 control, opposite the corner checked above.
    EXPECT_EQ(image.pixelColor(199, 99), face);
    EXPECT_EQ(image.pixelColor(150, 50), face);

    before->setFocus();
    // The text was created between the two fields, so Tab would stop there if it took focus.
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_TRUE(after->hasFocus());
    // Sent directly to the text, so even a key that reaches it must change nothing.
    QTest::keyClicks(text, QStringLiteral("x"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Read me"));
}

} // namespace
