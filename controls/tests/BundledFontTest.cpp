#include "controls/AppStyle.h"
#include "controls/BundledFont.h"

#include <QFont>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace {

// The test main has applied the style, as the program's main does: the window
// font is there whether the system has it or not (Windows has not; the Windows
// suite runs with other fonts only).
TEST(BundledFontTest, WindowFontIsThereInBothWeights)
{
    EXPECT_TRUE(forge::provideWindowFont());
    for (const bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "regular");
        QFont font(QString::fromLatin1(forge::kWindowFontFamily));
        font.setPixelSize(forge::kWindowFontPixelSize);
        font.setBold(bold);
        const QFontInfo used(font);
        EXPECT_EQ(used.family().toStdString(), forge::kWindowFontFamily);
        EXPECT_EQ(used.bold(), bold);
    }
}

} // namespace
