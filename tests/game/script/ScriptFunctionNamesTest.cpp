// The names scripts call the game by: every family's complete list, each registered name a
// function of the script state, and no registered name outside the lists.
#include "ScriptFixture.h"

#include "game/script/ScriptBridge.h"

#include <set>
#include <string>
#include <vector>

namespace {

// Compares a hand-written list of script function names with two other sources: the globals in the
// Lua state and the tables returned by the bridge's getter functions. The list is the shared
// reference, grouped into families with an expected size each. One test checks the list itself for
// size and duplicates, the next checks it against the state and the tables in both directions, and
// the last checks the tables against one another. The middle test needs the fixture's Lua state,
// while the other two read only static data. A new script function therefore has to be added to
// the list as well as to a table.
struct SFamily
{
    // Used only in failure messages, to show which family a mismatch belongs to.
    const char* title;
    // Written by hand rather than taken from names, so that a name dropped or added by accident
    // shows up as a difference between the two.
    int count;
    // The family registers its functions; the others register them with their own work
    // (and set this when they do).
    bool registered;
    // Raw pointers are enough because the entries are string literals, which live as long as the
    // program.
    std::vector<const char*> names;
};

// Adding or removing a name means changing that family's count and the total of 274 in the first
// test: 37 + 46 + 46 + 10 + 38 + 37 + 60 = 274. Spelling and case must match the registered name
// exactly, since Lua looks globals up by their exact text.
const SFamily Families[] = {
    {"control flow, level state and environment", 37, true,
     {"Wait", "WaitForEvent", "WaitForEnemiesDead", "WaitForMultipleEvents", "SendEvent",
      "SetState", "EndLevel", "StartEndLevelEffect", "SaveGame", "LoadLevelSections",
      "SetLevelObjective", "StartTimer", "StartBulletTime", "StartFadeIn", "StartFadeOut",
      "StopPostEffects", "GetTextFromStringName", "AchievementDoneByTitle",
      "AchievementFailByTitle", "SetSkybox", "SetFogColor", "SetFogDistance", "ResetFog",
      "SetLODLevelDist", "SetZFar", "SetZNear", "SetTerrainType", "EnablePortal",
      "DisablePortal", "SetSensitivity", "ResetSensitivity", "SetControlSensitivity",
      "GetControlSensitivity", "GetNoEnemies", "GetNoOldAliens", "GetNoTurrets",
      "IsLowDevice"}},
    {"objects, doors, vehicles, AI and bosses", 46, true,
     {"Enable", "ShowObject", "Disable", "HideObject", "EnableAI", "EnableInteract",
      "SetInvulnerable", "GiveUp", "IsDead", "IsParalyzed", "GetHealth", "GetHealthMC",
      "GiveDamage", "GiveDamageMC", "GiveSplashDamage", "SpawnObject",
      "ObjectLinkToObjectNode", "ResetTriggerRunCount", "EnableWaypoint", "DisableWaypoint",
      "EnablePath", "OpenDoor", "CloseDoor", "LockDoor", "UnlockDoor", "OpenAllDoors",
      "CloseAllDoors", "LockAllDoors", "UnlockAllDoors", "LockElevator", "UnlockElevator",
      "SetGroupObjective", "AddGroupObjective", "FireCannon", "AlienBossSetHealth",
      "AlienBossSetGOTO", "AlienBossSetRandomJUMPTO", "AlienBossTeleportTO",
      "AlienBossSetState", "AlienBossEnableAI", "AlienBossSetInvulnerable", "StopCar",
      "SetCarSpeed", "SetCarStartingSpeed", "SetCarAcceleration", "SetCarBrakeSpeed"}},
    {"player, weapons, camera, cinematics, tutorials and effects", 46, true,
     {"SwitchToPlayerBike", "SwitchToPlayerOnFoot", "SwitchToCar", "SwitchToMachineGun",
      "SwitchToPlayerControlledFly", "SwitchToMech", "PlayerMoveToSpawnpoint",
      "TeleportPlayerToZone", "PlayerLookTo", "PlayerBikeMoveTo", "SetBikeRoad",
      "EnableSafeJump", "EnterUnderwater", "ExitUnderwater", "UnlockWeapon", "UseWeapon",
      "UnlockSpecialPower", "UseSpecialPower", "GiveAmmo", "CameraShake", "SetFOV",
      "ResetFOV", "CameraLookToWaypoint", "CameraSwitchToPlayer", "ResetPlayerCamera",
      "PlayCameraAnim", "StartCinematic", "EndCinematic", "StartCinematicObject",
      "EndCinematicObject", "StartTutorial", "StartRotateTutorial", "StartMoveTutorial",
      "StartJumpTutorial", "StartShootTutorial", "StartReloadTutorial",
      "StartChangeWeaponTutorial", "StartShieldTutorial", "StartGrenadeTutorial",
      "StartParalyzeTutorial", "StopTutorial", "EndTutorial", "StartEffect",
      "PlayEffectOnObject", "StartHudEffect", "StopHudEffect"}},
    {"messages, sounds and music", 10, true,
     {"ShowMessage", "ShowMessage2", "ShowMessageEx", "ShowStatusMessage", "StartSound",
      "StartSoundAtWaypoint", "StopSound", "StartMusic", "StopMusic",
      "SetInteractiveMusicState"}},
    {"menu screens, objects and widgets", 38, true,
     {"Menu_GoToMenu", "Menu_ChangeMenu", "Menu_GoToMenu2d", "Menu_PushMenu", "Menu_Reset",
      "Menu_Exit", "Menu_UpdateCurrentState", "Menu_SendStateEvent",
      "Menu_SetGoToMenuEventPending", "Menu_GetVisitedScreensCount",
      "Menu_RefreshVisibleScreensTextures", "Menu_EnableMenuObject",
      "Menu_DisableMenuObject", "Menu_ShowMenuObject", "Menu_HideMenuObject",
      "Menu_IsObjectVisible", "Menu_Show3dObject", "Menu_Hide3dObject", "Menu_DestroyObject",
      "Menu_ConstructButton", "Menu_SendEvent", "Menu_SetSwitchOnOffState",
      "Menu_IsSwitchOn", "Menu_SliderSetValue", "Menu_SliderGetValue",
      "Menu_MultiOptionSetValue", "Menu_MultiOptionGetValue", "Menu_GetButtonStringIdx",
      "Menu_RefreshControlScheme", "Menu_NextControlScheme", "Menu_PrevControlScheme",
      "Menu_RefreshPlayMoreGamesLanguage", "Menu_ActivateCheats", "Menu_IsCheatEnabled",
      "Menu_hasPlayMoreGames", "Menu_isKoreanOnlyBuild", "Menu_Is1024x768Res",
      "Menu_DoesSupportPlaylist"}},
    {"menu settings, levels and language", 37, true,
     {"Menu_CanContinueLevel", "Menu_SetDifficulty", "Menu_SetLevel", "Menu_StartLevel",
      "Menu_GetLevel", "Menu_GetLevelSprite", "Menu_GetLevelsCount",
      "Menu_GetUnlockedLevelsCount", "Menu_GetLevelStringId", "Menu_IsLevelLocked",
      "Menu_IsHardDiffUnlocked", "Menu_LoadLevelFromSave", "Menu_CanUseGyro",
      "Menu_IsUsingGyro", "Menu_SetUseGyro", "Menu_IsAutoLeveling", "Menu_SetAutoLeveling",
      "Menu_GetAimAssist", "Menu_SetAimAssist", "Menu_IsOrientation90",
      "Menu_IsOrientation270", "Menu_SetOrientation", "Menu_IsCompass", "Menu_SetCompass",
      "Menu_IsLeftHanded", "Menu_SetLeftHanded", "Menu_IsInvertY", "Menu_SetInvertY",
      "Menu_SaveSettings", "Menu_ChangeLanguage", "Menu_IsCurrentLanguageAsian",
      "Menu_SetMasterVolume", "Menu_GetMasterVolume", "Menu_SetSfxVolume",
      "Menu_GetSfxVolume", "Menu_SetMusicVolume", "Menu_GetMusicVolume"}},
    {"menu multiplayer and online state", 60, true,
     {"Menu_IsWLanEnabled", "Menu_IsInternetAvailable", "Menu_BTAvailable",
      "Menu_hasLocalMP", "Menu_IsLocalMP", "Menu_IsUsernameNull", "Menu_IsPasswordNull",
      "Menu_IsAutoLogin", "Menu_IsMPLoginRememberMe", "Menu_SetMPLoginRememberMe",
      "Menu_SetMPLoginUserName", "Menu_SetMPLoginUserPassword", "Menu_LoadProfile",
      "Menu_GetMPUserName", "Menu_GetMPXP", "Menu_GetMPKills", "Menu_GetMPDeaths",
      "Menu_GetMPMatches", "Menu_GetMPEvolveCount", "Menu_MPEvolve", "Menu_GetMPLevelByXP",
      "Menu_GetMPXPForNextLevel", "Menu_GetMaxXP", "Menu_CalculateXPBar",
      "Menu_GetMPRankLevelStringId", "Menu_GetMPRankLevelAnimIdxOffset", "Menu_SetBtGame",
      "Menu_IsBtGame", "Menu_SetOnlineGame", "Menu_IsOnlineGame", "Menu_SetLocalGame",
      "Menu_IsLocalGame", "Menu_SetServer", "Menu_IsServer", "Menu_SetClient",
      "Menu_IsClient", "Menu_SetVesk1Achievement", "Menu_IsVesk1Achievement",
      "Menu_GetMPLevelSprite", "Menu_GetMPLevelsCount", "Menu_GetMPLevelStringId",
      "Menu_SetMPLevel", "Menu_GetMPLevel", "Menu_SetMPGameMode", "Menu_SetMPTimeLimit",
      "Menu_SetMPFragLimit", "Menu_SetMPMaxPlayers", "Menu_UptateMPTimeLimitFromObject",
      "Menu_UptateMPScoreLimitFromObject", "Menu_UptateMPMaxPlayersFromObject",
      "Menu_MPResetLevelSelectionDefaultsForCurrentGameMode", "Menu_ApplyFilters",
      "Menu_SetMPRageMode", "Menu_GetMPRageMode", "Menu_SetMPAimAssist",
      "Menu_GetMPAimAssist", "Menu_SetMPFriendlyFire", "Menu_GetMPFriendlyFire",
      "Menu_SetMPWeaponsStay", "Menu_GetMPWeaponsStay"}},
};

} // namespace

