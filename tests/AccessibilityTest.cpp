// What a screen reader is told about the window's controls, read through Qt's
// accessibility interfaces as an assistive tool reads them.

#include "QtPrinters.h"
#include "WindowFixture.h"
#include "controls/FixedScrollBox.h"
#include "controls/Tag.h"
#include "pages/WindowPages.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QHash>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <functional>

using namespace forge;
using namespace forge::test;

namespace {

class AccessibilityTest : public WindowFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
};

QString spokenName(QWidget *w)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// A control the operator can reach or work: anything Tab stops at, anything
// that takes input, and the strip's icons, which are clicked.
bool interactive(QWidget *w)
{
    if (behaviourOf(w) == Behaviour::NavIcon || (w->focusPolicy() & Qt::TabFocus))
        return true;
    if (auto *text = qobject_cast<QPlainTextEdit *>(w))
        return !text->isReadOnly();
    return qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
           || qobject_cast<QAbstractItemView *>(w);
}

// Walks the window's accessible tree as an assistive tool does, every page
// in turn shown through its icon: each control the operator can reach or work
// has a name that says what it is (words, not a bare "Yes" or a value) and
// that no other control of the window has.
TEST_F(AccessibilityTest, EveryControlHasAUniqueMeaningfulName)
{
    const QStringList bare{"Yes", "No", "True", "False", "Start With", "Start with", "Ban", "Damage", "Timer",
                           "Damage Radius", "Speed", "Start Ammo Quantity", "Max Ammo Quantity"};
    QHash<QString, QString> owner; // name -> control
    QSet<QObject *> seen;
    int walked = 0;
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *face) {
        if (!face || !face->isValid())
            return;
        ++walked;
        auto *w = qobject_cast<QWidget *>(face->object());
        if (w && w->isVisible() && interactive(w) && !seen.contains(w)) {
            seen << w;
            const QString name = face->text(QAccessible::Name).trimmed();
            const std::string who = std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
            EXPECT_FALSE(name.isEmpty()) << who;
            EXPECT_TRUE(std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLetter(); })) << who;
            EXPECT_FALSE(bare.contains(name)) << who << " is only \"" << name.toStdString() << "\"";
            if (auto *box = qobject_cast<QComboBox *>(w)) {
                EXPECT_NE(name, box->currentText()) << who << " is spoken by its entry";
                EXPECT_EQ(face->text(QAccessible::Value), box->currentText()) << who;
            }
            const QString other = owner.value(name);
            EXPECT_TRUE(other.isEmpty()) << who << " and " << other.toStdString() << " are both \""
                                         << name.toStdString() << "\"";
            owner.insert(name, QString::fromStdString(who));
        }
        // The controls' own parts (a list's rows, a grid's cells) are not walked.
        if (w && qobject_cast<QAbstractItemView *>(w))
            return;
        for (int i = 0; i < face->childCount(); ++i)
            walk(face->child(i));
    };
    for (const NavEntry &entry : navEntries()) {
        SCOPED_TRACE(entry.page);
        click(entry.icon);
        walk(QAccessible::queryAccessibleInterface(form.get()));
    }
    EXPECT_GT(seen.size(), 140) << "every setting's control was reached (" << walked << " walked)";
}

