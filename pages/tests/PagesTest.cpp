/*
 * Builds the nine pages at their designed size and compares the resulting widgets with the tables
 * that other code relies on: the settings catalogue, the directory pickers and the expected focus
 * orders. Controls are found by object name through the component list, and unnamed labels and
 * option buttons by their text. Tests of names, tags, behaviours and start values read the widgets
 * without showing them, while those that depend on layout show the stack first. Several tests
 * complete each other: one proves that names are unique, which the counts and lookups in others
 * rest on.
 */
#include "controls/ChoiceGroup.h"
#include "controls/DirectoryList.h"
#include "controls/DriveBox.h"
#include "controls/FixedScrollBox.h"
#include "controls/ImageControl.h"
#include "controls/LimitedEdit.h"
#include "controls/Tag.h"
#include "pages/WindowPages.h"
#include "settings/Catalogue.h"
#include "FocusOrders.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace forge;

namespace {

// The window's pages without the first two, TabSheetIntro and TabSheetMOTD. On these seven, every
// value control must have a catalogue entry.
const QStringList SettingsPages{
    "TabSheetServerSettings", "TabSheetWeaponSettings", "TabSheetEquipment", "TabSheetAmmo",
    "TabSheetMiscSettings",   "TabSheetEnvironment",    "TabSheetFileSettings",
};

// The pages as the window holds them: a page area of the designed size.
class PagesTest : public ::testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test, so every test starts with freshly built pages
    // and may show or switch them freely.
    void SetUp() override
    {
        stack.resize(317, 392);
        buildPages(&stack, components);
    }

    // A missing name is recorded as a failure, but the test goes on with null. qobject_cast passes
    // null through, so callers that need the widget stop at their own ASSERT_NE.
    QWidget *control(const QString &name) const
    {
        QWidget *w = components.find(name);
        EXPECT_NE(w, nullptr) << qPrintable(name);
        return w;
    }

    // Goes through the whole list because a lookup by name yields a single widget and would not
    // reveal a second one with the same name.
    int count(const QString &name) const
    {
        return int(std::count_if(components.all().begin(), components.all().end(),
                                 [&](QWidget *w) { return w->objectName() == name; }));
    }

    // What a label or button reads, to tell unnamed controls apart.
    static QString shownText(const QWidget *w)
    {
        if (auto *l = qobject_cast<const QLabel *>(w))
            return l->text();
        if (auto *b = qobject_cast<const QAbstractButton *>(w))
            return b->text();
        // Fields, lists and groups have no text to give here; in failure messages their object
        // name must identify them.
        return {};
    }

    // The tooltip that shows over a control: its own, or its nearest
    // container's when it has none.
    static QString shownTip(const QWidget *w)
    {
        // Begins with the control itself, so its own tooltip wins over a container's. An option
        // button of rbHookPathColor has none, and the next step up finds the group's.
        for (; w; w = w->parentWidget()) {
            if (!w->toolTip().isEmpty())
                return w->toolTip();
        }
        // A null QString compares equal to "", so this matches the cases that expect no tooltip.
        return {};
    }

    // The controls a page's Tab key visits, in order, from its first control.
    QStringList focusOrder(const QString &pageName, const QString &first) const
    {
        QWidget *page = control(pageName);
        QWidget *start = control(first);
        QStringList order;
        QWidget *w = start;
        // The focus chain is a ring, so the walk ends when it comes back to the start. Testing at
        // the bottom lets the first control be counted too.
        do {
            // The chain runs through the whole window, so widgets of other pages are dropped here,
            // as are those that the Tab key passes over.
            if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) {
                // Option buttons are listed by their text, which is also how the focus test writes
                // out a choice group.
                auto *radio = qobject_cast<QRadioButton *>(w);
                order << (radio ? radio->text() : w->objectName());
            }
            w = w->nextInFocusChain();
        } while (w != start);
        return order;
    }

    // The stack is declared first and so destroyed last: the component list is gone before the
    // stack deletes the pages.
    QStackedWidget stack;
    ComponentList components;
};

TEST_F(PagesTest, PagesComeInWindowOrder)
{
    // The order counts, not just the set: buildPages takes page numbers, and the navigation
    // strip's icons are matched to pages by position.
    const QStringList expected{"TabSheetIntro",       "TabSheetMOTD",         "TabSheetServerSettings",
                               "TabSheetWeaponSettings", "TabSheetEquipment", "TabSheetAmmo",
                               "TabSheetMiscSettings", "TabSheetEnvironment", "TabSheetFileSettings"};
    QStringList pages;
    for (int i = 0; i < stack.count(); ++i)
        pages << stack.widget(i)->objectName();
    EXPECT_EQ(pages, expected);
}

