// Hit bodies and the hit rules outside a match: the closest core wins, team mates' shots stop
// but take nothing, explosions fall off to nothing at their radius, grenades never hit their
// thrower, and the confirmation events.
#include "game/objects/ProjectileRecords.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"
#include "tests/game/collision/CollisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

CContainerCapsule SphereEntry(float radius, vector3df offset, float factor)
{
    CContainerCapsule e;
    e.m_radius = radius;
    e.m_position[0] = offset.X;
    e.m_position[1] = offset.Y;
    e.m_position[2] = offset.Z;
    e.m_damageFactor = factor;
    e.m_flag = true;
    return e;
}

// Collects the combat events raised on the program-wide bus.
struct SCombatCatcher : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override { types.push_back(e->m_type); }
    std::vector<unsigned int> types;
};

// A target with health at a position, its bodies from the entries.
struct STarget
{
    STarget(vector3df at, const std::vector<CContainerCapsule>& bodies, float maxHealth = 100.0f, int templateId = -1)
        : object(5, templateId)
    {
        object.SetPosition(at);
        healthRecord.m_maxHealth = maxHealth;
        health = new CHealthComponent(&object);
        health->SetTemplate(&healthRecord);
        object.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        record.m_targetable = true;
        record.m_flag2 = true;
        record.m_bodies = bodies;
        target = new CTargetableComponent(&object);
        target->SetTemplate(&record);
        object.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);
    }
    CGameObject object;
    CComponentHealth healthRecord;
    CComponentTargetable record;
    CHealthComponent* health = nullptr;
    CTargetableComponent* target = nullptr;
};

struct SCombatBus
{
    SCombatBus()
    {
        for (unsigned int t : {EV_BULLET_HIT, EV_GRENADE_HIT, EV_EXPLOSION_HIT_TARGET, EV_TARGET_HIT})
            bus.attach(t, &catcher);
        bus.UpdateEvents(0);
        zone.RegisterActive();
        shooter.SetZone(&zone);
        projectile.SetZone(&zone);
    }
    ~SCombatBus()
    {
        shooter.SetZone(nullptr);
        projectile.SetZone(nullptr);
    }
    EvBulletTravel Shot(vector3df from, vector3df to, float damage, float radius = 0.0f)
    {
        EvBulletTravel e;
        e.m_start = from;
        e.m_end = to;
        e.m_damage = damage;
        e.m_damageType = DAMAGE_SHOT;
        e.m_radius = radius;
        e.m_attacker = &shooter;
        e.m_weaponId = 1008;
        e.m_projectile = &projectile;
        return e;
    }
    GlobalEventManager bus;
    SCombatCatcher catcher;
    CZone zone{1};
    CGameObject shooter{2};
    CGameObject projectile{3};
};

} // namespace

TEST(TargetHits, TheBodyWhoseCoreTheShotPassesClosestWins)
{
    g_BodyCoreSizeCoef = 0.2f;
    // A big body met first along the shot, a small head (factor 2) whose centre the shot grazes.
    STarget t(vector3df(0, 0, 0), {SphereEntry(60.0f, vector3df(30, -20, 0), 1.0f), SphereEntry(10.0f, vector3df(2, 40, 0), 2.0f)});
    Capsule shot;
    shot.a = vector3df(0, -500, 0);
    shot.b = vector3df(0, 500, 0);
    TTarget hit;
    ASSERT_TRUE(t.target->CheckCollisionWithRay(shot, hit));
    EXPECT_EQ(1, hit.m_bodyIndex);
    EXPECT_EQ(2.0f, hit.m_damageFactor);
    EXPECT_EQ(&t.object, hit.m_target);
    EXPECT_EQ(t.target->GetCriticalSphere(), hit.m_body);

    // Dead or not targetable: nothing is hit.
    t.target->SetTargetable(false);
    TTarget none;
    EXPECT_FALSE(t.target->CheckCollisionWithRay(shot, none));
    EXPECT_EQ(-1, none.m_bodyIndex);
}

