// Hit bodies and the hit rules outside a match: the closest core wins, team mates' shots stop
// but take nothing, explosions fall off to nothing at their radius, grenades never hit their
// thrower, and the confirmation events.
#include "RangeSupport.h"
#include "engine/core/quaternion.h"
#include "engine/core/plane3d.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/SViewFrustum.h"
#include "extern/AUVO/src/auvo.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CCannonAIComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CLaserTurretAIComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/Capsule.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/ILevelPool.h"
#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/GenericDataPacket.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpMessageTypes.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ObjectEvents.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/DeathCause.h"
#include "game/weapons/TTarget.h"
#include "platform/Rand.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/CapturingLogger.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;
using namespace rangetest;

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

    // The same bodies listed the other way round, on a target away from the origin: the head,
    // now met second along the shot, still wins, and the record names its centre and the point
    // relative to the object.
    STarget moved(vector3df(100, 0, 0), {SphereEntry(10.0f, vector3df(2, 40, 0), 2.0f), SphereEntry(60.0f, vector3df(30, -20, 0), 1.0f)});
    Capsule across;
    across.a = vector3df(100, -500, 0);
    across.b = vector3df(100, 500, 0);
    TTarget other;
    ASSERT_TRUE(moved.target->CheckCollisionWithRay(across, other));
    EXPECT_EQ(0, other.m_bodyIndex);
    EXPECT_EQ(vector3df(102, 40, 0), other.m_bodyCentre);
    EXPECT_TRUE((other.m_point - vector3df(100, 0, 0)).equals(other.m_relativePoint, 1e-3f));
    EXPECT_NEAR(40.0f, other.m_relativePoint.Y, 1.0f);

    // Dead or not targetable: nothing is hit.
    t.target->SetTargetable(false);
    TTarget none;
    EXPECT_FALSE(t.target->CheckCollisionWithRay(shot, none));
    EXPECT_EQ(-1, none.m_bodyIndex);
}

// The record's distance is the squared distance from the shot's start to the point of the shot
// closest to the body (not to the point on the body's core), and of two bodies whose cores the
// shot passes equally close the first listed wins. Any height but 0 makes a capsule.
TEST(TargetHits, TheRayRecordMeasuresAlongTheShotAndATieGoesToTheFirstBody)
{
    g_BodyCoreSizeCoef = 0.2f;
    // A sphere of radius 50 whose centre lies 40 to the side of a shot along +y: the shot's
    // closest point is (0, 0, 0), 100 from its start; the core point lies 30 to the side.
    STarget side(vector3df(0, 0, 0), {SphereEntry(50.0f, vector3df(40, 0, 0), 1.0f)});
    Capsule shot;
    shot.a = vector3df(0, -100, 0);
    shot.b = vector3df(0, 100, 0);
    TTarget hit;
    ASSERT_TRUE(side.target->CheckCollisionWithRay(shot, hit));
    EXPECT_TRUE(hit.m_point.equals(vector3df(0, 0, 0), 1e-3f));
    EXPECT_NEAR(10000.0f, hit.m_distance, 0.5f);
    EXPECT_GT((hit.m_shotPoint - hit.m_point).getLength(), 1.0f);

    // Two bodies in one place: the second is no closer, so the first one keeps the hit.
    STarget twins(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f), SphereEntry(10.0f, vector3df(0, 0, 0), 3.0f)});
    TTarget first;
    ASSERT_TRUE(twins.target->CheckCollisionWithRay(shot, first));
    EXPECT_EQ(0, first.m_bodyIndex);
    EXPECT_EQ(1.0f, first.m_damageFactor);

    // Heights of 0, 100 and -100: a sphere, then two capsules.
    CContainerCapsule flat = SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f);
    CContainerCapsule up = flat;
    up.m_length = 100.0f;
    CContainerCapsule down = flat;
    down.m_length = -100.0f;
    STarget kinds(vector3df(0, 0, 0), {flat, up, down});
    ASSERT_EQ(3u, kinds.target->GetBodies().size());
    EXPECT_EQ(int(CCollisionBody::SPHERE), kinds.target->GetBodies()[0]->GetType());
    EXPECT_EQ(int(CCollisionBody::CAPSULE), kinds.target->GetBodies()[1]->GetType());
    EXPECT_EQ(int(CCollisionBody::CAPSULE), kinds.target->GetBodies()[2]->GetType());
}

// Builders write only what they know (a crash, a script's damage, a kamikaze's own death): what
// they leave says a random reaction, no weapon (so no weapon's kill is counted), a hit that may
// interrupt, no attacker and no directions.
TEST(TargetHits, ABlankDamageRecordSaysRandomReactionNoWeaponAndMayInterrupt)
{
    const CDamage blank;
    EXPECT_EQ(0.0f, blank.m_amount);
    EXPECT_EQ(int(DAMAGE_GENERIC), blank.m_type);
    EXPECT_EQ(-1, blank.m_weaponId);
    EXPECT_EQ(vector3df(0, 0, 0), blank.m_direction);
    EXPECT_EQ(-1, blank.m_reactionIndex);
    EXPECT_EQ(1, blank.m_interrupts);
    EXPECT_EQ(nullptr, blank.m_attacker);
    EXPECT_EQ(vector3df(0, 0, 0), blank.m_impactDirection);
    EXPECT_FALSE(blank.m_directionIsPlace);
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

// The damage upgrade (upgrade type 11) strengthens what the level's player deals, as the level
// hands its upgrades to the weapons when it starts: the player's shot of 10 takes 12 with the
// upgrade at +20 %, an enemy's shot 10 whatever the player owns, and the player's own blast
// hurts the player by its plain amount.
TEST(TargetHits, TheDamageUpgradeStrengthensOnlyWhatThePlayerDealsToOthers)
{
    CContainerUpgrade damage;
    damage.m_type = 11;
    CContainerLevel__ level;
    level.m_modifier = 20;
    level.m_cost = 100;
    damage.m_levels = {level};
    CComponentUpgradesManager table;
    table.m_upgrades = {damage};
    CComponentDifficultyLevels difficulty;
    difficulty.m_upgradeCostFactor = {1.0f};
    difficulty.m_upgradeModifierFactor = {1.0f};
    difficulty.m_upgradePointsFactor = {1.0f};

    struct SCase
    {
        const char* what;
        bool owned;
        bool byPlayer;   // the shooter is the level's player
        bool atItself;   // the player's own blast at the player
        float taken;
    };
    const SCase cases[] = {
        {"the player's shot with the upgrade", true, true, false, 12.0f},
        {"the player's shot without it", false, true, false, 10.0f},
        {"an enemy's shot", true, false, false, 10.0f},
        {"the player's blast at itself", true, true, true, 10.0f},
    };
    for (const SCase& c : cases) {
        CUpgradesManager upgrades;
        upgrades.SetTable(&table);
        upgrades.SetDifficultyRecord(&difficulty);
        if (c.owned) {
            upgrades.m_points = 100;
            ASSERT_TRUE(upgrades.BuyUpgrade(0)) << c.what;
        }
        SCollisionWorld world;
        CLevel::InstallCombatHooks(true);
        SCombatBus b;
        b.shooter.m_team = 2;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        if (c.atItself) {
            world.level.SetPlayer(&t.object);
            EvGrenadeExplode blast;
            blast.m_centre = vector3df(0, 0, 0);
            blast.m_damage = 10.0f;
            blast.m_radius = 100.0f;
            blast.m_attacker = &t.object;
            blast.m_damageType = DAMAGE_EXPLOSION;
            t.target->onEvent(&blast, &b.bus);
        } else {
            world.level.SetPlayer(c.byPlayer ? &b.shooter : nullptr);
            const EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 10.0f);
            t.target->onEvent(&shot, &b.bus);
        }
        EXPECT_FLOAT_EQ(100.0f - c.taken, t.health->GetHealth()) << c.what;
        world.level.SetPlayer(nullptr);
        CLevel::InstallCombatHooks(false);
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
    // Nor from a part of it: a gun whose parent object is the target.
    CGameObject gun(31);
    gun.m_parentObject = &t.object;
    gun.SetZone(&b.zone);
    EvBulletTravel own = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
    own.m_attacker = &gun;
    t.target->onEvent(&own, &b.bus);
    gun.SetZone(nullptr);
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

// A dead target takes part in nothing any more, before its body is put away too: a shot through
// it is not stopped, and a blast of the player's is not confirmed on it (nor does it blind it).
TEST(TargetHits, ADeadTargetTakesPartInNoShotOrBlast)
{
    SCollisionWorld world;
    SCombatBus b;
    b.shooter.m_team = 2;
    world.level.SetPlayer(&b.shooter);
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    CDamage kill;
    kill.m_amount = 1000.0f;
    t.object.ReceiveDamage(kill, false);
    ASSERT_TRUE(t.object.IsDead());
    b.catcher.types.clear();
    const EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 10.0f);
    t.target->onEvent(&shot, &b.bus);
    EvGrenadeExplode blast;
    blast.m_centre = vector3df(5, 0, 0);
    blast.m_damage = 20.0f;
    blast.m_radius = 100.0f;
    blast.m_damageType = DAMAGE_EXPLOSION;
    blast.m_attacker = &b.shooter;
    t.target->onEvent(&blast, &b.bus);
    EXPECT_TRUE(b.catcher.types.empty()) << "the dead target stopped the shot or took the blast";
    world.level.SetPlayer(nullptr);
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
        // At the radius and beyond the body is not hit at all, not even for nothing.
        EXPECT_EQ(c.expected > 0.0f, !b.catcher.types.empty()) << c.what;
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

    // Of two bodies as near the centre, the first in the list is the one the blast weighs.
    STarget pair(vector3df(0, 0, 0),
                 {SphereEntry(10.0f, vector3df(-5, 0, 0), 1.0f), SphereEntry(10.0f, vector3df(5, 0, 0), 3.0f)});
    e.m_centre = vector3df(0, 0, 0);
    pair.target->onEvent(&e, &b.bus);
    EXPECT_FLOAT_EQ(100.0f - 40.0f * 0.95f, pair.health->GetHealth());
    // A centre on the body's surface lies in it: the factor applies.
    STarget surface(vector3df(0, 0, 0), {SphereEntry(50.0f, vector3df(0, 0, 0), 2.0f)});
    e.m_centre = vector3df(50, 0, 0);
    surface.target->onEvent(&e, &b.bus);
    EXPECT_FLOAT_EQ(100.0f - 40.0f * 0.5f * 2.0f, surface.health->GetHealth());
}

// The record a target hands its health for a shot and for a blast raised on the program's bus:
// a shot's direction is the segment it flew in its last step (short for a slow projectile, the
// whole ray for a ray, never made unit length); a blast's is its centre, a place, marked as one,
// and a rocket's blast also carries the rocket's flight.
TEST(TargetHits, TheDamageRecordCarriesTheShotsLastStepOrTheBlastsCentre)
{
    struct SHurtCatcher : IComponent
    {
        explicit SHurtCatcher(CGameObject* owner) : IComponent(90, owner) {}
        void OnEvent(int type, const void* data) override
        {
            if ((type == CHealthComponent::EVENT_HURT || type == CHealthComponent::EVENT_HURT_COOLDOWN) && data != nullptr)
                blows.push_back(*static_cast<const CDamage*>(data));
        }
        std::vector<CDamage> blows;
    };
    struct SCase
    {
        const char* what;
        bool blast;
        vector3df from, to;      // a shot's step; a blast's centre in `from`, its flight in `to`
        vector3df direction;     // the record's
        bool place;
        vector3df impact;
    };
    const vector3df at(3000, -2000, 100);
    const vector3df zero(0, 0, 0);
    const SCase cases[] = {
        {"a slow projectile's last step", false, at + vector3df(0, -20, 0), at + vector3df(0, 5, 0), vector3df(0, 25, 0), false, zero},
        {"a ray across the room", false, at + vector3df(-1500, 0, 0), at + vector3df(1500, 0, 0), vector3df(3000, 0, 0), false, zero},
        {"a slanted step", false, at + vector3df(-40, 30, 10), at + vector3df(40, -30, -10), vector3df(80, -60, -20), false, zero},
        {"a grenade's blast", true, at + vector3df(60, 0, 0), zero, at + vector3df(60, 0, 0), true, zero},
        {"a rocket's blast", true, at + vector3df(0, -40, 20), vector3df(0, 1, 0), at + vector3df(0, -40, 20), true, vector3df(0, 1, 0)},
    };
    for (const SCase& c : cases) {
        SCombatBus b;
        b.shooter.m_team = 2;
        STarget t(at, {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        t.object.UpdateEvents(0);  // the target hears its object, the object the bus
        b.bus.UpdateEvents(0);
        SHurtCatcher catcher(&t.object);
        t.health->AddHurtListener(&catcher);
        if (c.blast) {
            EvGrenadeExplode e;
            e.m_centre = c.from;
            e.m_direction = c.to;
            e.m_damage = 20.0f;
            e.m_radius = 200.0f;
            e.m_damageType = DAMAGE_EXPLOSION;
            e.m_weaponId = 1009;
            e.m_attacker = &b.shooter;
            b.bus.raiseAsync(e);
        } else {
            b.bus.raiseAsync(b.Shot(c.from, c.to, 20.0f));
        }
        t.health->RemoveHurtListener(&catcher);
        ASSERT_EQ(1u, catcher.blows.size()) << c.what;
        const CDamage& d = catcher.blows[0];
        EXPECT_EQ(c.direction, d.m_direction) << c.what;
        EXPECT_EQ(c.place, d.m_directionIsPlace) << c.what;
        EXPECT_EQ(c.impact, d.m_impactDirection) << c.what;
        EXPECT_EQ(c.blast ? DAMAGE_EXPLOSION : DAMAGE_SHOT, d.m_type) << c.what;
        EXPECT_EQ(c.blast ? 1009 : 1008, d.m_weaponId) << c.what;
        EXPECT_EQ(&b.shooter, d.m_attacker) << c.what;
        EXPECT_EQ(CDamage::REACTION_RANDOM, d.m_reactionIndex) << c.what;
        EXPECT_EQ(1, d.m_interrupts) << c.what;
    }
}

// A target's death reaches the scripts waiting for it one bus update after the killing shot (the
// hit notice during it); with its death over the target stops no further shot.
TEST(TargetHits, ADeathReachesTheScriptsOneBusUpdateLaterAndTheCorpseStopsNoShot)
{
    struct SDeathCatcher : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            ids.push_back(static_cast<const EvObjectId*>(e)->m_instanceId);
        }
        std::vector<int> ids;
    } deaths;
    SCombatBus b;
    b.bus.attach(EV_TARGET_DEAD, &deaths);
    b.bus.UpdateEvents(0);
    b.shooter.m_team = 2;
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
    const EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
    t.target->onEvent(&e, &b.bus);
    ASSERT_TRUE(t.object.IsDead());
    EXPECT_EQ((std::vector<unsigned int>{EV_TARGET_HIT, EV_BULLET_HIT}), b.catcher.types);
    EXPECT_TRUE(deaths.ids.empty()) << "the death notice is queued, not delivered during the hit";
    b.bus.UpdateEvents(0);
    EXPECT_EQ(std::vector<int>{t.object.GetID()}, deaths.ids);
    // Without an animation the death is over at once: the targetable disabled itself.
    EXPECT_FALSE(t.target->IsEnabled());
    b.catcher.types.clear();
    t.target->onEvent(&e, &b.bus);
    EXPECT_TRUE(b.catcher.types.empty());
    b.bus.UpdateEvents(0);
    EXPECT_EQ(1u, deaths.ids.size()) << "one death, one notice";
}

// Health given to a body after its death (a match host applies a client's health pack that
// crossed the killing shot on the way; it asks no death first) does not bring it back: it stays
// dead to hits and to those who ask, and no second death is announced, until a new life.
TEST(TargetHits, HealthGivenAfterTheDeathRevivesNobody)
{
    struct SDeathCatcher : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            ids.push_back(static_cast<const EvObjectId*>(e)->m_instanceId);
        }
        std::vector<int> ids;
    } deaths;
    SCombatBus b;
    b.bus.attach(EV_TARGET_DEAD, &deaths);
    b.bus.UpdateEvents(0);
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
    CDamage blow;
    blow.m_amount = 15.0f;
    t.object.ReceiveDamage(blow, false);
    b.bus.UpdateEvents(0);
    ASSERT_EQ(1u, deaths.ids.size());
    t.object.SetHealth(t.object.GetMaxHealth());
    EXPECT_EQ(10.0f, t.object.GetHealth());
    EXPECT_TRUE(t.object.IsDead()) << "health alone is not a new life";
    t.object.ReceiveDamage(blow, false);
    b.bus.UpdateEvents(0);
    EXPECT_EQ(10.0f, t.object.GetHealth()) << "a dead body takes no blow";
    EXPECT_EQ(1u, deaths.ids.size()) << "one life, one death";
    t.health->ResetComponent();
    EXPECT_FALSE(t.object.IsDead());
}

// The player's kill by a shot at a body of a damage factor above 1 is critical: it counts as a
// critical kill, also as one in bullet time while the application's bullet-time timer runs, and
// moves the critical-kill streak on; a kill at a plain body counts only as a kill.
TEST(TargetHits, APlayersCriticalKillCountsInBulletTimeToo)
{
    struct SCase
    {
        const char* what;
        float factor;
        int bulletTimeLeft;
        int critical;
        int inBulletTime;
        int streak;
    };
    const SCase cases[] = {
        {"a critical kill in bullet time", 2.0f, 500, 1, 1, 3},
        {"a critical kill", 2.0f, 0, 1, 0, 3},
        {"a plain kill in bullet time", 1.0f, 500, 0, 0, 0},
    };
    const bool ownsApplication = !Application::HasInstance();
    Application* const app = Application::GetInstance();  // made first: it brings its own achievements
    CGameTrophy* const previous = CGameTrophy::Singleton;
    for (const SCase& c : cases) {
        CGameTrophy trophy;
        trophy.m_achievements[14].enabled = 1;
        trophy.m_counters[CGameTrophy::HEADSHOT_STREAK] = 2;
        app->m_bulletTimeLeft = c.bulletTimeLeft;
        SCollisionWorld world;
        SCombatBus b;
        b.shooter.m_team = 2;
        world.level.SetPlayer(&b.shooter);
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), c.factor)}, 10.0f);
        const EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 20.0f);
        t.target->onEvent(&shot, &b.bus);
        ASSERT_TRUE(t.object.IsDead()) << c.what;
        EXPECT_EQ(1, trophy.m_counters[CGameTrophy::PLAYER_KILLS]) << c.what;
        EXPECT_EQ(c.critical, trophy.m_counters[CGameTrophy::HEADSHOT_KILLS]) << c.what;
        EXPECT_EQ(c.inBulletTime, trophy.m_counters[CGameTrophy::BULLET_TIME_HEADSHOTS]) << c.what;
        EXPECT_EQ(c.streak, trophy.m_counters[CGameTrophy::HEADSHOT_STREAK]) << c.what;
        // The shot's weapon is in no weapon table of the player here (there is none): the kill
        // counts, not as one of that weapon (the firing range's kills count per weapon).
        ASSERT_EQ(nullptr, CWeaponManager::GetInstance());
        EXPECT_EQ(0u, trophy.m_killsByWeapon.count(shot.m_weaponId)) << c.what;
        world.level.SetPlayer(nullptr);
    }
    app->m_bulletTimeLeft = 0;
    CGameTrophy::Singleton = previous;
    if (ownsApplication)
        Application::SelfDestroy();
}