TEST_F(PagesTest, NamedControlsAreRegisteredOnce)
{
    QSet<QString> seen;
    for (QWidget *w : components.all()) {
        // Labels and other controls may go unnamed, and their shared empty name is no duplicate.
        if (w->objectName().isEmpty())
            continue;
        EXPECT_FALSE(seen.contains(w->objectName())) << qPrintable(w->objectName());
        seen.insert(w->objectName());
    }
}

TEST_F(PagesTest, EveryCatalogueControlExistsOnceWithItsKind)
{
    for (const CatalogueRow &row : catalogue()) {
        for (const char *name : {row.control, row.partner}) {
            if (!name)
                continue;
            // Exactly one also means that the lookup below cannot give null.
            ASSERT_EQ(count(name), 1) << name;
            QWidget *w = components.find(name);
            // The catalogue's kind decides which widget class must stand behind the name: three
            // kinds share the edit field, and an index needs a choice group.
            switch (row.kind) {
            case ValueKind::Text:
            case ValueKind::Number:
            case ValueKind::Path:
                EXPECT_NE(qobject_cast<LimitedEdit *>(w), nullptr) << name;
                break;
            case ValueKind::Index:
                EXPECT_NE(qobject_cast<ChoiceGroup *>(w), nullptr) << name;
                break;
            // All remaining kinds are check boxes, even where the control's name starts with "rb".
            default:
                EXPECT_NE(qobject_cast<QCheckBox *>(w), nullptr) << name;
            }
        }
    }
}

TEST_F(PagesTest, EveryValueControlOnTheSettingsPagesIsCatalogued)
{
    // The reverse of the test above: there each catalogue entry needs a control, here each value
    // control needs an entry. A set is used so that the final count compares distinct names.
    QSet<QString> catalogued;
    for (const CatalogueRow &row : catalogue()) {
        catalogued.insert(row.control);
        if (row.partner)
            catalogued.insert(row.partner);
    }
    int values = 0;
    for (const QString &pageName : SettingsPages) {
        QWidget *page = control(pageName);
        for (QWidget *w : components.all()) {
            if (!page->isAncestorOf(w))
                continue;
            if (qobject_cast<LimitedEdit *>(w) || qobject_cast<QCheckBox *>(w) || qobject_cast<ChoiceGroup *>(w)) {
                EXPECT_TRUE(catalogued.contains(w->objectName())) << qPrintable(pageName) << ": "
                                                                   << qPrintable(w->objectName());
                ++values;
            }
        }
    }
    // Every value found was in the set, and names are unique, so equal counts mean that no
    // catalogued control is missing from these seven pages or stands on another one.
    EXPECT_EQ(values, catalogued.size());
}

