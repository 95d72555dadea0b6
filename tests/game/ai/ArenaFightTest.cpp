// A written arena (the arena writer's level file and objects library, loaded as the game loads
// a level) in which soldiers and grunts fight the player, headless and seeded: every frame the
// active enemies stay within the tickets and at most one enemy holds the melee slot; two runs
// give the same trace. (Its crates have no collision yet, so no cover hides a soldier from the
// player: cover under fire is the body test's, in a walled room.) The arena has no animations: the motion components carry the bodies at
// a run's speed where root motion would.
#include "game/ai/CAIController.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/weapons/CDamage.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObjectManager.h"
#include "platform/Rand.h"
#include "tests/game/ai/AITestSupport.h"
#include "tools/arenafile/lib/ArenaWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

struct SArenaRun
{
    std::string trace;
    int frames = 0;
    int soldiers = 0;
    int grunts = 0;
    int guns = 0;
    int covers = 0;
    int maxActive = 0;
    int tickets = 0;
    bool ticketsHeld = true;
    int moved = 0;
    int maxCovered = 0;
};

SArenaRun RunWrittenArena(int frames)
{
    SArenaRun run;
    g_nRandomSeed = 77;
    platform::SRand(77);
    CNPCComponent::ResetGlobalRollTimers();
    const arenafile::SArena arena = arenafile::WriteArena();
    GlobalEventManager bus;
    CLevel level;
    level.SetObjectManager(std::make_unique<CGameObjectManager>(
        arena.library.data(), static_cast<unsigned int>(arena.library.size()), nullptr));
    EXPECT_GT(level.LoadRawLvlFromMemory(arena.level.data(), static_cast<unsigned int>(arena.level.size()), "arena.lvc"), 0);
    while (level.LoadStep()) {
    }
    auto player = MakeActor(1, 0, 0, 0, 1);
    player->m_bodyHeight = 180.0f;
    player->m_bodyRadius = 40.0f;
    level.SetPlayer(player.get());
    for (int step = 0; !level.PreInit(step); ++step) {
    }
    CZone* zone = level.GetRoomFromID(arenafile::ARENA_ZONE);
    EXPECT_NE(nullptr, zone);
    if (zone == nullptr)
        return run;
    player->m_zone = zone;
    // The player stands in the arena: its zone is the camera's, so it is active.
    level.GetZonesManager()->TeleportInZone(zone);
    std::vector<CGameObject*> enemies;
    for (int id = arenafile::FIRST_SOLDIER_ID; id < arenafile::FIRST_SOLDIER_ID + arena.soldiers; ++id)
        if (CGameObject* o = zone->FindObject(id)) {
            run.soldiers += o->GetComponent(CNPCComponent::TYPE) != nullptr;
            enemies.push_back(o);
        }
    for (int id = arenafile::FIRST_GRUNT_ID; id < arenafile::FIRST_GRUNT_ID + arena.grunts; ++id)
        if (CGameObject* o = zone->FindObject(id)) {
            run.grunts += o->GetComponent(CGruntAIComponent::TYPE) != nullptr;
            enemies.push_back(o);
        }
    run.guns = static_cast<int>(zone->GetMachineGuns().size());
    run.covers = static_cast<int>(zone->GetCoverObjects().size());
    for (CGameObject* o : enemies) {
        o->OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
        // The arena has no animations, whose root motion would carry the bodies: the motion
        // components move them at a run's speed instead.
        static_cast<CMotionComponent*>(o->m_motion)->SetSpeed(300.0f);
    }
    CAIController* ai = level.GetAIController();
    std::ostringstream trace;
    std::vector<vantry::core::vector3df> start;
    for (CGameObject* o : enemies)
        start.push_back(o->GetPosition());
    for (int f = 0; f < frames; ++f) {
        // The player fires at each soldier in turn, a light wound every 200 ms.
        if (f % 4 == 0 && !enemies.empty()) {
            CGameObject* hit = enemies[static_cast<size_t>(f / 4) % enemies.size()];
            CDamage shot;
            shot.m_amount = 2.0f;
            shot.m_type = DAMAGE_SHOT;
            shot.m_attacker = player.get();
            if (!hit->IsDead())
                hit->ReceiveDamage(shot, false);
        }
        ai->Update(50);
        level.GetZonesManager()->Update(50);
        CNPCComponent::UpdateRollTimers(50);
        const int active = ai->GetActiveCount();
        run.maxActive = std::max(run.maxActive, active);
        run.tickets = ai->GetTicketCount();
        if (active > ai->GetTicketCount())
            run.ticketsHeld = false;
        int covered = 0;
        for (CGameObject* o : enemies)
            if (auto* npc = dynamic_cast<CNPCComponent*>(o->GetComponent(CNPCComponent::TYPE)))
                covered += npc->GetReservedCover() != nullptr ? 1 : 0;
        run.maxCovered = std::max(run.maxCovered, covered);
        if (ai->GetMeleeEnemy() != nullptr && !ai->IsEnemyRegistered(ai->GetMeleeEnemy()))
            run.ticketsHeld = false;
        trace << f << ':' << active << '/' << covered;
        for (CGameObject* o : enemies)
            trace << ' ' << static_cast<int>(o->GetPosition().X) << ',' << static_cast<int>(o->GetPosition().Y);
        trace << '\n';
    }
    for (size_t i = 0; i < enemies.size(); ++i)
        run.moved += enemies[i]->GetPosition().getDistanceFrom(start[i]) > 1.0f ? 1 : 0;
    run.trace = trace.str();
    run.frames = frames;
    return run;
}

} // namespace

TEST(ArenaFight, WrittenArenaLoadsEveryEnemyAndTheFightKeepsToTheTickets)
{
    const SArenaRun a = RunWrittenArena(300);
    EXPECT_EQ(6, a.soldiers);
    EXPECT_EQ(2, a.grunts);
    EXPECT_EQ(1, a.guns);
    EXPECT_EQ(16, a.covers);
    EXPECT_TRUE(a.ticketsHeld);
    EXPECT_GT(a.maxActive, 0) << "nobody ever attacked";
    EXPECT_LE(a.maxActive, a.tickets);
    EXPECT_GT(a.moved, 0) << "nobody moved";
    const SArenaRun b = RunWrittenArena(300);
    EXPECT_EQ(a.trace, b.trace);
}
