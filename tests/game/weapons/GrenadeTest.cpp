// Grenades: the bounce, the throw speed with the thrower's motion, the creep of a strongly braked
// grenade, the fuse, detonation, the travel events, and the kills of a mine the player threw.
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ProjectileRecords.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CombatEvents.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/support/TargetDummy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using vantry::core::vector3df;

TEST(Grenades, ABounceKeepsHalfTheSpeedAndLeavesFiveUnitsOffTheWall)
{
    // A wall at x = 100 facing -x, hit head-on and at 45 degrees.
    struct SCase
    {
        vector3df velocity;
        vector3df expected;
    };
    const SCase cases[] = {{vector3df(1, 0, 0), vector3df(-0.5f, 0, 0)}, {vector3df(1, 1, 0), vector3df(-0.5f, 0.5f, 0)}};
    for (const SCase& c : cases) {
        vector3df v = c.velocity;
        const vector3df from(0, 0, 0);
        vector3df to = c.velocity * 200.0f;
        const vector3df hit = c.velocity * 100.0f;
        CGrenadeComponent::ReflectOffWall(from, to, hit, vector3df(-1, 0, 0), v);
        EXPECT_FLOAT_EQ(c.expected.X, v.X);
        EXPECT_FLOAT_EQ(c.expected.Y, v.Y);
        EXPECT_NEAR(5.0f, (hit - to).getLength(), 1e-4f);
        EXPECT_LT(to.X, hit.X);
    }
}

namespace {

struct SGrenade
{
    explicit SGrenade(const CComponentGrenade& r) : record(r)
    {
        for (unsigned int t : {EV_GRENADE_TRAVEL, EV_GRENADE_EXPLODE})
            bus.attach(t, &catcher);
        bus.UpdateEvents(0);
        node = new vantry::scene::CEmptySceneNode(-1);
        object.SetSceneNode(node);
        grenade = new CGrenadeComponent(&object);
        grenade->SetTemplate(&record);
        object.AddComponent(grenade);
        grenade->Load(nullptr);
        grenade->Init();
        bus.UpdateEvents(0);
    }
    ~SGrenade()
    {
        object.SetSceneNode(nullptr);
        node->drop();
    }
    struct SCatcher : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            if (e->m_type == EV_GRENADE_TRAVEL)
                ++travels;
            else
                explosions.push_back(*static_cast<const EvGrenadeExplode*>(e));
        }
        int travels = 0;
        std::vector<EvGrenadeExplode> explosions;
    };
    GlobalEventManager bus;
    SCatcher catcher;
    CComponentGrenade record;
    CGameObject object{35, 2035};
    vantry::scene::ISceneNode* node = nullptr;
    CGrenadeComponent* grenade = nullptr;
};

CComponentGrenade HandGrenade()
{
    CComponentGrenade r;
    r.m_fuseTime = 1000;
    r.m_damage = 90.0f;
    r.m_damageRadius = 400;
    r.m_throwSpeed = 800;
    return r;
}

} // namespace

TEST(Grenades, TheThrowersMotionAddsSpeedAndTheFuseEndsInAnExplosion)
{
    SGrenade g(HandGrenade());
    CGameObject thrower(1);
    g.grenade->StartRealThrow(vector3df(0, 1, 0), vector3df(0, 1, 0), &thrower, 0, 1010);
    EXPECT_EQ(CGrenadeComponent::STATE_FLYING, g.grenade->GetState());
    EXPECT_FLOAT_EQ(1.6f, g.grenade->GetSpeed());  // twice 800 units per second
    g.grenade->Update(500);
    EXPECT_EQ(1, g.catcher.travels);
    EXPECT_FLOAT_EQ(800.0f, g.object.GetPosition().Y);
    EXPECT_TRUE(g.catcher.explosions.empty());
    g.grenade->Update(501);
    ASSERT_EQ(1u, g.catcher.explosions.size());
    const EvGrenadeExplode& e = g.catcher.explosions[0];
    EXPECT_EQ(90.0f, e.m_damage);
    EXPECT_EQ(400.0f, e.m_radius);
    EXPECT_EQ(&thrower, e.m_attacker);
    EXPECT_EQ(1010, e.m_weaponId);
    EXPECT_EQ(DAMAGE_EXPLOSION, e.m_damageType);
    EXPECT_EQ(CGrenadeComponent::STATE_IDLE, g.grenade->GetState());
}

