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

constexpr Row HeaderRows[] = {
    {.name = "cbFastChangeWeapon", .kind = Check, .caption = "Fast Change Weapons", .y = 9, .x = 168, .width = 139, .height = 17},
};

constexpr Row WeaponRows[] = {
    {.label = "Rocket", .name = "cbRocketLauncher", .partner = "cbRocketBan", .kind = Bar, .caption = "Start With", .tip = "Start with Rocket Launcher", .y = 0},
    {.label = "Rocket Velocity", .name = "meRocketVelocity", .kind = Numeric, .max = 4, .caption = "(default 650)", .tip = "Rocket Velocity.", .y = 26},
    {.label = "Damage", .name = "meRocketDamage", .kind = Numeric, .max = 4, .caption = "(default 100)", .tip = "Damage inflicted.", .y = 50},
    {.label = "Radius Damage", .name = "meRocketRadiusDamage", .kind = Numeric, .max = 4, .caption = "(default 120)", .tip = "Damage taken within blast radius.", .y = 74},
    {.label = "Damage Radius", .name = "meRocketDamageRadius", .kind = Numeric, .max = 4, .caption = "(default 120)", .tip = "Radius in which damage will be taken.", .y = 98},
    {.label = "Fast Rocket Fire", .name = "rbFastRocketYes", .partner = "rbFastRocketNo", .kind = Pair, .tip = "Increase fire rate.", .partnerTip = "Normal fire rate.", .tag = 50, .y = 122},

    {.label = "Grenade Launcher", .name = "cbGrenadeLauncher", .partner = "cbGrenadeLauncherBan", .kind = Bar, .caption = "Start With", .tip = "Start with Grenade Launcher", .y = 152},
    {.label = "Timer", .name = "meGrenadeLaunchTimer", .kind = Numeric, .max = 6, .caption = "(default 2.5)", .tip = "Time in seconds before the grenade detonates.", .y = 178, .startsEmpty = true},
    {.label = "Fire Distance", .name = "meGranadeLaunchDist", .kind = Numeric, .max = 5, .caption = "(default 600)", .tip = "Distance grenade will fire.", .y = 202},
    {.label = "Damage", .name = "meGrenadeLaunchDamage", .kind = Numeric, .max = 5, .caption = "(default 120)", .tip = "Damage inflicted.", .y = 226},
    {.label = "Damage Radius", .name = "meGrenadeLaunchDamageRadius", .kind = Numeric, .max = 5, .caption = "(default 40)", .tip = "Radius in which damage will be taken.", .y = 250},

    {.label = "Grenade", .partner = "cbGrenadeBan", .kind = Bar, .y = 283},
    {.label = "Timer", .name = "meGrenadeTimer", .kind = Numeric, .max = 6, .caption = "(default 3)", .tip = "Time in seconds before the grenade detonates.", .y = 309, .startsEmpty = true},
    {.label = "Damage", .name = "meGrenadeDamage", .kind = Numeric, .max = 5, .caption = "(default 125)", .tip = "Damage inflicted.", .y = 333},
    {.label = "Damage Radius", .name = "meGranadeDamageRadius", .kind = Numeric, .max = 5, .caption = "(default 40)", .tip = "Radius in which damage will be taken.", .y = 357},
    {.label = "Minimum Speed", .name = "meGrenadeMinSpeed", .kind = Numeric, .max = 5, .caption = "(default 400)", .y = 381},
    {.label = "Maximum Speed", .name = "meGrenadeMaxSpeed", .kind = Numeric, .max = 5, .caption = "(default 800)", .y = 405},

    {.label = "Blaster/Hyper Blaster", .name = "cbHyperBlaster", .partner = "cbBlasterBan", .kind = Bar, .caption = "Start With", .tip = "Start with Hyper Blaster", .y = 435},
    {.label = "Hyper Blaster Damage", .name = "meHyperBlasterDamage", .kind = Numeric, .max = 5, .caption = "(default 15)", .tip = "Damage inflicted.", .y = 461},
    {.label = "Speed", .name = "meBlasterSpeed", .kind = Numeric, .max = 5, .caption = "(default 1000)", .tip = "Speed of the blaster's shots.", .spoken = "Blaster Speed", .y = 485},
    {.label = "Blaster Damage", .name = "meBlasterDamage", .kind = Numeric, .max = 5, .caption = "(default 15)", .tip = "Damage inflicted.", .y = 509},

    {.label = "Shotgun", .name = "cbShotgun", .partner = "cbShotgunBan", .kind = Bar, .caption = "Start with", .tip = "Start with Shotgun", .y = 539},
    {.label = "Shotgun Damage", .name = "meShotgunDamage", .kind = Numeric, .max = 5, .caption = "(default 4)", .tip = "Damage inflicted.", .y = 565},
    {.label = "Shotgun Kick", .name = "meShotgunKick", .kind = Numeric, .max = 5, .caption = "(default 8)", .tip = "Amount of recoil.", .y = 589},

    {.label = "Super Shotgun", .name = "cbSuperShotGun", .partner = "cbSuperShotgunBan", .kind = Bar, .caption = "Start With", .tip = "Start with Super Shotgun", .y = 619},
    {.label = "Super Shotgun Damage", .name = "meSuperShotgunDamage", .kind = Numeric, .max = 5, .caption = "(default 6)", .tip = "Damage inflicted.", .y = 645},
    {.label = "Super Shotgun Kick", .name = "meSuperShotgunKick", .kind = Numeric, .max = 5, .caption = "(default 12)", .tip = "Amount of recoil.", .y = 669},

    {.label = "Machine Gun", .name = "cbMachineGun", .partner = "cbMachineGunBan", .kind = Bar, .caption = "Start With", .tip = "Start with Machine Gun", .y = 699},
    {.label = "Machine Gun Damage", .name = "meMachineGunDamage", .kind = Numeric, .max = 5, .caption = "(default 8)", .tip = "Damage inflicted.", .y = 725},
    {.label = "Machine Gun Kick", .name = "meMachineGunKick", .kind = Numeric, .max = 5, .caption = "(default 2)", .tip = "Amount of recoil.", .y = 749},

    {.label = "Chain Gun", .name = "cbChainGun", .partner = "cbChainGunBan", .kind = Bar, .caption = "Start With", .tip = "Start with Chain Gun", .y = 779},
    {.label = "Chain Gun Damage", .name = "meChainGunDamage", .kind = Numeric, .max = 5, .caption = "(default 6)", .tip = "Damage inflicted.", .y = 805},
    {.label = "Chain Gun Kick", .name = "meChainGunKick", .kind = Numeric, .max = 5, .caption = "(default 2)", .tip = "Amount of recoil.", .y = 829},

    {.label = "Rail Gun", .name = "cbRailGun", .partner = "cbRailGunBan", .kind = Bar, .caption = "Start With", .tip = "Start with Rail Gun", .y = 859},
    {.label = "Rail Gun Damage", .name = "meRailGunDamage", .kind = Numeric, .max = 5, .caption = "(default 100)", .tip = "Damage inflicted.", .y = 885},
    {.label = "Rail Gun Kick", .name = "meRailGunKick", .kind = Numeric, .max = 5, .caption = "(default 200)", .tip = "Amount of recoil.", .y = 909},
    {.label = "Fast Rail Gun", .name = "rbFastRailYes", .partner = "rbFastRailNo", .kind = Pair, .tag = 60, .y = 933},

    {.label = "BFG", .name = "cbBFG", .partner = "cbBFGBan", .kind = Bar, .caption = "Start With", .tip = "Start with BFG", .y = 960},
    {.label = "BFG Damage", .name = "meBFGDamage", .kind = Numeric, .max = 5, .caption = "(default 200)", .tip = "Damage inflicted.", .y = 984},
    {.label = "BFG Damage Radius", .name = "meBFGDamageRadius", .kind = Numeric, .max = 5, .caption = "(default 1000)", .tip = "Radius in which damage will be taken.", .y = 1008},
    {.label = "BFG Speed", .name = "meBFGSpeed", .kind = Numeric, .max = 5, .caption = "(default 400)", .tip = "Speed of the BFG's shots.", .y = 1031},
};

constexpr Block Blocks[] = {
    {.place = Place::Header, .grid = &Rows, .rows = HeaderRows},
    {.place = Place::Body, .grid = &Rows, .rows = WeaponRows},
};

constexpr PageTable Page{
    .name = "TabSheetWeaponSettings",
    .header = "Panel4",
    .title = "Weapon Settings",
    .scroll = {.name = "ScrollBoxWeapons", .border = false, .height = 1080},
    .blocks = Blocks,
};

} // namespace

const PageTable &weaponsPage()
{
    return Page;
}

} // namespace forge
