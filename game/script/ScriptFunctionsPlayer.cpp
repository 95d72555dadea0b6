// Script functions of the player, weapons, camera, cinematics, tutorials and effects: the
// player's modes (on foot, car, controlled flight; bike, mounted gun and mech when the game
// has them), moving and turning the player, weapons, powers and ammunition, the camera,
// cinematics and camera animations, tutorials, and particle effects.
//
// The player is the level's local player object and its on-foot component. A missing object,
// component or player is a script fault (one "SCRIPT:" line, nothing done, no result). A mode
// or operation the game does not have is registered too: it reports that it cannot act.
#include "engine/core/os.h"
#include "engine/core/vector3d.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/GameUtils.h"
#include "game/app/IntRange.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CCinematicComponent.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/CPlayerControlledFlyComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerModeSwitches.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace vantry {
namespace video {
extern bool bug_anim_init;
} // namespace video
} // namespace vantry

// The step count of the trace that the "beam_explozion" camera animation starts (the trace flag
// bug_anim_init): PlayCameraAnim sets it to 0 with each such animation. Program-wide beside the
// flag, for the renderer's trace to count in; nothing advances it yet.
int steps_count = 0;

namespace {

const int PlayerMechType = 41;
const int PlayerBikeType = 36;
const int PlayerMachineGunType = 40;
const float PlayerDefaultFov = 80.0f;

PlayerComponent* PlayerOnFoot(const char* function)
{
    CLevel* level = CLevel::GetLevel();
    PlayerComponent* pc = level != nullptr ? level->GetPlayerComponent() : nullptr;
    if (pc == nullptr)
        ScriptFaultCannotAct(function, "the level has no player");
    return pc;
}

CGameObject* PlayerObject(const char* function)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (player == nullptr)
        ScriptFaultCannotAct(function, "the level has no player");
    return player;
}

CWayPointObject* PlayerFindWayPoint(const char* function, int id)
{
    CLevel* level = CLevel::GetLevel();
    CZonesManager* zones = level != nullptr ? level->GetZonesManager() : nullptr;
    CWayPointObject* point = zones != nullptr ? zones->FindWayPoint(id) : nullptr;
    if (point == nullptr)
        ScriptFaultNoObject(function, id);
    return point;
}

vantry::core::vector3df PlayerWayPointPosition(const CWayPointObject& point)
{
    return vantry::core::vector3df(point.m_position[0], point.m_position[1], point.m_position[2]);
}

CGameObject* PlayerFindActive(const char* function, int id)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* object = level != nullptr ? level->FindObject(id) : nullptr;
    if (object == nullptr)
        ScriptFaultNoObject(function, id);
    return object;
}

CGameObject* PlayerFindInRooms(const char* function, int id)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* object = level != nullptr ? level->FindObjectInRooms(id) : nullptr;
    if (object == nullptr)
        ScriptFaultNoObject(function, id);
    return object;
}

// The camera the player looks through: the player component's, else the level's.
CGameCamera* PlayerCamera(const char* function)
{
    CLevel* level = CLevel::GetLevel();
    PlayerComponent* pc = level != nullptr ? level->GetPlayerComponent() : nullptr;
    CGameCamera* camera = pc != nullptr && pc->m_camera != nullptr ? pc->m_camera
                          : level != nullptr                      ? level->GetCamera()
                                                                  : nullptr;
    if (camera == nullptr)
        ScriptFaultCannotAct(function, "the level has no game camera");
    return camera;
}

void PlayerEnableComponent(CGameObject* player, int type, bool on)
{
    if (IComponent* c = player->GetComponent(type))
        c->Enable(on);
}

// ---- Player modes ----

// Every other mode off (bike, car, mounted gun, mech, controlled flight), then on foot.
int SwitchToPlayerOnFoot(lua_State*)
{
    CGameObject* player = PlayerObject("SwitchToPlayerOnFoot");
    PlayerComponent* pc = PlayerOnFoot("SwitchToPlayerOnFoot");
    if (player == nullptr || pc == nullptr)
        return 0;
    PlayerEnableComponent(player, PlayerBikeType, false);
    PlayerEnableComponent(player, CPlayerCarComponent::TYPE, false);
    PlayerEnableComponent(player, PlayerMachineGunType, false);
    PlayerEnableComponent(player, PlayerMechType, false);
    PlayerEnableComponent(player, CPlayerControlledFlyComponent::TYPE, false);
    pc->Enable(true);
    return 0;
}

