// The AI controller: attack tickets, the melee slot and the grenade marker, reset, safe
// positions, throwable picks and the order of its registries.
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CThrowMotionComponent.h"
#include "game/ai/CThrowableComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CZone.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/weapons/CGrenadeComponent.h"
#include "tests/game/ai/AITestSupport.h"

#include <gtest/gtest.h>

using vantry::core::vector3df;

namespace {

struct SBusRecorder : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override { types.push_back(e->m_type); }
    std::vector<unsigned int> types;
};

CComponentAIController Percent(int percent)
{
    CComponentAIController r;
    r.m_activePercent = percent;
    return r;
}

} // namespace

TEST(AIController, TicketsFollowTheEnemyCountAndTheLastDeathRaisesOneNotice)
{
    GlobalEventManager bus;
    SBusRecorder recv;
    bus.attach(CAIController::EVENT_ALL_ENEMIES_DEAD, &recv);
    bus.UpdateEvents(0);

    CComponentAIController record = Percent(50);
    CAIController ai(&record);
    EXPECT_EQ(1, ai.GetTicketCount());
    std::vector<std::unique_ptr<CGameObject>> enemies;
    for (int i = 0; i < 4; ++i)
        enemies.push_back(MakeActor(100 + i, float(i) * 100.0f, 0, 0));

    // (enemies x 50) / 100, never below 1.
    const int afterRegister[] = {1, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        ai.RegisterEnemy(enemies[std::size_t(i)].get());
        EXPECT_EQ(afterRegister[i], ai.GetTicketCount()) << i + 1 << " enemies";
    }
    ai.RegisterEnemy(enemies[0].get());  // twice: nothing changes
    EXPECT_EQ(4, ai.GetEnemyCount());
    EXPECT_EQ(2, ai.GetTicketCount());

    for (int i = 0; i < 3; ++i)
        ai.UnregisterEnemy(enemies[std::size_t(i)].get());
    EXPECT_EQ(1, ai.GetTicketCount());
    bus.UpdateEvents(0);
    EXPECT_TRUE(recv.types.empty());

    ai.UnregisterEnemy(enemies[3].get());
    ai.UnregisterEnemy(enemies[3].get());  // not registered any more: silent
    bus.UpdateEvents(0);
    EXPECT_EQ(std::vector<unsigned int>{42}, recv.types);
    EXPECT_EQ(1, ai.GetTicketCount());
}

TEST(AIController, SevenEnemiesAtFiftyPercentGiveThreeTickets)
{
    CComponentAIController record = Percent(50);
    CAIController ai(&record);
    std::vector<std::unique_ptr<CGameObject>> enemies;
    for (int i = 0; i < 7; ++i) {
        enemies.push_back(MakeActor(i, 0, 0, 0));
        ai.RegisterEnemy(enemies.back().get());
    }
    EXPECT_EQ(3, ai.GetTicketCount());
}

TEST(AIController, MeleeSlotAndTicketAreFreedWhenTheHolderLeaves)
{
    CAIController ai(nullptr);
    auto a = MakeActor(1, 0, 0, 0);
    auto b = MakeActor(2, 0, 0, 0);
    ai.RegisterEnemy(a.get());
    ai.RegisterEnemy(b.get());
    ai.SetMeleeEnemy(a.get());
    ai.SetEnemyActive(a.get());
    EXPECT_TRUE(ai.IsMeleeEnemy(a.get()));
    EXPECT_FALSE(ai.IsMeleeEnemy(nullptr));

    ai.UnregisterEnemy(b.get());  // not the holder: the slot stays
    EXPECT_TRUE(ai.IsMeleeEnemy());
    ai.UnregisterEnemy(a.get());
    EXPECT_FALSE(ai.IsMeleeEnemy());
    EXPECT_TRUE(ai.IsMeleeEnemy(nullptr));
    // A holder that leaves cannot keep its attack ticket either.
    EXPECT_FALSE(ai.IsEnemyActive(a.get()));
    EXPECT_EQ(0, ai.GetActiveCount());

    // The melee slot is freed whatever the argument; so is the grenade marker.
    ai.SetMeleeEnemy(b.get());
    ai.UnsetMeleeEnemy(a.get());
    EXPECT_FALSE(ai.IsMeleeEnemy());
    CGameObject grenade(9);
    ai.SetGrenadeActive(&grenade);
    EXPECT_TRUE(ai.IsGrenadeActive());
    EXPECT_TRUE(ai.IsGrenadeActive(&grenade));
    ai.UnsetGrenadeActive(nullptr);
    EXPECT_FALSE(ai.IsGrenadeActive());
}

