// Script functions of control flow, level state and environment: suspending waits, object
// events and states, level flow, fog, sky box, view distances, terrain, portals, fades and
// look sensitivity. Level-side functions find the level through CLevel::GetLevel() and do
// nothing without one.
//
// LoadLevelSections reloads the level with the sections asked for, the player kept where it
// stands: a loading state in sections mode waits on the in-game state until its next frame.
#include "engine/core/os.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/ai/CAIController.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/Platform.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/player/PlayerComponent.h"
#include "game/states/GS_EndLevel.h"
#include "game/states/GS_Loading.h"
#include "game/states/StateKinds.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

const int YIELD_WAIT = 4;
const char SpawnEndPrefix[] = "SpawnEnd_";

// Pushes `count` values for a yield, failing with a script error when the coroutine's stack
// cannot grow that far.
void ReserveYieldValues(lua_State* L, int count)
{
    luaL_checkstack(L, count, "too many values to wait for");
}

// ---- Suspending functions ----

int Wait(lua_State* L)
{
    return ScriptYieldSleep(L, ScriptArgInt(L, 1));
}

bool SpawnerHasEnded(const char* idText)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* object = level != nullptr ? level->FindObject(ScriptTextInt(idText)) : nullptr;
    if (object == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Wait for event 'SpawnEnd_' cannot find object %s", idText);
        return false;
    }
    const CSpawnManager* spawner = static_cast<const CSpawnManager*>(object->GetComponent(CSpawnManager::TYPE));
    return spawner != nullptr && spawner->IsEnded();
}

int WaitForEvent(lua_State* L)
{
    const char* name = ScriptArgText(L, 1);
    const CAIController* ai = CLevel::GetLevel() != nullptr ? CLevel::GetLevel()->GetAIController() : nullptr;
    if (std::strcmp(name, "AllEnemiesDead") == 0 && ai != nullptr && ai->GetEnemyCount() == 0)
        return 0;
    const std::size_t prefix = sizeof(SpawnEndPrefix) - 1;
    if (std::strncmp(name, SpawnEndPrefix, prefix) == 0 && SpawnerHasEnded(name + prefix))
        return 0;
    lua_pushinteger(L, YIELD_WAIT);
    lua_pushstring(L, name);
    return lua_yield(L, 2);
}

int WaitForMultipleEvents(lua_State* L)
{
    const int n = lua_gettop(L);
    ReserveYieldValues(L, n + 1);
    lua_pushinteger(L, YIELD_WAIT);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, i);
        if (lua_type(L, i) == LUA_TNUMBER)
            lua_tostring(L, -1);  // numbers travel as their text
    }
    return lua_yield(L, n + 1);
}

// The kept ids go straight onto the Lua stack: a failed yield (outside a coroutine) unwinds
// without running C++ destructors, so nothing on the heap may be alive across it.
int WaitForEnemiesDead(lua_State* L)
{
    const int n = lua_gettop(L);
    CLevel* level = CLevel::GetLevel();
    ReserveYieldValues(L, n + 2);
    lua_pushinteger(L, YIELD_WAIT);
    lua_pushstring(L, "WaitForEnemiesDead");
    int alive = 0;
    for (int i = 1; i <= n && level != nullptr; ++i) {
        const CGameObject* o = level->FindObject(ScriptArgInt(L, i));
        if (o != nullptr && !o->IsDead()) {
            lua_pushinteger(L, o->GetID());
            ++alive;
        }
    }
    if (alive == 0)
        return 0;
    return lua_yield(L, alive + 2);
}

// ---- Objects ----

int SendEvent(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return 0;
    const int id = ScriptArgInt(L, 1);
    CGameObject* object = level->FindObject(id);
    if (object == nullptr)
        object = level->FindObjectInRooms(id);
    if (object == nullptr)
        return 0;
    IC_Event_Script_Event event;
    event.name = ScriptArgText(L, 2);
    SScriptEventValue previous;
    for (int i = 3; i <= lua_gettop(L); ++i) {
        SScriptEventValue v;
        switch (lua_type(L, i)) {
        case LUA_TNUMBER:
            v.kind = SScriptEventValue::Integer;
            v.number = ScriptArgInt(L, i);
            break;
        case LUA_TSTRING:
            v.kind = SScriptEventValue::Text;
            v.text = lua_tostring(L, i);
            break;
        case LUA_TBOOLEAN:
            v.kind = SScriptEventValue::Byte;
            v.number = lua_toboolean(L, i) ? 1 : 0;
            break;
        default:
            vantry::os::Printer::logf(vantry::ELL_WARNING, " Unknown Variable ");
            v = previous;
            break;
        }
        event.values.push_back(v);
        previous = v;
    }
    object->OnEvent(16, &event);
    return 0;
}

