/*
 * Checks the widget from outside in three ways: by its pixels, by how it answers focus and input,
 * and by what its Copy action yields. The drawing test grabs the widget and a QPlainTextEdit set
 * up to match, and compares the two images. The input test needs a window that becomes active,
 * with a line edit on either side of the widget. The last test overwrites the system clipboard.
 */
#include "controls/ReadOnlyText.h"
#include "testsupport/QtPrinters.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using forge::ReadOnlyText;

namespace {

// A read-only, borderless plain text box on the button face, the text 1 px
// from its edges: what the text is drawn like.
std::unique_ptr<QPlainTextEdit> plainTextBox(const QStringList &lines, QSize size)
{
    auto box = std::make_unique<QPlainTextEdit>();
    box->setReadOnly(true);
    box->setFrameStyle(QFrame::NoFrame);
    box->setFocusPolicy(Qt::NoFocus);
    // The twelve-line case overflows its 50 px height; a scroll bar would then cover part of the
    // box and narrow the wrapping width.
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A text edit's viewport is normally painted in the Base color, which would make every
    // background pixel differ.
    box->viewport()->setBackgroundRole(QPalette::Button);
    box->document()->setDocumentMargin(ReadOnlyText::kMargin);
    box->setPlainText(lines.join(u'\n'));
    box->resize(size);
    return box;
}

// The lines are drawn pixel for pixel as a read-only plain text box draws
// them: leading blanks kept, long lines wrapped between words, a word longer
// than the box broken, what goes past the bottom cut.
TEST(ReadOnlyTextTest, DrawsItsLinesAsAPlainTextBox)
{
    const struct
    {
        QStringList lines;
        QSize size;
    } cases[] = {
        {{"  Forgebench (for Ravelin* v3.2)  ", "  Version 0.9.4.0  (Beta)", "", "  Edits Config.txt of the Ravelin",
          "  server modification. Pick the file", "", ""},
         {209, 116}},
        {{" Message can be at MOST 16 lines, 26 chars wide per line.", " All lines become centered.", "",
          "   Example:", "            This is the message of the day", "            *this is green text"},
         {297, 137}},
        {{"Usage:", "    indented by four", "", "  two"}, {300, 100}},
        {{"Averyveryveryverylongwordthatdoesnotfitintothebox at all", "tab\tstop"}, {120, 60}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, {80, 50}},
        {{}, {50, 20}},
    };
    for (const auto &c : cases) {
        ReadOnlyText text;
        text.setLines(c.lines);
        text.resize(c.size);
        const auto box = plainTextBox(c.lines, c.size);
        EXPECT_EQ(text.text(), box->toPlainText());
        const QImage drawn = text.grab().toImage();
        EXPECT_TRUE(drawn == box->grab().toImage()) << c.lines.join(u'|').toStdString();
        const QImage blank = [&] {
            QImage face(drawn.size(), drawn.format());
            face.fill(text.palette().color(QPalette::Button));
            return face;
        }();
        // Two empty drawings would also match each other, so this makes sure something was
        // painted. The case without lines joins to an empty string and must equal the plain face;
        // "1" to "12" must differ from it.
        EXPECT_EQ(drawn == blank, c.lines.join(QString()).trimmed().isEmpty()) << "the text is drawn";
    }
}

TEST(ReadOnlyTextTest, BorderlessButtonFaceReadOnlyAndOutOfTheTabOrder)
{
    QWidget window;
    window.resize(300, 200);
    // Qt's tab order follows the order of creation, so the text must be created between the two
    // line edits for Tab to have it to skip.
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
    // With equal colors the pixel checks below could not tell the button face from a text box's
    // usual background.
    ASSERT_NE(face, text->palette().color(QPalette::Base));
    EXPECT_EQ(image.pixelColor(0, 0), face) << "no border";
    EXPECT_EQ(image.pixelColor(199, 99), face);
    EXPECT_EQ(image.pixelColor(150, 50), face);

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_TRUE(after->hasFocus());
    // The key events go straight to the widget, focused or not, so this tests its handling of keys
    // separately from focus.
    QTest::keyClicks(text, QStringLiteral("x"));
    EXPECT_EQ(text->text(), QStringLiteral("Read me"));
    EXPECT_EQ(text->accessibleName(), QStringLiteral("Read me")) << "read out as a label is";
}

// The text cannot be changed, but it can be taken: the context menu's Copy
// puts all of it on the clipboard.
TEST(ReadOnlyTextTest, ContextMenuCopiesTheWholeText)
{
    ReadOnlyText text;
    text.setLines({QStringLiteral("  first line"), QString(), QStringLiteral("third")});
    ASSERT_EQ(text.contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_EQ(text.actions().size(), 1);
    // Text left from an earlier copy must not be able to satisfy the check.
    QGuiApplication::clipboard()->clear();
    text.actions().first()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("  first line\n\nthird"));
}

} // namespace
