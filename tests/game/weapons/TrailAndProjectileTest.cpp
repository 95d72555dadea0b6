// The rail trail's geometry and fade, the tracer's and the laser beam's boxes, and pooled
// projectiles flown without a level: distance falloff, range, rays and explosions.
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/GlobalEventManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ProjectileRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/CombatEvents.h"

#include <gtest/gtest.h>

#include <vector>

using vantry::core::vector3df;

TEST(RailTrail, GeometryAt300And1000)
{
    struct SCase
    {
        float length;
        float cap;
        float middleRepeat;
    };
    const SCase cases[] = {{300.0f, 150.0f, 0.0f}, {1000.0f, 256.0f, 488.0f / 128.0f}, {512.0f, 256.0f, 0.0f}};
    for (const SCase& c : cases) {
        CBulletRailGunSceneNode rail(nullptr);
        rail.initNode(nullptr, 8, 100);
        rail.setDirection(vector3df(0, c.length, 0));
        EXPECT_FLOAT_EQ(c.length, rail.GetLength()) << c.length;
        EXPECT_FLOAT_EQ(c.cap, rail.GetCapLength()) << c.length;
        EXPECT_FLOAT_EQ(c.middleRepeat, rail.GetMiddleRepeat()) << c.length;
        const std::vector<SWeaponTrailVertex>& v = rail.GetVertices();
        EXPECT_FLOAT_EQ(c.middleRepeat, v[6].TexCoord[0]) << c.length;
        EXPECT_EQ(1.0f, v[7].TexCoord[1]) << c.length;
        // Box: min(0, d) - w to max(0, d).
        EXPECT_FLOAT_EQ(-8.0f, rail.getBoundingBox().MinEdge.Y) << c.length;
        EXPECT_FLOAT_EQ(c.length, rail.getBoundingBox().MaxEdge.Y) << c.length;
        // Positions with the node at the origin, the camera off to +x: the band lies along y.
        rail.updateAbsolutePosition(false);
        rail.UpdateGeometry(vector3df(1000, 0, 0));
        EXPECT_FLOAT_EQ(c.cap, rail.GetVertices()[2].Position[1]) << c.length;
        EXPECT_FLOAT_EQ(c.length - c.cap, rail.GetVertices()[6].Position[1]) << c.length;
        EXPECT_FLOAT_EQ(c.length, rail.GetVertices()[10].Position[1]) << c.length;
        EXPECT_FLOAT_EQ(8.0f, std::fabs(rail.GetVertices()[0].Position[2])) << c.length;
    }
}

TEST(RailTrail, FadesOutAndScrolls)
{
    CBulletRailGunSceneNode rail(nullptr);
    rail.setDirection(vector3df(0, 300, 0));
    EXPECT_TRUE(rail.FadeOut(10));
    EXPECT_EQ(5, rail.GetVertices()[0].Colour[3]);
    EXPECT_EQ(245, rail.GetVertices()[4].Colour[3]);
    int calls = 1;
    while (rail.FadeOut(10))
        ++calls;
    // 255 - 10k: 25 calls report true; the 26th finds every alpha below 10 and reports false.
    EXPECT_EQ(25, calls);
    rail.setDirection(vector3df(0, 300, 0));  // a new shot is opaque again
    EXPECT_EQ(255, rail.GetVertices()[5].Colour[3]);
    // An alpha exactly equal to the amount becomes 0 without counting as faded.
    CBulletRailGunSceneNode exact(nullptr);
    exact.setDirection(vector3df(0, 300, 0));
    EXPECT_TRUE(exact.FadeOut(255));
    exact.onAnimate(64);
    EXPECT_FLOAT_EQ(0.5f, exact.GetTextureOffset());
    EXPECT_FLOAT_EQ(2.5f, exact.GetVertices()[2].TexCoord[0]);
}

TEST(TracerAndLaser, BoxesAndTheTracerQuad)
{
    CBulletSceneNode tracer(nullptr);
    tracer.initNode(nullptr, 4, 300);
    EXPECT_FLOAT_EQ(300.0f, tracer.GetLength());
    tracer.setDirection(vector3df(0, 50, 0));
    EXPECT_FLOAT_EQ(46.0f, tracer.getBoundingBox().MinEdge.Y);
    EXPECT_FLOAT_EQ(50.0f, tracer.getBoundingBox().MaxEdge.Y);
    tracer.updateAbsolutePosition(false);
    tracer.UpdateGeometry(vector3df(0, 0, 500));
    // The quad runs from the node back along minus the direction, 2 x 4 wide, facing the camera.
    EXPECT_FLOAT_EQ(-50.0f, tracer.GetVertices()[0].Position[1]);
    EXPECT_FLOAT_EQ(0.0f, tracer.GetVertices()[2].Position[1]);
    EXPECT_FLOAT_EQ(8.0f, std::fabs(tracer.GetVertices()[2].Position[0] - tracer.GetVertices()[3].Position[0]));
    EXPECT_EQ(0x6C62766Eu, static_cast<unsigned>(tracer.getType()));

    CLaserRaySceneNode laser(nullptr, false);
    laser.UpdateBox(vector3df(10, -5, 0), 10);
    EXPECT_EQ(vector3df(-10, -15, -10), laser.getBoundingBox().MinEdge);
    EXPECT_EQ(vector3df(20, 10, 10), laser.getBoundingBox().MaxEdge);
    laser.SetWidth(30);
    EXPECT_FLOAT_EQ(15.0f, laser.GetHalfWidth());
}

