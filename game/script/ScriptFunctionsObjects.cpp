// Script functions of placed objects: enabling and hiding, damage and health, pooled spawns,
// attaching to model nodes, triggers, waypoints and paths, doors and elevators, AI group
// objectives, the cannon, the alien boss and the AI cars. Each names the lookup it uses: the
// level's FindObject sees the active zones only, the zones manager every zone.
//
// An id that names nothing, or an object without the component a function needs, is a script
// fault: the function prints one "SCRIPT:" line naming itself and the id, acts on nothing and
// returns no result. Nothing happens without a level.
#include "engine/core/os.h"
#include "engine/core/quaternion.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CCannonAIComponent.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CElevatorAIComponent.h"
#include "game/app/Application.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CTriggerComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/DeathCause.h"
#include "game/weapons/EvGrenadeExplode.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

const int ObjectsHealthType = 13;
const int ObjectsInteractiveType = 56;
const int ObjectsTeleportMs = 260;
// km/h to m/s as the 32-bit float the car physics takes.
const float ObjectsKmhToMs = 0.2777777910232544f;

CZonesManager* ObjectsZones()
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetZonesManager() : nullptr;
}

// ---- Lookups (each reports a miss) ----

// CLevel::FindObject: the active zones.
CGameObject* ObjectsFindActive(const char* function, int id)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* object = level != nullptr ? level->FindObject(id) : nullptr;
    if (object == nullptr)
        ScriptFaultNoObject(function, id);
    return object;
}

// CLevel::FindObjectInRooms: every zone.
CGameObject* ObjectsFindInRooms(const char* function, int id)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* object = level != nullptr ? level->FindObjectInRooms(id) : nullptr;
    if (object == nullptr)
        ScriptFaultNoObject(function, id);
    return object;
}

// CZonesManager::FindObject: every zone.
CGameObject* ObjectsFindAnyZone(const char* function, int id)
{
    CZonesManager* zones = ObjectsZones();
    CGameObject* object = zones != nullptr ? zones->FindObject(id) : nullptr;
    if (object == nullptr)
        ScriptFaultNoObject(function, id);
    return object;
}

CWayPointObject* ObjectsFindWayPoint(const char* function, int id)
{
    CZonesManager* zones = ObjectsZones();
    CWayPointObject* point = zones != nullptr ? zones->FindWayPoint(id) : nullptr;
    if (point == nullptr)
        ScriptFaultNoObject(function, id);
    return point;
}

template <class T>
T* ObjectsComponent(const char* function, CGameObject* object, int type)
{
    if (object == nullptr)
        return nullptr;
    T* component = static_cast<T*>(object->GetComponent(type));
    if (component == nullptr)
        ScriptFaultNoComponent(function, object->GetID(), type);
    return component;
}

CHealthComponent* ObjectsHealth(const char* function, CGameObject* object)
{
    return ObjectsComponent<CHealthComponent>(function, object, ObjectsHealthType);
}

// ---- Objects ----

