// The window measured as the operator gets it: the strip, the pages and the
// directory lists at their designed sizes, the frame where it belongs, and
// the texts free of misspellings.

#include "QtPrinters.h"
#include "WindowFixture.h"
#include "controls/ChoiceGroup.h"
#include "controls/DirectoryList.h"
#include "controls/FixedScrollBox.h"
#include "controls/GroupBar.h"
#include "controls/LimitedEdit.h"
#include "controls/MotdGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace forge;
using namespace forge::test;

namespace {

class WindowDesignTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start());
        // The pages not shown at first are built after the first frame, by
        // themselves.
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->findChild<QWidget *>("TabSheetFileSettings") != nullptr; }));
    }
};

TEST_F(WindowDesignTest, StripFillsItsPanelInsideTheBevel)
{
    auto *strip = get<FixedScrollBox>("ScrollBoxMain");
    EXPECT_EQ(strip->geometry(), QRect(1, 1, 139, 398)) << "in Panel1, 141 x 400 with a 1 px bevel";
    EXPECT_EQ(strip->viewport()->height(), 394);
    EXPECT_EQ(strip->verticalScrollBar()->maximum(), 850 - 394);
}

TEST_F(WindowDesignTest, WeaponBarsAndTheirBoxesSpanTheContent)
{
    click("ImageWeaponSettings");
    auto *box = get<FixedScrollBox>("ScrollBoxWeapons");
    QWidget *content = box->content();
    EXPECT_EQ(content->width(), 301) << "317 less a 16 px scroll bar";
    const QList<GroupBar *> bars = content->findChildren<GroupBar *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bars.size(), 10);
    for (GroupBar *bar : bars) {
        SCOPED_TRACE(bar->captionLabel()->text().toStdString());
        EXPECT_EQ(bar->width(), 301);
        // Each "Ban" box reaches the bar's right end.
        const QList<QCheckBox *> boxes = bar->findChildren<QCheckBox *>();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_EQ(boxes.last()->geometry().right(), bar->rect().right());
    }
    // Scrolled to its end, the last row stands 28 px above the range's end.
    box->setVerticalPosition(box->verticalScrollBar()->maximum());
    QWidget *last = get("meBFGSpeed");
    EXPECT_EQ(content->height() - last->geometry().bottom() - 1, 28);
    EXPECT_TRUE(box->viewport()->rect().contains(QRect(last->mapTo(box->viewport(), QPoint()), last->size())));
}

TEST_F(WindowDesignTest, DirectoryListRowsAre16PixelsHigh)
{
    click("ImageFileSettings");
    for (const char *name : {"DirectoryListBoxHighScoreDir", "DirectoryListBoxFragLoc"}) {
        auto *list = get<DirectoryList>(name);
        ASSERT_GE(list->count(), 2) << name;
        for (int i = 0; i < list->count(); ++i)
            EXPECT_EQ(list->visualItemRect(list->item(i)).height(), 16) << name << " row " << i;
        EXPECT_EQ(list->visualItemRect(list->item(1)).top() - list->visualItemRect(list->item(0)).top(), 16);
    }
}

// The window is placed by its frame's outer corner. Where the platform draws
// no frame the two corners coincide; the frame's corner is what is asked for.
TEST_F(WindowDesignTest, FrameStandsAt173By81)
{
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(173, 81));
    EXPECT_EQ(form->size(), QSize(466, 452)) << "the client area";
    EXPECT_FALSE(form->windowIcon().isNull()) << "the frame's icon, given once the first frame is up";
}

// Misspelt or wrong texts found in labels, captions and tooltips anywhere in
// the window.
TEST_F(WindowDesignTest, TextsAreSpeltAndTooltipsFitTheirSettings)
{
    const char *wrong[] = {"inflicated", "Inflicated", "grendage", "Machinge", "Enviroment", "Suite Time",
                           "shot using", "user to use", "launched(?)"};
    int texts = 0;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        QStringList shown{w->toolTip()};
        if (auto *label = qobject_cast<QLabel *>(w))
            shown << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            shown << button->text();
        if (auto *group = qobject_cast<QGroupBox *>(w))
            shown << group->title();
        for (const QString &text : shown) {
            texts += !text.isEmpty();
            for (const char *bad : wrong)
                EXPECT_FALSE(text.contains(QLatin1String(bad))) << w->objectName().toStdString() << ": " << text.toStdString();
        }
    }
    EXPECT_GT(texts, 300) << "every page's texts were read";
    // The speeds of projectiles are not rates of fire.
    for (const char *speed : {"meBlasterSpeed", "meBFGSpeed", "mePullSpeed"})
        EXPECT_FALSE(get(speed)->toolTip().contains(QLatin1String("ate of fire"))) << speed;
    EXPECT_EQ(get("meBlasterSpeed")->toolTip(), "Speed of the blaster's shots.");
    EXPECT_EQ(get("mePullSpeed")->toolTip(), "Speed at which the hook pulls the player (recommended maximum 650).");
}

TEST_F(WindowDesignTest, MessageGridShowsExactlyFiveRows)
{
    click("ImageMOTD");
    auto *grid = get<MotdGrid>("StringGridMOTD");
    EXPECT_EQ(grid->size(), QSize(283, 114));
    EXPECT_EQ(grid->rowHeight(0), 22) << "21 px and the grid line";
    EXPECT_EQ(grid->viewport()->height(), 5 * 22);
    EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 1), 4) << "the fifth row ends the view";
}