// The player's blast confirms every target it hurts (EvExplosionHitTarget: the grenade, the
// target), and a target it kills counts as the player's kill and as a kill of that grenade; a
// blast's kill is never critical and leaves the critical-kill streak alone, where a shot's plain
// kill starts the streak again. An enemy's blast confirms nothing and counts nothing.
TEST(TargetHits, ThePlayersBlastConfirmsItsHitsAndCountsItsKillsForItsGrenade)
{
    struct SCase
    {
        const char* what;
        bool byPlayer;
        float targetHealth;
        int confirmations;
        int kills;
        int grenadeKills;
    };
    const SCase cases[] = {
        {"the player's blast kills", true, 10.0f, 1, 1, 1},
        {"the player's blast only hurts", true, 1000.0f, 1, 0, 0},
        {"an enemy's blast kills", false, 10.0f, 0, 0, 0},
    };
    CGameTrophy* const previous = CGameTrophy::Singleton;
    for (const SCase& c : cases) {
        CGameTrophy trophy;
        trophy.m_achievements[14].enabled = 1;  // the critical-kill streak counts
        trophy.m_counters[CGameTrophy::HEADSHOT_STREAK] = 4;
        SCollisionWorld world;
        // What each confirmation names: the source (the player's rocket learns from it that it hit
        // something) and the target.
        struct SConfirmations : IEventRecv
        {
            void onEvent(const IEvent* e, const EventManager*) override
            {
                const auto* x = static_cast<const EvExplosionHitTarget*>(e);
                named.push_back({x->m_source, x->m_target});
            }
            std::vector<std::pair<const CGameObject*, const CGameObject*>> named;
        } confirmed;
        SCombatBus b;
        b.bus.attach(EV_EXPLOSION_HIT_TARGET, &confirmed);
        b.bus.UpdateEvents(0);
        b.shooter.m_team = 2;
        CGameObject enemy(9);
        enemy.m_team = 3;
        world.level.SetPlayer(&b.shooter);
        CGameObject grenadeObject(40);
        auto* grenade = new CGrenadeComponent(&grenadeObject);
        grenadeObject.AddComponent(grenade);
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, c.targetHealth);
        EvGrenadeExplode blast;
        blast.m_centre = vector3df(5, 0, 0);
        blast.m_damage = 100.0f;
        blast.m_radius = 200.0f;
        blast.m_damageType = DAMAGE_EXPLOSION;
        blast.m_weaponId = 1009;
        blast.m_attacker = c.byPlayer ? &b.shooter : &enemy;
        blast.m_source = &grenadeObject;
        t.target->onEvent(&blast, &b.bus);
        ASSERT_LT(t.health->GetHealth(), c.targetHealth) << c.what << ": the blast hurts";
        const auto confirmations = std::count(b.catcher.types.begin(), b.catcher.types.end(), EV_EXPLOSION_HIT_TARGET);
        EXPECT_EQ(c.confirmations, confirmations) << c.what;
        if (c.confirmations == 1) {
            const std::vector<std::pair<const CGameObject*, const CGameObject*>> expected = {{&grenadeObject, &t.object}};
            EXPECT_EQ(expected, confirmed.named) << c.what;
        }
        EXPECT_EQ(c.kills, trophy.m_counters[CGameTrophy::PLAYER_KILLS]) << c.what;
        EXPECT_EQ(0, trophy.m_counters[CGameTrophy::HEADSHOT_KILLS]) << c.what;
        EXPECT_EQ(4, trophy.m_counters[CGameTrophy::HEADSHOT_STREAK]) << c.what << ": a blast leaves the streak";
        EXPECT_EQ(c.grenadeKills, grenade->GetKillCount()) << c.what;

        // The player's shot that kills without a critical body starts the streak again.
        if (c.byPlayer && c.kills == 1) {
            STarget other(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
            const EvBulletTravel shot = b.Shot(vector3df(0, 200, 0), vector3df(0, 400, 0), 50.0f);
            other.target->onEvent(&shot, &b.bus);
            ASSERT_TRUE(other.object.IsDead()) << c.what;
            EXPECT_EQ(2, trophy.m_counters[CGameTrophy::PLAYER_KILLS]) << c.what;
            EXPECT_EQ(0, trophy.m_counters[CGameTrophy::HEADSHOT_STREAK]) << c.what << ": a shot's plain kill";
        }
        world.level.SetPlayer(nullptr);
    }
    CGameTrophy::Singleton = previous;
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
    // The grenade's step is a line: one that passes 12 units from the body's centre, 2 outside
    // its radius, touches nothing.
    b.catcher.types.clear();
    e.m_start = vector3df(-50, 12, 0);
    e.m_end = vector3df(50, 12, 0);
    t.target->onEvent(&e, &b.bus);
    EXPECT_TRUE(b.catcher.types.empty());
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

// A capsule on a model node that its record turns and whose shot point lies along its axis by
// an offset (a limb's joint end): a shot across its middle takes the shot point along the turned
// capsule, where the aim assist then aims, not along the unturned one.
//
// Which way the record turns it: the record's angles make a quaternion, and the engine turns a
// vector by a quaternion so that a positive angle about +z turns +x towards -y; about +x the same
// rule turns +z towards +y, about +y it turns +z towards -x. The capsule's B end starts on +z.
TEST(TargetHits, TheAxisOffsetMovesTheShotPointAlongTheTurnedCapsule)
{
    struct SCase
    {
        vector3df rotation;  // the record's, degrees
        vector3df axis;      // where B ends up, as a unit direction from the centre
    };
    const float half = std::sqrt(0.75f);
    const SCase cases[] = {
        {vector3df(90, 0, 0), vector3df(0, 1, 0)},
        {vector3df(0, 90, 0), vector3df(-1, 0, 0)},
        {vector3df(30, 0, 0), vector3df(0, 0.5f, half)},
        {vector3df(-30, 0, 0), vector3df(0, -0.5f, half)},
        // Both turns: the quaternion product turns the segment about z first, which leaves an
        // axis along z where it is, then about x (B to +y); turned the other way round it
        // would end along +x.
        {vector3df(90, 0, 90), vector3df(0, 1, 0)},
    };
    for (const SCase& c : cases) {
        CContainerCapsule entry;
        entry.m_length = 100.0f;
        entry.m_radius = 10.0f;
        entry.m_rotation[0] = c.rotation.X;
        entry.m_rotation[1] = c.rotation.Y;
        entry.m_rotation[2] = c.rotation.Z;
        entry.m_value9 = 20.0f;
        entry.m_damageFactor = 1.0f;
        entry.m_node = "arm";
        CGameObject o(1);
        auto* root = new vantry::scene::CEmptySceneNode(-1);
        auto* arm = new vantry::scene::CEmptySceneNode(-1);
        arm->setName("arm");
        root->addChild(arm);
        arm->drop();
        o.SetSceneNode(root);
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
        const vector3df b = c.axis * 50.0f;
        EXPECT_NEAR(b.X, capsule->GetPointB().X, 1e-3f) << c.rotation.X << " " << c.rotation.Y;
        EXPECT_NEAR(b.Y, capsule->GetPointB().Y, 1e-3f) << c.rotation.X << " " << c.rotation.Y;
        EXPECT_NEAR(b.Z, capsule->GetPointB().Z, 1e-3f) << c.rotation.X << " " << c.rotation.Y;

        // A shot through the capsule's middle, across it whichever way it lies.
        Capsule shot;
        shot.a = vector3df(-500, -500, 0);
        shot.b = vector3df(500, 500, 0);
        TTarget t;
        ASSERT_TRUE(target->CheckCollisionWithRay(shot, t)) << c.rotation.X << " " << c.rotation.Y;
        const vector3df expected = c.axis * 20.0f;
        EXPECT_NEAR(expected.X, t.m_shotPoint.X, 1e-3f) << c.rotation.X << " " << c.rotation.Y;
        EXPECT_NEAR(expected.Y, t.m_shotPoint.Y, 1e-3f) << c.rotation.X << " " << c.rotation.Y;
        EXPECT_NEAR(expected.Z, t.m_shotPoint.Z, 1e-3f) << c.rotation.X << " " << c.rotation.Y;
    }
}

// A body on no model node follows the object's turn as its scene node holds it: a gunner seated
// on a mounted gun keeps its rotation angles while its node is turned apart from them.
TEST(TargetHits, ABodyOnNoNodeFollowsTheTurnOfTheObjectsSceneNode)
{
    CGameObject o(1);
    o.SetPosition(vector3df(1000, 0, 0));
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    o.SetSceneNode(root);
    // A quarter turn about +z: by the engine's rule +x goes to -y.
    vantry::core::quaternion quarter;
    quarter.fromAngleAxis(1.5707964f, vector3df(0, 0, 1));
    root->setRotation(quarter);
    ASSERT_EQ(vector3df(0, 0, 0), o.GetRotation());
    CComponentTargetable record;
    record.m_targetable = true;
    record.m_bodies = {SphereEntry(10.0f, vector3df(100, 0, 0), 1.0f)};
    auto* target = new CTargetableComponent(&o);
    target->SetTemplate(&record);
    o.AddComponent(target);
    target->Load(nullptr);
    target->Init();
    target->OnObjActivate();
    target->Update(16);
    ASSERT_EQ(1u, target->GetBodies().size());
    const vector3df centre = target->GetBodies()[0]->GetCenter();
    EXPECT_NEAR(1000.0f, centre.X, 1e-3f);
    EXPECT_NEAR(-100.0f, centre.Y, 1e-3f);
    EXPECT_NEAR(0.0f, centre.Z, 1e-3f);
}

// A body's height: a sphere's is its radius, a capsule's the length of its own segment, not of
// the segment a scaled node it follows draws it as. The plane test reaches as far as the body
// does in the world: a sphere's radius, a capsule's radius and half its drawn segment.
TEST(TargetHits, ABodysHeightIsItsOwnAndThePlaneTestReachesItsWorldSize)
{
    CCollisionBodySphere sphere(7.0f);
    sphere.Update(nullptr);
    EXPECT_EQ(7.0f, sphere.GetHeight());

    auto* node = new vantry::scene::CEmptySceneNode(-1);
    node->setScale(vector3df(2.0f, 2.0f, 2.0f));
    node->updateAbsolutePosition(false);
    CCollisionBodyCapsule capsule(5.0f);
    capsule.SetSegment(vector3df(0, 0, -10), vector3df(0, 0, 10));
    capsule.SetTransform(vector3df(0, 0, 0), vector3df(0, 0, 0));
    capsule.SetParentNode(node);
    capsule.Update(nullptr);
    ASSERT_NEAR(40.0f, (capsule.GetPointB() - capsule.GetPointA()).getLength(), 1e-3f);
    EXPECT_NEAR(20.0f, capsule.GetHeight(), 1e-4f);

    // Planes with normals out of the volume: a centre 9 units beyond one.
    const vector3df normal(1.0f, 0.0f, 0.0f);
    const float beyond = 9.0f;
    EXPECT_FALSE(sphere.CheckCollisionWithFrustum(&normal, &beyond, 1)) << "a radius of 7 does not reach back";
    const float justOut = 26.0f;  // the capsule reaches 5 + 40 / 2 = 25
    EXPECT_FALSE(capsule.CheckCollisionWithFrustum(&normal, &justOut, 1));
    const float within = 24.0f;
    EXPECT_TRUE(capsule.CheckCollisionWithFrustum(&normal, &within, 1));
    node->drop();
}

// The target's height is its highest body's top above the object, the top taken along the
// object's up axis: a target lying on its side (its up axis level) reaches no higher than its
// bodies' centres. The target is visible to the player as its record says.
TEST(TargetHits, TheHeightFollowsTheUpAxisAndTheRecordSaysWhetherThePlayerSeesTheTarget)
{
    STarget upright(vector3df(0, 0, 50), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    EXPECT_NEAR(10.0f, upright.target->GetHeight(), 1e-4f);
    EXPECT_TRUE(upright.object.IsTargetVisible());
    STarget lying(vector3df(0, 0, 50), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    lying.object.SetRotation(vector3df(90.0f, 0.0f, 0.0f));
    lying.record.m_flag2 = false;
    lying.target->ReInit();
    lying.target->OnObjActivate();
    EXPECT_NEAR(0.0f, lying.target->GetHeight(), 1e-4f);
    EXPECT_FALSE(lying.object.IsTargetVisible());
}

// A capsule on the object itself (no node name) is turned by its record's angles before it follows
// the object, and its top, like a sphere's, adds its radius only as far as the object's up axis
// points up.
TEST(TargetHits, ACapsuleOnTheObjectIsTurnedByItsRecordAndItsTopFollowsTheUpAxis)
{
    CContainerCapsule upright = SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f);
    upright.m_length = 100.0f;
    CContainerCapsule turned = upright;
    turned.m_rotation[0] = 90.0f;  // about +x: +z turns towards +y, the capsule lies along y
    STarget t(vector3df(0, 0, 50), {turned});
    Capsule across;  // 40 units along y at the object's height: through the lying capsule only
    across.a = vector3df(-500, 40, 50);
    across.b = vector3df(500, 40, 50);
    TTarget hit;
    EXPECT_TRUE(t.target->CheckCollisionWithRay(across, hit));
    Capsule above;  // 40 units above the object: through an upright capsule only
    above.a = vector3df(-500, 0, 90);
    above.b = vector3df(500, 0, 90);
    TTarget miss;
    EXPECT_FALSE(t.target->CheckCollisionWithRay(above, miss));
    EXPECT_NEAR(10.0f, t.target->GetHeight(), 1e-3f);

    // An upright capsule on an object lying on its side: both ends at the object's height, and
    // the radius adds nothing upwards.
    STarget lying(vector3df(0, 0, 50), {upright});
    lying.object.SetRotation(vector3df(90.0f, 0.0f, 0.0f));
    lying.target->OnObjActivate();
    EXPECT_NEAR(0.0f, lying.target->GetHeight(), 1e-3f);
}

// A body's size: on the object, a sphere's radius scales with the object's z scale; on a node,
// with the z axis of the node's transformation. A node name the model lacks leaves the body on
// the object, but sized by the object's scene node, and such a capsule takes no axis offset and
// its offset unscaled by the object.
TEST(TargetHits, BodiesTakeTheirSizeFromTheObjectOrTheNodeTheyAreOn)
{
    struct SCase
    {
        const char* what;
        float length;          // 0: a sphere
        const char* node;      // the entry's node name
        bool sceneNode;        // the object has a scene node (with a child "head")
        vector3df nodeScale;   // the scale of the node the body is sized by
        float radius;          // expected
        float halfLength;      // expected, capsules
        bool onHead;           // follows the head node
        float offsetZ = 0.0f;  // the entry's offset along z: on a node (found or not), unscaled
    };
    const SCase cases[] = {
        {"sphere on the object", 0.0f, "", false, vector3df(1, 1, 1), 10.0f * 3.0f, 0.0f, false},
        {"sphere on a scaled node", 0.0f, "head", true, vector3df(1, 1, 4), 10.0f * 4.0f, 0.0f, true},
        {"sphere on a node the model lacks", 0.0f, "hat", true, vector3df(2, 2, 5), 10.0f * 5.0f, 0.0f, false},
        {"capsule on a node the model lacks", 100.0f, "hat", true, vector3df(2, 3, 5), 10.0f * 3.0f, 250.0f, false},
        {"capsule moved on a node the model lacks", 100.0f, "hat", true, vector3df(2, 3, 5), 10.0f * 3.0f, 250.0f, false, 10.0f},
    };
    for (const SCase& c : cases) {
        CContainerCapsule entry = SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f);
        entry.m_length = c.length;
        entry.m_value9 = 20.0f;
        entry.m_node = c.node;
        entry.m_position[2] = c.offsetZ;
        CGameObject o(1);
        o.SetPosition(vector3df(1000, 0, 0));
        o.m_scale = vector3df(1, 2, 3);
        vantry::scene::CEmptySceneNode* head = nullptr;
        if (c.sceneNode) {
            auto* root = new vantry::scene::CEmptySceneNode(-1);
            head = new vantry::scene::CEmptySceneNode(-1);
            head->setName("head");
            head->setPosition(vector3df(0, 0, 500));
            root->addChild(head);
            head->drop();
            o.SetSceneNode(root);
            root->setPosition(vector3df(1000, 0, 0));
            (std::string(c.node) == "head" ? static_cast<vantry::scene::ISceneNode*>(head) : root)->setScale(c.nodeScale);
        }
        CComponentTargetable record;
        record.m_targetable = true;
        record.m_bodies = {entry};
        auto* target = new CTargetableComponent(&o);
        target->SetTemplate(&record);
        o.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        ASSERT_EQ(1u, target->GetBodies().size()) << c.what;
        const CCollisionBody* body = target->GetBodies()[0];
        EXPECT_FLOAT_EQ(c.radius, body->GetRadius()) << c.what;
        EXPECT_EQ(c.onHead ? head : nullptr, body->GetParentNode()) << c.what;
        EXPECT_NEAR((c.onHead ? 500.0f : 0.0f) + c.offsetZ, body->GetCenter().Z, 1e-3f) << c.what;
        EXPECT_NEAR(1000.0f, body->GetCenter().X, 1e-3f) << c.what;
        if (c.length == 0.0f)
            continue;
        const auto* capsule = static_cast<const CCollisionBodyCapsule*>(body);
        EXPECT_NEAR(-c.halfLength + c.offsetZ, capsule->GetPointA().Z, 1e-3f) << c.what;
        EXPECT_NEAR(c.halfLength + c.offsetZ, capsule->GetPointB().Z, 1e-3f) << c.what;
        EXPECT_EQ(0.0f, capsule->GetAxisOffset()) << c.what << ": no node found, no axis offset";
    }
}

TEST(TargetHits, TheHitEffectCooldownIsHalfASecond)
{
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    EXPECT_EQ(-1, t.target->GetHitEffectCooldown());
    t.target->Update(100);
    EXPECT_EQ(-101, t.target->GetHitEffectCooldown());
    t.target->StartDamageEffect(vector3df(0, 0, 0));
    EXPECT_EQ(-101, t.target->GetHitEffectCooldown()) << "a target without a hit effect starts no cool-down";
}

namespace {

// A level whose pools hold a target's effects, each a pool of one: the hit effect "sparks" and
// the low-health effect "smoke", glows of 300 ms started by whoever shows them.
struct SEffectPools
{
    static constexpr int SPARKS = 9301;
    static constexpr int SMOKE = 9302;

    SEffectPools()
    {
        effectsfile::SSystem glow;
        glow.sysMinLifeTime = glow.sysMaxLifeTime = 300;
        glow.emitter.minParticlesPerSecond = glow.emitter.maxParticlesPerSecond = 0;
        effectBytes = effectsfile::WriteEffectsFile({{"sparks", {glow}}, {"smoke", {glow}}});
        EXPECT_EQ(0, effects.Deserialize(effectBytes.data(), effectBytes.size()));
        auto sparks = std::make_shared<CComponentBuiltinEffect>();
        sparks->m_effectName = "sparks";
        auto smoke = std::make_shared<CComponentBuiltinEffect>();
        smoke->m_effectName = "smoke";
        bytes = golfile::WriteLibrary({{SPARKS, "sparks", {}, {{0, true, nullptr}, {CEffectComponent::TYPE, true, sparks}}},
                                       {SMOKE, "smoke", {}, {{0, true, nullptr}, {CEffectComponent::TYPE, true, smoke}}}});
        manager = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        record.m_pools = {{SPARKS, -1, 1, 0}, {SMOKE, -1, 1, 0}};
        level.Create(&record, manager.get());
        level.RequestElementById(SPARKS);
        level.RequestElementById(SMOKE);
        level.InitPools(0, level.GetPoolsCount());
    }
    ~SEffectPools() { level.ResetPools(); }
    CGmObjPool* Pool(int id) const { return level.GetPoolForTemplateID(id); }
    static CEffectComponent* Effect(CGameObject* o)
    {
        return o != nullptr ? dynamic_cast<CEffectComponent*>(o->GetComponent(CEffectComponent::TYPE)) : nullptr;
    }
    // Runs the effect of the element to its end; the next pool update takes it back.
    void RunOut(CGameObject* element)
    {
        for (CFpsParticleSystemSceneNode* system : Effect(element)->GetSystems()) {
            system->onAnimate(1);
            system->onAnimate(401);
        }
        level.UpdatePools(50);
    }

    effectsfile::Bytes effectBytes;
    CEffectsManager effects;
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> manager;
    CComponentLevelPool record;
    CLevel level;
};

// The game's scene, below whose root the effects without a node of their own hang: a scene over
// the null driver, the game's scene manager while the fixture lives.
struct SGameScene
{
    SGameScene()
        : driver(vantry::test::makeNullDriver()),
          scene(vantry::adopt(new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr)))
    {
        previous = g_sceneManager;
        g_sceneManager = scene.get();
    }
    ~SGameScene() { g_sceneManager = previous; }
    vantry::scene::ISceneNode* Root() const { return scene->getRootSceneNode(); }

    vantry::intrusive_ptr<vantry::video::CNullDriver> driver;
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene;
    vantry::scene::CSceneManager* previous = nullptr;
};

} // namespace

// A rocket that hits the floor or a wall of the sample room shows its impact effect standing on
// the face it hit: the effect's up axis is the face's normal, into the room.
TEST(ProjectileImpacts, TheImpactEffectStandsOnTheFaceHit)
{
    struct SCase
    {
        const char* what;
        vector3df target, normal;
    };
    const SCase cases[] = {
        {"the floor", vector3df(445, 400, -100), vector3df(0, 0, 1)},
        {"the wall at y 800", vector3df(445, 1000, 100), vector3df(0, -1, 0)},
        {"the wall at x 0", vector3df(-200, 400, 100), vector3df(1, 0, 0)},
    };
    for (const SCase& c : cases) {
        GlobalEventManager bus;
        SEffectPools fx;
        CGameObject room(60);
        auto* collision = new CCollisionComponent(&room);
        room.AddComponent(collision);
        std::vector<std::uint8_t> roomBytes = navfile::WriteCollisionRecord(navfile::SampleRoom(false));
        CMemoryStream stream(roomBytes.data(), static_cast<unsigned int>(roomBytes.size()), false);
        collision->Load(&stream);
        collision->Init();
        CComponentProjectile record;
        record.m_damage = 50.0f;
        record.m_speed = 1000;
        record.m_hitRadius = 4;
        record.m_impactEffect = "sparks";
        CGameObject rocket(30);
        auto* projectile = new CProjectileComponent(&rocket);
        projectile->SetTemplate(&record);
        rocket.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
        projectile->Launch(vector3df(445, 400, 100), c.target, DAMAGE_SHOT, nullptr, 1008, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
        for (int i = 0; i < 40 && projectile->IsInFlight(); ++i)
            projectile->Update(30);
        ASSERT_FALSE(projectile->IsInFlight()) << c.what;
        CGmObjPool* sparks = fx.Pool(SEffectPools::SPARKS);
        ASSERT_EQ(1u, sparks->Used()) << c.what;
        const vector3df up = sparks->Slot(0)->m_axisZ;
        EXPECT_NEAR(1.0f, up.dotProduct(c.normal), 1e-4f)
            << c.what << ": the effect's up axis is (" << up.X << ", " << up.Y << ", " << up.Z << ")";
        EXPECT_NEAR(1.0f, sparks->Slot(0)->m_axisX.getLength(), 1e-4f) << c.what;
    }
}

// Effects of a target whose record names no node: the hit effect stands where the shot passed
// the body, the low-health effect where the object stands, both shown and started, both hung
// below the root of the game's scene.
TEST(TargetHits, EffectsWithoutANodeStandAtTheHitAndAtTheObject)
{
    SGameScene scene;
    SEffectPools fx;
    SCombatBus b;
    b.shooter.m_team = 2;
    STarget t(vector3df(50, 60, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    t.record.m_damageEffect = "sparks";
    t.record.m_lowHealthEffect = "smoke";
    t.record.m_lowHealthPercent = 50.0f;
    t.target->ReInit();
    // Along +y, 3 units beside the body's centre: the shot's nearest point to it is (53, 60, 0).
    const EvBulletTravel heavy = b.Shot(vector3df(53, -100, 0), vector3df(53, 200, 0), 60.0f);
    t.target->onEvent(&heavy, &b.bus);
    CGmObjPool* sparks = fx.Pool(SEffectPools::SPARKS);
    CGmObjPool* smoke = fx.Pool(SEffectPools::SMOKE);
    ASSERT_EQ(1u, sparks->Used());
    ASSERT_EQ(1u, smoke->Used()) << "health at 40 of 100 shows the low-health effect";
    EXPECT_TRUE(sparks->Slot(0)->GetPosition().equals(vector3df(53, 60, 0), 1e-3f));
    EXPECT_TRUE(smoke->Slot(0)->GetPosition().equals(vector3df(50, 60, 0), 1e-3f));
    EXPECT_TRUE(SEffectPools::Effect(smoke->Slot(0))->IsAlive());
    for (CGameObject* element : {sparks->Slot(0), smoke->Slot(0)}) {
        ASSERT_NE(nullptr, element->GetSceneNode());
        EXPECT_EQ(scene.Root(), element->GetSceneNode()->getParent());
    }
}

// A hit shows the target's hit effect, taken from its pool, shown and started; within half a
// second of it a second hit shows none, though the pool has one to give again; after it the
// same element serves again, started afresh. A hit while the pool's element still runs takes
// another (a pool grows when it has none free).
TEST(TargetHits, HitEffectsComeFromTheirPoolAtMostOnceInHalfASecond)
{
    SEffectPools fx;
    SCombatBus b;
    b.shooter.m_team = 2;
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    t.record.m_damageEffect = "sparks";
    t.target->ReInit();
    CGmObjPool* sparks = fx.Pool(SEffectPools::SPARKS);
    ASSERT_NE(nullptr, sparks);
    ASSERT_EQ(1u, sparks->Capacity());
    const EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 1.0f);

    t.target->onEvent(&shot, &b.bus);
    ASSERT_EQ(1u, sparks->Used());
    CGameObject* element = sparks->Slot(0);
    ASSERT_NE(nullptr, SEffectPools::Effect(element));
    ASSERT_EQ(1u, SEffectPools::Effect(element)->GetSystems().size());
    EXPECT_TRUE(SEffectPools::Effect(element)->GetSystems()[0]->isVisible());
    EXPECT_TRUE(SEffectPools::Effect(element)->IsAlive());
    fx.RunOut(element);
    ASSERT_EQ(0u, sparks->Used()) << "an effect that ran out is back in its pool";

    t.target->Update(100);
    t.target->onEvent(&shot, &b.bus);
    EXPECT_EQ(0u, sparks->Used()) << "a second hit 100 ms after the first shows no effect";
    t.target->Update(399);
    t.target->onEvent(&shot, &b.bus);
    EXPECT_EQ(0u, sparks->Used()) << "nor one 499 ms after it";
    t.target->Update(1);
    t.target->onEvent(&shot, &b.bus);
    EXPECT_EQ(0u, sparks->Used()) << "nor one at 500 ms, the cool-down run down to 0 but not below";

    t.target->Update(1);
    t.target->onEvent(&shot, &b.bus);
    ASSERT_EQ(1u, sparks->Used()) << "half a second on, the next hit shows one";
    EXPECT_EQ(element, sparks->Slot(0));
    EXPECT_TRUE(SEffectPools::Effect(element)->IsAlive()) << "started afresh";

    // The pool's one element still runs: the next hit after the half second takes a second
    // one, the pool growing for it.
    t.target->Update(501);
    t.target->onEvent(&shot, &b.bus);
    ASSERT_EQ(2u, sparks->Used());
    EXPECT_NE(sparks->Slot(0), sparks->Slot(1));
    EXPECT_EQ(CTargetableComponent::HIT_EFFECT_COOLDOWN, t.target->GetHitEffectCooldown());
    EXPECT_EQ(94.0f, t.health->GetHealth()) << "every shot hit";
}

// A death plays one of the record's death sounds at the body; a name the sound table does not
// know is left out of the draw (the list's second name here), so the known one always plays. A
// body without an animation component ends its hurt at once and plays no hurt sound (the hurt
// sound goes with the hurt clip: HealthClipsTest).
TEST(HealthComponent, ADeathPlaysItsSoundAndAHurtWithoutClipsNone)
{
    platform::PcmSetMode(platform::PcmMode::Stepped);
    platform::PcmResetStandIn();
    auvo::SetEngineTimeSource(&soundtest::TestClock);
    Platform::s_isOpenGLES2 = true;
    const soundtest::SSoundFile ouch = soundtest::Voice("ouch.wav", 1000, 48000);
    const soundtest::SSoundFile argh = soundtest::Voice("argh.wav", 2000, 48000);
    const std::vector<ov::test::ZipEntrySpec> entries = {
        {"sounds/" + ouch.row.name, ouch.bytes, 0, 0, ov::test::Bytes()},
        {"sounds/" + argh.row.name, argh.bytes, 0, 0, ov::test::Bytes()},
        {"soundsInfo.dat", ov::test::WriteSoundTable({ouch.row, argh.row}), 0, 0, ov::test::Bytes()}};
    ASSERT_TRUE(soundtest::WriteFile("sounds_hi.ovza", ov::test::WriteStoredZip(entries)));
    for (int draw = 0; draw < 4; ++draw) {
        platform::SRand(static_cast<unsigned int>(draw + 1));
        std::unique_ptr<AuvoSoundManager> sounds(new AuvoSoundManager());
        sounds->Init();
        auvo::AuvoEngine* engine = auvo::AuvoEngine::GetAuvoEngine();
        auto* driver = static_cast<auvo::DriverQSA*>(auvo::AuvoEngine::m_internal->GetDriver());
        auto run = [&](int fragments) {
            for (int i = 0; i < fragments; ++i) {
                soundtest::Now() += 1024.0 / 48000.0;
                auvo::AuvoEngine::UpdateThreaded(engine, nullptr);
                driver->DoCallback();
            }
        };
        CComponentHealth record;
        record.m_maxHealth = 100.0f;
        CContainerSounds hurt;
        hurt.m_name = "ouch.wav";
        record.m_hurtSounds = {hurt};
        CContainerSounds_ death, unknown;
        death.m_name = "argh.wav";
        unknown.m_name = "nothere.wav";
        record.m_deathSounds = {death, unknown};
        CGameObject body(7);
        auto* health = new CHealthComponent(&body);
        health->SetTemplate(&record);
        body.AddComponent(health);
        health->Load(nullptr);
        health->Init();

        CDamage hit;
        hit.m_amount = 10.0f;
        body.ReceiveDamage(hit, false);
        run(2);
        EXPECT_FALSE(sounds->IsPlaying()) << "draw " << draw << ": a hurt without clips is silent";
        hit.m_amount = 500.0f;
        body.ReceiveDamage(hit, false);
        run(2);
        EXPECT_TRUE(sounds->IsPlaying("argh.wav")) << "draw " << draw << ": the death sound";
    }
    auvo::SetEngineTimeSource(nullptr);
    platform::PcmResetStandIn();
    Platform::s_isOpenGLES2 = false;
}

// What the player's shot does besides its damage, by kind: a plain shot shows the hit effect; a
// paralysing one shows none and counts a paralysed target, except for the one that paralysis
// does not reach (library object 15018); a shot of a projectile already handed back to its pool
// is stale and does nothing at all.
TEST(TargetHits, APlayersParalysingShotShowsNoHitEffectAndCountsItsTargetAndAStaleShotNothing)
{
    struct SCase
    {
        const char* what;
        int damageType;
        int templateId;
        bool stale;
        unsigned int effects;
        int paralysed;
        bool hurts;
    };
    const SCase cases[] = {
        {"a plain shot", DAMAGE_SHOT, 900, false, 1u, 0, true},
        {"a paralysing shot", DAMAGE_PARALYSIS, 900, false, 0u, 1, true},
        {"a paralysing shot at the immune", DAMAGE_PARALYSIS, 15018, false, 0u, 0, true},
        {"a stale shot", DAMAGE_SHOT, 900, true, 0u, 0, false},
    };
    CGameTrophy* const previous = CGameTrophy::Singleton;
    for (const SCase& c : cases) {
        CGameTrophy trophy;
        SEffectPools fx;
        SCombatBus b;
        b.shooter.m_team = 2;
        fx.level.SetPlayer(&b.shooter);
        CGmObjPool handedBack;
        if (c.stale) {
            b.projectile.m_pool = &handedBack;
            b.projectile.m_inUse = false;
        }
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 100.0f, c.templateId);
        t.record.m_damageEffect = "sparks";
        t.target->ReInit();
        EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 10.0f);
        shot.m_damageType = c.damageType;
        t.target->onEvent(&shot, &b.bus);
        EXPECT_EQ(c.effects, fx.Pool(SEffectPools::SPARKS)->Used()) << c.what;
        EXPECT_EQ(c.paralysed, trophy.m_counters[CGameTrophy::TRANQUIL_KILLS]) << c.what;
        EXPECT_EQ(c.hurts, t.health->GetHealth() < 100.0f) << c.what;
        EXPECT_EQ(c.hurts, !b.catcher.types.empty()) << c.what << ": the hit's events";
        fx.level.SetPlayer(nullptr);
        b.projectile.m_pool = nullptr;
    }
    CGameTrophy::Singleton = previous;
}

