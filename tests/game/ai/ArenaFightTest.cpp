// A written arena (the arena writer's level file and objects library, loaded as the game loads
// a level) in which soldiers and grunts fight the player, headless and seeded: every frame the
// active enemies stay within the tickets, at most one enemy holds the melee slot and at most
// one enemy grenade is in flight; soldiers under fire take the crates' cover and grunts leap
// onto the jump points on the crates' tops; two runs give the same trace. The crates are solid:
// their boxes stop rays and the mesh has holes under them.
#include "game/ai/CAIController.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CDamage.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObjectManager.h"
#include "platform/Rand.h"
#include "tests/game/ai/AITestSupport.h"
#include "tools/arenafile/lib/ArenaLoader.h"
#include "game/objects/CWayPointObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    int maxGrenadesInFlight = 0;
    int gruntsOnCrates = 0;  // grunt-frames spent holding a crate's jump point
    int grenadesThrown = 0;
    bool markerMatchesFlight = true;
};

// The arena's grenades that are in the air (thrown, not yet exploded).
int GrenadesInFlight(CLevel& level, int* thrownSoFar)
{
    int flying = 0;
    CGmObjPool* pool = level.GetPoolForTemplateID(arenafile::GRENADE_TEMPLATE);
    for (unsigned i = 0; pool != nullptr && i < pool->Used(); ++i)
        if (auto* g = dynamic_cast<CGrenadeComponent*>(pool->Slot(i)->GetComponent(CGrenadeComponent::TYPE)))
            if (g->GetState() == CGrenadeComponent::STATE_CARRIED && g->GetFuseTimer() > 0) {
                ++flying;
                if (g->GetFuseTimer() <= 50)
                    ++*thrownSoFar;  // its first frame in the air
            }
    return flying;
}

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
        level.UpdatePools(50);
        arenafile::PlayBodyKeys(loaded, 50);
        bus.UpdateEvents(50);
        CNPCComponent::UpdateRollTimers(50);
        const int flying = GrenadesInFlight(level, &run.grenadesThrown);
        run.maxGrenadesInFlight = std::max(run.maxGrenadesInFlight, flying);
        if (flying > 0 && !ai->IsGrenadeActive())
            run.markerMatchesFlight = false;
        const int active = ai->GetActiveCount();
        run.maxActive = std::max(run.maxActive, active);
        run.tickets = ai->GetTicketCount();
        if (active > ai->GetTicketCount())
            run.ticketsHeld = false;
        for (CGameObject* o : enemies)
            if (auto* grunt = dynamic_cast<CGruntAIComponent*>(o->GetComponent(CGruntAIComponent::TYPE)))
                run.gruntsOnCrates += grunt->GetPost() != nullptr &&
                                      grunt->GetPost()->m_id >= arenafile::FIRST_CRATE_JUMP_POINT_ID ? 1 : 0;
        int covered = 0;
        for (CGameObject* o : enemies)
            if (auto* npc = dynamic_cast<CNPCComponent*>(o->GetComponent(CNPCComponent::TYPE)))
                covered += npc->GetReservedCover() != nullptr ? 1 : 0;
        run.maxCovered = std::max(run.maxCovered, covered);
        if (ai->GetMeleeEnemy() != nullptr && !ai->IsEnemyRegistered(ai->GetMeleeEnemy()))
            run.ticketsHeld = false;
        trace << f << ':' << active << '/' << covered << '/' << flying;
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
    EXPECT_GT(a.grenadesThrown, 0) << "no grunt threw a grenade";
    EXPECT_EQ(1, a.maxGrenadesInFlight);
    EXPECT_TRUE(a.markerMatchesFlight) << "a grenade flew without the controller's marker";
    EXPECT_GT(a.maxCovered, 0) << "nobody took cover under fire";
    EXPECT_GT(a.gruntsOnCrates, 0) << "no grunt leapt onto a crate's jump point";
    EXPECT_GT(a.maxActive, 0) << "nobody ever attacked";
    EXPECT_LE(a.maxActive, a.tickets);
    EXPECT_GT(a.moved, 0) << "nobody moved";
    const SArenaRun b = RunWrittenArena(300);
    EXPECT_EQ(a.trace, b.trace);
    if (std::getenv("OV_AI_TRACE") != nullptr)
        std::printf("%sgrenades %d, on crates %d, most in cover %d, most active %d of %d\n", a.trace.c_str(), a.grenadesThrown, a.gruntsOnCrates,
                    a.maxCovered, a.maxActive, a.tickets);
}

