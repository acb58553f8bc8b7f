// The operator sees what differs from the file: marks beside the changed
// controls and on their pages' strip icons, "Review Changes" (Ctrl+D), and
// the reset and revert entries of the controls' context menus.

#include "TestFiles.h"
#include "WindowFixture.h"
#include "controls/ChangeMark.h"
#include "controls/ChoiceGroup.h"
#include "controls/MotdGrid.h"
#include "controls/ReviewDialog.h"
#include "format/IniDocument.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <iterator>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cstdio>
#endif

using namespace forge;
using namespace forge::test;

namespace {

class ReviewTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        writeBytes(config, exampleConfig());
        store.remember(config);
        start();
        ASSERT_EQ(form->text("meRocketDamage"), "100");
    }

    // The marks wait for the events of the moment to be handled.
    static void settle() { QApplication::processEvents(); }

    // The visible bar beside a control, or null.
    static ChangeBar *barOf(QWidget *control)
    {
        for (auto *bar : control->parentWidget()->findChildren<ChangeBar *>(Qt::FindDirectChildrenOnly)) {
            if (bar->isVisibleTo(control->parentWidget()) && bar->geometry() == changeBarPlace(control))
                return bar;
        }
        return nullptr;
    }
    bool badged(const char *icon) const
    {
        const auto badges = get(icon)->findChildren<ChangeBadge *>();
        return std::any_of(badges.begin(), badges.end(), [this, icon](ChangeBadge *b) { return b->isVisibleTo(get(icon)); });
    }

    // A right click, through the window as the mouse gives it, and the menu
    // it opens.
    QMenu *contextMenu(QWidget *control, QPoint at = {})
    {
        if (at.isNull())
            at = control->rect().center();
        QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, control->mapTo(form.get(), at));
        QApplication::processEvents();
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    static QAction *entry(QMenu *menu, const char *name)
    {
        return menu ? menu->findChild<QAction *>(QString::fromLatin1(name)) : nullptr;
    }
    static void choose(QMenu *menu, QAction *action)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    ReviewDialog *openReview()
    {
        press(Qt::Key_D, Qt::ControlModifier);
        auto *dialog = form->reviewDialog();
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }
    static QTreeWidgetItem *rowOf(ReviewDialog *dialog, const QString &key)
    {
        auto *list = dialog->findChild<QTreeWidget *>("ReviewList");
        const auto found = list->findItems(key, Qt::MatchExactly, 2);
        return found.isEmpty() ? nullptr : found.first();
    }
    static void clickRow(ReviewDialog *dialog, QTreeWidgetItem *item, bool twice = false)
    {
        auto *list = dialog->findChild<QTreeWidget *>("ReviewList");
        const QPoint at = list->visualItemRect(item).center();
        if (twice) // through the window, which makes the second click a double-click
            QTest::mouseDClick(dialog->windowHandle(), Qt::LeftButton, {}, list->viewport()->mapTo(dialog, at));
        else
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    // Another program writes the file, as an editor that saves safely does.
    void writeElsewhere(const QByteArray &bytes)
    {
        const QString temporary = config + ".new";
        writeBytes(temporary, bytes);
#ifdef Q_OS_WIN
        const auto wide = [](const QString &name) { return QDir::toNativeSeparators(name).toStdWString(); };
        ASSERT_TRUE(MoveFileExW(wide(temporary).c_str(), wide(config).c_str(), MOVEFILE_REPLACE_EXISTING));
#else
        ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(config).constData()), 0);
#endif
    }
};

