/*
 * Holds one fixed table that ties each setting, named by section and key, to the control, page and
 * label that present it, and finds rows by setting name or by control name. The table is static
 * and constant, so the spans and row pointers handed out stay valid for the whole run. The lookups
 * go through two hashes that are filled from the table on first use. Order matters in one place:
 * the message lines must come first, because catalogue() leaves them out by position, and a
 * compile-time check enforces this.
 */
#include "settings/Catalogue.h"

#include <QHash>
#include <array>

namespace forge {

namespace {

using enum ValueKind;
using enum PageId;

// Choices of the row Grapple.HookPathColor. That row is of kind Index, so inserting or moving a
// string shifts the position of those after it; a new one is best added at the end.
constexpr const char *HookPathColors[] = {
    "Red Blood Trail", "Red Particles (narrow)", "Red Particles (wide)", "Blue Particles",
    "Gold Trail",      "Yellow Particles",       "Black Particles",
};

// Choices of the row MISC.Scoreboard, also of kind Index, so the same care with the order applies.
constexpr const char *ScoreBoardStyles[] = {"Default", "Enhanced", "Spectator View/Split"};

// One control name shared by all message rows. It therefore cannot identify a single setting, and
// the number at the end of each row tells them apart instead.
constexpr const char *Grid = "StringGridMOTD";

// Section, key, control, partner, kind, page, label, typing limit, default,
// choices; a message line's row last.
// clang-format off
constexpr std::array<CatalogueRow, MotdLineCount + 110> Rows{{
    {"MOTD", "Line1", Grid, nullptr, Text, Motd, "Line 1", 0, nullptr, {}, 1},
    {"MOTD", "Line2", Grid, nullptr, Text, Motd, "Line 2", 0, nullptr, {}, 2},
    {"MOTD", "Line3", Grid, nullptr, Text, Motd, "Line 3", 0, nullptr, {}, 3},
    {"MOTD", "Line4", Grid, nullptr, Text, Motd, "Line 4", 0, nullptr, {}, 4},
    {"MOTD", "Line5", Grid, nullptr, Text, Motd, "Line 5", 0, nullptr, {}, 5},
    {"MOTD", "Line6", Grid, nullptr, Text, Motd, "Line 6", 0, nullptr, {}, 6},
    {"MOTD", "Line7", Grid, nullptr, Text, Motd, "Line 7", 0, nullptr, {}, 7},
    {"MOTD", "Line8", Grid, nullptr, Text, Motd, "Line 8", 0, nullptr, {}, 8},
    {"MOTD", "Line9", Grid, nullptr, Text, Motd, "Line 9", 0, nullptr, {}, 9},
    {"MOTD", "Line10", Grid, nullptr, Text, Motd, "Line 10", 0, nullptr, {}, 10},
    {"MOTD", "Line11", Grid, nullptr, Text, Motd, "Line 11", 0, nullptr, {}, 11},
    {"MOTD", "Line12", Grid, nullptr, Text, Motd, "Line 12", 0, nullptr, {}, 12},
    {"MOTD", "Line13", Grid, nullptr, Text, Motd, "Line 13", 0, nullptr, {}, 13},
    {"MOTD", "Line14", Grid, nullptr, Text, Motd, "Line 14", 0, nullptr, {}, 14},
    {"MOTD", "Line15", Grid, nullptr, Text, Motd, "Line 15", 0, nullptr, {}, 15},
    {"MOTD", "Line16", Grid, nullptr, Text, Motd, "Line 16", 0, nullptr, {}, 16},

    {"Grapple", "EnableHook", "rbGrappleTrue", "rbGrappleFalse", PairYesIf1, Misc, "Grappling Enabled"},
    // The hook's fields take numbers of up to four characters, as their
    // defaults (1900, 420) need.
    {"Grapple", "HookTime", "meHookTime", nullptr, Number, Misc, "Hook Time", 4, "4"},
    {"Grapple", "HookSpeed", "meHookSpeed", nullptr, Number, Misc, "Hook Speed", 4, "1900"},
    {"Grapple", "HookDamage", "meHookDamage", nullptr, Number, Misc, "Hook Damage", 4, "10"},
    {"Grapple", "PullSpeed", "mePullSpeed", nullptr, Number, Misc, "Pull Speed", 4, "420"},
    {"Grapple", "SkySolid", "rbSolidSkyTrue", "rbSolidSkyFalse", PairYesIf1, Misc, "Solid Sky"},
    {"Grapple", "CloakGrapple", "rbCloakGrappleTrue", "rbCloakGrappleFalse", PairYesIf1, Misc, "Cloak Grapple"},
    {"Grapple", "HookPathColor", "rbHookPathColor", nullptr, Index, Misc, " Hook Path Color ", 0, nullptr, HookPathColors},
    {"SERVOBITS", "ModelGenDir", "EditModelGenDir", nullptr, Path, File, "ModelGen.dat Location:"},
    {"SERVOBITS", "obitsDir", "EditOrbitsDir", nullptr, Path, File, "Obits Location:"},
    {"MISC", "Scoreboard", "rgScoreBoardStyle", nullptr, Index, Environment, " Score Board Style ", 0, nullptr, ScoreBoardStyles},
    {"MISC", "TimeHud", "cbTimeHud", nullptr, FlagOnUnless0, Environment, "Time Hud"},
    {"MISC", "RankHud", "cbRankHud", nullptr, FlagOnUnless0, Environment, "Rank Hud"},
    {"MISC", "PlayerHud", "cbPlayerHud", nullptr, FlagOnUnless0, Environment, "Player Hud"},
    {"MISC", "NameBanning", "rbNameBanningYes", "rbNameBanningNo", PairYesUnless0, Server, "Name Banning"},
    {"MISC", "MatchFullName", "rbMatchFullNameYes", "rbMatchFullNameNo", PairYesUnless0, Server, "Match Full Name"},
    {"MISC", "BanDirectory", "EditBanListDir", nullptr, Path, Server, "Ban List Location:"},
    {"MISC", "ClientLog", "mbClientLogYes", "mbClientLogNo", PairYesUnless0, Server, "Client Log"},
    {"MISC", "ClientLogFile", "EditClientLogDir", nullptr, Path, Server, "Client Log Location:"},
    {"MISC", "Cloaking", "rbCloakingTrue", "rbCloakingFalse", PairYesIf1, Misc, "Cloaking"},
    {"MISC", "CloakingDrain", "meCloakingDrain", nullptr, Number, Misc, "Cloaking Drain", 2, "4"},
    {"MISC", "MaxClientRate", "meClientRate", nullptr, Number, Server, "Max. Client Rate", 5, "25000"},
    {"MISC", "ChaseKeepScore", "rbKeepChaseScoreTrue", "rbKeepChaseScoreFalse", PairYesIf1, Server, "Retain score after chase cam"},
    {"MISC", "FastChangeWeapon", "cbFastChangeWeapon", nullptr, FlagOnUnless0, Weapons, "Fast Change Weapons"},
    {"MISC", "HighScoreDir", "EditHighScoreLoc", nullptr, Path, File, "High Score Directory"},
    {"Rocket", "DamageRadius", "meRocketDamageRadius", nullptr, Number, Weapons, "Damage Radius", 4, "120"},
    {"Rocket", "RadiusDamage", "meRocketRadiusDamage", nullptr, Number, Weapons, "Radius Damage", 4, "120"},
    {"Rocket", "Damage", "meRocketDamage", nullptr, Number, Weapons, "Damage", 4, "100"},
    {"Rocket", "RocketVelocity", "meRocketVelocity", nullptr, Number, Weapons, "Rocket Velocity", 4, "650"},
    {"Rocket", "FastRocketFire", "rbFastRocketYes", "rbFastRocketNo", PairYesIf1, Weapons, "Fast Rocket Fire"},
    {"GrenadeLauncher", "Timer", "meGrenadeLaunchTimer", nullptr, Number, Weapons, "Timer", 6, "2.5"},
    {"GrenadeLauncher", "FireDistance", "meGranadeLaunchDist", nullptr, Number, Weapons, "Fire Distance", 5, "600"},
    {"GrenadeLauncher", "Damage", "meGrenadeLaunchDamage", nullptr, Number, Weapons, "Damage", 5, "120"},
    {"GrenadeLauncher", "Radius", "meGrenadeLaunchDamageRadius", nullptr, Number, Weapons, "Damage Radius", 5, "40"},
    {"Grenade", "Timer", "meGrenadeTimer", nullptr, Number, Weapons, "Timer", 6, "3"},
    {"Grenade", "Damage", "meGrenadeDamage", nullptr, Number, Weapons, "Damage", 5, "125"},
    {"Grenade", "Radius", "meGranadeDamageRadius", nullptr, Number, Weapons, "Damage Radius", 5, "40"},
    {"Grenade", "MinSpeed", "meGrenadeMinSpeed", nullptr, Number, Weapons, "Minimum Speed", 5, "400"},
    {"Grenade", "MaxSpeed", "meGrenadeMaxSpeed", nullptr, Number, Weapons, "Maximum Speed", 5, "800"},
    {"Blaster", "HyperBlasterDamage", "meHyperBlasterDamage", nullptr, Number, Weapons, "Hyper Blaster Damage", 5, "15"},
    {"Blaster", "BlasterDamage", "meBlasterDamage", nullptr, Number, Weapons, "Blaster Damage", 5, "15"},
    {"Blaster", "ProjectileSpeed", "meBlasterSpeed", nullptr, Number, Weapons, "Speed", 5, "1000"},
    {"Guns", "ShotgunDamage", "meShotgunDamage", nullptr, Number, Weapons, "Shotgun Damage", 5, "4"},
    {"Guns", "ShotgunKick", "meShotgunKick", nullptr, Number, Weapons, "Shotgun Kick", 5, "8"},
    {"Guns", "SuperShotgunDamage", "meSuperShotgunDamage", nullptr, Number, Weapons, "Super Shotgun Damage", 5, "6"},
    {"Guns", "SuperShotgunKick", "meSuperShotgunKick", nullptr, Number, Weapons, "Super Shotgun Kick", 5, "12"},
    {"Guns", "MachineGunDamage", "meMachineGunDamage", nullptr, Number, Weapons, "Machine Gun Damage", 5, "8"},
    {"Guns", "MachineGunKick", "meMachineGunKick", nullptr, Number, Weapons, "Machine Gun Kick", 5, "2"},
    {"Guns", "ChainGunDamage", "meChainGunDamage", nullptr, Number, Weapons, "Chain Gun Damage", 5, "6"},
    {"Guns", "ChainGunKick", "meChainGunKick", nullptr, Number, Weapons, "Chain Gun Kick", 5, "2"},
    {"Guns", "RailGunDamage", "meRailGunDamage", nullptr, Number, Weapons, "Rail Gun Damage", 5, "100"},
    {"Guns", "RailGunKick", "meRailGunKick", nullptr, Number, Weapons, "Rail Gun Kick", 5, "200"},
    {"Guns", "BFGDamage", "meBFGDamage", nullptr, Number, Weapons, "BFG Damage", 5, "200"},
    {"Guns", "BFGDamageRadius", "meBFGDamageRadius", nullptr, Number, Weapons, "BFG Damage Radius", 5, "1000"},
    {"Guns", "BFGProjectileSpeed", "meBFGSpeed", nullptr, Number, Weapons, "BFG Speed", 5, "400"},
    {"Guns", "FastRailFire", "rbFastRailYes", "rbFastRailNo", PairYesIf1, Weapons, "Fast Rail Gun"},
    {"BanWeapons", "BanRocket", "cbRocketBan", nullptr, FlagOnIf1, Weapons, "Ban"},
    {"BanWeapons", "BanGrenadeLauncher", "cbGrenadeLauncherBan", nullptr, FlagOnIf1, Weapons, "Ban"},
    {"BanWeapons", "BanGrenade", "cbGrenadeBan", nullptr, FlagOnIf1, Weapons, "Ban"},
    {"BanWeapons", "BanBlaster", "cbBlasterBan", nullptr, FlagOnIf1, Weapons, "Ban"},
    {"BanWeapons", "BanShotgun", "cbShotgunBan", nullptr, FlagOnIf1, Weapons, "Ban"},
    {"BanWeapons", "BanSuperShotgun", "cbSuperShotgunBan", nullptr, FlagOnIf1, Weapons, "Ban"},
    {"BanWeapons", "BanMachineGun", "cbMachineGunBan", nullptr, FlagOnIf1, Weapons, "Ban"},
    {"BanWeapons", "BanChainGun", "cbChainGunBan", nullptr, FlagOnIf1, Weapons, "Ban"},
    {"BanWeapons", "BanRailGun", "cbRailGunBan", nullptr, FlagOnIf1, Weapons, "Ban"},
    {"BanWeapons", "BanBFG", "cbBFGBan", nullptr, FlagOnIf1, Weapons, "Ban"},
    {"LogOptions", "Dir", "EditFragLogDir", nullptr, Path, File, "Frag Logging Directory:"},
    {"LogOptions", "QWStyleLogging", "rbEnableQWStyleLoggingTrue", "rbEnableQWStyleLoggingFalse", PairYesIf1, File, "Quake World Style Logging"},
    {"StartWeapons", "Shotgun", "cbShotgun", nullptr, FlagOnIf1, Weapons, "Start with"},
    {"StartWeapons", "SuperShotGun", "cbSuperShotGun", nullptr, FlagOnIf1, Weapons, "Start With"},
    {"StartWeapons", "MachineGun", "cbMachineGun", nullptr, FlagOnIf1, Weapons, "Start With"},
    {"StartWeapons", "ChainGun", "cbChainGun", nullptr, FlagOnIf1, Weapons, "Start With"},
    {"StartWeapons", "GrenadeLauncher", "cbGrenadeLauncher", nullptr, FlagOnIf1, Weapons, "Start With"},
    {"StartWeapons", "RocketLauncher", "cbRocketLauncher", nullptr, FlagOnIf1, Weapons, "Start With"},
    {"StartWeapons", "HyperBlaster", "cbHyperBlaster", nullptr, FlagOnIf1, Weapons, "Start With"},
    {"StartWeapons", "RailGun", "cbRailGun", nullptr, FlagOnIf1, Weapons, "Start With"},
    {"StartWeapons", "BFG10K", "cbBFG", nullptr, FlagOnIf1, Weapons, "Start With"},
    {"StartItems", "QuadDamageTime", "meQuadDamageTime", nullptr, Number, Equipment, "Quad Damage Time", 4, "30"},
    {"StartItems", "QuadDamage", "cbQuadDamage", nullptr, FlagOnIf1, Equipment, "Start With"},
    {"StartItems", "AutoUseQuad", "rbAutoUseQuadTrue", "rbAutoUseQuadFalse", PairYesUnless0, Equipment, "Auto Quad Damage"},
    {"StartItems", "InvulnerabilityTime", "meInvulnerabilityTime", nullptr, Number, Equipment, "Invulnerability Time", 4, "30"},
    {"StartItems", "Invulnerability", "cbInvulnerability", nullptr, FlagOnIf1, Equipment, "Start With"},
    {"StartItems", "AutoUseInvulnerability", "rbAutoInvulnerabilityTrue", "rbAutoInvulnerabilityFalse", PairYesUnless0, Equipment, "Auto Invulnerability"},
    {"StartItems", "Silencer", "cbSilencer", nullptr, FlagOnIf1, Equipment, "Start With"},
    {"StartItems", "SilencerShots", "meSilencerShots", nullptr, Number, Equipment, "Silencer Shots", 4, "30"},
    {"StartItems", "Rebreather", "cbRebreather", nullptr, FlagOnIf1, Equipment, "Start With"},
    {"StartItems", "RebreatherTime", "meRebreatherTime", nullptr, Number, Equipment, "Rebreather Time", 4, "30"},
    {"StartItems", "EnvironmentSuitTime", "meEnvironmentSuitTime", nullptr, Number, Equipment, "Environment Suit Time", 4, "30"},
    {"StartItems", "EnvironmentSuite", "cbEnvironmentSuite", nullptr, FlagOnIf1, Equipment, "Start With"},
    {"StartItems", "PowerScreen", "cbPowerScreen", nullptr, FlagOnIf1, Equipment, "Start With"},
    {"StartItems", "PowerShield", "cbPowerShield", nullptr, FlagOnIf1, Equipment, "Start With"},
    {"StartItems", "RegenInvulnerabilityTime", "meRegenInvulnerabilityTime", nullptr, Number, Equipment, "Invulnerability Time", 4, "3"},
    {"StartItems", "RegenInvulnerability", "rbRegenInvulerabilityTrue", "rbRegenInvulerabilityFalse", PairYesUnless0, Equipment, "Regenerate Invulnerable"},
    {"StartAmmo", "Bullets", "meStartBullets", nullptr, Number, Ammo, "Start Ammo Quantity", 4, "0"},
    {"StartAmmo", "Shells", "meStartShells", nullptr, Number, Ammo, "Start Ammo Quantity", 4, "0"},
    {"StartAmmo", "Cells", "meStartCells", nullptr, Number, Ammo, "Start Ammo Quantity", 4, "0"},
    {"StartAmmo", "Grenades", "meStartGranades", nullptr, Number, Ammo, "Start Ammo Quantity", 4, "0"},
    {"StartAmmo", "Rockets", "meStartRockets", nullptr, Number, Ammo, "Start Ammo Quantity", 4, "0"},
    {"StartAmmo", "Slugs", "meStartSlugs", nullptr, Number, Ammo, "Start Ammo Quantity", 4, "0"},
    {"MaxAmmo", "Bullets", "meMaxBullets", nullptr, Number, Ammo, "Max Ammo Quantity", 4, "200"},
    {"MaxAmmo", "Shells", "meMaxShells", nullptr, Number, Ammo, "Max Ammo Quantity", 4, "100"},
    {"MaxAmmo", "Cells", "meMaxCells", nullptr, Number, Ammo, "Max Ammo Quantity", 4, "200"},
    {"MaxAmmo", "Grenades", "meMaxGrenades", nullptr, Number, Ammo, "Max Ammo Quantity", 4, "50"},
    {"MaxAmmo", "Rockets", "meMaxRockets", nullptr, Number, Ammo, "Max Ammo Quantity", 4, "50"},
    {"MaxAmmo", "Slugs", "meMaxSlugs", nullptr, Number, Ammo, "Max Ammo Quantity", 4, "50"},
    {"Health", "MaxHealth", "meMaxHealth", nullptr, Number, Environment, "Maximum Health", 4, "100"},
    {"Health", "StartHealth", "meStartHealth", nullptr, Number, Environment, "Starting Health", 4, "100"},
    {"LevelChange", "GlobalGravity", "meGravity", nullptr, Number, Environment, "Global Gravity", 4, "800"},
    {"LevelChange", "GlobalTimeLimit", "meTimeLimit", nullptr, Number, Environment, "Global Time Limit", 4, "30"},
    {"LevelChange", "GlobalFragLimit", "meFragLimit", nullptr, Number, Environment, "Global Frag Limit", 4, "0"},
}};
// clang-format on

// The message lines come first, each on its own row of the grid.
constexpr bool linesComeFirst()
{
    for (int i = 0; i < int(Rows.size()); ++i) {
        if (Rows[size_t(i)].line != (i < MotdLineCount ? i + 1 : 0))
            return false;
    }
    return true;
}
// Breaks the build when the order is wrong. The check looks at line numbers only: the array size
// is MotdLineCount plus a fixed number, which has to be changed with each row added or removed.
// Too many rows do not compile, but too few would leave blank rows at the end, and those pass here
// because their line is 0.
static_assert(linesComeFirst());

// Two indexes over the same table. They store pointers to its rows, not copies, so a row found by
// name and the same row found by control have the same address.
struct Lookup
{
    Lookup()
    {
        // The loop variable has to be a reference, because its address is stored; with a copy, the
        // hashes would be left with pointers to a variable that is gone.
        for (const CatalogueRow &row : Rows) {
            // Message lines are included here, for example as motd.line1. Inserting a name again
            // replaces the earlier row, so two rows must not have names that differ only in letter
            // case.
            byName.insert(settingName(row).toLower(), &row);
            // The message lines stay out of this index. They share one control name, so each
            // insert would replace the one before and the grid would seem to belong to Line16
            // alone.
            if (!row.line) {
                // Both buttons of a pair lead to the same row: rbGrappleTrue and rbGrappleFalse
                // each give Grapple.EnableHook. The caller can compare the name it asked for with
                // control and partner to learn which of the two it has.
                byControl.insert(QString::fromLatin1(row.control), &row);
                if (row.partner)
                    byControl.insert(QString::fromLatin1(row.partner), &row);
            }
        }
    }

