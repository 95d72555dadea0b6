// The weapon manager over a small library of three player weapons: the table, slots, the ring
// of links, weapon cycling and changes, and the 53-byte checkpoint block; the frame, the aim
// assist, and the weapons a match's loadout gives.
#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/support/TargetDummy.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const int W1 = 101, W2 = 102, W3 = 103;

std::shared_ptr<CComponentWeapon> PlayerWeapon(const char* name)
{
    auto r = std::make_shared<CComponentWeapon>();
    r->m_name = name;
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    r->m_clipSize = 30;
    r->m_maxAmmo = 200;
    r->m_maxRange = 5000;
    r->m_pelletCount = 1;
    r->m_fireModes.resize(1);
    r->m_fireModes[0].m_projectileId = -1;
    return r;
}

std::vector<unsigned char> ArsenalLibrary(int slotCount)
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    // Level 2 (the default setting): delays of 300 ms for a new target, 100 for the same one,
    // 200 before letting go; the reader forces its radius to 200 and its target rate to 14.
    CContainerAutoAimCoefs& coefs = manager->m_aimAssistLevels[2];
    coefs.m_switchDelay = 300;
    coefs.m_keepDelay = 100;
    coefs.m_releaseDelay = 200;
    coefs.m_blendRateFree = 14.0f;
    coefs.m_blendTime = 10.0f;  // the camera turn rate: turns last 100 ms
    coefs.m_bodyCoreSizeCoef = 0.2f;
    manager->m_slotCount = slotCount;
    manager->m_weapons = {{W1, true, true}, {W2, true, false}, {W3, true, false}};
    auto npcGun = PlayerWeapon("npc");
    npcGun->m_usesSlot = false;  // not a player weapon: not in the table
    return golfile::WriteLibrary({
        {W1, "w1", {}, {{58, true, PlayerWeapon("w1")}}},
        {W2, "w2", {}, {{58, true, PlayerWeapon("w2")}}},
        {W3, "w3", {}, {{58, true, PlayerWeapon("w3")}}},
        {104, "npc gun", {}, {{58, true, npcGun}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

struct SArsenal
{
    explicit SArsenal(int slotCount = 2)
        : bytes(ArsenalLibrary(slotCount)), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr)
    {
        SetCombatObjectManager(&objects);
        manager = std::make_unique<CWeaponManager>(&player);
        manager->Init();
    }
    ~SArsenal()
    {
        manager.reset();
        SetCombatObjectManager(nullptr);
    }
    // Requests the next weapon and lets the change run (weapons without states put away at once).
    int Next()
    {
        manager->SetNextWeapon(false);
        manager->UpdateWeaponChange(50);
        return manager->GetCurrentWeaponType();
    }
    int Prev()
    {
        manager->SetPrevWeapon(false);
        manager->UpdateWeaponChange(50);
        return manager->GetCurrentWeaponType();
    }
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    CGameObject player{1};
    std::unique_ptr<CWeaponManager> manager;
};

} // namespace

TEST(WeaponManager, TheTableSlotsAndTheRingOfLinks)
{
    SArsenal a;
    ASSERT_EQ(3, a.manager->GetWeaponCount());
    EXPECT_EQ(CWeaponManager::GetInstance(), a.manager.get());
    EXPECT_EQ((std::vector<std::int32_t>{W1, W2}), a.manager->GetSlots());
    struct SLink
    {
        int id, next, prev;
    };
    const SLink links[] = {{W1, W2, W3}, {W2, W3, W1}, {W3, W1, W2}};
    for (const SLink& l : links) {
        const CWeaponManager::TWeapon& e = a.manager->GetEntry(a.manager->GetWeaponIndexById(l.id));
        EXPECT_EQ(l.next, e.nextId) << l.id;
        EXPECT_EQ(l.prev, e.prevId) << l.id;
        EXPECT_NE(nullptr, e.component) << l.id;
    }
    EXPECT_EQ(W1, a.manager->GetCurrentWeaponType());
    EXPECT_EQ(-1, a.manager->GetWeaponIndexById(104));
    EXPECT_EQ(1, a.manager->GetWeaponIndexName("w2"));
    EXPECT_EQ(-1, a.manager->GetWeaponSlot(W3));
    EXPECT_EQ(0, a.manager->GetCurrentWeaponSlot());
}

TEST(WeaponManager, CyclingWalksTheRingBothWaysAndSkipsWhatCannotBeUsed)
{
    SArsenal a;
    EXPECT_EQ(W2, a.Next());
    EXPECT_EQ(W3, a.Next());
    EXPECT_EQ(W1, a.Next());
    EXPECT_EQ(W3, a.Prev());
    EXPECT_EQ(W2, a.Prev());
    EXPECT_EQ(W1, a.Prev());
    // W2 unavailable: the walk passes over it.
    a.manager->SetWeaponAvailable(a.manager->GetWeaponIndexById(W2), false);
    EXPECT_EQ(W3, a.Next());
    // Nothing else usable: the current index comes back and nothing is requested.
    a.manager->SetWeaponAvailable(a.manager->GetWeaponIndexById(W1), false);
    const int current = a.manager->GetCurrentWeaponIndex();
    EXPECT_EQ(current, a.manager->SetNextWeapon(true));
    EXPECT_FALSE(a.manager->IsChangeRequested());
    // Asking for the current weapon does nothing.
    a.manager->SetCurrentWeapon(current, 0);
    EXPECT_FALSE(a.manager->IsChangeRequested());
}

TEST(WeaponManager, RunningDryLeavesTheFirstWeaponAloneButChangesAwayFromOthers)
{
    SArsenal a;
    CWeaponComponent* w1 = a.manager->GetWeapon(0);
    w1->SetClipAmmo(0, 0);
    w1->SetTotalAmmo(0, 0);
    w1->SetClipAmmo(0, 0);
    a.manager->UpdateWeaponChange(50);
    EXPECT_EQ(W1, a.manager->GetCurrentWeaponType());
    a.manager->ForceChangeWeapon(1);
    CWeaponComponent* w2 = a.manager->GetWeapon(1);
    w2->SetClipAmmo(0, 0);
    w2->SetTotalAmmo(0, 0);
    w2->SetClipAmmo(0, 0);
    a.manager->UpdateWeaponChange(50);
    a.manager->UpdateWeaponChange(50);
    EXPECT_EQ(W3, a.manager->GetCurrentWeaponType());
}

TEST(WeaponManager, TheCheckpointBlockIs53BytesAndRoundTrips)
{
    SArsenal a;
    a.manager->ForceChangeWeapon(2);
    a.manager->GetWeapon(1)->SetClipAmmo(0, 9);
    a.manager->SetWeaponAvailable(0, false);
    CMemoryStream out(128);
    a.manager->SaveSave(&out);
    // 2 + 3 x (1 + 4 + 4 + 4 + 4).
    EXPECT_EQ(53, out.m_size);

    SArsenal b;
    CMemoryStream in(out.m_buffer, static_cast<unsigned int>(out.m_size), false);
    b.manager->SaveLoad(&in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(W3, b.manager->GetCurrentWeaponType());
    EXPECT_EQ(9, b.manager->GetWeapon(1)->GetClipAmmo(0));
    EXPECT_FALSE(b.manager->GetEntry(0).available);
}

TEST(WeaponManager, ASavedIndexOutsideTheTableIsRefused)
{
    for (short index : {short(3), short(-2), short(32000)}) {
        SArsenal a;
        CMemoryStream out(128);
        a.manager->SaveSave(&out);
        out.m_buffer[0] = static_cast<unsigned char>((index >> 8) & 0xFF);
        out.m_buffer[1] = static_cast<unsigned char>(index & 0xFF);
        SArsenal b;
        CMemoryStream in(out.m_buffer, static_cast<unsigned int>(out.m_size), false);
        b.manager->SaveLoad(&in);
        EXPECT_EQ(W1, b.manager->GetCurrentWeaponType()) << index;
    }
    // A short block keeps what it did not reach.
    SArsenal a;
    a.manager->GetWeapon(2)->SetClipAmmo(0, 4);
    CMemoryStream out(128);
    a.manager->SaveSave(&out);
    SArsenal b;
    CMemoryStream cut(out.m_buffer, 20u, false);
    b.manager->SaveLoad(&cut);
    EXPECT_EQ(30, b.manager->GetWeapon(2)->GetClipAmmo(0));
}

namespace {

// Angle between two rotations, degrees.
float RotationGapDegrees(const vantry::core::quaternion& a, const vantry::core::quaternion& b)
{
    const float d = std::min(1.0f, std::fabs(a.dotProduct(b)));
    return 2.0f * std::acos(d) * 57.295776f;
}

vantry::core::quaternion TurnZ(float degrees)
{
    vantry::core::quaternion q;
    q.fromAngleAxis(degrees * 0.017453292f, vantry::core::vector3df(0, 0, 1));
    return q;
}

} // namespace

// The player's weapon manager waits with a change while a power is in use (the arms that throw
// the grenade take the weapon's place) and makes it once the power is idle again.
TEST(WeaponManager, AChangeWaitsWhileThePlayerUsesAPower)
{
    const std::vector<unsigned char> bytes = ArsenalLibrary(2);
    CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    SetCombatObjectManager(&objects);
    {
        CComponentPowerManager record;
        record.m_normalSlots = 1;
        CContainerPowers grenade;
        grenade.m_type = CPowerManager::POWER_GRENADE;
        grenade.m_maxAmmo = 3;
        grenade.m_weaponId = -1;
        record.m_normalPowers = {grenade};
        CGameObject player(1, 15);
        auto* health = new CHealthComponent(&player);
        player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        player.AddComponent(new CPlayerBaseComponent(&player));
        auto* pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        CPowerManager* powers = pc->GetPowerManager();
        powers->SetRecord(&record);
        powers->Init();
        powers->AddNormalPowerAmmo(0, 1);
        CWeaponManager* weapons = pc->GetWeaponManager();
        weapons->Init();
        ASSERT_EQ(W1, weapons->GetCurrentWeaponType());

        pc->UsePower(false);
        ASSERT_FALSE(powers->IsIdle());
        weapons->SetNextWeapon(false);
        weapons->UpdateWeaponChange(50);
        EXPECT_EQ(W1, weapons->GetCurrentWeaponType());
        powers->Update(50);  // the throw starts and, without arms to animate, is over
        ASSERT_TRUE(powers->IsIdle());
        weapons->UpdateWeaponChange(50);
        EXPECT_EQ(W2, weapons->GetCurrentWeaponType());
    }
    SetCombatObjectManager(nullptr);
}

// A weapon of the mines' power type has no rounds of its own: it can be used while the player
// has mines. Taking a weapon in hand selects the power that goes with it: the mine weapon the
// mines, any other the grenades.
TEST(WeaponManager, TheMineWeaponRunsOnTheMinesAndEachWeaponSelectsItsPower)
{
    const int kMines = 105;
    auto mineWeapon = PlayerWeapon("mines");
    mineWeapon->m_clipSize = 0;
    mineWeapon->m_maxAmmo = 0;
    mineWeapon->m_weaponKind = CPowerManager::POWER_MINE;
    auto table = std::make_shared<CComponentWeaponManager>();
    table->m_aimAssistLevels.resize(3);
    table->m_slotCount = 2;
    table->m_weapons = {{W1, true, true}, {kMines, true, false}};
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({
        {W1, "w1", {}, {{58, true, PlayerWeapon("w1")}}},
        {kMines, "mines", {}, {{58, true, mineWeapon}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, table}}},
    });
    CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    SetCombatObjectManager(&objects);
    {
        CComponentPowerManager record;
        record.m_normalSlots = 2;
        CContainerPowers grenade;
        grenade.m_type = CPowerManager::POWER_GRENADE;
        grenade.m_maxAmmo = 3;
        grenade.m_weaponId = -1;
        CContainerPowers mine = grenade;
        mine.m_type = CPowerManager::POWER_MINE;
        record.m_normalPowers = {grenade, mine};
        CLevel level;
        CGameObject player(1, 15);
        level.SetPlayer(&player);
        auto* pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        CPowerManager* powers = pc->GetPowerManager();
        powers->SetRecord(&record);
        powers->Init();
        CWeaponManager* weapons = pc->GetWeaponManager();
        weapons->Init();
        const int mineIndex = weapons->GetWeaponIndexById(kMines);
        ASSERT_GE(mineIndex, 0);
        const CWeaponComponent* mines = weapons->GetEntry(mineIndex).component;

        EXPECT_FALSE(mines->CanUse());
        powers->AddNormalPowerAmmo(powers->GetPowerSlot(CPowerManager::POWER_MINE), 2);
        EXPECT_TRUE(mines->CanUse());

        weapons->ForceChangeWeapon(mineIndex);
        EXPECT_EQ(1, powers->GetCurrentNormalPowerIndex());  // the mines
        weapons->ForceChangeWeapon(weapons->GetWeaponIndexById(W1));
        EXPECT_EQ(0, powers->GetCurrentNormalPowerIndex());  // the grenades
        level.SetPlayer(nullptr);
    }
    SetCombatObjectManager(nullptr);
}

TEST(WeaponManagerFrame, WalkingWidensTheSpreadToHalfItsMaximumAndStandingNarrowsIt)
{
    SArsenal a;
    CWeaponComponent* w = a.manager->GetCurrentWeapon();
    ASSERT_NE(nullptr, w);
    // The arsenal's weapons: max spread 0 by default; give the current one the example's values.
    auto record = std::make_shared<CComponentWeapon>(*w->GetRecord());
    record->m_maxSpread = 8.0f;
    record->m_walkSpreadInc = 10.0f;
    record->m_walkSpreadDec = 20.0f;
    w->SetTemplate(record.get());
    w->Load(nullptr);
    vantry::core::vector3df turnPoint;
    int turnTime = 0;
    const vantry::core::quaternion look;
    for (int f = 0; f < 100; ++f)
        a.manager->Update(50, vantry::core::vector3df(static_cast<float>(f + 1), 0, 0), look, turnPoint, turnTime);
    EXPECT_FLOAT_EQ(4.0f, w->GetSpreadAngle());
    const vantry::core::vector3df still(100, 0, 0);
    for (int t = 50; t <= 200; t += 50) {
        a.manager->Update(50, still, look, turnPoint, turnTime);
        EXPECT_NEAR(4.0f - 0.02f * static_cast<float>(t), w->GetSpreadAngle(), 1e-5f) << t;
    }
    EXPECT_EQ(0, turnTime);  // no assist record entries beyond defaults: nothing turns the camera
}

TEST(WeaponManagerFrame, TheWeaponTrailsATurningCameraBy7Point2DegreesAndCatchesUp)
{
    SArsenal a;
    float angle = 0.0f;
    for (int f = 0; f < 20; ++f) {
        angle += 2.0f;
        a.manager->UpdateWeaponRotation(16, TurnZ(angle), true);
    }
    EXPECT_NEAR(7.2f, RotationGapDegrees(a.manager->GetWeaponRotation(), TurnZ(angle)), 0.05f);
    // The camera stops: within about 83 ms the weapon is back on it.
    a.manager->UpdateWeaponRotation(50, TurnZ(angle), true);
    EXPECT_GT(RotationGapDegrees(a.manager->GetWeaponRotation(), TurnZ(angle)), 0.5f);
    a.manager->UpdateWeaponRotation(50, TurnZ(angle), true);
    EXPECT_NEAR(0.0f, RotationGapDegrees(a.manager->GetWeaponRotation(), TurnZ(angle)), 0.1f);  // acos of a float dot product near 1
    // While firing the weapon is locked to the camera.
    a.manager->UpdateWeaponRotation(16, TurnZ(angle + 30.0f), false);
    EXPECT_NEAR(0.0f, RotationGapDegrees(a.manager->GetWeaponRotation(), TurnZ(angle + 30.0f)), 0.1f);
}

TEST(WeaponManager, ARecordAskingForHugelyManySlotsGetsTheMost)
{
    SArsenal a(1000000000);
    EXPECT_EQ(static_cast<std::size_t>(CWeaponManager::MAX_SLOTS), a.manager->GetSlots().size());
    EXPECT_EQ(2, a.manager->GetWeaponSlot(W3));
}

TEST(WeaponManagerAim, AssistDelaysOf300And100AndAnEasingOf71Ms)
{
    SArsenal a;
    CComponentTargetable record;
    record.m_targetable = true;
    record.m_flag2 = true;
    CContainerCapsule head;
    head.m_radius = 15.0f;
    head.m_damageFactor = 1.0f;
    head.m_flag = true;  // the assist turns only to flagged bodies
    record.m_bodies = {head};
    CGameObject dummy(50);
    dummy.SetPosition(vantry::core::vector3df(40, 1000, 0));
    auto* target = new CTargetableComponent(&dummy);
    target->SetTemplate(&record);
    dummy.AddComponent(target);
    target->Load(nullptr);
    target->Init();
    target->OnObjActivate();
    target->Update(0);
    CLevel level;
    testsupport::STargetZone zone(level);
    zone.List(dummy);

    const vantry::core::quaternion look;
    vantry::core::vector3df turnPoint;
    std::vector<int> decisions;  // ms at which the camera is told to turn (+) or let go (-)
    std::vector<float> blends;
    for (int t = 10; t <= 1000; t += 10) {
        if (t == 480)
            target->SetTargetable(false);  // the target leaves while the aim eases to it
        int turnTime = 0;
        a.manager->UpdateTargetRay(10, look, turnPoint, turnTime);
        if (turnTime != 0)
            decisions.push_back(turnTime > 0 ? t : -t);
        blends.push_back(a.manager->GetAssistBlend());
    }
    // A new target after 300 ms; the easing (1 / 14 s) is over 70 ms later; the same target is
    // taken again 100 ms after that; once it left, the release delay of 200 ms runs from the
    // end of the last easing before the aim lets go (turnTime -1).
    ASSERT_EQ(3u, decisions.size());
    EXPECT_EQ(300, decisions[0]);
    EXPECT_GT(blends[300 / 10 + 5], 0.0f);
    EXPECT_LE(blends[300 / 10 + 6], 0.0f);
    EXPECT_EQ(370 + 100, decisions[1]);
    EXPECT_EQ(-(540 + 200), decisions[2]);
}

// The aim takes its targets from the level's selection: a target that the level does not show
// as one (its target-visible flag clear, as a static shooter's or a cloaked enemy's; or hidden)
// is neither eased to by the assist nor under the crosshair, and the aim point passes it, as the
// shots do.
TEST(WeaponManagerAim, OnlyTargetsTheLevelShowsAreAssistedAndUnderTheCrosshair)
{
    struct SCase
    {
        const char* what;
        void (*change)(CGameObject&);
        bool taken;
    };
    static const SCase cases[] = {
        {"a target", [](CGameObject&) {}, true},
        {"its target-visible flag clear", [](CGameObject& o) { o.SetTargetVisible(false); }, false},
        {"hidden", [](CGameObject& o) { o.SetVisible(false); }, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SArsenal a;
        CLevel level;
        testsupport::STargetDummy dummy(50, vantry::core::vector3df(0, 1000, 0), 15.0f);
        testsupport::STargetZone zone(level);
        zone.List(dummy.object);
        c.change(dummy.object);
        const vantry::core::quaternion look;
        const vantry::core::vector3df eye(0, 0, 0);
        bool turned = false;
        for (int frame = 0; frame < 20; ++frame) {
            vantry::core::vector3df turnPoint;
            int turnTime = 0;
            a.manager->Update(50, eye, look, turnPoint, turnTime);
            turned = turned || turnTime > 0;
        }
        EXPECT_EQ(c.taken, turned);
        EXPECT_EQ(c.taken ? &dummy.object : nullptr, a.manager->GetAssistedTarget());
        // The crosshair's target (its red frames) and where the shots fly.
        EXPECT_EQ(c.taken ? &dummy.object : nullptr, a.manager->GetAimTarget().m_target);
        EXPECT_NEAR(c.taken ? 1000.0f : 10000.0f, a.manager->GetAimPoint().Y, c.taken ? 15.0f : 0.5f);
    }
}

namespace {

// A flagged target of one head (radius 15) at (40, 1000, 0) straight ahead of an eye at the
// origin, and a panel across the eye's ray at y 900 facing it: the target's own collision, or
// a wall of another object.
struct SCoverRange
{
    explicit SCoverRange(bool panelIsTargets)
    {
        navfile::SCollisionRecord panel;
        panel.AddQuad(vantry::core::vector3df(-100, 900, -100), vantry::core::vector3df(200, 900, -100),
                      vantry::core::vector3df(200, 900, 100), vantry::core::vector3df(-100, 900, 100),
                      vantry::core::vector3df(0, -1, 0));
        world.Add(navfile::WriteCollisionRecord(panel), panelIsTargets ? 50 : 60);
        target = world.objects.back().get();
        if (!panelIsTargets) {
            world.objects.push_back(std::make_unique<CGameObject>(50));
            target = world.objects.back().get();
        }
        record.m_targetable = true;
        record.m_flag2 = true;
        CContainerCapsule head;
        head.m_radius = 15.0f;
        head.m_damageFactor = 1.0f;
        head.m_flag = true;
        record.m_bodies = {head};
        target->SetPosition(vantry::core::vector3df(40, 1000, 0));
        auto* targetable = new CTargetableComponent(target);
        targetable->SetTemplate(&record);
        target->AddComponent(targetable);
        targetable->Load(nullptr);
        targetable->Init();
        targetable->OnObjActivate();
        targetable->Update(0);
        zone.List(*target);
    }
    SCollisionWorld world;
    testsupport::STargetZone zone{world.level};
    CComponentTargetable record;
    CGameObject* target = nullptr;
};

} // namespace

TEST(WeaponManagerAim, ATargetsOwnCollisionIsNoCoverAnotherObjectsWallIs)
{
    struct SCase
    {
        const char* what;
        bool panelIsTargets;
        bool reached;
    };
    static const SCase cases[] = {{"the target's own collision", true, true}, {"a wall in front", false, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SCoverRange range(c.panelIsTargets);
        SArsenal a;
        CContainerAutoAimCoefs coefs;
        coefs.m_rayLength = 200;
        coefs.m_switchDelay = 20;
        coefs.m_blendRateTarget = 14.0f;
        coefs.m_blendTime = 10.0f;
        CWeaponManager::SAimAssist state;
        const vantry::core::quaternion look;
        const vantry::core::vector3df eye(0, 0, 0);
        vantry::core::vector3df aimPoint;
        bool taken = false;
        for (int frame = 0; frame < 5; ++frame) {
            vantry::core::vector3df turnPoint;
            int turnTime = 0;
            CWeaponManager::UpdateTargetRayS(10, look, turnPoint, turnTime, eye, aimPoint, 5000.0f, state, coefs, false,
                                             false, &a.player);
            taken = taken || turnTime > 0;
        }
        EXPECT_EQ(c.reached, taken);
        EXPECT_EQ(c.reached ? range.target : nullptr, state.m_assistedTarget);
        // The ray under the crosshair: the target, or the wall's point in front of it.
        TTarget t;
        bool outOfRange = true;
        float distanceSquared = 0.0f;
        vantry::core::vector3df end(80, 2000, 0);  // through the head's centre
        a.manager->AcquireTarget(eye, end, t, outOfRange, 5000.0f * 5000.0f, distanceSquared);
        EXPECT_EQ(c.reached ? range.target : nullptr, t.m_target);
        EXPECT_FALSE(outOfRange);
        EXPECT_NEAR(c.reached ? 1000.0f : 900.0f, end.Y, c.reached ? 15.0f : 0.5f);
    }
}

// Without a target under the crosshair the aim point stays at the ray's end, unless the player
// drives its mech (component 41 enabled): the mech's guns aim at the wall in front.
TEST(WeaponManagerAim, InTheMechTheAimStopsAtTheWallInFront)
{
    for (const bool mech : {false, true}) {
        SCOPED_TRACE(mech ? "in the mech" : "on foot");
        SCoverRange range(false);
        SArsenal a;
        auto* mechMode = new IComponent(41, &a.player);
        a.player.AddComponent(mechMode);
        mechMode->Enable(mech);
        TTarget t;
        bool outOfRange = true;
        float distanceSquared = 0.0f;
        vantry::core::vector3df end(-50, 2000, 0);  // past the target, through the panel
        a.manager->AcquireTarget(vantry::core::vector3df(0, 0, 0), end, t, outOfRange, 5000.0f * 5000.0f,
                                 distanceSquared);
        EXPECT_EQ(nullptr, t.m_target);
        EXPECT_NEAR(mech ? 900.0f : 2000.0f, end.Y, 0.5f);
    }
}

// The weapons a player has in a match: the local loadout, once a weapon place is chosen,
// decides which record weapons are available and which one is in hand, both when the manager
// is built and at every reset; a one-shot match has only its one weapon; without a choice, and
// outside a match, the record's own flags hold. The reset tells the other devices the weapon.
namespace {

const int kLoadoutW1 = 121, kLoadoutW2 = 122, kLoadoutW3 = 123;
const int kLoadoutOneShot = CWeaponManager::ONE_SHOT_WEAPON;
const int kLoadoutEquipment = 2506;  // the loadout's default equipment: no weapon of the record

// One record for both the single-player and the match library objects: W1 available and in
// hand, W2 available, W3 and the one-shot weapon not; four slots.
std::vector<unsigned char> LoadoutLibrary()
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 4;
    manager->m_weapons = {
        {kLoadoutW1, true, true}, {kLoadoutW2, true, false}, {kLoadoutW3, false, false}, {kLoadoutOneShot, false, false}};
    return golfile::WriteLibrary({
        {kLoadoutW1, "w1", {}, {{58, true, PlayerWeapon("w1")}}},
        {kLoadoutW2, "w2", {}, {{58, true, PlayerWeapon("w2")}}},
        {kLoadoutW3, "w3", {}, {{58, true, PlayerWeapon("w3")}}},
        {kLoadoutOneShot, "one shot", {}, {{58, true, PlayerWeapon("one shot")}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
        {CWeaponManager::RECORD_OBJECT_MP, "mp weapons", {}, {{57, true, manager}}},
    });
}

// A match (or not) whose local player is `player`, with a loadout, recording the weapons the
// manager announces.
struct SLoadoutMatch : ICombatMatch
{
    bool IsMatch() const override { return match; }
    bool IsOneShotMatch() const override { return oneShot; }
    int LocalPlayerId() const override { return 0; }
    int PlayerIdOf(const CGameObject* object) const override { return object != nullptr && object == player ? 0 : -1; }
    SCombatLoadout LocalLoadout() const override { return loadout; }
    void OnChangeWeapon(int weaponId) override { announced.push_back(weaponId); }
    bool match = true;
    bool oneShot = false;
    SCombatLoadout loadout;
    const CGameObject* player = nullptr;
    std::vector<int> announced;
};

SCombatLoadout Loadout(int a, int b, int c, int d, int equipment)
{
    SCombatLoadout l;
    const int ids[] = {a, b, c, d, equipment};
    for (int k = 0; k < SCombatLoadout::PLACES; ++k)
        l.ids[k] = ids[k];
    return l;
}

// The ids the manager holds as available, in table order.
std::vector<int> AvailableIds(const CWeaponManager& manager)
{
    std::vector<int> ids;
    for (int i = 0; i < manager.GetWeaponCount(); ++i)
        if (manager.IsAvailable(i))
            ids.push_back(manager.GetEntry(i).id);
    return ids;
}

struct SLoadoutArsenal
{
    SLoadoutArsenal() : bytes(LoadoutLibrary()), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr)
    {
        SetCombatObjectManager(&objects);
        SetCombatMatch(&match);
        match.player = &player;
    }
    ~SLoadoutArsenal()
    {
        manager.reset();
        SetCombatMatch(nullptr);
        SetCombatObjectManager(nullptr);
    }
    // As the player component does: built, initialised, and reset when the player appears.
    void Build() { manager = std::make_unique<CWeaponManager>(&player); }
    void InitAndReset()
    {
        manager->Init();
        manager->Reset();
    }
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    CGameObject player{1};
    SLoadoutMatch match;
    std::unique_ptr<CWeaponManager> manager;
};

struct SLoadoutCase
{
    const char* what;
    bool match;
    bool oneShot;
    SCombatLoadout loadout;
    std::vector<int> available;  // in table order
    int current;
};

std::vector<SLoadoutCase> LoadoutCases()
{
    const int none = -1;
    return {
        {"no weapon place chosen: the record's flags", true, false, Loadout(none, none, none, none, kLoadoutEquipment),
         {kLoadoutW1, kLoadoutW2}, kLoadoutW1},
        {"two places: only they, the first in hand", true, false, Loadout(kLoadoutW3, kLoadoutW2, none, none, none),
         {kLoadoutW2, kLoadoutW3}, kLoadoutW3},
        {"a place in the middle is enough", true, false, Loadout(kLoadoutW2, none, kLoadoutW3, none, kLoadoutEquipment),
         {kLoadoutW2, kLoadoutW3}, kLoadoutW2},
        {"an id the record lacks is passed over", true, false, Loadout(kLoadoutW2, 999, none, none, kLoadoutEquipment),
         {kLoadoutW2}, kLoadoutW2},
        {"the equipment place counts when the record has it", true, false,
         Loadout(kLoadoutW1, none, none, none, kLoadoutW3), {kLoadoutW1, kLoadoutW3}, kLoadoutW1},
        {"a one-shot match keeps only its weapon", true, true, Loadout(kLoadoutW2, kLoadoutW3, none, none, none),
         {kLoadoutOneShot}, kLoadoutOneShot},
        {"outside a match the loadout is not read", false, false, Loadout(kLoadoutW3, none, none, none, none),
         {kLoadoutW1, kLoadoutW2}, kLoadoutW1},
    };
}

} // namespace

TEST(MatchLoadout, TheLoadoutDecidesTheWeaponsAtBuildingAndAtEachReset)
{
    for (const SLoadoutCase& c : LoadoutCases()) {
        SCOPED_TRACE(c.what);
        SLoadoutArsenal a;
        a.match.match = c.match;
        a.match.oneShot = c.oneShot;
        a.match.loadout = c.loadout;
        a.Build();
        EXPECT_EQ(c.available, AvailableIds(*a.manager)) << "built";
        EXPECT_EQ(c.current, a.manager->GetCurrentWeaponType()) << "built";
        a.InitAndReset();
        EXPECT_EQ(c.available, AvailableIds(*a.manager)) << "reset";
        EXPECT_EQ(c.current, a.manager->GetCurrentWeaponType()) << "reset";
        // Only the weapon in hand is a default: ReInit and EquipDefaultWeapon return to it.
        for (int i = 0; i < a.manager->GetWeaponCount(); ++i)
            EXPECT_EQ(a.manager->GetEntry(i).id == c.current, a.manager->GetEntry(i).isDefault) << a.manager->GetEntry(i).id;
        // Each reset in a match tells the other devices the weapon in hand; outside one, nothing.
        const std::vector<int> announced = c.match ? std::vector<int>{c.current, c.current} : std::vector<int>{};
        EXPECT_EQ(announced, a.match.announced);
    }
}

TEST(MatchLoadout, ALoadoutChangedDuringTheMatchHoldsFromTheNextReset)
{
    SLoadoutArsenal a;
    a.match.loadout = Loadout(kLoadoutW2, -1, -1, -1, kLoadoutEquipment);
    a.Build();
    a.InitAndReset();
    ASSERT_EQ(kLoadoutW2, a.manager->GetCurrentWeaponType());
    // The in-game loadout screen chose again; the player reappears.
    a.match.loadout = Loadout(kLoadoutW3, kLoadoutW1, -1, -1, kLoadoutEquipment);
    EXPECT_EQ((std::vector<int>{kLoadoutW2}), AvailableIds(*a.manager));
    a.manager->Reset();
    EXPECT_EQ((std::vector<int>{kLoadoutW1, kLoadoutW3}), AvailableIds(*a.manager));
    EXPECT_EQ(kLoadoutW3, a.manager->GetCurrentWeaponType());
    EXPECT_EQ(kLoadoutW3, a.match.announced.back());
}