TEST_F(WindowDesignTest, ClientRateLabelStartsAt8AndEnds7PixelsBeforeItsField)
{
    click("ImageServerSettings");
    QWidget *field = get("meClientRate");
    const QLabel *label = nullptr;
    for (QLabel *l : field->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        label = l->text() == QLatin1String("Max. Client Rate") ? l : label;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->x(), 8);
    EXPECT_EQ(label->geometry().right() + 1 + 7, field->x());
    EXPECT_LE(label->sizeHint().width(), label->width()) << "the text is not cut";
}

// The arrow keys follow the items' order, round the ends, across the two
// columns; the item left was chosen, so is the one reached. The widest item
// keeps clear of the column beside it and shows whole.
TEST_F(WindowDesignTest, HookPathColorItemsKeepApartAndArrowsFollowTheList)
{
    click("ImageMiscSettings");
    auto *colors = get<ChoiceGroup>("rbHookPathColor");
    QRadioButton *narrow = colors->button(1);
    ASSERT_EQ(narrow->text(), "Red Particles (narrow)");
    EXPECT_LT(narrow->geometry().right() + 1, colors->button(4)->x()) << "a gap before \"Gold Trail\"";
    EXPECT_GE(narrow->width(), narrow->sizeHint().width());
    EXPECT_LE(colors->button(4)->geometry().right(), colors->contentsRect().right());

    colors->setItemIndex(0);
    colors->button(0)->setFocus(Qt::TabFocusReason);
    const struct
    {
        Qt::Key key;
        int reached;
    } steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Down, 4}, {Qt::Key_Right, 5},
                 {Qt::Key_Down, 6}, {Qt::Key_Down, 0}, {Qt::Key_Up, 6},   {Qt::Key_Left, 5}, {Qt::Key_Up, 4},
                 {Qt::Key_Left, 3}};
    for (const auto &step : steps) {
        press(step.key);
        EXPECT_EQ(QApplication::focusWidget(), colors->button(step.reached)) << step.reached;
        EXPECT_EQ(colors->itemIndex(), step.reached);
    }
}

// Backtab up a scrolled page: each control reached shows with its label and
// the bar of its group, where the box has room for them.
TEST_F(WindowDesignTest, FocusShowsTheLabelAndGroupBarWithTheControl)
{
    const struct
    {
        const char *icon;
        const char *box;
        const char *last;
    } cases[] = {
        {"ImageWeaponSettings", "ScrollBoxWeapons", "meBFGSpeed"},
        {"ImageFileSettings", "ScrollBoxFile", "rbEnableQWStyleLoggingFalse"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        click(c.icon);
        auto *box = get<FixedScrollBox>(c.box);
        QWidget *content = box->content();
        const auto inView = [&](const QWidget *w) {
            return box->viewport()->rect().contains(QRect(w->mapTo(box->viewport(), QPoint()), w->size()));
        };
        const auto rect = [&](const QWidget *w) { return QRect(w->mapTo(content, QPoint()), w->size()); };
        get(c.last)->setFocus(Qt::TabFocusReason);
        ASSERT_GT(box->verticalPosition(), 0);
        int checked = 0;
        for (int i = 0; i < 60; ++i) {
            press(Qt::Key_Backtab);
            QWidget *focus = QApplication::focusWidget();
            if (!content->isAncestorOf(focus))
                break; // the page's first control was passed
            if (focus->parentWidget() != content)
                continue; // on a bar or in a list: shown with what holds it
            const QRect at = rect(focus);
            // Its label: on its row to its left, or on the line above it.
            for (QLabel *label : content->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
                const QRect l = rect(label);
                const bool beside = l.right() < at.left() && l.top() >= at.top() && l.bottom() <= at.bottom();
                const bool above = l.bottom() < at.top() && l.bottom() >= at.top() - 4 && l.left() <= at.left();
                if (beside || above) {
                    EXPECT_TRUE(inView(label)) << focus->objectName().toStdString() << ": " << label->text().toStdString();
                }
            }
            // The bar of its group: the nearest one above it.
            const GroupBar *bar = nullptr;
            for (GroupBar *b : content->findChildren<GroupBar *>(Qt::FindDirectChildrenOnly)) {
                if (b->y() < at.top() && (!bar || b->y() > bar->y()))
                    bar = b;
            }
            if (bar && at.bottom() - bar->y() < box->viewport()->height()) {
                EXPECT_TRUE(inView(bar)) << focus->objectName().toStdString();
            }
            ++checked;
        }
        EXPECT_GT(checked, 3);
    }
}

// Narrowed as far as it goes, the window keeps "Save and Exit" whole; shown
// where its frame would leave its screen's work area (below the designed
// place on a 1080p screen at 2x, off an edge), it is moved into it, its
// size unchanged.
TEST_F(WindowDesignTest, WindowKeepsItsButtonsWholeAndFitsItsScreen)
{
    form->resize(100, 100);
    QTest::qWait(0);
    auto *save = get<QPushButton>("ButtonSave");
    EXPECT_LE(save->mapTo(form.get(), QPoint(save->width(), 0)).x(), form->width());
    EXPECT_GE(form->width(), 336 + 120);
    form->resize(466, 452);

    const QRect area = form->screen()->availableGeometry();
    ASSERT_GE(area.height(), 452);
    for (const QPoint at : {QPoint(area.left() + 173, area.bottom() - 300), area.bottomRight() - QPoint(100, 100),
                            area.topLeft() - QPoint(50, 50)}) {
        form->hide();
        form->move(at);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_TRUE(area.contains(form->frameGeometry())) << form->frameGeometry().x() << "," << form->frameGeometry().y();
        EXPECT_EQ(form->size(), QSize(466, 452));
    }
}

} // namespace