int SetState(lua_State* L)
{
    if (lua_gettop(L) < 2 || CLevel::GetLevel() == nullptr)
        return 0;
    CGameObject* object = CLevel::GetLevel()->FindObject(ScriptArgInt(L, 1));
    if (object == nullptr)
        return 0;
    if (auto* states = static_cast<CStatesSetComponent*>(object->GetComponent(CStatesSetComponent::TYPE)))
        states->SetStateOnSlot(0, ScriptArgText(L, 2), 2, false);
    return 0;
}

// ---- Level flow ----

// EndLevel(success = true): over the in-game state only, the end-of-level screen on success,
// else the player-dead screen.
int EndLevel(lua_State* L)
{
    if (!Application::HasInstance())
        return 0;
    Application* app = Application::GetInstance();
    const vqGameState* top = app->CurrentState();
    if (top == nullptr || !top->isKindOf(GSK_INGAME))
        return 0;
    const bool success = lua_gettop(L) < 1 || ScriptArgBool(L, 1);
    if (success)
        app->PushState(new GS_EndLevel(""));
    else
        app->PushState(new GS_PlayerDead());
    return 0;
}

int StartEndLevelEffect(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return 0;
    const float a = ScriptArgNumber(L, 1);
    level->m_grayDuration = a < 0.0f ? 1.0f : a;
    level->m_grayColor[0] = ScriptArgNumber(L, 2);
    level->m_grayColor[1] = ScriptArgNumber(L, 3);
    level->m_grayColor[2] = ScriptArgNumber(L, 4);
    level->m_grayFadeIn = ScriptArgBool(L, 5);
    level->StartPostEffect(6);
    return 0;
}

int StopPostEffects(lua_State*)
{
    if (CLevel* level = CLevel::GetLevel())
        level->StopPostEffect(true);
    return 0;
}

// SaveGame(spawnPointId): a checkpoint at that spawn point, whichever spawn point its zone
// lists first; when the id names no spawn point, the player component takes the first enabled
// spawn point of the zone the player is in.
int SaveGame(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    auto* control = player != nullptr ? static_cast<PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE)) : nullptr;
    if (control == nullptr)
        return 0;
    control->SaveGame(level->FindSpawnPointInRooms(ScriptArgInt(L, 1)));
    return 0;
}

// The section set of a list of section numbers (1 to 32; the list ends at the first number
// below 1; numbers above 32 name no section and are skipped).
std::uint32_t SectionSet(lua_State* L)
{
    std::uint32_t sections = 0;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        const int n = ScriptArgInt(L, i);
        if (n < 1)
            break;
        if (n <= 32)
            sections |= std::uint32_t(1) << (n - 1);
    }
    return sections;
}

int LoadLevelSections(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return 0;
    const std::uint32_t sections = SectionSet(L);
    if ((sections & ~level->m_loadedSections) == 0)
        return 0;
    level->StartLoadingSections(sections);
    GS_Loading::ReloadWithSections(*level, sections);
    return 0;
}

// SetLevelObjective(name): the id of the named string of the level's own table becomes the
// level's objective; the main table is current again afterwards. Without a level table the
// current table answers.
int SetLevelObjective(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || !Application::HasInstance())
        return 0;
    const CStringTableScope table(CStringTableScope::LEVEL);
    level->m_objectiveStringId = table.App()->GetStringIdFromName(ScriptArgText(L, 1));
    return 0;
}

int StartTimer(lua_State* L)
{
    if (CLevel* level = CLevel::GetLevel())
        level->StartTimer(ScriptArgInt(L, 1));
    return 0;
}

// StartBulletTime(ms, factor): ignored once the player skipped a cinematic of this level.
int StartBulletTime(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || level->m_cinematicSkipped || !Application::HasInstance())
        return 0;
    Application* app = Application::GetInstance();
    app->m_bulletTimeFactor = ScriptArgNumber(L, 2);
    app->m_bulletTimeLeft = ScriptArgInt(L, 1);
    return 0;
}

int StartFade(lua_State* L, int kind)
{
    if (CLevel* level = CLevel::GetLevel())
        level->StartFade(kind, ScriptArgInt(L, 1), std::uint32_t(ScriptArgInt(L, 2)));
    return 0;
}

int StartFadeIn(lua_State* L)
{
    return StartFade(L, 1);
}

int StartFadeOut(lua_State* L)
{
    return StartFade(L, 2);
}