// SwitchToPlayerBike(configId): a configuration object (id above 0) configures the bike from
// its bike record; then the player rides.
int SwitchToPlayerBike(lua_State* L)
{
    CGameObject* player = PlayerObject("SwitchToPlayerBike");
    if (player == nullptr)
        return 0;
    const int configId = ScriptArgInt(L, 1);
    CGameObject* config = nullptr;
    if (configId > 0 && (config = PlayerFindActive("SwitchToPlayerBike", configId)) == nullptr)
        return 0;
    if (!PlayerModes::SwitchToPlayerBike(player, config))
        ScriptFaultCannotAct("SwitchToPlayerBike", "the player has no bike mode");
    return 0;
}

// The object a mode switch takes: with an id the object the lookup finds (`inRooms`: every
// zone's, else the active zones'), without one the object the player has in reach.
CGameObject* PlayerModeObject(lua_State* L, const char* function, bool inRooms)
{
    if (lua_gettop(L) >= 1)
        return inRooms ? PlayerFindInRooms(function, ScriptArgInt(L, 1)) : PlayerFindActive(function, ScriptArgInt(L, 1));
    PlayerComponent* pc = PlayerOnFoot(function);
    CGameObject* inReach = pc != nullptr ? pc->GetObjectInReach() : nullptr;
    if (pc != nullptr && inReach == nullptr)
        ScriptFaultCannotAct(function, "no object given and the player has none in reach");
    return inReach;
}

// SwitchToCar([id]): the car by the active zones' lookup, or the object in reach.
int SwitchToCar(lua_State* L)
{
    CGameObject* car = PlayerModeObject(L, "SwitchToCar", false);
    CGameObject* player = PlayerObject("SwitchToCar");
    PlayerComponent* pc = PlayerOnFoot("SwitchToCar");
    if (car == nullptr || player == nullptr || pc == nullptr)
        return 0;
    auto* mode = static_cast<CPlayerCarComponent*>(player->GetComponent(CPlayerCarComponent::TYPE));
    if (mode == nullptr) {
        ScriptFaultNoComponent("SwitchToCar", player->GetID(), CPlayerCarComponent::TYPE);
        return 0;
    }
    mode->SetCar(car);
    pc->Enable(false);
    mode->Enable(true);
    return 0;
}

// SwitchToMachineGun([id]): the gun by the active zones' lookup, or the object in reach.
int SwitchToMachineGun(lua_State* L)
{
    CGameObject* gun = PlayerModeObject(L, "SwitchToMachineGun", false);
    CGameObject* player = PlayerObject("SwitchToMachineGun");
    if (gun == nullptr || player == nullptr)
        return 0;
    if (!PlayerModes::SwitchToMachineGun(player, gun))
        ScriptFaultCannotAct("SwitchToMachineGun", "the player has no mounted-gun mode");
    return 0;
}

// SwitchToMech([id]): the mech by the lookup of every zone, or the object in reach.
int SwitchToMech(lua_State* L)
{
    CGameObject* mech = PlayerModeObject(L, "SwitchToMech", true);
    CGameObject* player = PlayerObject("SwitchToMech");
    if (mech == nullptr || player == nullptr)
        return 0;
    if (!PlayerModes::SwitchToMech(player, mech))
        ScriptFaultCannotAct("SwitchToMech", "the player has no mech mode");
    return 0;
}

int SwitchToPlayerControlledFly(lua_State*)
{
    CGameObject* player = PlayerObject("SwitchToPlayerControlledFly");
    PlayerComponent* pc = PlayerOnFoot("SwitchToPlayerControlledFly");
    if (player == nullptr || pc == nullptr)
        return 0;
    IComponent* fly = player->GetComponent(CPlayerControlledFlyComponent::TYPE);
    if (fly == nullptr) {
        ScriptFaultNoComponent("SwitchToPlayerControlledFly", player->GetID(), CPlayerControlledFlyComponent::TYPE);
        return 0;
    }
    pc->Enable(false);
    fly->Enable(true);
    return 0;
}

// ---- Movement and state ----

CSpawnPointObject* PlayerMoveTo(lua_State* L, const char* function, const char* missing)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = PlayerObject(function);
    if (player == nullptr)
        return nullptr;
    const int id = ScriptArgInt(L, 1);
    CSpawnPointObject* point = level->FindSpawnPointInRooms(id);
    if (point == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, missing, id);
        return nullptr;
    }
    player->SetPosition(point->GetPosition());
    player->SetRotation(point->GetRotation());
    player->ChangeZone(point->GetZone());
    return point;
}