TEST(TargetHits, ShotsDealTheBodyFactorAndTeamMatesTakeNothing)
{
    struct SCase
    {
        const char* what;
        int shooterTeam;
        float expected;
    };
    const SCase cases[] = {
        {"an enemy's shot at the head", 2, 100.0f - 2.0f * 15.0f},
        {"a team mate's shot takes 0", 0, 100.0f},
    };
    for (const SCase& c : cases) {
        SCombatBus b;
        b.shooter.m_team = c.shooterTeam;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 2.0f)});
        const EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(c.expected, t.health->GetHealth()) << c.what;
        // The bullet stops either way: the hit is confirmed after the damage.
        ASSERT_FALSE(b.catcher.types.empty()) << c.what;
        EXPECT_EQ(EV_BULLET_HIT, b.catcher.types.back()) << c.what;
        EXPECT_EQ(EV_TARGET_HIT, b.catcher.types.front()) << c.what;
    }
}

TEST(TargetHits, ShotsFromTheTargetItselfOrASleepingZoneOrNoShooterAreIgnored)
{
    SCombatBus b;
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    b.shooter.m_team = 2;
    EvBulletTravel self = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
    self.m_attacker = &t.object;
    t.target->onEvent(&self, &b.bus);
    CZone sleeping(9);
    b.shooter.SetZone(&sleeping);
    const EvBulletTravel asleep = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
    t.target->onEvent(&asleep, &b.bus);
    b.shooter.SetZone(&b.zone);
    // A shot that names no shooter has no zone to be active in.
    EvBulletTravel nobodys = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
    nobodys.m_attacker = nullptr;
    t.target->onEvent(&nobodys, &b.bus);
    EXPECT_EQ(100.0f, t.health->GetHealth());
    EXPECT_TRUE(b.catcher.types.empty());
}

TEST(TargetHits, ExplosionsFallOffToNothingAtTheirRadius)
{
    struct SCase
    {
        const char* what;
        float distance;
        float expected;  // damage taken
    };
    // One small body; the explosion's centre moves away along x.
    const SCase cases[] = {
        {"at the radius: nothing", 200.0f, 0.0f},
        {"halfway: half", 100.0f, 40.0f},
        {"beyond: nothing", 250.0f, 0.0f},
    };
    for (const SCase& c : cases) {
        SCombatBus b;
        STarget t(vector3df(0, 0, 0), {SphereEntry(5.0f, vector3df(0, 0, 0), 3.0f)});
        EvGrenadeExplode e;
        e.m_centre = vector3df(c.distance, 0, 0);
        e.m_damage = 80.0f;
        e.m_radius = 200.0f;
        e.m_damageType = DAMAGE_EXPLOSION;
        e.m_attacker = &b.shooter;
        b.shooter.m_team = 2;
        t.target->onEvent(&e, &b.bus);
        EXPECT_FLOAT_EQ(100.0f - c.expected, t.health->GetHealth()) << c.what;
    }
}

TEST(TargetHits, AnExplosionInsideTheBodyTakesItsFactorAndTeamMatesSpareEachOther)
{
    SCombatBus b;
    STarget t(vector3df(0, 0, 0), {SphereEntry(50.0f, vector3df(0, 0, 0), 2.0f)});
    EvGrenadeExplode e;
    e.m_centre = vector3df(25, 0, 0);
    e.m_damage = 40.0f;
    e.m_radius = 100.0f;
    e.m_attacker = &b.shooter;
    b.shooter.m_team = 0;  // the target's team: a friendly explosion does nothing
    t.target->onEvent(&e, &b.bus);
    EXPECT_EQ(100.0f, t.health->GetHealth());
    b.shooter.m_team = 2;
    t.target->onEvent(&e, &b.bus);
    EXPECT_FLOAT_EQ(100.0f - 40.0f * 0.75f * 2.0f, t.health->GetHealth());
}

TEST(TargetHits, GrenadesHitTargetsButNeverTheirThrower)
{
    SCombatBus b;
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    CGameObject grenade(40);
    EvGrenadeTravel e;
    e.m_start = vector3df(-50, 0, 0);
    e.m_end = vector3df(50, 0, 0);
    e.m_grenade = &grenade;
    e.m_thrower = &t.object;
    t.target->onEvent(&e, &b.bus);
    EXPECT_TRUE(b.catcher.types.empty());
    e.m_thrower = &b.shooter;
    t.target->onEvent(&e, &b.bus);
    EXPECT_EQ(std::vector<unsigned int>{EV_GRENADE_HIT}, b.catcher.types);
}