TEST(ArenaFight, CratesStopSightBelowTheirTopAndNobodyWalksThroughThem)
{
    const arenafile::SArena arena = arenafile::WriteArena();
    GlobalEventManager bus;
    auto player = MakeActor(1, 0, 0, 0, 1);
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    ASSERT_NE(nullptr, loaded.level);
    ASSERT_EQ(4u, arena.crates.size());
    const CNavMesh* mesh = loaded.zone->GetNavMesh();
    ASSERT_NE(nullptr, mesh);
    const float half = 0.5f * arena.crateSide;
    for (const vantry::core::vector3df& c : arena.crates) {
        // A ray across the crate at 100 (below its top of 120) stops at its near side; at 150
        // it passes over.
        const vantry::core::vector3df from = c + vantry::core::vector3df(-2.0f * half, 0.0f, 100.0f);
        const vantry::core::vector3df to = c + vantry::core::vector3df(2.0f * half, 0.0f, 100.0f);
        vantry::core::vector3df hit;
        vantry::core::triangle3df triangle;
        ASSERT_TRUE(loaded.level->RayCollision(from, to - from, hit, triangle, nullptr)) << c.X << ',' << c.Y;
        EXPECT_NEAR(c.X - half, hit.X, 0.01f);
        const vantry::core::vector3df high(0.0f, 0.0f, 50.0f);
        EXPECT_FALSE(loaded.level->SegmentCollision(from + high, to + high)) << c.X << ',' << c.Y;
        // Under the crate there is no mesh: the nearest walkable point is at its side, and no
        // straight walk crosses it.
        const vantry::core::vector3df onMesh = mesh->GetClosestPointOnMesh(c);
        EXPECT_NEAR(half, std::max(std::fabs(onMesh.X - c.X), std::fabs(onMesh.Y - c.Y)), 0.5f);
        EXPECT_FALSE(mesh->HasStraightMovePath(c - vantry::core::vector3df(2.0f * half, 0.0f, 0.0f),
                                               c + vantry::core::vector3df(2.0f * half, 0.0f, 0.0f), false));
        EXPECT_TRUE(mesh->HasMovePath(c - vantry::core::vector3df(2.0f * half, 0.0f, 0.0f),
                                      c + vantry::core::vector3df(2.0f * half, 0.0f, 0.0f)))
            << "around it is fine";
    }
}

TEST(ArenaFight, ASoldierSeesATargetWhoseOwnBodyIsSolid)
{
    // A crate stands for a target with a solid body: the ray aimed into it must not count its
    // own box as cover.
    const arenafile::SArena arena = arenafile::WriteArena();
    GlobalEventManager bus;
    auto player = MakeActor(1, 0, 0, 0, 1);
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    ASSERT_NE(nullptr, loaded.level);
    ASSERT_FALSE(loaded.enemies.empty());
    auto* npc = dynamic_cast<CNPCComponent*>(loaded.enemies.front()->GetComponent(CNPCComponent::TYPE));
    ASSERT_NE(nullptr, npc);
    CGameObject* crate = loaded.zone->FindObject(arenafile::FIRST_COVER_ID);
    ASSERT_NE(nullptr, crate);
    crate->m_bodyHeight = 100.0f;
    const vantry::core::vector3df c = crate->GetPosition();
    const float side = arena.crateSide;
    const vantry::core::vector3df open = c + vantry::core::vector3df(-2.0f * side, 0.0f, 0.0f);
    EXPECT_TRUE(npc->HasLineOfFireWithTargetFrom(crate, open, 0, false));
    IComponent* box = crate->GetComponent(9);
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(box->IsEnabled()) << "the crate's box is given back";
}
