// Every enemy kind of the written arena fights a scripted player through the level's own frame
// (CLevel::Update: the roll timers, the AI controller, the zones with their objects, the pools):
// the player stands in the middle of the room, wounds each enemy lightly in turn for a while,
// then kills them one after the other. Each kind must notice the player, attack it or close in
// as its brain says, take the wounds, and die into its death state and stay there (a dead body
// never stands up again with its weapon raised, nor fires again). The kinds: soldiers (armed),
// grunts, a drone, an alien commander, the alien boss, a laser turret, a static shooter and a
// mech; the arena's bodies have no clips, so the loader's stand-in raises their keys and ends.
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CLaserTurretAIComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/ai/CNPCStaticComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/StateSetRecord.h"
#include "game/weapons/CDamage.h"
#include "platform/Rand.h"
#include "tests/game/ai/AITestSupport.h"
#include "tools/arenafile/lib/ArenaLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

// What one enemy did over the fight.
struct SKindLog
{
    std::string kind;
    float fullHealth = 0.0f;
    bool noticed = false;       // its senses alerted, or saw the player it tracks
    bool attacked = false;      // an attack state played, or a shot left it
    float closest = 1.0e9f;     // its nearest approach to the player
    float start = 0.0f;         // its distance at the start
    bool wounded = false;       // a light wound lowered its health and it lived on
    int deadFrame = -1;         // the frame it died
    std::string deathState;     // the state it showed when it died
    bool stayedDown = true;     // from its death on, it only ever showed death states and fired nothing
    int shotsAtDeath = 0;
};

const char* KindOf(CGameObject* o)
{
    if (o->GetComponent(CNPCComponent::TYPE) != nullptr)
        return "soldier";
    if (o->GetComponent(CGruntAIComponent::TYPE) != nullptr)
        return "grunt";
    if (o->GetComponent(CDroneAIComponent::TYPE) != nullptr)
        return "drone";
    if (o->GetComponent(CAlienCommanderAIComponent::TYPE) != nullptr)
        return "commander";
    if (o->GetComponent(CAlienBossAIComponent::TYPE) != nullptr)
        return "boss";
    if (o->GetComponent(CLaserTurretAIComponent::TYPE) != nullptr)
        return "turret";
    if (o->GetComponent(CNPCStaticComponent::TYPE) != nullptr)
        return "static";
    if (o->GetComponent(CMechAIComponent::TYPE) != nullptr)
        return "mech";
    return "other";
}

std::string StateName(CGameObject* o)
{
    const auto* states = static_cast<const CStatesSetComponent*>(o->GetComponent(CStatesSetComponent::TYPE));
    const CContainerState* s = states != nullptr ? states->GetCurrentStateOnSlot(0) : nullptr;
    return s != nullptr ? s->m_name : std::string();
}

// Shots a drone or a turret has fired so far (0 for the other kinds).
int ShotsFired(CGameObject* o)
{
    if (auto* drone = dynamic_cast<CDroneAIComponent*>(o->GetComponent(CDroneAIComponent::TYPE)))
        return drone->GetShotsFired();
    if (auto* turret = dynamic_cast<CLaserTurretAIComponent*>(o->GetComponent(CLaserTurretAIComponent::TYPE)))
        return turret->GetBoltsFired();
    return 0;
}

bool IsDeathState(CGameObject* o)
{
    if (auto* mech = dynamic_cast<CMechAIComponent*>(o->GetComponent(CMechAIComponent::TYPE)))
        return mech->GetState() == EMS_DEAD;
    const auto* states = static_cast<const CStatesSetComponent*>(o->GetComponent(CStatesSetComponent::TYPE));
    const CContainerState* s = states != nullptr ? states->GetCurrentStateOnSlot(0) : nullptr;
    if (s == nullptr)
        return states == nullptr;  // a body without states has nothing to stand up with
    return s->m_type == 31 || s->m_name.find("Death") != std::string::npos || s->m_name.find("Dead") != std::string::npos;
}

bool IsAttackState(const std::string& name)
{
    if (name == "AttackIdle")
        return false;  // the soldier's wait between its shots
    for (const char* prefix : {"Attack", "Throw", "Repel", "StartFireTrail", "SimpleMelee", "StartMelee", "Fire"})
        if (name.compare(0, std::string(prefix).size(), prefix) == 0)
            return true;
    return false;
}

CDamage Wound(CGameObject* player, float amount)
{
    CDamage shot;
    shot.m_amount = amount;
    shot.m_type = DAMAGE_SHOT;
    shot.m_attacker = player;
    return shot;
}