TEST(TargetHits, CapsulesOfAScaledObjectScaleTheirHeightRadiusAndOffset)
{
    CContainerCapsule entry;
    entry.m_length = 100.0f;
    entry.m_radius = 10.0f;
    entry.m_position[0] = 5.0f;
    entry.m_position[1] = 5.0f;
    entry.m_position[2] = 5.0f;
    entry.m_damageFactor = 1.0f;
    CGameObject o(1);
    o.m_scale = vector3df(1, 2, 3);  // the object's own scale, as its base record sets it
    CComponentTargetable record;
    record.m_targetable = true;
    record.m_bodies = {entry};
    auto* target = new CTargetableComponent(&o);
    target->SetTemplate(&record);
    o.AddComponent(target);
    target->Load(nullptr);
    target->Init();
    target->OnObjActivate();
    ASSERT_EQ(1u, target->GetBodies().size());
    const auto* capsule = static_cast<const CCollisionBodyCapsule*>(target->GetBodies()[0]);
    EXPECT_FLOAT_EQ(20.0f, capsule->GetRadius());
    EXPECT_FLOAT_EQ(-150.0f + 15.0f, capsule->GetPointA().Z);
    EXPECT_FLOAT_EQ(150.0f + 15.0f, capsule->GetPointB().Z);
    EXPECT_FLOAT_EQ(5.0f, capsule->GetPointA().X);
    EXPECT_FLOAT_EQ(10.0f, capsule->GetPointA().Y);
    EXPECT_FLOAT_EQ(165.0f + 20.0f, target->GetHeight());
}

TEST(TargetHits, TheHitEffectCooldownIsHalfASecond)
{
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    EXPECT_EQ(-1, t.target->GetHitEffectCooldown());
    t.target->Update(100);
    EXPECT_EQ(-101, t.target->GetHitEffectCooldown());
}