// Plain TEST, because nothing here touches the Lua state.
TEST(ScriptFunctionNames, TheListsHold274DistinctNames)
{
    // Holds std::string so that names compare by content; a set of const char* would compare
    // addresses and could miss a repeated name. It is shared by all families, so a name listed in
    // two of them is caught too.
    std::set<std::string> seen;
    int total = 0;
    for (const SFamily& family : Families) {
        // The check per family catches what the total cannot: a name moved from a family of 37 to
        // one of 46 still gives 274, but both families then fail, with 36 and 47.
        EXPECT_EQ(family.count, int(family.names.size())) << family.title;
        // Adds up list sizes, duplicates included, so 273 different names with one repeated still
        // reach 274; it is the insert check below that reports the repeat.
        total += int(family.names.size());
        for (const char* name : family.names)
            EXPECT_TRUE(seen.insert(name).second) << name << " listed twice";
    }
    EXPECT_EQ(274, total);
}

// Belongs to the ScriptFixture suite rather than ScriptFunctionNames, as googletest does not allow
// TEST and TEST_F to share a suite name.
TEST_F(ScriptFixture, EveryRegisteredFamilyNameIsAFunction)
{
    // Filled completely by the first loop before the tables are compared with it; a table checked
    // earlier would report names from families not yet added.
    std::set<std::string> listed;
    for (const SFamily& family : Families) {
        for (const char* name : family.names) {
            // Comes before the registered check, so a family whose flag is false still counts as
            // listed and its names may appear in a table.
            listed.insert(name);
            if (!family.registered)
                continue;
            PushGlobal(name);
            // Stricter than a test for any function: a missing global (nil) fails, and so does a
            // function written in Lua under the same name. EXPECT lets the loop go on, so one run
            // reports every bad name and the pop below still happens.
            EXPECT_TRUE(lua_iscfunction(L(), -1)) << family.title << ": " << name;
            // Balances PushGlobal; without it each name would leave a value on the Lua stack.
            lua_pop(L(), 1);
        }
    }
    // Nothing is registered that the lists do not name.
    int count = 0;
    // Each getter writes its table's length into count, so the loop over a table has to run before
    // the next getter reuses the variable.
    const SScriptFunction* level = GetLevelScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1u, listed.count(level[i].name)) << level[i].name;
    const SScriptFunction* menu = GetMenuScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1u, listed.count(menu[i].name)) << menu[i].name;
    const SScriptFunction* sound = GetSoundScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1u, listed.count(sound[i].name)) << sound[i].name;
    const SScriptFunction* objects = GetObjectScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1u, listed.count(objects[i].name)) << objects[i].name;
    const SScriptFunction* player = GetPlayerScriptFunctions(&count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(1u, listed.count(player[i].name)) << player[i].name;
    // The multiplayer menus register part of their family so far: each of those is a function.
    const SScriptFunction* mp = GetMenuMPScriptFunctions(&count);
    // Unlike the five loops above, this one also looks each name up in the state, whatever the
    // family's registered flag says.
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(1u, listed.count(mp[i].name)) << mp[i].name;
        PushGlobal(mp[i].name);
        EXPECT_TRUE(lua_iscfunction(L(), -1)) << mp[i].name;
        lua_pop(L(), 1);
    }
}

// A name registered by two tables would run whichever registered last, and the other copy would
// drift from it unseen: every registered name comes from exactly one table.
TEST(ScriptFunctionNames, EachNameIsRegisteredByOneTableOnly)
{
    // Pointers to the getters themselves, so one loop can walk all the tables. A new table needs
    // an entry here and its own loop in the test above.
    const SScriptFunction* (*const tables[])(int*) = {
        GetLevelScriptFunctions, GetMenuScriptFunctions,   GetSoundScriptFunctions,
        GetMenuMPScriptFunctions, GetObjectScriptFunctions, GetPlayerScriptFunctions};
    // Declared outside the loop so it carries over from table to table: a name in both the level
    // and the sound table fails at its second insert, as does a name repeated within one table.
    std::set<std::string> seen;
    for (auto table : tables) {
        int count = 0;
        const SScriptFunction* functions = table(&count);
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(seen.insert(functions[i].name).second) << functions[i].name << " registered twice";
    }
}