TEST(AIController, ResetKeepsGroupsThrowablesTicketsAndTheLastPosition)
{
    CComponentAIController record = Percent(50);
    CAIController ai(&record);
    std::vector<std::unique_ptr<CGameObject>> enemies;
    for (int i = 0; i < 4; ++i) {
        enemies.push_back(MakeActor(i, 0, 0, 0));
        ai.RegisterEnemy(enemies.back().get());
    }
    ai.SetEnemyActive(enemies[0].get());
    auto turret = MakeActor(50, 0, 0, 0);
    auto box = MakeActor(60, 0, 0, 0);
    ai.RegisterTurret(turret.get());
    ai.AddThrowableObject(box.get());
    ai.CreateGroup(7, true, false);
    ai.RegisterLastPositionOfTarget(vector3df(1, 2, 3), enemies[1].get(), nullptr);
    CGameObject grenade(99);
    ai.SetGrenadeActive(&grenade);
    ai.SetSingleMeleeRule(false);

    ai.Reset();
    EXPECT_EQ(0, ai.GetEnemyCount());
    EXPECT_EQ(0, ai.GetActiveCount());
    EXPECT_EQ(0, ai.GetTurretCount());
    EXPECT_FALSE(ai.IsGrenadeActive());
    EXPECT_TRUE(ai.GetSingleMeleeRule());
    EXPECT_EQ(2, ai.GetTicketCount());
    EXPECT_EQ(1, ai.GetThrowableCount());
    EXPECT_EQ(1, ai.GetGroupCount());
    EXPECT_EQ(vector3df(1, 2, 3), ai.GetLastTargetPosition());
    EXPECT_EQ(enemies[1].get(), ai.GetLastReporter());
}

TEST(AIController, GroupsAreFoundByTheirFirstId)
{
    CAIController ai(nullptr);
    CAIGroup* first = ai.CreateGroup(3, false, false);
    ai.CreateGroup(3, true, true);  // duplicates are accepted
    EXPECT_EQ(first, ai.GetGroupById(3));
    EXPECT_EQ(nullptr, ai.GetGroupById(4));
    EXPECT_EQ(2, ai.GetGroupCount());
}

TEST(AIController, IsPositionSafeNamesTheBodyInTheWayButNotADestination)
{
    CAIController ai(nullptr);
    auto self = MakeActor(1, 0, 0, 0, 2, 20.0f);
    auto body = MakeActor(2, 100, 0, 0, 2, 20.0f);
    auto mover = MakeActor(3, 500, 0, 0, 2, 20.0f);
    CMotionComponent* motion = new CMotionComponent(mover.get());
    mover->AddComponent(motion);
    for (CGameObject* o : {self.get(), body.get(), mover.get()})
        ai.RegisterEnemy(o);
    motion->SetSpeed(100.0f);
    motion->StartFreeMove(vector3df(300, 0, 0));  // heading for (300, 0, 0)

    struct SCase { float x; bool safe; CGameObject* blocker; };
    const SCase cases[] = {
        {0.0f, true, nullptr},      // self is skipped
        {100.0f, false, body.get()},
        {139.9f, false, body.get()},  // 39.9 from the body: the two radii make 40
        {140.0f, true, nullptr},      // exactly the sum of the radii: not nearer
        {300.0f, false, nullptr},     // another enemy's destination: no blocker written
        {200.0f, true, nullptr},
    };
    for (const SCase& c : cases) {
        CGameObject* blocker = nullptr;
        EXPECT_EQ(c.safe, ai.IsPositionSafe(self.get(), vector3df(c.x, 0, 0), &blocker)) << c.x;
        EXPECT_EQ(c.blocker, blocker) << c.x;
        EXPECT_EQ(c.safe, ai.IsPositionSafe(self.get(), vector3df(c.x, 0, 0), nullptr)) << c.x;
    }
    // A motion that has stopped no longer claims its destination.
    motion->StopMotion();
    EXPECT_TRUE(ai.IsPositionSafe(self.get(), vector3df(300, 0, 0), nullptr));
}

namespace {

// A throwable at a point in a zone, with its flight (type 45) and a stand-in collision (type 9).
struct SThrowable
{
    std::unique_ptr<CGameObject> object;
    IComponent* collision = nullptr;
};

SThrowable MakeThrowable(int id, float x, float y, CZone* zone, bool withFlight = true)
{
    SThrowable t;
    t.object = MakeActor(id, x, y, 0, 0);
    t.object->m_zone = zone;
    if (withFlight)
        t.object->AddComponent(new CThrowMotionComponent(t.object.get()));
    t.collision = t.object->AddComponent(new IComponent(9, t.object.get()));
    return t;
}

} // namespace