TEST(TargetHits, AStoppingShotHitsTheNearestTargetWhateverTheDeliveryOrder)
{
    for (bool farFirst : {true, false}) {
        SCombatBus b;
        b.shooter.m_team = 2;
        STarget nearT(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        STarget farT(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        const EvBulletTravel e = b.Shot(vector3df(0, 0, 0), vector3df(0, 500, 0), 20.0f);
        CTargetableComponent* order[2] = {farFirst ? farT.target : nearT.target, farFirst ? nearT.target : farT.target};
        for (CTargetableComponent* t : order)
            t->onEvent(&e, &b.bus);
        EXPECT_EQ(80.0f, nearT.health->GetHealth()) << farFirst;
        EXPECT_EQ(100.0f, farT.health->GetHealth()) << farFirst;
    }
}

namespace {

// A match as the host sees it: teams by object, a clock, a latency and a position history.
class CHostMatch : public ICombatMatch
{
public:
    bool IsMatch() const override { return true; }
    bool IsServer() const override { return true; }
    bool IsTeamMatch() const override { return true; }
    bool FriendlyFire() const override { return friendlyFire; }
    int TeamOf(const CGameObject* o) const override { return o != nullptr ? o->m_team : -1; }
    int PlayerIdOf(const CGameObject* o) const override { return o != nullptr ? o->GetID() : -1; }
    int LatencyOf(int) const override { return 100; }
    bool HasDoubleDamage(int playerId) const override { return playerId >= 0 && playerId == doubleDamagePlayer; }
    int doubleDamagePlayer = -1;
    int Now() const override { return 10000; }
    bool GetPositionInTime(const CGameObject*, int time, vector3df& out) const override
    {
        askedTimes.push_back(time);
        out = pastPosition;
        return true;
    }
    void OnDamage(CGameObject*, const CDamage&, const vector3df&) override { ++damageMessages; }
    void OnTrapActivated(int objectId) override { trapsActivated.push_back(objectId); }
    void OnLaserTarget(int shooterId, int targetId) override { laserTargets.push_back({shooterId, targetId}); }
    std::vector<std::vector<int>> laserTargets;
    std::vector<int> trapsActivated;
    void OnKill(int victim, int killer, int weapon, bool critical, int cause) override
    {
        kills.push_back({victim, killer, weapon, critical ? 1 : 0, cause});
    }
    bool friendlyFire = false;
    std::vector<std::vector<int>> kills;
    vector3df pastPosition{0, 0, 0};
    mutable std::vector<int> askedTimes;
    int damageMessages = 0;
};

} // namespace

TEST(TargetHitsOnTheHost, TeamMatesAreSparedAndTheRewindIsBoundedByTheLatency)
{
    CHostMatch match;
    SetCombatMatch(&match);
    {
        SCombatBus b;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        b.shooter.m_team = t.object.m_team;
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        e.m_timeStamp = 9950;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(100.0f, t.health->GetHealth());
        EXPECT_EQ(0, match.damageMessages);

        b.shooter.m_team = 7;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(85.0f, t.health->GetHealth());
        EXPECT_EQ(1, match.damageMessages);
        ASSERT_EQ(1u, match.askedTimes.size());
        EXPECT_EQ(9850, match.askedTimes[0]);  // the stamp less the shooter's latency

        // A stamp far in the past is clamped to latency + 250 ms; one from the future counts as
        // now (a shooter's clock a little ahead of the host's still hits).
        e.m_timeStamp = 1000;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(10000 - (100 + 250), match.askedTimes.back());
        const float before = t.health->GetHealth();
        e.m_timeStamp = 10500;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(10000 - 100, match.askedTimes.back());
        EXPECT_EQ(before - 15.0f, t.health->GetHealth());

        // The target stood elsewhere at the rewound time: the shot misses there.
        match.pastPosition = vector3df(500, 0, 0);
        e.m_timeStamp = 9950;
        const float standing = t.health->GetHealth();
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(standing, t.health->GetHealth());
        EXPECT_EQ(vector3df(0, 0, 0), t.object.GetPosition());  // put back after the test
    }
    SetCombatMatch(nullptr);
}

namespace {

// The grenade trap's clock set to a time the test moves, given back to the trap's own with
// the scene (after the trap is gone).
struct STrapClock
{
    STrapClock()
    {
        now = 1000;
        CGrenadeTriggerComponent::SetClock([] { return now; });
    }
    ~STrapClock() { CGrenadeTriggerComponent::SetClock(nullptr); }
    static inline std::uint32_t now = 0;
};

// A grenade trap with 100 health at the origin, rearmed 5 seconds after it fires, and a shooter
// of team 7 on the bus.
struct STrapScene
{
    STrapScene()
    {
        b.shooter.m_team = 7;
        record.m_rearmSeconds = 5;
        auto* trigger = new CGrenadeTriggerComponent(&t.object);
        trigger->SetTemplate(&record);
        t.object.AddComponent(trigger);
        trigger->Load(nullptr);
    }
    STrapClock clock;
    SCombatBus b;
    STarget t{vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 100.0f, 2575};
    CComponentGrenadeTrigger record;
};

} // namespace

// The match's grenade trap shot on the host: it takes no damage and fires for the shooter,
// once a cool-down.
TEST(TargetHitsOnTheHost, AShotGrenadeTrapFiresForTheShooterOnceACoolDown)
{
    CHostMatch match;
    SetCombatMatch(&match);
    {
        STrapScene scene;
        SCombatBus& b = scene.b;
        STarget& t = scene.t;
        std::uint32_t& now = scene.clock.now;
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        e.m_timeStamp = 9950;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ((std::vector<int>{5}), match.trapsActivated);
        EXPECT_EQ(100.0f, t.health->GetHealth()) << "a trap takes no damage";
        EXPECT_EQ(0, match.damageMessages);
        now += 5000;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(1u, match.trapsActivated.size()) << "within the cool-down";
        now += 1;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(2u, match.trapsActivated.size()) << "armed again";
    }
    SetCombatMatch(nullptr);
}

// Outside a match the grenade trap placed in a level fires for its shooter as on a match host:
// a shot that hits it takes nothing from it, first shot or within the cool-down (the grenades it
// throws are seen in the armoury's end-to-end run). An object of the trap's id without the trap's
// component is an ordinary target.
TEST(TargetHits, AShotGrenadeTrapOutsideAMatchFiresInsteadOfTakingDamage)
{
    {
        STrapScene scene;
        SCombatBus& b = scene.b;
        STarget& t = scene.t;
        std::uint32_t& now = scene.clock.now;
        const EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        t.target->onEvent(&e, &b.bus);
        now += 100;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(100.0f, t.health->GetHealth()) << "a trap takes no damage";

        STarget plain(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 100.0f, 2575);
        plain.target->onEvent(&e, &b.bus);
        EXPECT_EQ(85.0f, plain.health->GetHealth());
    }
}

// A laser hit on the host tells the clients where the shooter's ray ends; other weapons' hits
// do not.
TEST(TargetHitsOnTheHost, ALaserHitNamesItsShooterAndTarget)
{
    CHostMatch match;
    SetCombatMatch(&match);
    {
        SCombatBus b;
        b.shooter.m_team = 7;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        e.m_timeStamp = 9950;
        t.target->onEvent(&e, &b.bus);
        EXPECT_TRUE(match.laserTargets.empty());
        e.m_weaponId = 2550;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ((std::vector<std::vector<int>>{{2, 5}}), match.laserTargets);
    }
    SetCombatMatch(nullptr);
}

TEST(MatchPeers, RemoteLaunchesAndCatchUpsAreBoundedByWhatTheHostKnows)
{
    struct SCase
    {
        const char* what;
        vector3df start;
        bool holds;
        bool accepted;
    };
    const SCase cases[] = {
        {"at the sender", vector3df(10, 0, 150), true, true},
        {"at the reach", vector3df(300, 0, 0), true, true},
        {"far from the sender", vector3df(5000, 0, 0), true, false},
        {"a weapon it does not hold", vector3df(0, 0, 0), false, false},
        {"NaN", vector3df(std::nanf(""), 0, 0), true, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.accepted, CombatAcceptRemoteLaunch(vector3df(0, 0, 0), c.start, c.holds)) << c.what;
    EXPECT_FALSE(CombatIsPlayerIndex(-1, 4));
    EXPECT_FALSE(CombatIsPlayerIndex(4, 4));
    EXPECT_TRUE(CombatIsPlayerIndex(3, 4));
}

TEST(TargetHitsOnTheHost, ADeathIsAnnouncedOnceWithItsKillerWeaponAndCriticalFlag)
{
    CHostMatch match;
    SetCombatMatch(&match);
    {
        SCombatBus b;
        b.shooter.m_team = 7;
        // Object ids stand for player ids in this match: target 5, shooter 2.
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 2.0f)}, 50.0f);
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        e.m_timeStamp = 9950;
        t.target->onEvent(&e, &b.bus);
        EXPECT_TRUE(match.kills.empty());  // 30 taken, alive
        t.target->onEvent(&e, &b.bus);
        ASSERT_TRUE(t.object.IsDead());
        // The shooter is not this device's player: the shot's weapon id is named; cause 0.
        EXPECT_EQ((std::vector<std::vector<int>>{{5, 2, 1008, 1, 0}}), match.kills);
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(1u, match.kills.size());  // the dead are not killed again
    }
    {
        // An explosion names the player of its index; without a grenade the weapon id.
        SCombatBus b;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
        EvGrenadeExplode x;
        x.m_centre = vector3df(0, 0, 0);
        x.m_damage = 100.0f;
        x.m_radius = 200.0f;
        x.m_attacker = &b.shooter;
        x.m_playerIndex = 3;
        x.m_weaponId = 2001;
        b.shooter.m_team = 7;
        match.kills.clear();
        t.target->onEvent(&x, &b.bus);
        ASSERT_TRUE(t.object.IsDead());
        EXPECT_EQ((std::vector<std::vector<int>>{{5, 3, 2001, 0, 0}}), match.kills);
    }
    SetCombatMatch(nullptr);
}