// The fight: `wounding` frames of light wounds (one enemy every 200 ms, in turn), then one
// enemy killed every 10 frames, then `after` frames more. 50 ms a frame.
std::vector<SKindLog> FightEveryKind(const arenafile::SArenaOptions& options, int wounding, int after)
{
    g_nRandomSeed = 31;
    platform::SRand(31);
    CNPCComponent::ResetGlobalRollTimers();
    const arenafile::SArena arena = arenafile::WriteArena(options);
    GlobalEventManager bus;
    auto player = MakeActor(1, 0, 0, 0, 1);
    player->m_bodyHeight = 180.0f;
    player->m_bodyRadius = 40.0f;
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    std::vector<SKindLog> logs;
    EXPECT_NE(nullptr, loaded.level);
    if (loaded.level == nullptr)
        return logs;
    CLevel& level = *loaded.level;
    const std::vector<CGameObject*>& enemies = loaded.enemies;
    for (CGameObject* o : enemies) {
        SKindLog log;
        log.kind = KindOf(o);
        log.fullHealth = o->GetHealth();
        log.start = log.closest = o->GetPosition().getDistanceFrom(player->GetPosition());
        logs.push_back(log);
    }
    const int frames = wounding + 10 * static_cast<int>(enemies.size()) + after;
    for (int f = 0; f < frames; ++f) {
        if (f < wounding && f % 4 == 0 && !enemies.empty()) {
            const size_t i = static_cast<size_t>(f / 4) % enemies.size();
            if (!enemies[i]->IsDead())
                enemies[i]->ReceiveDamage(Wound(player.get(), 2.0f), false);
        }
        if (f >= wounding && (f - wounding) % 10 == 0) {
            const size_t i = static_cast<size_t>((f - wounding) / 10);
            if (i < enemies.size() && !enemies[i]->IsDead())
                enemies[i]->ReceiveDamage(Wound(player.get(), 100000.0f), false);
        }
        level.Update(50);
        arenafile::PlayBodyKeys(loaded, 50);
        bus.UpdateEvents(50);
        for (size_t i = 0; i < enemies.size(); ++i) {
            CGameObject* o = enemies[i];
            SKindLog& log = logs[i];
            if (o->IsDead()) {
                if (log.deadFrame < 0) {
                    log.deadFrame = f;
                    log.deathState = StateName(o);
                    log.shotsAtDeath = ShotsFired(o);
                }
                log.stayedDown = log.stayedDown && IsDeathState(o) && ShotsFired(o) == log.shotsAtDeath;
                continue;
            }
            if (auto* senses = dynamic_cast<CAwarenessComponent*>(o->GetComponent(CAwarenessComponent::TYPE)))
                log.noticed = log.noticed || senses->IsAlerted() ||
                              (senses->IsSeen() && senses->GetTrackedTarget() == player.get());
            log.attacked = log.attacked || IsAttackState(StateName(o));
            if (auto* body = dynamic_cast<CNPCComponent*>(o->GetComponent(CNPCComponent::TYPE)))
                log.attacked = log.attacked || body->GetCurrentActionState() == CNPCComponent::ACTION_ATTACK;
            if (auto* drone = dynamic_cast<CDroneAIComponent*>(o->GetComponent(CDroneAIComponent::TYPE))) {
                log.noticed = log.noticed || drone->GetTarget() == player.get();
                log.attacked = log.attacked || drone->GetShotsFired() > 0;
            }
            if (auto* mech = dynamic_cast<CMechAIComponent*>(o->GetComponent(CMechAIComponent::TYPE)))
                log.attacked = log.attacked || mech->GetState() == EMS_SHOOT || mech->GetState() == EMS_SHOOT_MISSILES ||
                               mech->GetState() == EMS_MISSILE_POD;
            if (auto* turret = dynamic_cast<CLaserTurretAIComponent*>(o->GetComponent(CLaserTurretAIComponent::TYPE))) {
                log.noticed = log.noticed || turret->GetTarget() == player.get();
                log.attacked = log.attacked || turret->GetBoltsFired() > 0;
            }
            log.closest = std::min(log.closest, o->GetPosition().getDistanceFrom(player->GetPosition()));
            log.wounded = log.wounded || o->GetHealth() < log.fullHealth;
        }
    }
    return logs;
}

} // namespace

TEST(ArenaKinds, EveryKindNoticesAttacksTakesItsWoundsAndDiesIntoItsDeathThroughTheLevelFrame)
{
    arenafile::SArenaOptions options;
    options.everyKind = true;
    const std::vector<SKindLog> logs = FightEveryKind(options, 200, 80);
    std::map<std::string, int> kinds;
    for (const SKindLog& log : logs) {
        ++kinds[log.kind];
        if (std::getenv("OV_AI_TRACE") != nullptr)
            std::printf("%s: noticed %d attacked %d closest %.0f of %.0f wounded %d dead at %d in %s, stayed down %d\n",
                        log.kind.c_str(), int(log.noticed), int(log.attacked), double(log.closest), double(log.start),
                        int(log.wounded), log.deadFrame, log.deathState.c_str(), int(log.stayedDown));
        const std::string who = log.kind;
        EXPECT_TRUE(log.noticed) << who << " never noticed the player";
        EXPECT_TRUE(log.attacked || log.closest < log.start - 100.0f) << who << " neither attacked nor closed in";
        EXPECT_TRUE(log.wounded) << who << " took no wound";
        EXPECT_GE(log.deadFrame, 0) << who << " did not die";
        EXPECT_TRUE(log.stayedDown) << who << " stood up from its death (" << log.deathState << ")";
    }
    EXPECT_EQ(6, kinds["soldier"]);
    EXPECT_EQ(2, kinds["grunt"]);
    EXPECT_EQ(1, kinds["drone"]);
    EXPECT_EQ(1, kinds["commander"]);
    EXPECT_EQ(1, kinds["boss"]);
    EXPECT_EQ(1, kinds["turret"]);
    EXPECT_EQ(1, kinds["static"]);
    EXPECT_EQ(1, kinds["mech"]);
    EXPECT_EQ(0, kinds["other"]);
}