int PlayerMoveToSpawnpoint(lua_State* L)
{
    PlayerMoveTo(L, "PlayerMoveToSpawnpoint", "SCRIPT: PlayerMoveToSpawnpoint(): Spawnpoint %d not found!!!\n");
    return 0;
}

int TeleportPlayerToZone(lua_State* L)
{
    CSpawnPointObject* point =
        PlayerMoveTo(L, "TeleportPlayerToZone", "SCRIPT: TeleportPlayerToZone(): Spawnpoint %d not found!!!\n");
    if (point == nullptr)
        return 0;
    CLevel* level = CLevel::GetLevel();
    level->GetPlayer()->ResetOldPosition();
    if (CZonesManager* zones = level->GetZonesManager(); zones != nullptr && point->GetZone() != nullptr)
        zones->TeleportInZone(point->GetZone());
    if (PlayerComponent* pc = level->GetPlayerComponent())
        pc->SaveGame(nullptr);
    return 0;
}

// Turns the player toward the waypoint, in the mech while the player drives one, and waits
// for the turn.
int PlayerLookTo(lua_State* L)
{
    CWayPointObject* point = PlayerFindWayPoint("PlayerLookTo", ScriptArgInt(L, 1));
    PlayerComponent* pc = PlayerOnFoot("PlayerLookTo");
    if (point == nullptr || pc == nullptr)
        return 0;
    const int ms = ScriptArgInt(L, 2);
    CGameObject* player = CLevel::GetLevel()->GetPlayer();
    auto* mech = player != nullptr
                     ? static_cast<CPlayerMechComponent*>(player->GetComponent(CPlayerMechComponent::TYPE))
                     : nullptr;
    if (mech != nullptr && mech->IsEnabled())
        mech->CinematicLookAt(PlayerWayPointPosition(*point), ms);
    else
        pc->CinematicLookAt(PlayerWayPointPosition(*point), ms);
    return ScriptYieldSleep(L, ms);
}

// PlayerBikeMoveTo(waypoint, angle, animation): the bike rides a curve to the waypoint,
// arriving along the angle (radians, a whole number).
int PlayerBikeMoveTo(lua_State* L)
{
    CGameObject* player = PlayerObject("PlayerBikeMoveTo");
    if (player == nullptr || PlayerFindWayPoint("PlayerBikeMoveTo", ScriptArgInt(L, 1)) == nullptr)
        return 0;
    if (!PlayerModes::PlayerBikeMoveTo(player, ScriptArgInt(L, 1), float(ScriptArgInt(L, 2)), ScriptArgText(L, 3)))
        ScriptFaultCannotAct("PlayerBikeMoveTo", "the player has no bike mode");
    return 0;
}

// SetBikeRoad(waypoint): the bike follows the road from that waypoint; an id of no waypoint
// takes the bike off its road.
int SetBikeRoad(lua_State* L)
{
    CGameObject* player = PlayerObject("SetBikeRoad");
    if (player == nullptr)
        return 0;
    PlayerFindWayPoint("SetBikeRoad", ScriptArgInt(L, 1));
    if (!PlayerModes::SetBikeRoad(player, ScriptArgInt(L, 1)))
        ScriptFaultCannotAct("SetBikeRoad", "the player has no bike mode");
    return 0;
}

int EnableSafeJump(lua_State*)
{
    if (PlayerComponent* pc = PlayerOnFoot("EnableSafeJump"))
        pc->m_safeJump = true;
    return 0;
}

int EnterUnderwater(lua_State*)
{
    if (PlayerComponent* pc = PlayerOnFoot("EnterUnderwater"))
        pc->EnterUnderwater();
    return 0;
}

int ExitUnderwater(lua_State*)
{
    if (PlayerComponent* pc = PlayerOnFoot("ExitUnderwater"))
        pc->ExitUnderwater();
    return 0;
}

// ---- Weapons and powers ----

CWeaponManager* PlayerWeapons(const char* function)
{
    PlayerComponent* pc = PlayerOnFoot(function);
    CWeaponManager* weapons = pc != nullptr ? pc->GetWeaponManager() : nullptr;
    if (pc != nullptr && weapons == nullptr)
        ScriptFaultCannotAct(function, "the player has no weapons");
    return weapons;
}