// GetTextFromStringName(name): the named string's text in the current table; nothing when the
// table has no such string.
int GetTextFromStringName(lua_State* L)
{
    if (!Application::HasInstance())
        return 0;
    Application* app = Application::GetInstance();
    const int id = app->GetStringIdFromName(ScriptArgText(L, 1));
    const char* text = id >= 0 ? app->GetString(id) : nullptr;
    if (text == nullptr)
        return 0;
    lua_pushstring(L, text);
    return 1;
}

// AchievementDoneByTitle(name) and AchievementFailByTitle(name): the achievement whose title
// is the named string is earned, or counts a failure.
int AchievementDoneByTitle(lua_State* L)
{
    if (CGameTrophy::Singleton)
        CGameTrophy::Singleton->AchievementDoneByTitle(ScriptArgText(L, 1));
    return 0;
}

int AchievementFailByTitle(lua_State* L)
{
    if (CGameTrophy::Singleton)
        CGameTrophy::Singleton->AchievementFailByTitle(ScriptArgText(L, 1));
    return 0;
}

// ---- Environment ----

int SetSkybox(lua_State* L)
{
    if (CLevel* level = CLevel::GetLevel())
        level->SetCurrentSkybox(ScriptArgInt(L, 1));
    return 0;
}

std::uint8_t ColorByte(lua_State* L, int index)
{
    return std::uint8_t(std::clamp(ScriptArgInt(L, index), 0, 255));
}

int SetFogColor(lua_State* L)
{
    if (CLevel* level = CLevel::GetLevel())
        level->SetFogColor(vantry::video::SColor(ColorByte(L, 1), ColorByte(L, 2), ColorByte(L, 3), 255));
    return 0;
}

int SetFogDistance(lua_State* L)
{
    if (CLevel* level = CLevel::GetLevel())
        level->SetFogDistance(float(ScriptArgInt(L, 1)), float(ScriptArgInt(L, 2)));
    return 0;
}

int ResetFog(lua_State*)
{
    if (CLevel* level = CLevel::GetLevel())
        level->ResetFog();
    return 0;
}

int SetLODLevelDist(lua_State* L)
{
    // Bands count from 1 in scripts; the level ignores bands it does not have. Numbers below 1
    // name no band (subtracting from INT_MIN would overflow).
    const int band = ScriptArgInt(L, 1);
    if (CLevel* level = CLevel::GetLevel())
        level->SetLodsDist(band >= 1 ? band - 1 : -1, ScriptArgNumber(L, 2));
    return 0;
}

// SetZFar(distance): every game camera's far plane, applied at once to the level scene's
// active camera.
int SetZFar(lua_State* L)
{
    CGameCamera::ZFAR = ScriptArgNumber(L, 1);
    CLevel* level = CLevel::GetLevel();
    vantry::scene::CSceneManager* scene = level != nullptr ? level->GetSceneManager() : nullptr;
    if (vantry::scene::ICameraSceneNode* camera = scene != nullptr ? scene->getActiveCamera() : nullptr)
        camera->setFarValue(CGameCamera::ZFAR);
    return 0;
}

int SetZNear(lua_State* L)
{
    (void)ScriptArgNumber(L, 1);
    return 0;
}

int SetTerrainType(lua_State* L)
{
    static const char* const Names[] = {"Grass", "Metal", "Sand", "Snow", "Stone", "Water"};
    const char* name = ScriptArgText(L, 1);
    int terrain = 0;
    for (int i = 0; i < int(std::size(Names)); ++i) {
        if (strcasecmp(name, Names[i]) == 0)
            terrain = i + 1;
    }
    if (CLevel* level = CLevel::GetLevel())
        level->SetCurrentTerrainType(terrain);
    return 0;
}

int SetPortalEnabled(lua_State* L, bool enabled)
{
    CZonesManager* zones = CLevel::GetLevel() != nullptr ? CLevel::GetLevel()->GetZonesManager() : nullptr;
    if (zones == nullptr)
        return 0;
    if (CZonePortal* portal = zones->FindPortal(ScriptArgInt(L, 1)))
        portal->m_enabled = enabled;
    return 0;
}

int EnablePortal(lua_State* L)
{
    return SetPortalEnabled(L, true);
}

int DisablePortal(lua_State* L)
{
    return SetPortalEnabled(L, false);
}

int SetSensitivity(lua_State* L)
{
    if (CLevel* level = CLevel::GetLevel())
        level->m_scriptLookSensitivity = ScriptArgNumber(L, 1);
    return 0;
}

int ResetSensitivity(lua_State*)
{
    if (CLevel* level = CLevel::GetLevel())
        level->m_scriptLookSensitivity = 1.0f;
    return 0;
}