// Typing, a pair, a box and a message row each mark their control and their
// page's icon; putting a value back takes its mark away, and a save takes
// them all.
TEST_F(ReviewTest, MarksAppearWithChangesAndGoOnSave)
{
    auto *damage = get<QLineEdit>("meRocketDamage");
    for (QWidget *control : std::initializer_list<QWidget *>{damage, get("rbFastRocketYes"), get("cbRocketBan")})
        EXPECT_EQ(barOf(control), nullptr);
    EXPECT_FALSE(badged("ImageWeaponSettings"));

    click("ImageWeaponSettings");
    retype("meRocketDamage", "120");
    click("rbFastRocketYes");
    click("cbRocketBan");
    settle();
    for (QWidget *control : std::initializer_list<QWidget *>{damage, get("rbFastRocketYes"), get("cbRocketBan")}) {
        ChangeBar *bar = barOf(control);
        ASSERT_NE(bar, nullptr) << control->objectName().toStdString();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(control->accessibleDescription(), "changed");
        EXPECT_LT(bar->x(), control->x());
    }
    // Left of the field's label, as high as the field.
    EXPECT_LT(barOf(damage)->geometry().right(), damage->x() - 40);
    EXPECT_EQ(barOf(damage)->height(), damage->height());
    EXPECT_TRUE(badged("ImageWeaponSettings"));
    EXPECT_FALSE(badged("ImageMOTD"));
    EXPECT_EQ(get("ImageWeaponSettings")->accessibleDescription(), "holds changed settings");

    // Typed back to the file's value: no mark.
    retype("meRocketDamage", "100");
    settle();
    EXPECT_EQ(barOf(damage), nullptr);
    EXPECT_EQ(damage->accessibleDescription(), "");

    // A message row: the bar stands beside its row of the grid.
    click("ImageMOTD");
    auto *grid = get<MotdGrid>("StringGridMOTD");
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    typeMessageLine(1, "Hello");
    settle();
    const auto rowBars = grid->parentWidget()->findChildren<ChangeBar *>(Qt::FindDirectChildrenOnly);
    const int rowTop = grid->viewport()->mapTo(grid->parentWidget(), cell.topLeft()).y();
    EXPECT_TRUE(std::any_of(rowBars.begin(), rowBars.end(), [&](ChangeBar *bar) {
        return bar->isVisible() && bar->y() == rowTop && bar->x() < grid->x();
    }));
    EXPECT_TRUE(badged("ImageMOTD"));

    click("ButtonSave");
    settle();
    EXPECT_EQ(IniDocument(readBytes(config)).value("MOTD", "Line2"), "Hello");
    for (QWidget *control : std::initializer_list<QWidget *>{get("rbFastRocketYes"), get("cbRocketBan")})
        EXPECT_EQ(barOf(control), nullptr) << control->objectName().toStdString();
    EXPECT_TRUE(std::none_of(rowBars.begin(), rowBars.end(), [&](ChangeBar *bar) { return bar->isVisibleTo(grid->parentWidget()); }));
    EXPECT_FALSE(badged("ImageWeaponSettings"));
    EXPECT_FALSE(badged("ImageMOTD"));
}

// Ctrl+D from a field lists the operator's change, another program's and a
// conflict; a chosen row is reverted, then all; a double-click goes to the
// setting.
TEST_F(ReviewTest, ReviewListsChangesAndConflictsAndRevertsThem)
{
    click("ImageWeaponSettings");
    retype("meRocketDamage", "120");
    retype("meRocketVelocity", "700");
    writeElsewhere(exampleConfig().replace("\nDamage=100\r", "\nDamage=130\r").replace("HookSpeed=1900", "HookSpeed=900"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->text("meHookSpeed") == "900"; }, 5000));

    get("meRocketVelocity")->setFocus();
    ReviewDialog *dialog = openReview();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Review Changes");
    EXPECT_EQ(form->text("meRocketVelocity"), "700"); // Ctrl+D deleted nothing
    const struct
    {
        const char *key;
        const char *file, *yours, *status;
        bool conflict;
    } expected[] = {
        {"Grapple.HookSpeed", "900", "900", "Changed on disk (was 1900)", false},
        {"Rocket.Damage", "130", "120", "Conflict: both changed (was 100)", true},
        {"Rocket.RocketVelocity", "650", "700", "Changed", false},
    };
    ASSERT_EQ(dialog->rows().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const ReviewRow &row = dialog->rows()[qsizetype(i)];
        EXPECT_EQ(row.key, expected[i].key);
        EXPECT_EQ(row.fileValue, expected[i].file) << expected[i].key;
        EXPECT_EQ(row.yourValue, expected[i].yours) << expected[i].key;
        EXPECT_EQ(row.status, expected[i].status) << expected[i].key;
        EXPECT_EQ(row.conflict, expected[i].conflict) << expected[i].key;
    }
    EXPECT_EQ(dialog->rows()[1].page, "Weapon Settings");
    EXPECT_EQ(dialog->rows()[1].setting, "Rocket Damage");

    // The conflict, reverted: the window takes the file's new value, which
    // a save then leaves alone.
    auto *revert = dialog->findChild<QPushButton *>("ButtonRevert");
    EXPECT_FALSE(revert->isEnabled());
    clickRow(dialog, rowOf(dialog, "Rocket.Damage"));
    ASSERT_TRUE(revert->isEnabled());
    QTest::mouseClick(revert, Qt::LeftButton);
    EXPECT_EQ(form->text("meRocketDamage"), "130");
    ASSERT_NE(rowOf(dialog, "Rocket.Damage"), nullptr);
    EXPECT_EQ(dialog->rows()[1].status, "Changed on disk (was 100)");
    settle();
    EXPECT_EQ(barOf(get("meRocketDamage")), nullptr);

    QTest::mouseClick(dialog->findChild<QPushButton *>("ButtonRevertAll"), Qt::LeftButton);
    EXPECT_EQ(form->text("meRocketVelocity"), "650");
    EXPECT_EQ(dialog->rows().size(), 2); // the two the file changed
    EXPECT_FALSE(dialog->findChild<QPushButton *>("ButtonRevertAll")->isEnabled());
    const QByteArray onDisk = readBytes(config);
    form->SaveSettings();
    EXPECT_EQ(readBytes(config), onDisk);

    // A double-click on a row closes the dialog and goes to its setting.
    click("ImageMain");
    clickRow(dialog, rowOf(dialog, "Grapple.HookSpeed"), true);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(currentPage()->objectName(), "TabSheetMiscSettings");
    EXPECT_EQ(form->focusWidget(), get("meHookSpeed"));
}