CPowerManager* PlayerPowers(const char* function)
{
    PlayerComponent* pc = PlayerOnFoot(function);
    CPowerManager* powers = pc != nullptr ? pc->GetPowerManager() : nullptr;
    if (pc != nullptr && powers == nullptr)
        ScriptFaultCannotAct(function, "the player has no powers");
    return powers;
}

int UnlockWeapon(lua_State* L)
{
    CWeaponManager* weapons = PlayerWeapons("UnlockWeapon");
    if (weapons == nullptr)
        return 0;
    const char* name = ScriptArgText(L, 1);
    const int index = weapons->GetWeaponIndexName(name);
    if (index < 0 || index >= weapons->GetWeaponCount()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "UnlockWeapon cannot find weapon with name %s ", name);
        return 0;
    }
    weapons->SetWeaponAvailable(index, true);
    return 0;
}

int UseWeapon(lua_State* L)
{
    CWeaponManager* weapons = PlayerWeapons("UseWeapon");
    if (weapons == nullptr)
        return 0;
    const char* name = ScriptArgText(L, 1);
    const int index = weapons->GetWeaponIndexName(name);
    if (index < 0 || index >= weapons->GetWeaponCount()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "UseWeapon cannot find weapon with name %s ", name);
        return 0;
    }
    CLevel::GetLevel()->WeaponUnAim();
    weapons->SetCurrentWeapon(index, 0);
    return 0;
}

int UnlockSpecialPower(lua_State* L)
{
    CPowerManager* powers = PlayerPowers("UnlockSpecialPower");
    if (powers == nullptr)
        return 0;
    const char* name = ScriptArgText(L, 1);
    const int index = powers->GetPowerIndexByName(name, true);
    if (index < 0) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "UnlockSpecialPower could not find a power named %s", name);
        return 0;
    }
    powers->GiveSpecialPower(index);
    return 0;
}

int UseSpecialPower(lua_State* L)
{
    CPowerManager* powers = PlayerPowers("UseSpecialPower");
    if (powers == nullptr)
        return 0;
    const char* name = ScriptArgText(L, 1);
    const int index = powers->GetPowerIndexByName(name, true);
    if (index < 0) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "UseSpecialPower could not find a power named %s", name);
        return 0;
    }
    powers->SetCurrentSpecialPower(index);
    return 0;
}

// The reserve grows by the amount (saturating), the interface shows the pick-up notice, and
// the weapon becomes available; a weapon that was not usable and sits on a higher slot than
// the current one becomes the current weapon. A name of no weapon but of a normal power adds
// to that power's ammunition.
int GiveAmmo(lua_State* L)
{
    PlayerComponent* pc = PlayerOnFoot("GiveAmmo");
    if (pc == nullptr)
        return 0;
    const char* name = ScriptArgText(L, 1);
    const int amount = ScriptArgInt(L, 2);
    CWeaponManager* weapons = pc->GetWeaponManager();
    const int index = weapons != nullptr ? weapons->GetWeaponIndexName(name) : -1;
    if (index >= 0 && index < weapons->GetWeaponCount() && weapons->GetWeapon(index) != nullptr) {
        CWeaponComponent* weapon = weapons->GetWeapon(index);
        const bool usableBefore = weapons->IsAvailable(index) && weapon->CanUse();
        const long long total = static_cast<long long>(weapon->GetReserveAmmo(0)) + amount;
        weapon->SetTotalAmmo(IntFromWide(total), 0);
        // The pick-up notice: the weapon's HUD icon, as a pick-up of the weapon shows it, and
        // the new reserve.
        CLevelInterfaces* interfaces = CLevel::GetLevel()->GetInterfaces();
        if (interfaces != nullptr && interfaces->Normal() != nullptr)
            interfaces->Normal()->ShowPowerUpInfo(interfaces->Host().GetWeaponHudIcon(index), weapon->GetReserveAmmo(0));
        weapons->SetWeaponAvailable(index, true);
        const int slot = weapons->GetWeaponSlot(weapons->GetEntry(index).id);
        if (!usableBefore && weapons->GetCurrentWeaponSlot() < slot) {
            CLevel::GetLevel()->WeaponUnAim();
            weapons->SetCurrentWeapon(index, 0);
        }
        return 0;
    }
    CPowerManager* powers = pc->GetPowerManager();
    const int power = powers != nullptr ? powers->GetPowerIndexByName(name, false) : -1;
    if (power < 0) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "GiveAmmo cannot find weapon or power with name %s", name);
        return 0;
    }
    powers->AddNormalPowerAmmo(power, amount);
    return 0;
}

