// The settings' rows are the one description of each setting: the pages, the
// command line and the control state all show what the rows say.

#include "cli/SettingTable.h"
#include "controls/ChoiceGroup.h"
#include "controls/LimitedEdit.h"
#include "controls/MotdGrid.h"
#include "pages/WindowPages.h"
#include "settings/Catalogue.h"
#include "settings/ControlState.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace forge;

namespace {

// A null pointer gives a null QString, which compares equal to an empty one, so rows that leave a
// text out can be compared without a special case.
QString str(const char *text)
{
    return text ? QString::fromLatin1(text) : QString();
}

// The labels standing beside `control` in its container: on its line, ending
// left of it (`left`), or starting right of it.
QStringList labelsBeside(const QWidget *control, bool left)
{
    QStringList texts;
    const QRect at = control->geometry();
    // Only direct children are taken: geometry is relative to the parent, so just siblings'
    // rectangles can be compared with the control's.
    for (const QLabel *label : control->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        const QRect g = label->geometry();
        // The two vertical spans must overlap. A control with top 50 and bottom 69 shares its line
        // with a label from 53 to 65, but not with one that starts at 70.
        const bool sameLine = g.top() < at.bottom() && g.bottom() > at.top();
        if (sameLine && (left ? g.right() < at.left() : g.left() > at.right()))
            texts << label->text();
    }
    return texts;
}

// The label on the line over a path field.
QStringList labelsAbove(const QWidget *control)
{
    QStringList texts;
    for (const QLabel *label : control->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        // QRect::bottom() is top + height - 1, so a label touching the field has gap 1. A label at
        // y 10 with height 13 ends at 22; a field at y 25 leaves gap 3, which counts.
        const int gap = control->y() - label->geometry().bottom();
        if (gap > 0 && gap < 10)
            texts << label->text();
    }
    return texts;
}

class SettingRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        stack.resize(317, 392);
        buildPages(&stack, components);
    }

    // Counts matches instead of stopping at the first, so a name given to two controls shows as 2
    // and a missing one as 0.
    int count(const char *name) const
    {
        return int(std::count_if(components.all().begin(), components.all().end(),
                                 [&](QWidget *w) { return w->objectName() == QLatin1String(name); }));
    }

    QStackedWidget stack;
    ComponentList components;
};

TEST_F(SettingRowsTest, EveryRowIsBoundToOneControlShowingWhatTheRowSays)
{
    // The message lines come on top of the 110 rows of catalogue(); adding a setting there means
    // raising both this number and the one in the lookup test.
    ASSERT_EQ(settingRows().size(), size_t(MotdLineCount + 110));
    for (const CatalogueRow &row : settingRows()) {
        const std::string name = settingName(row).toStdString();
        ASSERT_EQ(count(row.control), 1) << name;
        QWidget *control = components.find(str(row.control));
        // The page number is used as the stack index, so the pages must stand in the stack in
        // PageId order. isAncestorOf also accepts controls nested in a group.
        EXPECT_TRUE(stack.widget(int(row.page))->isAncestorOf(control)) << name << " is on another page";
        // A nonzero line marks a message line. These rows share one grid, so just the line's place
        // in it is checked: lines count from 1, so the last may equal rowCount(). The kind checks
        // below are skipped.
        if (row.line) {
            auto *grid = qobject_cast<MotdGrid *>(control);
            ASSERT_NE(grid, nullptr) << name;
            EXPECT_LE(row.line, grid->rowCount()) << name;
            continue;
        }
        switch (row.kind) {
        case ValueKind::Text:
        case ValueKind::Number:
        case ValueKind::Path: {
            auto *field = qobject_cast<LimitedEdit *>(control);
            ASSERT_NE(field, nullptr) << name;
            EXPECT_EQ(field->typingLimit(), row.limit) << name;
            EXPECT_EQ(behaviourOf(field) == Behaviour::NumericField, row.kind == ValueKind::Number) << name;
            if (row.kind == ValueKind::Path) {
                EXPECT_EQ(labelsAbove(field), QStringList{str(row.label)}) << name;
                break;
            }
            EXPECT_EQ(labelsBeside(field, true), QStringList{str(row.label)}) << name;
            const QStringList captions = labelsBeside(field, false);
            if (!row.defaultValue) {
                EXPECT_TRUE(captions.isEmpty()) << name;
                break;
            }
            ASSERT_EQ(captions.size(), 1) << name;
            // "(default 4)", or with a note after the default: "(default 4, max 10)".
            const QString opening = QStringLiteral("(default %1").arg(str(row.defaultValue));
            // The character after the default must be ')' or ','. With default 4 the opening is
            // "(default 4", so "(default 40)" is refused although it starts the same way.
            EXPECT_TRUE(captions[0] == opening + u')' || captions[0].startsWith(opening + u','))
                << name << ": " << captions[0].toStdString();
            break;
        }
        case ValueKind::FlagOnIf1:
        case ValueKind::FlagOnUnless0: {
            auto *box = qobject_cast<QCheckBox *>(control);
            ASSERT_NE(box, nullptr) << name;
            EXPECT_EQ(box->text(), str(row.label)) << name;
            break;
        }
        case ValueKind::PairYesIf1:
        case ValueKind::PairYesUnless0: {
            ASSERT_EQ(count(row.partner), 1) << name;
            auto *yes = qobject_cast<QCheckBox *>(control);
            auto *no = components.get<QCheckBox>(str(row.partner));
            ASSERT_TRUE(yes && no) << name;
            // x() is relative to the parent, so comparing the two positions on the next line means
            // something only when both boxes share one.
            EXPECT_EQ(no->parentWidget(), yes->parentWidget()) << name;
            EXPECT_GT(no->x(), yes->x()) << name;
            EXPECT_EQ(labelsBeside(yes, true), QStringList{str(row.label)}) << name;
            break;
        }
        case ValueKind::Index: {
            auto *group = qobject_cast<ChoiceGroup *>(control);
            ASSERT_NE(group, nullptr) << name;
            EXPECT_EQ(group->title(), str(row.label)) << name;
            QStringList items, choices;
            for (int i = 0; i < group->count(); ++i)
                items << group->button(i)->text();
            for (const char *choice : row.choices)
                choices << str(choice);
            EXPECT_EQ(items, choices) << name;
            // Without this, a group with no buttons and a row without choices would agree.
            EXPECT_FALSE(choices.isEmpty()) << name;
            break;
        }
        }
    }
}

