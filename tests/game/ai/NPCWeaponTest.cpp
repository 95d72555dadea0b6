// The NPC weapon: lock time from the aim factor, the growing spread, sweeps, the laser's
// approach and lock, sound reach and flat directions.
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CNPCWeaponComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/weapons/CDamage.h"
#include "game/level/CLevel.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "tests/game/ai/AITestSupport.h"
#include "game/objects/ProjectileRecords.h"

#include <gtest/gtest.h>

#include <cmath>

using vantry::core::vector3df;

namespace {

// Projectiles made by the test; every launch recorded.
class CTestWeapon : public CNPCWeaponComponent
{
public:
    using CNPCWeaponComponent::CNPCWeaponComponent;
    // Endpoints as the base class hands them to the launch: the muzzle, and the aim after spread
    // or sweep has been applied. The tests measure angles on these.
    struct SLaunch { vector3df from, to; };
    std::vector<SLaunch> launches;
    // Owns the projectiles. The weapon gets raw pointers from TakeProjectile, so the objects have
    // to stay alive here after the call returns.
    std::vector<std::unique_ptr<CGameObject>> made;
    int sounds = 0;

protected:
    // Ignores the template number and makes a new object for each call. A Fire that launches
    // nothing was therefore turned away by the weapon's own checks, not by an empty pool.
    CGameObject* TakeProjectile(int) override
    {
        made.push_back(MakeActor(-1, 0, 0, 0, 0));
        return made.back().get();
    }
    void LaunchProjectile(CGameObject* p, const vector3df& from, const vector3df& to, CGameObject* shooter,
                          CGameObject* targetObject) override
    {
        // The real launch runs first, so the tests go through the production path; the record is
        // an addition to it, not a replacement.
        CNPCWeaponComponent::LaunchProjectile(p, from, to, shooter, targetObject);
        launches.push_back({from, to});
    }
    bool PlayFireSound(const vector3df& position, bool unlessPlaying) override
    {
        // Counts just the calls where the base class reports true. The caller is told false
        // whatever happened.
        sounds += CNPCWeaponComponent::PlayFireSound(position, unlessPlaying) ? 1 : 0;
        return false;
    }
};

// A weapon on an owner, with its muzzle node at the origin. Init is left to the test, because
// several record fields must be set before it; the weapon is handed to the owner and not deleted
// here.
struct SWeaponFixture
{
    SWeaponFixture()
    {
        weapon = new CTestWeapon(&owner);
        owner.AddComponent(weapon);
        // Load comes before the record is edited, and the edits come before the test's Init.
        weapon->Load(nullptr);
        CComponentNPCWeapon* r = weapon->MutableRecord();
        r->m_projectileTemplate = 1;
        r->m_range = 1000;
        r->m_muzzleTemplate = -1;
        hand = new vantry::scene::CEmptySceneNode(1);
        // No scene manager runs here to refresh node transforms, so the absolute position the
        // muzzle is read from has to be computed by hand.
        hand->updateAbsolutePosition(false);
        weapon->SetAttachNode(hand);
    }
    // Gives back the reference that came with new; nodes are reference counted, so they are
    // dropped, not deleted. Holding it also lets a test detach the hand and attach it again.
    ~SWeaponFixture() { hand->drop(); }
    CGameObject owner{1};
    CTestWeapon* weapon = nullptr;
    vantry::scene::CEmptySceneNode* hand = nullptr;
};

// Degrees in the XY plane, counted from +x towards +y, so a shot along +y reads 90. Z plays no
// part, and the result lies between -180 and 180.
float HorizontalAngleOf(const vector3df& v)
{
    return float(std::atan2(double(v.Y), double(v.X)) * 180.0 / 3.14159265358979);
}

} // namespace

