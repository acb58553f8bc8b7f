/*
 * Builds the navigation strip and the pages it opens into one component list, then checks that the
 * two fit together. The table from navEntries drives the checks: its names are looked up in that
 * list, and its order must match both the pages in the stack and the captions in the strip. The
 * tests read texts, geometry and hit results directly, without sending clicks.
 */
#include "controls/FixedScrollBox.h"
#include "controls/ImageControl.h"
#include "pages/WindowPages.h"

#include <QLabel>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace forge;

namespace {

// The strip as the window holds it: 139 x 398 with a fixed range of 850,
// beside the pages its icons open.
class NavigationStripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pages and strip register in the same list, so a test can look up an icon and the page it
        // opens in one place.
        stack.resize(317, 392);
        buildPages(&stack, components);
        strip.resize(139, 398);
        strip.setBars(true, false);
        strip.setRange(120, 850);
        buildNavigationStrip(&strip, components);
    }

    // Searches the whole content, so the size checks in the tests also catch a label too many.
    // Callers pair label i with entry i and so rely on the labels coming in icon order.
    QList<QLabel *> captions() const { return strip.content()->findChildren<QLabel *>(); }

    // Members are destroyed in reverse order, so the component list goes before the widgets it
    // lists.
    QStackedWidget stack;
    FixedScrollBox strip;
    ComponentList components;
};

TEST_F(NavigationStripTest, EachIconOpensAPageThatExists)
{
    const auto entries = navEntries();
    // Guards the indexing below: a failed ASSERT leaves the test before entries[i] can run past
    // the end.
    ASSERT_EQ(entries.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const NavEntry &entry = entries[i];
        auto *icon = components.get<ImageControl>(entry.icon);
        ASSERT_NE(icon, nullptr) << entry.icon;
        EXPECT_EQ(icon->parentWidget(), strip.content());
        EXPECT_EQ(icon->toolTip(), entry.tooltip);
        EXPECT_EQ(behaviourOf(icon), Behaviour::NavIcon);
        EXPECT_EQ(icon->focusPolicy(), Qt::NoFocus);
        // The icons open the pages in page order.
        EXPECT_EQ(components.find(entry.page), stack.widget(i)) << entry.icon;
        // A null name means that the click puts no scroll box back to the top.
        if (entry.scrollBox) {
            EXPECT_NE(components.get<FixedScrollBox>(entry.scrollBox), nullptr) << entry.scrollBox;
        }
    }
    // The arrow is registered like the icons but is not among the nine entries, so it is checked
    // on its own.
    auto *arrow = components.get<ImageControl>("ImageArrow");
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->geometry(), QRect(96, 40, 17, 17));
    EXPECT_TRUE(arrow->toolTip().isEmpty());
}

TEST_F(NavigationStripTest, CaptionsKeepTheirBlanksAndBreakIntoTheirLines)
{
    const QStringList expected{"Main",
                               "Message of    the day",
                               " Server   Settings",
                               "Weapon    Settings",
                               "Equipment   Settings",
                               "Ammunition   Settings",
                               "  Misc Settings",
                               "Environmental     Settings",
                               "Misc. File Locations"};
    const QList<QLabel *> labels = captions();
    ASSERT_EQ(labels.size(), expected.size());
    for (int i = 0; i < labels.size(); ++i) {
        QLabel *caption = labels[i];
        EXPECT_EQ(caption->text(), expected[i]);
        EXPECT_TRUE(caption->toolTip().isEmpty());
        // Every line fits the box, and the box holds all of them: one for
        // "Main", two for the others.
        const QFontMetrics metrics = caption->fontMetrics();
        // Wrapped at the caption's real width, with 1000 px of height so that the number of lines
        // is not limited.
        const QRect text = metrics.boundingRect(QRect(0, 0, caption->width(), 1000), Qt::TextWordWrap, caption->text());
        // Measured with the same call and flag as the text, so that whole multiples of it can be
        // compared.
        const int line = metrics.boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, "X").height();
        EXPECT_LE(text.width(), caption->width()) << qPrintable(expected[i]);
        EXPECT_EQ(text.height(), (i == 0 ? 1 : 2) * line) << qPrintable(expected[i]);
        EXPECT_LE(text.height(), caption->height()) << qPrintable(expected[i]);
    }
}

TEST_F(NavigationStripTest, ClicksOnACaptionGoToTheIconOrNowhere)
{
    const QList<QLabel *> labels = captions();
    const auto entries = navEntries();
    ASSERT_EQ(labels.size(), int(entries.size()));
    for (int i = 0; i < labels.size(); ++i) {
        QWidget *icon = components.find(entries[i].icon);
        const QRect caption = labels[i]->geometry();
        const QRect overlap = caption.intersected(icon->geometry());
        // Without an overlap, its centre would say nothing about which of the two widgets gets the
        // click.
        ASSERT_FALSE(overlap.isEmpty()) << entries[i].icon;
        EXPECT_EQ(strip.content()->childAt(overlap.center()), icon) << entries[i].icon;
        // QRect's corners lie inside the rectangle, so every point is on the caption. The cast
        // gives null both for the icon and for bare content, the two allowed results.
        for (const QPoint p : {caption.topLeft(), caption.center(), caption.bottomLeft(), caption.bottomRight()})
            EXPECT_EQ(qobject_cast<QLabel *>(strip.content()->childAt(p)), nullptr) << entries[i].icon;
    }
}

} // namespace