TEST(SettingRows, CommandLineAndControlStateShowTheRows)
{
    const QList<cli::Setting> &settings = cli::settings();
    ASSERT_EQ(settings.size(), qsizetype(settingRows().size()));
    // Since both tables have the same size and no setting may be met twice, the rows and the
    // settings match one to one.
    QSet<const cli::Setting *> seen;
    for (const CatalogueRow &row : settingRows()) {
        const QString name = settingName(row);
        const cli::Setting *s = cli::findSetting(name.toUpper());
        ASSERT_NE(s, nullptr) << name.toStdString();
        EXPECT_FALSE(seen.contains(s)) << name.toStdString();
        seen.insert(s);
        EXPECT_EQ(s->name, name);
        EXPECT_EQ(s->section, row.section);
        EXPECT_EQ(s->key, row.key);
        // Compares addresses: the setting must point at this very row in settingRows(), so the
        // loop has to take rows by reference. Message lines have no row pointer and are known by
        // motdRow, which is 0 for the others.
        EXPECT_EQ(s->row, row.line ? nullptr : &row) << name.toStdString();
        EXPECT_EQ(s->motdRow, row.line) << name.toStdString();
        EXPECT_EQ(s->page, str(pageTables()[size_t(row.page)]->title)) << name.toStdString();
        // Trimming comes first so that a colon followed by blanks is found: " Damage: " becomes
        // "Damage:" and then "Damage".
        QString label = str(row.label).trimmed(); // as spoken: without the blanks around it and a closing colon
        if (label.endsWith(u':'))
            label.chop(1);
        EXPECT_EQ(s->label, label) << name.toStdString();
        EXPECT_EQ(s->limit, row.limit) << name.toStdString();
        EXPECT_EQ(s->defaultValue, str(row.defaultValue)) << name.toStdString();
        QStringList choices;
        for (const char *choice : row.choices)
            choices << str(choice);
        EXPECT_EQ(s->choices, choices) << name.toStdString();
        // Both pair kinds become YesNo, and whatever is left falls through to Check, so a kind
        // added to ValueKind needs its own branch here unless it is a check box.
        const cli::SettingKind kind = row.kind == ValueKind::Text     ? cli::SettingKind::Text
                                    : row.kind == ValueKind::Number   ? cli::SettingKind::Number
                                    : row.kind == ValueKind::Path     ? cli::SettingKind::Path
                                    : row.kind == ValueKind::Index    ? cli::SettingKind::Choice
                                    : isPair(row.kind)                ? cli::SettingKind::YesNo
                                                                      : cli::SettingKind::Check;
        EXPECT_EQ(s->kind, kind) << name.toStdString();
    }

    const ControlState state;
    EXPECT_EQ(state.counts, cli::choiceCounts());
    // A fixed number as well, since the comparison above would still pass if both sides were wrong
    // alike.
    EXPECT_EQ(state.counts.value(QStringLiteral("rbHookPathColor")), 7);
}

