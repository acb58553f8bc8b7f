// The Misc page (grappling hook and cloaking) and the Environment page (global
// limits, scoreboard style, HUD options and health).

#include "pages/PageTable.h"

namespace forge {

namespace {

using enum Kind;

// " Grapple Settings ": labels end at 101, fields at 109 (66 wide, rows every
// 21 px), default captions at 179, pairs at 108 and 172. The hook's fields
// are numeric and take four characters, as their defaults (1900, 420) need.
constexpr Grid GrappleGrid{
    .labelRight = 101,
    .labelDrop = 4,
    .pairLabelDrop = 1,
    .fieldX = 109,
    .fieldWidth = 66,
    .captionX = 179,
    .yesX = 108,
    .noGap = 64,
    .yes = "True",
    .no = "False",
};

constexpr const char *HookPathColors[] = {
    "Red Blood Trail", "Red Particles (narrow)", "Red Particles (wide)", "Blue Particles",
    "Gold Trail",      "Yellow Particles",       "Black Particles",
};

constexpr Row GrappleRows[] = {
    {.label = "Grappling Enabled", .name = "rbGrappleTrue", .partner = "rbGrappleFalse", .kind = Pair, .tip = "Enable players to bind a key to grapple.", .partnerTip = "Disable players from binding a key to grapple.", .tag = 100, .y = 15},
    {.label = "Hook Time", .name = "meHookTime", .kind = Numeric, .max = 4, .caption = "(default 4)", .tip = "Number of seconds that the hook can be in use.", .y = 35},
    {.label = "Hook Speed", .name = "meHookSpeed", .kind = Numeric, .max = 4, .caption = "(default 1900)", .tip = "The velocity at which the hook is fired.", .y = 56},
    {.label = "Hook Damage", .name = "meHookDamage", .kind = Numeric, .max = 4, .caption = "(default 10)", .tip = "The amount of damage done by the hook.", .y = 77},
    {.label = "Pull Speed", .name = "mePullSpeed", .kind = Numeric, .max = 4, .caption = "(default 420)", .tip = "Speed at which the hook pulls the player (recommended maximum 650).", .y = 98},
    {.label = "Solid Sky", .name = "rbSolidSkyTrue", .partner = "rbSolidSkyFalse", .kind = Pair, .tip = "Allow hook to attach to the sky (or other player)", .partnerTip = "Disallow hook to attach to the sky (or other player)", .tag = 110, .y = 124},
    {.label = "Cloak Grapple", .name = "rbCloakGrappleTrue", .partner = "rbCloakGrappleFalse", .kind = Pair, .tip = "Cloaking remains engaged while user uses grapple while cloaked.", .partnerTip = "Cloak is disengaged if user uses grapple while cloaked.", .tag = 120, .y = 146, .labelRight = 99},
    {.label = " Hook Path Color ", .name = "rbHookPathColor", .kind = Choice, .tip = "Color of path left by firing hook.", .y = 169, .x = 11, .width = 263, .height = 88, .items = HookPathColors, .columns = 2},
};

// " Cloaking ": labels end at 104, pair at 111 and 175, field at 111, default
// caption at 183.
constexpr Grid CloakingGrid{
    .labelRight = 104,
    .labelDrop = 4,
    .pairLabelDrop = 1,
    .fieldX = 111,
    .fieldWidth = 66,
    .captionX = 183,
    .yesX = 111,
    .noGap = 64,
    .yes = "True",
    .no = "False",
};

constexpr Row CloakingRows[] = {
    {.label = "Cloaking", .name = "rbCloakingTrue", .partner = "rbCloakingFalse", .kind = Pair, .tip = "Enable Cloaking", .partnerTip = "Disable Cloaking", .tag = 130, .y = 14},
    {.label = "Cloaking Drain", .name = "meCloakingDrain", .kind = Numeric, .max = 2, .caption = "(default 4, max 10)", .tip = "Cells drained per second", .y = 36},
};

constexpr Block MiscBlocks[] = {
    {.place = Place::Group, .group = "GroupBox2", .title = " Grapple Settings ", .x = 8, .y = 3, .width = 281, .height = 261, .grid = &GrappleGrid, .rows = GrappleRows},
    {.place = Place::Group, .group = "GroupBox5", .title = " Cloaking ", .x = 8, .y = 267, .width = 282, .height = 64, .grid = &CloakingGrid, .rows = CloakingRows},
};

constexpr PageTable Misc{
    .name = "TabSheetMiscSettings",
    .header = "Panel10",
    .title = "Misc Settings",
    .scroll = {.name = "ScrollBoxMisc", .border = false, .verticalBar = false, .width = 290, .height = 360},
    .blocks = MiscBlocks,
};

// Environment, on the page itself: labels end at 109, fields at 119, default
// captions at 200.
constexpr Grid EnvironmentGrid{
    .labelRight = 109,
    .labelDrop = 4,
    .fieldX = 119,
    .captionX = 200,
};

constexpr const char *ScoreBoardStyles[] = {"Default", "Enhanced", "Spectator View/Split"};

constexpr Row LimitRows[] = {
    {.label = "Global Frag Limit", .name = "meFragLimit", .kind = Numeric, .max = 4, .caption = "(default 0)", .y = 37},
    {.label = "Global Time Limit", .name = "meTimeLimit", .kind = Numeric, .max = 4, .caption = "(default 30)", .y = 61},
    {.label = "Global Gravity", .name = "meGravity", .kind = Numeric, .max = 4, .caption = "(default 800)", .y = 85},
    {.label = " Score Board Style ", .name = "rgScoreBoardStyle", .kind = Choice, .tip = "Score board Style.", .y = 120, .x = 8, .width = 138, .height = 73, .items = ScoreBoardStyles, .columns = 1},
};

// The three boxes have no tooltip of their own: the group box's shows over them.
constexpr Row HudRows[] = {
    {.name = "cbTimeHud", .kind = Check, .caption = "Time Hud", .y = 16, .x = 9, .width = 97, .height = 17},
    {.name = "cbRankHud", .kind = Check, .caption = "Rank Hud", .y = 34, .x = 9, .width = 97, .height = 17},
    {.name = "cbPlayerHud", .kind = Check, .caption = "Player Hud", .y = 52, .x = 9, .width = 97, .height = 17},
};

constexpr Row HealthRows[] = {
    {.label = "Starting Health", .name = "meStartHealth", .kind = Numeric, .max = 4, .caption = "(default 100)", .y = 197},
    {.label = "Maximum Health", .name = "meMaxHealth", .kind = Numeric, .max = 4, .caption = "(default 100)", .y = 221},
};

constexpr Block EnvironmentBlocks[] = {
    {.grid = &EnvironmentGrid, .rows = LimitRows},
    {.place = Place::Group, .group = "GroupBox3", .title = " Hud Options ", .tip = "Information Displayed in the HUD.", .x = 160, .y = 121, .width = 138, .height = 73, .grid = &EnvironmentGrid, .rows = HudRows},
    {.grid = &EnvironmentGrid, .rows = HealthRows},
};

constexpr PageTable Environment{
    .name = "TabSheetEnvironment",
    .header = "Panel21",
    .title = "Environmental Settings",
    .blocks = EnvironmentBlocks,
};

} // namespace

const PageTable &miscPage()
{
    return Misc;
}

const PageTable &environmentPage()
{
    return Environment;
}

} // namespace forge