TEST_F(PagesTest, TagsLinkBrowseButtonsToTheirFieldsAndPairBoxesToEachOther)
{
    QMap<int, QList<QWidget *>> byTag;
    for (QWidget *w : components.all()) {
        // Tag 0 means untagged. Leaving it out lets the size of the map count the tags in use.
        if (tagOf(w) != 0)
            byTag[tagOf(w)] << w;
    }

    // Whatever the buttons' names suggest.
    const QMap<int, QPair<QString, QString>> browse{
        {1, {"EditConfigDir", "BitBtnConfigLoc"}},
        {2, {"EditClientLogDir", "BitBtnObitsLoc"}},
        {3, {"EditModelGenDir", "BitBtnModelGenLoc"}},
        {4, {"EditOrbitsDir", "BitBtnClientLogLoc"}},
    };
    for (auto [tag, names] : browse.asKeyValueRange()) {
        // Unlike operator[], value() adds nothing for a missing tag, so the count at the end stays
        // true. It gives an empty list, which the size check reports.
        const QList<QWidget *> &tagged = byTag.value(tag);
        ASSERT_EQ(tagged.size(), 2) << "Tag " << tag;
        QWidget *field = tagged[0], *button = tagged[1];
        // Field and button may be registered in either order, so the button is recognised by its
        // class and moved to second place.
        if (qobject_cast<QAbstractButton *>(field))
            std::swap(field, button);
        EXPECT_NE(qobject_cast<LimitedEdit *>(field), nullptr) << "Tag " << tag;
        EXPECT_EQ(field->objectName(), names.first);
        EXPECT_EQ(button->objectName(), names.second);
        EXPECT_EQ(behaviourOf(button), Behaviour::BrowseButton);
    }

    QSet<int> pairTags;
    for (const CatalogueRow &row : catalogue()) {
        if (!isPair(row.kind))
            continue;
        const int tag = tagOf(components.find(row.control));
        // Tens from 10 to 140 keep the pairs clear of the browse tags 1 to 4. That leaves 14
        // values, one for each pair, so a fifteenth pair would need this range widened.
        EXPECT_TRUE(tag >= 10 && tag <= 140 && tag % 10 == 0) << row.control << " has Tag " << tag;
        ASSERT_EQ(byTag.value(tag).size(), 2) << "Tag " << tag;
        QStringList boxes;
        for (QWidget *box : byTag.value(tag)) {
            boxes << box->objectName();
            EXPECT_EQ(behaviourOf(box), Behaviour::PairBox) << qPrintable(box->objectName());
        }
        // Order matters: the catalogue's control must be registered before its partner. Tag 50,
        // for example, must give rbFastRocketYes and then rbFastRocketNo.
        EXPECT_EQ(boxes, (QStringList{row.control, row.partner}));
        EXPECT_FALSE(pairTags.contains(tag)) << "Tag " << tag << " used by two pairs";
        pairTags.insert(tag);
    }
    EXPECT_EQ(pairTags.size(), 14);
    // 4 browse tags and 14 pair tags make 18, so a tag on any further control with a new number
    // shows up here.
    EXPECT_EQ(byTag.size(), 4 + 14) << "some other control carries a Tag";
}

TEST_F(PagesTest, SharedBehavioursAreMarkedOnTheirControls)
{
    // Groups names by behaviour in registration order, which the comparisons with the picker lists
    // below depend on.
    QMap<Behaviour, QStringList> marked;
    for (QWidget *w : components.all())
        marked[behaviourOf(w)] << w->objectName();

    // Two boxes for each of the 14 pairs.
    EXPECT_EQ(marked.value(Behaviour::PairBox).size(), 28);
    EXPECT_EQ(marked.value(Behaviour::BrowseButton).size(), 4);
    // This fixture builds only the pages; the icons belong to the navigation strip, which has its
    // own test.
    EXPECT_EQ(marked.value(Behaviour::NavIcon).size(), 0);

    const QStringList numeric = marked.value(Behaviour::NumericField);
    // A fixed count, so that adding or removing a numeric field has to be followed by a change
    // here.
    EXPECT_EQ(numeric.size(), 58);
    for (const QString &name : numeric)
        EXPECT_NE(qobject_cast<LimitedEdit *>(components.find(name)), nullptr) << qPrintable(name);
    for (const char *plain : {"EditConfigDir", "EditClientLogDir", "EditHighScoreLoc"})
        EXPECT_FALSE(numeric.contains(plain)) << plain;
    for (const char *filtered : {"meClientRate", "meCloakingDrain", "meGrenadeLaunchTimer", "meMaxHealth", "meHookTime",
                                 "meHookSpeed", "meHookDamage", "mePullSpeed"})
        EXPECT_TRUE(numeric.contains(filtered)) << filtered;

    QStringList fields, lists;
    for (const DirectoryPickerEntry &picker : directoryPickers()) {
        fields << picker.field;
        lists << picker.list;
        auto *list = qobject_cast<DirectoryList *>(control(picker.list));
        auto *drive = qobject_cast<DriveBox *>(control(picker.drive));
        EXPECT_NE(qobject_cast<LimitedEdit *>(control(picker.field)), nullptr) << picker.field;
        ASSERT_NE(list, nullptr) << picker.list;
        ASSERT_NE(drive, nullptr) << picker.drive;
        // The drive box must be linked to the list of its own picker, as two pickers share the
        // File page and could be crossed.
        EXPECT_EQ(drive->directoryList(), list) << picker.drive;
    }
    EXPECT_EQ(fields, (QStringList{"EditBanListDir", "EditHighScoreLoc", "EditFragLogDir"}));
    // Equal lists, not just equal sets: the picker table has to follow page order, then row order,
    // with the Server page's picker before the two of the File page.
    EXPECT_EQ(marked.value(Behaviour::DirectoryField), fields);
    EXPECT_EQ(marked.value(Behaviour::DirectoryList), lists);
}