// ---- Camera ----

int CameraShake(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    CGameCamera* camera = level != nullptr ? level->GetCamera() : nullptr;
    if (camera == nullptr) {
        ScriptFaultCannotAct("CameraShake", "the level has no game camera");
        return 0;
    }
    camera->ShakeCamera(ScriptArgInt(L, 1), ScriptArgNumber(L, 2));
    return 0;
}

// Milliseconds given as a number, truncated toward zero and held to the int range.
int PlayerArgMs(lua_State* L, int index)
{
    return IntFromFloat(ScriptArgNumber(L, index));
}

int SetFOV(lua_State* L)
{
    if (CLevel* level = CLevel::GetLevel())
        level->SetTargetFov(ScriptArgNumber(L, 1), PlayerArgMs(L, 2));
    return 0;
}

int ResetFOV(lua_State* L)
{
    if (CLevel* level = CLevel::GetLevel())
        level->SetTargetFov(PlayerDefaultFov, PlayerArgMs(L, 1));
    return 0;
}

int CameraLookToWaypoint(lua_State* L)
{
    CWayPointObject* point = PlayerFindWayPoint("CameraLookToWaypoint", ScriptArgInt(L, 1));
    CGameCamera* camera = point != nullptr ? PlayerCamera("CameraLookToWaypoint") : nullptr;
    if (camera == nullptr)
        return 0;
    const int ms = ScriptArgInt(L, 2);
    camera->LookTo(PlayerWayPointPosition(*point), ms);
    if (ScriptArgBool(L, 3))
        return 0;
    return ScriptYieldSleep(L, ms);
}

int CameraSwitchToPlayer(lua_State*)
{
    if (CGameCamera* camera = PlayerCamera("CameraSwitchToPlayer"))
        camera->SwitchToPlayerCamera();
    return 0;
}

int ResetPlayerCamera(lua_State*)
{
    if (CGameCamera* camera = PlayerCamera("ResetPlayerCamera"))
        camera->ActivateFromCurrentCamera();
    return 0;
}

// PlayCameraAnim(id, name, loop): "beam_explozion" starts the renderer's trace of that
// animation; the "cinematic" that follows it plays nothing and ends the trace. Otherwise the
// object's cinematic runs, its modelled camera becomes the scene's, and the named animation
// plays; the script waits for it when the object has an animation.
int PlayCameraAnim(lua_State* L)
{
    const char* name = ScriptArgText(L, 2);
    if (std::strcmp(name, "beam_explozion") == 0) {
        vantry::video::bug_anim_init = true;
        steps_count = 0;
    } else if (vantry::video::bug_anim_init && std::strcmp(name, "cinematic") == 0) {
        vantry::video::bug_anim_init = false;
        return 0;
    }
    CGameObject* object = PlayerFindActive("PlayCameraAnim", ScriptArgInt(L, 1));
    if (object == nullptr)
        return 0;
    if (auto* cinematic = static_cast<CCinematicComponent*>(object->GetComponent(CCinematicComponent::TYPE)))
        cinematic->Enable(true, false);
    CLevel* level = CLevel::GetLevel();
    if (object->GetSceneNode() != nullptr) {
        vantry::scene::ICameraSceneNode* camera = static_cast<vantry::scene::ICameraSceneNode*>(
            GetColladaCameraFromVisualScene(object->GetSceneNode(), nullptr));
        if (camera != nullptr) {
            if (CGameCamera* game = level->GetCamera())
                game->InitCamera(camera);
            if (vantry::scene::CSceneManager* scene = level->GetSceneManager())
                scene->setActiveCamera(camera);
        }
    }
    auto* animation = static_cast<CAnimationComponent*>(object->GetComponent(CAnimationComponent::TYPE));
    if (animation == nullptr)
        return 0;
    animation->PlayAnimation(name);
    animation->SetCurrentAnimationLoop(ScriptArgBool(L, 3));
    return ScriptYieldSleep(L, animation->GetCurrentAnimationLength(0));
}

// ---- Cinematics ----

int StartCinematic(lua_State*)
{
    if (CLevel* level = CLevel::GetLevel())
        level->StartCinematic(vantry::core::vector3df(0.0f, 0.0f, 0.0f), true);
    return 0;
}