namespace {

struct SProjectile
{
    explicit SProjectile(const CComponentProjectile& r) : record(r)
    {
        bus.attach(EV_BULLET_TRAVEL, &catcher);
        bus.attach(EV_GRENADE_EXPLODE, &catcher);
        bus.UpdateEvents(0);
        projectile = new CProjectileComponent(&object);
        projectile->SetTemplate(&record);
        object.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
    }
    struct SCatcher : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            if (e->m_type == EV_BULLET_TRAVEL)
                travels.push_back(*static_cast<const EvBulletTravel*>(e));
            else
                explosions.push_back(*static_cast<const EvGrenadeExplode*>(e));
        }
        std::vector<EvBulletTravel> travels;
        std::vector<EvGrenadeExplode> explosions;
    };
    GlobalEventManager bus;
    SCatcher catcher;
    CComponentProjectile record;
    CGameObject object{30};
    CProjectileComponent* projectile = nullptr;
};

CComponentProjectile Rocket()
{
    CComponentProjectile r;
    r.m_damage = 50.0f;
    r.m_speed = 1000;  // units per second
    r.m_hitRadius = 4;
    return r;
}

} // namespace

TEST(Projectiles, DistanceFactor100Gives25After200Units)
{
    CComponentProjectile r = Rocket();
    r.m_falloff = 100.0f;
    SProjectile p(r);
    p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
    ASSERT_TRUE(p.projectile->IsInFlight());
    // The launch step: the zero-length segment, delivered at once.
    ASSERT_EQ(1u, p.catcher.travels.size());
    EXPECT_EQ(vector3df(0, 0, 0), p.catcher.travels[0].m_end);
    p.projectile->Update(200);
    EXPECT_FLOAT_EQ(200.0f, p.projectile->GetPosition().Y);
    EXPECT_FLOAT_EQ(25.0f, p.projectile->GetDamage(200));
    // Steps in flight are queued for the bus's next update: the launch's own update (0 ms)
    // and the 200 ms step.
    EXPECT_EQ(1u, p.catcher.travels.size());
    p.bus.UpdateEvents(0);
    ASSERT_EQ(3u, p.catcher.travels.size());
    EXPECT_FLOAT_EQ(0.0f, p.catcher.travels[1].m_end.Y);
    EXPECT_FLOAT_EQ(25.0f, p.catcher.travels[2].m_damage);
    EXPECT_FLOAT_EQ(4.0f, p.catcher.travels[2].m_radius);
}

// A projectile thrown from a hand (a dart) leaves from where the hand is this frame, although
// the scene has not been brought up to date since the hand moved.
TEST(Projectiles, AThrowLeavesFromWhereTheHandIsThisFrame)
{
    SProjectile p(Rocket());
    vantry::scene::CEmptySceneNode arm(-1);
    auto* node = new vantry::scene::CEmptySceneNode(-1);
    arm.addChild(node);
    p.object.SetSceneNode(node);
    node->drop();  // the arm holds it
    node->setPosition(vector3df(0, 10, 0));
    arm.updateAbsolutePosition(true);
    arm.setPosition(vector3df(500, 0, 0));  // the thrower moved; nothing updated the scene since
    IC_Event_Script_Event command;
    command.name = "throw";
    for (float v : {0.0f, 1.0f, 0.0f}) {
        SScriptEventValue value;
        value.kind = SScriptEventValue::Real;
        value.real = v;
        command.values.push_back(value);
    }
    p.object.OnEvent(CGameObject::EVENT_SCRIPT, &command);
    ASSERT_TRUE(p.projectile->IsInFlight());
    ASSERT_FALSE(p.catcher.travels.empty());
    EXPECT_FLOAT_EQ(500.0f, p.catcher.travels[0].m_start.X);
    EXPECT_FLOAT_EQ(10.0f, p.catcher.travels[0].m_start.Y);
    p.object.SetSceneNode(nullptr);
    node->remove();
}

