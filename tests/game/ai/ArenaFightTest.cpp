// A written arena (the arena writer's level file and objects library, loaded as the game loads
// a level) in which soldiers and grunts fight the player, headless and seeded: every frame the
// active enemies stay within the tickets and at most one enemy holds the melee slot; two runs
// give the same trace. (Its crates have no collision yet, so no cover hides a soldier from the
// player: cover under fire is the body test's, in a walled room.)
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
#include "tools/arenafile/lib/ArenaLoader.h"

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
    auto player = MakeActor(1, 0, 0, 0, 1);
    player->m_bodyHeight = 180.0f;
    player->m_bodyRadius = 40.0f;
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    EXPECT_NE(nullptr, loaded.level);
    if (loaded.level == nullptr)
        return run;
    CLevel& level = *loaded.level;
    CZone* zone = loaded.zone;
    const std::vector<CGameObject*>& enemies = loaded.enemies;
    for (CGameObject* o : enemies) {
        run.soldiers += o->GetComponent(CNPCComponent::TYPE) != nullptr ? 1 : 0;
        run.grunts += o->GetComponent(CGruntAIComponent::TYPE) != nullptr ? 1 : 0;
    }
    run.guns = static_cast<int>(zone->GetMachineGuns().size());
    run.covers = static_cast<int>(zone->GetCoverObjects().size());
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