TEST_F(PagesTest, TooltipsShowOnlyWhereListed)
{
    struct Case
    {
        const char *page; // set for a label, found by its text
        const char *control;
        const char *shown; // empty: none
    };
    // With a page given, the second entry is a label's text; otherwise it is an object name. An
    // empty third entry is a check too: no tooltip may come from the control or from any container
    // around it.
    const Case cases[] = {
        {"TabSheetEquipment", "Quad Damage Time", "Time limit for quad damage (10-120 seconds)"},
        {nullptr, "meQuadDamageTime", ""},
        {nullptr, "cbQuadDamage", ""},
        {nullptr, "cbInvulnerability", "Start with Invulnerability"},
        {nullptr, "cbRebreather", ""},
        {nullptr, "meRebreatherTime", ""},
        {nullptr, "meRegenInvulnerabilityTime", ""},
        {nullptr, "rbAutoUseQuadFalse", "Don't automatically use quad damage."},
        {nullptr, "cbTimeHud", "Information Displayed in the HUD."},
        {nullptr, "cbPlayerHud", "Information Displayed in the HUD."},
        {nullptr, "meFragLimit", ""},
        {nullptr, "rbFastRocketYes", "Increase fire rate."},
        {nullptr, "rbFastRocketNo", "Normal fire rate."},
        {nullptr, "rbFastRailYes", ""},
        {nullptr, "rbFastRailNo", ""},
        {nullptr, "cbRocketBan", ""},
        {nullptr, "cbGrenadeBan", ""},
        {nullptr, "cbBFGBan", ""},
        {nullptr, "cbFastChangeWeapon", ""},
        {nullptr, "cbShotgun", "Start with Shotgun"},
        {nullptr, "cbHyperBlaster", "Start with Hyper Blaster"},
        {nullptr, "meGrenadeMinSpeed", ""},
        {nullptr, "meGrenadeLaunchDamage", "Damage inflicted."},
        {nullptr, "meRocketDamage", "Damage inflicted."},
        {nullptr, "meGrenadeLaunchTimer", "Time in seconds before the grenade detonates."},
        {nullptr, "meBlasterSpeed", "Speed of the blaster's shots."},
        {nullptr, "meBFGSpeed", "Speed of the BFG's shots."},
        {nullptr, "meSilencerShots", "Max number of shots using silencer"},
        {nullptr, "rbCloakGrappleFalse", "Cloak is disengaged if user uses grapple while cloaked."},
        {nullptr, "mePullSpeed", "Speed at which the hook pulls the player (recommended maximum 650)."},
        {"TabSheetMiscSettings", "Pull Speed", ""},
        {"TabSheetMiscSettings", "Cloaking", ""},
        {nullptr, "rgScoreBoardStyle", "Score board Style."},
        {nullptr, "mbClientLogYes", ""},
        {nullptr, "rbNameBanningYes", "Enable Name Banning. (default)"},
        {nullptr, "EditHighScoreLoc", "Location of high score directory."},
        {nullptr, "DirectoryListBoxHighScoreDir", ""},
        {nullptr, "EditFragLogDir", ""},
        {nullptr, "BitBtnConfigLoc", ""},
        {nullptr, "meStartBullets", "Amount of ammo player begins round with"},
        {"TabSheetAmmo", "Max Ammo Quantity", ""},
    };
    for (const Case &c : cases) {
        if (c.page) {
            int labels = 0;
            // Several labels on a page may have the same text, and then each of them must show the
            // expected tooltip.
            for (QLabel *l : control(c.page)->findChildren<QLabel *>()) {
                if (l->text() == QLatin1String(c.control)) {
                    EXPECT_EQ(shownTip(l), c.shown) << c.control;
                    ++labels;
                }
            }
            // Without this, a misspelt label text would match nothing and the case would pass
            // unchecked.
            EXPECT_GT(labels, 0) << c.control;
        } else {
            EXPECT_EQ(shownTip(control(c.control)), c.shown) << c.control;
        }
    }

    // The HUD boxes and the option buttons show their group's tooltip, having none of their own.
    EXPECT_TRUE(control("cbRankHud")->toolTip().isEmpty());
    auto *hookPath = qobject_cast<ChoiceGroup *>(control("rbHookPathColor"));
    ASSERT_NE(hookPath, nullptr);
    // First the button must have no tooltip of its own, then the walk up its parents must find the
    // group's.
    EXPECT_TRUE(hookPath->button(4)->toolTip().isEmpty());
    EXPECT_EQ(shownTip(hookPath->button(4)), "Color of path left by firing hook.");
}