// Enable(id, teleport): an enemy of team 2 or 3 teleports in: the teleport effect shows at it
// (when the level has one free), the coroutine yields the object as a handle the script
// manager issued, and the object is enabled 260 ms later.
int Enable(lua_State* L)
{
    CGameObject* object = ObjectsFindAnyZone("Enable", ScriptArgInt(L, 1));
    if (object == nullptr)
        return 0;
    if (ScriptArgBool(L, 2) && (object->m_team == 2 || object->m_team == 3)) {
        CLevel* level = CLevel::GetLevel();
        CSpawnManager::PlaceTeleportEffect(
            object, level->GetElementById(CSpawnManager::TELEPORT_EFFECT_TEMPLATE));
        return ScriptYieldEnable(L, ObjectsTeleportMs, object);
    }
    if (CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->OnObjectEnabledByScript(object->GetTemplateID(), object->IsVisible());
    object->Enable(true);
    return 0;
}

int Disable(lua_State* L)
{
    if (CGameObject* object = ObjectsFindAnyZone("Disable", ScriptArgInt(L, 1)))
        object->Enable(false);
    return 0;
}

// Kept for the level scripts that call it: the AI follows its object's enabled state.
int EnableAI(lua_State* L)
{
    ObjectsFindActive("EnableAI", ScriptArgInt(L, 1));
    return 0;
}

int EnableInteract(lua_State* L)
{
    CGameObject* object = ObjectsFindInRooms("EnableInteract", ScriptArgInt(L, 1));
    if (IComponent* interactive = ObjectsComponent<IComponent>("EnableInteract", object, ObjectsInteractiveType))
        interactive->Enable(ScriptArgBool(L, 2));
    return 0;
}

int SetInvulnerable(lua_State* L)
{
    CGameObject* object = ObjectsFindInRooms("SetInvulnerable", ScriptArgInt(L, 1));
    if (CHealthComponent* health = ObjectsHealth("SetInvulnerable", object))
        health->SetInvulnerable(ScriptArgBool(L, 2));
    return 0;
}

int GiveUp(lua_State* L)
{
    CGameObject* object = ObjectsFindActive("GiveUp", ScriptArgInt(L, 1));
    if (object != nullptr && !object->GiveUp())
        ScriptFaultCannotAct("GiveUp", "the object has no drone AI");
    return 0;
}

int IsDead(lua_State* L)
{
    CHealthComponent* health = ObjectsHealth("IsDead", ObjectsFindInRooms("IsDead", ScriptArgInt(L, 1)));
    if (health == nullptr)
        return 0;
    lua_pushboolean(L, health->IsDead());
    return 1;
}

int IsParalyzed(lua_State* L)
{
    CHealthComponent* health = ObjectsHealth("IsParalyzed", ObjectsFindInRooms("IsParalyzed", ScriptArgInt(L, 1)));
    if (health == nullptr)
        return 0;
    lua_pushboolean(L, health->IsParalyzed());
    return 1;
}

int GetHealth(lua_State* L)
{
    CHealthComponent* health = ObjectsHealth("GetHealth", ObjectsFindInRooms("GetHealth", ScriptArgInt(L, 1)));
    if (health == nullptr)
        return 0;
    lua_pushnumber(L, health->GetHealth());
    return 1;
}

int GetHealthMC(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (player == nullptr) {
        ScriptFaultCannotAct("GetHealthMC", "the level has no player");
        return 0;
    }
    CHealthComponent* health = ObjectsHealth("GetHealthMC", player);
    if (health == nullptr)
        return 0;
    lua_pushnumber(L, health->GetHealth());
    return 1;
}

// The damage of GiveDamage and GiveDamageMC: generic type, weapon id 0 (names no weapon), zero
// vectors, interrupt flag 1. The id is 0, not the -1 of the other weaponless builders: the
// script command has always named source 0, and no reader of the weapon id (immunity groups,
// achievements, kills per weapon) tells 0 from -1, as neither is the id of any weapon; per second, the amount of this frame. Its attacker is -1, no one:
// the attacker field is a pointer, so that -1 is a null attacker, never a number cast to an
// object. The -1 of the reaction index (a hurt or death animation picked at random) is another
// field: every damage builder with no reaction of its own writes it there; a 0 would make every
// scripted hurt play the victim's first hurt animation, which no other damage does.
CDamage ObjectsScriptDamage(int amount, bool perSecond)
{
    CDamage damage;
    damage.m_amount = float(amount);
    if (perSecond) {
        const int frameMs = Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0;
        damage.m_amount = damage.m_amount * (float(frameMs) / 1000.0f);
    }
    damage.m_type = DAMAGE_GENERIC;
    damage.m_weaponId = 0;
    damage.m_reactionIndex = CDamage::REACTION_RANDOM;
    damage.m_interrupts = 1;
    damage.m_attacker = nullptr;
    return damage;
}

// A script's damage on the object. Its blow names no dealer, so a death of it would read as a
// kill by an unknown hand: the level's script killed, and the dead screen says only that the
// player died.
void ObjectsGiveScriptDamage(CGameObject* object, const CDamage& damage, bool kill)
{
    auto* health = static_cast<CHealthComponent*>(object->GetComponent(ObjectsHealthType));
    const bool wasAlive = health != nullptr && !health->IsDead();
    object->ReceiveDamage(damage, kill);
    if (wasAlive && health->IsDead())
        health->SetDeathCause(DEATH_CAUSE_PLAIN);
}

int GiveDamage(lua_State* L)
{
    CGameObject* object = ObjectsFindActive("GiveDamage", ScriptArgInt(L, 1));
    if (object == nullptr)
        return 0;
    const bool perSecond = lua_gettop(L) < 3 || ScriptArgBool(L, 3);
    ObjectsGiveScriptDamage(object, ObjectsScriptDamage(ScriptArgInt(L, 2), perSecond), false);
    return 0;
}

// In a match, a death by script damage is the player's own: reported to the match, and on the
// host the player's record, flag and freeze follow.
void ObjectsReportMatchDeath(CGameObject* player, CHealthComponent* health)
{
    MpManager* mp = MpManager::Singleton;
    CLevel* level = CLevel::GetLevel();
    PlayerComponent* pc = level != nullptr ? level->GetPlayerComponent() : nullptr;
    if (mp == nullptr || !mp->IsMultiplayerGame() || pc == nullptr || health == nullptr)
        return;
    // A freeze match never kills by health: a player out of health is marked dead for the
    // match, as a shot marks it, and is frozen below.
    if (mp->m_freezeGame && health->GetHealth() <= 0.0f)
        health->SetMatchDead(true);
    if (!health->IsDead())
        return;
    (void)player;
    const int id = pc->m_multiplayerId;
    mp->MP_ServerAddDeadMessage(id, id, 0, false, 0);
    if (!mp->IsServer())
        return;
    if (CWeaponManager* weapons = pc->GetWeaponManager())
        weapons->ForceUnAim();
    // The flag falls where the player died, before the death is counted (which would send a
    // flag still carried home).
    health->MP_DropFlag();
    // The host does not hear its own announcement: it counts the death here as every client
    // counts it on hearing it, so all scoreboards agree.
    mp->ApplyDeath(id, id);
    // Frozen by its own hand: every device hears it, and the host applies it at once in the same
    // step (the record, the health and its frozen look, the controls), once, as for a hit.
    if (mp->m_freezeGame)
        mp->MP_ServerAddFreezeMessage(id, id, true);
}

int GiveDamageMC(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (player == nullptr) {
        ScriptFaultCannotAct("GiveDamageMC", "the level has no player");
        return 0;
    }
    const int n = lua_gettop(L);
    const bool kill = n >= 2 && ScriptArgBool(L, 2);
    const bool perSecond = n < 3 || ScriptArgBool(L, 3);
    CHealthComponent* health = static_cast<CHealthComponent*>(player->GetComponent(ObjectsHealthType));
    const bool wasAlive = health != nullptr && !health->IsDead();
    ObjectsGiveScriptDamage(player, ObjectsScriptDamage(ScriptArgInt(L, 1), perSecond), kill);
    if (wasAlive)
        ObjectsReportMatchDeath(player, health);
    return 0;
}

// An explosion at the object with no source and no attacker (null objects), of the damage type
// of a script's splash (-1). No receiver reacts to that type differently from the generic one,
// but outside a match (where the host's record of any blast is generic) hurt and death
// listeners and the achievements are told what dealt the blow.
int GiveSplashDamage(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    const int id = ScriptArgInt(L, 1);
    CGameObject* object = level != nullptr ? level->FindObject(id) : nullptr;
    if (object == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, " GiveSplashDamage Object %d NOT FOUND ", id);
        return 0;
    }
    if (GlobalEventManager::Singleton == nullptr)
        return 0;
    EvGrenadeExplode e;
    e.m_centre = object->GetPosition();
    e.m_damage = ScriptArgNumber(L, 2);
    e.m_radius = float(ScriptArgInt(L, 3));
    e.m_flash = 0;
    e.m_flashDuration = 0;
    e.m_source = nullptr;
    e.m_attacker = nullptr;
    e.m_weaponId = object->GetTemplateID();
    e.m_playerIndex = -1;
    e.m_damageType = DAMAGE_SPLASH_SCRIPT;
    GlobalEventManager::Singleton->raiseAsync(e);  // delivered now, before the script goes on
    return 0;
}