TEST(AIController, GetThrowableObjectKeepsItsBoundsInclusive)
{
    CAIController ai(nullptr);
    CZone zone(1), other(2);
    auto thrower = MakeActor(1, 0, 0, 0);
    auto target = MakeActor(2, 0, 300, 0, 1);
    const vector3df facing(0, 1, 0);

    struct SCase { const char* what; float x, y; CZone* zone; bool flight; bool enabled; bool picked; };
    const SCase cases[] = {
        {"exactly at the radius", 0, 500, &zone, true, true, true},
        {"just outside the radius", 0, 500.1f, &zone, true, true, false},
        {"exactly at the minimum distance from the target", 0, 200, &zone, true, true, true},
        {"nearer than the minimum distance", 0, 201, &zone, true, true, false},
        {"in another zone", 0, 100, &other, true, true, false},
        {"disabled", 0, 100, &zone, true, false, false},
        {"inside the cone", 20, 50, &zone, true, true, true},
        {"outside the cone", 100, 10, &zone, true, true, false},
        {"under the thrower (no horizontal direction)", 0, 0, &zone, true, true, false},
        {"without a flight", 0, 100, &zone, false, true, false},
    };
    for (const SCase& c : cases) {
        SThrowable t = MakeThrowable(10, c.x, c.y, c.zone, c.flight);
        t.object->Enable(c.enabled);
        ai.AddThrowableObject(t.object.get());
        // Radius 500, cone cosine 0.5 (60 degrees each side), minimum distance 100.
        CGameObject* picked = ai.GetThrowableObject(&zone, target.get(), thrower->GetPosition(), 200.0f, facing,
                                                    500.0f, 0.5f, 100.0f);
        EXPECT_EQ(c.picked ? t.object.get() : nullptr, picked) << c.what;
        ai.RemoveThrowableObject(t.object.get());
    }
}

TEST(AIController, GetThrowableObjectGivesTheCollisionBackAsItWas)
{
    CAIController ai(nullptr);
    CZone zone(1);
    auto target = MakeActor(2, 0, -100, 0, 1);
    SThrowable on = MakeThrowable(10, 0, 100, &zone);
    SThrowable off = MakeThrowable(11, 0, 120, &zone);
    off.collision->Enable(false);
    ai.AddThrowableObject(on.object.get());
    ai.AddThrowableObject(off.object.get());
    ai.GetThrowableObject(&zone, target.get(), vector3df(0, 0, 0), 200.0f, vector3df(0, 1, 0), 500.0f, 0.5f, 1.0f);
    EXPECT_TRUE(on.collision->IsEnabled());
    EXPECT_FALSE(off.collision->IsEnabled());
}

TEST(AIController, RegistriesWalkInRegistrationOrderWhateverTheAddresses)
{
    CAIController ai(nullptr);
    // Objects made in one order, registered in the reverse order: the walk follows the
    // registration, so a replay meets the enemies in the same order on every run.
    std::vector<std::unique_ptr<CGameObject>> enemies;
    for (int i = 0; i < 6; ++i)
        enemies.push_back(MakeActor(i, 0, 0, 0));
    for (int i = 5; i >= 0; --i)
        ai.RegisterEnemy(enemies[std::size_t(i)].get());
    ai.UnregisterEnemy(enemies[3].get());
    ai.RegisterEnemy(enemies[3].get());  // again: now the last
    std::vector<int> order;
    ai.ForEachEnemy([&](CGameObject* e) { order.push_back(e->GetID()); });
    EXPECT_EQ((std::vector<int>{5, 4, 2, 1, 0, 3}), order);

    // All at one distance: the earliest registered is the closest.
    EXPECT_EQ(enemies[5].get(), ai.GetClosestEnemy(vector3df(10, 0, 0)));
    CGameObject* out = nullptr;
    ai.GetClosestEnemy(enemies[5].get(), vector3df(10, 0, 0), &out);
    EXPECT_EQ(enemies[4].get(), out);
}

TEST(AIController, ThrowablePicksRepeatWithTheSeed)
{
    CAIController ai(nullptr);
    CZone zone(1);
    auto target = MakeActor(2, 0, -100, 0, 1);
    std::vector<SThrowable> boxes;
    for (int i = 0; i < 5; ++i) {
        boxes.push_back(MakeThrowable(20 + i, float(i) * 10.0f, 100, &zone));
        ai.AddThrowableObject(boxes.back().object.get());
    }
    auto run = [&] {
        g_nRandomSeed = 1234;
        std::vector<int> picks;
        for (int i = 0; i < 8; ++i)
            picks.push_back(ai.GetThrowableObject(&zone, target.get(), vector3df(0, 0, 0), 200.0f,
                                                  vector3df(0, 1, 0), 500.0f, 0.0f, 1.0f)->GetID());
        return picks;
    };
    EXPECT_EQ(run(), run());
}

