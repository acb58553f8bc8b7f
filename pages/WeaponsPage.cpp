// The Weapons page: ten groups of per-weapon settings under grey bars, each
// bar carrying the group's "Start With" and "Ban" boxes.

#include "pages/PageTable.h"

namespace forge {

namespace {

using enum Kind;

// Labels end at 125, fields at 135, default captions at 216; a pair's boxes
// share their label's top. Rows every 24 px, the first about 26 px below its
// bar, the next bar about 30 px below the group's last row; the last row ends
// 28 px above the end of the range.
constexpr Grid Rows{
    .labelRight = 125,
    .labelDrop = 4,
    .pairLabelDrop = 0,
    .fieldX = 135,
    .captionX = 216,
    .yesX = 135,
    .noGap = 63,
    .barWidth = 301,
    .startWithX = 150,
    .banX = 230,
};

// Kept apart from WeaponRows because the two arrays go to different places: in the body, a y of 9
// would put this box between the Rocket bar at 0 and the first field at 26. It gives its own x and
// width, and 168 + 139 = 307 stays inside the 317 px page that the tests use. No tip is set, and
// PagesTest expects none to show over it.
constexpr Row HeaderRows[] = {
    {.name = "cbFastChangeWeapon", .kind = Check, .y = 9, .x = 168, .width = 139, .height = 17},
};

// Each y is written out, so a row added in the middle means moving every later row and the height
// in Page. The Rocket group shows the spacing: bar at 0, fields at 26, 50, 74 and 98, pair at 122,
// next bar at 122 + 30 = 152. The Grenade bar has no name and so only a "Ban" box. Names are
// looked up as strings, so keep their spelling in step with the catalogue and tests. Pair tags 50
// and 60 must stay unique among all pages. The two rows with startsEmpty begin with no text, where
// other fields here begin with blanks.
constexpr Row WeaponRows[] = {
    {.label = "Rocket", .name = "cbRocketLauncher", .partner = "cbRocketBan", .kind = Bar, .tip = "Start with Rocket Launcher", .y = 0},
    {.name = "meRocketVelocity", .kind = Field, .tip = "Rocket Velocity.", .y = 26},
    {.name = "meRocketDamage", .kind = Field, .tip = "Damage inflicted.", .y = 50},
    {.name = "meRocketRadiusDamage", .kind = Field, .tip = "Damage taken within blast radius.", .y = 74},
    {.name = "meRocketDamageRadius", .kind = Field, .tip = "Radius in which damage will be taken.", .y = 98},
    {.name = "rbFastRocketYes", .partner = "rbFastRocketNo", .kind = Pair, .tip = "Increase fire rate.", .partnerTip = "Normal fire rate.", .tag = 50, .y = 122},

    {.label = "Grenade Launcher", .name = "cbGrenadeLauncher", .partner = "cbGrenadeLauncherBan", .kind = Bar, .tip = "Start with Grenade Launcher", .y = 152},
    {.name = "meGrenadeLaunchTimer", .kind = Field, .tip = "Time in seconds before the grenade detonates.", .y = 178, .startsEmpty = true},
    {.name = "meGranadeLaunchDist", .kind = Field, .tip = "Distance grenade will fire.", .y = 202},
    {.name = "meGrenadeLaunchDamage", .kind = Field, .tip = "Damage inflicted.", .y = 226},
    {.name = "meGrenadeLaunchDamageRadius", .kind = Field, .tip = "Radius in which damage will be taken.", .y = 250},

    {.label = "Grenade", .partner = "cbGrenadeBan", .kind = Bar, .y = 283},
    {.name = "meGrenadeTimer", .kind = Field, .tip = "Time in seconds before the grenade detonates.", .y = 309, .startsEmpty = true},
    {.name = "meGrenadeDamage", .kind = Field, .tip = "Damage inflicted.", .y = 333},
    {.name = "meGranadeDamageRadius", .kind = Field, .tip = "Radius in which damage will be taken.", .y = 357},
    {.name = "meGrenadeMinSpeed", .kind = Field, .y = 381},
    {.name = "meGrenadeMaxSpeed", .kind = Field, .y = 405},

    {.label = "Blaster/Hyper Blaster", .name = "cbHyperBlaster", .partner = "cbBlasterBan", .kind = Bar, .tip = "Start with Hyper Blaster", .y = 435},
    {.name = "meHyperBlasterDamage", .kind = Field, .tip = "Damage inflicted.", .y = 461},
    {.name = "meBlasterSpeed", .kind = Field, .tip = "Speed of the blaster's shots.", .spoken = "Blaster Speed", .y = 485},
    {.name = "meBlasterDamage", .kind = Field, .tip = "Damage inflicted.", .y = 509},

    {.label = "Shotgun", .name = "cbShotgun", .partner = "cbShotgunBan", .kind = Bar, .tip = "Start with Shotgun", .y = 539},
    {.name = "meShotgunDamage", .kind = Field, .tip = "Damage inflicted.", .y = 565},
    {.name = "meShotgunKick", .kind = Field, .tip = "Amount of recoil.", .y = 589},

    {.label = "Super Shotgun", .name = "cbSuperShotGun", .partner = "cbSuperShotgunBan", .kind = Bar, .tip = "Start with Super Shotgun", .y = 619},
    {.name = "meSuperShotgunDamage", .kind = Field, .tip = "Damage inflicted.", .y = 645},
    {.name = "meSuperShotgunKick", .kind = Field, .tip = "Amount of recoil.", .y = 669},

    {.label = "Machine Gun", .name = "cbMachineGun", .partner = "cbMachineGunBan", .kind = Bar, .tip = "Start with Machine Gun", .y = 699},
    {.name = "meMachineGunDamage", .kind = Field, .tip = "Damage inflicted.", .y = 725},
    {.name = "meMachineGunKick", .kind = Field, .tip = "Amount of recoil.", .y = 749},

    {.label = "Chain Gun", .name = "cbChainGun", .partner = "cbChainGunBan", .kind = Bar, .tip = "Start with Chain Gun", .y = 779},
    {.name = "meChainGunDamage", .kind = Field, .tip = "Damage inflicted.", .y = 805},
    {.name = "meChainGunKick", .kind = Field, .tip = "Amount of recoil.", .y = 829},

    {.label = "Rail Gun", .name = "cbRailGun", .partner = "cbRailGunBan", .kind = Bar, .tip = "Start with Rail Gun", .y = 859},
    {.name = "meRailGunDamage", .kind = Field, .tip = "Damage inflicted.", .y = 885},
    {.name = "meRailGunKick", .kind = Field, .tip = "Amount of recoil.", .y = 909},
    {.name = "rbFastRailYes", .partner = "rbFastRailNo", .kind = Pair, .tag = 60, .y = 933},

    {.label = "BFG", .name = "cbBFG", .partner = "cbBFGBan", .kind = Bar, .tip = "Start with BFG", .y = 960},
    {.name = "meBFGDamage", .kind = Field, .tip = "Damage inflicted.", .y = 984},
    {.name = "meBFGDamageRadius", .kind = Field, .tip = "Radius in which damage will be taken.", .y = 1008},
    {.name = "meBFGSpeed", .kind = Field, .tip = "Speed of the BFG's shots.", .y = 1031},
};

// Declared after the row arrays and before Page, since each constexpr table refers to the one
// above it. Those references must be constant expressions, so the arrays need static storage,
// which namespace scope gives them. Both blocks use the same grid, so a changed column in Rows
// moves the labels, fields and pairs of all ten groups together.
constexpr Block Blocks[] = {
    {.place = Place::Header, .grid = &Rows, .rows = HeaderRows},
    {.place = Place::Body, .grid = &Rows, .rows = WeaponRows},
};

// The height is not derived from the rows and must be kept in step by hand: the last row starts at
// 1031 and ends at 1052, and 28 px of space below it make 1080. One more row at the usual step
// would need 1104. Unlike the Server page, headerInside is not set here.
constexpr PageTable Page{
    .page = PageId::Weapons,
    .name = "TabSheetWeaponSettings",
    .header = "Panel4",
    .title = "Weapon Settings",
    .scroll = {.name = "ScrollBoxWeapons", .border = false, .height = 1080},
    .blocks = Blocks,
};

} // namespace

// The tables above are private to this source, so this is the way to reach them. The reference
// stays valid for the whole run, because Page and the arrays it refers to are static constants.
const PageTable &weaponsPage()
{
    return Page;
}

} // namespace forge
