#include "settings/FindIndex.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace forge;

namespace {

// A few settings of the window, as the find box sees them.
const QList<FindEntry> Entries = {
    {"meHookTime", 0, "Misc Settings", "Hook Time", "Grapple.HookTime", "Grapple Settings Hook Time", ""},
    {"meHookSpeed", 0, "Misc Settings", "Hook Speed", "Grapple.HookSpeed", "Grapple Settings Hook Speed", ""},
    {"mePullSpeed", 0, "Misc Settings", "Pull Speed", "Grapple.PullSpeed", "Grapple Settings Pull Speed",
     "How fast the hook pulls the player in."},
    {"meRocketDamage", 0, "Weapon Settings", "Damage", "Rocket.Damage", "Rocket Damage", ""},
    {"meRocketRadiusDamage", 0, "Weapon Settings", "Radius Damage", "Rocket.RadiusDamage", "Rocket Radius Damage", ""},
    {"StringGridMOTD", 1, "Message of the day", "Line 1", "MOTD.Line1", "", ""},
    {"StringGridMOTD", 2, "Message of the day", "Line 2", "MOTD.Line2", "", ""},
};

const QStringList Values = {"4", "1900", "420", "100", "120", "Welcome to the speed server", ""};

QStringList found(const QString &query)
{
    const FindIndex index(Entries);
    QStringList names;
    for (const qsizetype i : index.search(query, [](qsizetype i) { return Values[i]; }))
        names << index.entries()[i].name;
    return names;
}

TEST(FindIndexTest, MatchesListBestFirst)
{
    const struct
    {
        const char *query;
        QStringList expected;
    } cases[] = {
        // The label first, in any letter case and spacing; then what only
        // holds every word somewhere (here in a tooltip).
        {"hook speed", {"Grapple.HookSpeed", "Grapple.PullSpeed"}},
        {"  HOOK   sPeEd ", {"Grapple.HookSpeed", "Grapple.PullSpeed"}},
        // A label starting with the query, then one holding it at a word's
        // start, then anywhere, then a Section.Key holding it.
        {"d", {"Rocket.Damage", "Rocket.RadiusDamage", "Grapple.HookSpeed", "Grapple.PullSpeed", "MOTD.Line1",
               "MOTD.Line2"}},
        {"speed", {"Grapple.HookSpeed", "Grapple.PullSpeed", "MOTD.Line1"}},
        {"hook", {"Grapple.HookTime", "Grapple.HookSpeed", "Grapple.PullSpeed"}},
        // The label with its group, before the words found apart.
        {"rocket damage", {"Rocket.Damage", "Rocket.RadiusDamage"}},
        {"damage", {"Rocket.Damage", "Rocket.RadiusDamage"}},
        // Section.Key, whole, in part, or with blanks.
        {"grapple.hookspeed", {"Grapple.HookSpeed"}},
        {"hookspeed", {"Grapple.HookSpeed"}},
        {"motd.line", {"MOTD.Line1", "MOTD.Line2"}},
        {"grapple", {"Grapple.HookTime", "Grapple.HookSpeed", "Grapple.PullSpeed"}},
        // A tooltip, a current value.
        {"pulls the player", {"Grapple.PullSpeed"}},
        {"1900", {"Grapple.HookSpeed"}},
        {"welcome", {"MOTD.Line1"}},
        // Nothing to look for, or nothing found.
        {"", {}},
        {"   ", {}},
        {"zeppelin", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(found(QString::fromUtf8(c.query)), c.expected) << c.query;
}

TEST(FindIndexTest, ValuesAreAskedAtEachSearch)
{
    const FindIndex index(Entries);
    QString speed = QStringLiteral("1900");
    const auto value = [&](qsizetype i) { return i == 1 ? speed : QString(); };
    EXPECT_EQ(index.search(u"2750", value), QList<qsizetype>{});
    speed = QStringLiteral("2750");
    EXPECT_EQ(index.search(u"2750", value), QList<qsizetype>{1});
}

} // namespace
