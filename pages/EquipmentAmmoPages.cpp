// The Equipment page (power-ups players start with, their times, auto use)
// and the Ammunition page (start and maximum quantity of each ammunition).

#include "pages/PageTable.h"

namespace forge {

namespace {

using enum Kind;

// Equipment: labels end at 131, 4 px below their field's top and 1 px below
// their pair's top; fields at 138, default captions at 220, pairs at 137 and
// 198. A group's first row 23 px below its bar, a second row 26 px below that.
constexpr Grid EquipmentGrid{
    .labelRight = 131,
    .labelDrop = 4,
    .pairLabelDrop = 1,
    .fieldX = 138,
    .captionX = 220,
    .yesX = 137,
    .noGap = 61,
    .barWidth = 312,
    .startWithX = 210,
};

// Each y is a fixed number, so a row put in or taken out means moving all rows below it by hand.
// The first group shows the steps: bar at 0, field at 23, pair at 23 + 26 = 49, next bar at 72.
// Fields and pairs have no label here because boundSettings refuses one where a setting supplies
// it; bars are exempt and keep theirs. The names are the keys by which settings are found, so they
// must stay exactly as the settings spell them. The two boxes of a pair share one tag, by which
// each finds the other, and every pair here has its own.
constexpr Row EquipmentRows[] = {
    {.label = "Quad Damage", .name = "cbQuadDamage", .kind = Bar, .y = 0},
    {.name = "meQuadDamageTime", .kind = Field, .labelTip = "Time limit for quad damage (10-120 seconds)", .y = 23},
    {.name = "rbAutoUseQuadTrue", .partner = "rbAutoUseQuadFalse", .kind = Pair, .tip = "Automatically use quad damage.", .partnerTip = "Don't automatically use quad damage.", .tag = 70, .y = 49},

    {.label = "Invulnerability", .name = "cbInvulnerability", .kind = Bar, .tip = "Start with Invulnerability", .y = 72},
    {.name = "meInvulnerabilityTime", .kind = Field, .tip = "Time limit for invulnerability", .y = 95},
    {.name = "rbAutoInvulnerabilityTrue", .partner = "rbAutoInvulnerabilityFalse", .kind = Pair, .tip = "Automatically use Invulnerability", .partnerTip = "Don't automatically use Invulnerability", .tag = 80, .y = 121},

    {.label = "Silencer", .name = "cbSilencer", .kind = Bar, .tip = "Start with Silencer", .y = 144},
    {.name = "meSilencerShots", .kind = Field, .tip = "Max number of shots using silencer", .y = 167},

    {.label = "Rebreather", .name = "cbRebreather", .kind = Bar, .y = 193},
    {.name = "meRebreatherTime", .kind = Field, .y = 216},

    {.label = "Environment Suit", .name = "cbEnvironmentSuite", .kind = Bar, .tip = "Start with Environment Suit", .y = 242},
    {.name = "meEnvironmentSuitTime", .kind = Field, .tip = "Time limit for environment suit", .y = 265},

    {.label = "Power Screen", .name = "cbPowerScreen", .kind = Bar, .tip = "Start with Power Screen", .y = 292},

    {.label = "Power Shield", .name = "cbPowerShield", .kind = Bar, .tip = "Start with Power Shield", .y = 316},

    {.label = "Regenerate Invulnerable", .kind = Bar, .y = 340},
    {.name = "rbRegenInvulerabilityTrue", .partner = "rbRegenInvulerabilityFalse", .kind = Pair, .tip = "Allow invulnerability while regenerating", .partnerTip = "Disallow invulnerability while regenerating", .tag = 90, .y = 363},
    {.name = "meRegenInvulnerabilityTime", .kind = Field, .y = 389},
    {.label = "(allows the user to be invulnerable while regenerating.)", .kind = Note, .y = 418, .x = 8, .width = 255},
};

// All rows share one grid, so a change to one of its columns moves every field, pair and caption
// that takes its place from it.
constexpr Block EquipmentBlocks[] = {
    {.grid = &EquipmentGrid, .rows = EquipmentRows},
};

// The navigation strip refers to this page by the texts "TabSheetEquipment" and
// "ScrollBoxEquipment", so a new name must be entered there too. The scroll width of 312 repeats
// the grid's barWidth. The page id must be that of the rows' settings, or binding them throws.
constexpr PageTable Equipment{
    .page = PageId::Equipment,
    .name = "TabSheetEquipment",
    .header = "Panel23",
    .title = "Equipment Setup",
    .scroll = {.name = "ScrollBoxEquipment", .border = true, .width = 312, .height = 500},
    .blocks = EquipmentBlocks,
};

// Ammunition: labels end at 139, 4 px below their field's top; fields at 146,
// default captions at 228. "Start Ammo Quantity" 23 px below its bar, "Max
// Ammo Quantity" 24 px below that.
constexpr Grid AmmoGrid{
    .labelRight = 139,
    .labelDrop = 4,
    .fieldX = 146,
    .captionX = 228,
    .barWidth = 312,
};

// Each ammunition takes three rows: the bar, the start field 23 px below it and the maximum 24 px
// below that. Bullets, for example, stand at 0, 23 and 47. The bars are 72 px apart down to
// Grenades at 216 and 74 px apart from there on, at 290 and 364, so one common step would not
// reproduce the table. These bars have no name, hence no box and no setting. The field names must
// match the settings' spelling letter for letter, "meStartGranades" included.
constexpr Row AmmoRows[] = {
    {.label = "Bullets", .kind = Bar, .y = 0},
    {.name = "meStartBullets", .kind = Field, .tip = "Amount of ammo player begins round with", .y = 23},
    {.name = "meMaxBullets", .kind = Field, .tip = "Max ammo user can collect", .y = 47},

    {.label = "Shells", .kind = Bar, .y = 72},
    {.name = "meStartShells", .kind = Field, .tip = "Amount of ammo player begins round with", .y = 95},
    {.name = "meMaxShells", .kind = Field, .tip = "Max ammo user can collect", .y = 119},

    {.label = "Cells", .kind = Bar, .y = 144},
    {.name = "meStartCells", .kind = Field, .tip = "Amount of ammo player begins round with", .y = 167},
    {.name = "meMaxCells", .kind = Field, .tip = "Max ammo user can collect", .y = 191},

    {.label = "Grenades", .kind = Bar, .y = 216},
    {.name = "meStartGranades", .kind = Field, .tip = "Amount of ammo player begins round with", .y = 239},
    {.name = "meMaxGrenades", .kind = Field, .tip = "Max ammo user can collect", .y = 263},

    {.label = "Rockets", .kind = Bar, .y = 290},
    {.name = "meStartRockets", .kind = Field, .tip = "Amount of ammo player begins round with", .y = 313},
    {.name = "meMaxRockets", .kind = Field, .tip = "Max ammo user can collect", .y = 337},

    {.label = "Slugs", .kind = Bar, .y = 364},
    {.name = "meStartSlugs", .kind = Field, .tip = "Amount of ammo player begins round with", .y = 387},
    {.name = "meMaxSlugs", .kind = Field, .tip = "Max ammo user can collect", .y = 411},
};

// The grid sets no places for Yes and No boxes, which is enough as long as no row here is a Pair.
constexpr Block AmmoBlocks[] = {
    {.grid = &AmmoGrid, .rows = AmmoRows},
};

// As with the Equipment page, the strip knows this page and its scroll box by these names.
constexpr PageTable Ammo{
    .page = PageId::Ammo,
    .name = "TabSheetAmmo",
    .header = "Panel30",
    .title = "Ammo Setup",
    .scroll = {.name = "ScrollBoxAmmo", .border = true, .width = 312, .height = 450},
    .blocks = AmmoBlocks,
};

} // namespace

// The table is a constant that lasts as long as the program, so pageTables() can keep its address.
const PageTable &equipmentPage()
{
    return Equipment;
}

const PageTable &ammoPage()
{
    return Ammo;
}

} // namespace forge