int SpawnObject(lua_State* L)
{
    CGameObject* at = ObjectsFindActive("SpawnObject", ScriptArgInt(L, 1));
    if (at == nullptr)
        return 0;
    const int templateId = ScriptArgInt(L, 2);
    CGameObject* element = CLevel::GetLevel()->GetElementById(templateId);
    if (element == nullptr) {
        ScriptFaultCannotAct("SpawnObject", "no free pooled object of that template");
        return 0;
    }
    IC_Event_Script_Event activate;
    activate.name = "activate";
    element->OnEvent(16, &activate);
    element->SetPosition(at->GetPosition());
    element->SetRotation(at->GetRotation());
    return 0;
}

// The child's node hangs under the named node of the parent's model, at its origin, unturned.
// A node inside the child's own subtree would make a cycle in the scene tree: refused.
int ObjectLinkToObjectNode(lua_State* L)
{
    CGameObject* child = ObjectsFindActive("ObjectLinkToObjectNode", ScriptArgInt(L, 1));
    CGameObject* parent = ObjectsFindActive("ObjectLinkToObjectNode", ScriptArgInt(L, 2));
    if (child == nullptr || parent == nullptr || parent->GetSceneNode() == nullptr)
        return 0;
    vantry::scene::ISceneNode* node =
        GetColladaNodeFromVisualScene(ScriptArgText(L, 3), parent->GetSceneNode());
    vantry::scene::ISceneNode* childNode = child->GetSceneNode();
    if (node == nullptr || childNode == nullptr) {
        ScriptFaultCannotAct("ObjectLinkToObjectNode", "no such node, or the child has no node");
        return 0;
    }
    for (const vantry::scene::ISceneNode* up = node; up != nullptr; up = up->getParent()) {
        if (up == childNode) {
            ScriptFaultCannotAct("ObjectLinkToObjectNode", "the node lies under the child's own node");
            return 0;
        }
    }
    child->m_parentObject = parent;
    // Into the node's child list, so the scene walk draws it and carries it with the parent's
    // moves; a parent pointer alone would leave it out of every list (and dropped by its old
    // parent).
    node->addChild(childNode);
    childNode->setPosition(vantry::core::vector3df(0.0f, 0.0f, 0.0f));
    childNode->setRotation(vantry::core::quaternion());
    return 0;
}