// The cases fit 1000 * (1 - 1 / factor) milliseconds: 4 gives 750, 2 gives 500, 1 gives 0. For -3
// that formula would give about 1333, yet 0 is expected, so the guard has to test the factor
// itself and not merely clamp a negative result.
TEST(NPCWeapon, LockTimeFromTheAimFactor)
{
    struct SCase { float factor; int lockTime; };
    const SCase cases[] = {
        {4.0f, 750}, {2.0f, 500}, {1.0f, 0},
        {0.0f, 0},   // would divide by zero: locks at once
        {0.5f, 0},   // below 1 the lock time would be negative: locks at once
        {-3.0f, 0},
    };
    for (const SCase& c : cases) {
        SWeaponFixture f;
        f.weapon->MutableRecord()->m_laserTrackDivisor = c.factor;
        f.weapon->Init();
        EXPECT_EQ(c.lockTime, f.weapon->GetLockTime()) << c.factor;
    }
}

TEST(NPCWeapon, SpreadGrowsByItsStepUpToTheLimit)
{
    SWeaponFixture f;
    f.weapon->MutableRecord()->m_spreadIncrease = 1.0f;
    f.weapon->MutableRecord()->m_maxSpread = 3.0f;
    f.weapon->Init();
    // A fixed seed makes the random angles the same on each run.
    g_nRandomSeed = 5;
    // The spread grows before the shot is drawn: the first shot already has 1, not 0. From the
    // third shot on it stays at the limit of 3.
    const float expected[] = {1.0f, 2.0f, 3.0f, 3.0f, 3.0f};
    for (float spread : expected) {
        f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
        EXPECT_EQ(spread, f.weapon->GetSpread());
        // Each angle lies within the spread: the aim leaves the straight line by at most it.
        const vector3df shot = f.weapon->launches.back().to - f.weapon->launches.back().from;
        // The aim is straight along +y, which is 90 degrees, so the difference is the deviation
        // caused by the spread. The small tolerance below covers float rounding.
        const float off = std::fabs(HorizontalAngleOf(shot) - 90.0f);
        EXPECT_LE(off, spread + 1e-3f);
    }
    EXPECT_EQ(5u, f.weapon->launches.size());
}

// The step between neighbours is the arc divided by the count: 30 / 3 = 10, which puts three shots
// at 80, 90 and 100. The outer shots thus do not reach the edges of the arc at 75 and 105.
TEST(NPCWeapon, SweepsFanOutAroundTheDirection)
{
    struct SCase { int count; float arc; std::vector<float> angles; };
    const SCase cases[] = {
        {1, 40.0f, {90.0f}},                  // one projectile flies straight
        {3, 30.0f, {80.0f, 90.0f, 100.0f}},   // -10, 0, 10 about the direction (+y)
    };
    for (const SCase& c : cases) {
        SWeaponFixture f;
        f.weapon->MutableRecord()->m_sweepProjectiles = c.count;
        // The field that limits the growing spread of Fire serves as the whole arc of a sweep.
        f.weapon->MutableRecord()->m_maxSpread = c.arc;
        f.weapon->Init();
        f.weapon->FireSweep(vector3df(0, 0, 0), vector3df(0, 500, 0), nullptr, 0, vector3df(), nullptr);
        // Must stop the test on a mismatch, since the loop below indexes the launches by the
        // expected angles. The order counts too: the smallest angle is launched first.
        ASSERT_EQ(c.angles.size(), f.weapon->launches.size()) << c.count;
        for (std::size_t i = 0; i < c.angles.size(); ++i)
            EXPECT_NEAR(c.angles[i], HorizontalAngleOf(f.weapon->launches[i].to), 1e-3f) << c.count << " #" << i;
        // A sweep does not feed the growing spread, so a later Fire would still start from 0.
        EXPECT_EQ(0.0f, f.weapon->GetSpread());
    }
}

// One good shot sets the launch count to 1; each refused shot afterwards must leave it there.
TEST(NPCWeapon, NoFireWithoutAMuzzleOrAPoolAndSilentWithoutSounds)
{
    SWeaponFixture f;
    f.weapon->Init();
    EXPECT_EQ(0, f.weapon->GetFireSoundCount());
    f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
    EXPECT_EQ(1u, f.weapon->launches.size());
    EXPECT_EQ(0, f.weapon->sounds);
    f.weapon->SetAttachNode(nullptr);
    f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
    EXPECT_EQ(1u, f.weapon->launches.size());
    // With the hand back, the missing template is the one thing left that can stop the next shot.
    // It is changed after Init, so Fire has to look at the current record.
    f.weapon->SetAttachNode(f.hand);
    f.weapon->MutableRecord()->m_projectileTemplate = -1;
    f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
    EXPECT_EQ(1u, f.weapon->launches.size());
}

