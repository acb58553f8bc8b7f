// Changing pages in the real window: by the strip's icons and by the
// keyboard, each page opening at its top with its first control focused.

#include "FocusOrders.h"
#include "QtPrinters.h"
#include "WindowFixture.h"
#include "controls/FixedScrollBox.h"
#include "controls/ImageControl.h"
#include "pages/WindowPages.h"

#include <QApplication>

using namespace forge;
using namespace forge::test;

namespace {

// Arrow tops beside each icon, with the strip at its top, in strip order.
const int ArrowTops[] = {40, 123, 211, 291, 382, 483, 570, 656, 760};

class PageKeysTest : public WindowFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }

    // The page shows its content from the top and its first control has the
    // focus, wholly in view.
    void expectAtTop(const PageFocusOrder &page)
    {
        SCOPED_TRACE(page.page);
        ASSERT_EQ(currentPage()->objectName(), page.page);
        const NavEntry *entry = nullptr;
        for (const NavEntry &e : navEntries())
            entry = QLatin1String(e.page) == QLatin1String(page.page) ? &e : entry;
        ASSERT_NE(entry, nullptr);
        if (entry->scrollBox) {
            auto *box = get<FixedScrollBox>(entry->scrollBox);
            EXPECT_EQ(box->verticalPosition(), 0);
        }
        QWidget *focus = QApplication::focusWidget();
        QWidget *first = get(page.order.first().toLatin1().constData());
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus == first || first->isAncestorOf(focus))
            << "focus on " << focus->objectName().toStdString();
        EXPECT_EQ(qobject_cast<ImageControl *>(focus), nullptr) << "the icons take no focus";
    }
};

const PageFocusOrder &orderOf(const char *page)
{
    for (const PageFocusOrder &p : pageFocusOrders()) {
        if (QLatin1String(p.page) == QLatin1String(page))
            return p;
    }
    throw std::logic_error(page);
}

// With the focus low on a scrolling page, the page is left and entered
// again in each way the operator can: it opens at its top every time,
// however Qt would bring the focus back.
TEST_F(PageKeysTest, PagesOpenAtTheirTopHoweverTheFocusArrives)
{
    const struct
    {
        const char *icon;
        const char *page;
        const char *box;
        const char *low; // a control that scrolls the box when focused
    } pages[] = {
        {"ImageWeaponSettings", "TabSheetWeaponSettings", "ScrollBoxWeapons", "meBFGDamageRadius"},
        {"ImageEquipment", "TabSheetEquipment", "ScrollBoxEquipment", "meRegenInvulnerabilityTime"},
        {"ImageAmmo", "TabSheetAmmo", "ScrollBoxAmmo", "meMaxSlugs"},
        {"ImageFileSettings", "TabSheetFileSettings", "ScrollBoxFile", "rbEnableQWStyleLoggingFalse"},
    };
    enum Way { OtherIcon, SameIcon, Keys, ViaButton };
    for (const auto &p : pages) {
        for (const Way way : {OtherIcon, SameIcon, Keys, ViaButton}) {
            SCOPED_TRACE(std::string(p.page) + " way " + std::to_string(way));
            click(p.icon);
            auto *box = get<FixedScrollBox>(p.box);
            get(p.low)->setFocus(Qt::TabFocusReason); // as Tab brings it there
            ASSERT_GT(box->verticalPosition(), 0) << "the box follows the focus down";
            switch (way) {
            case OtherIcon:
                click("ImageMain");
                click(p.icon);
                break;
            case SameIcon:
                click(p.icon);
                break;
            case Keys:
                press(Qt::Key_Tab, Qt::ControlModifier);
                press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
                break;
            case ViaButton: {
                // The focus leaves the pages for the bottom bar (nothing to
                // restore without a location) and comes back with the icon.
                click("ButtonRestore");
                click(p.icon);
                break;
            }
            }
            expectAtTop(orderOf(p.page));
        }
    }
}

// Ctrl+Tab and Ctrl+PgDown go down the strip, Ctrl+Shift+Tab and Ctrl+PgUp
// up it, round from one end to the other; each does what the icon's click
// does.
TEST_F(PageKeysTest, KeysTurnThePagesInStripOrder)
{
    const struct
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } keys[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, +1},
        {"Ctrl+PgDown", Qt::Key_PageDown, Qt::ControlModifier, +1},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {"Ctrl+Shift+Tab as Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {"Ctrl+PgUp", Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    const QList<PageFocusOrder> &pages = pageFocusOrders();
    const int count = int(pages.size());
    auto *arrow = get<ImageControl>("ImageArrow");
    for (const auto &k : keys) {
        SCOPED_TRACE(k.name);
        click("ImageMain");
        for (int n = 1; n <= count; ++n) {
            press(k.key, k.modifiers);
            const int at = ((n * k.step) % count + count) % count;
            expectAtTop(pages[at]);
            EXPECT_EQ(arrow->y(), ArrowTops[at]) << pages[at].page;
        }
        EXPECT_EQ(currentPage()->objectName(), "TabSheetIntro") << "round to where it began";
    }

    // From the controls that handle keys of their own, too.
    for (const char *control : {"DirectoryListBoxHighScoreDir", "DriveComboBoxHighScoreDir", "EditFragLogDir"}) {
        SCOPED_TRACE(control);
        click("ImageFileSettings");
        get(control)->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab, Qt::ControlModifier);
        expectAtTop(pages.first());
    }
    click("ImageMOTD");
    press(Qt::Key_PageDown, Qt::ControlModifier);
    expectAtTop(orderOf("TabSheetServerSettings"));
}

} // namespace