TEST(TargetHitsOnTheHost, TheHostsPlayerWithTheLastGrenadePerkAsksForItsGrenadeWhenKilled)
{
    CHostMatch match;
    SetCombatMatch(&match);
    {
        SCollisionWorld world;
        SCombatBus b;
        b.shooter.m_team = 7;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
        world.level.SetPlayer(&t.object);
        CComponentMPPerks values;
        auto* perks = new MPPerksComponent(&t.object);
        perks->SetTemplate(&values);
        perks->Load(nullptr);
        t.object.AddComponent(perks);
        perks->SetPerk(14, true);
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        e.m_timeStamp = 9950;
        testing::internal::CaptureStdout();
        t.target->onEvent(&e, &b.bus);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(t.object.IsDead());
        // The level has no pool of that grenade: the death goes on without it.
        EXPECT_NE(std::string::npos, out.find("Could Not get grenade 38003 !!!"));
        EXPECT_EQ(1u, match.kills.size());
        world.level.SetPlayer(nullptr);
    }
    SetCombatMatch(nullptr);
}

TEST(TargetHitsOnTheHost, TheAttackersPerksAndDoubleDamageStrengthenItsHits)
{
    CHostMatch match;
    SetCombatMatch(&match);
    CComponentMPPerks values;
    values.m_perkValues[3 - 1] = 50.0f;   // every hit +50 %
    values.m_perkValues[11 - 1] = 100.0f; // critical shots +100 %
    values.m_perkValues[19 - 1] = 20.0f;  // explosions +20 % with perk 15
    struct SCase
    {
        std::vector<int> perks;
        float bodyFactor;
        bool doubleDamage;
        bool explosion;
        float taken;
    };
    const SCase cases[] = {
        {{}, 1.0f, false, false, 10.0f},
        {{3}, 1.0f, false, false, 15.0f},
        {{3, 11}, 1.0f, false, false, 15.0f},  // perk 11 only on a critical body
        {{3, 11}, 2.0f, false, false, 60.0f},  // 10 x 2 x 1.5 x 2
        {{}, 1.0f, true, false, 20.0f},
        {{3, 15}, 1.0f, false, true, 9.0f},   // explosion: 10 x 1.5 x 1.2 x falloff 0.5
        {{15}, 1.0f, true, true, 12.0f},      // 10 x 1.2 x 0.5 x 2
    };
    for (const SCase& c : cases) {
        SCombatBus b;
        b.shooter.m_team = 7;
        auto* perks = new MPPerksComponent(&b.shooter);
        perks->SetTemplate(&values);
        perks->Load(nullptr);
        b.shooter.AddComponent(perks);
        for (int id : c.perks)
            perks->SetPerk(id, true);
        match.doubleDamagePlayer = c.doubleDamage ? b.shooter.GetID() : -1;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), c.bodyFactor)});
        if (c.explosion) {
            EvGrenadeExplode x;
            x.m_centre = vector3df(0, 50, 0);  // half the radius away: falloff 0.5, outside the body
            x.m_damage = 10.0f;
            x.m_radius = 100.0f;
            x.m_attacker = &b.shooter;
            x.m_playerIndex = static_cast<std::int8_t>(b.shooter.GetID());
            t.target->onEvent(&x, &b.bus);
        } else {
            EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 10.0f);
            e.m_timeStamp = 9950;
            t.target->onEvent(&e, &b.bus);
        }
        EXPECT_FLOAT_EQ(100.0f - c.taken, t.health->GetHealth()) << c.perks.size() << ' ' << c.bodyFactor << ' ' << c.explosion;
    }
    SetCombatMatch(nullptr);
}