namespace {

// A weapon whose pool hands out one projectile of the weapons' kind (a bullet of 30 units a
// second).
class CShotWeapon : public CNPCWeaponComponent
{
public:
    using CNPCWeaponComponent::CNPCWeaponComponent;
    // Builds the single projectile: the record is filled before the component gets it, and the
    // component is on its object before Load and Init. The homing test edits the record after this
    // call, so it counts on the projectile still reading it later.
    CShotWeapon* Arm()
    {
        record.m_speed = 30;
        record.m_bullet = true;
        record.m_damage = 4.0f;
        projectile = new CProjectileComponent(&shot);
        projectile->SetTemplate(&record);
        shot.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
        return this;
    }
    // Declared before the shot so that it is destroyed after it; the projectile component was
    // given this record's address.
    CComponentProjectile record;
    CGameObject shot{40};
    CProjectileComponent* projectile = nullptr;

protected:
    // Hands out the same object on each call, so a test can follow one shot at a time.
    CGameObject* TakeProjectile(int) override { return &shot; }
};

} // namespace

// A shot from the pool is not only placed at the muzzle facing the aim: its projectile flies
// there, an ordinary shot of the shooter over the weapon's range.
TEST(NPCWeapon, ShotsFlyFromTheMuzzleTowardsTheAim)
{
    // Declared first so that it outlives the game objects below.
    GlobalEventManager bus;
    CGameObject owner{1};
    CGameObject shooter{2};
    auto* weapon = new CShotWeapon(&owner);
    owner.AddComponent(weapon);
    weapon->Load(nullptr);
    weapon->MutableRecord()->m_projectileTemplate = 1;
    weapon->MutableRecord()->m_range = 40;
    weapon->MutableRecord()->m_muzzleTemplate = -1;
    weapon->Arm();
    vantry::scene::CEmptySceneNode* hand = new vantry::scene::CEmptySceneNode(1);
    hand->setPosition(vector3df(1, 2, 1.3f));
    hand->updateAbsolutePosition(false);
    weapon->SetAttachNode(hand);
    weapon->Init();
    // The aim has the same x and z as the hand and lies 10 further along y, so the expected
    // direction is exactly +y.
    weapon->Fire(vector3df(1, 12, 1.3f), &shooter, 0, vector3df(), nullptr);
    ASSERT_TRUE(weapon->projectile->IsInFlight());
    EXPECT_EQ(&shooter, weapon->projectile->GetAttacker());
    EXPECT_EQ(DAMAGE_SHOT, weapon->projectile->GetDamageType());
    EXPECT_NEAR(0.0f, weapon->projectile->GetDirection().X, 1e-5f);
    EXPECT_NEAR(1.0f, weapon->projectile->GetDirection().Y, 1e-5f);
    weapon->projectile->Update(0);
    weapon->projectile->Update(100);  // 3 units along +y from the hand
    // The hand's y of 2 plus 30 units a second for 0.1 s gives 5; x stays at the hand's 1.
    EXPECT_NEAR(5.0f, weapon->projectile->GetPosition().Y, 1e-3f);
    EXPECT_NEAR(1.0f, weapon->projectile->GetPosition().X, 1e-3f);
    hand->drop();
}