// A target whose health runs low shows its low-health effect and, at the next hit effect (not
// the one of the hit that brought the effect), starts its looping low-health sound, which
// follows the object while it plays. When the object starts over (the player's respawn resets
// every object), that sound stops: nothing else could, as the object forgets its handle. A
// death stops it too.
TEST(TargetHits, ALoopingLowHealthSoundStopsWhenItsObjectStartsOver)
{
    platform::PcmSetMode(platform::PcmMode::Stepped);
    platform::PcmResetStandIn();
    auvo::SetEngineTimeSource(&soundtest::TestClock);
    Platform::s_isOpenGLES2 = true;
    const soundtest::SSoundFile file = soundtest::Voice("alarm.wav", 1000, 4096);
    const std::vector<ov::test::ZipEntrySpec> entries = {
        {"sounds/" + file.row.name, file.bytes, 0, 0, ov::test::Bytes()},
        {"soundsInfo.dat", ov::test::WriteSoundTable({file.row}), 0, 0, ov::test::Bytes()}};
    ASSERT_TRUE(soundtest::WriteFile("sounds_hi.ovza", ov::test::WriteStoredZip(entries)));
    {
        std::unique_ptr<AuvoSoundManager> sounds(new AuvoSoundManager());
        sounds->Init();
        auvo::AuvoEngine* engine = auvo::AuvoEngine::GetAuvoEngine();
        auto* driver = static_cast<auvo::DriverQSA*>(auvo::AuvoEngine::m_internal->GetDriver());
        const SoundId alarm = sounds->GetSoundIdFromName("alarm.wav");
        ASSERT_NE(nullptr, alarm);
        auto run = [&](int fragments) {
            for (int i = 0; i < fragments; ++i) {
                soundtest::Now() += 1024.0 / 48000.0;
                auvo::AuvoEngine::UpdateThreaded(engine, nullptr);
                driver->DoCallback();
            }
        };

        SEffectPools fx;
        SCombatBus b;
        b.shooter.m_team = 2;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        t.record.m_damageEffect = "sparks";
        t.record.m_lowHealthEffect = "smoke";
        t.record.m_lowHealthPercent = 50.0f;
        t.record.m_hitSound = "alarm.wav";
        t.record.m_hitSoundLoops = true;
        t.target->ReInit();
        const EvBulletTravel heavy = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 60.0f);
        const EvBulletTravel light = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 1.0f);
        t.target->onEvent(&heavy, &b.bus);
        ASSERT_EQ(1u, fx.Pool(SEffectPools::SMOKE)->Used()) << "health at 40 of 100 shows the smoke";
        run(2);
        EXPECT_FALSE(sounds->IsPlaying(alarm)) << "the hit effect came before the smoke: no alarm with it";
        fx.RunOut(fx.Pool(SEffectPools::SPARKS)->Slot(0));
        ASSERT_EQ(0u, fx.Pool(SEffectPools::SPARKS)->Used());
        ASSERT_EQ(1u, fx.Pool(SEffectPools::SMOKE)->Used()) << "the smoke runs on";
        // Off the origin, so that the alarm's starting place tells the object's from none.
        t.object.SetPosition(vector3df(5, 0, 0));
        t.target->Update(501);
        t.target->onEvent(&light, &b.bus);
        run(2);
        ASSERT_TRUE(sounds->IsPlaying(alarm)) << "the next hit effect starts the low-health sound";
        run(8);
        ASSERT_TRUE(sounds->IsPlaying(alarm)) << "it loops";
        // While it plays the alarm goes where its object goes, at each update of the target.
        auto alarmAt = [&]() {
            auvo::EmitterHandle all[16];
            const int n = engine->GetAllEmitters(all, 16);
            vector3df at(-1, -1, -1);
            for (int i = 0; i < n; ++i)
                if (engine->IsValid(all[i]))
                    engine->Get3DEmitterPosition(all[i], at.X, at.Y, at.Z);
            return at;
        };
        EXPECT_TRUE(alarmAt().equals(vector3df(5, 0, 0), 1e-3f)) << "the alarm starts where the object stands";
        auto alarms = [&]() {
            auvo::EmitterHandle all[16];
            const int n = engine->GetAllEmitters(all, 16);
            int valid = 0;
            for (int i = 0; i < n; ++i) {
                if (!engine->IsValid(all[i]))
                    continue;
                ++valid;
                auvo::Auvo3DEmitterParameters params;
                engine->Get3DEmitterParameters(all[i], params);
                EXPECT_FLOAT_EQ(1.0f, params.referenceDistance);
                EXPECT_FLOAT_EQ(5000.0f, params.maximumDistance);
            }
            return valid;
        };
        t.target->Update(501);
        t.target->onEvent(&light, &b.bus);
        run(1);
        EXPECT_EQ(1, alarms()) << "a hit while the alarm plays starts no second one";
        t.object.SetPosition(vector3df(40, 50, 60));
        t.target->Update(0);
        const vector3df moved = alarmAt();
        EXPECT_TRUE(moved.equals(vector3df(40, 50, 60), 1e-3f)) << "the alarm follows the object, not at " << moved.X << " "
                                                         << moved.Y << " " << moved.Z;
        t.object.SetPosition(vector3df(0, 0, 0));
        t.target->Update(0);

        t.object.ResetObject();
        t.health->ReInit();
        t.target->ReInit();
        run(4);
        EXPECT_FALSE(sounds->IsPlaying(alarm)) << "the object whole again, its alarm is over";

        // The death ends the alarm with the smoke. (The reset forgot the last life's smoke; it
        // runs out here, to leave its pool's one element to the new life.)
        fx.RunOut(fx.Pool(SEffectPools::SMOKE)->Slot(0));
        ASSERT_EQ(0u, fx.Pool(SEffectPools::SMOKE)->Used());
        t.target->onEvent(&heavy, &b.bus);
        ASSERT_EQ(1u, fx.Pool(SEffectPools::SMOKE)->Used()) << "the new life shows a smoke of its own";
        t.target->Update(501);
        t.target->onEvent(&light, &b.bus);
        run(2);
        ASSERT_TRUE(sounds->IsPlaying(alarm)) << "a new alarm";
        const EvBulletTravel last = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 100.0f);
        t.target->onEvent(&last, &b.bus);
        ASSERT_TRUE(t.object.IsDead());
        run(4);
        EXPECT_FALSE(sounds->IsPlaying(alarm)) << "the death silenced it";

        // A low-health sound that the record does not loop plays once.
        t.record.m_hitSoundLoops = false;
        t.object.ResetObject();
        t.health->ReInit();
        t.target->ReInit();
        ASSERT_EQ(0u, fx.Pool(SEffectPools::SMOKE)->Used());
        t.target->onEvent(&heavy, &b.bus);
        t.target->Update(501);
        t.target->onEvent(&light, &b.bus);
        run(2);
        ASSERT_TRUE(sounds->IsPlaying(alarm)) << "the last life's alarm";
        run(8);
        EXPECT_FALSE(sounds->IsPlaying(alarm)) << "played once";
    }
    auvo::SetEngineTimeSource(nullptr);
    platform::PcmResetStandIn();
    Platform::s_isOpenGLES2 = false;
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
    // The objects of the players an explosion may name, by their ids.
    CGameObject* PlayerObject(int playerId) const override
    {
        for (CGameObject* o : players)
            if (o->GetID() == playerId)
                return o;
        return nullptr;
    }
    std::vector<CGameObject*> players;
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

        // A shot without a moment (stamp -1) is tested where the target stands: no rewind.
        e.m_timeStamp = -1;
        const std::size_t asked = match.askedTimes.size();
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(standing - 15.0f, t.health->GetHealth());
        EXPECT_EQ(asked, match.askedTimes.size());
    }
    SetCombatMatch(nullptr);
}

// A target that lets a shot through shields nobody behind it: on the host a team mate in front
// of an enemy, on a client the grenade trap in front of a player. The nearer body is passed over
// and the bullet stops at the target behind, whatever order the bus delivers the shot in.
namespace {

class CClientMatch : public ICombatMatch
{
public:
    bool IsMatch() const override { return true; }
};

} // namespace

