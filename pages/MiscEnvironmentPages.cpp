// The Misc page (grappling hook and cloaking) and the Environment page (global
// limits, scoreboard style, HUD options and health).

#include "pages/PageTable.h"

namespace forge {

namespace {

using enum Kind;

// " Grapple Settings ": labels end at 101, fields at 109 (66 wide, rows every
// 21 px), default captions at 179, pairs at 108 and 172.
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

// The y values count from the top of the group box. The four fields stand 21 px apart, at 35, 56,
// 77 and 98, while the pairs are placed singly. The cloak pair sets its own labelRight of 99 in
// place of the grid's 101, so its label ends 2 px further left. The color choice lists no items,
// because boundSettings refuses choices in a row whose setting supplies them.
constexpr Row GrappleRows[] = {
    {.name = "rbGrappleTrue", .partner = "rbGrappleFalse", .kind = Pair, .tip = "Enable players to bind a key to grapple.", .partnerTip = "Disable players from binding a key to grapple.", .tag = 100, .y = 15},
    {.name = "meHookTime", .kind = Field, .tip = "Number of seconds that the hook can be in use.", .y = 35},
    {.name = "meHookSpeed", .kind = Field, .tip = "The velocity at which the hook is fired.", .y = 56},
    {.name = "meHookDamage", .kind = Field, .tip = "The amount of damage done by the hook.", .y = 77},
    {.name = "mePullSpeed", .kind = Field, .tip = "Speed at which the hook pulls the player (recommended maximum 650).", .y = 98},
    {.name = "rbSolidSkyTrue", .partner = "rbSolidSkyFalse", .kind = Pair, .tip = "Allow hook to attach to the sky (or other player)", .partnerTip = "Disallow hook to attach to the sky (or other player)", .tag = 110, .y = 124},
    {.name = "rbCloakGrappleTrue", .partner = "rbCloakGrappleFalse", .kind = Pair, .tip = "Cloaking remains engaged while user uses grapple while cloaked.", .partnerTip = "Cloak is disengaged if user uses grapple while cloaked.", .tag = 120, .y = 146, .labelRight = 99},
    {.name = "rbHookPathColor", .kind = Choice, .tip = "Color of path left by firing hook.", .y = 169, .x = 11, .width = 263, .height = 88, .columns = 2},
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

// The note "max 10" is added to the default caption, so this field's setting must have a default
// value; without one boundSettings throws.
constexpr Row CloakingRows[] = {
    {.name = "rbCloakingTrue", .partner = "rbCloakingFalse", .kind = Pair, .tip = "Enable Cloaking", .partnerTip = "Disable Cloaking", .tag = 130, .y = 14},
    {.name = "meCloakingDrain", .kind = Field, .defaultNote = "max 10", .tip = "Cells drained per second", .y = 36},
};

// The first box ends at 3 + 261 = 264 and the second starts at 267, so making the first one taller
// means moving the second. The rows inside move along with their box: the cloaking pair's 14 comes
// out at 267 + 14 = 281.
constexpr Block MiscBlocks[] = {
    {.place = Place::Group, .group = "GroupBox2", .title = " Grapple Settings ", .x = 8, .y = 3, .width = 281, .height = 261, .grid = &GrappleGrid, .rows = GrappleRows},
    {.place = Place::Group, .group = "GroupBox5", .title = " Cloaking ", .x = 8, .y = 267, .width = 282, .height = 64, .grid = &CloakingGrid, .rows = CloakingRows},
};

// The width of 290 is exactly the right edge of the wider box, 8 + 282. The strip looks for
// "TabSheetMiscSettings" and "ScrollBoxMisc", so these names must agree with it.
constexpr PageTable Misc{
    .page = PageId::Misc,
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

// The fields are 24 px apart. The choice group ends at 120 + 73 = 193 and at x 8 + 138 = 146,
// which leaves 14 px before the HUD group at 160.
constexpr Row LimitRows[] = {
    {.name = "meFragLimit", .kind = Field, .y = 37},
    {.name = "meTimeLimit", .kind = Field, .y = 61},
    {.name = "meGravity", .kind = Field, .y = 85},
    {.name = "rgScoreBoardStyle", .kind = Choice, .tip = "Score board Style.", .y = 120, .x = 8, .width = 138, .height = 73, .columns = 1},
};

// The three boxes have no tooltip of their own: the group box's shows over them.
constexpr Row HudRows[] = {
    {.name = "cbTimeHud", .kind = Check, .y = 16, .x = 9, .width = 97, .height = 17},
    {.name = "cbRankHud", .kind = Check, .y = 34, .x = 9, .width = 97, .height = 17},
    {.name = "cbPlayerHud", .kind = Check, .y = 52, .x = 9, .width = 97, .height = 17},
};

// These count from the page again. The HUD group ends at 121 + 73 = 194, so the first field at 197
// clears it by 3 px, and a taller group would run into it.
constexpr Row HealthRows[] = {
    {.name = "meStartHealth", .kind = Field, .y = 197},
    {.name = "meMaxHealth", .kind = Field, .y = 221},
};

// The group stands between two blocks that lie on the page itself. Since every y is absolute, it
// does not push the health rows down. The check boxes in it bring their own x and width and need
// none of the grid's columns.
constexpr Block EnvironmentBlocks[] = {
    {.grid = &EnvironmentGrid, .rows = LimitRows},
    {.place = Place::Group, .group = "GroupBox3", .title = " Hud Options ", .tip = "Information Displayed in the HUD.", .x = 160, .y = 121, .width = 138, .height = 73, .grid = &EnvironmentGrid, .rows = HudRows},
    {.grid = &EnvironmentGrid, .rows = HealthRows},
};

// Without a scroll box the rows must fit the page as they are; the strip's entry for this page has
// a null scrollBox to match.
constexpr PageTable Environment{
    .page = PageId::Environment,
    .name = "TabSheetEnvironment",
    .header = "Panel21",
    .title = "Environmental Settings",
    .blocks = EnvironmentBlocks,
};

} // namespace

// Binding.cpp takes the address of this result once and keeps it, so it must refer to a lasting
// table, not to a local copy.
const PageTable &miscPage()
{
    return Misc;
}

const PageTable &environmentPage()
{
    return Environment;
}

} // namespace forge