// A homing rocket fired at a target object locks on the target's first body and turns
// towards it; fired straight ahead past a target off to the side, it bends to that side.
TEST(NPCWeapon, AHomingShotLocksOnItsTargetsFirstBody)
{
    GlobalEventManager bus;
    CLevel level;
    CGameObject owner{1};
    CGameObject shooter{2};
    CGameObject target{3};
    CComponentTargetable targetRecord;
    targetRecord.m_targetable = true;
    targetRecord.m_lockable = true;
    CContainerCapsule body;
    body.m_radius = 20.0f;
    body.m_damageFactor = 1.0f;
    targetRecord.m_bodies = {body};
    target.SetPosition(vector3df(300, 1000, 0));
    auto* targetable = new CTargetableComponent(&target);
    targetable->SetTemplate(&targetRecord);
    target.AddComponent(targetable);
    targetable->Load(nullptr);
    targetable->Init();
    // The bodies are checked after activation and one update. Without a body the shot would have
    // nothing to lock on, hence the assert before any firing.
    targetable->OnObjActivate();
    targetable->Update(0);
    ASSERT_FALSE(targetable->GetBodies().empty());

    CGameObject homingOwner{4};
    // The run without homing is the control: it gets the same target object but must fly straight,
    // which ties the bend to the homing rate.
    for (const bool homing : {false, true}) {
        // Each run puts its weapon on an owner of its own, so no object carries two weapons.
        CGameObject& carrier = homing ? homingOwner : owner;
        auto* weapon = new CShotWeapon(&carrier);
        carrier.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->MutableRecord()->m_projectileTemplate = 1;
        weapon->MutableRecord()->m_range = 5000;
        weapon->MutableRecord()->m_muzzleTemplate = -1;
        weapon->Arm();
        // Has to follow Arm, which sets the bullet flag to true.
        weapon->record.m_bullet = false;
        weapon->record.m_homingRate = homing ? 2.0f : 0.0f;
        vantry::scene::CEmptySceneNode* hand = new vantry::scene::CEmptySceneNode(1);
        hand->updateAbsolutePosition(false);
        weapon->SetAttachNode(hand);
        weapon->Init();
        weapon->Fire(vector3df(0, 1000, 0), &shooter, 0, vector3df(), &target);
        ASSERT_TRUE(weapon->projectile->IsInFlight());
        // Five updates of 50 ms are 250 ms, about 7.5 units of flight, so the shot is still far
        // from the target. Pointing straight at the target would give a direction x of about 0.29,
        // so the threshold of 0.1 asks for a clear turn but not a finished one.
        for (int i = 0; i < 5; ++i)
            weapon->projectile->Update(50);
        if (homing)
            EXPECT_GT(weapon->projectile->GetDirection().X, 0.1f) << "the homing shot did not turn to its target";
        else
            EXPECT_NEAR(0.0f, weapon->projectile->GetDirection().X, 1e-5f);
        hand->drop();
    }
}

// A prepared shot charges on the hand; once fired its node leaves the hand, so that it flies
// where its projectile goes instead of following the hand with its flight as an offset.
TEST(NPCWeapon, AFiredShotLeavesTheHandItChargedOn)
{
    GlobalEventManager bus;
    CGameObject owner{1};
    CGameObject shooter{2};
    auto* weapon = new CShotWeapon(&owner);
    owner.AddComponent(weapon);
    weapon->Load(nullptr);
    weapon->MutableRecord()->m_projectileTemplate = 1;
    weapon->MutableRecord()->m_range = 400;
    weapon->MutableRecord()->m_muzzleTemplate = -1;
    weapon->Arm();
    // The shot needs a scene node here, since the test is about which parent that node has.
    weapon->shot.SetSceneNode(new vantry::scene::CEmptySceneNode(7));
    vantry::scene::CEmptySceneNode* hand = new vantry::scene::CEmptySceneNode(1);
    hand->setPosition(vector3df(1, 2, 1.3f));
    hand->updateAbsolutePosition(false);
    weapon->SetAttachNode(hand);
    weapon->Init();
    weapon->SpawnFire();
    // Proves that the shot really hung on the hand; otherwise the last check could pass without
    // anything having been detached.
    ASSERT_EQ(hand, weapon->shot.GetSceneNode()->getParent());
    weapon->Fire(vector3df(1, 12, 1.3f), &shooter, 0, vector3df(), nullptr);
    EXPECT_TRUE(weapon->projectile->IsInFlight());
    EXPECT_NE(hand, weapon->shot.GetSceneNode()->getParent());
    hand->drop();
}