// A flash grenade blinds instead of hurting: its length falls off with the distance and grows
// with the body's factor; only a player sees it (the level's screen flash), and on a match host
// the attacker's perk 15 lengthens it by its flash percentage and the flashed player is told.
TEST(TargetHits, FlashExplosionsBlindThePlayerForTheirFalloffAndPerk)
{
    struct SFlashMatch : CHostMatch
    {
        void OnFlash(int playerId, int ms) override { flashes.push_back({playerId, ms}); }
        std::vector<std::vector<int>> flashes;
    };
    CComponentMPPerks values;
    values.m_perkValues[16 - 1] = 50.0f;  // perk 15's flash percentage
    values.m_perkValues[19 - 1] = 20.0f;  // its damage percentage: not for flashes
    struct SCase
    {
        const char* what;
        bool match;
        bool perk;
        int flashMs;  // the level's flash, 0 for none
        std::vector<std::vector<int>> told;
    };
    const SCase cases[] = {
        {"single player: 400 x falloff 0.5 x factor 2", false, false, 400, {}},
        {"match host without the perk", true, false, 400, {{5, 400}}},
        {"match host, attacker with perk 15", true, true, 600, {{5, 600}}},
    };
    for (const SCase& c : cases) {
        SFlashMatch match;
        if (c.match)
            SetCombatMatch(&match);
        {
            CLevel level;
            SCombatBus b;
            b.shooter.m_team = 7;
            auto* perks = new MPPerksComponent(&b.shooter);
            perks->SetTemplate(&values);
            perks->Load(nullptr);
            b.shooter.AddComponent(perks);
            perks->SetPerk(15, c.perk);
            STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 2.0f)});
            t.object.AddComponent(new PlayerComponent(&t.object));
            EvGrenadeExplode x;
            x.m_centre = vector3df(0, 50, 0);
            x.m_damage = 30.0f;
            x.m_radius = 100.0f;
            x.m_flash = 1;
            x.m_flashDuration = 400;
            x.m_attacker = &b.shooter;
            x.m_playerIndex = static_cast<std::int8_t>(b.shooter.GetID());
            t.target->onEvent(&x, &b.bus);
            EXPECT_EQ(100.0f, t.health->GetHealth()) << c.what;
            EXPECT_EQ(c.flashMs, level.m_flashTime) << c.what;
            EXPECT_EQ(c.told, match.flashes) << c.what;
        }
        SetCombatMatch(nullptr);
    }
}