int ResetTriggerRunCount(lua_State* L)
{
    CGameObject* object = ObjectsFindAnyZone("ResetTriggerRunCount", ScriptArgInt(L, 1));
    CTriggerComponent* trigger =
        ObjectsComponent<CTriggerComponent>("ResetTriggerRunCount", object, CTriggerComponent::TYPE);
    if (trigger == nullptr)
        return 0;
    trigger->ResetRunCount();
    object->Enable(true);
    return 0;
}

int EnableWaypoint(lua_State* L)
{
    if (CWayPointObject* point = ObjectsFindWayPoint("EnableWaypoint", ScriptArgInt(L, 1)))
        point->m_enabled = true;
    return 0;
}

int DisableWaypoint(lua_State* L)
{
    if (CWayPointObject* point = ObjectsFindWayPoint("DisableWaypoint", ScriptArgInt(L, 1)))
        point->m_enabled = false;
    return 0;
}

// The player's guide path: the waypoint, or none when the id names none.
int EnablePath(lua_State* L)
{
    CLevel* level = CLevel::GetLevel();
    PlayerComponent* pc = level != nullptr ? level->GetPlayerComponent() : nullptr;
    CPlayerBaseComponent* base = pc != nullptr ? pc->GetBaseComponent() : nullptr;
    if (base == nullptr) {
        ScriptFaultCannotAct("EnablePath", "the level has no player");
        return 0;
    }
    CZonesManager* zones = ObjectsZones();
    base->m_currentWayPoint = zones != nullptr ? zones->FindWayPoint(ScriptArgInt(L, 1)) : nullptr;
    return 0;
}

// ---- Doors and elevators ----

CDoorAIComponent* ObjectsFindDoor(const char* function, int id)
{
    CZonesManager* zones = ObjectsZones();
    CGameObject* object = zones != nullptr ? zones->FindGlobalObject(id) : nullptr;
    if (object == nullptr)
        object = ObjectsFindInRooms(function, id);
    return ObjectsComponent<CDoorAIComponent>(function, object, CDoorAIComponent::TYPE);
}

int OpenDoor(lua_State* L)
{
    if (CDoorAIComponent* door = ObjectsFindDoor("OpenDoor", ScriptArgInt(L, 1)))
        door->ForceOpen(ScriptArgBool(L, 2));
    return 0;
}

int CloseDoor(lua_State* L)
{
    if (CDoorAIComponent* door = ObjectsFindDoor("CloseDoor", ScriptArgInt(L, 1)))
        door->ForceClose(ScriptArgBool(L, 2));
    return 0;
}

int LockDoor(lua_State* L)
{
    if (CDoorAIComponent* door = ObjectsFindDoor("LockDoor", ScriptArgInt(L, 1)))
        door->Lock(true);
    return 0;
}