TEST(AIController, AlertReachesOnlyEnemiesThatDidNotSeeTheirTarget)
{
    CAIController ai(nullptr);
    auto source = MakeActor(1, 0, 0, 0);
    auto calm = MakeActor(2, 0, 0, 0);
    auto watching = MakeActor(3, 0, 0, 0);
    auto player = MakeActor(4, 0, 50, 0, 1);
    CComponentAwareness record;
    record.m_alertSightDistance = 1000.0f;
    record.m_alertSightAngle = 360.0f;
    record.m_sightDistance = 1000.0f;
    record.m_sightAngle = 360.0f;
    std::vector<CAwarenessComponent*> senses;
    for (CGameObject* o : {source.get(), calm.get(), watching.get()}) {
        auto* a = new CAwarenessComponent(o);
        o->AddComponent(a);
        a->SetTemplate(&record);
        a->Load(nullptr);
        a->Init();
        senses.push_back(a);
        ai.RegisterEnemy(o);
    }
    // The watcher sees the player this pass; the calm one tracks nothing.
    senses[2]->SetTrackedTarget(player.get());
    senses[2]->Update(50);
    ASSERT_TRUE(senses[2]->IsSeen());

    ai.AlertEnemies(source.get(), player.get());
    EXPECT_FALSE(senses[0]->IsAlerted());  // the source itself
    EXPECT_TRUE(senses[1]->IsAlerted());
    EXPECT_FALSE(senses[2]->IsAlerted());
}

TEST(ThrowableComponent, RegistersOnInitAndLeavesOnReset)
{
    CAIController ai(nullptr);
    CGameObject box(5);
    auto* throwable = new CThrowableComponent(&box);
    box.AddComponent(throwable);
    throwable->Load(nullptr);
    throwable->Init();
    throwable->Init();  // only a message
    EXPECT_EQ(1, ai.GetThrowableCount());
    throwable->ResetComponent();
    EXPECT_EQ(0, ai.GetThrowableCount());
    throwable->Init();
    {
        CGameObject crate(6);
        auto* other = new CThrowableComponent(&crate);
        crate.AddComponent(other);
        other->Load(nullptr);
        other->Init();
        EXPECT_EQ(2, ai.GetThrowableCount());
    }
    EXPECT_EQ(1, ai.GetThrowableCount());  // the destroyed crate left the registry
}

TEST(AIControllerGrenade, AnExplodingGrenadeGivesTheMarkerBackOnlyWhenItHoldsIt)
{
    GlobalEventManager bus;
    CAIController ai(nullptr);
    CComponentGrenade record;
    record.m_fuseTime = 100;
    record.m_explosionEffectId = -1;
    CGameObject thrown(60), other(61);
    auto* grenade = new CGrenadeComponent(&thrown);
    grenade->SetTemplate(&record);
    thrown.AddComponent(grenade);
    grenade->Load(nullptr);
    grenade->Init();
    auto* second = new CGrenadeComponent(&other);
    second->SetTemplate(&record);
    other.AddComponent(second);
    second->Load(nullptr);
    second->Init();

    // Another grenade's explosion leaves the marker of the one in flight.
    ai.SetGrenadeActive(&thrown);
    second->StartExplode();
    EXPECT_TRUE(ai.IsGrenadeActive(&thrown));
    // Its own explosion gives it back: the next enemy may throw.
    grenade->StartExplode();
    EXPECT_FALSE(ai.IsGrenadeActive());
}

TEST(AIController, ClosestEnemyIsTheNearestLivingOne)
{
    CAIController ai(nullptr);
    std::vector<std::unique_ptr<CGameObject>> enemies;
    const float xs[] = {300.0f, 100.0f, 200.0f, -150.0f};
    for (int i = 0; i < 4; ++i) {
        enemies.push_back(MakeActor(i, xs[i], 0, 0));
        ai.RegisterEnemy(enemies.back().get());
    }
    EXPECT_EQ(enemies[1].get(), ai.GetClosestEnemy(vector3df(0, 0, 0)));
    EXPECT_EQ(enemies[0].get(), ai.GetClosestEnemy(vector3df(280, 0, 0)));
    EXPECT_EQ(enemies[3].get(), ai.GetClosestEnemy(vector3df(-40, 0, 0)));
    enemies[1]->SetDead(true); // the dead are passed over
    EXPECT_EQ(enemies[3].get(), ai.GetClosestEnemy(vector3df(0, 0, 0)));
    for (auto& e : enemies)
        e->SetDead(true);
    EXPECT_EQ(nullptr, ai.GetClosestEnemy(vector3df(0, 0, 0)));
}