TEST_F(PagesTest, CaptionsKeepTheirExactText)
{
    // Small differences are intended to be kept: "Start with" on the shotgun bar but "Start With"
    // on the rail gun's, and the "&" that marks the shortcut letter in "C&lear".
    const QPair<const char *, const char *> boxes[] = {
        {"cbShotgun", "Start with"},       {"cbRailGun", "Start With"},         {"cbRocketBan", "Ban"},
        {"cbFastChangeWeapon", "Fast Change Weapons"}, {"rbNameBanningNo", "False"}, {"rbFastRailNo", "No"},
        {"rbAutoUseQuadTrue", "Yes"},      {"cbPlayerHud", "Player Hud"},       {"ButtonMOTDClear", "C&lear"},
    };
    for (auto [name, caption] : boxes)
        EXPECT_EQ(qobject_cast<QAbstractButton *>(control(name))->text(), caption) << name;

    EXPECT_EQ(qobject_cast<QGroupBox *>(control("GroupBox1"))->title(), " Message of the Day ");
    EXPECT_EQ(qobject_cast<QGroupBox *>(control("rbHookPathColor"))->title(), " Hook Path Color ");
    for (const char *text : {"Machine Gun Kick", "Environment Suit Time", "(default 4, max 10)", "Config.txt Location:"}) {
        int found = 0;
        for (QWidget *w : components.all()) {
            auto *l = qobject_cast<QLabel *>(w);
            // The condition adds 1 or 0, and the null test comes first because most registered
            // controls need not be labels.
            found += l && l->text() == QLatin1String(text);
        }
        EXPECT_EQ(found, 1) << text;
    }
}

TEST_F(PagesTest, ControlsStartBlankToTheirLimitUnchecked)
{
    struct Field
    {
        const char *name;
        int limit;
        const char *text;
    };
    // A field starts with as many blanks as its limit: meRocketVelocity has limit 4 and four
    // blanks. The two grenade timers have limit 6 but start empty, as their rows set startsEmpty.
    // Path and picker fields have limit 0 and hold nothing.
    const Field fields[] = {
        {"meRocketVelocity", 4, "    "},     {"meGranadeLaunchDist", 5, "     "}, {"meGrenadeLaunchTimer", 6, ""},
        {"meGrenadeTimer", 6, ""},           {"meClientRate", 5, "     "},        {"meHookSpeed", 4, "    "},
        {"meCloakingDrain", 2, "  "},        {"meFragLimit", 4, "    "},          {"meQuadDamageTime", 4, "    "},
        {"meStartSlugs", 4, "    "},         {"EditConfigDir", 0, ""},            {"EditClientLogDir", 0, ""},
        {"EditBanListDir", 0, ""},           {"EditOrbitsDir", 0, ""},
    };
    for (const Field &f : fields) {
        auto *field = qobject_cast<LimitedEdit *>(control(f.name));
        ASSERT_NE(field, nullptr) << f.name;
        EXPECT_EQ(field->typingLimit(), f.limit) << f.name;
        EXPECT_EQ(field->text(), f.text) << f.name;
    }

    // Every other field holds blanks up to its limit.
    for (QWidget *w : components.all()) {
        auto *field = qobject_cast<LimitedEdit *>(w);
        // Empty fields are let through, so this loop does not notice a field that lost its blanks;
        // the table above pins that down for the fields it names.
        if (field && field->typingLimit() > 0 && !field->text().isEmpty()) {
            EXPECT_EQ(field->text(), QString(field->typingLimit(), QLatin1Char(' '))) << qPrintable(w->objectName());
        }
        if (auto *box = qobject_cast<QCheckBox *>(w)) {
            EXPECT_FALSE(box->isChecked()) << qPrintable(w->objectName());
        }
        if (auto *group = qobject_cast<ChoiceGroup *>(w)) {
            // An index of -1 means that no option is chosen yet.
            EXPECT_EQ(group->itemIndex(), -1) << qPrintable(w->objectName());
        }
        if (auto *list = qobject_cast<DirectoryList *>(w)) {
            // Compared as QDir objects, so that two spellings of the same directory count as
            // equal.
            EXPECT_EQ(QDir(list->directory()), QDir::current()) << qPrintable(w->objectName());
        }
    }
}