// The mine (library object 2035) thrown by the level's player goes off among three enemies and
// kills the two within its radius: the achievements hear of two kills by one mine, once the
// targets have counted their deaths.
TEST(Grenades, AMinesBlastTellsTheAchievementsHowManyItKilled)
{
    CGameTrophy* const previousTrophy = CGameTrophy::Singleton;
    {
        CGameTrophy trophy;
        CLevel level;
        CGameObject thrower(1);
        level.SetPlayer(&thrower);
        CComponentGrenade record = HandGrenade();
        record.m_damage = 1000.0f;  // deadly however far in the radius
        SGrenade g(record);
        g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), &thrower, 0, -1);
        // The targets hear the blast through their active zone, as in a level.
        CZone zone{4};
        zone.RegisterActive();
        testsupport::STargetDummy near(50, vector3df(800, 150, 0), 20.0f);
        testsupport::STargetDummy aside(51, vector3df(800, -250, 0), 20.0f);
        testsupport::STargetDummy far(52, vector3df(800, 1200, 0), 20.0f);
        for (testsupport::STargetDummy* d : {&near, &aside, &far}) {
            d->object.m_team = 1;
            d->object.SetZone(&zone);
        }
        for (int i = 0; i < 2; ++i) {
            zone.Update(0);
            g.bus.UpdateEvents(0);
        }
        g.grenade->Update(1001);
        ASSERT_EQ(1u, g.catcher.explosions.size());
        EXPECT_TRUE(near.object.IsDead());
        EXPECT_TRUE(aside.object.IsDead());
        EXPECT_FALSE(far.object.IsDead());
        EXPECT_EQ(2, trophy.m_nMineBestKills);
        for (testsupport::STargetDummy* d : {&near, &aside, &far})
            d->object.SetZone(nullptr);
        level.SetPlayer(nullptr);
    }
    CGameTrophy::Singleton = previousTrophy;
}

// A grenade that goes off on contact does so where it touched, at the end of the step that
// reached the wall or the target, not where that step began; and two targets touched by one step
// set it off once.
TEST(Grenades, AGrenadeGoesOffWhereItTouchedAWallOrATargetOnce)
{
    {
        SCollisionWorld world;  // a room 1000 x 800 x 300
        world.Add(navfile::SampleRoom(false));
        CComponentGrenade record = HandGrenade();
        record.m_explodeOnContact = true;
        SGrenade g(record);
        g.object.SetPosition(vector3df(800, 400, 150));
        g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), nullptr, 0, -1);
        g.grenade->Update(500);  // 400 units towards the wall at x = 1000
        ASSERT_EQ(1u, g.catcher.explosions.size());
        EXPECT_NEAR(1000.0f, g.catcher.explosions[0].m_centre.X, 0.5f);
    }
    {
        CLevel level;
        CGameObject thrower(1);
        SGrenade g(HandGrenade());
        g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), &thrower, 0, -1);
        CZone zone{4};
        zone.RegisterActive();
        testsupport::STargetDummy first(50, vector3df(300, 0, 0), 20.0f);
        testsupport::STargetDummy second(51, vector3df(340, 0, 0), 20.0f);
        for (testsupport::STargetDummy* d : {&first, &second})
            d->object.SetZone(&zone);
        for (int i = 0; i < 2; ++i) {
            zone.Update(0);
            g.bus.UpdateEvents(0);
        }
        g.grenade->Update(500);  // a step from 0 to 400 through both
        ASSERT_EQ(1u, g.catcher.explosions.size());
        EXPECT_GT(g.catcher.explosions[0].m_centre.X, 270.0f);
        EXPECT_LT(g.catcher.explosions[0].m_centre.X, 370.0f);
        for (testsupport::STargetDummy* d : {&first, &second})
            d->object.SetZone(nullptr);
    }
}