int UnlockDoor(lua_State* L)
{
    if (CDoorAIComponent* door = ObjectsFindDoor("UnlockDoor", ScriptArgInt(L, 1)))
        door->Lock(false);
    return 0;
}

// Every door of the zone-less objects (the doors that join two zones), then of every zone in
// zone order.
template <class F>
void ObjectsForEachDoor(F f)
{
    CZonesManager* zones = ObjectsZones();
    if (zones == nullptr)
        return;
    zones->ForEachGlobalObject([&f](CGameObject* object) {
        if (object == nullptr)
            return;
        if (auto* door = static_cast<CDoorAIComponent*>(object->GetComponent(CDoorAIComponent::TYPE)))
            f(*door);
    });
    for (const auto& zone : zones->GetZones()) {
        for (CGameObject* object : zone->m_objects) {
            if (object == nullptr)
                continue;
            if (auto* door = static_cast<CDoorAIComponent*>(object->GetComponent(CDoorAIComponent::TYPE)))
                f(*door);
        }
    }
}

int OpenAllDoors(lua_State* L)
{
    const bool flag = ScriptArgBool(L, 1);
    ObjectsForEachDoor([flag](CDoorAIComponent& door) { door.ForceOpen(flag); });
    return 0;
}

int CloseAllDoors(lua_State* L)
{
    const bool flag = ScriptArgBool(L, 1);
    ObjectsForEachDoor([flag](CDoorAIComponent& door) { door.ForceClose(flag); });
    return 0;
}

int LockAllDoors(lua_State*)
{
    ObjectsForEachDoor([](CDoorAIComponent& door) { door.Lock(true); });
    return 0;
}

int UnlockAllDoors(lua_State*)
{
    ObjectsForEachDoor([](CDoorAIComponent& door) { door.Lock(false); });
    return 0;
}

int LockElevator(lua_State* L)
{
    CGameObject* object = ObjectsFindInRooms("LockElevator", ScriptArgInt(L, 1));
    if (auto* lift = ObjectsComponent<CElevatorAIComponent>("LockElevator", object, CElevatorAIComponent::TYPE))
        lift->Lock();
    return 0;
}

int UnlockElevator(lua_State* L)
{
    CGameObject* object = ObjectsFindInRooms("UnlockElevator", ScriptArgInt(L, 1));
    if (auto* lift = ObjectsComponent<CElevatorAIComponent>("UnlockElevator", object, CElevatorAIComponent::TYPE))
        lift->Unlock();
    return 0;
}

// ---- AI ----

// Only "killtarget" is an objective; the target may be none.
int SetGroupObjective(lua_State* L)
{
    if (std::strcmp(ScriptArgText(L, 2), "killtarget") != 0)
        return 0;
    CLevel* level = CLevel::GetLevel();
    CAIController* ai = level != nullptr ? level->GetAIController() : nullptr;
    const int groupId = ScriptArgInt(L, 1);
    CAIGroup* group = ai != nullptr ? ai->GetGroupById(groupId) : nullptr;
    if (group == nullptr) {
        ScriptFaultNoObject("SetGroupObjective", groupId);
        return 0;
    }
    CZonesManager* zones = ObjectsZones();
    CGameObject* target = zones != nullptr ? zones->FindObject(ScriptArgInt(L, 3)) : nullptr;
    group->SetObjective_KillTarget(target, ScriptArgInt(L, 4));
    return 0;
}

// FireCannon(cannon, waypoint, ms): the cannon fires at the waypoint, landing the rocket ms
// after the shot when its own flight would take longer.
int FireCannon(lua_State* L)
{
    CGameObject* object = ObjectsFindAnyZone("FireCannon", ScriptArgInt(L, 1));
    if (object == nullptr)
        return 0;
    auto* cannon = dynamic_cast<CCannonAIComponent*>(object->GetComponent(CCannonAIComponent::TYPE));
    if (cannon == nullptr) {
        ScriptFaultNoComponent("FireCannon", object->GetID(), CCannonAIComponent::TYPE);
        return 0;
    }
    CWayPointObject* point = ObjectsFindWayPoint("FireCannon", ScriptArgInt(L, 2));
    if (point == nullptr)
        return 0;
    const vantry::core::vector3df at(point->m_position[0], point->m_position[1], point->m_position[2]);
    cannon->Fire(at, ScriptArgInt(L, 3));
    return 0;
}