    QHash<QString, const CatalogueRow *> byName; // lower-case "section.key"
    // Control names in their exact spelling, partners included and the message grid left out.
    QHash<QString, const CatalogueRow *> byControl;
};

const Lookup &lookup()
{
    // Built by the first call, and the language guarantees that this happens once even if several
    // threads call together. Afterwards the hashes are only read. Building it here also means that
    // no work is done at program start.
    static const Lookup l;
    return l;
}

} // namespace

std::span<const CatalogueRow> settingRows()
{
    // The span refers to the table itself, message lines included, so callers may keep it or take
    // the address of a row.
    return Rows;
}

std::span<const CatalogueRow> catalogue()
{
    // Drops the message lines from the front, which is right only while they fill the first
    // MotdLineCount places. An index into this span is therefore smaller by that number than the
    // index of the same row in settingRows(): Grapple.EnableHook is 0 here and 16 there.
    return settingRows().subspan(MotdLineCount);
}

const CatalogueRow *findRow(QStringView name)
{
    // The name is brought to the form used as the hash key, so " rocket.DAMAGE " finds
    // Rocket.Damage. Only blanks at the two ends are removed; a blank next to the dot makes the
    // lookup fail. An unknown name gives a null pointer, because value() returns a default-made
    // pointer, and callers have to check for it.
    return lookup().byName.value(name.trimmed().toString().toLower());
}

// Gives null for an unknown name and also for the message grid, whose rows have to be found by
// setting name, such as MOTD.Line3.
const CatalogueRow *rowOfControl(QStringView control)
{
    // Nothing is trimmed or changed to lower case, unlike in findRow, so the name must match the
    // table letter for letter, as in meGranadeLaunchDist.
    return lookup().byControl.value(control.toString());
}

// Joins section and key with a dot in the table's own spelling, as in MaxAmmo.Shells. The section
// is needed because keys repeat: Shells is also a key of StartAmmo. The index by name is built
// from this result, so changing the separator would change the names that findRow accepts.
QString settingName(const CatalogueRow &row)
{
    return QString::fromLatin1(row.section) + QLatin1Char('.') + QString::fromLatin1(row.key);
}

// True for the kinds shown by two buttons, which in the table are exactly the rows that name a
// partner. The flag kinds have a single control and give false. A row given one of these kinds
// should therefore name both controls.
bool isPair(ValueKind kind)
{
    return kind == ValueKind::PairYesIf1 || kind == ValueKind::PairYesUnless0;
}

bool isField(ValueKind kind)
{
    // The kinds are listed one by one, so flags, pairs and Index give false. A kind added later
    // would also give false, here and in isPair, until it is entered, and nothing in the build
    // points that out.
    return kind == ValueKind::Text || kind == ValueKind::Number || kind == ValueKind::Path;
}

} // namespace forge
