/*
 * Holds a fixed table that tells the keyboard tests which page comes where and which controls the
 * focus should visit on it. Nothing here touches the window: tests take the shared list, pick a
 * page by position or by name, and look up the live widgets from the names stored in it. The names
 * must therefore match the widgets' object names letter for letter, odd spellings included.
 */
#pragma once

#include <QList>
#include <QStringList>

namespace forge::test {

// The order in which the keyboard focus visits each page's controls, as the
// page tables give it. A choice group stands for its option buttons.
struct PageFocusOrder
{
    // Object name of the page, compared with the current page's name and with the navigation
    // entries. A name that matches no navigation entry fails the page check.
    const char *page;
    const char *icon; // the strip icon that shows the page
    // The first name is the control expected to have the focus when the page opens, so the list
    // must not be empty. Where it names a container, focus on a child of it counts too.
    QStringList order;
};

// Rows follow the strip from top to bottom, and PageKeysTest pairs them by index with its
// ArrowTops. With nine rows, one step up from row 0 gives (-1 % 9 + 9) % 9 = 8, the file settings
// page. A page added or moved here needs the same change there.
inline const QList<PageFocusOrder> &pageFocusOrders()
{
    // Static because callers keep references to the list and its rows after the call returns.
    static const QList<PageFocusOrder> orders{
        {"TabSheetIntro", "ImageMain", {"EditConfigDir", "BitBtnConfigLoc"}},
        {"TabSheetMOTD", "ImageMOTD", {"StringGridMOTD", "ButtonMOTDClear"}},
        {"TabSheetServerSettings", "ImageServerSettings",
         {"rbNameBanningYes", "rbNameBanningNo", "rbMatchFullNameYes", "rbMatchFullNameNo", "EditBanListDir",
          "DirectoryListBoxBanLoc", "DriveComboBox2", "mbClientLogYes", "mbClientLogNo", "EditClientLogDir",
          "BitBtnObitsLoc", "meClientRate", "rbKeepChaseScoreTrue", "rbKeepChaseScoreFalse"}},
        {"TabSheetWeaponSettings", "ImageWeaponSettings",
         {"cbFastChangeWeapon",
          "cbRocketLauncher", "cbRocketBan", "meRocketVelocity", "meRocketDamage", "meRocketRadiusDamage",
          "meRocketDamageRadius", "rbFastRocketYes", "rbFastRocketNo",
          "cbGrenadeLauncher", "cbGrenadeLauncherBan", "meGrenadeLaunchTimer", "meGranadeLaunchDist",
          "meGrenadeLaunchDamage", "meGrenadeLaunchDamageRadius",
          "cbGrenadeBan", "meGrenadeTimer", "meGrenadeDamage", "meGranadeDamageRadius", "meGrenadeMinSpeed",
          "meGrenadeMaxSpeed",
          "cbHyperBlaster", "cbBlasterBan", "meHyperBlasterDamage", "meBlasterSpeed", "meBlasterDamage",
          "cbShotgun", "cbShotgunBan", "meShotgunDamage", "meShotgunKick",
          "cbSuperShotGun", "cbSuperShotgunBan", "meSuperShotgunDamage", "meSuperShotgunKick",
          "cbMachineGun", "cbMachineGunBan", "meMachineGunDamage", "meMachineGunKick",
          "cbChainGun", "cbChainGunBan", "meChainGunDamage", "meChainGunKick",
          "cbRailGun", "cbRailGunBan", "meRailGunDamage", "meRailGunKick", "rbFastRailYes", "rbFastRailNo",
          "cbBFG", "cbBFGBan", "meBFGDamage", "meBFGDamageRadius", "meBFGSpeed"}},
        {"TabSheetEquipment", "ImageEquipment",
         {"cbQuadDamage", "meQuadDamageTime", "rbAutoUseQuadTrue", "rbAutoUseQuadFalse", "cbInvulnerability",
          "meInvulnerabilityTime", "rbAutoInvulnerabilityTrue", "rbAutoInvulnerabilityFalse", "cbSilencer",
          "meSilencerShots", "cbRebreather", "meRebreatherTime", "cbEnvironmentSuite", "meEnvironmentSuitTime",
          "cbPowerScreen", "cbPowerShield", "rbRegenInvulerabilityTrue", "rbRegenInvulerabilityFalse",
          "meRegenInvulnerabilityTime"}},
        {"TabSheetAmmo", "ImageAmmo",
         {"meStartBullets", "meMaxBullets", "meStartShells", "meMaxShells", "meStartCells", "meMaxCells",
          "meStartGranades", "meMaxGrenades", "meStartRockets", "meMaxRockets", "meStartSlugs", "meMaxSlugs"}},
        {"TabSheetMiscSettings", "ImageMiscSettings",
         {"rbGrappleTrue", "rbGrappleFalse", "meHookTime", "meHookSpeed", "meHookDamage", "mePullSpeed",
          "rbSolidSkyTrue", "rbSolidSkyFalse", "rbCloakGrappleTrue", "rbCloakGrappleFalse", "rbHookPathColor",
          "rbCloakingTrue", "rbCloakingFalse", "meCloakingDrain"}},
        {"TabSheetEnvironment", "ImageEnvironment",
         {"meFragLimit", "meTimeLimit", "meGravity", "rgScoreBoardStyle", "cbTimeHud", "cbRankHud", "cbPlayerHud",
          "meStartHealth", "meMaxHealth"}},
        {"TabSheetFileSettings", "ImageFileSettings",
         {"EditModelGenDir", "BitBtnModelGenLoc", "EditOrbitsDir", "BitBtnClientLogLoc", "EditHighScoreLoc",
          "DirectoryListBoxHighScoreDir", "DriveComboBoxHighScoreDir", "EditFragLogDir", "DirectoryListBoxFragLoc",
          "DriveComboBox1", "rbEnableQWStyleLoggingTrue", "rbEnableQWStyleLoggingFalse"}},
    };
    return orders;
}

} // namespace forge::test