TEST_F(AccessibilityTest, NamesJoinTheRowLabelToTheCaption)
{
    const struct
    {
        const char *control;
        const char *name;
    } cases[] = {
        // Yes/No pairs: the row label and the box's caption.
        {"rbNameBanningYes", "Name Banning True"},
        {"rbNameBanningNo", "Name Banning False"},
        {"rbFastRocketYes", "Fast Rocket Fire Yes"},
        {"rbCloakGrappleFalse", "Cloak Grapple False"},
        // Boxes on a group bar: the bar's caption and the box's, as written.
        {"cbRocketLauncher", "Rocket Start With"},
        {"cbRocketBan", "Rocket Ban"},
        {"cbShotgun", "Shotgun Start with"},
        {"cbGrenadeBan", "Grenade Ban"},
        // Boxes with a caption of their own.
        {"cbFastChangeWeapon", "Fast Change Weapons"},
        {"cbPlayerHud", "Player Hud"},
        // Fields: the row label, trimmed, without its colon.
        // Fields: the group bar's caption and the row label, unless the label
        // names the group already.
        {"meRocketDamage", "Rocket Damage"},
        {"meRocketVelocity", "Rocket Velocity"},
        {"meGrenadeLaunchTimer", "Grenade Launcher Timer"},
        {"meGrenadeTimer", "Grenade Timer"},
        {"meGranadeDamageRadius", "Grenade Damage Radius"},
        {"meHyperBlasterDamage", "Hyper Blaster Damage"},
        {"meBlasterSpeed", "Blaster Speed"},
        {"meInvulnerabilityTime", "Invulnerability Time"},
        {"meRegenInvulnerabilityTime", "Regenerate Invulnerable Invulnerability Time"},
        {"rbRegenInvulerabilityTrue", "Regenerate Invulnerable Yes"},
        {"meMaxSlugs", "Slugs Max Ammo Quantity"},
        {"meHookTime", "Hook Time"},
        {"EditConfigDir", "Config.txt Location"},
        {"EditFragLogDir", "Frag Logging Directory"},
        {"DirectoryListBoxFragLoc", "Frag Logging Directory folders"},
        {"DriveComboBox2", "Ban List Location drive"},
        {"DriveComboBoxHighScoreDir", "High Score Directory drive"},
        // Browse buttons: after the field they fill, not their own names.
        {"BitBtnConfigLoc", "Browse for Config.txt Location"},
        {"BitBtnObitsLoc", "Browse for Client Log Location"},
        {"BitBtnClientLogLoc", "Browse for Obits Location"},
        // Choice groups by their title without its padding blanks.
        {"rbHookPathColor", "Hook Path Color"},
        {"StringGridMOTD", "Message of the day lines"},
        {"ButtonMOTDClear", "Clear"},
        {"ButtonSave", "Save and Exit"},
        // Strip icons: their tooltips.
        {"ImageMOTD", "Message of the day"},
        {"ImageFileSettings", "Misc File Settings"},
    };
    for (const auto &c : cases) {
        QWidget *w = get(c.control);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(spokenName(w), c.name) << c.control;
    }
}

// The strip's icons are page tabs in the strip's order, the one of the page
// shown selected. Ctrl+Tab and Ctrl+Shift+Tab bring the current icon and its
// caption into the strip's view, round the ends.
TEST_F(AccessibilityTest, StripIconsArePageTabsAndCtrlTabShowsTheCurrentOne)
{
    const auto entries = navEntries();
    const int count = int(entries.size());
    auto *strip = get<FixedScrollBox>("ScrollBoxMain");
    const auto expectCurrent = [&](int current) {
        SCOPED_TRACE(entries[current].icon);
        EXPECT_EQ(currentPage()->objectName(), entries[current].page);
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(get(entries[i].icon));
            ASSERT_NE(tab, nullptr);
            EXPECT_EQ(tab->role(), QAccessible::PageTab) << entries[i].icon;
            EXPECT_EQ(tab->text(QAccessible::Name), entries[i].tooltip);
            EXPECT_TRUE(tab->state().selectable);
            EXPECT_EQ(bool(tab->state().selected), i == current) << entries[i].icon;
            QAccessibleInterface *list = tab->parent();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->role(), QAccessible::PageTabList);
            EXPECT_EQ(list->childCount(), count) << "the tabs alone: \"" << i + 1 << " of " << count << "\"";
            EXPECT_EQ(list->indexOfChild(tab), i);
            EXPECT_EQ(list->child(i)->object(), tab->object());
        }
        QWidget *icon = get(entries[current].icon);
        const QRect inView(icon->mapTo(strip->viewport(), QPoint()), icon->size());
        EXPECT_TRUE(strip->viewport()->rect().contains(inView)) << inView.y();
    };
    expectCurrent(0);
    for (int step = 1; step <= count; ++step) {
        press(Qt::Key_Tab, Qt::ControlModifier);
        expectCurrent(step % count);
    }
    press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    expectCurrent(count - 1);
    EXPECT_EQ(strip->verticalPosition(), 787 + 26 - strip->viewport()->height())
        << "scrolled by the least amount: the last caption ends the view";

    // Pressing a tab shows its page, as a click does.
    QAccessibleInterface *weapons = QAccessible::queryAccessibleInterface(get("ImageWeaponSettings"));
    ASSERT_NE(weapons->actionInterface(), nullptr);
    weapons->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(currentPage()->objectName(), "TabSheetWeaponSettings");
}

} // namespace