TEST_F(PagesTest, FocusChainFollowsThePageTables)
{
    // The chain passes through every option button of a choice group.
    for (const forge::test::PageFocusOrder &page : forge::test::pageFocusOrders()) {
        QStringList expected;
        for (const QString &name : page.order) {
            // A choice group is one name in the expected order but several stops in the chain, so
            // it is replaced by the texts of its buttons, in index order.
            if (auto *group = qobject_cast<ChoiceGroup *>(control(name))) {
                for (int i = 0; i < group->count(); ++i)
                    expected << group->button(i)->text();
            } else {
                expected << name;
            }
        }
        // The first expected entry is also looked up as the starting control, so a page's order
        // must not be empty or begin with a choice group, whose buttons are listed by text.
        EXPECT_EQ(focusOrder(QString::fromLatin1(page.page), expected.first()), expected) << page.page;
    }

    // Bars, labels and read-only texts are passed over.
    for (const char *name : {"Panel4", "Panel3", "Memo1", "Memo2", "Image1"})
        EXPECT_EQ(control(name)->focusPolicy(), Qt::NoFocus) << name;
}

TEST_F(PagesTest, HookPathColorFillsItsColumnsTopToBottom)
{
    // The page is made current before the stack is shown, since the positions compared below exist
    // only once the visible page has been laid out.
    stack.setCurrentWidget(control("TabSheetMiscSettings"));
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));

    auto *group = qobject_cast<ChoiceGroup *>(control("rbHookPathColor"));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->count(), 7);
    const QStringList items{"Red Blood Trail", "Red Particles (narrow)", "Red Particles (wide)", "Blue Particles",
                            "Gold Trail", "Yellow Particles", "Black Particles"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(group->button(i)->text(), items[i]);

    // Positions are relative to the buttons' parent, so they can be compared with each other
    // directly.
    const auto at = [group](int i) { return group->button(i)->geometry().topLeft(); };
    // Seven items in two columns put four in the first: items 0 to 3 share an x and go downwards.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(at(i).x(), at(0).x()) << i;
        EXPECT_GT(at(i).y(), at(i - 1).y()) << i;
    }
    // Items 4 to 6 form the second column, each level with the item four places earlier: item 5
    // stands beside item 1.
    for (int i = 4; i < 7; ++i) {
        EXPECT_GT(at(i).x(), at(0).x()) << i;
        EXPECT_EQ(at(i).x(), at(4).x()) << i;
        EXPECT_EQ(at(i).y(), at(i - 4).y()) << i;
    }

    auto *score = qobject_cast<ChoiceGroup *>(control("rgScoreBoardStyle"));
    ASSERT_NE(score, nullptr);
    ASSERT_EQ(score->count(), 3);
    EXPECT_EQ(score->button(2)->text(), "Spectator View/Split");
}

// At the designed size no label is cut off and no two controls of a
// container overlap.
TEST_F(PagesTest, NothingIsCutOffOrOverlapped)
{
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    for (int i = 0; i < stack.count(); ++i) {
        stack.setCurrentIndex(i);
        QWidget *page = stack.widget(i);
        // Switching pages can leave layout work in the event queue; it has to be done before
        // anything is measured.
        QCoreApplication::processEvents();
        for (QLabel *l : page->findChildren<QLabel *>()) {
            // A wrapping label is cut off when its height is too small for the lines its width
            // leads to, a single-line label when its width is below its size hint.
            if (l->wordWrap()) {
                EXPECT_LE(l->heightForWidth(l->width()), l->height()) << qPrintable(l->text());
            } else {
                EXPECT_GE(l->width(), l->sizeHint().width()) << qPrintable(l->text());
            }
        }
        const QList<QWidget *> controls = page->findChildren<QWidget *>();
        for (QWidget *a : controls) {
            // findChildren also returns inner parts of Qt's widgets, such as viewports, which may
            // well lie over each other. Only registered controls are compared.
            if (!components.all().contains(a))
                continue;
            for (QWidget *b : controls) {
                // Ordering by address takes each pair once and never compares a control with
                // itself. The parents must be the same because geometry is given in the parent's
                // coordinates.
                if (a < b && a->parentWidget() == b->parentWidget() && components.all().contains(b)) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << qPrintable(page->objectName()) << ": " << qPrintable(a->objectName() + "|" + shownText(a))
                        << " and " << qPrintable(b->objectName() + "|" + shownText(b));
                }
            }
        }
    }
}

} // namespace
