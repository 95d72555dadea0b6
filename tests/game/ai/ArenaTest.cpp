// The written arena (the arena writer's level and objects, loaded as the game loads a level)
// with enemies fighting in it: its doors, fights, every enemy kind, the picture from above,
// seeded replays and the spawner's waves.
#include "engine/video/C2DDriver.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CLaserTurretAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/ai/CNPCStaticComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ObjectEvents.h"
#include "game/objects/StateSetRecord.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "platform/Rand.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tools/arenafile/lib/ArenaLoader.h"
#include "tools/gldemo/DemoScene.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using vantry::core::vector3df;
using vantry::scene::SViewFrustum;

// A written arena (the arena writer's level file and objects library, loaded as the game loads
// a level) in which soldiers and grunts fight the player, headless and seeded: every frame the
// active enemies stay within the tickets, at most one enemy holds the melee slot and at most
// one enemy grenade is in flight; soldiers under fire take the crates' cover and grunts leap
// onto the jump points on the crates' tops; two runs give the same trace. The crates are solid:
// their boxes stop rays and the mesh has holes under them.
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

// The written arena with a side room behind a door in its east wall: seen from the room's
// centre, the side room is hidden while the door is shut (locked as long as enemies live), shows
// once the last enemy has fallen and the player walks up to the door, and hides again when the
// player walks away and the door has closed.
namespace {

// A camera at `cam` looking along +x (z up), 60 degrees to each side, 45 up and down.
SViewFrustum ArenaEastView(const vector3df& cam, float farD)
{
    const vector3df dir(1.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    const vector3df right = dir.crossProduct(up);
    const float ch = std::cos(60.0f * 0.017453292f), sh = std::sin(60.0f * 0.017453292f);
    const float cv = std::cos(45.0f * 0.017453292f), sv = std::sin(45.0f * 0.017453292f);
    SViewFrustum f;
    f.CameraPosition = cam;
    auto through = [&](const vector3df& n) { return vantry::core::plane3df(n, -n.dotProduct(cam)); };
    f.Planes[SViewFrustum::VF_FAR_PLANE] = vantry::core::plane3df(dir, -dir.dotProduct(cam) - farD);
    f.Planes[SViewFrustum::VF_NEAR_PLANE] = vantry::core::plane3df(-dir, dir.dotProduct(cam) + 0.1f);
    f.Planes[SViewFrustum::VF_LEFT_PLANE] = through(right * -ch - dir * sh);
    f.Planes[SViewFrustum::VF_RIGHT_PLANE] = through(right * ch - dir * sh);
    f.Planes[SViewFrustum::VF_BOTTOM_PLANE] = through(up * -cv - dir * sv);
    f.Planes[SViewFrustum::VF_TOP_PLANE] = through(up * cv - dir * sv);
    return f;
}

} // namespace

TEST(ArenaDoor, TheSideRoomShowsOnlyWhileItsDoorIsOpen)
{
    arenafile::SArenaOptions options;
    options.door = true;
    const arenafile::SArena arena = arenafile::WriteArena(options);
    GlobalEventManager bus;
    auto player = MakeActor(1, 0, 0, 0, 1);
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    ASSERT_NE(nullptr, loaded.level);
    ASSERT_NE(nullptr, loaded.door);
    CLevel& level = *loaded.level;
    CZonesManager& zones = *level.GetZonesManager();
    CZone* side = level.GetRoomFromID(arenafile::SIDE_ZONE);
    ASSERT_NE(nullptr, side);
    auto* door = dynamic_cast<CDoorAIComponent*>(loaded.door->GetComponent(CDoorAIComponent::TYPE));
    ASSERT_NE(nullptr, door);
    CZonePortal* portal = zones.FindPortal(arenafile::DOOR_PORTAL_ID);
    ASSERT_EQ(portal, door->GetPortal());

    std::string trace;
    // One frame of 50 ms; the camera at the player's eyes looks east through the doorway.
    auto step = [&](const char* what) {
        level.GetZonesManager()->Update(50);
        arenafile::PlayBodyKeys(loaded, 50);
        bus.UpdateEvents(50);
        zones.UpdateVisibility(ArenaEastView(player->GetPosition() + vector3df(0.0f, 0.0f, 160.0f), 3000.0f));
        return std::string(what) + (side->m_visible ? " side shown" : " side hidden") +
               (portal->m_enabled ? ", portal open" : ", portal shut");
    };
    // Enemies live: the door stays shut even with the player at it.
    EXPECT_EQ("start side hidden, portal shut", step("start"));
    player->SetPosition(vector3df(0.5f * 4000.0f - 200.0f, 0.0f, 0.0f));
    for (int f = 0; f < 5; ++f)
        trace = step("locked");
    EXPECT_EQ("locked side hidden, portal shut", trace);
    EXPECT_TRUE(door->IsLockedSignVisible());

    // The last enemy falls: the player at the door opens it, and the side room shows.
    for (CGameObject* e : loaded.enemies) {
        CDamage blast;
        blast.m_amount = 10000.0f;
        if (!e->IsDead())
            e->ReceiveDamage(blast, false);
    }
    EXPECT_EQ(0, level.GetAIController()->GetEnemyCount());
    trace = step("cleared");
    trace = step("cleared");
    EXPECT_EQ("cleared side shown, portal open", trace);
    for (int f = 0; f < 12; ++f)
        trace = step("open");
    EXPECT_EQ("open side shown, portal open", trace);

    // The player walks back to the centre: the door closes behind him and hides the room.
    player->SetPosition(vector3df(0.0f, 0.0f, 0.0f));
    for (int f = 0; f < 15; ++f)
        trace = step("closed");
    EXPECT_EQ("closed side hidden, portal shut", trace);
}

// Every enemy kind of the written arena fights a scripted player through the level's own frame
// (CLevel::Update: the roll timers, the AI controller, the zones with their objects, the pools):
// the player stands in the middle of the room, wounds each enemy lightly in turn for a while,
// then kills them one after the other. Each kind must notice the player, attack it or close in
// as its brain says, take the wounds, and die into its death state and stay there (a dead body
// never stands up again with its weapon raised, nor fires again). The kinds: soldiers (armed),
// grunts, a drone, an alien commander, the alien boss, a laser turret, a static shooter and a
// mech; the arena's bodies have no clips, so the loader's stand-in raises their keys and ends.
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

// The written arena seen from above on the OpenGL ES driver after five seconds of fighting:
// the floor and its mesh grid, the crates (brown, where the mesh has its holes) with their
// cover points, each enemy's sight cone and the path it walked, the mounted gun, soldiers
// (red), grunts (orange), grenades in the air (green) and the player (white) in the middle.
// Probes at the player, a soldier, a crate, a cover point and the open floor check what was
// drawn where.
// OV_AI_PICTURES=<folder> keeps the picture (docs/images/enemies.png).
namespace {

using namespace vantry;

constexpr float PictureScale = 0.14f;  // the 4000-unit room fills 560 of the 600 rows

core::position2d<int> PictureAt(const core::vector3df& p)
{
    return core::position2d<int>(512 + static_cast<int>(std::lround(p.X * PictureScale)),
                                 300 - static_cast<int>(std::lround(p.Y * PictureScale)));
}

// A line as a run of 2 x 2 squares: the untextured rectangle needs no material of its own.
void PictureLine(video::IVideoDriver* driver, const core::vector3df& a, const core::vector3df& b, video::SColor c)
{
    const core::position2d<int> p = PictureAt(a), q = PictureAt(b);
    const int steps = std::max(std::abs(q.X - p.X), std::abs(q.Y - p.Y));
    for (int i = 0; i <= steps; ++i) {
        const int x = p.X + (steps > 0 ? (q.X - p.X) * i / steps : 0);
        const int y = p.Y + (steps > 0 ? (q.Y - p.Y) * i / steps : 0);
        video::C2DDriver::draw2DRectangle(driver, c, core::rect<int>(x, y, x + 2, y + 2), nullptr);
    }
}

void PictureSquare(video::IVideoDriver* driver, const core::vector3df& at, int half, video::SColor c)
{
    const core::position2d<int> p = PictureAt(at);
    video::C2DDriver::draw2DRectangle(driver, c, core::rect<int>(p.X - half, p.Y - half, p.X + half, p.Y + half), nullptr);
}

bool PictureNear(const video::SColor& c, int r, int g, int b)
{
    return std::abs(c.getRed() - r) < 24 && std::abs(c.getGreen() - g) < 24 && std::abs(c.getBlue() - b) < 24;
}

class GLArenaPicture : public testsupport::GLDeviceTest
{
};

} // namespace

TEST_F(GLArenaPicture, EnemiesPathsCoverAndSightConesFromAbove)
{
    ASSERT_NE(nullptr, Driver);
    g_nRandomSeed = 9;
    platform::SRand(9);
    CNPCComponent::ResetGlobalRollTimers();
    const arenafile::SArenaOptions options;
    const arenafile::SArena arena = arenafile::WriteArena(options);
    GlobalEventManager bus;
    auto player = MakeActor(1, 0, 0, 0, 1);
    player->m_bodyHeight = 180.0f;
    player->m_bodyRadius = 40.0f;
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    ASSERT_NE(nullptr, loaded.level);
    std::vector<std::vector<core::vector3df>> paths(loaded.enemies.size());
    std::vector<core::vector3df> grenades;
    for (int f = 0; f < 100; ++f) {
        // Under fire: the player wounds each enemy in turn, lightly, every 200 ms.
        if (f % 4 == 0) {
            CGameObject* hit = loaded.enemies[static_cast<size_t>(f / 4) % loaded.enemies.size()];
            CDamage shot;
            shot.m_amount = 2.0f;
            shot.m_type = DAMAGE_SHOT;
            shot.m_attacker = player.get();
            if (!hit->IsDead())
                hit->ReceiveDamage(shot, false);
        }
        loaded.level->GetAIController()->Update(50);
        loaded.level->GetZonesManager()->Update(50);
        loaded.level->UpdatePools(50);
        arenafile::PlayBodyKeys(loaded, 50);
        bus.UpdateEvents(50);
        CNPCComponent::UpdateRollTimers(50);
        // Where the grenades in the air are, every frame.
        if (CGmObjPool* pool = loaded.level->GetPoolForTemplateID(arenafile::GRENADE_TEMPLATE))
            for (unsigned i = 0; i < pool->Used(); ++i)
                if (auto* g = dynamic_cast<CGrenadeComponent*>(pool->Slot(i)->GetComponent(CGrenadeComponent::TYPE)))
                    if (g->GetState() == CGrenadeComponent::STATE_CARRIED && g->GetFuseTimer() > 0)
                        grenades.push_back(pool->Slot(i)->GetPosition());
        for (size_t i = 0; i < loaded.enemies.size(); ++i)
            paths[i].push_back(loaded.enemies[i]->GetPosition());
    }

    Driver->beginScene();
    Driver->setClearColor(video::SColor(0, 0, 0, 255));
    Driver->clearBuffers(3);
    Driver->beginScene2D();
    const float half = 0.5f * options.size;
    video::C2DDriver::draw2DRectangle(Driver, video::SColor(60, 60, 60, 255),
                                      core::rect<int>(PictureAt(core::vector3df(-half, half, 0)),
                                                      PictureAt(core::vector3df(half, -half, 0))),
                                      nullptr);
    const float step = options.size / static_cast<float>(options.cells);
    for (int k = 0; k <= options.cells; ++k) {
        const float v = -half + step * static_cast<float>(k);
        PictureLine(Driver, core::vector3df(v, -half, 0), core::vector3df(v, half, 0), video::SColor(40, 90, 40, 255));
        PictureLine(Driver, core::vector3df(-half, v, 0), core::vector3df(half, v, 0), video::SColor(40, 90, 40, 255));
    }
    const float crateHalf = 0.5f * arena.crateSide;
    for (const core::vector3df& c : arena.crates)
        video::C2DDriver::draw2DRectangle(Driver, video::SColor(150, 90, 40, 255),
                                          core::rect<int>(PictureAt(c + core::vector3df(-crateHalf, crateHalf, 0)),
                                                          PictureAt(c + core::vector3df(crateHalf, -crateHalf, 0))),
                                          nullptr);
    // Sight cones: 140 degrees wide, drawn to a quarter of the sight range.
    for (CGameObject* o : loaded.enemies) {
        const core::vector3df at = o->GetPosition(), facing = o->m_axisY;
        const float reach = 0.25f * options.size;
        core::vector3df last = at;
        for (int k = -7; k <= 7; ++k) {
            const float a = static_cast<float>(k) * 10.0f * 0.017453292f;
            const core::vector3df d(facing.X * std::cos(a) - facing.Y * std::sin(a),
                                    facing.Y * std::cos(a) + facing.X * std::sin(a), 0.0f);
            const core::vector3df edge = at + d * reach;
            if (k == -7 || k == 7)
                PictureLine(Driver, at, edge, video::SColor(130, 50, 50, 255));
            if (k > -7)
                PictureLine(Driver, last, edge, video::SColor(130, 50, 50, 255));
            last = edge;
        }
    }
    for (const std::vector<core::vector3df>& path : paths)
        for (size_t k = 1; k < path.size(); ++k)
            PictureLine(Driver, path[k - 1], path[k], video::SColor(0, 200, 220, 255));
    for (const CCoverPoint* cover : loaded.zone->GetCoverObjects())
        PictureSquare(Driver, cover->m_position, 4, video::SColor(255, 230, 0, 255));
    for (const CZone::TMachineGun& gun : loaded.zone->GetMachineGuns())
        PictureSquare(Driver, gun.object->GetPosition(), 7, video::SColor(40, 80, 255, 255));
    for (CGameObject* o : loaded.enemies) {
        const bool grunt = o->GetComponent(CGruntAIComponent::TYPE) != nullptr;
        PictureSquare(Driver, o->GetPosition(), 7, grunt ? video::SColor(255, 140, 0, 255) : video::SColor(230, 30, 30, 255));
    }
    for (const core::vector3df& g : grenades)
        PictureSquare(Driver, g, 4, video::SColor(60, 230, 60, 255));
    PictureSquare(Driver, player->GetPosition(), 8, video::SColor(255, 255, 255, 255));
    Driver->endScene2D();
    intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
    Driver->endScene(true);
    ASSERT_TRUE(picture);
    if (const char* folder = std::getenv("OV_AI_PICTURES"))
        gldemo::writePNG(picture, (std::string(folder) + "/enemies.png").c_str());

    auto pixel = [&](const core::vector3df& p) {
        const core::position2d<int> at = PictureAt(p);
        return picture->getPixel(static_cast<u32>(at.X), static_cast<u32>(at.Y));
    };
    EXPECT_TRUE(PictureNear(pixel(player->GetPosition()), 255, 255, 255));
    CGameObject* soldier = nullptr;
    for (CGameObject* o : loaded.enemies)
        if (soldier == nullptr && o->GetComponent(CNPCComponent::TYPE) != nullptr)
            soldier = o;
    ASSERT_NE(nullptr, soldier);
    EXPECT_TRUE(PictureNear(pixel(soldier->GetPosition()), 230, 30, 30));
    ASSERT_FALSE(loaded.zone->GetCoverObjects().empty());
    const video::SColor cover = pixel(loaded.zone->GetCoverObjects().back()->m_position);
    EXPECT_TRUE(PictureNear(cover, 255, 230, 0) || PictureNear(cover, 230, 30, 30) || PictureNear(cover, 255, 140, 0));
    // The middle of a crate, a hole in the mesh where nobody walks (a cone may cross it).
    const video::SColor crate = pixel(arena.crates.front() + core::vector3df(0.25f * crateHalf, 0.25f * crateHalf, 0));
    EXPECT_TRUE(PictureNear(crate, 150, 90, 40) || PictureNear(crate, 130, 50, 50));
    EXPECT_FALSE(grenades.empty()) << "no grenade flew";
    // A corner cell of the floor, away from every enemy, cone and line.
    EXPECT_TRUE(PictureNear(pixel(core::vector3df(-half + 0.3f * step, -half + 0.7f * step, 0)), 60, 60, 60));
}

// A seeded, headless fight: eight soldiers (brain, perception, motion and a body whose attacks
// last 300 ms) around the player, two of them dying on the way. Every frame the tickets hold
// (no ticket is handed out while the active enemies are at the tickets) and two runs give the
// same trace, whatever addresses the objects get.
namespace {

// A body whose attack is over after 300 ms and which keeps its distance by walking.
class CArenaNPC : public CNPCComponent
{
public:
    using CNPCComponent::CNPCComponent;
    // The brain's side is under test: the body attacks any live target it is given, without
    // states, record or line of fire.
    bool CanAttack(bool) override { return GetCurrentTarget() != nullptr && !GetCurrentTarget()->IsDead(); }
    bool ChooseAttack() override { return GetCurrentTarget() != nullptr; }
    void Attack() override
    {
        CNPCComponent::Attack();
        m_attackLeft = 300;
        ++attacks;
    }
    bool HideFromThreats() override
    {
        // Step sideways while waiting for a ticket, so perception and positions change.
        if (auto* motion = static_cast<CMotionComponent*>(m_owner->m_motion)) {
            if (motion->GetMode() == CMotionComponent::MODE_NONE)
                motion->StartFreeMove(m_owner->GetPosition() + vector3df(float(random(-50, 50)), float(random(-50, 50)), 0));
        }
        return false;
    }
    void Update(int ms) override
    {
        if (GetAction() == ACTION_ATTACK && (m_attackLeft -= ms) <= 0)
            StopAttack();
    }
    int attacks = 0;

private:
    int m_attackLeft = 0;
};

std::string RunArena(int objectsBefore, bool* ticketsHeld)
{
    g_nRandomSeed = 4242;
    // Objects made before the fight move the allocator, so the soldiers' addresses differ
    // between runs.
    std::vector<std::unique_ptr<CGameObject>> padding;
    for (int i = 0; i < objectsBefore; ++i)
        padding.push_back(MakeActor(-1, 0, 0, 0, 0));

    GlobalEventManager bus;
    CLevel level;
    CComponentAIController share;
    share.m_activePercent = 50;
    CAIController ai(&share);  // replaces the level's own as the singleton for this run
    auto player = MakeActor(1, 0, 0, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());

    CComponentAwareness senses;
    senses.m_sightDistance = senses.m_alertSightDistance = 2000.0f;
    senses.m_sightAngle = senses.m_alertSightAngle = 360.0f;
    senses.m_hearingDistance = 300.0f;
    senses.m_eyeHeightPercent = 90.0f;
    CComponentAI brainRecord;
    brainRecord.m_goal = 400;

    std::vector<std::unique_ptr<CGameObject>> soldiers;
    std::vector<CArenaNPC*> bodies;
    for (int i = 0; i < 8; ++i) {
        const float angle = float(i) * 45.0f;
        vector3df at(600.0f, 0.0f, 0.0f);
        at.rotateXYBy(angle);
        soldiers.push_back(MakeActor(100 + i, at.X, at.Y, 0, 2, 30.0f));
        CGameObject& o = *soldiers.back();
        o.m_bodyHeight = 180.0f;
        auto* motion = new CMotionComponent(&o);
        o.AddComponent(motion);
        auto* awareness = new CAwarenessComponent(&o);
        o.AddComponent(awareness);
        awareness->SetTemplate(&senses);
        bodies.push_back(new CArenaNPC(&o));
        o.AddComponent(bodies.back());
        auto* brain = new CAIComponent(&o);
        o.AddComponent(brain);
        brain->SetTemplate(&brainRecord);
        for (IComponent* c : o.GetComponents())
            c->Load(nullptr);
        o.Init(nullptr);
        motion->SetSpeed(200.0f);
        o.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    }

    std::ostringstream trace;
    int previousActive = 0;
    *ticketsHeld = true;
    for (int frame = 0; frame < 200; ++frame) {
        if (frame == 60 || frame == 120) {
            CGameObject& victim = *soldiers[std::size_t(frame / 60)];
            victim.SetDead(true);
            victim.OnEvent(CGameObject::EVENT_DIED, nullptr);
        }
        ai.Update(50);
        for (auto& o : soldiers)
            o->Update(50);
        bus.UpdateEvents(50);
        const int active = ai.GetActiveCount();
        if (active > ai.GetTicketCount() && active > previousActive)
            *ticketsHeld = false;
        previousActive = active;
        trace << frame << ':' << ai.GetTicketCount() << '/' << active;
        for (std::size_t i = 0; i < soldiers.size(); ++i) {
            const auto* brain = static_cast<const CAIComponent*>(soldiers[i]->GetComponent(CAIComponent::TYPE));
            trace << ' ' << brain->GetState() << (ai.IsEnemyActive(soldiers[i].get()) ? '*' : '-')
                  << int(soldiers[i]->GetPosition().X) << ',' << int(soldiers[i]->GetPosition().Y);
        }
        trace << '\n';
    }
    int attacks = 0;
    for (const CArenaNPC* b : bodies)
        attacks += b->attacks;
    trace << "attacks " << attacks << '\n';
    return trace.str();
}

} // namespace

TEST(AIArena, TicketsHoldAndTwoRunsGiveTheSameTrace)
{
    bool heldFirst = false, heldSecond = false;
    const std::string first = RunArena(0, &heldFirst);
    const std::string second = RunArena(37, &heldSecond);
    EXPECT_TRUE(heldFirst);
    EXPECT_TRUE(heldSecond);
    EXPECT_EQ(first, second);
    // They did fight: attacks happened, and several enemies held tickets over the run.
    EXPECT_EQ(std::string::npos, first.find("attacks 0\n"));
    if (std::getenv("OV_AI_TRACE") != nullptr)
        std::printf("%s", first.c_str());
}

// The written arena with a spawner: the player shoots the enemies down one by one, the waves
// come each time fewer than two enemies live, the spawner runs to its end notice (EvSpawnEnd),
// and a level script that waits for that end and then for "AllEnemiesDead" is woken by the
// last death, in the frame it happens. Headless and seeded; two runs give the same trace.
namespace {

// Counts the bus events of one type and the frame of the first.
struct SArenaBusCount : IEventRecv
{
    void onEvent(const IEvent*, const EventManager*) override
    {
        if (count++ == 0)
            firstFrame = *frame;
    }
    const int* frame = nullptr;
    int count = 0;
    int firstFrame = -1;
};

struct SWavesRun
{
    std::string trace;
    int spawnEnds = 0;
    int spawnEndFrame = -1;
    int allDead = 0;
    int allDeadFrame = -1;
    int lastDeathFrame = -1;
    int scriptEndedFrame = -1;
    int scriptClearedFrame = -1;
    int spawned = 0;
    int lastWave = -1;
};

int ArenaScriptGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const int v = lua_isnil(L, -1) ? 0 : static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return v;
}

SWavesRun RunArenaWaves()
{
    SWavesRun run;
    g_nRandomSeed = 91;
    platform::SRand(91);
    CNPCComponent::ResetGlobalRollTimers();
    arenafile::SArenaOptions options;
    options.soldiers = 2;
    options.grunts = 1;
    options.guns = 0;
    options.waves = 2;
    options.waveSize = 2;
    const arenafile::SArena arena = arenafile::WriteArena(options);
    GlobalEventManager bus;
    int frame = 0;
    SArenaBusCount spawnEnd, allDead;
    spawnEnd.frame = allDead.frame = &frame;
    bus.attach(EvObjectId::SPAWN_END, &spawnEnd);
    bus.attach(CAIController::EVENT_ALL_ENEMIES_DEAD, &allDead);
    auto player = MakeActor(1, 0, 0, 0, 1);
    player->m_bodyHeight = 180.0f;
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    EXPECT_NE(nullptr, loaded.level);
    if (loaded.level == nullptr)
        return run;
    CLevel& level = *loaded.level;
    CAIController* ai = level.GetAIController();
    CGameObject* spawnerObject = loaded.zone->FindObject(arenafile::SPAWNER_ID);
    auto* spawner = spawnerObject != nullptr ? dynamic_cast<CSpawnManager*>(spawnerObject->GetComponent(CSpawnManager::TYPE)) : nullptr;
    EXPECT_NE(nullptr, spawner);
    if (spawner == nullptr)
        return run;

    CLuaScriptManager* scripts = CLuaScriptManager::Singleton;
    const std::string text = "function ArenaEnd()\n"
                             "  WaitForEvent('SpawnEnd_5000') ended = 1\n"
                             "  WaitForEvent('AllEnemiesDead') cleared = 1\n"
                             "end\n";
    EXPECT_EQ(0, scripts->LoadFromBuffer(text.data(), static_cast<int>(text.size()), "arena", true));
    scripts->StartFunction(scripts->GetFuncRef("ArenaEnd"), 0, nullptr, -1);
    bus.UpdateEvents(0);

    std::ostringstream trace;
    for (frame = 0; frame < 1600 && run.scriptClearedFrame < 0; ++frame) {
        // Every 200 ms the player wounds the first enemy, in the order the controller
        // registered them, that still lives and shows.
        const int before = ai->GetEnemyCount();
        if (frame % 4 == 0) {
            CGameObject* victim = nullptr;
            ai->ForEachEnemy([&](CGameObject* o) {
                if (victim == nullptr && !o->IsDead() && o->IsEnabled())
                    victim = o;
            });
            if (victim != nullptr) {
                CDamage shot;
                shot.m_amount = 40.0f;
                shot.m_type = DAMAGE_SHOT;
                shot.m_attacker = player.get();
                victim->ReceiveDamage(shot, false);
                trace << frame << " hits " << victim->GetID() << '\n';
            }
        }
        ai->Update(50);
        level.GetZonesManager()->Update(50);
        level.UpdatePools(50);
        arenafile::PlayBodyKeys(loaded, 50);
        bus.UpdateEvents(50);
        scripts->Update(50);
        CNPCComponent::UpdateRollTimers(50);
        if (ai->GetEnemyCount() != before) {
            trace << frame << " enemies " << before << " -> " << ai->GetEnemyCount() << '\n';
            if (ai->GetEnemyCount() < before)
                run.lastDeathFrame = frame;
        }
        if (spawner->GetCurrentWave() != run.lastWave) {
            run.lastWave = spawner->GetCurrentWave();
            trace << frame << " wave " << run.lastWave << " with " << ai->GetEnemyCount() << " enemies\n";
        }
        if (run.scriptEndedFrame < 0 && ArenaScriptGlobal(scripts->GetState(), "ended") == 1)
            run.scriptEndedFrame = frame;
        if (ArenaScriptGlobal(scripts->GetState(), "cleared") == 1)
            run.scriptClearedFrame = frame;
    }
    for (const CSpawnManager::TEnemySpawn& s : spawner->GetSpawns())
        run.spawned += s.m_object != nullptr ? 1 : 0;
    run.spawnEnds = spawnEnd.count;
    run.spawnEndFrame = spawnEnd.firstFrame;
    run.allDead = allDead.count;
    run.allDeadFrame = allDead.firstFrame;
    trace << "spawn end " << run.spawnEndFrame << ", all dead " << run.allDeadFrame << " (" << run.allDead
          << "), script " << run.scriptEndedFrame << '/' << run.scriptClearedFrame << '\n';
    run.trace = trace.str();
    bus.detach(EvObjectId::SPAWN_END, &spawnEnd);
    bus.detach(CAIController::EVENT_ALL_ENEMIES_DEAD, &allDead);
    return run;
}

} // namespace

TEST(ArenaWaves, WavesRunToTheirEndAndTheLastDeathWakesTheWaitingScript)
{
    const SWavesRun a = RunArenaWaves();
    if (std::getenv("OV_AI_TRACE") != nullptr)
        std::printf("%s", a.trace.c_str());
    EXPECT_EQ(1, a.lastWave) << "both waves came";
    EXPECT_EQ(2, a.spawned) << "the last wave's two enemies";
    EXPECT_EQ(1, a.spawnEnds);
    EXPECT_GE(a.scriptEndedFrame, a.spawnEndFrame);
    EXPECT_EQ(1, a.allDead) << "the level ran out of enemies once, at the end";
    EXPECT_EQ(a.lastDeathFrame, a.allDeadFrame);
    EXPECT_EQ(a.lastDeathFrame, a.scriptClearedFrame) << "woken in the frame of the last death";
    const SWavesRun b = RunArenaWaves();
    EXPECT_EQ(a.trace, b.trace);
}