// ---- The alien boss ----

CAlienBossAIComponent* ObjectsFindBoss(int id)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* object = level != nullptr ? level->FindObject(id) : nullptr;
    return object != nullptr ? static_cast<CAlienBossAIComponent*>(object->GetComponent(CAlienBossAIComponent::TYPE))
                             : nullptr;
}

const char* ObjectsBoolText(bool b)
{
    return b ? "true" : "false";
}

int AlienBossSetInvulnerable(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    const int phase = ScriptArgInt(L, 2);
    const bool on = ScriptArgBool(L, 3);
    CAlienBossAIComponent* boss = ObjectsFindBoss(ScriptArgInt(L, 1));
    if (boss == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "AlienBossSetInvulnerable (%d, %s)... FAIL", phase,
                                  ObjectsBoolText(on));
        return 0;
    }
    boss->SetInvulnerable(phase, on);
    return 0;
}

int AlienBossEnableAI(lua_State* L)
{
    const int id = ScriptArgInt(L, 1);
    const bool on = ScriptArgBool(L, 2);
    CAlienBossAIComponent* boss = ObjectsFindBoss(id);
    if (boss == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "AlienBossEnableAI(%d %s)... FAIL", id, ObjectsBoolText(on));
        return 0;
    }
    boss->EnableAI(on);
    return 0;
}

int AlienBossSetState(lua_State* L)
{
    if (lua_gettop(L) < 1)
        return 0;
    const int id = ScriptArgInt(L, 1);
    CAlienBossAIComponent* boss = ObjectsFindBoss(id);
    if (boss == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "AlienBossSetState(%d)... FAIL", id);
        return 0;
    }
    boss->SetStateByString(ScriptArgText(L, 2));
    return 0;
}

int AlienBossTeleportTO(lua_State* L)
{
    const int id = ScriptArgInt(L, 1);
    const int waypoint = ScriptArgInt(L, 2);
    vantry::os::Printer::logf("AlienBossTeleportTO %d %d", id, waypoint);
    if (CAlienBossAIComponent* boss = ObjectsFindBoss(id))
        boss->StartTeleportTo(waypoint);
    return 0;
}

int AlienBossSetGOTO(lua_State* L)
{
    const int id = ScriptArgInt(L, 1);
    const int waypoint = ScriptArgInt(L, 2);
    vantry::os::Printer::logf("AlienBossSetGOTO %d %d", id, waypoint);
    if (CAlienBossAIComponent* boss = ObjectsFindBoss(id))
        boss->SetGOTO(waypoint);
    return 0;
}

int AlienBossSetHealth(lua_State* L)
{
    const int id = ScriptArgInt(L, 1);
    const int health = ScriptArgInt(L, 2);
    CLevel* level = CLevel::GetLevel();
    CGameObject* object = level != nullptr ? level->FindObject(id) : nullptr;
    if (object == nullptr || object->GetComponent(CAlienBossAIComponent::TYPE) == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "AlienBossSetHealth(%d,%d)... FAIL", id, health);
        return 0;
    }
    object->SetHealth(float(health));
    return 0;
}

// The waypoints from the last argument down to the second; with none the boss keeps its list.
int AlienBossSetRandomJUMPTO(lua_State* L)
{
    const int n = lua_gettop(L);
    const int id = ScriptArgInt(L, 1);
    CAlienBossAIComponent* boss = ObjectsFindBoss(id);
    if (boss == nullptr) {
        vantry::os::Printer::logf("AlienBossSetRandomJUMPTO: obj_id = %d, %d waypoints", id, n);
        return 0;
    }
    const std::vector<int> waypoints = ScriptArgIntsFromLast(L, 2);
    if (waypoints.empty()) {
        ScriptFaultCannotAct("AlienBossSetRandomJUMPTO", "no waypoint given");
        return 0;
    }
    boss->SetRandomJUMPTO(waypoints);
    return 0;
}

// ---- AI cars ----

CCarAIComponent* ObjectsFindCarAI(const char* function, int id)
{
    return ObjectsComponent<CCarAIComponent>(function, ObjectsFindInRooms(function, id), CCarAIComponent::TYPE);
}

int StopCar(lua_State* L)
{
    if (CCarAIComponent* car = ObjectsFindCarAI("StopCar", ScriptArgInt(L, 1)))
        car->m_stopped = ScriptArgBool(L, 2);
    return 0;
}