int EndCinematic(lua_State*)
{
    if (CLevel* level = CLevel::GetLevel())
        level->EndCinematic();
    return 0;
}

// Plays the object's cinematic and waits for its length; once the player has skipped a
// cinematic in this level, the rest are skipped too.
int StartCinematicObject(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || level->m_cinematicSkipped)
        return 0;
    CGameObject* object = PlayerFindInRooms("StartCinematicObject", ScriptArgInt(L, 1));
    if (object == nullptr)
        return 0;
    auto* cinematic = static_cast<CCinematicComponent*>(object->GetComponent(CCinematicComponent::TYPE));
    if (cinematic == nullptr) {
        ScriptFaultNoComponent("StartCinematicObject", object->GetID(), CCinematicComponent::TYPE);
        return 0;
    }
    cinematic->Enable(true, true);
    cinematic->SetSkipEndCinematic(ScriptArgBool(L, 2));
    return ScriptYieldSleep(L, cinematic->GetCinematicLength());
}

int EndCinematicObject(lua_State* L)
{
    CGameObject* object = PlayerFindActive("EndCinematicObject", ScriptArgInt(L, 1));
    if (object == nullptr)
        return 0;
    auto* cinematic = static_cast<CCinematicComponent*>(object->GetComponent(CCinematicComponent::TYPE));
    if (cinematic == nullptr) {
        ScriptFaultNoComponent("EndCinematicObject", object->GetID(), CCinematicComponent::TYPE);
        return 0;
    }
    cinematic->Enable(false, true);
    return 0;
}

// ---- Tutorials: each calls the level's operation of its name ----

int PlayerTutorial(const char* function, void (CLevel::*operation)())
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr) {
        ScriptFaultCannotAct(function, "no level runs");
        return 0;
    }
    (level->*operation)();
    return 0;
}

int StartTutorial(lua_State*) { return PlayerTutorial("StartTutorial", &CLevel::StartTutorial); }
int StartRotateTutorial(lua_State*) { return PlayerTutorial("StartRotateTutorial", &CLevel::StartRotateTutorial); }
int StartMoveTutorial(lua_State*) { return PlayerTutorial("StartMoveTutorial", &CLevel::StartMoveTutorial); }
int StartJumpTutorial(lua_State*) { return PlayerTutorial("StartJumpTutorial", &CLevel::StartJumpTutorial); }
int StartShootTutorial(lua_State*) { return PlayerTutorial("StartShootTutorial", &CLevel::StartShootTutorial); }
int StartReloadTutorial(lua_State*) { return PlayerTutorial("StartReloadTutorial", &CLevel::StartReloadTutorial); }
int StartChangeWeaponTutorial(lua_State*)
{
    return PlayerTutorial("StartChangeWeaponTutorial", &CLevel::StartChangeWeaponTutorial);
}
int StartShieldTutorial(lua_State*) { return PlayerTutorial("StartShieldTutorial", &CLevel::StartShieldTutorial); }
int StartGrenadeTutorial(lua_State*) { return PlayerTutorial("StartGrenadeTutorial", &CLevel::StartGrenadeTutorial); }
int StartParalyzeTutorial(lua_State*) { return PlayerTutorial("StartParalyzeTutorial", &CLevel::StartParalyzeTutorial); }
int StopTutorial(lua_State*) { return PlayerTutorial("StopTutorial", &CLevel::StopTutorial); }
int EndTutorial(lua_State*) { return PlayerTutorial("EndTutorial", &CLevel::EndTutorial); }

// ---- Effects ----

void PlayerRestartEffect(CGameObject* object)
{
    if (auto* effect = static_cast<CEffectComponent*>(object->GetComponent(CEffectComponent::TYPE))) {
        effect->SetVisible(true);
        effect->Restart();
    }
}

int StartEffect(lua_State* L)
{
    CGameObject* object = PlayerFindActive("StartEffect", ScriptArgInt(L, 1));
    if (object == nullptr)
        return 0;
    if (object->GetComponent(CEffectComponent::TYPE) == nullptr) {
        ScriptFaultNoComponent("StartEffect", object->GetID(), CEffectComponent::TYPE);
        return 0;
    }
    PlayerRestartEffect(object);
    return 0;
}