// A grenade held in a hand leaves from where the hand is this frame, although the scene has not
// been brought up to date since the hand moved: the power's "throw" command through the object.
TEST(Grenades, AThrowLeavesFromWhereTheHandIsThisFrame)
{
    SGrenade g(HandGrenade());
    vantry::scene::CEmptySceneNode arm(-1);
    auto* hand = new vantry::scene::CEmptySceneNode(-1);
    arm.addChild(hand);
    hand->drop();
    hand->addChild(g.node);
    g.node->setPosition(vector3df(0, 10, 0));
    arm.updateAbsolutePosition(true);
    hand->updateAbsolutePosition(true);
    g.node->updateAbsolutePosition(false);
    arm.setPosition(vector3df(500, 0, 0));  // the player moved; nothing updated the scene since
    IC_Event_Script_Event command;
    command.name = "throw";
    for (float v : {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}) {
        SScriptEventValue value;
        value.kind = SScriptEventValue::Real;
        value.real = v;
        command.values.push_back(value);
    }
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &command);
    ASSERT_EQ(CGrenadeComponent::STATE_FLYING, g.grenade->GetState());
    EXPECT_FLOAT_EQ(500.0f, g.object.GetPosition().X);
    EXPECT_FLOAT_EQ(10.0f, g.object.GetPosition().Y);
    g.node->remove();
}

TEST(Grenades, APeersThrowFromTheEndsOfTimeStartsWhereItWasThrown)
{
    // A peer's throw time can be any int32; without a measured latency (outside a match) the
    // grenade skips nothing ahead, however far the time lies from now.
    for (const std::int32_t time : {INT32_MIN, INT32_MAX}) {
        SGrenade g(HandGrenade());
        g.grenade->StartThrowSimulate(vector3df(0, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 0), time, 1);
        EXPECT_EQ(CGrenadeComponent::STATE_FLYING, g.grenade->GetState()) << time;
        EXPECT_FLOAT_EQ(0.0f, g.object.GetPosition().Y) << time;
    }
}

TEST(Grenades, AStronglyBrakedGrenadeCreepsAtATenthOfAUnitPerMs)
{
    CComponentGrenade r = HandGrenade();
    r.m_throwLift = 100000;  // the deceleration field
    SGrenade g(r);
    g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), nullptr, 0, -1);
    g.grenade->Update(50);
    EXPECT_FLOAT_EQ(0.1f, g.grenade->GetSpeed());
}

TEST(Grenades, DetonationOutsideAMatchSetsOffEveryValidGrenade)
{
    SGrenade g(HandGrenade());
    EvDetonate d;
    d.m_playerId = 4;
    g.grenade->onEvent(&d, &g.bus);  // even one never thrown
    EXPECT_EQ(1u, g.catcher.explosions.size());
    EXPECT_EQ(2035, g.catcher.explosions[0].m_weaponId);  // the object's library id without a weapon
}

TEST(Grenades, AHitNamingAnotherGrenadeChangesNothing)
{
    SGrenade g(HandGrenade());
    g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), nullptr, 0, -1);
    CGameObject other(36);
    EvGrenadeHit hit;
    hit.m_grenade = &other;
    g.grenade->onEvent(&hit, &g.bus);
    EXPECT_EQ(CGrenadeComponent::STATE_FLYING, g.grenade->GetState());
    hit.m_grenade = &g.object;
    g.grenade->onEvent(&hit, &g.bus);
    EXPECT_EQ(CGrenadeComponent::STATE_IDLE, g.grenade->GetState());
    EXPECT_EQ(1u, g.catcher.explosions.size());
}
