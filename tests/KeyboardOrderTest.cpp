// Tab through every page of the real window and compare the controls visited
// with the order the page tables give them.

#include "FocusOrders.h"
#include "QtPrinters.h"
#include "WindowFixture.h"
#include "controls/ChoiceGroup.h"
#include "controls/FixedScrollBox.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <initializer_list>

using namespace forge;
using namespace forge::test;

namespace {

// The name a screen of names would show for the focus: an option button
// stands for its choice group.
QString stopName(const QWidget *w)
{
    if (w && qobject_cast<const ChoiceGroup *>(w->parentWidget()))
        return w->parentWidget()->objectName();
    return w ? w->objectName() : QStringLiteral("<none>");
}

class KeyboardOrderTest : public WindowFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }

    // Shows a page as the operator does, through its strip icon.
    QWidget *showPage(const char *icon)
    {
        click(icon);
        return currentPage();
    }

    // Puts the focus on `first` and presses Tab until the focus leaves the
    // page, `each` seeing every control reached.
    QStringList tabThrough(QWidget *page, const char *first, const std::function<void(QWidget *)> &each = {})
    {
        get(first)->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (QWidget *focus = QApplication::focusWidget(); focus && page->isAncestorOf(focus);
             focus = QApplication::focusWidget()) {
            visited << stopName(focus);
            if (each)
                each(focus);
            if (visited.size() > 100)
                break; // a loop inside the page
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return visited;
    }
};

QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out << QString::fromLatin1(name);
    return out;
}

TEST_F(KeyboardOrderTest, TabVisitsEveryPageInTableOrder)
{
    for (const forge::test::PageFocusOrder &p : forge::test::pageFocusOrders()) {
        SCOPED_TRACE(p.icon);
        QWidget *page = showPage(p.icon);
        EXPECT_EQ(tabThrough(page, p.order.first().toLatin1().constData()), p.order);
    }
}

// A choice group is one stop whether or not an item is chosen: Tab enters it
// on its chosen item (or its first) and the next Tab leaves it.
TEST_F(KeyboardOrderTest, ChoiceGroupIsOneStop)
{
    QWidget *page = showPage("ImageMiscSettings");
    auto *colors = get<ChoiceGroup>("rbHookPathColor");
    ASSERT_NE(colors, nullptr);
    for (const int chosen : {-1, 4}) {
        SCOPED_TRACE(chosen);
        colors->setItemIndex(chosen);
        QWidget *entered = nullptr;
        const QStringList visited = tabThrough(page, "rbCloakGrappleFalse", [&](QWidget *w) {
            if (w->parentWidget() == colors)
                entered = w;
        });
        EXPECT_EQ(visited, names({"rbCloakGrappleFalse", "rbHookPathColor", "rbCloakingTrue", "rbCloakingFalse",
                                  "meCloakingDrain"}));
        EXPECT_EQ(entered, colors->button(chosen < 0 ? 0 : chosen));
        if (chosen >= 0) {
            // Backtab from below lands on the chosen item too, and leaves the group next.
            get("rbCloakingTrue")->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Backtab);
            EXPECT_EQ(QApplication::focusWidget(), colors->button(chosen));
            press(Qt::Key_Backtab);
            EXPECT_EQ(stopName(QApplication::focusWidget()), "rbCloakGrappleFalse");
        }
    }
}

// Tabbing down a scrolling page keeps every control it reaches wholly in
// view, scrolling no further than needed: the last one ends at the bottom
// edge of the box.
TEST_F(KeyboardOrderTest, TabScrollsTheFocusedControlWhollyIntoView)
{
    const struct
    {
        const char *icon;
        const char *box;
        const char *first;
        const char *last;
    } cases[] = {
        {"ImageWeaponSettings", "ScrollBoxWeapons", "cbRocketLauncher", "meBFGSpeed"},
        {"ImageEquipment", "ScrollBoxEquipment", "cbQuadDamage", "meRegenInvulnerabilityTime"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last);
        QWidget *page = showPage(c.icon);
        auto *box = get<FixedScrollBox>(c.box);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->verticalPosition(), 0);
        QWidget *viewport = box->viewport();
        QRect lastInView;
        const QStringList visited = tabThrough(page, c.first, [&](QWidget *w) {
            if (!box->widget()->isAncestorOf(w))
                return;
            const QRect inView(w->mapTo(viewport, QPoint(0, 0)), w->size());
            EXPECT_TRUE(viewport->rect().contains(inView)) << stopName(w).toStdString() << " at " << inView.y();
            if (w->objectName() == QLatin1String(c.last))
                lastInView = inView;
        });
        ASSERT_TRUE(visited.contains(QString::fromLatin1(c.last)));
        EXPECT_GT(box->verticalPosition(), 0);
        EXPECT_EQ(lastInView.bottom(), viewport->rect().bottom()) << "scrolled by the least amount";
    }
}

} // namespace
