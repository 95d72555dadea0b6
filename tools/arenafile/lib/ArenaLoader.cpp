#include "tools/arenafile/lib/ArenaLoader.h"

#include "engine/scene/CEmptySceneNode.h"

#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CLaserTurretAIComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/StateSetRecord.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"

#include <string>

namespace arenafile {

SLoadedArena::SLoadedArena(SLoadedArena&& other) noexcept
    : level(std::move(other.level)), zone(other.zone), player(other.player), enemies(std::move(other.enemies)),
      shownState(std::move(other.shownState)), shownFor(std::move(other.shownFor)),
      turretNodes(std::move(other.turretNodes)), door(other.door),
      doorState(other.doorState), doorShownFor(other.doorShownFor)
{
    other.zone = nullptr;
    other.player = nullptr;
}

SLoadedArena::~SLoadedArena()
{
    if (player != nullptr && level != nullptr && player->m_zone == zone)
        player->m_zone = nullptr;
    level.reset();
    for (vantry::scene::ISceneNode* node : turretNodes)
        node->drop();
}

SLoadedArena LoadArena(const SArena& arena, CGameObject* player, float bodySpeed)
{
    SLoadedArena loaded;
    std::unique_ptr<CLevel> level(new CLevel());
    level->SetObjectManager(std::make_unique<CGameObjectManager>(
        arena.library.data(), static_cast<unsigned int>(arena.library.size()), nullptr));
    // The pools before the load: the objects loaded count what they will ask of them.
    CGameObjectManager* objects = level->GetObjectManager();
    level->Create(dynamic_cast<const CComponentLevelPool*>(objects->GetComponentTemplateFromObject(POOLS_TEMPLATE, 72)),
                  objects);
    if (level->LoadRawLvlFromMemory(arena.level.data(), static_cast<unsigned int>(arena.level.size()), "arena.lvc") <= 0)
        return loaded;
    while (level->LoadStep()) {
    }
    level->InitPools(0, level->GetPoolsCount());
    if (player != nullptr)
        level->SetPlayer(player);
    for (int step = 0; !level->PreInit(step); ++step) {
        // Making the players makes one from the library; the arena's player is the caller's,
        // and must be the level's before the enemies take it as their target.
        if (player != nullptr && level->GetPlayer() != player)
            level->SetPlayer(player);
    }
    CZone* zone = level->GetRoomFromID(ARENA_ZONE);
    if (zone == nullptr)
        return loaded;
    if (player != nullptr) {
        player->m_zone = zone;
        loaded.player = player;
    }
    level->GetZonesManager()->TeleportInZone(zone);
    auto take = [&](int first, int count) {
        for (int id = first; id < first + count; ++id) {
            CGameObject* o = zone->FindObject(id);
            if (o == nullptr)
                continue;
            o->OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
            if (auto* turret = dynamic_cast<CLaserTurretAIComponent*>(o->GetComponent(CLaserTurretAIComponent::TYPE))) {
                // A head above the turret's base with the muzzle on it.
                auto* head = new vantry::scene::CEmptySceneNode(1);
                auto* muzzle = new vantry::scene::CEmptySceneNode(2);
                head->setPosition(o->GetPosition() + vantry::core::vector3df(0.0f, 0.0f, 150.0f));
                head->addChild(muzzle);
                muzzle->drop();
                head->updateAbsolutePosition(true);
                turret->SetNodes(head, muzzle);
                loaded.turretNodes.push_back(head);
            }
            if (bodySpeed > 0.0f && o->m_motion != nullptr)
                static_cast<CMotionComponent*>(o->m_motion)->SetSpeed(bodySpeed);
            loaded.enemies.push_back(o);
        }
    };
    take(FIRST_SOLDIER_ID, arena.soldiers);
    take(FIRST_GRUNT_ID, arena.grunts);
    take(FIRST_KIND_ID, arena.kinds);
    if (CGameObject* door = zone->FindObject(DOOR_ID)) {
        if (auto* ai = dynamic_cast<CDoorAIComponent*>(door->GetComponent(CDoorAIComponent::TYPE))) {
            ai->SetPortal(level->GetZonesManager()->FindPortal(DOOR_PORTAL_ID));
            ai->SetZones(zone, level->GetRoomFromID(SIDE_ZONE));
            loaded.door = door;
        }
    }
    loaded.zone = zone;
    loaded.level = std::move(level);
    loaded.shownState.assign(loaded.enemies.size(), -1);
    loaded.shownFor.assign(loaded.enemies.size(), 0);
    return loaded;
}

namespace {

struct SArenaTimedState
{
    const char* name;
    int length;     // ms until the state ends
    int keys[2][2]; // (time, key) pairs; key 0: none
};

const SArenaTimedState ArenaTimedStates[] = {
    {"Attack", 500, {{150, 1}, {300, 2}}},
    {"ThrowGrenade", 500, {{300, 8}, {0, 0}}},
    {"ToLowCover", 300, {{0, 0}, {0, 0}}},
    {"FromLowCover", 300, {{0, 0}, {0, 0}}},
    {"AttackIdle", 800, {{0, 0}, {0, 0}}},
};

// The timed state of that index of the grunt's states, with its length; null when it loops.
const SArenaTimedState* ArenaTimedState(CGruntAIComponent& grunt, int state, SArenaTimedState& jump)
{
    for (const SArenaTimedState& t : ArenaTimedStates)
        if (state == grunt.GetStateIndex(t.name))
            return &t;
    // The jump starts and landings: one each per direction, found by their types.
    const CStatesSetComponent* states = static_cast<const CStatesSetComponent*>(grunt.GetOwner()->GetComponent(12));
    const CContainerState* s = states != nullptr ? states->GetState(state) : nullptr;
    if (s != nullptr && (s->m_type == 32 || s->m_type == 33)) {
        jump = {"jump", 300, {{0, 0}, {0, 0}}};
        return &jump;
    }
    return nullptr;
}

} // namespace

namespace {

void PlayDoorMotion(SLoadedArena& arena, int ms)
{
    auto* states = arena.door != nullptr ? static_cast<CStatesSetComponent*>(arena.door->GetComponent(12)) : nullptr;
    if (states == nullptr)
        return;
    const int state = states->GetCurrentStateIdxOnSlot(0);
    if (state != arena.doorState) {
        arena.doorState = state;
        arena.doorShownFor = 0;
    }
    const int before = arena.doorShownFor;
    arena.doorShownFor += ms;
    const CContainerState* s = states->GetState(state);
    if (s != nullptr && s->m_type == CDoorAIComponent::STATE_TYPE_MOVING && before < 500 && arena.doorShownFor >= 500)
        states->SetStateOnSlot(0, s->m_nextState.c_str(), 2, false);
}

} // namespace

namespace {

// A soldier's one-shot state (one that names the state after it) leads on to that state once it
// has shown for this long.
constexpr int ArenaSoldierStateMs = 400;

void PlaySoldierStates(SLoadedArena& arena, std::size_t i, CStatesSetComponent& states, int ms)
{
    const int state = states.GetCurrentStateIdxOnSlot(0);
    if (state != arena.shownState[i]) {
        arena.shownState[i] = state;
        arena.shownFor[i] = 0;
    }
    const int before = arena.shownFor[i];
    arena.shownFor[i] = before + ms;
    const CContainerState* s = states.GetState(state);
    if (s != nullptr && !s->m_nextState.empty() && before < ArenaSoldierStateMs && arena.shownFor[i] >= ArenaSoldierStateMs)
        states.SetStateOnSlot(0, s->m_nextState.c_str(), 2, false);
}

} // namespace

namespace {

// The keys the special enemies' attack clips would raise: (state, ms into it, key, argument).
struct SArenaKindKey
{
    const char* state;
    int at;
    int key;
    int argument;
};

const SArenaKindKey ArenaKindKeys[] = {
    {"Repel", 200, 30, 0},                    // the commander's blast
    {"SimpleMelee", 200, 12, 0},              // its blow
    {"AttackMachinegunStart", 100, 1, 0},     // the boss's gun, twice
    {"AttackMachinegunStart", 250, 1, 0},
    {"AttackRocketLauncherStart", 200, 1, 0}, // a rocket
    {"AttackShockwave", 200, 15, 0},          // the shockwave
    {"StartJump", 100, 5, 0},                 // the take-off
    {"Attack", 200, 0, 0},                    // a turret's or static shooter's bolt
};

// A special enemy's one-shot state ends once it has shown for this long.
constexpr int ArenaKindStateMs = 400;

// The brain that hears a special enemy's keys and state ends: commander, boss, turret, static
// shooter.
IComponent* ArenaKindBrain(CGameObject* o)
{
    for (int type : {23, 25, 51, 64})
        if (IComponent* brain = o->GetComponent(type))
            return brain;
    return nullptr;
}

void PlayKindStates(SLoadedArena& arena, std::size_t i, CStatesSetComponent& states, IComponent& brain, int ms)
{
    const int state = states.GetCurrentStateIdxOnSlot(0);
    if (state != arena.shownState[i]) {
        arena.shownState[i] = state;
        arena.shownFor[i] = 0;
    }
    const int before = arena.shownFor[i];
    const int after = before + ms;
    arena.shownFor[i] = after;
    const CContainerState* s = states.GetState(state);
    if (s == nullptr || s->m_loop)
        return;
    for (const SArenaKindKey& k : ArenaKindKeys) {
        if (s->m_name == k.state && before < k.at && k.at <= after) {
            const CStatesSetComponent::SGameEvent e{k.key, k.argument};
            brain.OnEvent(7, &e);
        }
    }
    if (states.GetCurrentStateIdxOnSlot(0) != state || !(before < ArenaKindStateMs && ArenaKindStateMs <= after))
        return;
    // The clip's end: the brain hears it first; a state it did not replace leads on to the
    // one it names. Entered again, the state plays from its start.
    const int slot = 0;
    const std::string next = s->m_nextState;
    brain.OnEvent(15, &slot);
    if (states.GetCurrentStateIdxOnSlot(0) == state && !next.empty())
        states.SetStateOnSlot(0, next.c_str(), 2, false);
    arena.shownState[i] = states.GetCurrentStateIdxOnSlot(0);
    arena.shownFor[i] = 0;
}

// The mech plays its clips on the animation component, which the arena's bodies lack: every
// 400 ms a clip ends, and halfway through a burst's clip its guns' key comes, left and right
// in turn.
void PlayMechClips(SLoadedArena& arena, std::size_t i, CMechAIComponent& mech, int ms)
{
    const int before = arena.shownFor[i];
    const int after = before + ms;
    arena.shownFor[i] = after;
    const bool firing = mech.GetState() == EMS_SHOOT || mech.GetState() == EMS_SHOOT_MISSILES;
    if (firing && before < ArenaKindStateMs / 2 && ArenaKindStateMs / 2 <= after) {
        const char* key = (arena.shownState[i]++ & 1) == 0 ? "fire_L" : "fire_R";
        mech.OnEvent(6, &key);
    }
    if (before < ArenaKindStateMs && ArenaKindStateMs <= after) {
        arena.shownFor[i] = 0;
        mech.OnEvent(0, nullptr);
    }
}

} // namespace

void PlayBodyKeys(SLoadedArena& arena, int ms)
{
    PlayDoorMotion(arena, ms);
    for (std::size_t i = 0; i < arena.enemies.size() && i < arena.shownState.size(); ++i) {
        CGameObject* o = arena.enemies[i];
        if (o->IsDead())
            continue;
        if (o->GetComponent(CNPCComponent::TYPE) != nullptr) {
            if (auto* states = dynamic_cast<CStatesSetComponent*>(o->GetComponent(CStatesSetComponent::TYPE)))
                PlaySoldierStates(arena, i, *states, ms);
            continue;
        }
        if (auto* mech = dynamic_cast<CMechAIComponent*>(o->GetComponent(CMechAIComponent::TYPE))) {
            PlayMechClips(arena, i, *mech, ms);
            continue;
        }
        if (IComponent* brain = ArenaKindBrain(o)) {
            if (auto* states = dynamic_cast<CStatesSetComponent*>(o->GetComponent(CStatesSetComponent::TYPE)))
                PlayKindStates(arena, i, *states, *brain, ms);
            continue;
        }
        auto* grunt = dynamic_cast<CGruntAIComponent*>(o->GetComponent(CGruntAIComponent::TYPE));
        if (grunt == nullptr)
            continue;
        const int state = grunt->GetCurrentState();
        if (state != arena.shownState[i]) {
            arena.shownState[i] = state;
            arena.shownFor[i] = 0;
        }
        const int before = arena.shownFor[i];
        const int after = before + ms;
        arena.shownFor[i] = after;
        SArenaTimedState jump{};
        const SArenaTimedState* timed = state >= 0 ? ArenaTimedState(*grunt, state, jump) : nullptr;
        if (timed == nullptr)
            continue;
        for (const auto& key : timed->keys) {
            if (key[1] != 0 && before < key[0] && key[0] <= after) {
                CStatesSetComponent::SGameEvent e;
                e.code = key[1];
                e.value = 0;
                grunt->OnEvent(7, &e);
            }
        }
        if (before < timed->length && timed->length <= after && grunt->GetCurrentState() == state) {
            // A state that names the one after it leads on to it, as a one-shot clip's end
            // does; any other tells the grunt that it ended.
            auto* states = static_cast<CStatesSetComponent*>(o->GetComponent(CStatesSetComponent::TYPE));
            const CContainerState* record = states != nullptr ? states->GetState(state) : nullptr;
            if (record != nullptr && !record->m_nextState.empty()) {
                states->SetStateOnSlot(0, record->m_nextState.c_str(), 2, false);
            } else {
                const int slot = 0;
                grunt->OnEvent(15, &slot);
            }
        }
    }
}

} // namespace arenafile