// With a persistent shot, Init provides one ready projectile and Fire uses it up. The second Fire
// launches nothing, although the pool could still supply an object, until Init runs again.
TEST(NPCWeapon, ReadyProjectileIsSpentByTheFirstShot)
{
    SWeaponFixture f;
    f.weapon->MutableRecord()->m_persistentShot = true;
    f.weapon->Init();
    EXPECT_TRUE(f.weapon->CanFire());
    f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
    EXPECT_FALSE(f.weapon->CanFire());
    f.weapon->Fire(vector3df(0, 1000, 0), nullptr, 0, vector3df(), nullptr);
    EXPECT_EQ(1u, f.weapon->launches.size());
    f.weapon->Init();  // a new one; the old pool elements are handed back, never deleted here
    EXPECT_TRUE(f.weapon->CanFire());
}

// The distance is the larger of the range and 5000, tested below, at and above that floor. Init is
// not called, so the value comes straight from the record.
TEST(NPCWeapon, SoundsCarryAtLeastFiveThousandUnits)
{
    struct SCase { int range; float distance; };
    const SCase cases[] = {{3000, 5000.0f}, {5000, 5000.0f}, {8000, 8000.0f}};
    for (const SCase& c : cases) {
        SWeaponFixture f;
        f.weapon->MutableRecord()->m_range = c.range;
        EXPECT_EQ(c.distance, f.weapon->GetSoundDistance()) << c.range;
    }
}

TEST(NPCWeapon, LaserSlidesTowardsTheTargetAndLocksAfterTheLockTime)
{
    SWeaponFixture f;
    f.weapon->MutableRecord()->m_hasLaser = true;
    f.weapon->MutableRecord()->m_laserTrackDivisor = 2.0f;  // half the way each update, lock after 500 ms
    f.weapon->Init();
    // Passed by address, so it has to stay alive while the weapon tracks it.
    const vector3df target(0, 800, 0);
    f.weapon->SetTarget(&target, vector3df(0, 0, 10));
    f.weapon->UpdateState(true);  // the first step: half the way
    EXPECT_EQ(vector3df(0, 400, 0), f.weapon->GetLaserEnd());
    f.weapon->Update(250);
    // Each update covers half of what remains: 400 + (800 - 400) / 2 = 600. The steps alone would
    // keep shrinking without arriving; the lock is what puts the end on the target.
    EXPECT_EQ(vector3df(0, 600, 0), f.weapon->GetLaserEnd());
    EXPECT_FALSE(f.weapon->IsLocked());
    f.weapon->Update(250);
    f.weapon->Update(250);  // 500 ms on the clock: locked on target + offset
    EXPECT_TRUE(f.weapon->IsLocked());
    // The offset's 10 in Z appears with the lock; during the slide above, the end stayed at Z 0.
    EXPECT_EQ(vector3df(0, 800, 10), f.weapon->GetLaserEnd());
}

// The height difference is dropped before the vector is scaled to length 1, so (10, 0, 99) gives
// (1, 0, 0). Two points on the same vertical line leave no length to divide by, and the fixed
// direction (-1, 0, 0) is expected instead.
TEST(NPCWeapon, FlatDirections)
{
    struct SCase { vector3df from, to, out; };
    const SCase cases[] = {
        {vector3df(0, 0, 0), vector3df(0, 0, 50), vector3df(-1, 0, 0)},  // same spot horizontally
        {vector3df(0, 0, 0), vector3df(10, 0, 99), vector3df(1, 0, 0)},
        {vector3df(5, 5, 0), vector3df(5, 50, -3), vector3df(0, 1, 0)},
    };
    for (const SCase& c : cases) {
        vector3df out;
        CNPCWeaponComponent::GetDirectionNoPitch(c.from, c.to, out);
        EXPECT_NEAR(c.out.X, out.X, 1e-6f);
        EXPECT_NEAR(c.out.Y, out.Y, 1e-6f);
        EXPECT_EQ(0.0f, out.Z);
    }
}