TEST(TargetHitsInAMatch, ATargetThatLetsTheShotThroughShieldsNobodyBehindIt)
{
    // On the host each player is weighed where it stood, here where it stands: the team mate in
    // front is on the bullet's way, and still does not stop it.
    struct SHostWhereTheyStand : CHostMatch
    {
        bool GetPositionInTime(const CGameObject* o, int, vector3df& out) const override
        {
            out = o->GetPosition();
            return true;
        }
    };
    for (bool farFirst : {true, false}) {
        SHostWhereTheyStand match;
        SetCombatMatch(&match);
        {
            SCombatBus b;
            b.shooter.m_team = 7;
            STarget mate(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
            STarget enemy(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
            mate.object.m_team = 7;
            enemy.object.m_team = 3;
            SCombatCatcher hits;
            b.bus.attach(EV_BULLET_HIT, &hits);
            b.bus.UpdateEvents(0);
            EvBulletTravel e = b.Shot(vector3df(0, 0, 0), vector3df(0, 500, 0), 15.0f);
            e.m_timeStamp = 9950;
            CTargetableComponent* order[2] = {farFirst ? enemy.target : mate.target, farFirst ? mate.target : enemy.target};
            for (CTargetableComponent* t : order)
                t->onEvent(&e, &b.bus);
            EXPECT_EQ(100.0f, mate.health->GetHealth()) << farFirst;
            EXPECT_EQ(85.0f, enemy.health->GetHealth()) << farFirst;
            EXPECT_EQ(1, match.damageMessages) << farFirst;
            EXPECT_EQ(1u, hits.types.size()) << farFirst;
        }
        SetCombatMatch(nullptr);
    }
    for (bool farFirst : {true, false}) {
        CClientMatch match;
        SetCombatMatch(&match);
        {
            SCombatBus b;
            STarget trap(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 100.0f, 2575);
            STarget player(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
            struct SHitTargets : IEventRecv
            {
                void onEvent(const IEvent* e, const EventManager*) override
                {
                    targets.push_back(static_cast<const EvBulletHit*>(e)->m_target);
                }
                std::vector<CGameObject*> targets;
            } hits;
            b.bus.attach(EV_BULLET_HIT, &hits);
            b.bus.UpdateEvents(0);
            const EvBulletTravel e = b.Shot(vector3df(0, 0, 0), vector3df(0, 500, 0), 15.0f);
            CTargetableComponent* order[2] = {farFirst ? player.target : trap.target, farFirst ? trap.target : player.target};
            for (CTargetableComponent* t : order)
                t->onEvent(&e, &b.bus);
            // The client's bullet stops at the player behind the trap, and nothing is taken.
            EXPECT_EQ((std::vector<CGameObject*>{&player.object}), hits.targets) << farFirst;
            EXPECT_EQ(100.0f, player.health->GetHealth()) << farFirst;
        }
        SetCombatMatch(nullptr);
    }
}

// A target whose record does not let the player target it lets the player's shots through: it
// shields nobody behind it, in a single-player level as on a client. (A target whose aim flag
// alone is off, a cloaked commander, still takes them: see the commander's tests.)
TEST(TargetHits, ATargetThePlayerMayNotTargetShieldsNobodyBehindIt)
{
    for (bool client : {false, true}) {
        CClientMatch match;
        if (client)
            SetCombatMatch(&match);
        {
            SCombatBus b;
            SCollisionWorld world;
            world.level.SetPlayer(&b.shooter);
            b.shooter.m_team = 7;
            STarget cloaked(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
            STarget behind(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
            cloaked.record.m_flag2 = false;  // not for the player to target
            cloaked.target->ReInit();
            struct SHitTargets : IEventRecv
            {
                void onEvent(const IEvent* e, const EventManager*) override
                {
                    targets.push_back(static_cast<const EvBulletHit*>(e)->m_target);
                }
                std::vector<CGameObject*> targets;
            } hits;
            b.bus.attach(EV_BULLET_HIT, &hits);
            b.bus.UpdateEvents(0);
            const EvBulletTravel e = b.Shot(vector3df(0, 0, 0), vector3df(0, 500, 0), 15.0f);
            for (CTargetableComponent* t : {cloaked.target, behind.target})
                t->onEvent(&e, &b.bus);
            EXPECT_EQ((std::vector<CGameObject*>{&behind.object}), hits.targets) << client;
            EXPECT_EQ(100.0f, cloaked.health->GetHealth()) << client;
            EXPECT_EQ(client ? 100.0f : 85.0f, behind.health->GetHealth()) << client;
            world.level.SetPlayer(nullptr);
        }
        SetCombatMatch(nullptr);
    }
}

// A piercing projectile goes through every target on its way: each takes it and tells the
// projectile, outside a match, on the host and on a client alike; a stopping one only the
// nearest. A client's bullet hits nothing more than the host's does.
TEST(TargetHitsInAMatch, APiercingShotHitsEveryTargetOnItsWayOnEveryDevice)
{
    struct SHostMatchInPlace : CHostMatch
    {
        bool GetPositionInTime(const CGameObject* o, int, vector3df& out) const override
        {
            out = o->GetPosition();
            return true;
        }
    };
    enum ERole { Alone, Host, Client };
    for (ERole role : {Alone, Host, Client}) {
        for (bool piercing : {false, true}) {
            SHostMatchInPlace host;
            CClientMatch client;
            if (role != Alone)
                SetCombatMatch(role == Host ? static_cast<ICombatMatch*>(&host) : &client);
            {
                SCombatBus b;
                b.shooter.m_team = 7;
                CComponentProjectile flying;
                flying.m_continuous = piercing;
                auto* projectile = new CProjectileComponent(&b.projectile);
                projectile->SetTemplate(&flying);
                b.projectile.AddComponent(projectile);
                projectile->Load(nullptr);
                STarget nearT(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
                STarget farT(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
                nearT.object.m_team = farT.object.m_team = 3;
                struct SHitTargets : IEventRecv
                {
                    void onEvent(const IEvent* e, const EventManager*) override
                    {
                        targets.push_back(static_cast<const EvBulletHit*>(e)->m_target);
                    }
                    std::vector<CGameObject*> targets;
                } hits;
                b.bus.attach(EV_BULLET_HIT, &hits);
                b.bus.UpdateEvents(0);
                EvBulletTravel e = b.Shot(vector3df(0, 0, 0), vector3df(0, 500, 0), 15.0f);
                e.m_timeStamp = 9950;
                for (CTargetableComponent* t : {farT.target, nearT.target})
                    t->onEvent(&e, &b.bus);
                const std::vector<CGameObject*> expected =
                    piercing ? std::vector<CGameObject*>{&farT.object, &nearT.object} : std::vector<CGameObject*>{&nearT.object};
                EXPECT_EQ(expected, hits.targets) << role << ' ' << piercing;
                const float farTaken = role != Client && piercing ? 15.0f : 0.0f;
                EXPECT_EQ(100.0f - farTaken, farT.health->GetHealth()) << role << ' ' << piercing;
            }
            SetCombatMatch(nullptr);
        }
    }
}

// On the host a nearer player stands in the way of a shot only where it stood when the shot was
// fired: one that has stepped into the line since does not take the hit from the player behind.
TEST(TargetHitsOnTheHost, ANearerPlayerIsWeighedWhereItStoodWhenTheShotWasFired)
{
    struct CHostMatchByObject : CHostMatch
    {
        bool GetPositionInTime(const CGameObject* o, int time, vector3df& out) const override
        {
            askedTimes.push_back(time);
            out = o == stepper ? vector3df(500, 100, 0) : o->GetPosition();
            return true;
        }
        const CGameObject* stepper = nullptr;
    };
    for (bool farFirst : {true, false}) {
        CHostMatchByObject match;
        SetCombatMatch(&match);
        {
            SCombatBus b;
            b.shooter.m_team = 7;
            STarget stepper(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
            STarget standing(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
            stepper.object.m_team = 3;
            standing.object.m_team = 3;
            match.stepper = &stepper.object;
            EvBulletTravel e = b.Shot(vector3df(0, 0, 0), vector3df(0, 500, 0), 15.0f);
            e.m_timeStamp = 9950;
            CTargetableComponent* order[2] = {farFirst ? standing.target : stepper.target,
                                              farFirst ? stepper.target : standing.target};
            for (CTargetableComponent* t : order)
                t->onEvent(&e, &b.bus);
            EXPECT_EQ(100.0f, stepper.health->GetHealth()) << farFirst;
            EXPECT_EQ(85.0f, standing.health->GetHealth()) << farFirst;
            EXPECT_EQ(vector3df(0, 100, 0), stepper.object.GetPosition()) << farFirst;  // put back
            // Its bodies too: a shot across where it stands now meets it, one across where it
            // stood does not.
            Capsule across;
            across.a = vector3df(-50, 100, 0);
            across.b = vector3df(50, 100, 0);
            TTarget now;
            EXPECT_TRUE(stepper.target->CheckCollisionWithRay(across, now)) << farFirst;
            across.a = vector3df(450, 100, 0);
            across.b = vector3df(550, 100, 0);
            TTarget then;
            EXPECT_FALSE(stepper.target->CheckCollisionWithRay(across, then)) << farFirst;
        }
        SetCombatMatch(nullptr);
    }
}

// The host's damage message gives where the shot struck relative to the object's position where
// it stood when the shot was fired, not where it stands now, so every device shows the hit on the
// body.
TEST(TargetHitsOnTheHost, TheDamageMessageGivesWhereTheShotStruckTheBodyWhereItStood)
{
    struct CHostMatchOffsets : CHostMatch
    {
        void OnDamage(CGameObject*, const CDamage&, const vector3df& offset) override { offsets.push_back(offset); }
        std::vector<vector3df> offsets;
    };
    CHostMatchOffsets match;
    match.pastPosition = vector3df(0, 100, 0);  // where it stood when the shot was fired
    SetCombatMatch(&match);
    {
        SCombatBus b;
        b.shooter.m_team = 7;
        STarget mover(vector3df(200, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        mover.object.m_team = 3;
        EvBulletTravel e = b.Shot(vector3df(0, 0, 0), vector3df(0, 500, 0), 15.0f);
        e.m_timeStamp = 9950;
        mover.target->onEvent(&e, &b.bus);
        EXPECT_EQ(85.0f, mover.health->GetHealth());
        ASSERT_EQ(1u, match.offsets.size());
        EXPECT_NEAR(0.0f, match.offsets[0].X, 0.5f);
        EXPECT_NEAR(0.0f, match.offsets[0].Y, 0.5f);  // the nearest point of the shot to the body's centre
        EXPECT_EQ(vector3df(200, 100, 0), mover.object.GetPosition());  // put back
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
        // A blast on the host leaves the trap alone: no damage, and it does not fire.
        now += 5001;
        EvGrenadeExplode x;
        x.m_centre = vector3df(0, 0, 0);
        x.m_damage = 50.0f;
        x.m_radius = 100.0f;
        x.m_attacker = &b.shooter;
        x.m_playerIndex = static_cast<std::int8_t>(b.shooter.GetID());
        match.players = {&b.shooter};
        t.target->onEvent(&x, &b.bus);
        EXPECT_EQ(100.0f, t.health->GetHealth());
        EXPECT_EQ(2u, match.trapsActivated.size());
        EXPECT_EQ(0, match.damageMessages);
        // The team rule spares no trap: a shooter of the trap's team still fires it.
        t.object.m_team = b.shooter.m_team;
        now += 5001;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(3u, match.trapsActivated.size());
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
    // A target without a player record (a match object) has no id to name: no laser message.
    struct CTargetWithoutRecord : CHostMatch
    {
        int PlayerIdOf(const CGameObject* o) const override { return o != nullptr && o->GetID() == 2 ? 2 : -1; }
    } objects;
    SetCombatMatch(&objects);
    {
        SCombatBus b;
        b.shooter.m_team = 7;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        e.m_timeStamp = 9950;
        e.m_weaponId = 2550;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(85.0f, t.health->GetHealth());
        EXPECT_TRUE(objects.laserTargets.empty());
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
        // The shooter is another device's player: its remote-player component shows weapon
        // 2003 by now, whatever weapon (1008) fired the shot.
        auto* remote = new RemotePlayerComponent(&b.shooter);
        b.shooter.AddComponent(remote);
        for (int type : {2001, 2003}) {
            RemotePlayerComponent::TWeapon weapon;
            weapon.weaponType = type;
            remote->AddWeapon(weapon);
        }
        remote->SetCurrentWeapon(2003);
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        e.m_timeStamp = 9950;
        t.target->onEvent(&e, &b.bus);
        EXPECT_TRUE(match.kills.empty());  // 30 taken, alive
        t.target->onEvent(&e, &b.bus);
        ASSERT_TRUE(t.object.IsDead());
        // The death message names the killer's current weapon, the hit's critical flag, cause 0.
        EXPECT_EQ((std::vector<std::vector<int>>{{5, 2, 2003, 1, 0}}), match.kills);
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(1u, match.kills.size());  // the dead are not killed again
    }
    {
        // An explosion names the player of its index; without a grenade, the killer's current
        // weapon: 0 for a killer that holds none (neither this device's player nor a remote one).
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
        EXPECT_EQ((std::vector<std::vector<int>>{{5, 3, 0, 0, 0}}), match.kills);
    }
    SetCombatMatch(nullptr);
}

// A client's player killed on the host by something that is no player (a damage emitter's shot,
// a blast that names no player) dies as by itself: the host announces the death with the player
// as its own killer, its record counts the death and nobody's kill, so the client's device runs
// the death and asks for its respawn.
TEST(TargetHitsOnTheHost, APlayerKilledByNoPlayerDiesAsByItselfCreditingNobody)
{
    for (const bool blast : {false, true}) {
        MpManager mp;
        lantest::StartCapturingHost(mp);
        mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
        mp.MP_InitCommandsMessage();
        ASSERT_TRUE(CombatMatch().IsServer());
        SCombatBus b;  // its shooter is the emitter: no player's object
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 50.0f);
        mp.SetPlayerObject(1, &t.object);
        ASSERT_EQ(-1, CombatMatch().PlayerIdOf(&b.shooter));
        if (blast) {
            EvGrenadeExplode x;
            x.m_centre = vector3df(0, 0, 0);
            x.m_damage = 150.0f;
            x.m_radius = 200.0f;
            x.m_attacker = &b.shooter;
            x.m_playerIndex = -1;
            t.target->onEvent(&x, &b.bus);
        } else {
            EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 150.0f);
            e.m_timeStamp = mp.GetMatchTime();
            t.target->onEvent(&e, &b.bus);
        }
        ASSERT_TRUE(t.object.IsDead()) << blast;
        const MpPlayer& victim = *mp.GetPlayer(1);
        EXPECT_TRUE(victim.m_dead) << blast;
        EXPECT_EQ(1, victim.m_deaths) << blast;
        EXPECT_EQ(0, victim.m_kills + mp.GetPlayer(0)->m_kills) << blast << ": nobody is credited";
        const GenericDataPacket& sent = mp.GetCommandsPacket();
        std::vector<std::vector<int>> deaths;  // victim, killer, critical
        for (int at = GenericDataPacket::HEADER_SIZE; at < sent.getPosition();) {
            const std::uint8_t* m = sent.getMessageBody() + at;
            if (m[0] == MP_MESSAGE_DEAD)
                deaths.push_back({m[1], m[2], m[5]});
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        EXPECT_EQ((std::vector<std::vector<int>>{{1, 1, 0}}), deaths) << blast;
        mp.SetPlayerObject(1, nullptr);
    }
}

// Only the host's own player, and only with perk 14, asks for its last grenade when it dies on
// the host: another device's player throws its own on that device (the host replays the throw),
// so a second one thrown here would make two blasts of one death.
TEST(TargetHitsOnTheHost, TheHostsPlayerWithTheLastGrenadePerkAsksForItsGrenadeWhenKilled)
{
    struct SCase
    {
        const char* name;
        bool victimIsLevelsPlayer;
        bool perk;
        bool asks;
    };
    const SCase cases[] = {
        {"the host's player with the perk", true, true, true},
        {"the host's player without the perk", true, false, false},
        {"another device's player with the perk", false, true, false},
    };
    for (const SCase& c : cases) {
        CHostMatch match;
        SetCombatMatch(&match);
        {
            SCollisionWorld world;
            SCombatBus b;
            b.shooter.m_team = 7;
            STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
            // The host's player is the victim, or the shooter when the victim is another's.
            world.level.SetPlayer(c.victimIsLevelsPlayer ? &t.object : &b.shooter);
            CComponentMPPerks values;
            auto* perks = new MPPerksComponent(&t.object);
            perks->SetTemplate(&values);
            perks->Load(nullptr);
            t.object.AddComponent(perks);
            perks->SetPerk(14, c.perk);
            EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
            e.m_timeStamp = 9950;
            vantry::test::CCapturingLogger logged;
            t.target->onEvent(&e, &b.bus);
            const std::string out = logged.text();
            ASSERT_TRUE(t.object.IsDead()) << c.name;
            // The level has no pool of that grenade: the death goes on without it.
            EXPECT_EQ(c.asks, out.find("Could Not get grenade 38003 !!!") != std::string::npos) << c.name;
            EXPECT_EQ(1u, match.kills.size()) << c.name;
            world.level.SetPlayer(nullptr);
        }
        SetCombatMatch(nullptr);
    }
}

// With the grenade in the level's pool, the host's own player with perk 14 leaves it live where
// it fell: the grenade is put at the body and thrown by it.
TEST(TargetHitsOnTheHost, TheHostsPlayerWithTheLastGrenadePerkThrowsItWhereItFell)
{
    CHostMatch match;
    match.pastPosition = vector3df(300, 400, 0);  // the victim stood still
    SetCombatMatch(&match);
    {
        auto grenadeRecord = std::make_shared<CComponentGrenade>();
        grenadeRecord->m_fuseTime = 1100;
        grenadeRecord->m_explosionEffectId = -1;
        const std::vector<unsigned char> bytes = golfile::WriteLibrary({{38003, "last grenade", {}, {{28, true, grenadeRecord}}}});
        CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        SetCombatObjectManager(&objects);
        CLevel level;
        CComponentLevelPool pools;
        pools.m_pools = {{38003, -1, 1, 0}};
        level.Create(&pools, &objects);
        level.RequestElementById(38003);
        level.InitPools(0, level.GetPoolsCount());
        CGmObjPool* pool = level.GetPoolForTemplateID(38003);
        ASSERT_NE(nullptr, pool);
        CGameObject* grenadeObject = pool->Slot(0);
        ASSERT_NE(nullptr, grenadeObject);
        auto* node = new vantry::scene::CEmptySceneNode(-1);
        grenadeObject->SetSceneNode(node);
        {
            SCombatBus b;
            b.shooter.m_team = 7;
            STarget t(vector3df(300, 400, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
            level.SetPlayer(&t.object);
            CComponentMPPerks values;
            auto* perks = new MPPerksComponent(&t.object);
            perks->SetTemplate(&values);
            perks->Load(nullptr);
            t.object.AddComponent(perks);
            perks->SetPerk(14, true);
            EvBulletTravel e = b.Shot(vector3df(300, 300, 0), vector3df(300, 500, 0), 15.0f);
            e.m_timeStamp = 9950;
            t.target->onEvent(&e, &b.bus);
            ASSERT_TRUE(t.object.IsDead());
            EXPECT_EQ(1u, pool->Used()) << "the grenade was taken from the pool";
            const auto* grenade = dynamic_cast<const CGrenadeComponent*>(grenadeObject->GetComponent(CGrenadeComponent::TYPE));
            ASSERT_NE(nullptr, grenade);
            EXPECT_EQ(&t.object, grenade->GetThrower()) << "thrown by the dead player";
            EXPECT_TRUE(grenadeObject->GetPosition().equals(vector3df(300, 400, 0), 1e-3f)) << "where it fell";
            EXPECT_EQ(1u, match.kills.size());
            level.SetPlayer(nullptr);
        }
        grenadeObject->SetSceneNode(nullptr);
        node->remove();
        node->drop();
        level.DestroyPools();
        SetCombatObjectManager(nullptr);
    }
    SetCombatMatch(nullptr);
}

// A pooled object of the last grenade's id that is no grenade cannot be thrown: the death goes on
// without it, as when the pool is empty, and the object goes back to its pool rather than staying
// taken, unused, for the rest of the level.
TEST(TargetHitsOnTheHost, ALastGrenadeThatIsNoGrenadeGoesBackToItsPool)
{
    CHostMatch match;
    SetCombatMatch(&match);
    {
        const std::vector<unsigned char> bytes = golfile::WriteLibrary({{38003, "not a grenade", {}, {{0, true, nullptr}}}});
        CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        SetCombatObjectManager(&objects);
        CLevel level;
        CComponentLevelPool pools;
        pools.m_pools = {{38003, -1, 1, 0}};
        level.Create(&pools, &objects);
        level.RequestElementById(38003);
        level.InitPools(0, level.GetPoolsCount());
        CGmObjPool* pool = level.GetPoolForTemplateID(38003);
        ASSERT_NE(nullptr, pool);
        {
            SCombatBus b;
            b.shooter.m_team = 7;
            STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
            level.SetPlayer(&t.object);
            CComponentMPPerks values;
            auto* perks = new MPPerksComponent(&t.object);
            perks->SetTemplate(&values);
            perks->Load(nullptr);
            t.object.AddComponent(perks);
            perks->SetPerk(14, true);
            EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
            e.m_timeStamp = 9950;
            vantry::test::CCapturingLogger logged;
            t.target->onEvent(&e, &b.bus);
            ASSERT_TRUE(t.object.IsDead());
            EXPECT_NE(std::string::npos, logged.text().find("Could Not get grenade 38003 !!!"));
            EXPECT_EQ(0u, pool->Used()) << "the object that is no grenade stays taken";
            EXPECT_EQ(1u, match.kills.size());
            level.SetPlayer(nullptr);
        }
        level.DestroyPools();
        SetCombatObjectManager(nullptr);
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
        match.players = {&b.shooter};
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

// The single player's damage upgrade stays out of a match: on a match host the host's own
// player, who owns the upgrade from its single-player game, deals its shots as they are.
TEST(TargetHitsOnTheHost, ThePlayersDamageUpgradeAddsNothingInAMatch)
{
    CContainerUpgrade damage;
    damage.m_type = 11;
    CContainerLevel__ level;
    level.m_modifier = 20;
    level.m_cost = 100;
    damage.m_levels = {level};
    CComponentUpgradesManager table;
    table.m_upgrades = {damage};
    CComponentDifficultyLevels difficulty;
    difficulty.m_upgradeCostFactor = {1.0f};
    difficulty.m_upgradeModifierFactor = {1.0f};
    difficulty.m_upgradePointsFactor = {1.0f};
    CUpgradesManager upgrades;
    upgrades.SetTable(&table);
    upgrades.SetDifficultyRecord(&difficulty);
    upgrades.m_points = 100;
    ASSERT_TRUE(upgrades.BuyUpgrade(0));
    CHostMatch match;
    SetCombatMatch(&match);
    {
        SCollisionWorld world;
        CLevel::InstallCombatHooks(true);
        SCombatBus b;
        b.shooter.m_team = 7;
        match.players = {&b.shooter};
        world.level.SetPlayer(&b.shooter);
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 10.0f);
        e.m_timeStamp = 9950;
        t.target->onEvent(&e, &b.bus);
        EXPECT_FLOAT_EQ(90.0f, t.health->GetHealth());
        world.level.SetPlayer(nullptr);
        CLevel::InstallCombatHooks(false);
    }
    SetCombatMatch(nullptr);
}

// In a one-shot match the host makes every hit take the target's whole health.
TEST(TargetHitsOnTheHost, InAOneShotMatchAHitTakesTheWholeHealth)
{
    struct COneShotMatch : CHostMatch
    {
        bool IsOneShotMatch() const override { return true; }
    } match;
    SetCombatMatch(&match);
    {
        SCombatBus b;
        b.shooter.m_team = 7;
        match.players = {&b.shooter};
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 1.0f);
        e.m_timeStamp = 9950;
        t.target->onEvent(&e, &b.bus);
        EXPECT_TRUE(t.object.IsDead()) << "a shot of 1 took " << 100.0f - t.health->GetHealth();
    }
    SetCombatMatch(nullptr);
}

// The host judges an explosion by the player it names, whichever object threw it (a trap throws
// for the player who shot it, a replayed throw is the sender's): that player's team spares its
// team mates, the player itself is not spared, its perks strengthen the blast and it is the
// killer. A blast that names no player spares nobody and has no perks.
TEST(TargetHitsOnTheHost, AnExplosionIsJudgedByThePlayerItNames)
{
    CComponentMPPerks values;
    values.m_perkValues[3 - 1] = 50.0f;  // every hit +50 %
    enum ENamed { Mate, Enemy, TargetItself, Nobody };
    struct SCase
    {
        const char* what;
        ENamed named;
        float taken;
    };
    const SCase cases[] = {
        {"a team mate of the target, thrown by an enemy object", Mate, 0.0f},
        {"an enemy with perk 3, thrown by an object without perks", Enemy, 15.0f},
        {"the target itself, thrown by its team mate's object", TargetItself, 10.0f},
        {"nobody, thrown by a team mate's object", Nobody, 10.0f},
    };
    for (const SCase& c : cases) {
        CHostMatch match;  // a team match without friendly fire
        SetCombatMatch(&match);
        {
            SCombatBus b;
            STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
            t.object.m_team = 3;
            CGameObject mate(8), enemy(9);
            mate.m_team = 3;
            enemy.m_team = 7;
            auto* perks = new MPPerksComponent(&enemy);
            perks->SetTemplate(&values);
            perks->Load(nullptr);
            enemy.AddComponent(perks);
            perks->SetPerk(3, true);
            match.players = {&t.object, &mate, &enemy};
            EvGrenadeExplode x;
            x.m_centre = vector3df(0, 50, 0);  // falloff 0.5, outside the body
            x.m_damage = 20.0f;
            x.m_radius = 100.0f;
            switch (c.named) {
            case Mate:
                x.m_attacker = &enemy;
                x.m_playerIndex = static_cast<std::int8_t>(mate.GetID());
                break;
            case Enemy:
                x.m_attacker = &b.shooter;
                x.m_playerIndex = static_cast<std::int8_t>(enemy.GetID());
                break;
            case TargetItself:
                x.m_attacker = &mate;
                x.m_playerIndex = static_cast<std::int8_t>(t.object.GetID());
                break;
            case Nobody:
                x.m_attacker = &mate;
                x.m_playerIndex = -1;
                break;
            }
            t.target->onEvent(&x, &b.bus);
            EXPECT_FLOAT_EQ(100.0f - c.taken, t.health->GetHealth()) << c.what;
        }
        SetCombatMatch(nullptr);
    }
}

// The host's record of a blast is plain damage that names no weapon, attacker or direction,
// whatever the event carries: a typed blast (here a paralysing one) hurts the player as any
// other does, and the damage message is built from that same record.
TEST(TargetHitsOnTheHost, TheHostsBlastRecordIsPlainDamageWithoutWeaponAttackerOrDirection)
{
    struct CHostMatchRecords : CHostMatch
    {
        void OnDamage(CGameObject*, const CDamage& damage, const vector3df&) override { records.push_back(damage); }
        std::vector<CDamage> records;
    };
    CHostMatchRecords match;
    SetCombatMatch(&match);
    {
        SCombatBus b;
        b.shooter.m_team = 7;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        t.healthRecord.m_paralyzeDuration = 1000;
        t.object.m_team = 3;
        match.players = {&t.object, &b.shooter};
        EvGrenadeExplode x;
        x.m_centre = vector3df(0, 50, 0);  // falloff 0.5, outside the body
        x.m_direction = vector3df(0, 1, 0);
        x.m_damage = 20.0f;
        x.m_radius = 100.0f;
        x.m_damageType = DAMAGE_PARALYSIS;
        x.m_weaponId = 601;
        x.m_attacker = &b.shooter;
        x.m_playerIndex = static_cast<std::int8_t>(b.shooter.GetID());
        t.target->onEvent(&x, &b.bus);
        EXPECT_FLOAT_EQ(90.0f, t.health->GetHealth());
        EXPECT_FALSE(t.health->IsParalyzed());
        ASSERT_EQ(1u, match.records.size());
        const CDamage& d = match.records[0];
        EXPECT_EQ(DAMAGE_GENERIC, d.m_type);
        EXPECT_EQ(-1, d.m_weaponId);
        EXPECT_EQ(nullptr, d.m_attacker);
        EXPECT_EQ(vector3df(0, 0, 0), d.m_direction);
        EXPECT_EQ(vector3df(0, 0, 0), d.m_impactDirection);
        EXPECT_EQ(CDamage::REACTION_RANDOM, d.m_reactionIndex);
        EXPECT_EQ(1, d.m_interrupts);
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
            match.players = {&b.shooter};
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

// What combat takes from and gives to the rest of the game: the difficulty's health multiplier,
// the match perks (spawn invulnerability, more health, weapon perks), the HUD shake of each
// shot, and the achievements fed by hurts, deaths and the player's explosion kills.
namespace {

// Settings of the test's own, the application's given back at the end.
struct SFeedersSettings
{
    SFeedersSettings() : previous(CGameSettings::Singleton), settings(new CGameSettings()) {}
    ~SFeedersSettings()
    {
        settings.reset();
        CGameSettings::Singleton = previous;
    }
    CGameSettings* previous;
    std::unique_ptr<CGameSettings> settings;
};

// A library holding only the difficulty tables (object 4509).
struct SDifficultyLibrary
{
    SDifficultyLibrary(std::vector<float> enemies, std::vector<float> players)
    {
        auto tables = std::make_shared<CComponentDifficultyLevels>();
        tables->m_healthFactor = std::move(enemies);
        tables->m_playerHealthFactor = std::move(players);
        bytes = golfile::WriteLibrary({{4509, "difficulty", {}, {{48, true, tables}}}});
        objects = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        SetCombatObjectManager(objects.get());
    }
    ~SDifficultyLibrary() { SetCombatObjectManager(nullptr); }
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> objects;
};

float FeedersMaxHealthOf(CGameObject& object, float recordMax)
{
    CComponentHealth record;
    record.m_maxHealth = recordMax;
    auto* health = new CHealthComponent(&object);
    health->SetTemplate(&record);
    object.AddComponent(health);
    health->Load(nullptr);
    health->Init();
    return health->GetHealth() == health->GetMaxHealth() ? health->GetMaxHealth() : -1.0f;
}

class CFeedersMatch : public ICombatMatch
{
public:
    bool IsMatch() const override { return true; }
};

CComponentMPPerks FeedersPerkValues()
{
    CComponentMPPerks r;
    r.m_perkValues[1 - 1] = 3000.0f;  // spawn invulnerability, ms
    r.m_perkValues[2 - 1] = 50.0f;    // more health, percent
    r.m_perkValues[4 - 1] = 20.0f;    // faster fire
    r.m_perkValues[7 - 1] = 25.0f;    // less spread
    r.m_perkValues[8 - 1] = 40.0f;    // faster reload
    r.m_perkValues[9 - 1] = 50.0f;    // more reserve ammunition
    return r;
}

std::vector<float> g_feedersShakes;
void FeedersRecordShake(int ms, float amplitude)
{
    g_feedersShakes.push_back(static_cast<float>(ms));
    g_feedersShakes.push_back(amplitude);
}

} // namespace

TEST(CombatFeeders, TheDifficultyMultipliesTheMaximumHealthOutsideAMatch)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SCase
    {
        int difficulty;
        std::vector<float> enemies;
        float expected;
    };
    const SCase cases[] = {
        {0, {1.0f, 1.5f, 2.0f}, 100.0f},
        {1, {1.0f, 1.5f, 2.0f}, 150.0f},
        {2, {1.0f, 1.5f, 2.0f}, 200.0f},
        {3, {1.0f, 1.5f, 2.0f}, 100.0f},  // beyond the list: 1
        {-1, {1.0f, 1.5f}, 100.0f},
        {1, {1.0f, nan}, 100.0f},         // a factor from data that is no number: 1
        {1, {1.0f, -2.0f}, 100.0f},       // nor a negative one
        {1, {1.0f, 0.0f}, 0.0f},
    };
    for (const SCase& c : cases) {
        SFeedersSettings s;
        s.settings->m_difficulty = c.difficulty;
        SDifficultyLibrary library(c.enemies, {});
        CGameObject enemy(40);
        EXPECT_FLOAT_EQ(c.expected, FeedersMaxHealthOf(enemy, 100.0f)) << "difficulty " << c.difficulty;
    }
    // Without tables the record's maximum holds.
    SFeedersSettings s;
    s.settings->m_difficulty = 2;
    CGameObject plain(41);
    EXPECT_FLOAT_EQ(100.0f, FeedersMaxHealthOf(plain, 100.0f));
}

TEST(CombatFeeders, TheLevelsPlayerTakesThePlayersListAndAMatchNone)
{
    SFeedersSettings s;
    s.settings->m_difficulty = 1;
    SDifficultyLibrary library({1.0f, 3.0f}, {1.0f, 0.5f});
    SCollisionWorld world;
    CGameObject player(1);
    world.level.SetPlayer(&player);
    EXPECT_FLOAT_EQ(50.0f, FeedersMaxHealthOf(player, 100.0f));
    world.level.SetPlayer(nullptr);

    CFeedersMatch match;
    SetCombatMatch(&match);
    CGameObject enemy(40);
    EXPECT_FLOAT_EQ(100.0f, FeedersMaxHealthOf(enemy, 100.0f));
    SetCombatMatch(nullptr);
}

TEST(CombatFeeders, MatchPerksProtectAfterASpawnAndRaiseTheMaximum)
{
    CFeedersMatch match;
    SetCombatMatch(&match);
    const CComponentMPPerks values = FeedersPerkValues();
    CGameObject player(1);
    auto* perks = new MPPerksComponent(&player);
    perks->SetTemplate(&values);
    perks->Load(nullptr);
    player.AddComponent(perks);
    perks->SetPerk(1, true);
    perks->SetPerk(2, true);
    perks->StartSpawnInvulnerabilities();

    CComponentHealth record;
    record.m_maxHealth = 100.0f;
    auto* health = new CHealthComponent(&player);
    health->SetTemplate(&record);
    player.AddComponent(health);
    health->Load(nullptr);
    health->Init();
    EXPECT_FLOAT_EQ(150.0f, health->GetMaxHealth());
    EXPECT_FLOAT_EQ(150.0f, health->GetHealth());

    CDamage hit;
    hit.m_amount = 40.0f;
    player.ReceiveDamage(hit, false);
    EXPECT_FLOAT_EQ(150.0f, health->GetHealth());  // within the first 3000 ms
    perks->Update(3001);
    player.ReceiveDamage(hit, false);
    EXPECT_FLOAT_EQ(110.0f, health->GetHealth());

    // Without the perk the record's maximum.
    perks->SetPerk(2, false);
    health->MP_SetMaxHealth();
    EXPECT_FLOAT_EQ(100.0f, health->GetMaxHealth());
    SetCombatMatch(nullptr);
}

namespace {

// maxAmmo -1: an unlimited reserve.
std::shared_ptr<CComponentWeapon> FeedersWeapon(int maxAmmo = 100)
{
    auto r = std::make_shared<CComponentWeapon>();
    r->m_name = "gun";
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    r->m_clipSize = 10;
    r->m_maxAmmo = maxAmmo;
    r->m_maxRange = 5000;
    r->m_pelletCount = 1;
    r->m_fireModes.resize(1);
    r->m_fireModes[0].m_projectileId = -1;
    return r;
}

struct SFeedersArsenal
{
    explicit SFeedersArsenal(int maxAmmo = 100)
    {
        auto manager = std::make_shared<CComponentWeaponManager>();
        manager->m_aimAssistLevels.resize(3);
        manager->m_slotCount = 1;
        manager->m_weapons = {{601, true, true}};
        bytes = golfile::WriteLibrary(
            {{601, "gun", {}, {{58, true, FeedersWeapon(maxAmmo)}}}, {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}}});
        objects = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        SetCombatObjectManager(objects.get());
        manager_ = std::make_unique<CWeaponManager>(&player);
        manager_->Init();
    }
    ~SFeedersArsenal()
    {
        manager_.reset();
        SetCombatObjectManager(nullptr);
    }
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> objects;
    CGameObject player{1};
    std::unique_ptr<CWeaponManager> manager_;
};

} // namespace

TEST(CombatFeeders, WeaponPerksSetTheFactorsAndWidenTheReserve)
{
    SFeedersArsenal a;
    CWeaponComponent* gun = a.manager_->GetCurrentWeapon();
    ASSERT_NE(nullptr, gun);
    // Without a perks component nothing changes.
    a.manager_->PerksModifyWeapons();
    EXPECT_FLOAT_EQ(1.0f, gun->GetSpreadFactor());
    const int reserve = gun->GetReserveAmmo(0);
    const int max = gun->GetMaxAmo();

    const CComponentMPPerks values = FeedersPerkValues();
    auto* perks = new MPPerksComponent(&a.player);
    perks->SetTemplate(&values);
    perks->Load(nullptr);
    a.player.AddComponent(perks);
    for (int id : {4, 7, 8, 9})
        perks->SetPerk(id, true);
    a.manager_->PerksModifyWeapons();
    EXPECT_FLOAT_EQ(0.75f, gun->GetSpreadFactor());
    EXPECT_EQ(static_cast<int>(static_cast<float>(max) * 1.5f), gun->GetMaxAmo());
    EXPECT_EQ(static_cast<int>(static_cast<float>(reserve) * 1.5f), gun->GetReserveAmmo(0));

    // Perks dropped: the factors and the maximum go back; rounds already held are kept.
    const int widened = gun->GetReserveAmmo(0);
    for (int id : {4, 7, 8, 9})
        perks->SetPerk(id, false);
    a.manager_->PerksModifyWeapons();
    EXPECT_FLOAT_EQ(1.0f, gun->GetSpreadFactor());
    EXPECT_EQ(max, gun->GetMaxAmo());
    EXPECT_EQ(widened, gun->GetReserveAmmo(0));
}

TEST(CombatFeeders, AnUnlimitedReserveStaysUnlimitedUnderTheAmmunitionPerk)
{
    SFeedersArsenal a(-1);
    CWeaponComponent* gun = a.manager_->GetCurrentWeapon();
    ASSERT_NE(nullptr, gun);
    ASSERT_EQ(-1, gun->GetReserveAmmo(0));
    const CComponentMPPerks values = FeedersPerkValues();
    auto* perks = new MPPerksComponent(&a.player);
    perks->SetTemplate(&values);
    perks->Load(nullptr);
    a.player.AddComponent(perks);
    // With the perk (reserve x 1.5) and without it, a reserve without limit keeps none.
    for (bool active : {true, false}) {
        perks->SetPerk(9, active);
        a.manager_->PerksModifyWeapons();
        EXPECT_EQ(-1, gun->GetReserveAmmo(0)) << active;
        EXPECT_EQ(-1, gun->GetMaxAmo()) << active;
    }
}

TEST(CombatFeeders, EveryShotShakesTheHudWhateverThePitch)
{
    SFeedersArsenal a;
    g_feedersShakes.clear();
    SetCombatHudShake(FeedersRecordShake);
    for (float pitch : {0.0f, 70.0f, -70.0f}) {
        a.player.SetRotation(vector3df(pitch, 0.0f, 0.0f));
        a.manager_->FireButtonPress(50, 0);
        a.manager_->FireButtonRelease(0);
    }
    SetCombatHudShake(nullptr);
    EXPECT_EQ((std::vector<float>{300.0f, 0.3f, 300.0f, 0.3f, 300.0f, 0.3f}), g_feedersShakes);
    // Without a HUD a shot shakes nothing and still fires.
    a.manager_->FireButtonPress(50, 0);
    EXPECT_EQ(1, a.manager_->GetCurrentWeapon()->GetHeldShots());
    EXPECT_EQ(6u, g_feedersShakes.size());
}

TEST(CombatFeeders, HurtsAndDeathsReachTheAchievementsAndTheDeadTakeNoMore)
{
    CGameTrophy* const previous = CGameTrophy::Singleton;
    {
        CGameTrophy trophy;
        for (int row : {3, 12, 18})
            trophy.m_achievements[row].enabled = 1;
        CComponentHealth record;
        record.m_maxHealth = 100.0f;
        CGameObject player(1, 15);  // the player's library object
        auto* health = new CHealthComponent(&player);
        health->SetTemplate(&record);
        player.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        CDamage hit;
        hit.m_amount = 30.0f;
        player.ReceiveDamage(hit, false);
        player.ReceiveDamage(hit, false);
        EXPECT_EQ(2, trophy.m_counters[CGameTrophy::PLAYER_HURTS]);
        EXPECT_EQ(0, trophy.m_nPlayerDeaths);
        CDamage crush;
        crush.m_amount = 50.0f;
        crush.m_type = 8;
        player.ReceiveDamage(crush, false);
        ASSERT_TRUE(player.IsDead());
        EXPECT_EQ(2, trophy.m_counters[CGameTrophy::PLAYER_HURTS]);
        EXPECT_EQ(1, trophy.m_nPlayerDeaths);
        EXPECT_EQ(1, trophy.m_counters[CGameTrophy::SUICIDAL_KILLS]);
        player.ReceiveDamage(crush, false);
        EXPECT_EQ(1, trophy.m_nPlayerDeaths);
    }
    CGameTrophy::Singleton = previous;
}

TEST(CombatFeeders, TheScopeBlacksOutWhatItsImageLeavesUncovered)
{
    using Band = std::array<int, 4>;
    struct SCase
    {
        int x, y;
        std::vector<Band> bands;
    };
    const SCase cases[] = {
        {512, 300, {}},                                            // centred: the image covers all
        {412, 300, {{924, 0, 1024, 600}}},                         // 100 left: a band 100 wide on the right
        {612, 300, {{0, 0, 100, 600}}},                            // 100 right: on the left
        {512, 250, {{0, 550, 1024, 600}}},                         // 50 up: at the bottom
        {512, 340, {{0, 0, 1024, 40}}},                            // 40 down: at the top
        {500, 310, {{1012, 0, 1024, 600}, {0, 0, 1024, 10}}},      // both ways
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.bands, CWeaponComponent::ScopeBands(c.x, c.y)) << c.x << ',' << c.y;
}

namespace {

// The host of a capture-the-flag match: player 1 (team 2) carries team 1's flag (object 501,
// home at (100, 100, 0)) inside the sample room, whose floor is at height 0.
struct SFlagCarrier
{
    SFlagCarrier()
    {
        std::unique_ptr<lantest::CCapturingComms> c(new lantest::CCapturingComms(&mp));
        c->StartServer_BT();
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 0;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        mp.m_gameDetails.gameMode = 2;
        mp.MP_UpdateGameDetails();
        for (int id = 0; id < 2; ++id)
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
        world.Add(navfile::SampleRoom(false));
        flagRecord.m_team = 1;
        flagRecord.m_radius = 50;
        flagObject.SetPosition(vector3df(100, 100, 0));
        auto* flagComponent = new CFlagComponent(&flagObject);
        flagComponent->SetManager(&mp);
        flagComponent->SetTemplate(&flagRecord);
        flagComponent->Load(nullptr);
        flagObject.AddComponent(flagComponent);
        flagComponent->Init();
        flag = flagComponent;
        healthRecord.m_maxHealth = 100.0f;
        health = new CHealthComponent(&carrier);
        health->SetTemplate(&healthRecord);
        carrier.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        mp.SetPlayerObject(1, &carrier);
        mp.GetPlayer(1)->m_team = 2;
        flag->PickFlag(1);
        mp.GetPlayer(1)->m_carriedFlag = 501;
    }
    ~SFlagCarrier() { mp.SetPlayerObject(1, nullptr); }

    MpManager mp;
    SCollisionWorld world;
    CComponentFlag flagRecord;
    CGameObject flagObject{501};
    CFlagComponent* flag = nullptr;
    CGameObject carrier{101};
    CComponentHealth healthRecord;
    CHealthComponent* health = nullptr;
};

} // namespace

TEST(CombatFeeders, AFlagCarrierDroppingDeadLeavesTheFlagOnTheGroundOrSendsItHome)
{
    struct SCase
    {
        vector3df at;
        vector3df expected;
    };
    const SCase cases[] = {
        {vector3df(500, 400, 300), vector3df(500, 400, 0)},  // falls onto the floor below
        {vector3df(5000, 400, 300), vector3df(100, 100, 0)}, // no ground within reach: home
    };
    for (const SCase& c : cases) {
        SFlagCarrier h;
        ASSERT_EQ(1, h.flag->GetCarrier());
        h.carrier.SetPosition(c.at);
        h.health->MP_DropFlag();
        EXPECT_EQ(-1, h.flag->GetCarrier());
        EXPECT_EQ(0, h.mp.GetPlayer(1)->m_carriedFlag);
        EXPECT_TRUE(h.flagObject.IsEnabled());
        EXPECT_NEAR(c.expected.X, h.flagObject.GetPosition().X, 0.01f);
        EXPECT_NEAR(c.expected.Y, h.flagObject.GetPosition().Y, 0.01f);
        EXPECT_NEAR(c.expected.Z, h.flagObject.GetPosition().Z, 0.01f);
        // Carrying nothing now, a second drop changes nothing.
        h.flagObject.SetPosition(vector3df(1, 2, 3));
        h.health->MP_DropFlag();
        EXPECT_EQ(vector3df(1, 2, 3), h.flagObject.GetPosition());
    }
}

// Outside a capture-the-flag match nobody carries a flag that could fall: a record's flag id left
// from such a match drops nothing.
TEST(CombatFeeders, OnlyACaptureTheFlagMatchDropsAFlag)
{
    SFlagCarrier h;
    h.mp.m_flagGame = false;
    h.carrier.SetPosition(vector3df(500, 400, 300));
    h.health->MP_DropFlag();
    EXPECT_EQ(1, h.flag->GetCarrier());
    EXPECT_EQ(501, h.mp.GetPlayer(1)->m_carriedFlag);
    EXPECT_EQ(vector3df(100, 100, 0), h.flagObject.GetPosition());
}

// The host's carrier dies as the game kills it (its damage reception, without a death
// animation: the corpse's death handling drops the flag). The host resets its flag as every
// client resets its copy on hearing of the drop: a flag that an earlier drop left filed in
// another zone is filed in its home zone again before it is placed.
TEST(CombatFeeders, TheHostResetsTheFlagADeadCarrierDropsAsTheClientsDo)
{
    CZone home(1);
    CZone yard(2);
    SFlagCarrier h;
    h.flagObject.m_homeZone = &home;
    h.flagObject.SetZone(&yard);
    h.carrier.SetPosition(vector3df(500, 400, 300));
    CDamage blow;
    blow.m_amount = 1000.0f;
    blow.m_type = DAMAGE_SHOT;
    h.carrier.ReceiveDamage(blow, false);
    ASSERT_TRUE(h.carrier.IsDead());
    EXPECT_EQ(-1, h.flag->GetCarrier());
    EXPECT_EQ(0, h.mp.GetPlayer(1)->m_carriedFlag);
    EXPECT_TRUE(h.flagObject.IsEnabled());
    EXPECT_NEAR(0.0f, h.flagObject.GetPosition().Z, 0.01f);
    EXPECT_EQ(&home, h.flagObject.GetZone());
    // Every client is told: the flag, its last carrier, dropped (not taken)
    const GenericDataPacket& sent = h.mp.GetCommandsPacket();
    std::vector<std::vector<int>> flags;  // flag id, player, taken
    for (int at = GenericDataPacket::HEADER_SIZE; at < sent.getPosition();) {
        const std::uint8_t* m = sent.getMessageBody() + at;
        if (m[0] == MP_MESSAGE_FLAG)
            flags.push_back({(m[1] << 8) | m[2], m[3], m[4]});
        at += int(MP_MESSAGES_LENGTHS[m[0]]);
    }
    // (the first, its taking, was sent as the set-up picked it up)
    const int id = h.flagObject.GetID();
    EXPECT_EQ((std::vector<std::vector<int>>{{id, 1, 1}, {id, 1, 0}}), flags);
    h.flagObject.SetZone(nullptr);
}

// On a match client a death drops nothing: the host decides the drops and tells every device.
// The client's carrier dies holding the flag and only leaves the scene (it has no death
// material to fade in).
TEST(CombatFeeders, AClientsDeathOfAFlagCarrierDropsNothingAndOnlyFades)
{
    SFlagCarrier h;
    struct SClient : ICombatMatch
    {
        const ICombatMatch* host = nullptr;
        bool IsMatch() const override { return true; }
        bool IsCaptureTheFlag() const override { return true; }
        int PlayerIdOf(const CGameObject* object) const override { return host->PlayerIdOf(object); }
    } client;
    client.host = &CombatMatch();
    SetCombatMatch(&client);
    h.carrier.SetPosition(vector3df(500, 400, 300));
    ASSERT_TRUE(h.carrier.IsEnabled());
    CDamage blow;
    blow.m_amount = 1000.0f;
    blow.m_type = DAMAGE_SHOT;
    h.carrier.ReceiveDamage(blow, false);
    SetCombatMatch(nullptr);
    ASSERT_TRUE(h.carrier.IsDead());
    EXPECT_EQ(1, h.flag->GetCarrier());
    EXPECT_EQ(501, h.mp.GetPlayer(1)->m_carriedFlag);
    EXPECT_EQ(vector3df(100, 100, 0), h.flagObject.GetPosition());
    EXPECT_FALSE(h.carrier.IsEnabled()) << "without a death material it leaves at once";
}

// However the host's rules kill a carrier (a blow of the melee rule, or the death that a change
// of team costs), the flag lies on the floor below where the carrier fell, as after a shot: the
// body's death drops it to the ground before the rules' own drop, which would send a flag still
// carried home, finds it carried no more.
TEST(CombatFeeders, AFlagACarrierKilledByTheRulesHeldLiesWhereTheCarrierFell)
{
    enum class ERoad { Melee, TeamChange };
    for (const ERoad road : {ERoad::Melee, ERoad::TeamChange}) {
        const char* what = road == ERoad::Melee ? "a blow" : "a change of team";
        SFlagCarrier h;
        h.carrier.SetPosition(vector3df(500, 400, 300));
        MpPlayer& other = *h.mp.GetPlayer(0);
        if (road == ERoad::Melee) {
            other.m_team = 1;
            other.m_objectPosition = vector3df(500, 300, 300);
            other.m_facing = vector3df(0, 1, 0);
            ASSERT_TRUE(h.mp.MeleeDamageMp(100, 2000, 0, other.m_objectPosition, 0)) << what;
        } else {
            other.m_team = 2;  // a mate stays behind, so the change is granted
            h.mp.MP_ServerHandleTeamChangeRequest(1);
            ASSERT_EQ(1, h.mp.GetPlayer(1)->m_team) << what;
        }
        ASSERT_TRUE(h.carrier.IsDead()) << what;
        EXPECT_EQ(-1, h.flag->GetCarrier()) << what;
        EXPECT_EQ(0, h.mp.GetPlayer(1)->m_carriedFlag) << what;
        EXPECT_TRUE(h.flagObject.IsEnabled()) << what;
        EXPECT_NEAR(500.0f, h.flagObject.GetPosition().X, 0.01f) << what;
        EXPECT_NEAR(400.0f, h.flagObject.GetPosition().Y, 0.01f) << what;
        EXPECT_NEAR(0.0f, h.flagObject.GetPosition().Z, 0.01f) << what;
    }
}

TEST(CombatFeeders, TheMatchAnswersFromTheMultiplayerManager)
{
    // Without a manager: no match, no records.
    EXPECT_FALSE(CombatMatch().IsMatch());
    EXPECT_EQ(-1, CombatMatch().PlayerIdOf(nullptr));
    {
        SFlagCarrier h;
        ICombatMatch& match = CombatMatch();
        EXPECT_TRUE(match.IsMatch());
        EXPECT_TRUE(match.IsServer());
        EXPECT_TRUE(match.IsCaptureTheFlag());
        EXPECT_EQ(1, match.PlayerIdOf(&h.carrier));
        EXPECT_EQ(2, match.TeamOf(&h.carrier));
        EXPECT_EQ(-1, match.PlayerIdOf(&h.flagObject));
        EXPECT_EQ(-1, match.TeamOf(&h.flagObject));
        EXPECT_EQ(0, match.LocalPlayerId());
        h.mp.GetPlayer(1)->m_renderDelay = 120;
        EXPECT_EQ(120, match.LatencyOf(1));
        EXPECT_EQ(-1, match.LatencyOf(12));  // no such player
        EXPECT_FALSE(match.HasDoubleDamage(1));
        h.mp.GetPlayer(1)->m_doubleDamageTime = 500;
        EXPECT_TRUE(match.HasDoubleDamage(1));
        EXPECT_FALSE(match.HasDoubleDamage(-1));
        // A death announced by the host counts the killer's kill and the victim's death;
        // indices outside the match are refused.
        match.OnKill(1, 0, 301, true, 0);
        EXPECT_EQ(1, h.mp.GetPlayer(0)->m_kills);
        EXPECT_EQ(1, h.mp.GetPlayer(1)->m_deaths);
        match.OnKill(1, 40, 301, false, 0);
        match.OnKill(-3, 0, 301, false, 0);
        EXPECT_EQ(1, h.mp.GetPlayer(0)->m_kills);
        EXPECT_EQ(1, h.mp.GetPlayer(1)->m_deaths);
    }
    EXPECT_FALSE(CombatMatch().IsMatch());
}

// In a match the player's armour, the extra health the increased-health power-up granted above
// the maximum (the HUD's mega shield), takes a blow before the health does: what it holds it
// absorbs, and only what is left over comes off the health. The match is the game's own (the
// multiplayer manager's records), as in a running match.
TEST(HealthComponent, AMatchPlayersExtraHealthTakesTheBlowBeforeItsHealth)
{
    struct SCase
    {
        const char* what;
        float armour, hit;
        float armourAfter, healthAfter;
    };
    const SCase cases[] = {
        {"armour 15 takes a hit of 10 whole", 15.0f, 10.0f, 5.0f, 100.0f},
        {"armour 5 takes 5 of a hit of 10", 5.0f, 10.0f, 0.0f, 95.0f},
        {"armour 10 and a hit of 10: nothing left, the rest is 0", 10.0f, 10.0f, 0.0f, 100.0f},
        {"no armour", 0.0f, 10.0f, 0.0f, 90.0f},
    };
    for (const SCase& c : cases) {
        SFlagCarrier h;
        ASSERT_TRUE(CombatMatch().IsMatch());
        h.mp.GetPlayer(1)->m_extraHealth = c.armour;
        CDamage blow;
        blow.m_amount = c.hit;
        h.carrier.ReceiveDamage(blow, false);
        EXPECT_FLOAT_EQ(c.armourAfter, h.mp.GetPlayer(1)->m_extraHealth) << c.what;
        EXPECT_FLOAT_EQ(c.healthAfter, h.health->GetHealth()) << c.what;
    }
    // An object without a player record has no armour: a record's armour is not its.
    SFlagCarrier h;
    h.mp.GetPlayer(1)->m_extraHealth = 50.0f;
    CGameObject crate(300);
    CComponentHealth record;
    record.m_maxHealth = 100.0f;
    auto* health = new CHealthComponent(&crate);
    health->SetTemplate(&record);
    crate.AddComponent(health);
    health->Load(nullptr);
    health->Init();
    CDamage blow;
    blow.m_amount = 10.0f;
    crate.ReceiveDamage(blow, false);
    EXPECT_FLOAT_EQ(90.0f, health->GetHealth());
    EXPECT_FLOAT_EQ(50.0f, h.mp.GetPlayer(1)->m_extraHealth);
}

// The end of a level settles what its objects' health went through: the player never hurt, the
// player never dead and the protected object (library 15028) alive each earn their row; a hurt,
// a death or the protected object's death costs it.
TEST(CombatFeeders, TheLevelsEndEarnsWhatNoHitOrDeathCost)
{
    const int ProtectorRow = 2, EpicWinRow = 3, UntouchedRow = 18;
    struct SCase { const char* what; float playerHit; bool protectedDies; bool rows[3]; };
    const SCase cases[] = {
        {"nothing happened", 0.0f, false, {true, true, true}},
        {"the player hurt", 30.0f, false, {true, true, false}},
        {"the player killed", 500.0f, false, {true, false, true}},
        {"the protected object killed", 0.0f, true, {false, true, true}},
    };
    CGameTrophy* const previous = CGameTrophy::Singleton;
    for (const SCase& c : cases) {
        CGameTrophy trophy;
        trophy.LevelAchievementsSetEnabled(true);
        CComponentHealth record;
        record.m_maxHealth = 100.0f;
        CGameObject player(1, 15);  // the player's library object
        CGameObject guarded(2, 15028);
        for (CGameObject* o : {&player, &guarded}) {
            auto* health = new CHealthComponent(o);
            health->SetTemplate(&record);
            o->AddComponent(health);
            health->Load(nullptr);
            health->Init();
        }
        CDamage hit;
        hit.m_amount = c.playerHit;
        if (c.playerHit > 0.0f)
            player.ReceiveDamage(hit, false);
        hit.m_amount = 500.0f;
        if (c.protectedDies)
            guarded.ReceiveDamage(hit, false);
        trophy.CheckEndLevelTrophy();
        const int rows[3] = {ProtectorRow, EpicWinRow, UntouchedRow};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.rows[i], trophy.m_achievements[rows[i]].done != 0) << c.what << ", row " << rows[i];
    }
    CGameTrophy::Singleton = previous;
}

// The health component: notices 9 to 13 in their order, the writable damage that hurt
// listeners may change, the cool-down, kill, and the checkpoint block.
namespace {

// Records the notices it hears; optionally rewrites the damage of notice 9 or clears the flag
// of notice 13.
class CHealthNoticeListener : public IComponent
{
public:
    CHealthNoticeListener(int type, CGameObject* owner) : IComponent(type, owner) {}
    void OnEvent(int type, const void* data) override
    {
        notices.push_back(type);
        if (type == CHealthComponent::EVENT_HURT && rewriteReaction && data != nullptr)
            static_cast<CDamage*>(const_cast<void*>(data))->m_reactionIndex = CDamage::REACTION_NONE;
        if (type == CHealthComponent::EVENT_DEATH_OVER && keepAlive && data != nullptr)
            *static_cast<bool*>(const_cast<void*>(data)) = false;
    }
    std::vector<int> notices;
    bool rewriteReaction = false;
    bool keepAlive = false;
};

struct SHealthFixture
{
    explicit SHealthFixture(float maxHealth, int cooldown = 0)
    {
        record.m_maxHealth = maxHealth;
        record.m_minHurtDuration = cooldown;
        health = new CHealthComponent(&object);
        health->SetTemplate(&record);
        object.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        health->AddHurtListener(&listener);
        health->AddDeadListener(&listener);
    }
    CDamage Hit(float amount) const
    {
        CDamage d;
        d.m_amount = amount;
        return d;
    }
    CComponentHealth record;
    CGameObject object{7};
    CHealthComponent* health = nullptr;
    CHealthNoticeListener listener{90, &object};
};

} // namespace

// The maximum-health factor (the player's upgrade) raises the maximum, but a new life through
// ReInit starts at the base maximum: the factored rest is health the player earns back.
TEST(HealthComponent, AFactorRaisesTheMaximumButReInitFillsOnlyTheBase)
{
    SHealthFixture f(100.0f);
    f.health->SetMaxHelthFactor(1.5f);
    EXPECT_FLOAT_EQ(150.0f, f.health->GetMaxHealth());
    f.object.ReceiveDamage(f.Hit(30.0f), false);
    f.health->ReInit();
    EXPECT_FLOAT_EQ(100.0f, f.health->GetHealth());
    EXPECT_FLOAT_EQ(150.0f, f.health->GetMaxHealth());
}

TEST(HealthComponent, NoticesNineToThirteenComeInOrder)
{
    SHealthFixture f(100.0f);
    EXPECT_EQ(100.0f, f.health->GetHealth());
    f.object.ReceiveDamage(f.Hit(30.0f), false);
    EXPECT_EQ(70.0f, f.health->GetHealth());
    // Without an animation component a hurt ends at once.
    EXPECT_EQ((std::vector<int>{9, 10}), f.listener.notices);
    f.listener.notices.clear();
    f.object.ReceiveDamage(f.Hit(80.0f), false);
    EXPECT_TRUE(f.health->IsDead());
    EXPECT_TRUE(f.health->IsCorpse());
    EXPECT_EQ((std::vector<int>{12, 13}), f.listener.notices);
    f.listener.notices.clear();
    f.object.ReceiveDamage(f.Hit(10.0f), false);  // the dead take nothing more
    EXPECT_TRUE(f.listener.notices.empty());
    EXPECT_EQ(110.0f, f.health->GetTotalDamage());
}

TEST(HealthComponent, HurtListenersRewriteTheDamageAndTheComponentReadsItBack)
{
    SHealthFixture f(100.0f);
    f.listener.rewriteReaction = true;
    f.object.ReceiveDamage(f.Hit(10.0f), false);
    // Reaction -2 written by the listener: no hurt reaction, so no notice 10 follows.
    EXPECT_EQ((std::vector<int>{9}), f.listener.notices);
    EXPECT_EQ(90.0f, f.health->GetHealth());
}

TEST(HealthComponent, HitsDuringTheCooldownOnlySendEleven)
{
    SHealthFixture f(100.0f, 500);
    f.object.ReceiveDamage(f.Hit(1.0f), false);
    EXPECT_EQ(500, f.health->GetHurtTimer());
    f.listener.notices.clear();
    f.object.ReceiveDamage(f.Hit(1.0f), false);
    EXPECT_EQ((std::vector<int>{11}), f.listener.notices);
    f.health->Update(600);
    f.listener.notices.clear();
    f.object.ReceiveDamage(f.Hit(1.0f), false);
    EXPECT_EQ((std::vector<int>{9, 10}), f.listener.notices);
    EXPECT_EQ(97.0f, f.health->GetHealth());
}

// The cool-down holds back, to its last millisecond, only the hits that may interrupt: a hit that
// may not (interrupts 0) starts a hurt reaction of its own, cool-down and all.
TEST(HealthComponent, TheCooldownHoldsBackOnlyHitsThatMayInterruptToItsLastMillisecond)
{
    SHealthFixture f(100.0f, 500);
    f.object.ReceiveDamage(f.Hit(1.0f), false);
    f.health->Update(499);
    ASSERT_EQ(1, f.health->GetHurtTimer());
    f.listener.notices.clear();
    f.object.ReceiveDamage(f.Hit(1.0f), false);
    EXPECT_EQ((std::vector<int>{11}), f.listener.notices) << "at 1 ms of the cool-down left";
    f.listener.notices.clear();
    CDamage steady = f.Hit(1.0f);
    steady.m_interrupts = 0;
    f.object.ReceiveDamage(steady, false);
    EXPECT_EQ((std::vector<int>{9, 10}), f.listener.notices) << "a hit that may not interrupt was held back";
    EXPECT_EQ(500, f.health->GetHurtTimer());
}

// A paralysing hit needs a paralysis duration of at least 0: one of 0 still stops the body (to
// its next update) without a hurt reaction, one below 0 is a plain hurt.
TEST(HealthComponent, AParalysisOfNoLengthStillParalysesAndANegativeOneIsAPlainHurt)
{
    for (int duration : {0, -1}) {
        SHealthFixture f(100.0f);
        f.record.m_paralyzeDuration = duration;
        CDamage d = f.Hit(1.0f);
        d.m_type = DAMAGE_PARALYSIS;
        f.object.ReceiveDamage(d, false);
        EXPECT_EQ(duration == 0, f.health->IsParalyzed()) << duration;
        EXPECT_EQ((duration == 0 ? std::vector<int>{9} : std::vector<int>{9, 10}), f.listener.notices) << duration;
        f.health->Update(1);
        EXPECT_FALSE(f.health->IsParalyzed()) << duration;
    }
}

// Init begins a life anew: the damage taken in the one before no longer counts.
TEST(HealthComponent, InitStartsTheCountOfDamageTakenAnew)
{
    SHealthFixture f(100.0f);
    f.object.ReceiveDamage(f.Hit(30.0f), false);
    ASSERT_EQ(30.0f, f.health->GetTotalDamage());
    f.health->Init();
    EXPECT_EQ(0.0f, f.health->GetTotalDamage());
}

TEST(HealthComponent, KillAndZeroDamageAndAListenerThatKeepsTheBody)
{
    struct SCase
    {
        const char* what;
        float amount;
        bool kill;
        bool keepAlive;
        bool dead;
        bool corpse;
        std::vector<int> notices;
    };
    const SCase cases[] = {
        {"zero damage still hurts", 0.0f, false, false, false, false, {9, 10}},
        {"kill takes everything", 1.0f, true, false, true, true, {12, 13}},
        {"a listener may keep the body", 1.0f, true, true, true, false, {12, 13}},
    };
    for (const SCase& c : cases) {
        SHealthFixture f(50.0f);
        f.listener.keepAlive = c.keepAlive;
        f.object.ReceiveDamage(f.Hit(c.amount), c.kill);
        EXPECT_EQ(c.dead, f.health->IsDead()) << c.what;
        EXPECT_EQ(c.corpse, f.health->IsCorpse()) << c.what;
        EXPECT_EQ(c.notices, f.listener.notices) << c.what;
    }
}

// In a freeze match a frozen player is dead to hits (its health's match dead flag), though its
// target stays enabled (no death notice reached it): on the host a shot passes it by and a blast
// leaves it alone, with no damage message and no stop.
TEST(TargetHitsOnTheHost, AFrozenPlayerStopsNoShotAndTakesNoBlast)
{
    struct SFreezeHost : CHostMatch
    {
        bool IsFreezeMatch() const override { return true; }
    } match;
    SetCombatMatch(&match);
    {
        SCombatBus b;
        b.shooter.m_team = 7;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        t.object.m_team = 3;
        t.health->SetMatchDead(true);
        ASSERT_TRUE(t.object.IsDead());
        ASSERT_TRUE(t.target->IsEnabled());
        b.catcher.types.clear();
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        e.m_timeStamp = 9950;
        t.target->onEvent(&e, &b.bus);
        EXPECT_TRUE(b.catcher.types.empty()) << "the frozen player stopped the bullet";
        EvGrenadeExplode x;
        x.m_centre = vector3df(5, 0, 0);
        x.m_damage = 50.0f;
        x.m_radius = 100.0f;
        x.m_playerIndex = -1;
        t.target->onEvent(&x, &b.bus);
        EXPECT_EQ(0, match.damageMessages);
    }
    SetCombatMatch(nullptr);
}

// On the host a side without a player record (team -1: a match object, a damage emitter) is
// nobody's team mate, so two such sides do not spare each other in a team match.
TEST(TargetHitsOnTheHost, SidesWithoutAPlayerRecordAreNoTeamMates)
{
    struct SNoRecords : CHostMatch
    {
        int TeamOf(const CGameObject*) const override { return -1; }
    } match;
    SetCombatMatch(&match);
    {
        SCombatBus b;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        b.shooter.m_team = t.object.m_team;  // the same team byte: only the records count here
        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        e.m_timeStamp = 9950;
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(85.0f, t.health->GetHealth());
        EXPECT_EQ(1, match.damageMessages);
    }
    SetCombatMatch(nullptr);
}

// A target in a sleeping zone hears no shot (an object other than the player listens through
// its zone), so it stops no bullet for the target behind it either.
TEST(TargetHits, ATargetInASleepingZoneShieldsNobodyBehindIt)
{
    SCombatBus b;
    b.shooter.m_team = 2;
    CZone sleeping(9);
    STarget front(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    STarget behind(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    front.object.SetZone(&sleeping);
    ASSERT_FALSE(sleeping.IsActive());
    const EvBulletTravel e = b.Shot(vector3df(0, 0, 0), vector3df(0, 500, 0), 15.0f);
    behind.target->onEvent(&e, &b.bus);
    EXPECT_EQ(85.0f, behind.health->GetHealth());
    front.object.SetZone(nullptr);
}

// A health of 0 that no blow took is no death: an object whose record gives it no maximum (as the
// level's player before its Init gives it one) is alive to whoever asks, until damage of any
// amount finds it at 0.
TEST(HealthComponent, NoHealthThatNoBlowTookIsNoDeath)
{
    SHealthFixture f(0.0f);
    ASSERT_EQ(0.0f, f.health->GetHealth());
    EXPECT_FALSE(f.health->IsDead());
    EXPECT_FALSE(f.object.IsDead());
    f.object.ReceiveDamage(f.Hit(1.0f), false);
    EXPECT_TRUE(f.health->IsDead());
}

// The blow that kills names what dealt it, for the dead screen: the attacker's kind by the
// component that makes it one, else the blow's type; the object's own blow is never its kind.
// A blow that only hurts names nothing, and the cause goes when the object lives again.
TEST(HealthComponent, TheKillingBlowNamesWhatDealtIt)
{
    struct SCase
    {
        const char* what;
        std::vector<int> attackerComponents;  // none: no attacker
        bool selfInflicted;
        std::int32_t type;
        int cause;
    };
    const SCase cases[] = {
        {"a drone's shot", {CDroneAIComponent::TYPE}, false, DAMAGE_SHOT, DEATH_CAUSE_DRONE},
        {"a soldier's shot", {CAIComponent::TYPE, CNPCComponent::TYPE}, false, DAMAGE_SHOT, DEATH_CAUSE_SOLDIER},
        {"a soldier's grenade", {CNPCComponent::TYPE}, false, DAMAGE_EXPLOSION, DEATH_CAUSE_SOLDIER},
        {"a turret's bolt", {CLaserTurretAIComponent::TYPE}, false, DAMAGE_SHOT, DEATH_CAUSE_TURRET},
        {"a cannon's rocket", {CCannonAIComponent::TYPE}, false, DAMAGE_EXPLOSION, DEATH_CAUSE_CANNON},
        {"a mech's rocket", {CMechAIComponent::TYPE}, false, DAMAGE_EXPLOSION, DEATH_CAUSE_MECH},
        {"one's own grenade", {CNPCComponent::TYPE}, true, DAMAGE_EXPLOSION, DEATH_CAUSE_EXPLOSION},
        {"a blast from nobody", {}, false, DAMAGE_EXPLOSION, DEATH_CAUSE_EXPLOSION},
        {"a crush", {}, false, DAMAGE_CRUSH, DEATH_CAUSE_CRUSH},
        {"a script's damage", {}, false, DAMAGE_GENERIC, DEATH_CAUSE_UNKNOWN},
        {"an object of no known kind", {90}, false, DAMAGE_SHOT, DEATH_CAUSE_UNKNOWN},
    };
    for (const SCase& c : cases) {
        SHealthFixture f(50.0f);
        CGameObject attacker{8};
        for (int type : c.attackerComponents)
            (c.selfInflicted ? f.object : attacker).AddComponent(new CHealthNoticeListener(type, c.selfInflicted ? &f.object : &attacker));
        CDamage blow = f.Hit(20.0f);
        blow.m_type = c.type;
        blow.m_attacker = c.selfInflicted ? &f.object : c.attackerComponents.empty() ? nullptr : &attacker;
        f.object.ReceiveDamage(blow, false);
        EXPECT_EQ(DEATH_CAUSE_NONE, f.health->GetDeathCause()) << c.what << ": a blow that only hurts";
        f.object.ReceiveDamage(blow, true);
        ASSERT_TRUE(f.health->IsDead()) << c.what;
        EXPECT_EQ(-1.0f, f.health->GetHealth()) << c.what << ": a kill leaves -1, whatever the blow left";
        EXPECT_EQ(c.cause, f.health->GetDeathCause()) << c.what;
        f.health->ResetComponent();
        EXPECT_EQ(DEATH_CAUSE_NONE, f.health->GetDeathCause()) << c.what << ": alive again";
    }
}

// A death without a blow (the health set to nothing) is a plain death, which the dead screen
// still names; a cause named before it stands, and the cause goes when the object lives again.
TEST(HealthComponent, AHealthSetToNothingIsAPlainDeath)
{
    SHealthFixture f(50.0f);
    f.health->SetHealth(10.0f);
    EXPECT_EQ(DEATH_CAUSE_NONE, f.health->GetDeathCause()) << "alive";
    f.health->SetHealth(0.0f);
    ASSERT_TRUE(f.health->IsDead());
    EXPECT_EQ(DEATH_CAUSE_PLAIN, f.health->GetDeathCause());
    EXPECT_STREQ("STR_DEAD_CAUSE_PLAIN", DeathCauseTextName(f.health->GetDeathCause()));
    f.health->ResetComponent();
    EXPECT_EQ(DEATH_CAUSE_NONE, f.health->GetDeathCause());

    f.health->SetDeathCause(DEATH_CAUSE_FALL);
    f.health->SetHealth(0.0f);
    EXPECT_EQ(DEATH_CAUSE_FALL, f.health->GetDeathCause()) << "named before the death";
}

// A health set to nothing is a death its listeners hear of (notice 12 without a blow), once,
// even from a listener that is switched off: a target announces it to the scripts that wait for
// it. Set to nothing again it is no new death.
TEST(HealthComponent, AHealthSetToNothingTellsTheDeathListenersOnce)
{
    SHealthFixture f(50.0f);
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 50.0f);
    GlobalEventManager bus;
    SCombatCatcher scripts;
    bus.attach(EV_TARGET_DEAD, &scripts);
    bus.UpdateEvents(0);
    f.health->SetHealth(20.0f);
    EXPECT_TRUE(f.listener.notices.empty());
    f.listener.Enable(false);
    f.health->SetHealth(0.0f);
    EXPECT_EQ((std::vector<int>{12}), f.listener.notices);
    f.health->SetHealth(0.0f);
    EXPECT_EQ((std::vector<int>{12}), f.listener.notices) << "one death, one notice";

    t.health->SetHealth(0.0f);
    bus.UpdateEvents(0);
    EXPECT_EQ((std::vector<unsigned int>{EV_TARGET_DEAD}), scripts.types) << "the target's death reaches the scripts";
}

// A target's death takes its death effect from the pool where the object stands and hides the
// object behind it; one whose death effect waits for its own moment (a soldier's, which starts
// it from its death animation) shows none at the death notice, and its own call shows it then.
// (The body is kept by a death listener, as a soldier keeps it to finish its death itself.)
TEST(TargetHits, ADeathShowsItsEffectInPlaceOfTheBodyUnlessTheBodyTimesItItself)
{
    SGameScene scene;
    for (bool timesItself : {false, true}) {
        SEffectPools fx;
        SCombatBus b;
        b.shooter.m_team = 2;
        STarget t(vector3df(50, 60, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
        t.record.m_deathEffect = "smoke";
        t.target->ReInit();
        CHealthNoticeListener keeper(90, &t.object);
        keeper.keepAlive = true;
        t.health->AddDeadListener(&keeper);
        if (timesItself)
            t.target->SetDeathEffectAllowed(false);
        CGmObjPool* smoke = fx.Pool(SEffectPools::SMOKE);
        ASSERT_TRUE(t.object.IsVisible());
        const EvBulletTravel shot = b.Shot(vector3df(50, -100, 0), vector3df(50, 200, 0), 15.0f);
        t.target->onEvent(&shot, &b.bus);
        ASSERT_TRUE(t.health->IsDead()) << timesItself;
        ASSERT_FALSE(t.health->IsCorpse()) << "the listener keeps the body";
        if (timesItself) {
            EXPECT_EQ(0u, smoke->Used()) << "no effect at the death notice";
            EXPECT_TRUE(t.object.IsVisible());
            t.target->SetDeathEffectAllowed(true);
            t.target->StartDeadEffect();
        }
        ASSERT_EQ(1u, smoke->Used()) << timesItself;
        CGameObject* element = smoke->Slot(0);
        EXPECT_EQ(vector3df(50, 60, 0), element->GetPosition()) << timesItself;
        ASSERT_NE(nullptr, element->GetSceneNode());
        EXPECT_EQ(scene.Root(), element->GetSceneNode()->getParent()) << "below the scene's root, " << timesItself;
        EXPECT_TRUE(SEffectPools::Effect(element)->IsAlive()) << timesItself;
        EXPECT_FALSE(t.object.IsVisible()) << "the effect stands in for the body, " << timesItself;
    }
}

// In a freeze match the dead state is the match's flag; a new life fills the health to the
// maximum and clears the flag, whether it is the match's for a player (MP_SetMaxHealth) or the
// object's reset.
TEST(HealthComponent, AMatchsNewLifeClearsTheMatchDeadFlag)
{
    struct SFreezeMatch : ICombatMatch
    {
        bool IsMatch() const override { return true; }
        bool IsFreezeMatch() const override { return true; }
    } match;
    for (bool byReset : {false, true}) {
        SHealthFixture f(40.0f);
        SetCombatMatch(&match);
        f.health->SetHealth(5.0f);
        f.health->SetMatchDead(true);
        EXPECT_TRUE(f.health->IsDead()) << byReset;
        if (byReset)
            f.object.ResetObject();
        else
            f.health->MP_SetMaxHealth();
        EXPECT_FALSE(f.health->IsDead()) << byReset;
        EXPECT_EQ(40.0f, f.health->GetHealth()) << byReset;
        SetCombatMatch(nullptr);
    }
}

TEST(HealthComponent, InvulnerableObjectsAndObjectsWithoutHealthIgnoreDamage)
{
    SHealthFixture f(40.0f);
    f.health->SetInvulnerable(true);
    f.object.ReceiveDamage(f.Hit(10.0f), false);
    EXPECT_EQ(40.0f, f.health->GetHealth());
    EXPECT_TRUE(f.listener.notices.empty());
    // Invulnerability is the life's: an object reset (a level's restart, a pool's reuse) takes
    // hits again.
    f.object.ResetObject();
    EXPECT_FALSE(f.health->IsInvulnerable());
    f.object.ReceiveDamage(f.Hit(10.0f), false);
    EXPECT_EQ(30.0f, f.health->GetHealth());

    CGameObject bare(1);
    CDamage d;
    d.m_amount = 5.0f;
    bare.ReceiveDamage(d, true);  // nothing to hand it to
    EXPECT_FALSE(bare.IsDead());
}

TEST(HealthComponent, CheckpointBlockRoundTripsAndAShortBlockLeavesTheDefaults)
{
    SHealthFixture dead(10.0f);
    dead.health->SetMaxHelthFactor(1.5f);
    dead.object.ReceiveDamage(dead.Hit(20.0f), false);
    CMemoryStream out(64);
    dead.health->SaveSave(&out);
    EXPECT_EQ(5, out.m_size);  // a bool and a float

    SHealthFixture back(10.0f);
    CMemoryStream in(out.m_buffer, static_cast<unsigned int>(out.m_size), false);
    back.health->SaveLoad(&in);
    EXPECT_FALSE(in.HasError());
    EXPECT_TRUE(back.health->IsDead());
    EXPECT_TRUE(back.health->IsCorpse());
    EXPECT_EQ(0.0f, back.health->GetHealth());
    EXPECT_EQ(1.5f, back.health->GetMaxHealthFactor());
    EXPECT_FALSE(back.object.IsEnabled());

    SHealthFixture shortBlock(10.0f);
    CMemoryStream cut(out.m_buffer, 3u, false);
    shortBlock.health->SaveLoad(&cut);
    EXPECT_FALSE(shortBlock.health->IsDead());
    EXPECT_EQ(1.0f, shortBlock.health->GetMaxHealthFactor());

    // A factor no health can be measured by leaves the default too.
    for (const float bad : {std::nanf(""), INFINITY, 0.0f, -2.0f}) {
        CMemoryStream damaged(64);
        damaged.Write(false);
        damaged.WriteFloat(bad);
        SHealthFixture loaded(10.0f);
        CMemoryStream read(damaged.m_buffer, static_cast<unsigned int>(damaged.m_size), false);
        loaded.health->SaveLoad(&read);
        EXPECT_EQ(1.0f, loaded.health->GetMaxHealthFactor()) << bad;
    }
}

// The weapon power-up that an enemy's death leaves behind outside a match: a dead enemy whose
// health record drops power-ups draws over the player's owned weapons, weighted by the
// ammunition each one misses; a zone gives at most three (a body in no zone none), and a player
// whose weapons are full gets none. The enemy dies as the game kills it (its damage reception),
// the pick-up comes from the level's pool.
namespace {

const int kDropGun = 401, kDropBox = 402, kLockedGun = 403;

// The player's table holds the drop gun and a gun not available to the player yet, whose far
// larger weight must stay out of the draw (with it in, the draw would nearly always pass the
// drop gun's share and nothing would drop).
std::vector<unsigned char> DropLibrary()
{
    auto gun = RangeWeapon("drop gun", 5, -1);
    gun->m_maxAmmo = 30;
    gun->m_powerUpProbability = 100;
    gun->m_powerUpId = kDropBox;
    auto locked = RangeWeapon("locked gun", 5, -1);
    locked->m_maxAmmo = 30;
    locked->m_powerUpProbability = 100000;
    locked->m_powerUpId = kDropBox;
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 1;
    manager->m_weapons = {{kDropGun, true, true}, {kLockedGun, false, false}};
    return golfile::WriteLibrary({
        {kDropGun, "drop gun", {}, {{58, true, gun}}},
        {kLockedGun, "locked gun", {}, {{58, true, locked}}},
        {kDropBox, "ammo box", {}, {{0, true, nullptr}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

struct SDropCase
{
    const char* what;
    int reserve;      // the gun's reserve when the enemy dies (max 30)
    int zoneDrops;    // drops the zone already gave
    bool drops;
    float height = 0.0f;  // where the enemy dies, above a room's floor at 0 when there is one
    bool floor = false;
    bool inZone = true;  // the enemy dies inside a zone
    bool recordDrops = true;  // the enemy's health record drops power-ups
};

const SDropCase DropCases[] = {
    {"an empty reserve", 0, 0, true},
    {"an empty reserve in a zone that gave two", 0, 2, true},
    {"a zone that gave three already", 0, 3, false},
    {"a full reserve", 30, 0, false},
    // The draw runs over the plain total (100) while the gun weighs in with its missing share
    // only (100 x 1/30): most draws pass it by.
    {"a nearly full reserve, drawn past its share", 29, 0, false},
    {"a death above the floor", 0, 0, true, 150.0f, true},
    {"an enemy in no zone, which keeps no count of drops", 0, 0, false, 0.0f, false, false},
    {"an enemy whose record drops nothing", 0, 0, false, 0.0f, false, true, false},
};

} // namespace

TEST(DeathDrops, AnEnemysDeathLeavesAPowerUpOfAWeaponThatMissesAmmunition)
{
    for (const SDropCase& c : DropCases) {
        platform::SRand(7);
        g_nRandomSeed = 7;  // the game's own generator, which draws the drop
        const std::vector<unsigned char> bytes = DropLibrary();
        CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        SetCombatObjectManager(&objects);
        CZone zone(5);  // made before the level, whose pooled box may end up in it
        zone.m_powerUpCount = c.zoneDrops;
        CLevel level;
        CComponentLevelPool pools;
        pools.m_pools = {{kDropBox, -1, 1, 0}};
        level.Create(&pools, &objects);
        level.RequestElementById(kDropBox);
        level.InitPools(0, level.GetPoolsCount());
        // The room's floor, in the level's collision world, for the drop to be lowered onto.
        CGameObject room(60);
        if (c.floor) {
            auto* collision = new CCollisionComponent(&room);
            room.AddComponent(collision);
            std::vector<std::uint8_t> roomBytes = navfile::WriteCollisionRecord(navfile::SampleRoom(false));
            CMemoryStream stream(roomBytes.data(), static_cast<unsigned int>(roomBytes.size()), false);
            collision->Load(&stream);
            collision->Init();
        }
        CGameObject player(1, 15);
        CWeaponManager weapons(&player);
        weapons.Init();
        CWeaponComponent* gun = weapons.GetCurrentWeapon();
        ASSERT_NE(nullptr, gun) << c.what;
        gun->SetTotalAmmo(c.reserve, 0);
        ASSERT_EQ(c.reserve, gun->GetReserveAmmo(0)) << c.what;

        CGameObject enemy(50, 900);
        CComponentHealth record;
        record.m_maxHealth = 10.0f;
        record.m_dropsPowerUp = c.recordDrops;
        auto* health = new CHealthComponent(&enemy);
        health->SetTemplate(&record);
        enemy.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        enemy.SetZone(c.inZone ? &zone : nullptr);
        enemy.SetPosition(vector3df(400, 200, c.height));

        // The box waits in its pool where it last lay: a drop comes from nowhere but the body
        // (its old position is where it appears, so nothing reads a move from its last place).
        CGmObjPool* pool = level.GetPoolForTemplateID(kDropBox);
        ASSERT_NE(nullptr, pool) << c.what;
        pool->Slot(0)->SetPosition(vector3df(-700, -700, 0));
        // A pick-up given back to its pool may still hold what its last life left: a turn and a
        // link to an object it hung from or manned. A drop is reset before it lies down.
        pool->Slot(0)->m_axisX = vector3df(0, 1, 0);
        pool->Slot(0)->m_parentObject = &room;
        pool->Slot(0)->m_usedObject = &room;

        CDamage shot;
        shot.m_amount = 25.0f;
        shot.m_type = DAMAGE_SHOT;
        shot.m_attacker = &player;
        enemy.ReceiveDamage(shot, false);
        ASSERT_TRUE(enemy.IsDead()) << c.what;

        EXPECT_EQ(c.drops ? 1u : 0u, pool->Used()) << c.what;
        EXPECT_EQ(c.zoneDrops + (c.drops ? 1 : 0), zone.m_powerUpCount) << c.what;
        if (c.drops && pool->Used() == 1) {
            // On the floor below the death; where it died when no floor lies below it.
            EXPECT_EQ(vector3df(400, 200, 0), pool->Slot(0)->GetPosition()) << c.what;
            EXPECT_EQ(&zone, pool->Slot(0)->GetZone()) << c.what;
            EXPECT_EQ(vector3df(400, 200, c.height), pool->Slot(0)->m_oldPosition) << c.what;
            EXPECT_EQ(vector3df(1, 0, 0), pool->Slot(0)->m_axisX) << c.what;
            EXPECT_EQ(nullptr, pool->Slot(0)->m_parentObject) << c.what;
            EXPECT_EQ(nullptr, pool->Slot(0)->m_usedObject) << c.what;
        }
        enemy.SetZone(nullptr);
        SetCombatObjectManager(nullptr);
    }
}

// A weapon whose power-up the level has no pool for gives nothing, and the walk goes on to the
// next weapon that misses ammunition: with two empty guns, the first without a pick-up in the
// level, every death leaves the second gun's box, whichever way the draw falls.
TEST(DeathDrops, AWeaponWithoutAPickUpInTheLevelPassesTheDropToTheNext)
{
    const int kBareGun = 399, kNoBox = 405;
    auto bare = RangeWeapon("bare gun", 5, -1);
    bare->m_maxAmmo = 30;
    bare->m_powerUpProbability = 100;
    bare->m_powerUpId = kNoBox;
    auto gun = RangeWeapon("drop gun", 5, -1);
    gun->m_maxAmmo = 30;
    gun->m_powerUpProbability = 100;
    gun->m_powerUpId = kDropBox;
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 2;
    manager->m_weapons = {{kBareGun, true, true}, {kDropGun, true, true}};
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({
        {kBareGun, "bare gun", {}, {{58, true, bare}}},
        {kDropGun, "drop gun", {}, {{58, true, gun}}},
        {kDropBox, "ammo box", {}, {{0, true, nullptr}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
    for (int round = 0; round < 8; ++round) {
        CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        SetCombatObjectManager(&objects);
        CZone zone(5);
        CLevel level;
        CComponentLevelPool pools;
        pools.m_pools = {{kDropBox, -1, 1, 0}};
        level.Create(&pools, &objects);
        level.RequestElementById(kDropBox);
        level.InitPools(0, level.GetPoolsCount());
        CGameObject player(1, 15);
        CWeaponManager weapons(&player);
        weapons.Init();
        ASSERT_EQ(2, weapons.GetWeaponCount()) << round;
        ASSERT_EQ(kNoBox, weapons.GetEntry(0).component->GetRecord()->m_powerUpId) << "the bare gun first in the table";
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(weapons.IsAvailable(i)) << round;
            ASSERT_NE(nullptr, weapons.GetEntry(i).component) << round;
            weapons.GetEntry(i).component->SetTotalAmmo(0, 0);
        }
        CGameObject enemy(50, 900);
        CComponentHealth record;
        record.m_maxHealth = 10.0f;
        record.m_dropsPowerUp = true;
        auto* health = new CHealthComponent(&enemy);
        health->SetTemplate(&record);
        enemy.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        enemy.SetZone(&zone);
        CDamage shot;
        shot.m_amount = 25.0f;
        shot.m_attacker = &player;
        enemy.ReceiveDamage(shot, false);
        ASSERT_TRUE(enemy.IsDead()) << round;
        EXPECT_EQ(1u, level.GetPoolForTemplateID(kDropBox)->Used()) << "round " << round;
        EXPECT_EQ(1, zone.m_powerUpCount) << round;
        enemy.SetZone(nullptr);
        SetCombatObjectManager(nullptr);
    }
}

// A fresh target record names the centre of the screen it is drawn on, whatever its size; the
// tablet's 1024 x 600 before the screen is known.
namespace {

void ExpectNear(const vector3df& expected, const vector3df& got, const char* what)
{
    EXPECT_NEAR(expected.X, got.X, 1e-3f) << what;
    EXPECT_NEAR(expected.Y, got.Y, 1e-3f) << what;
    EXPECT_NEAR(expected.Z, got.Z, 1e-3f) << what;
}

void ExpectTurn(const vantry::core::quaternion& expected, const vantry::core::quaternion& got, const char* what)
{
    EXPECT_NEAR(expected.X, got.X, 1e-5f) << what;
    EXPECT_NEAR(expected.Y, got.Y, 1e-5f) << what;
    EXPECT_NEAR(expected.Z, got.Z, 1e-5f) << what;
    EXPECT_NEAR(expected.W, got.W, 1e-5f) << what;
}

} // namespace

// Effects on the model's named nodes. A hit effect goes under the low-health effect's node, at
// the hit point brought into that node's space, and takes as its turn the same three numbers
// read as angles in radians; the low-health effect sits at its node's origin, unturned; the
// death effect at the death node's origin, unturned, with the object left visible. Each belongs
// to the target. The death hands the running low-health effect back to its pool.
TEST(TargetHits, EffectsOnNamedNodesSitOnThoseNodes)
{
    SEffectPools fx;
    SCombatBus b;
    b.shooter.m_team = 2;
    STarget t(vector3df(50, 60, 0), {SphereEntry(10.0f, vector3df(0, 0, 100), 1.0f)});
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    auto* chest = new vantry::scene::CEmptySceneNode(-1);
    chest->setName("chest");
    chest->setPosition(vector3df(0, 0, 100));
    root->addChild(chest);
    chest->drop();
    auto* head = new vantry::scene::CEmptySceneNode(-1);
    head->setName("head");
    head->setPosition(vector3df(0, 0, 170));
    root->addChild(head);
    head->drop();
    t.object.SetSceneNode(root);
    root->setPosition(vector3df(50, 60, 0));
    t.record.m_damageEffect = "sparks";
    t.record.m_lowHealthEffect = "smoke";
    t.record.m_lowHealthPercent = 50.0f;
    t.record.m_damageNode = "chest";
    t.record.m_deathEffect = "sparks";
    t.record.m_deathNode = "head";
    t.target->ReInit();
    t.target->OnObjActivate();
    t.target->Update(0);
    CGmObjPool* sparks = fx.Pool(SEffectPools::SPARKS);
    CGmObjPool* smoke = fx.Pool(SEffectPools::SMOKE);
    // The body is kept after the death, as an enemy keeps it to finish its death itself.
    CHealthNoticeListener keeper(90, &t.object);
    keeper.keepAlive = true;
    t.health->AddDeadListener(&keeper);

    // A shot passing 3 units beside the body's centre, which stands on the chest's origin.
    const EvBulletTravel heavy = b.Shot(vector3df(53, -100, 100), vector3df(53, 300, 100), 60.0f);
    t.target->onEvent(&heavy, &b.bus);
    ASSERT_EQ(1u, sparks->Used());
    CGameObject* hit = sparks->Slot(0);
    ASSERT_NE(nullptr, hit->GetSceneNode());
    EXPECT_EQ(chest, hit->GetSceneNode()->getParent());
    ExpectNear(vector3df(3, 0, 0), hit->GetSceneNode()->getPosition(), "the hit point in the chest's space");
    vantry::core::quaternion turn;
    turn.set(3.0f, 0.0f, 0.0f);
    ExpectTurn(turn, hit->GetSceneNode()->getRotation(), "the hit effect's turn");
    EXPECT_EQ(&t.object, hit->m_parentObject);

    ASSERT_EQ(1u, smoke->Used()) << "health at 40 of 100 shows the low-health effect";
    CGameObject* low = smoke->Slot(0);
    ASSERT_NE(nullptr, low->GetSceneNode());
    EXPECT_EQ(chest, low->GetSceneNode()->getParent());
    ExpectNear(vector3df(0, 0, 0), low->GetSceneNode()->getPosition(), "the low-health effect at the chest");
    ExpectTurn(vantry::core::quaternion(0, 0, 0, 1), low->GetSceneNode()->getRotation(), "the low-health effect unturned");
    EXPECT_EQ(&t.object, low->m_parentObject);

    // The second shot kills within the hit effect's cool-down: no hit effect, the death's.
    const EvBulletTravel last = b.Shot(vector3df(53, -100, 100), vector3df(53, 300, 100), 50.0f);
    t.target->onEvent(&last, &b.bus);
    ASSERT_TRUE(t.object.IsDead());
    EXPECT_FALSE(low->m_inUse) << "the low-health effect went back at the death";
    EXPECT_EQ(0u, smoke->Used());
    ASSERT_EQ(2u, sparks->Used()) << "the death effect beside the still running hit effect";
    CGameObject* death = sparks->Slot(1);
    ASSERT_NE(nullptr, death->GetSceneNode());
    EXPECT_EQ(head, death->GetSceneNode()->getParent());
    ExpectNear(vector3df(0, 0, 0), death->GetSceneNode()->getPosition(), "the death effect at the head");
    ExpectTurn(vantry::core::quaternion(0, 0, 0, 1), death->GetSceneNode()->getRotation(), "the death effect unturned");
    EXPECT_EQ(&t.object, death->m_parentObject);
    EXPECT_TRUE(SEffectPools::Effect(death)->IsAlive());
    EXPECT_TRUE(t.object.IsVisible()) << "an effect on a node does not stand in for the body";
}

// A restart re-initialises the objects: a target that disabled itself at the end of its death
// is enabled again and takes shots.
TEST(TargetHits, ARestartedTargetTakesHitsAgain)
{
    SCombatBus b;
    b.shooter.m_team = 2;
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
    const EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
    t.target->onEvent(&shot, &b.bus);
    ASSERT_TRUE(t.object.IsDead());
    ASSERT_FALSE(t.target->IsEnabled()) << "the death is over at once without an animation";

    t.object.ResetObject();
    t.object.ReInit(nullptr);
    ASSERT_FALSE(t.object.IsDead());
    EXPECT_TRUE(t.target->IsEnabled());
    b.catcher.types.clear();
    const EvBulletTravel light = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 4.0f);
    t.target->onEvent(&light, &b.bus);
    EXPECT_FLOAT_EQ(6.0f, t.health->GetHealth());
    EXPECT_EQ((std::vector<unsigned int>{EV_TARGET_HIT, EV_BULLET_HIT}), b.catcher.types);
}

// A target started over shows the hit effect of its next hit at once: the half second between
// two hit effects belongs to the life that ended.
TEST(TargetHits, ARestartedTargetShowsItsNextHitEffectAtOnce)
{
    SEffectPools fx;
    SCombatBus b;
    b.shooter.m_team = 2;
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    t.record.m_damageEffect = "sparks";
    t.target->ReInit();
    CGmObjPool* sparks = fx.Pool(SEffectPools::SPARKS);
    ASSERT_NE(nullptr, sparks);
    const EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 1.0f);
    t.target->onEvent(&shot, &b.bus);
    ASSERT_EQ(1u, sparks->Used());
    fx.RunOut(sparks->Slot(0));
    ASSERT_EQ(0u, sparks->Used());
    ASSERT_EQ(CTargetableComponent::HIT_EFFECT_COOLDOWN, t.target->GetHitEffectCooldown());

    t.object.ResetObject();
    t.object.ReInit(nullptr);
    EXPECT_EQ(-1, t.target->GetHitEffectCooldown());
    t.target->onEvent(&shot, &b.bus);
    EXPECT_EQ(1u, sparks->Used()) << "the first hit of the new life shows its effect";
}

// Outside a match a shot at the level's player hurts it without a hit effect (the player sees
// its hits through the HUD); any other target shows one.
TEST(TargetHits, AShotAtTheLevelsPlayerShowsNoHitEffect)
{
    SEffectPools fx;
    SCombatBus b;
    b.shooter.m_team = 2;
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    t.record.m_damageEffect = "sparks";
    t.target->ReInit();
    CGmObjPool* sparks = fx.Pool(SEffectPools::SPARKS);
    ASSERT_NE(nullptr, sparks);
    const EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 1.0f);
    fx.level.SetPlayer(&t.object);
    t.target->onEvent(&shot, &b.bus);
    EXPECT_EQ(99.0f, t.health->GetHealth());
    EXPECT_EQ(0u, sparks->Used()) << "the player";
    fx.level.SetPlayer(nullptr);
    t.target->onEvent(&shot, &b.bus);
    EXPECT_EQ(1u, sparks->Used()) << "another target";
}

// The player's blast spares a target the player may not target, as its shots do; another's
// blast hurts it.
TEST(TargetHits, ThePlayersBlastSparesATargetThePlayerMayNotTarget)
{
    SCombatBus b;
    SCollisionWorld world;
    world.level.SetPlayer(&b.shooter);
    b.shooter.m_team = 7;
    CGameObject enemy(30);
    enemy.m_team = 7;
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    t.record.m_flag2 = false;
    t.target->ReInit();
    EvGrenadeExplode x;
    x.m_centre = vector3df(0, 50, 0);
    x.m_damage = 10.0f;
    x.m_radius = 100.0f;
    x.m_attacker = &b.shooter;
    t.target->onEvent(&x, &b.bus);
    EXPECT_EQ(100.0f, t.health->GetHealth()) << "the player's blast";
    x.m_attacker = &enemy;
    t.target->onEvent(&x, &b.bus);
    EXPECT_EQ(95.0f, t.health->GetHealth()) << "another's blast";
    world.level.SetPlayer(nullptr);
}

// In a freeze match the host's own player, held frozen by its record, takes no damage from a
// shot or a blast; the clients still hear of the hit (the damage message), and once thawed the
// same hit takes its health.
TEST(TargetHitsOnTheHost, TheHostsFrozenPlayerTakesNoDamageFromAShotOrABlast)
{
    struct CFreezeMatch : CHostMatch
    {
        bool IsFreezeMatch() const override { return true; }
        bool IsFrozen(int playerId) const override { return playerId >= 0 && playerId == frozen; }
        int frozen = -1;
    } match;
    SetCombatMatch(&match);
    for (const bool blast : {false, true}) {
        SCombatBus b;
        b.shooter.m_team = 7;
        SCollisionWorld world;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        world.level.SetPlayer(&t.object);
        match.players = {&b.shooter, &t.object};
        match.damageMessages = 0;
        EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 10.0f);
        shot.m_timeStamp = 9950;
        EvGrenadeExplode explosion;
        explosion.m_centre = vector3df(50, 0, 0);
        explosion.m_damage = 20.0f;
        explosion.m_radius = 100.0f;
        explosion.m_damageType = DAMAGE_EXPLOSION;
        explosion.m_attacker = &b.shooter;
        auto hit = [&] {
            if (blast)
                t.target->onEvent(&explosion, &b.bus);
            else
                t.target->onEvent(&shot, &b.bus);
        };
        const char* what = blast ? "blast" : "shot";
        match.frozen = t.object.GetID();
        hit();
        EXPECT_EQ(100.0f, t.health->GetHealth()) << what << ", frozen";
        EXPECT_EQ(1, match.damageMessages) << what;
        match.frozen = -1;
        hit();
        EXPECT_EQ(90.0f, t.health->GetHealth()) << what << ", thawed";
        world.level.SetPlayer(nullptr);
    }
    SetCombatMatch(nullptr);
}

// In a freeze match the host freezes a target whose health a hit brings to 0, once, and never
// runs its death (it is frozen, not killed): a hit that leaves health freezes nobody, a target its record already holds frozen is not frozen again,
// and an object without a player record is frozen in place (no message names it).
TEST(TargetHitsOnTheHost, InAFreezeMatchAHitToNoHealthFreezesTheTargetOnce)
{
    struct SFreezeHost : CHostMatch
    {
        bool IsFreezeMatch() const override { return true; }
        bool IsFrozen(int playerId) const override { return playerId >= 0 && playerId == frozen; }
        int PlayerIdOf(const CGameObject* o) const override { return o == noRecord ? -1 : CHostMatch::PlayerIdOf(o); }
        void OnFreeze(int victim, int freezer) override { freezes.push_back({victim, freezer}); }
        int frozen = -1;
        const CGameObject* noRecord = nullptr;
        std::vector<std::vector<int>> freezes;
    };
    struct SCase
    {
        const char* name;
        float health;
        bool hasRecord;
        bool alreadyFrozen;
        std::vector<std::vector<int>> freezes;  // victim, freezer
        bool matchDead;
    };
    const SCase cases[] = {
        {"health left", 100.0f, true, false, {}, false},
        {"no health left", 10.0f, true, false, {{5, 2}}, false},
        {"exactly no health left", 15.0f, true, false, {{5, 2}}, false},
        {"already frozen", 10.0f, true, true, {}, false},
        {"no record, health left", 100.0f, false, false, {}, false},
        {"no record, no health left", 10.0f, false, false, {}, true},
    };
    for (const SCase& c : cases) {
        SFreezeHost match;
        SetCombatMatch(&match);
        {
            SCombatBus b;
            b.shooter.m_team = 7;
            STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, c.health);
            t.object.m_team = 3;
            if (!c.hasRecord)
                match.noRecord = &t.object;
            if (c.alreadyFrozen)
                match.frozen = t.object.GetID();
            EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
            e.m_timeStamp = 9950;
            t.target->onEvent(&e, &b.bus);
            EXPECT_EQ(c.health - 15.0f, t.health->GetHealth()) << c.name;
            EXPECT_EQ(c.freezes, match.freezes) << c.name;
            EXPECT_EQ(c.matchDead, t.health->IsMatchDead()) << c.name;
            // Never the death road: no corpse, the body keeps taking part in shots.
            EXPECT_FALSE(t.health->IsCorpse()) << c.name;
            EXPECT_TRUE(t.target->IsEnabled()) << c.name;
        }
        SetCombatMatch(nullptr);
    }
}

// The host alone decides what a blast does in a match: on a client an explosion, its own
// player's grenade too, takes no health and counts no kill.
TEST(TargetHitsInAMatch, AClientsExplosionTakesNoHealthAndCountsNoKill)
{
    struct SClientMatch : CHostMatch
    {
        bool IsServer() const override { return false; }
    } match;
    SetCombatMatch(&match);
    {
        SCombatBus b;
        b.shooter.m_team = 7;
        match.players = {&b.shooter};
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        t.object.m_team = 3;
        EvGrenadeExplode x;
        x.m_centre = vector3df(0, 0, 0);
        x.m_damage = 150.0f;
        x.m_radius = 200.0f;
        x.m_attacker = &b.shooter;
        x.m_playerIndex = b.shooter.GetID();
        t.target->onEvent(&x, &b.bus);
        EXPECT_EQ(100.0f, t.health->GetHealth());
        EXPECT_FALSE(t.object.IsDead());
        EXPECT_EQ(0, match.damageMessages);
        EXPECT_TRUE(match.kills.empty());
    }
    SetCombatMatch(nullptr);
}

// Friendly fire lets team mates hurt each other, except in a freeze match, where a team mate's
// shot or blast is always spared; an
// enemy's hurts in every match.
TEST(TargetHitsOnTheHost, InAFreezeMatchTeamMatesAreSparedEvenWithFriendlyFire)
{
    struct SMatch : CHostMatch
    {
        bool IsFreezeMatch() const override { return freeze; }
        bool freeze = false;
    };
    struct SCase
    {
        bool freeze;
        bool friendlyFire;
        bool mateHurts;
    };
    const SCase cases[] = {{false, false, false}, {false, true, true}, {true, false, false}, {true, true, false}};
    for (const SCase& c : cases) {
        for (const bool blast : {false, true}) {
            for (const int shooterTeam : {3, 7}) {
                SMatch match;
                match.freeze = c.freeze;
                match.friendlyFire = c.friendlyFire;
                SetCombatMatch(&match);
                {
                    SCombatBus b;
                    b.shooter.m_team = shooterTeam;
                    match.players = {&b.shooter};
                    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
                    t.object.m_team = 3;
                    if (blast) {
                        EvGrenadeExplode x;
                        x.m_centre = vector3df(0, 0, 0);
                        x.m_damage = 10.0f;
                        x.m_radius = 200.0f;
                        x.m_attacker = &b.shooter;
                        x.m_playerIndex = b.shooter.GetID();
                        t.target->onEvent(&x, &b.bus);
                    } else {
                        EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 10.0f);
                        e.m_timeStamp = 9950;
                        t.target->onEvent(&e, &b.bus);
                    }
                    const bool hurts = shooterTeam != 3 || c.mateHurts;
                    EXPECT_EQ(hurts, t.health->GetHealth() < 100.0f)
                        << "freeze " << c.freeze << " friendly fire " << c.friendlyFire << " blast " << blast
                        << " shooter team " << shooterTeam;
                }
                SetCombatMatch(nullptr);
            }
        }
    }
}

TEST(TargetHits, AFreshTargetRecordNamesTheCentreOfTheScreen)
{
    struct SCase
    {
        int width, height, x, y;
    };
    const SCase cases[] = {{1280, 800, 640, 400}, {1024, 600, 512, 300}, {0, 0, 512, 300}};
    const int savedW = g_ScreenW;
    const int savedH = g_ScreenH;
    for (const SCase& c : cases) {
        g_ScreenW = c.width;
        g_ScreenH = c.height;
        const TTarget t;
        EXPECT_EQ(c.x, t.m_screenX) << c.width << "x" << c.height;
        EXPECT_EQ(c.y, t.m_screenY) << c.width << "x" << c.height;
    }
    g_ScreenW = savedW;
    g_ScreenH = savedH;
}

// Bodies on a named node follow the node found at this activation. When the object wakes drawn
// by another node that lacks it, or without any scene node (its mesh was handed back), they follow
// the object, not the node of the earlier activation, which may now draw something else.
TEST(TargetHits, BodiesOnANodeTheObjectNoLongerHasFollowTheObject)
{
    for (const bool anotherNode : {true, false}) {
        SCOPED_TRACE(anotherNode ? "drawn by another node" : "without a scene node");
        auto* oldRoot = new vantry::scene::CEmptySceneNode(-1);
        auto* head = new vantry::scene::CEmptySceneNode(-1);
        head->setName("head");
        head->setPosition(vector3df(0, 0, 500));
        oldRoot->addChild(head);
        head->drop();
        {
            CGameObject o(1);
            o.SetPosition(vector3df(1000, 0, 0));
            oldRoot->setPosition(vector3df(1000, 0, 0));
            oldRoot->grab();
            o.SetSceneNode(oldRoot);
            CComponentTargetable record;
            record.m_targetable = true;
            CContainerCapsule sphere = SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f);
            sphere.m_node = "head";
            CContainerCapsule capsule = SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f);
            capsule.m_length = 40.0f;
            capsule.m_node = "head";
            record.m_bodies = {sphere, capsule};
            auto* target = new CTargetableComponent(&o);
            target->SetTemplate(&record);
            o.AddComponent(target);
            target->Load(nullptr);
            target->Init();
            target->OnObjActivate();
            target->Update(0);
            ASSERT_EQ(2u, target->GetBodies().size());
            for (CCollisionBody* body : target->GetBodies())
                ASSERT_NEAR(500.0f, body->GetCenter().Z, 1e-3f) << body->GetType() << ": on the head";

            // The object sleeps; its old node lives on far away (drawing something else).
            if (!anotherNode)
                o.SetSceneNode(nullptr);
            oldRoot->setPosition(vector3df(-3000, 0, 0));
            oldRoot->updateAbsolutePosition(true);
            oldRoot->drop();
            if (anotherNode) {
                auto* newRoot = new vantry::scene::CEmptySceneNode(-1);
                newRoot->setPosition(vector3df(1000, 0, 0));
                o.SetSceneNode(newRoot);
            }
            target->OnObjActivate();
            target->Update(0);
            for (CCollisionBody* body : target->GetBodies()) {
                EXPECT_NEAR(1000.0f, body->GetCenter().X, 1e-3f) << body->GetType() << ": with the object";
                EXPECT_NEAR(0.0f, body->GetCenter().Z, 1e-3f) << body->GetType() << ": with the object";
            }
            Capsule shot;
            shot.a = vector3df(1000, -500, 0);
            shot.b = vector3df(1000, 500, 0);
            TTarget hit;
            EXPECT_TRUE(target->CheckCollisionWithRay(shot, hit)) << "a shot through the object missed its bodies";
        }
        oldRoot->drop();
    }
}

// The component's own lock-on test: a targetable object inside the frustum is found, dead or
// alive; one whose record (or a script) says not targetable is not. What it finds is the body's
// centre, as point, body centre and shot point alike; the damage factor, body index and body
// stay what the record held (they are the ray test's).
TEST(TargetHits, TheLockOnTestFindsTargetableObjectsDeadOrAlive)
{
    vantry::scene::SViewFrustum frustum;
    for (vantry::core::plane3df& plane : frustum.Planes)
        plane = vantry::core::plane3df(vector3df(0, 1, 0), -1000.0f);  // inside: y below 1000
    frustum.CameraPosition = vector3df(0, 0, 0);
    struct SCase
    {
        const char* what;
        bool recordTargetable;
        bool dead;
        bool found;
    };
    const SCase cases[] = {
        {"alive", true, false, true},
        {"dead", true, true, true},
        {"a record that says not targetable", false, false, false},
    };
    for (const SCase& c : cases) {
        // A head 30 above the object's position, of factor 2.
        STarget t(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 30), 2.0f)});
        t.record.m_targetable = c.recordTargetable;
        t.target->ReInit();
        if (c.dead)
            t.object.ReceiveDamage(CDamage{1000.0f}, false);
        ASSERT_EQ(c.dead, t.object.IsDead()) << c.what;
        TTarget found;
        EXPECT_EQ(c.found, t.target->CheckCollisionWithFrustum(frustum, found)) << c.what;
        if (c.found) {
            const vector3df centre(0, 100, 30);
            EXPECT_EQ(&t.object, found.m_target) << c.what;
            EXPECT_FLOAT_EQ(100.0f * 100.0f + 30.0f * 30.0f, found.m_distance) << c.what;
            EXPECT_EQ(centre, found.m_point) << c.what;
            EXPECT_EQ(vector3df(0, 0, 30), found.m_relativePoint) << c.what;
            EXPECT_EQ(centre, found.m_bodyCentre) << c.what;
            EXPECT_EQ(centre, found.m_shotPoint) << c.what;
            EXPECT_FLOAT_EQ(1.0f, found.m_damageFactor) << c.what;
            EXPECT_EQ(-1, found.m_bodyIndex) << c.what;
            EXPECT_EQ(nullptr, found.m_body) << c.what;
        }
        // A shot, on the other hand, passes through the dead and the not targetable.
        Capsule shot;
        shot.a = vector3df(0, -500, 30);
        shot.b = vector3df(0, 500, 30);
        TTarget hit;
        EXPECT_EQ(!c.dead && c.recordTargetable, t.target->CheckCollisionWithRay(shot, hit)) << c.what;
    }
    // Of two bodies inside the frustum, the first in the list is the one found.
    STarget two(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 30), 2.0f), SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    TTarget first;
    ASSERT_TRUE(two.target->CheckCollisionWithFrustum(frustum, first));
    EXPECT_EQ(vector3df(0, 100, 30), first.m_bodyCentre);
}

// The script command "targetable": "enable" and "disable" set the flag, any other word leaves it;
// a target made untargetable lets shots and blasts pass, the component itself still enabled.
TEST(TargetHits, TheTargetableScriptCommandSetsTheFlagAndNothingElse)
{
    struct SCase
    {
        const char* word;
        bool before;
        bool after;
    };
    const SCase cases[] = {
        {"disable", true, false}, {"enable", false, true}, {"maybe", true, true}, {"maybe", false, false}};
    for (const SCase& c : cases) {
        SCombatBus b;
        b.shooter.m_team = 2;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        t.target->SetTargetable(c.before);
        IC_Event_Script_Event e;
        e.name = "targetable";
        SScriptEventValue word;
        word.kind = SScriptEventValue::Text;
        word.text = c.word;
        e.values = {word};
        t.object.OnEvent(16, &e);
        EXPECT_EQ(c.after, t.object.IsTargetable()) << c.word << c.before;
        EXPECT_TRUE(t.target->IsEnabled()) << c.word << c.before;
        const EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
        t.target->onEvent(&shot, &b.bus);
        EvGrenadeExplode blast;
        blast.m_centre = vector3df(0, 0, 0);
        blast.m_damage = 10.0f;
        blast.m_radius = 100.0f;
        blast.m_attacker = &b.shooter;
        blast.m_damageType = DAMAGE_EXPLOSION;
        t.target->onEvent(&blast, &b.bus);
        EXPECT_FLOAT_EQ(c.after ? 100.0f - 15.0f - 10.0f : 100.0f, t.health->GetHealth()) << c.word << c.before;
    }
    // Another command with the same word is not this component's.
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    IC_Event_Script_Event e;
    e.name = "visible";
    SScriptEventValue word;
    word.kind = SScriptEventValue::Text;
    word.text = "disable";
    e.values = {word};
    t.object.OnEvent(16, &e);
    EXPECT_TRUE(t.object.IsTargetable());
}

// A cloaked commander (the player's aim may not pick it, its record lets the player hit it)
// shields what stands behind it from the player's bullet: the bullet stops at the commander.
TEST(TargetHits, ACloakedTargetInFrontStopsThePlayersBullet)
{
    SCombatBus b;
    SCollisionWorld world;
    world.level.SetPlayer(&b.shooter);
    b.shooter.m_team = 7;
    STarget cloaked(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    STarget behind(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    cloaked.object.SetTargetVisible(false);  // the cloak: hidden from the player's aim only
    const EvBulletTravel e = b.Shot(vector3df(0, 0, 0), vector3df(0, 500, 0), 15.0f);
    for (CTargetableComponent* t : {behind.target, cloaked.target})
        t->onEvent(&e, &b.bus);
    EXPECT_EQ(85.0f, cloaked.health->GetHealth());
    EXPECT_EQ(100.0f, behind.health->GetHealth());
    world.level.SetPlayer(nullptr);
}

// Four of the host's rules on one scene: an enemy player (id 2, showing weapon 2003 by now)
// shoots or blasts a target of 10 health with a hit effect. A shot's moment is its stamp for a
// bullet, but now for a projectile that flies (a rocket), each less the shooter's latency; the
// grenade trap, as shot on the host, shows no hit effect; a blast's death message names cause 2
// for a sticky grenade and 1 for another, and for a blast of no grenade the killer's current
// weapon.
TEST(TargetHitsOnTheHost, ShotMomentsTheTrapsHitEffectAndWhatABlastsDeathMessageNames)
{
    enum EKind { BulletShot, RocketShot, TrapShot, StickyBlast, HandGrenadeBlast, PlainBlast };
    struct SCase
    {
        const char* what;
        EKind kind;
        int askedTime;  // the moment the target's place was asked for, -1 for none
        int effects;    // hit effects shown, -1 where it does not matter
        std::vector<std::vector<int>> kills;
    };
    const SCase cases[] = {
        {"a bullet: its stamp less the latency", BulletShot, 9850, 1, {}},
        {"a rocket: now less the latency", RocketShot, 9900, 1, {}},
        {"the grenade trap: no hit effect", TrapShot, -1, 0, {}},
        {"a sticky grenade's kill: cause 2", StickyBlast, -1, -1, {{5, 2, 0, 0, 2}}},
        {"a hand grenade's kill: cause 1", HandGrenadeBlast, -1, -1, {{5, 2, 0, 0, 1}}},
        {"a blast of no grenade: the killer's weapon", PlainBlast, -1, -1, {{5, 2, 2003, 0, 0}}},
    };
    for (const SCase& c : cases) {
        CHostMatch match;
        SetCombatMatch(&match);
        {
            SEffectPools fx;
            STrapClock clock;
            SCombatBus b;
            b.shooter.m_team = 7;
            auto* remote = new RemotePlayerComponent(&b.shooter);
            b.shooter.AddComponent(remote);
            RemotePlayerComponent::TWeapon weapon;
            weapon.weaponType = 2003;
            remote->AddWeapon(weapon);
            remote->SetCurrentWeapon(2003);
            match.players = {&b.shooter};
            STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f,
                      c.kind == TrapShot ? 2575 : -1);
            t.object.m_team = 3;
            CComponentGrenadeTrigger trapRecord;
            if (c.kind == TrapShot) {
                auto* trigger = new CGrenadeTriggerComponent(&t.object);
                trigger->SetTemplate(&trapRecord);
                t.object.AddComponent(trigger);
                trigger->Load(nullptr);
            }
            t.record.m_damageEffect = "sparks";
            t.target->ReInit();
            CComponentProjectile flying;
            flying.m_bullet = c.kind == BulletShot;
            auto* projectile = new CProjectileComponent(&b.projectile);
            projectile->SetTemplate(&flying);
            b.projectile.AddComponent(projectile);
            projectile->Load(nullptr);
            CComponentGrenade grenadeRecord;
            grenadeRecord.m_sticky = c.kind == StickyBlast;
            CGameObject grenadeObject(40);
            auto* grenade = new CGrenadeComponent(&grenadeObject);
            grenade->SetTemplate(&grenadeRecord);
            grenadeObject.AddComponent(grenade);
            grenade->Load(nullptr);

            if (c.kind == BulletShot || c.kind == RocketShot || c.kind == TrapShot) {
                EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 5.0f);
                e.m_timeStamp = 9950;
                t.target->onEvent(&e, &b.bus);
            } else {
                EvGrenadeExplode x;
                x.m_centre = vector3df(0, 0, 0);
                x.m_damage = 100.0f;
                x.m_radius = 200.0f;
                x.m_attacker = &b.shooter;
                x.m_playerIndex = static_cast<std::int8_t>(b.shooter.GetID());
                x.m_source = c.kind == PlainBlast ? nullptr : &grenadeObject;
                t.target->onEvent(&x, &b.bus);
                ASSERT_TRUE(t.object.IsDead()) << c.what;
            }
            if (c.askedTime == -1) {
                EXPECT_TRUE(match.askedTimes.empty()) << c.what;
            } else {
                EXPECT_EQ(std::vector<int>{c.askedTime}, match.askedTimes) << c.what;
            }
            if (c.effects >= 0) {
                EXPECT_EQ(static_cast<unsigned>(c.effects), fx.Pool(SEffectPools::SPARKS)->Used()) << c.what;
            }
            EXPECT_EQ(c.kills, match.kills) << c.what;
        }
        SetCombatMatch(nullptr);
    }
}

// A target set up by its first Init alone, as the level builds its objects: the record's
// targetable flag and its hit effect hold from the start, a component disabled before is enabled
// again, the first of two critical spheres is the critical one, and the height is that of the
// highest body wherever it stands in the list.
TEST(TargetHits, TheFirstInitAloneTakesTheWholeRecord)
{
    SEffectPools fx;
    SCombatBus b;
    b.shooter.m_team = 2;
    CGmObjPool* sparks = fx.Pool(SEffectPools::SPARKS);
    ASSERT_NE(nullptr, sparks);
    for (const bool targetable : {true, false}) {
        SCOPED_TRACE(targetable ? "targetable" : "not targetable");
        CGameObject o(5);
        CComponentHealth healthRecord;
        healthRecord.m_maxHealth = 100.0f;
        auto* health = new CHealthComponent(&o);
        health->SetTemplate(&healthRecord);
        o.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        CComponentTargetable record;
        record.m_targetable = targetable;
        record.m_flag2 = true;
        record.m_damageEffect = "sparks";
        record.m_bodies = {SphereEntry(10.0f, vector3df(0, 0, 0), 2.0f), SphereEntry(10.0f, vector3df(0, 0, 40), 3.0f)};
        auto* target = new CTargetableComponent(&o);
        target->SetTemplate(&record);
        o.AddComponent(target);
        target->Load(nullptr);
        target->Enable(false);
        target->Init();
        target->OnObjActivate();
        target->Update(0);
        EXPECT_TRUE(target->IsEnabled());
        ASSERT_EQ(2u, target->GetBodies().size());
        EXPECT_EQ(target->GetBodies()[0], target->GetCriticalSphere());
        EXPECT_NEAR(50.0f, target->GetHeight(), 1e-4f);
        const EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 1.0f);
        target->onEvent(&shot, &b.bus);
        EXPECT_EQ(targetable ? 1u : 0u, sparks->Used());
        EXPECT_FLOAT_EQ(targetable ? 98.0f : 100.0f, health->GetHealth());
        if (sparks->Used() > 0)
            fx.RunOut(sparks->Slot(0));
    }
}

// The low-health effect starts once the health is at most the record's share of the maximum,
// and never on an object without health, which has no maximum to take a share of.
TEST(TargetHits, TheLowHealthEffectStartsAtItsShareOfTheMaximum)
{
    struct SCase
    {
        const char* what;
        float damage;
        bool hasHealth;
        bool shown;
    };
    const SCase cases[] = {
        {"health 50 of 100, threshold 50", 50.0f, true, true},
        {"health 51 of 100, threshold 50", 49.0f, true, false},
        {"no health component", 0.0f, false, false},
    };
    for (const SCase& c : cases) {
        SEffectPools fx;
        SCombatBus b;
        b.shooter.m_team = 2;
        CGameObject o(5);
        CComponentHealth healthRecord;
        healthRecord.m_maxHealth = 100.0f;
        if (c.hasHealth) {
            auto* health = new CHealthComponent(&o);
            health->SetTemplate(&healthRecord);
            o.AddComponent(health);
            health->Load(nullptr);
            health->Init();
        }
        CComponentTargetable record;
        record.m_targetable = true;
        record.m_flag2 = true;
        record.m_lowHealthEffect = "smoke";
        record.m_lowHealthPercent = 50.0f;
        record.m_bodies = {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)};
        auto* target = new CTargetableComponent(&o);
        target->SetTemplate(&record);
        o.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);
        const EvBulletTravel shot = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), c.damage);
        target->onEvent(&shot, &b.bus);
        EXPECT_EQ(c.shown ? 1u : 0u, fx.Pool(SEffectPools::SMOKE)->Used()) << c.what;
    }
}

// A pooled effect element comes back as its last use left it, moved, turned and hidden: on a
// named node the low-health and the death effect are still put at the node's origin, unturned,
// and shown.
TEST(TargetHits, EffectsOnANamedNodeStartAtItsOriginWhereverTheirElementWasLeft)
{
    for (const bool death : {false, true}) {
        SCOPED_TRACE(death ? "death effect" : "low-health effect");
        SEffectPools fx;
        SCombatBus b;
        b.shooter.m_team = 2;
        STarget t(vector3df(50, 60, 0), {SphereEntry(10.0f, vector3df(0, 0, 100), 1.0f)});
        auto* root = new vantry::scene::CEmptySceneNode(-1);
        auto* chest = new vantry::scene::CEmptySceneNode(-1);
        chest->setName("chest");
        chest->setPosition(vector3df(0, 0, 100));
        root->addChild(chest);
        chest->drop();
        t.object.SetSceneNode(root);
        root->setPosition(vector3df(50, 60, 0));
        if (death) {
            t.record.m_deathEffect = "smoke";
            t.record.m_deathNode = "chest";
        } else {
            t.record.m_lowHealthEffect = "smoke";
            t.record.m_lowHealthPercent = 50.0f;
            t.record.m_damageNode = "chest";
        }
        t.target->ReInit();
        t.target->OnObjActivate();
        t.target->Update(0);
        CHealthNoticeListener keeper(90, &t.object);
        keeper.keepAlive = true;
        t.health->AddDeadListener(&keeper);
        CGmObjPool* smoke = fx.Pool(SEffectPools::SMOKE);
        CGameObject* element = smoke->Slot(0);
        ASSERT_NE(nullptr, element);
        ASSERT_NE(nullptr, element->GetSceneNode());
        element->GetSceneNode()->setPosition(vector3df(7, 8, 9));
        element->GetSceneNode()->setRotation(vantry::core::quaternion(0.5f, 0.5f, 0.5f, 0.5f));
        SEffectPools::Effect(element)->SetVisible(false);

        const EvBulletTravel shot = b.Shot(vector3df(50, -100, 100), vector3df(50, 300, 100), death ? 100.0f : 60.0f);
        t.target->onEvent(&shot, &b.bus);
        ASSERT_EQ(death, t.object.IsDead());
        ASSERT_EQ(1u, smoke->Used());
        ASSERT_EQ(element, smoke->Slot(0));
        EXPECT_EQ(chest, element->GetSceneNode()->getParent());
        ExpectNear(vector3df(0, 0, 0), element->GetSceneNode()->getPosition(), "at the chest's origin");
        ExpectTurn(vantry::core::quaternion(0, 0, 0, 1), element->GetSceneNode()->getRotation(), "unturned");
        ASSERT_EQ(1u, SEffectPools::Effect(element)->GetSystems().size());
        EXPECT_TRUE(SEffectPools::Effect(element)->GetSystems()[0]->isVisible());
    }
}

// The death effect is taken from its pool where the death node stands: near the camera the
// pool's alternative serves it, however far the object's own position lies.
TEST(TargetHits, TheDeathEffectIsTakenWhereItsNodeStands)
{
    constexpr int FarBoom = 9311;
    constexpr int NearBoom = 9312;
    effectsfile::SSystem glow;
    glow.sysMinLifeTime = glow.sysMaxLifeTime = 300;
    glow.emitter.minParticlesPerSecond = glow.emitter.maxParticlesPerSecond = 0;
    const effectsfile::Bytes effectBytes = effectsfile::WriteEffectsFile({{"boom", {glow}}, {"boom near", {glow}}});
    CEffectsManager effects;
    ASSERT_EQ(0, effects.Deserialize(effectBytes.data(), effectBytes.size()));
    auto boom = std::make_shared<CComponentBuiltinEffect>();
    boom->m_effectName = "boom";
    auto nearBoom = std::make_shared<CComponentBuiltinEffect>();
    nearBoom->m_effectName = "boom near";
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{FarBoom, "boom", {}, {{0, true, nullptr}, {CEffectComponent::TYPE, true, boom}}},
                               {NearBoom, "boom near", {}, {{0, true, nullptr}, {CEffectComponent::TYPE, true, nearBoom}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool record;
    record.m_pools = {{FarBoom, NearBoom, 1, 0}, {NearBoom, -1, 1, 0}};
    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene(
        new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    auto* camera = new vantry::scene::CCameraSceneNode(-1, vector3df(0, 0, 0), vector3df(0, 1, 0), false);
    scene->getRootSceneNode()->addChild(camera);
    camera->drop();
    scene->setActiveCamera(camera);
    scene->getRootSceneNode()->updateAbsolutePosition(true);
    CLevel level;
    level.Create(&record, &manager);
    level.SetSceneManager(scene.get());
    level.RequestElementById(FarBoom);
    level.InitPools(0, level.GetPoolsCount());

    SCombatBus b;
    b.shooter.m_team = 2;
    // The object 5000 from the camera, its head 500 from it.
    STarget t(vector3df(5000, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    auto* head = new vantry::scene::CEmptySceneNode(-1);
    head->setName("head");
    head->setPosition(vector3df(-4500, 0, 0));
    root->addChild(head);
    head->drop();
    t.object.SetSceneNode(root);
    root->setPosition(vector3df(5000, 0, 0));
    t.record.m_deathEffect = "boom";
    t.record.m_deathNode = "head";
    t.target->ReInit();
    t.target->OnObjActivate();
    t.target->Update(0);
    CHealthNoticeListener keeper(90, &t.object);
    keeper.keepAlive = true;
    t.health->AddDeadListener(&keeper);
    const EvBulletTravel shot = b.Shot(vector3df(5000, -100, 0), vector3df(5000, 100, 0), 15.0f);
    t.target->onEvent(&shot, &b.bus);
    ASSERT_TRUE(t.object.IsDead());
    EXPECT_EQ(1u, level.GetPoolForTemplateID(NearBoom)->Used());
    EXPECT_EQ(0u, level.GetPoolForTemplateID(FarBoom)->Used());
    level.ResetPools();
}

// A match player lives again through its targetable's ReInit alone, without a reset of the
// component: the low-health effect its death gave back is not held any more, and the new life
// shows one of its own once it is low again.
TEST(TargetHits, ALifeAfterADeathWithoutAResetShowsItsOwnLowHealthEffect)
{
    SEffectPools fx;
    SCombatBus b;
    b.shooter.m_team = 2;
    STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
    t.record.m_lowHealthEffect = "smoke";
    t.record.m_lowHealthPercent = 50.0f;
    t.target->ReInit();
    CGmObjPool* smoke = fx.Pool(SEffectPools::SMOKE);
    const EvBulletTravel heavy = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 60.0f);
    t.target->onEvent(&heavy, &b.bus);
    ASSERT_EQ(1u, smoke->Used());
    t.target->onEvent(&heavy, &b.bus);
    ASSERT_TRUE(t.object.IsDead());
    ASSERT_EQ(0u, smoke->Used()) << "the death gave the effect back";

    t.health->ResetComponent();
    t.health->ReInit();
    t.target->ReInit();
    ASSERT_FALSE(t.object.IsDead());
    t.target->onEvent(&heavy, &b.bus);
    EXPECT_EQ(1u, smoke->Used()) << "the new life's own low-health effect";
}

// A flag the host's carrier dropped dead lies under the root of the level's scene, wherever its
// node hung: under the dead body's bone in a tree the scene no longer holds, under nothing, or
// under a node of the scene.
TEST(CombatFeeders, ADroppedFlagHangsUnderTheLevelsSceneWhereverItsNodeHung)
{
    enum EHung { BODY_OUT_OF_SCENE, NOTHING, NODE_IN_SCENE };
    for (const EHung hung : {BODY_OUT_OF_SCENE, NOTHING, NODE_IN_SCENE}) {
        SCOPED_TRACE(hung);
        // The scene outlives the carrier and the flag: a node that hung in it tells its scene
        // manager as it goes.
        vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
        vantry::intrusive_ptr<vantry::scene::CSceneManager> scene =
            vantry::adopt(new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr));
        SFlagCarrier h;
        h.world.level.SetSceneManager(scene.get());
        vantry::intrusive_ptr<vantry::scene::ISceneNode> body = vantry::adopt(new vantry::scene::CEmptySceneNode(-1));
        auto* bone = new vantry::scene::CEmptySceneNode(-1);
        body->addChild(bone);
        bone->drop();
        auto* room = new vantry::scene::CEmptySceneNode(-1);
        scene->getRootSceneNode()->addChild(room);
        room->drop();
        auto* flagNode = new vantry::scene::CEmptySceneNode(-1);
        h.flagObject.SetSceneNode(flagNode);
        if (hung == BODY_OUT_OF_SCENE)
            bone->addChild(flagNode);
        else if (hung == NODE_IN_SCENE)
            room->addChild(flagNode);

        h.carrier.SetPosition(vector3df(500, 400, 300));
        CDamage blow;
        blow.m_amount = 1000.0f;
        blow.m_type = DAMAGE_SHOT;
        h.carrier.ReceiveDamage(blow, false);
        ASSERT_TRUE(h.carrier.IsDead());
        ASSERT_EQ(-1, h.flag->GetCarrier());
        EXPECT_EQ(scene->getRootSceneNode(), flagNode->getParent());
        flagNode->remove();
        h.world.level.SetSceneManager(nullptr);
    }
}

// The draw drops the first weapon whose weighed share the drawn number stays below, never one
// it only reaches: with a weight of 1 the draw is always 0, so a full gun (share 0) gives
// nothing while an empty one (share 1) gives its box, set up from its record again.
TEST(DeathDrops, ADrawThatOnlyReachesAWeaponsShareDropsNothing)
{
    auto gun = RangeWeapon("drop gun", 5, -1);
    gun->m_maxAmmo = 30;
    gun->m_powerUpProbability = 1;
    gun->m_powerUpId = kDropBox;
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 1;
    manager->m_weapons = {{kDropGun, true, true}};
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({
        {kDropGun, "drop gun", {}, {{58, true, gun}}},
        {kDropBox, "ammo box", {}, {{0, true, nullptr}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
    struct SCase
    {
        int reserve;
        unsigned drops;
    };
    CComponentBase boxRecord;  // outlives the levels below, whose box holds it
    boxRecord.m_id = kDropBox;
    boxRecord.m_rotation[2] = 90.0f;
    boxRecord.m_scale[0] = boxRecord.m_scale[1] = boxRecord.m_scale[2] = 1.0f;
    boxRecord.m_visible = true;
    for (const SCase& c : {SCase{30, 0u}, SCase{0, 1u}}) {
        SCOPED_TRACE(c.reserve);
        CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        SetCombatObjectManager(&objects);
        CZone zone(5);
        CLevel level;
        CComponentLevelPool pools;
        pools.m_pools = {{kDropBox, -1, 1, 0}};
        level.Create(&pools, &objects);
        level.RequestElementById(kDropBox);
        level.InitPools(0, level.GetPoolsCount());
        CGameObject player(1, 15);
        CWeaponManager weapons(&player);
        weapons.Init();
        CWeaponComponent* current = weapons.GetCurrentWeapon();
        ASSERT_NE(nullptr, current);
        current->SetTotalAmmo(c.reserve, 0);
        // The box's record turns it a quarter about the vertical; the reset of its last life
        // left it straight along the world's axes.
        CGameObject* box = level.GetPoolForTemplateID(kDropBox)->Slot(0);
        box->InitComponentBase(&boxRecord, false);
        const vector3df turnedX = box->m_axisX;
        ASSERT_GT((turnedX - vector3df(1, 0, 0)).getLength(), 0.5f);
        box->ResetObject();
        CGameObject enemy(50, 900);
        CComponentHealth record;
        record.m_maxHealth = 10.0f;
        record.m_dropsPowerUp = true;
        auto* health = new CHealthComponent(&enemy);
        health->SetTemplate(&record);
        enemy.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        enemy.SetZone(&zone);
        CDamage shot;
        shot.m_amount = 25.0f;
        shot.m_attacker = &player;
        enemy.ReceiveDamage(shot, false);
        ASSERT_TRUE(enemy.IsDead());
        EXPECT_EQ(c.drops, level.GetPoolForTemplateID(kDropBox)->Used());
        if (c.drops == 1u) {
            EXPECT_NEAR(0.0f, (box->m_axisX - turnedX).getLength(), 1e-4f) << "set up from its record";
        }
        enemy.SetZone(nullptr);
        SetCombatObjectManager(nullptr);
    }
}

// A carrier from another device hung the flag under its body; dropping dead on the host, it no
// longer names the flag that now lies on the ground.
TEST(CombatFeeders, ARemoteCarrierDroppingDeadLetsGoOfTheFlag)
{
    SFlagCarrier h;
    auto* remote = new RemotePlayerComponent(&h.carrier);
    h.carrier.AddComponent(remote);
    remote->AddFlag(&h.flagObject);
    ASSERT_EQ(&h.flagObject, remote->GetCarriedFlag());
    h.carrier.SetPosition(vector3df(500, 400, 300));
    CDamage blow;
    blow.m_amount = 1000.0f;
    blow.m_type = DAMAGE_SHOT;
    h.carrier.ReceiveDamage(blow, false);
    ASSERT_TRUE(h.carrier.IsDead());
    EXPECT_EQ(-1, h.flag->GetCarrier());
    EXPECT_EQ(nullptr, remote->GetCarriedFlag());
}

// The host's damage message gives where the shot struck relative to the object's position where
// it stood when the shot was fired (the point of the shot nearest the body it struck, less that
// position), not to the body's centre and not to where the object stands now: a shot that passes
// 4 to the side of a body at the object's origin, and one that passes a body raised 6 above it.
TEST(TargetHitsOnTheHost, TheDamageMessageGivesTheHitPointRelativeToTheObjectWhereItStood)
{
    struct CHostMatchOffsets : CHostMatch
    {
        void OnDamage(CGameObject*, const CDamage&, const vector3df& offset) override { offsets.push_back(offset); }
        std::vector<vector3df> offsets;
    };
    struct SCase
    {
        const char* what;
        vector3df bodyOffset;
    };
    const SCase cases[] = {
        {"a body at the object's origin", vector3df(0, 0, 0)},
        {"a body raised above the origin", vector3df(0, 0, 6)},
    };
    for (const SCase& c : cases) {
        CHostMatchOffsets match;
        match.pastPosition = vector3df(0, 100, 0);
        SetCombatMatch(&match);
        {
            SCombatBus b;
            b.shooter.m_team = 7;
            STarget mover(vector3df(200, 100, 0), {SphereEntry(10.0f, c.bodyOffset, 1.0f)});
            mover.object.m_team = 3;
            EvBulletTravel e = b.Shot(vector3df(4, 0, 0), vector3df(4, 500, 0), 15.0f);
            e.m_timeStamp = 9950;
            mover.target->onEvent(&e, &b.bus);
            EXPECT_EQ(85.0f, mover.health->GetHealth()) << c.what;
            ASSERT_EQ(1u, match.offsets.size()) << c.what;
            EXPECT_TRUE(match.offsets[0].equals(vector3df(4, 0, 0), 0.01f))
                << c.what << ": " << match.offsets[0].X << " " << match.offsets[0].Y << " " << match.offsets[0].Z;
        }
        SetCombatMatch(nullptr);
    }
}

// The death message names the killer's current weapon. The host's own player has no
// remote-player component: its weapon is the one its weapon manager holds now (601 here). Any
// other killer without a remote-player component names none, whatever the host's player holds.
TEST(TargetHitsOnTheHost, AKillByTheHostsOwnPlayerNamesTheWeaponItHolds)
{
    struct SCase
    {
        const char* what;
        bool killerIsHostsPlayer;
        std::vector<std::vector<int>> kills;
    };
    const SCase cases[] = {
        {"the host's own player", true, {{5, 1, 601, 0, 0}}},
        {"an object that is not the host's player", false, {{5, 2, 0, 0, 0}}},
    };
    for (const SCase& c : cases) {
        // The host's player holds its weapon from before the match (a match start would hand
        // out the match's own weapons).
        SFeedersArsenal arsenal;
        ASSERT_EQ(601, arsenal.manager_->GetCurrentWeaponType()) << c.what;
        CHostMatch match;
        SetCombatMatch(&match);
        {
            SCollisionWorld world;
            SCombatBus b;
            b.shooter.m_team = 7;
            arsenal.player.m_team = 7;
            arsenal.player.SetZone(&b.zone);
            world.level.SetPlayer(&arsenal.player);
            STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)}, 10.0f);
            EvBulletTravel e = b.Shot(vector3df(0, -100, 0), vector3df(0, 100, 0), 15.0f);
            e.m_timeStamp = 9950;
            if (c.killerIsHostsPlayer)
                e.m_attacker = &arsenal.player;
            t.target->onEvent(&e, &b.bus);
            ASSERT_TRUE(t.object.IsDead()) << c.what;
            EXPECT_EQ(c.kills, match.kills) << c.what;
            world.level.SetPlayer(nullptr);
            arsenal.player.SetZone(nullptr);
        }
        SetCombatMatch(nullptr);
    }
}

// A shot is tested as a capsule of the event's radius: a thick shot that passes 15 from the
// centre of a body of radius 10 grazes it, a thin one along the same line misses.
TEST(TargetHits, AShotIsAsThickAsItsRadius)
{
    struct SCase
    {
        const char* what;
        float radius;
        float health;
        bool stopped;
    };
    const SCase cases[] = {
        {"a thin shot", 0.0f, 100.0f, false},
        {"a shot of radius 8", 8.0f, 85.0f, true},
    };
    for (const SCase& c : cases) {
        SCombatBus b;
        b.shooter.m_team = 2;
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        const EvBulletTravel e = b.Shot(vector3df(15, -100, 0), vector3df(15, 100, 0), 15.0f, c.radius);
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(c.health, t.health->GetHealth()) << c.what;
        const bool stopped = std::find(b.catcher.types.begin(), b.catcher.types.end(), EV_BULLET_HIT) != b.catcher.types.end();
        EXPECT_EQ(c.stopped, stopped) << c.what;
    }
}

// A shot that starts inside its shooter's own body, or inside the body of what carries the
// shooter (a turret's mount, a rider's vehicle), is not stopped there: the shooter and its
// ancestors take no part in the shot, so the target in front takes it.
TEST(TargetHits, TheShootersOwnBodyAndItsCarriersNeverStopItsBullet)
{
    for (const bool carried : {false, true}) {
        SCombatBus b;
        b.shooter.m_team = 2;
        STarget bearer(vector3df(0, 0, 0), {SphereEntry(20.0f, vector3df(0, 0, 0), 1.0f)});
        bearer.object.m_team = 2;
        bearer.object.SetZone(&b.zone);
        STarget front(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        if (carried)
            b.shooter.m_parentObject = &bearer.object;
        EvBulletTravel e = b.Shot(vector3df(0, 5, 0), vector3df(0, 500, 0), 15.0f);
        if (!carried)
            e.m_attacker = &bearer.object;
        for (CTargetableComponent* t : {bearer.target, front.target})
            t->onEvent(&e, &b.bus);
        EXPECT_EQ(100.0f, bearer.health->GetHealth()) << carried;
        EXPECT_EQ(85.0f, front.health->GetHealth()) << carried;
        b.shooter.m_parentObject = nullptr;
        bearer.object.SetZone(nullptr);
    }
}

// A disabled object hears no event, so it stops no bullet for the target behind it; enabled, it
// does.
TEST(TargetHits, ADisabledObjectShieldsNobodyBehindIt)
{
    for (const bool enabled : {true, false}) {
        SCombatBus b;
        b.shooter.m_team = 2;
        STarget front(vector3df(0, 100, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        STarget behind(vector3df(0, 300, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        front.object.Enable(enabled);
        ASSERT_EQ(enabled, front.object.IsEnabled());
        const EvBulletTravel e = b.Shot(vector3df(0, 0, 0), vector3df(0, 500, 0), 15.0f);
        behind.target->onEvent(&e, &b.bus);
        EXPECT_EQ(enabled ? 100.0f : 85.0f, behind.health->GetHealth()) << enabled;
    }
}

// A stale shot (of a projectile handed back to its pool) is dropped before anything else: it does
// not even look at the target's health. A target whose health fell low by other means (a script)
// shows its low-health effect at the next event that reaches it, a shot that misses it too, but
// not at a stale shot.
TEST(TargetHits, AStaleShotDoesNotStartTheLowHealthEffect)
{
    struct SCase
    {
        const char* what;
        bool stale;
        float shotX;  // 0 through the target, 100 beside it
        unsigned int shown;
    };
    const SCase cases[] = {
        {"a stale shot at the target", true, 0.0f, 0u},
        {"a live shot that misses", false, 100.0f, 1u},
    };
    for (const SCase& c : cases) {
        SEffectPools fx;
        SCombatBus b;
        b.shooter.m_team = 2;
        CGmObjPool handedBack;
        if (c.stale) {
            b.projectile.m_pool = &handedBack;
            b.projectile.m_inUse = false;
        }
        STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
        t.record.m_lowHealthEffect = "smoke";
        t.record.m_lowHealthPercent = 50.0f;
        t.target->ReInit();
        t.health->SetHealth(30.0f);
        ASSERT_EQ(0u, fx.Pool(SEffectPools::SMOKE)->Used()) << c.what;
        const EvBulletTravel e = b.Shot(vector3df(c.shotX, -100, 0), vector3df(c.shotX, 100, 0), 10.0f);
        t.target->onEvent(&e, &b.bus);
        EXPECT_EQ(30.0f, t.health->GetHealth()) << c.what;
        EXPECT_EQ(c.shown, fx.Pool(SEffectPools::SMOKE)->Used()) << c.what;
        b.projectile.m_pool = nullptr;
    }
}

// A flash blinds for whole milliseconds, the fraction cut off: 333 ms x falloff 0.75 is 249.75
// and blinds for 249; with the attacker's perk 15 (+50 %) on the match host, 374.625 gives 374.
TEST(TargetHits, AFlashsLengthDropsItsFraction)
{
    struct SFlashMatch : CHostMatch
    {
        void OnFlash(int playerId, int ms) override { flashes.push_back({playerId, ms}); }
        std::vector<std::vector<int>> flashes;
    };
    CComponentMPPerks values;
    values.m_perkValues[16 - 1] = 50.0f;
    struct SCase
    {
        const char* what;
        bool match;
        int flashMs;
        std::vector<std::vector<int>> told;
    };
    const SCase cases[] = {
        {"single player", false, 249, {}},
        {"match host, attacker with perk 15", true, 374, {{5, 374}}},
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
            perks->SetPerk(15, true);
            match.players = {&b.shooter};
            STarget t(vector3df(0, 0, 0), {SphereEntry(10.0f, vector3df(0, 0, 0), 1.0f)});
            t.object.AddComponent(new PlayerComponent(&t.object));
            EvGrenadeExplode x;
            x.m_centre = vector3df(0, 25, 0);
            x.m_damage = 30.0f;
            x.m_radius = 100.0f;
            x.m_flash = 1;
            x.m_flashDuration = 333;
            x.m_attacker = &b.shooter;
            x.m_playerIndex = static_cast<std::int8_t>(b.shooter.GetID());
            t.target->onEvent(&x, &b.bus);
            EXPECT_EQ(c.flashMs, level.m_flashTime) << c.what;
            EXPECT_EQ(c.told, match.flashes) << c.what;
        }
        SetCombatMatch(nullptr);
    }
}

// A client's carrier killed by a level script reports its own death to the host, whose body of
// that player never died: the flag falls where the carrier died, onto the floor below it or,
// with no ground within reach, home, as the host's own carrier's does when a script kills it.
// Every client hears of the one drop.
TEST(CombatFeeders, AClientsCarrierKilledByAScriptLeavesTheFlagWhereItFell)
{
    struct SCase
    {
        vector3df at;
        vector3df expected;
    };
    const SCase cases[] = {
        {vector3df(500, 400, 300), vector3df(500, 400, 0)},  // falls onto the floor below
        {vector3df(5000, 400, 300), vector3df(100, 100, 0)}, // no ground within reach: home
    };
    for (const SCase& c : cases) {
        SFlagCarrier h;
        h.carrier.SetPosition(c.at);
        const std::uint8_t death[] = {MP_MESSAGE_DEAD, 1, 1, 0, 0, 0, 0};  // player 1 by itself
        ASSERT_TRUE(h.mp.GetComms()->QueuePut(death, sizeof death, 1));
        h.mp.MP_HandleIncomingMessages();
        ASSERT_EQ(1, h.mp.GetPlayer(1)->m_deaths) << "the death is heard";
        EXPECT_FALSE(h.carrier.IsDead()) << "the body on the host was not killed";
        EXPECT_EQ(-1, h.flag->GetCarrier());
        EXPECT_EQ(0, h.mp.GetPlayer(1)->m_carriedFlag);
        EXPECT_TRUE(h.flagObject.IsEnabled());
        EXPECT_NEAR(c.expected.X, h.flagObject.GetPosition().X, 0.01f);
        EXPECT_NEAR(c.expected.Y, h.flagObject.GetPosition().Y, 0.01f);
        EXPECT_NEAR(c.expected.Z, h.flagObject.GetPosition().Z, 0.01f);
        const GenericDataPacket& sent = h.mp.GetCommandsPacket();
        int drops = 0;
        for (int at = GenericDataPacket::HEADER_SIZE; at < sent.getPosition();) {
            const std::uint8_t* m = sent.getMessageBody() + at;
            drops += m[0] == MP_MESSAGE_FLAG && m[4] == 0 ? 1 : 0;
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        EXPECT_EQ(1, drops);
    }
}
