#include "TestFiles.h"
#include "WindowFixture.h"
#include "controls/FindBox.h"
#include "controls/FixedScrollBox.h"
#include "controls/FlashFrame.h"
#include "controls/MotdGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

using namespace forge;
using namespace forge::test;

namespace {

class FindTest : public WindowFixture
{
protected:
    FindBox *box() const { return form->findChild<FindBox *>(QLatin1String(FindBox::kName)); }

    // Ctrl+F and the query typed, as the operator does it.
    void find(const QString &query)
    {
        press(Qt::Key_F, Qt::ControlModifier);
        ASSERT_NE(box(), nullptr);
        ASSERT_TRUE(box()->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), box()->line());
        typeKeys(query);
    }

    // The rows the box lists: "page|label|value".
    QStringList listed() const
    {
        QStringList rows;
        QTreeWidget *list = box()->list();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
        }
        return rows;
    }

    // Whether the whole of `w` shows inside the visible part of `area`.
    static bool showsIn(const QWidget *w, const QAbstractScrollArea *area)
    {
        const QRect inViewport(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(inViewport);
    }

    static FixedScrollBox *scrollBoxOf(const QWidget *w)
    {
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *box = qobject_cast<FixedScrollBox *>(p))
                return box;
        return nullptr;
    }
};

// Enter goes to the best match: its page, the strip scrolled to the page's
// icon, the page scrolled to the control, the focus in it and a frame
// around it for a moment; the box goes.
TEST_F(FindTest, EnterGoesToTheControlOnItsPage)
{
    writeBytes(config, "[LogOptions]\nQWStyleLogging=0\n[MOTD]\nLine3=Welcome to the hook arena\n");
    store.remember(config);
    start();
    EXPECT_EQ(box(), nullptr) << "the find box is built at the first Ctrl+F, not at start-up";

    const struct
    {
        const char *query;
        const char *control; // bound to the setting
        const char *focus;   // what takes the focus
        const char *page;
        const char *icon;
    } cases[] = {
        {"hook speed", "meHookSpeed", "meHookSpeed", "TabSheetMiscSettings", "ImageMiscSettings"},
        {"BFG's shots", "meBFGSpeed", "meBFGSpeed", "TabSheetWeaponSettings", "ImageWeaponSettings"}, // a tooltip
        {"MaxAmmo.Slugs", "meMaxSlugs", "meMaxSlugs", "TabSheetAmmo", "ImageAmmo"},
        {"quake world", "rbEnableQWStyleLoggingTrue", "rbEnableQWStyleLoggingFalse", "TabSheetFileSettings",
         "ImageFileSettings"}, // a pair: the box that is checked
        {"hook arena", "StringGridMOTD", "StringGridMOTD", "TabSheetMOTD", "ImageMOTD"}, // a message line's value
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        ASSERT_NO_FATAL_FAILURE(find(QString::fromUtf8(c.query)));
        press(Qt::Key_Return);
        EXPECT_FALSE(box()->isVisible());
        EXPECT_EQ(currentPage()->objectName(), c.page);
        QWidget *control = get(c.control);
        EXPECT_EQ(QApplication::focusWidget(), get(c.focus));
        if (FixedScrollBox *page = scrollBoxOf(control)) {
            EXPECT_TRUE(showsIn(control, page)) << "the page shows the control";
        }
        QWidget *icon = get(c.icon);
        const auto &all = form->components().all();
        QWidget *caption = all.at(all.indexOf(icon) + 1);
        EXPECT_TRUE(showsIn(icon, get<FixedScrollBox>("ScrollBoxMain"))) << "the strip shows the icon";
        EXPECT_TRUE(showsIn(caption, get<FixedScrollBox>("ScrollBoxMain"))) << "... and its caption";
        const auto frames = form->findChildren<FlashFrame *>();
        ASSERT_EQ(frames.size(), 1);
        EXPECT_TRUE(frames[0]->isVisible());
        EXPECT_TRUE(frames[0]->geometry().contains(control->geometry()));
        EXPECT_EQ(frames[0]->parentWidget(), control->parentWidget());
    }
    EXPECT_EQ(get<MotdGrid>("StringGridMOTD")->currentRow(), 2) << "the message line's row";
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->findChildren<FlashFrame *>().isEmpty(); },
                                FlashFrame::kDurationMs + 3000))
        << "the frame goes by itself";

    // A field reached so has its text chosen, as after Tab: typing replaces it.
    ASSERT_NO_FATAL_FAILURE(find(QStringLiteral("hook speed")));
    press(Qt::Key_Enter, Qt::KeypadModifier);
    typeKeys(QStringLiteral("2750"));
    EXPECT_EQ(get<QLineEdit>("meHookSpeed")->text(), "2750");
}

// The list lists page, label and the value shown now; Up and Down move in it
// from the line, a click chooses, Escape gives the focus back.
TEST_F(FindTest, TheListByKeyboardAndMouse)
{
    writeBytes(config, exampleConfig());
    store.remember(config);
    start();
    click("ImageMiscSettings");
    retype("meHookSpeed", QStringLiteral("2750"));

    ASSERT_NO_FATAL_FAILURE(find(QStringLiteral("2750")));
    EXPECT_EQ(listed(), QStringList{"Misc Settings|Hook Speed|2750"}) << "the value as it is now";
    typeKeys(QStringLiteral("1"));
    EXPECT_EQ(listed(), QStringList{"No setting matches.||"});
    press(Qt::Key_Return);
    EXPECT_TRUE(box()->isVisible()) << "nothing to go to";

    box()->line()->clear();
    typeKeys(QStringLiteral("hook"));
    EXPECT_EQ(listed().mid(0, 3), (QStringList{"Misc Settings|Hook Time|4", "Misc Settings|Hook Speed|2750",
                                               "Misc Settings|Hook Damage|10"}));
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), box()->line()) << "the typing goes on in the line";
    press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), get("meHookSpeed"));

    // Ctrl+F again keeps the query, chosen, and a click on a row goes there.
    ASSERT_NO_FATAL_FAILURE(find(QString()));
    EXPECT_EQ(box()->line()->selectedText(), "hook");
    QTreeWidget *list = box()->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(2)).center());
    EXPECT_FALSE(box()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), get("meHookDamage"));

    click("ImageWeaponSettings");
    click("meRocketDamage");
    ASSERT_NO_FATAL_FAILURE(find(QStringLiteral("hook")));
    press(Qt::Key_Escape);
    EXPECT_FALSE(box()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), get("meRocketDamage")) << "the focus goes back where it was";
    EXPECT_EQ(currentPage()->objectName(), "TabSheetWeaponSettings");

    // The box stays over the page area as the window grows.
    ASSERT_NO_FATAL_FAILURE(find(QStringLiteral("damage")));
    const auto overPages = [&] {
        const QRect pages = get("PageControlMain")->geometry();
        return box()->x() == pages.x() + 4 && box()->width() == pages.width() - 8;
    };
    EXPECT_TRUE(overPages());
    form->resize(form->width() + 120, form->height() + 60);
    EXPECT_TRUE(QTest::qWaitFor(overPages, 2000));

    // The focus going elsewhere closes the box.
    click("meHookTime");
    EXPECT_FALSE(box()->isVisible());
}

} // namespace
