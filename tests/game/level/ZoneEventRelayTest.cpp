// A zone passes the program-wide bus's events to the objects in it: a target standing in an
// active zone takes a shot and an explosion raised program-wide, the same target in an
// inactive zone takes nothing, and the zone listens on the program-wide bus only while an
// object in it listens to the type.
#include "game/app/GlobalEventManager.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CombatEvents.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using vantry::core::vector3df;

constexpr int kRelayFrameMs = 50;

CContainerCapsule RelaySphere(float radius, float height, float factor)
{
    CContainerCapsule e;
    e.m_radius = radius;
    e.m_position[2] = height;
    e.m_damageFactor = factor;
    e.m_flag = true;
    return e;
}

// A target of 100 health (one torso body, factor 1) and a shooter, both in zone 4; the frame
// runs the zone and then the program-wide bus, as the level does.
struct SRelayRoom
{
    SRelayRoom() : target(60), shooter(61), shell(62)
    {
        target.SetPosition(vector3df(0, 400, 0));
        target.m_team = 2;
        healthRecord.m_maxHealth = 100.0f;
        health = new CHealthComponent(&target);
        health->SetTemplate(&healthRecord);
        target.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        record.m_targetable = true;
        record.m_flag2 = true;
        record.m_bodies = {RelaySphere(30.0f, 90.0f, 1.0f)};
        targetable = new CTargetableComponent(&target);
        targetable->SetTemplate(&record);
        target.AddComponent(targetable);
        targetable->Load(nullptr);
        targetable->Init();
        targetable->OnObjActivate();
        targetable->Update(0);
        shooter.m_team = 1;
        zone.RegisterActive();
        target.SetZone(&zone);
        shooter.SetZone(&zone);
        Frames(3);
    }
    ~SRelayRoom()
    {
        target.SetZone(nullptr);
        shooter.SetZone(nullptr);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            zone.Update(kRelayFrameMs);
            bus.UpdateEvents(kRelayFrameMs);
        }
    }
    // A bullet's step through the target's torso, raised program-wide as a flying bullet does.
    void Shoot(float damage)
    {
        EvBulletTravel e;
        e.m_start = vector3df(0, 0, 90);
        e.m_end = vector3df(0, 800, 90);
        e.m_damage = damage;
        e.m_attacker = &shooter;
        e.m_projectile = &shell;
        bus.raiseAsync(e);
    }
    bool ZoneListensTo(unsigned int type) const
    {
        const auto& types = zone.GetGlobalEventTypes();
        return std::find(types.begin(), types.end(), type) != types.end();
    }

    GlobalEventManager bus;
    CZone zone{4};
    CGameObject target;
    CGameObject shooter;
    CGameObject shell;
    CComponentHealth healthRecord;
    CComponentTargetable record;
    CHealthComponent* health = nullptr;
    CTargetableComponent* targetable = nullptr;
};

TEST(ZoneEventRelay, TargetInAnActiveZoneTakesProgramWideShotsAndExplosions)
{
    SRelayRoom room;
    EXPECT_TRUE(room.ZoneListensTo(EV_BULLET_TRAVEL));
    EXPECT_TRUE(room.ZoneListensTo(EV_GRENADE_EXPLODE));

    room.Shoot(40.0f);
    EXPECT_FLOAT_EQ(60.0f, room.health->GetHealth());

    // An explosion at the target's feet with a radius of 1000 and no attacker.
    EvGrenadeExplode blast;
    blast.m_centre = vector3df(0, 400, 0);
    blast.m_damage = 20.0f;
    blast.m_radius = 1000.0f;
    room.bus.raiseAsync(blast);
    EXPECT_LT(room.health->GetHealth(), 60.0f);
    EXPECT_GT(room.health->GetHealth(), 40.0f);
}

TEST(ZoneEventRelay, InactiveZoneDropsTheEventsUntilItIsActiveAgain)
{
    SRelayRoom room;
    room.zone.UnregisterActive();
    room.Frames(1);
    room.Shoot(40.0f);
    EXPECT_FLOAT_EQ(100.0f, room.health->GetHealth());

    room.zone.RegisterActive();
    room.Frames(1);
    room.Shoot(40.0f);
    EXPECT_FLOAT_EQ(60.0f, room.health->GetHealth());
}

TEST(ZoneEventRelay, ZoneStopsListeningWhenItsLastListenerLeaves)
{
    SRelayRoom room;
    ASSERT_TRUE(room.ZoneListensTo(EV_BULLET_TRAVEL));
    // The target moves to another zone: the first zone has no listener of the type left.
    CZone other{5};
    other.RegisterActive();
    room.target.SetZone(&other);
    for (int i = 0; i < 3; ++i) {
        room.zone.Update(kRelayFrameMs);
        other.Update(kRelayFrameMs);
        room.bus.UpdateEvents(kRelayFrameMs);
    }
    EXPECT_FALSE(room.ZoneListensTo(EV_BULLET_TRAVEL));
    EXPECT_NE(other.GetGlobalEventTypes().end(),
              std::find(other.GetGlobalEventTypes().begin(), other.GetGlobalEventTypes().end(), EV_BULLET_TRAVEL));
    // It is still hit, through the zone it stands in now.
    room.Shoot(40.0f);
    EXPECT_FLOAT_EQ(60.0f, room.health->GetHealth());
    room.target.SetZone(nullptr);
}

TEST(ZoneEventRelay, DestroyedZoneIsNoLongerCalledByTheProgramWideBus)
{
    GlobalEventManager bus;
    CGameObject target(70);
    {
        CZone zone{6};
        zone.RegisterActive();
        // A receiver of the object's own bus makes the object, then the zone, listen.
        struct SCount : IEventRecv
        {
            void onEvent(const IEvent*, const EventManager*) override { ++count; }
            int count = 0;
        } counter;
        target.attach(EV_TARGET_HIT, &counter);
        target.SetZone(&zone);
        target.UpdateEvents(0);
        zone.Update(kRelayFrameMs);
        bus.UpdateEvents(kRelayFrameMs);
        bus.raiseAsync(EvTargetHit(1));
        EXPECT_EQ(1, counter.count);
        target.withdraw(EV_TARGET_HIT, &counter);
        target.UpdateEvents(0);
        target.SetZone(nullptr);
    }
    // The zone withdrew itself when it went: raising the type reaches nobody.
    bus.raiseAsync(EvTargetHit(1));
    bus.UpdateEvents(kRelayFrameMs);
    bus.raiseAsync(EvTargetHit(1));
}

} // namespace