TEST(SettingRows, AreFoundByNameInAnyCaseAndByEitherControl)
{
    const CatalogueRow *damage = findRow(u"Rocket.Damage");
    ASSERT_NE(damage, nullptr);
    EXPECT_STREQ(damage->control, "meRocketDamage");
    // Blanks around the name and letter case do not matter to findRow; rowOfControl, by contrast,
    // is case-sensitive, as "merocketdamage" below shows.
    EXPECT_EQ(findRow(u" rocket.DAMAGE "), damage);
    EXPECT_EQ(rowOfControl(u"meRocketDamage"), damage);
    EXPECT_EQ(findRow(u"GrenadeLauncher.Damage")->control, std::string_view("meGrenadeLaunchDamage"));

    const CatalogueRow *fast = findRow(u"rocket.fastrocketfire");
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(rowOfControl(u"rbFastRocketYes"), fast);
    EXPECT_EQ(rowOfControl(u"rbFastRocketNo"), fast);

    ASSERT_NE(findRow(u"motd.line16"), nullptr);
    EXPECT_EQ(findRow(u"motd.line16")->line, 16);

    // Each name fails in its own way: no key, an empty key, no section, a line past the last, a
    // third part, nothing at all.
    for (const char16_t *unknown : {u"Rocket", u"Rocket.", u"Damage", u"MOTD.Line17", u"Rocket.Damage.x", u""})
        EXPECT_EQ(findRow(unknown), nullptr) << QString::fromUtf16(unknown).toStdString();
    // The grid holds 16 settings; the location of Config.txt is none.
    for (const char16_t *control : {u"StringGridMOTD", u"EditConfigDir", u"BitBtnConfigLoc", u"merocketdamage"})
        EXPECT_EQ(rowOfControl(control), nullptr) << QString::fromUtf16(control).toStdString();

    // catalogue() must be the tail of the same array, after the message lines, and not a copy: the
    // addresses are compared.
    EXPECT_EQ(catalogue().data(), settingRows().data() + MotdLineCount);
    EXPECT_EQ(catalogue().size(), size_t(110));
}

// A table that restates or contradicts a row is refused when it is read.
TEST(SettingRows, TablesThatDisagreeWithTheRowsAreRefused)
{
    struct Case
    {
        const char *what;
        PageId page;
        Row row;
    };
    const Case cases[] = {
        {"a control without a setting", PageId::Weapons, {.name = "meNoSuchField", .kind = Kind::Field}},
        {"a setting of another page", PageId::Ammo, {.name = "meRocketDamage", .kind = Kind::Field}},
        {"a label stated again", PageId::Weapons, {.label = "Damage", .name = "meRocketDamage", .kind = Kind::Field}},
        {"a field for a flag", PageId::Weapons, {.name = "cbRocketBan", .kind = Kind::Field}},
        {"a check box for a number", PageId::Weapons, {.name = "meRocketDamage", .kind = Kind::Check}},
        {"a caption stated again", PageId::Weapons, {.name = "cbFastChangeWeapon", .kind = Kind::Check, .caption = "Fast"}},
        {"a pair of another setting's boxes", PageId::Weapons,
         {.name = "rbFastRocketYes", .partner = "rbFastRailNo", .kind = Kind::Pair}},
        {"a pair without its No box", PageId::Weapons, {.name = "rbFastRocketYes", .kind = Kind::Pair}},
        {"a bar's box for a path", PageId::File, {.label = "Bar", .name = "EditModelGenDir", .kind = Kind::Bar}},
        {"a choice group for a path", PageId::File, {.name = "EditModelGenDir", .kind = Kind::Choice}},
        {"a default note without a default", PageId::File, {.name = "EditModelGenDir", .kind = Kind::Path, .defaultNote = "max 10"}},
        {"a path field with neither setting nor label", PageId::Main, {.name = "EditConfigDir", .kind = Kind::Path}},
        {"the message grid elsewhere", PageId::Misc, {.name = "StringGridMOTD", .kind = Kind::MessageGrid}},
    };
    for (const Case &c : cases) {
        const PageTable table{.page = c.page, .name = "TestPage"};
        EXPECT_THROW(boundSettings(table, c.row), std::logic_error) << c.what;
    }

    // The same rows agree where they belong.
    const PageTable weapons{.page = PageId::Weapons, .name = "TestPage"};
    // In a pair, partner is the second box of one setting; in the bar below it is a setting of its
    // own, so both control and partner are bound.
    const Row pair{.name = "rbFastRocketYes", .partner = "rbFastRocketNo", .kind = Kind::Pair};
    EXPECT_EQ(boundSettings(weapons, pair).control, findRow(u"Rocket.FastRocketFire"));
    const Row bar{.label = "Rocket", .name = "cbRocketLauncher", .partner = "cbRocketBan", .kind = Kind::Bar};
    EXPECT_EQ(boundSettings(weapons, bar).control, findRow(u"StartWeapons.RocketLauncher"));
    EXPECT_EQ(boundSettings(weapons, bar).partner, findRow(u"BanWeapons.BanRocket"));
    const PageTable main{.page = PageId::Main, .name = "TestPage"};
    const Row location{.label = "Config.txt Location:", .name = "EditConfigDir", .kind = Kind::Path};
    // With a label of its own the field is accepted though no row describes it, and the null
    // control tells the caller so. The same field without a label is refused above.
    EXPECT_EQ(boundSettings(main, location).control, nullptr);
}

} // namespace
