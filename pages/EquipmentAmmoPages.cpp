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

constexpr Row EquipmentRows[] = {
    {.label = "Quad Damage", .name = "cbQuadDamage", .kind = Bar, .caption = "Start With", .y = 0},
    {.label = "Quad Damage Time", .name = "meQuadDamageTime", .kind = Numeric, .max = 4, .caption = "(default 30)", .labelTip = "Time limit for quad damage (10-120 seconds)", .y = 23},
    {.label = "Auto Quad Damage", .name = "rbAutoUseQuadTrue", .partner = "rbAutoUseQuadFalse", .kind = Pair, .tip = "Automatically use quad damage.", .partnerTip = "Don't automatically use quad damage.", .tag = 70, .y = 49},

    {.label = "Invulnerability", .name = "cbInvulnerability", .kind = Bar, .caption = "Start With", .tip = "Start with Invulnerability", .y = 72},
    {.label = "Invulnerability Time", .name = "meInvulnerabilityTime", .kind = Numeric, .max = 4, .caption = "(default 30)", .tip = "Time limit for invulnerability", .y = 95},
    {.label = "Auto Invulnerability", .name = "rbAutoInvulnerabilityTrue", .partner = "rbAutoInvulnerabilityFalse", .kind = Pair, .tip = "Automatically use Invulnerability", .partnerTip = "Don't automatically use Invulnerability", .tag = 80, .y = 121},

    {.label = "Silencer", .name = "cbSilencer", .kind = Bar, .caption = "Start With", .tip = "Start with Silencer", .y = 144},
    {.label = "Silencer Shots", .name = "meSilencerShots", .kind = Numeric, .max = 4, .caption = "(default 30)", .tip = "Max number of shots using silencer", .y = 167},

    {.label = "Rebreather", .name = "cbRebreather", .kind = Bar, .caption = "Start With", .y = 193},
    {.label = "Rebreather Time", .name = "meRebreatherTime", .kind = Numeric, .max = 4, .caption = "(default 30)", .y = 216},

    {.label = "Environment Suit", .name = "cbEnvironmentSuite", .kind = Bar, .caption = "Start With", .tip = "Start with Environment Suit", .y = 242},
    {.label = "Environment Suit Time", .name = "meEnvironmentSuitTime", .kind = Numeric, .max = 4, .caption = "(default 30)", .tip = "Time limit for environment suit", .y = 265},

    {.label = "Power Screen", .name = "cbPowerScreen", .kind = Bar, .caption = "Start With", .tip = "Start with Power Screen", .y = 292},

    {.label = "Power Shield", .name = "cbPowerShield", .kind = Bar, .caption = "Start With", .tip = "Start with Power Shield", .y = 316},

    {.label = "Regenerate Invulnerable", .kind = Bar, .y = 340},
    {.label = "Regenerate Invulnerable", .name = "rbRegenInvulerabilityTrue", .partner = "rbRegenInvulerabilityFalse", .kind = Pair, .tip = "Allow invulnerability while regenerating", .partnerTip = "Disallow invulnerability while regenerating", .tag = 90, .y = 363},
    {.label = "Invulnerability Time", .name = "meRegenInvulnerabilityTime", .kind = Numeric, .max = 4, .caption = "(default 3)", .y = 389},
    {.label = "(allows the user to be invulnerable while regenerating.)", .kind = Note, .y = 418, .x = 8, .width = 255},
};

constexpr Block EquipmentBlocks[] = {
    {.grid = &EquipmentGrid, .rows = EquipmentRows},
};

constexpr PageTable Equipment{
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

constexpr Row AmmoRows[] = {
    {.label = "Bullets", .kind = Bar, .y = 0},
    {.label = "Start Ammo Quantity", .name = "meStartBullets", .kind = Numeric, .max = 4, .caption = "(default 0)", .tip = "Amount of ammo player begins round with", .y = 23},
    {.label = "Max Ammo Quantity", .name = "meMaxBullets", .kind = Numeric, .max = 4, .caption = "(default 200)", .tip = "Max ammo user can collect", .y = 47},

    {.label = "Shells", .kind = Bar, .y = 72},
    {.label = "Start Ammo Quantity", .name = "meStartShells", .kind = Numeric, .max = 4, .caption = "(default 0)", .tip = "Amount of ammo player begins round with", .y = 95},
    {.label = "Max Ammo Quantity", .name = "meMaxShells", .kind = Numeric, .max = 4, .caption = "(default 100)", .tip = "Max ammo user can collect", .y = 119},

    {.label = "Cells", .kind = Bar, .y = 144},
    {.label = "Start Ammo Quantity", .name = "meStartCells", .kind = Numeric, .max = 4, .caption = "(default 0)", .tip = "Amount of ammo player begins round with", .y = 167},
    {.label = "Max Ammo Quantity", .name = "meMaxCells", .kind = Numeric, .max = 4, .caption = "(default 200)", .tip = "Max ammo user can collect", .y = 191},

    {.label = "Grenades", .kind = Bar, .y = 216},
    {.label = "Start Ammo Quantity", .name = "meStartGranades", .kind = Numeric, .max = 4, .caption = "(default 0)", .tip = "Amount of ammo player begins round with", .y = 239},
    {.label = "Max Ammo Quantity", .name = "meMaxGrenades", .kind = Numeric, .max = 4, .caption = "(default 50)", .tip = "Max ammo user can collect", .y = 263},

    {.label = "Rockets", .kind = Bar, .y = 290},
    {.label = "Start Ammo Quantity", .name = "meStartRockets", .kind = Numeric, .max = 4, .caption = "(default 0)", .tip = "Amount of ammo player begins round with", .y = 313},
    {.label = "Max Ammo Quantity", .name = "meMaxRockets", .kind = Numeric, .max = 4, .caption = "(default 50)", .tip = "Max ammo user can collect", .y = 337},

    {.label = "Slugs", .kind = Bar, .y = 364},
    {.label = "Start Ammo Quantity", .name = "meStartSlugs", .kind = Numeric, .max = 4, .caption = "(default 0)", .tip = "Amount of ammo player begins round with", .y = 387},
    {.label = "Max Ammo Quantity", .name = "meMaxSlugs", .kind = Numeric, .max = 4, .caption = "(default 50)", .tip = "Max ammo user can collect", .y = 411},
};

constexpr Block AmmoBlocks[] = {
    {.grid = &AmmoGrid, .rows = AmmoRows},
};

constexpr PageTable Ammo{
    .name = "TabSheetAmmo",
    .header = "Panel30",
    .title = "Ammo Setup",
    .scroll = {.name = "ScrollBoxAmmo", .border = true, .width = 312, .height = 450},
    .blocks = AmmoBlocks,
};

} // namespace

const PageTable &equipmentPage()
{
    return Equipment;
}

const PageTable &ammoPage()
{
    return Ammo;
}

} // namespace forge