TEST(Projectiles, TheRangeEndsTheFlightOnItsSphereAndARocketExplodes)
{
    CComponentProjectile r = Rocket();
    r.m_explosionRadius = 80.0f;  // the fourth field: the explosion damage
    r.m_value5 = 300.0f;          // the fifth: its radius
    SProjectile p(r);
    p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 500.0f, vector3df(0, 0, 0), -1, 1.0f);
    p.projectile->Update(0);
    p.projectile->Update(400);
    EXPECT_TRUE(p.projectile->IsInFlight());
    p.projectile->Update(400);
    EXPECT_FALSE(p.projectile->IsInFlight());
    EXPECT_FLOAT_EQ(500.0f, p.projectile->GetPosition().Y);
    ASSERT_FALSE(p.catcher.travels.empty());
    EXPECT_FLOAT_EQ(500.0f, p.catcher.travels.back().m_end.Y);  // the last segment, at once
    ASSERT_EQ(1u, p.catcher.explosions.size());
    EXPECT_EQ(80.0f, p.catcher.explosions[0].m_damage);
    EXPECT_EQ(300.0f, p.catcher.explosions[0].m_radius);
    EXPECT_EQ(DAMAGE_EXPLOSION, p.catcher.explosions[0].m_damageType);
    EXPECT_EQ(vector3df(0, 1, 0), p.catcher.explosions[0].m_direction);
}

TEST(Projectiles, ARayResolvesAtOnceAndDealsDamagePerSecond)
{
    CComponentProjectile r = Rocket();
    r.m_ray = true;
    r.m_damage = 100.0f;
    SProjectile p(r);
    p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 800, 0), DAMAGE_SHOT, nullptr, 1008, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
    EXPECT_FALSE(p.projectile->IsInFlight());
    // The launch event and the whole ray, both at once; without a frame time both deal 0.
    ASSERT_EQ(2u, p.catcher.travels.size());
    EXPECT_EQ(0.0f, p.catcher.travels[0].m_damage);
    EXPECT_EQ(vector3df(0, 800, 0), p.catcher.travels[1].m_end);
    EXPECT_EQ(vector3df(0, 0, 0), p.catcher.travels[1].m_start);
    EXPECT_FLOAT_EQ(5.0f, p.projectile->GetDamage(50));
}

TEST(Projectiles, HitsOfTheirOwnNameEndThemUnlessTheyPierce)
{
    for (bool piercing : {false, true}) {
        CComponentProjectile r = Rocket();
        r.m_continuous = piercing;
        SProjectile p(r);
        p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
        CGameObject other(99), target(98);
        EvBulletHit notMine;
        notMine.m_projectile = &other;
        notMine.m_target = &target;
        p.projectile->onEvent(&notMine, &p.bus);
        EXPECT_TRUE(p.projectile->IsInFlight());
        EvBulletHit mine;
        mine.m_projectile = &p.object;
        mine.m_target = &target;
        p.projectile->onEvent(&mine, &p.bus);
        EXPECT_EQ(piercing, p.projectile->IsInFlight()) << piercing;
        EXPECT_TRUE(p.projectile->HasHitSomething());
    }
}

TEST(Projectiles, AHitOnTheLaunchSegmentEndsAStoppingShotThere)
{
    // A target at the muzzle: it answers the launch's own segment with a hit at once, as a
    // body around the start point does. A stopping shot ends there and raises no segment
    // more (it would hit the same body twice); a piercing one flies on.
    struct SMuzzleTarget : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            const auto* travel = static_cast<const EvBulletTravel*>(e);
            if (++segments > 1 || GlobalEventManager::Singleton == nullptr)
                return;
            EvBulletHit hit;
            hit.m_projectile = travel->m_projectile;
            hit.m_target = &body;
            GlobalEventManager::Singleton->raiseAsync(hit);
        }
        CGameObject body{98};
        int segments = 0;
    };
    for (bool piercing : {false, true}) {
        CComponentProjectile r = Rocket();
        r.m_continuous = piercing;
        SProjectile p(r);
        SMuzzleTarget target;
        p.bus.attach(EV_BULLET_TRAVEL, &target);
        p.bus.UpdateEvents(0);
        p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
        EXPECT_TRUE(p.projectile->HasHitSomething());
        EXPECT_EQ(piercing, p.projectile->IsInFlight()) << piercing;
        p.projectile->Update(100);
        p.bus.UpdateEvents(0);
        EXPECT_EQ(piercing ? 3 : 1, target.segments) << piercing;
    }
}

TEST(Projectiles, APeersCatchUpIsCappedByItsMeasuredLatency)
{
    struct SCase
    {
        int claimed, latency;
        float flown;
    };
    const SCase cases[] = {{5000, 100, 100.0f}, {40, 100, 40.0f}, {5000, -1, 0.0f}, {-20, 100, 0.0f}};
    for (const SCase& c : cases) {
        SProjectile p(Rocket());
        p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 20000.0f, vector3df(0, 0, 0), -1, 1.0f);
        p.projectile->SetCatchUpFromPeer(c.claimed, 0, c.latency);
        p.projectile->Update(0);
        EXPECT_FLOAT_EQ(c.flown, p.projectile->GetPosition().Y) << c.claimed << " " << c.latency;
    }
}