int SetCarSpeed(lua_State* L)
{
    if (CCarAIComponent* car = ObjectsFindCarAI("SetCarSpeed", ScriptArgInt(L, 1)))
        car->SetCarSpeed(ScriptArgNumber(L, 2));
    return 0;
}

int SetCarAcceleration(lua_State* L)
{
    if (CCarAIComponent* car = ObjectsFindCarAI("SetCarAcceleration", ScriptArgInt(L, 1)))
        car->SetCarAcceleration(ScriptArgNumber(L, 2));
    return 0;
}

int SetCarBrakeSpeed(lua_State* L)
{
    if (CCarAIComponent* car = ObjectsFindCarAI("SetCarBrakeSpeed", ScriptArgInt(L, 1)))
        car->SetCarBrakeSpeed(ScriptArgNumber(L, 2));
    return 0;
}

int SetCarStartingSpeed(lua_State* L)
{
    CGameObject* object = ObjectsFindInRooms("SetCarStartingSpeed", ScriptArgInt(L, 1));
    auto* physics = ObjectsComponent<CCarPhysicsComponent>("SetCarStartingSpeed", object, CCarPhysicsComponent::TYPE);
    if (physics != nullptr)
        physics->SetStartingSpeed(ScriptArgNumber(L, 2) * ObjectsKmhToMs);
    return 0;
}

const SScriptFunction ObjectFunctions[] = {
    {"Enable", Enable},
    {"ShowObject", Enable},
    {"Disable", Disable},
    {"HideObject", Disable},
    {"EnableAI", EnableAI},
    {"EnableInteract", EnableInteract},
    {"SetInvulnerable", SetInvulnerable},
    {"GiveUp", GiveUp},
    {"IsDead", IsDead},
    {"IsParalyzed", IsParalyzed},
    {"GetHealth", GetHealth},
    {"GetHealthMC", GetHealthMC},
    {"GiveDamage", GiveDamage},
    {"GiveDamageMC", GiveDamageMC},
    {"GiveSplashDamage", GiveSplashDamage},
    {"SpawnObject", SpawnObject},
    {"ObjectLinkToObjectNode", ObjectLinkToObjectNode},
    {"ResetTriggerRunCount", ResetTriggerRunCount},
    {"EnableWaypoint", EnableWaypoint},
    {"DisableWaypoint", DisableWaypoint},
    {"EnablePath", EnablePath},
    {"OpenDoor", OpenDoor},
    {"CloseDoor", CloseDoor},
    {"LockDoor", LockDoor},
    {"UnlockDoor", UnlockDoor},
    {"OpenAllDoors", OpenAllDoors},
    {"CloseAllDoors", CloseAllDoors},
    {"LockAllDoors", LockAllDoors},
    {"UnlockAllDoors", UnlockAllDoors},
    {"LockElevator", LockElevator},
    {"UnlockElevator", UnlockElevator},
    {"SetGroupObjective", SetGroupObjective},
    {"AddGroupObjective", SetGroupObjective},
    {"FireCannon", FireCannon},
    {"AlienBossSetHealth", AlienBossSetHealth},
    {"AlienBossSetGOTO", AlienBossSetGOTO},
    {"AlienBossSetRandomJUMPTO", AlienBossSetRandomJUMPTO},
    {"AlienBossTeleportTO", AlienBossTeleportTO},
    {"AlienBossSetState", AlienBossSetState},
    {"AlienBossEnableAI", AlienBossEnableAI},
    {"AlienBossSetInvulnerable", AlienBossSetInvulnerable},
    {"StopCar", StopCar},
    {"SetCarSpeed", SetCarSpeed},
    {"SetCarStartingSpeed", SetCarStartingSpeed},
    {"SetCarAcceleration", SetCarAcceleration},
    {"SetCarBrakeSpeed", SetCarBrakeSpeed},
};
static_assert(std::size(ObjectFunctions) == 46, "the objects, doors, vehicles, AI and bosses family has 46 functions");

} // namespace

void RegisterObjectScriptFunctions(CLuaScriptManager& manager)
{
    for (const SScriptFunction& f : ObjectFunctions)
        manager.RegisterCFunction(f.name, f.function);
}

const SScriptFunction* GetObjectScriptFunctions(int* count)
{
    if (count != nullptr)
        *count = int(std::size(ObjectFunctions));
    return ObjectFunctions;
}
