// The window measured as the operator gets it: the strip, the pages and the
// directory lists at their designed sizes, the frame where it belongs, and
// the texts free of misspellings.

#include "QtPrinters.h"
#include "WindowFixture.h"
#include "controls/DirectoryList.h"
#include "controls/FixedScrollBox.h"
#include "controls/GroupBar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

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

} // namespace