// A field's own menu gains the reset and revert entries; a box's menu is
// theirs alone, without a default to reset to; a choice offers the file's
// item by its caption.
TEST_F(ReviewTest, ContextMenusResetToDefaultAndRevertToTheFile)
{
    click("ImageWeaponSettings");
    retype("meRocketVelocity", "900");
    QMenu *menu = contextMenu(get("meRocketVelocity"));
    ASSERT_NE(menu, nullptr);
    QAction *reset = entry(menu, "ActionResetToDefault");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->text(), "Reset to default (650)");
    ASSERT_NE(entry(menu, "ActionRevertToFile"), nullptr);
    EXPECT_EQ(entry(menu, "ActionRevertToFile")->text(), "Revert to file value (650)");
    EXPECT_GT(menu->actions().indexOf(reset), 3) << "the field's own entries come first";
    choose(menu, reset);
    EXPECT_EQ(form->text("meRocketVelocity"), "650");

    // At its file value: reset only, and nothing to reset to.
    menu = contextMenu(get("meRocketVelocity"));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(entry(menu, "ActionResetToDefault")->isEnabled());
    EXPECT_EQ(entry(menu, "ActionRevertToFile"), nullptr);
    menu->close();

    const struct
    {
        const char *page, *control, *clicked;
        const char *revert;
        std::function<bool()> reverted;
    } cases[] = {
        {"ImageWeaponSettings", "rbFastRocketNo", "rbFastRocketYes", "Revert to file value (No)",
         [this] { return form->isChecked("rbFastRocketNo"); }},
        {"ImageWeaponSettings", "cbRocketBan", "cbRocketBan", "Revert to file value (unchecked)",
         [this] { return !form->isChecked("cbRocketBan"); }},
        {"ImageMiscSettings", "rbHookPathColor", "rbHookPathColor", "Revert to file value (Red Blood Trail)",
         [this] { return form->itemIndex("rbHookPathColor") == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        click(c.page);
        if (auto *choice = qobject_cast<ChoiceGroup *>(get(c.clicked)))
            QTest::mouseClick(choice->button(4), Qt::LeftButton);
        else
            click(c.clicked);
        EXPECT_FALSE(c.reverted());
        menu = contextMenu(get(c.control), QPoint(4, 4));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(entry(menu, "ActionResetToDefault"), nullptr);
        ASSERT_NE(entry(menu, "ActionRevertToFile"), nullptr);
        EXPECT_EQ(entry(menu, "ActionRevertToFile")->text(), c.revert);
        choose(menu, entry(menu, "ActionRevertToFile"));
        EXPECT_TRUE(c.reverted());
    }
    // Nothing changed, nothing to offer: no menu.
    EXPECT_EQ(contextMenu(get("cbRocketBan"), QPoint(4, 4)), nullptr);

    // A message row: the menu of the row under the mouse.
    click("ImageMOTD");
    typeMessageLine(3, "Typed");
    auto *grid = get<MotdGrid>("StringGridMOTD");
    const QRect row = grid->visualRect(grid->model()->index(3, 1));
    EXPECT_EQ(contextMenu(grid->viewport(), grid->visualRect(grid->model()->index(2, 1)).center()), nullptr);
    menu = contextMenu(grid->viewport(), row.center());
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(entry(menu, "ActionRevertToFile"), nullptr);
    EXPECT_EQ(entry(menu, "ActionRevertToFile")->text(), "Revert to file value (Rocket arena every Friday)");
    choose(menu, entry(menu, "ActionRevertToFile"));
    EXPECT_EQ(grid->line(4), "Rocket arena every Friday");

    // A folder list stands for its field's setting.
    click("ImageFileSettings");
    retype("EditHighScoreLoc", home.path());
    auto *folders = get<QAbstractItemView>("DirectoryListBoxHighScoreDir");
    menu = contextMenu(folders->viewport(), QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(entry(menu, "ActionRevertToFile"), nullptr);
    const QString relative = QDir::toNativeSeparators(QStringLiteral("ravelin/highscores"));
    EXPECT_EQ(entry(menu, "ActionRevertToFile")->text(), QStringLiteral("Revert to file value (%1)").arg(relative));
    choose(menu, entry(menu, "ActionRevertToFile"));
    EXPECT_EQ(form->text("EditHighScoreLoc"), relative);
}

} // namespace