// An element of the effect's pool at the object's position plus the offset, in its zone and
// turned as it is.
int PlayEffectOnObject(lua_State* L)
{
    CGameObject* object = PlayerFindActive("PlayEffectOnObject", ScriptArgInt(L, 2));
    if (object == nullptr)
        return 0;
    CLevel* level = CLevel::GetLevel();
    const int pool = level->GetPoolIndexForEffect(ScriptArgText(L, 1));
    if (pool < 0) {
        ScriptFaultCannotAct("PlayEffectOnObject", "no pool of that effect");
        return 0;
    }
    const vantry::core::vector3df at =
        object->GetPosition() +
        vantry::core::vector3df(ScriptArgNumber(L, 3), ScriptArgNumber(L, 4), ScriptArgNumber(L, 5));
    CGameObject* element = level->GetElementByIndex(pool, at);
    if (element == nullptr)
        return 0;
    if (object->GetZone() != nullptr)
        element->ChangeZone(object->GetZone());
    element->SetPosition(at);
    element->SetRotation(object->GetRotation());
    PlayerRestartEffect(element);
    return 0;
}

int StartHudEffect(lua_State*)
{
    return 0;
}

int StopHudEffect(lua_State* L)
{
    ScriptArgText(L, 1);
    return 0;
}

const SScriptFunction PlayerFunctions[] = {
    {"SwitchToPlayerBike", SwitchToPlayerBike},
    {"SwitchToPlayerOnFoot", SwitchToPlayerOnFoot},
    {"SwitchToCar", SwitchToCar},
    {"SwitchToMachineGun", SwitchToMachineGun},
    {"SwitchToPlayerControlledFly", SwitchToPlayerControlledFly},
    {"SwitchToMech", SwitchToMech},
    {"PlayerMoveToSpawnpoint", PlayerMoveToSpawnpoint},
    {"TeleportPlayerToZone", TeleportPlayerToZone},
    {"PlayerLookTo", PlayerLookTo},
    {"PlayerBikeMoveTo", PlayerBikeMoveTo},
    {"SetBikeRoad", SetBikeRoad},
    {"EnableSafeJump", EnableSafeJump},
    {"EnterUnderwater", EnterUnderwater},
    {"ExitUnderwater", ExitUnderwater},
    {"UnlockWeapon", UnlockWeapon},
    {"UseWeapon", UseWeapon},
    {"UnlockSpecialPower", UnlockSpecialPower},
    {"UseSpecialPower", UseSpecialPower},
    {"GiveAmmo", GiveAmmo},
    {"CameraShake", CameraShake},
    {"SetFOV", SetFOV},
    {"ResetFOV", ResetFOV},
    {"CameraLookToWaypoint", CameraLookToWaypoint},
    {"CameraSwitchToPlayer", CameraSwitchToPlayer},
    {"ResetPlayerCamera", ResetPlayerCamera},
    {"PlayCameraAnim", PlayCameraAnim},
    {"StartCinematic", StartCinematic},
    {"EndCinematic", EndCinematic},
    {"StartCinematicObject", StartCinematicObject},
    {"EndCinematicObject", EndCinematicObject},
    {"StartTutorial", StartTutorial},
    {"StartRotateTutorial", StartRotateTutorial},
    {"StartMoveTutorial", StartMoveTutorial},
    {"StartJumpTutorial", StartJumpTutorial},
    {"StartShootTutorial", StartShootTutorial},
    {"StartReloadTutorial", StartReloadTutorial},
    {"StartChangeWeaponTutorial", StartChangeWeaponTutorial},
    {"StartShieldTutorial", StartShieldTutorial},
    {"StartGrenadeTutorial", StartGrenadeTutorial},
    {"StartParalyzeTutorial", StartParalyzeTutorial},
    {"StopTutorial", StopTutorial},
    {"EndTutorial", EndTutorial},
    {"StartEffect", StartEffect},
    {"PlayEffectOnObject", PlayEffectOnObject},
    {"StartHudEffect", StartHudEffect},
    {"StopHudEffect", StopHudEffect},
};
static_assert(std::size(PlayerFunctions) == 46,
              "the player, weapons, camera, cinematics, tutorials and effects family has 46 functions");

} // namespace

void RegisterPlayerScriptFunctions(CLuaScriptManager& manager)
{
    for (const SScriptFunction& f : PlayerFunctions)
        manager.RegisterCFunction(f.name, f.function);
}

const SScriptFunction* GetPlayerScriptFunctions(int* count)
{
    if (count != nullptr)
        *count = int(std::size(PlayerFunctions));
    return PlayerFunctions;
}
