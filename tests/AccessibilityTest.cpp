// What a screen reader is told about the window's controls, read through Qt's
// accessibility interfaces as an assistive tool reads them.

#include "RavelinMain.h"
#include "QtPrinters.h"
#include "StubPrompts.h"
#include "controls/Tag.h"
#include "pages/WindowPages.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace forge;
using namespace forge::test;

namespace {

class AccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        form = std::make_unique<TFormRavelin>(std::make_unique<StubPrompts>(log));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    QString spokenName(QWidget *w) const
    {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        return face ? face->text(QAccessible::Name) : QString();
    }

    QTemporaryDir home;
    std::shared_ptr<PromptLog> log = std::make_shared<PromptLog>();
    std::unique_ptr<TFormRavelin> form;
};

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

// Every page in turn, shown through its icon: no control on it, in the strip
// or in the bottom bar is left without a name.
TEST_F(AccessibilityTest, EveryControlHasAName)
{
    QSet<QWidget *> checked;
    for (const NavEntry &entry : navEntries()) {
        SCOPED_TRACE(entry.page);
        QWidget *icon = form->control<QWidget>(QString::fromLatin1(entry.icon));
        ASSERT_NE(icon, nullptr);
        QTest::mouseClick(icon, Qt::LeftButton, {}, icon->rect().center());
        for (QWidget *w : form->findChildren<QWidget *>()) {
            // The dialogs the window owns are windows of their own.
            if (w->window() != form.get() || !w->isVisible() || !interactive(w) || checked.contains(w))
                continue;
            checked << w;
            EXPECT_FALSE(spokenName(w).trimmed().isEmpty())
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " in "
                << (w->parentWidget() ? w->parentWidget()->objectName().toStdString() : "");
        }
    }
    EXPECT_GT(checked.size(), 126) << "every setting's control was seen";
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
        {"meRegenInvulnerabilityTime", "Invulnerability Time"},
        {"EditConfigDir", "Config.txt Location"},
        {"EditFragLogDir", "Frag Logging Directory"},
        {"DirectoryListBoxFragLoc", "Frag Logging Directory folders"},
        {"DriveComboBox2", "Ban List Location drive"},
        // Browse buttons: after the field they fill, not their own names.
        {"BitBtnConfigLoc", "Browse for Config.txt Location"},
        {"BitBtnObitsLoc", "Browse for Client Log Location"},
        {"BitBtnClientLogLoc", "Browse for Obits Location"},
        // Choice groups by their title without its padding blanks.
        {"rbHookPathColor", "Hook Path Color"},
        {"StringGridMOTD", "Message of the day"},
        {"ButtonMOTDClear", "Clear"},
        {"ButtonSave", "Save and Exit"},
        // Strip icons: their tooltips.
        {"ImageMOTD", "Message of the day"},
        {"ImageFileSettings", "Misc File Settings"},
    };
    for (const auto &c : cases) {
        QWidget *w = form->control<QWidget>(QString::fromLatin1(c.control));
        ASSERT_NE(w, nullptr) << c.control;
        // On Unix Qt reports a combo box's selected entry as its accessible
        // name; the name set on the box is read from the box itself.
        const QString name = qobject_cast<QComboBox *>(w) ? w->accessibleName() : spokenName(w);
        EXPECT_EQ(name, c.name) << c.control;
    }
}

} // namespace