int SetControlSensitivity(lua_State* L)
{
    if (CGameSettings::Singleton != nullptr)
        CGameSettings::Singleton->m_sensitivity =
            ScriptArgNumberIn(L, 1, 0.01f, 100.0f, CGameSettings::Singleton->m_sensitivity);
    return 0;
}

int GetControlSensitivity(lua_State* L)
{
    if (CGameSettings::Singleton == nullptr)
        return 0;
    lua_pushnumber(L, CGameSettings::Singleton->m_sensitivity);
    return 1;
}

const CAIController* LevelAI()
{
    return CLevel::GetLevel() != nullptr ? CLevel::GetLevel()->GetAIController() : nullptr;
}

int GetNoEnemies(lua_State* L)
{
    const CAIController* ai = LevelAI();
    if (ai == nullptr)
        return 0;
    lua_pushinteger(L, ai->GetEnemyCount());
    return 1;
}

int GetNoOldAliens(lua_State* L)
{
    const CAIController* ai = LevelAI();
    if (ai == nullptr)
        return 0;
    lua_pushinteger(L, ai->GetNoOldAliens());
    return 1;
}

// The turrets standing plus those the player can still place: the rounds loaded and held in
// reserve of its "TurretPlacer" weapon, when the player has that weapon.
int GetNoTurrets(lua_State* L)
{
    const CAIController* ai = LevelAI();
    if (ai == nullptr)
        return 0;
    long long count = ai->GetTurretCount();
    const PlayerComponent* pc = CLevel::GetLevel()->GetPlayerComponent();
    const CWeaponManager* weapons = pc != nullptr ? pc->GetWeaponManager() : nullptr;
    const int placer = weapons != nullptr ? weapons->GetWeaponIndexName("TurretPlacer") : -1;
    const CWeaponComponent* weapon = placer >= 0 ? weapons->GetWeapon(placer) : nullptr;
    if (weapon != nullptr && weapons->IsAvailable(placer))
        count += static_cast<long long>(weapon->GetClipAmmo(0)) + weapon->GetReserveAmmo(0);
    lua_pushinteger(L, static_cast<lua_Integer>(std::min<long long>(count, 0x7FFFFFFF)));
    return 1;
}

int IsLowDevice(lua_State* L)
{
    lua_pushboolean(L, Platform::s_isOpenGLES2 ? 0 : 1);
    return 1;
}

const SScriptFunction LevelFunctions[] = {
    {"Wait", Wait},
    {"WaitForEvent", WaitForEvent},
    {"WaitForEnemiesDead", WaitForEnemiesDead},
    {"WaitForMultipleEvents", WaitForMultipleEvents},
    {"SendEvent", SendEvent},
    {"SetState", SetState},
    {"EndLevel", EndLevel},
    {"StartEndLevelEffect", StartEndLevelEffect},
    {"SaveGame", SaveGame},
    {"LoadLevelSections", LoadLevelSections},
    {"SetLevelObjective", SetLevelObjective},
    {"StartTimer", StartTimer},
    {"StartBulletTime", StartBulletTime},
    {"StartFadeIn", StartFadeIn},
    {"StartFadeOut", StartFadeOut},
    {"StopPostEffects", StopPostEffects},
    {"GetTextFromStringName", GetTextFromStringName},
    {"AchievementDoneByTitle", AchievementDoneByTitle},
    {"AchievementFailByTitle", AchievementFailByTitle},
    {"SetSkybox", SetSkybox},
    {"SetFogColor", SetFogColor},
    {"SetFogDistance", SetFogDistance},
    {"ResetFog", ResetFog},
    {"SetLODLevelDist", SetLODLevelDist},
    {"SetZFar", SetZFar},
    {"SetZNear", SetZNear},
    {"SetTerrainType", SetTerrainType},
    {"EnablePortal", EnablePortal},
    {"DisablePortal", DisablePortal},
    {"SetSensitivity", SetSensitivity},
    {"ResetSensitivity", ResetSensitivity},
    {"SetControlSensitivity", SetControlSensitivity},
    {"GetControlSensitivity", GetControlSensitivity},
    {"GetNoEnemies", GetNoEnemies},
    {"GetNoOldAliens", GetNoOldAliens},
    {"GetNoTurrets", GetNoTurrets},
    {"IsLowDevice", IsLowDevice},
};
static_assert(std::size(LevelFunctions) == 37, "the control, level and environment family has 37 functions");

}  // namespace

void RegisterLevelScriptFunctions(CLuaScriptManager& manager)
{
    for (const SScriptFunction& f : LevelFunctions)
        manager.RegisterCFunction(f.name, f.function);
}

const SScriptFunction* GetLevelScriptFunctions(int* count)
{
    if (count != nullptr)
        *count = int(std::size(LevelFunctions));
    return LevelFunctions;
}
