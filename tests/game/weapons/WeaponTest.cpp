// The weapon manager over a small library of three player weapons: the table, slots, the ring
// of links, weapon cycling and changes, and the 53-byte checkpoint block; the frame, the aim
// assist, and the weapons a match's loadout gives.
#include "../multiplayer/CommsTestSupport.h"
#include "RangeSupport.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/controls/CScrollBar.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/StateSetRecord.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerCaughtComponent.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/render/CVeskSceneManager.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/game/objects/ByteFixture.h"
#include "tests/support/TargetDummy.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using vantry::core::vector3df;
using namespace rangetest;
using namespace lantest;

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

TEST(WeaponManager, AChangeToAWeaponThatCannotBeUsedWalksNoFurtherThanTheWeaponHeldBefore)
{
    // The ring is W1 -> W2 -> W3 -> W1. W1 is asked for, then it and the weapon held cannot be
    // used: the walk from W1 (forwards for direction 0, backwards for 1) meets the weapon held
    // first and stops there, even though W3 (forwards) or W2 (backwards) could be used.
    struct SCase
    {
        int held, direction;
    };
    for (const SCase& c : {SCase{W2, 0}, SCase{W3, 1}}) {
        SArsenal a;
        a.manager->ForceChangeWeapon(a.manager->GetWeaponIndexById(c.held));
        ASSERT_EQ(c.held, a.manager->GetCurrentWeaponType());
        a.manager->SetCurrentWeapon(a.manager->GetWeaponIndexById(W1), c.direction);
        a.manager->SetWeaponAvailable(a.manager->GetWeaponIndexById(W1), false);
        a.manager->SetWeaponAvailable(a.manager->GetWeaponIndexById(c.held), false);
        a.manager->UpdateWeaponChange(50);
        EXPECT_FALSE(a.manager->IsChangeRequested()) << c.held;
        EXPECT_EQ(c.held, a.manager->GetCurrentWeaponType()) << c.direction;
    }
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

TEST(WeaponManagerFrame, ASingleShotHeldDownKeepsItsRecoveryDelayUntilTheButtonIsLetGo)
{
    SArsenal a;
    CWeaponComponent* w = a.manager->GetCurrentWeapon();
    ASSERT_NE(nullptr, w);
    auto record = std::make_shared<CComponentWeapon>(*w->GetRecord());
    record->m_maxSpread = 8.0f;
    record->m_walkSpreadInc = 10.0f;  // +0.5 degree per 50 ms frame of walking
    w->SetTemplate(record.get());
    w->Load(nullptr);
    ASSERT_FALSE(w->HasContinousFire(0));
    vantry::core::vector3df turnPoint;
    int turnTime = 0;
    const vantry::core::quaternion look;
    float x = 0.0f;
    const auto walk = [&]() {
        x += 10.0f;
        a.manager->Update(50, vantry::core::vector3df(x, 0, 0), look, turnPoint, turnTime);
    };
    a.manager->FireButtonPress(50, 0);
    ASSERT_TRUE(a.manager->IsFireButtonHeld());
    ASSERT_EQ(300, a.manager->GetSpreadRecoveryDelay());
    // Held for 400 ms while walking: the one shot is fired, nothing else runs.
    for (int f = 0; f < 8; ++f)
        walk();
    EXPECT_EQ(300, a.manager->GetSpreadRecoveryDelay());
    EXPECT_FLOAT_EQ(0.0f, w->GetSpreadAngle());
    // Let go: the walk widens the spread once the 300 ms have run out, six frames later.
    a.manager->FireButtonRelease(0);
    const float expected[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f};
    for (std::size_t f = 0; f < std::size(expected); ++f) {
        walk();
        EXPECT_FLOAT_EQ(expected[f], w->GetSpreadAngle()) << "frame " << f << " after the release";
    }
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

// A match whose players' teams are given by object: the aiming player is in team 1.
class CTeamsMatch final : public ICombatMatch
{
public:
    bool IsMatch() const override { return true; }
    bool IsTeamMatch() const override { return teams; }
    int TeamOf(const CGameObject* object) const override
    {
        for (const auto& entry : members)
            if (entry.first == object)
                return entry.second;
        return -1;
    }
    bool teams = true;
    std::vector<std::pair<const CGameObject*, int>> members;
};

} // namespace

// In a team match the aim passes over the aiming player's team mates: with a team mate standing
// in the line of sight before an enemy, the assist eases to the enemy and the crosshair names
// it; without teams (a free-for-all, single play) the nearer body is taken, whoever it is.
TEST(WeaponManagerAim, InATeamMatchTheAssistAndTheCrosshairPassOverTeamMates)
{
    struct SCase
    {
        const char* what;
        bool match;
        bool teams;
        int mateTeam;
        bool enemyTaken;
    };
    static const SCase cases[] = {
        {"a team mate in front", true, true, 1, true},
        {"an opponent in front", true, true, 2, false},
        {"a free-for-all", true, false, 1, false},
        {"single play", false, false, 1, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SArsenal a;
        CLevel level;
        testsupport::STargetDummy mate(50, vantry::core::vector3df(0, 600, 0), 15.0f);
        testsupport::STargetDummy enemy(51, vantry::core::vector3df(0, 1000, 0), 15.0f);
        testsupport::STargetZone zone(level);
        zone.List(mate.object);
        zone.List(enemy.object);
        CTeamsMatch match;
        match.teams = c.teams;
        match.members = {{&a.player, 1}, {&mate.object, c.mateTeam}, {&enemy.object, 2}};
        if (c.match)
            SetCombatMatch(&match);
        const vantry::core::quaternion look;
        const vantry::core::vector3df eye(0, 0, 0);
        for (int frame = 0; frame < 20; ++frame) {
            vantry::core::vector3df turnPoint;
            int turnTime = 0;
            a.manager->Update(50, eye, look, turnPoint, turnTime);
        }
        SetCombatMatch(nullptr);
        const CGameObject* expected = c.enemyTaken ? &enemy.object : &mate.object;
        EXPECT_EQ(expected, a.manager->GetAssistedTarget());
        EXPECT_EQ(expected, a.manager->GetAimTarget().m_target);
        EXPECT_NEAR(c.enemyTaken ? 1000.0f : 600.0f, a.manager->GetAimPoint().Y, 15.0f);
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

// The weapon component without a level: reload and ammunition rules, the ring and fan of a
// shot, placement slopes, the checkpoint block, a record without fire modes, and models that a
// re-initialisation must not attach twice, and the collision points where the nodes are now.
namespace {

CComponentWeapon WeaponRecord(int modes, int clip, int maxAmmo)
{
    CComponentWeapon r;
    r.m_name = "rifle";
    r.m_clipSize = clip;
    r.m_maxAmmo = maxAmmo;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_damageFactor = 1.0f;
    r.m_fireModes.resize(static_cast<std::size_t>(modes));
    for (CContainerMultiFire& m : r.m_fireModes)
        m.m_projectileId = -1;
    return r;
}

struct SWeapon
{
    explicit SWeapon(const CComponentWeapon& r) : record(r)
    {
        weapon = new CWeaponComponent(&object);
        weapon->SetTemplate(&record);
        object.AddComponent(weapon);
        loaded = weapon->Load(nullptr);
        weapon->Init();
    }
    CComponentWeapon record;
    CGameObject object{1008};
    CWeaponComponent* weapon = nullptr;
    bool loaded = false;
};

float AngleDegrees(vector3df a, vector3df b)
{
    a.normalize();
    b.normalize();
    const float c = std::max(-1.0f, std::min(1.0f, a.dotProduct(b)));
    return std::acos(c) * 57.295776f;
}

} // namespace

TEST(WeaponAmmo, ReloadMovesRoundsFromTheReserve)
{
    struct SCase
    {
        const char* what;
        int clip, reserve, maxAmmo;
        bool god;
        int clipAfter, reserveAfter;
    };
    const SCase cases[] = {
        {"30/10/12 gives 22/0", 10, 12, 200, false, 22, 0},
        {"unlimited reserve", 10, -1, -1, false, 30, -1},
        {"god mode keeps the reserve", 10, 100, 200, true, 30, 100},
        {"an empty reserve changes nothing", 10, 0, 200, false, 10, 0},
    };
    CGameSettings* const previous = CGameSettings::Singleton;  // the application's, when one ran
    CGameSettings settings;
    CGameSettings::Singleton = &settings;
    for (const SCase& c : cases) {
        SWeapon w(WeaponRecord(1, 30, c.maxAmmo));
        w.weapon->SetClipAmmo(0, 0);
        w.weapon->SetTotalAmmo(0, 0);
        w.weapon->SetClipAmmo(0, c.clip);
        w.weapon->SetTotalAmmo(c.reserve, 0);
        settings.m_cheats = c.god;
        w.weapon->DoReload(0);
        settings.m_cheats = false;
        EXPECT_EQ(c.clipAfter, w.weapon->GetClipAmmo(0)) << c.what;
        EXPECT_EQ(c.reserveAfter, w.weapon->GetReserveAmmo(0)) << c.what;
    }
    CGameSettings::Singleton = previous;
}

TEST(WeaponAmmo, FreshWeaponsAndPickUpsAndGivenRounds)
{
    SWeapon w(WeaponRecord(1, 30, 200));
    // Full clip, reserve of max reserve minus one clip.
    EXPECT_EQ(30, w.weapon->GetClipAmmo(0));
    EXPECT_EQ(170, w.weapon->GetReserveAmmo(0));
    w.weapon->SetClipAmmo(0, 0);
    w.weapon->SetTotalAmmo(150, 0);  // an empty clip reloads from the new reserve
    EXPECT_EQ(30, w.weapon->GetClipAmmo(0));
    w.weapon->SetClipAmmo(0, 28);
    w.weapon->SetTotalAmmo(150, 0);
    EXPECT_EQ(50, w.weapon->SetTotalAmmo(500, 0));
    EXPECT_EQ(200, w.weapon->GetReserveAmmo(0));
    w.weapon->GiveAmmo(0, 5);
    EXPECT_EQ(30, w.weapon->GetClipAmmo(0));
    w.weapon->GiveAmmo(3, 5);  // no such mode: ignored
    EXPECT_TRUE(w.weapon->CanUse());
    w.weapon->SetClipAmmo(0, 0);
    w.weapon->SetTotalAmmo(0, 0);
    w.weapon->SetClipAmmo(0, 0);
    EXPECT_FALSE(w.weapon->CanUse());
}

TEST(WeaponAmmo, ARecordWithoutFireModesIsRefusedAndNeverIndexed)
{
    SWeapon w(WeaponRecord(0, 30, 200));
    EXPECT_FALSE(w.loaded);
    EXPECT_EQ(0, w.weapon->GetFireModeCount());
    EXPECT_FALSE(w.weapon->CanUse());
    EXPECT_FALSE(w.weapon->CanFire(0));
    EXPECT_FALSE(w.weapon->FireWeapon(nullptr, false, 0));
    w.weapon->DoReload(0);
    w.weapon->StartReload();
    w.weapon->DoFire(false);
    w.weapon->Update(50);
    EXPECT_EQ(0.0f, w.weapon->GetRemainingCooldownPercent(0));
}

namespace {

// The directions of the `count` projectiles of one trigger pull along `aim`, in firing order.
std::vector<vector3df> ShotDirections(const CWeaponComponent& weapon, const vector3df& aim, int count)
{
    std::vector<vector3df> out;
    for (int i = 0; i < count; ++i)
        out.push_back(weapon.ShotDirection(aim, i));
    return out;
}

} // namespace

TEST(WeaponFiring, ARingOfFiveAtOneDegreeAndAFan)
{
    CComponentWeapon ring = WeaponRecord(1, 30, 200);
    ring.m_pelletCount = 5;
    ring.m_pelletPattern = 1;
    ring.m_ringAngle = 0.5f;  // raised to 1 degree
    SWeapon w(ring);
    const vector3df aim(0, 1000, 0);
    std::vector<vector3df> d = ShotDirections(*w.weapon, aim, 5);
    ASSERT_EQ(5u, d.size());
    EXPECT_NEAR(0.0f, AngleDegrees(aim, d[0]), 1e-3f);
    for (int i = 1; i < 5; ++i)
        EXPECT_NEAR(1.0f, AngleDegrees(aim, d[i]), 1e-3f) << i;
    // Evenly round the centre: neighbours 90 degrees apart about the aim axis.
    for (int i = 1; i < 5; ++i) {
        const vector3df a(d[i].X, 0, d[i].Z);
        const vector3df b(d[i % 4 + 1].X, 0, d[i % 4 + 1].Z);
        EXPECT_NEAR(90.0f, AngleDegrees(a, b), 0.05f) << i;
    }

    CComponentWeapon fan = ring;
    fan.m_pelletCount = 4;
    fan.m_pelletPattern = 2;
    SWeapon f(fan);
    d = ShotDirections(*f.weapon, aim, 4);
    ASSERT_EQ(4u, d.size());
    const float expected[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], AngleDegrees(aim, d[i]), 1e-3f) << i;
}

TEST(WeaponFiring, PlacementSlopes)
{
    struct SCase
    {
        int placement;
        float degrees;
        bool accepted;
    };
    const SCase cases[] = {{1, 7.0f, true}, {1, 7.2f, false}, {2, 80.0f, true}, {2, 79.8f, false}, {1, 0.0f, true}, {2, 90.0f, true}};
    for (const SCase& c : cases) {
        // A triangle facing up tilted by the angle about x: normal (C - A) x (B - A).
        const float r = c.degrees * 0.017453292f;
        const vector3df up(0, std::cos(r), std::sin(r));
        vantry::core::triangle3df t(vector3df(0, 0, 0), vector3df(0, up.Y, up.Z) * 100.0f, vector3df(100, 0, 0));
        const float slope = CWeaponComponent::GetSlopeDegrees(t);
        EXPECT_NEAR(c.degrees, slope, 0.01f) << c.placement << " " << c.degrees;
        EXPECT_EQ(c.accepted, CWeaponComponent::AcceptsPlacementSlope(c.placement, c.degrees)) << c.placement << " " << c.degrees;
    }
}

TEST(WeaponSave, TwoFireModesRoundTripAndAShortBlockChangesNothing)
{
    SWeapon w(WeaponRecord(2, 30, 200));
    w.weapon->SetClipAmmo(0, 7);
    w.weapon->SetClipAmmo(1, 3);
    w.weapon->SetMaxAmmoFactor(1.5f);
    w.weapon->SetClipSizeFactor(2.0f);
    CMemoryStream out(64);
    w.weapon->SaveSave(&out);
    EXPECT_EQ(2 * 8 + 8, out.m_size);

    SWeapon back(WeaponRecord(2, 30, 200));
    CMemoryStream in(out.m_buffer, static_cast<unsigned int>(out.m_size), false);
    back.weapon->SaveLoad(&in);
    EXPECT_EQ(7, back.weapon->GetClipAmmo(0));
    EXPECT_EQ(3, back.weapon->GetClipAmmo(1));
    EXPECT_EQ(170, back.weapon->GetReserveAmmo(1));
    EXPECT_EQ(1.5f, back.weapon->GetMaxAmmoFactor());
    EXPECT_EQ(2.0f, back.weapon->GetClipSizeFactor());

    SWeapon cut(WeaponRecord(2, 30, 200));
    CMemoryStream shortIn(out.m_buffer, 10u, false);
    cut.weapon->SaveLoad(&shortIn);
    EXPECT_EQ(30, cut.weapon->GetClipAmmo(0));
    EXPECT_EQ(1.0f, cut.weapon->GetMaxAmmoFactor());
}

TEST(WeaponModels, TenReInitialisationsAttachTheFirstPersonModelOnce)
{
    int built = 0;
    const ObjectSceneBuilder previous = SetObjectSceneBuilder([&built](const char*) {
        ++built;
        return new vantry::scene::CEmptySceneNode(-1);
    });
    CComponentWeapon record = WeaponRecord(1, 30, 200);
    record.m_modelFile = "arms.bdae";
    record.m_modelNode = "hand";
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    auto* hand = new vantry::scene::CEmptySceneNode(-1);
    hand->setName("hand");
    root->addChild(hand);
    hand->drop();
    {
        CGameObject object(1008);
        object.SetSceneNode(root);
        auto* weapon = new CWeaponComponent(&object);
        weapon->SetTemplate(&record);
        object.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->Init();
        for (int death = 0; death < 10; ++death)
            weapon->ReInit();
        EXPECT_EQ(1, built);
        EXPECT_EQ(1, weapon->GetAttachedModelCount());
        EXPECT_EQ(1u, hand->getChildren().size());
        object.SetSceneNode(nullptr);
    }
    root->drop();
    SetObjectSceneBuilder(previous);
}

// A weapon whose record asks for the first-person pass has its model's meshes put on the
// weapon layer when it starts, and only then; its other nodes keep their layers.
TEST(WeaponModels, TheRecordsWeaponLayerFlagPutsTheMeshesInTheFirstPersonPass)
{
    struct CMeshNode : vantry::scene::CEmptySceneNode
    {
        CMeshNode() : CEmptySceneNode(-1) {}
        vantry::scene::E_SCENE_NODE_TYPE getType() const override { return vantry::collada::ESNT_DAE_MESH; }
    };
    for (bool flag : {false, true}) {
        CComponentWeapon record = WeaponRecord(1, 30, 200);
        record.m_weaponLayer = flag;
        auto* root = new vantry::scene::CEmptySceneNode(-1);
        auto* mesh = new CMeshNode();
        root->addChild(mesh);
        mesh->drop();
        {
            CGameObject object(1008);
            object.SetSceneNode(root);
            auto* weapon = new CWeaponComponent(&object);
            weapon->SetTemplate(&record);
            object.AddComponent(weapon);
            weapon->Load(nullptr);
            weapon->Init();
            EXPECT_EQ(flag ? CVeskSceneManager::LAYER_WEAPON : 0, mesh->getRenderingLayer()) << flag;
            EXPECT_EQ(0, root->getRenderingLayer()) << flag;
            object.SetSceneNode(nullptr);
        }
        root->drop();
    }
}

// The points the wall pull-back tests lie where the weapon's nodes are this frame, although the
// scene has not been brought up to date since the player carrying the weapon moved.
TEST(WeaponModels, TheCollisionPointsFollowTheCarrierBeforeAnySceneUpdate)
{
    CComponentWeapon record = WeaponRecord(1, 30, 200);
    record.m_collisionNode = "tip";
    record.m_collisionNode2 = "stock";
    vantry::scene::CEmptySceneNode player(-1);
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    player.addChild(root);
    const vector3df at[2] = {vector3df(0, 80, 0), vector3df(0, -20, 0)};
    for (int i = 0; i < 2; ++i) {
        auto* node = new vantry::scene::CEmptySceneNode(-1);
        node->setName(i == 0 ? "tip" : "stock");
        node->setPosition(at[i]);
        root->addChild(node);
        node->drop();
    }
    {
        CGameObject object(1008);
        object.SetSceneNode(root);
        auto* weapon = new CWeaponComponent(&object);
        weapon->SetTemplate(&record);
        object.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->Init();
        vector3df points[2];
        ASSERT_TRUE(weapon->GetCollisionPoint(points[0]));
        ASSERT_TRUE(weapon->GetSecondCollisionPoint(points[1]));
        player.setPosition(vector3df(300, 0, 0));
        ASSERT_TRUE(weapon->GetCollisionPoint(points[0]));
        ASSERT_TRUE(weapon->GetSecondCollisionPoint(points[1]));
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(at[i] + vector3df(300, 0, 0), points[i]) << i;
        object.SetSceneNode(nullptr);
    }
    root->remove();
    root->drop();
}

TEST(WeaponSave, FactorsAndCountsFromABrokenBlockCannotOverflow)
{
    struct SCase
    {
        const char* what;
        std::int32_t clip, reserve;
        float maxFactor, clipFactor;
        bool accepted;
    };
    const SCase cases[] = {
        {"NaN factor", 5, 5, std::nanf(""), 1.0f, false},
        {"zero factor", 5, 5, 1.0f, 0.0f, false},
        {"huge factor", 5, 5, 1e30f, 1.0f, false},
        {"extreme counts", -2147483647 - 1, -2147483647 - 1, 1.0f, 1.0f, true},
    };
    for (const SCase& c : cases) {
        CMemoryStream block(64);
        block.WriteInt(c.clip);
        block.WriteInt(c.reserve);
        block.WriteFloat(c.maxFactor);
        block.WriteFloat(c.clipFactor);
        SWeapon w(WeaponRecord(1, 30, 200));
        CMemoryStream in(block.m_buffer, static_cast<unsigned int>(block.m_size), false);
        w.weapon->SaveLoad(&in);
        EXPECT_EQ(c.accepted ? c.clip : 30, w.weapon->GetClipAmmo(0)) << c.what;
        // Reloading and counting stay inside the 32-bit range.
        w.weapon->DoReload(0);
        w.weapon->GiveAmmo(0, 2147483647);
        EXPECT_LE(w.weapon->GetClipAmmo(0), 30) << c.what;
        EXPECT_GE(w.weapon->GetMaxRechargeAmo(), 0) << c.what;
    }
}

// Lock-on over time on a weapon whose states set holds an idle state: the lock builds while the
// target is aimed at, completes after the lock time, survives 5000 ms without the crosshair on
// it while the target stays in the cone, and is renewed by aiming at it again.
namespace {

struct SLockRange
{
    explicit SLockRange(int lockTime)
    {
        CContainerState idle;
        idle.m_name = "idle";
        idle.m_type = CWeaponComponent::ST_IDLE;
        idle.m_loop = true;
        states.m_states = {idle};
        weaponRecord.m_name = "launcher";
        weaponRecord.m_clipSize = 3;
        weaponRecord.m_maxAmmo = 30;
        weaponRecord.m_pelletCount = 1;
        weaponRecord.m_lockTime = lockTime;
        weaponRecord.m_lockAngle = 30;
        weaponRecord.m_fireModes.resize(1);
        weaponRecord.m_fireModes[0].m_projectileId = -1;
        auto* s = new CStatesSetComponent(&gun);
        s->SetTemplate(&states);
        gun.AddComponent(s);
        s->Load(nullptr);
        s->Init();
        weapon = new CWeaponComponent(&gun);
        weapon->SetTemplate(&weaponRecord);
        gun.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->Init();

        targetRecord.m_targetable = true;
        targetRecord.m_lockable = true;
        CContainerCapsule body;
        body.m_radius = 20.0f;
        body.m_damageFactor = 1.0f;
        targetRecord.m_bodies = {body};
        dummy.SetPosition(vector3df(0, 1000, 0));
        target = new CTargetableComponent(&dummy);
        target->SetTemplate(&targetRecord);
        dummy.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);
    }
    TTarget Aimed() const
    {
        TTarget t;
        t.m_target = const_cast<CGameObject*>(&dummy);
        t.m_body = target->GetBodies()[0];
        return t;
    }
    CComponentStateSet states;
    CComponentWeapon weaponRecord;
    CComponentTargetable targetRecord;
    CGameObject gun{1008};
    CGameObject dummy{7};
    CWeaponComponent* weapon = nullptr;
    CTargetableComponent* target = nullptr;
};

} // namespace

TEST(WeaponLock, BuildsCompletesHoldsFiveSecondsAndIsRenewed)
{
    SLockRange r(300);
    TTarget aimed = r.Aimed();
    TTarget none;
    r.weapon->UpdateTarget(aimed);
    EXPECT_EQ(&r.dummy, r.weapon->GetLockedObject());
    EXPECT_EQ(0, r.weapon->GetLockTimer());
    for (int i = 0; i < 4; ++i)
        r.weapon->Update(100);
    EXPECT_EQ(400, r.weapon->GetLockTimer());
    EXPECT_EQ(5000, r.weapon->GetLockGrace());
    // The crosshair leaves the target, which stays straight ahead: the lock holds 5000 ms.
    r.weapon->UpdateTarget(none);
    for (int i = 0; i < 4; ++i) {
        r.weapon->Update(1000);
        r.weapon->UpdateTarget(none);
        EXPECT_EQ(&r.dummy, r.weapon->GetLockedObject()) << i;
    }
    // Aiming at it again renews the grace.
    r.weapon->UpdateTarget(aimed);
    r.weapon->Update(100);
    EXPECT_EQ(5000, r.weapon->GetLockGrace());
    r.weapon->UpdateTarget(none);
    for (int i = 0; i < 5; ++i)
        r.weapon->Update(1000);
    r.weapon->UpdateTarget(none);
    EXPECT_EQ(nullptr, r.weapon->GetLockedObject());
    EXPECT_EQ(-1, r.weapon->GetLockTimer());
}

TEST(WeaponLock, ATargetLeavingTheConeLosesTheLockAndLockTimeZeroNeverLocks)
{
    SLockRange r(300);
    TTarget aimed = r.Aimed();
    TTarget none;
    r.weapon->UpdateTarget(aimed);
    for (int i = 0; i < 4; ++i)
        r.weapon->Update(100);
    r.dummy.SetPosition(vector3df(1000, 100, 0));  // far outside half of the 30-degree cone
    r.target->Update(0);
    r.weapon->UpdateTarget(none);
    EXPECT_EQ(nullptr, r.weapon->GetLockedObject());

    SLockRange zero(0);
    TTarget again = zero.Aimed();
    zero.weapon->UpdateTarget(again);
    EXPECT_EQ(nullptr, zero.weapon->GetLockedObject());
    EXPECT_EQ(-1, zero.weapon->GetLockTimer());
}

namespace {

// A level whose lock-on marker (library object 4508) has the reticle "target" and the locked
// look "target_locked" in its scene.
struct SMarkerLevel
{
    SMarkerLevel()
    {
        previous = SetObjectSceneBuilder([](const char* file) {
            auto* root = new vantry::scene::CEmptySceneNode(-1);
            if (std::string(file) == "marker.bdae") {
                for (const char* name : {"target", "target_locked"}) {
                    auto* node = new vantry::scene::CEmptySceneNode(-1);
                    node->setName(name);
                    node->setVisible(false);
                    root->addChild(node);
                    node->drop();
                }
            }
            return root;
        });
        device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16, false,
                                      false, false, nullptr);
        auto mesh = std::make_shared<CComponentMesh>();
        mesh->m_fileName = "marker.bdae";
        const std::vector<unsigned char> bytes =
            golfile::WriteLibrary({{CLevel::TARGETING_EFFECT_TEMPLATE, "marker", {}, {{1, true, mesh}}}});
        level = std::make_unique<CLevel>();
        level->SetSceneManager(device->getSceneManager());
        level->SetObjectManager(
            std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        level->Init();
    }
    ~SMarkerLevel()
    {
        level.reset();
        if (device != nullptr)
            device->drop();
        SetObjectSceneBuilder(previous);
    }
    bool Shown(const char* name) const
    {
        const vantry::scene::ISceneNode* node =
            device->getSceneManager()->getSceneNodeFromName(name, level->GetTargetingEffect()->GetSceneNode());
        return node != nullptr && node->isVisible();
    }
    ObjectSceneBuilder previous;
    vantry::IDevice* device = nullptr;
    std::unique_ptr<CLevel> level;
};

} // namespace

TEST(WeaponLock, TheLevelsMarkerFollowsTheLockFromItsStartToItsCompletionAndItsLoss)
{
    SLockRange r(300);
    SMarkerLevel m;
    ASSERT_NE(nullptr, m.level->GetTargetingEffect());
    TTarget aimed = r.Aimed();
    TTarget none;
    r.weapon->UpdateTarget(aimed);
    EXPECT_EQ(r.target->GetBodies()[0], m.level->m_targetBody);
    EXPECT_TRUE(m.level->GetTargetingEffect()->IsEnabled());
    EXPECT_TRUE(m.Shown("target"));
    EXPECT_FALSE(m.Shown("target_locked"));
    r.weapon->Update(200);
    EXPECT_FALSE(m.Shown("target_locked")) << "locked before the lock time";
    r.weapon->Update(200);
    EXPECT_TRUE(m.Shown("target_locked"));
    EXPECT_FALSE(m.Shown("target"));
    EXPECT_TRUE(m.level->m_lockSoundPlayed);
    // The target leaves the cone: the lock and the marker go.
    r.dummy.SetPosition(vector3df(1000, 100, 0));
    r.target->Update(0);
    r.weapon->UpdateTarget(none);
    EXPECT_EQ(nullptr, r.weapon->GetLockedObject());
    EXPECT_EQ(nullptr, m.level->m_targetBody);
    EXPECT_FALSE(m.level->GetTargetingEffect()->IsEnabled());
    EXPECT_FALSE(m.level->m_lockSoundPlayed);
}

// A scoped weapon in a level: the first fire press zooms in instead of firing, through the
// level, which puts its sniper interface up; the press of a weapon manager that is not the
// level player's aims that weapon alone.
namespace {

const int kScopeRifle = 320;

// The rifle's states: at rest, and the zoom in.
std::shared_ptr<CComponentStateSet> ScopeStates()
{
    auto s = std::make_shared<CComponentStateSet>();
    CContainerState idle;
    idle.m_name = "idle";
    idle.m_type = CWeaponComponent::ST_IDLE;
    idle.m_loop = true;
    CContainerState aim;
    aim.m_name = "aim";
    aim.m_type = CWeaponComponent::ST_AIM;
    aim.m_nextState = "idle";
    s->m_states = {idle, aim};
    return s;
}

std::vector<unsigned char> ScopeLibrary()
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 1;
    manager->m_weapons = {{kScopeRifle, true, true}};
    return golfile::WriteLibrary({
        {kScopeRifle, "scoped rifle", {}, {{12, true, ScopeStates()}, {58, true, RangeWeapon("scoped rifle", 5, kRangeBullet)}}},
        {kRangeBullet, "bullet", {}, {{30, true, RangeBullet(40.0f)}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

// The state type on the weapon's first slot.
int SlotState(const CWeaponComponent* weapon)
{
    const auto* states = static_cast<const CStatesSetComponent*>(weapon->GetOwner()->GetComponent(CStatesSetComponent::TYPE));
    return states != nullptr ? states->GetCurrentStateTypeOnSlot(0) : -1;
}

struct SScopeRange
{
    SScopeRange() : bytes(ScopeLibrary()), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr)
    {
        SetCombatObjectManager(&objects);
        level.Init();
        pc = RangePlayerOnFoot(player, record, tuning, health);
        pc->Init();
        level.SetPlayer(&player);
    }
    ~SScopeRange()
    {
        level.SetPlayer(nullptr);
        SetCombatObjectManager(nullptr);
    }
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    CLevel level;
    CGameObject player{1, 15};
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
};

} // namespace

TEST(WeaponScope, TheFirstPressOfTheLevelPlayersScopedWeaponZoomsInBehindTheSniperInterface)
{
    SScopeRange r;
    CWeaponManager* weapons = r.pc->GetWeaponManager();
    ASSERT_NE(nullptr, weapons);
    CWeaponComponent* rifle = weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);
    ASSERT_GE(rifle->GetStateIndexOf(CWeaponComponent::ST_AIM), 0);
    ASSERT_NE(nullptr, r.level.m_sniperInterface);
    ASSERT_EQ(r.level.m_normalInterface, r.level.m_currentInterface);
    const int clip = rifle->GetClipAmmo(0);
    weapons->FireButtonPress(50, 0);
    EXPECT_EQ(r.level.m_sniperInterface, r.level.m_currentInterface);
    EXPECT_EQ(CWeaponComponent::ST_AIM, SlotState(rifle));
    EXPECT_EQ(clip, rifle->GetClipAmmo(0)) << "the zoom fires nothing";

    // Another manager's scoped weapon (not the level player's) aims alone.
    r.level.WeaponUnAim();
    ASSERT_EQ(r.level.m_normalInterface, r.level.m_currentInterface);
    CGameObject other{2};
    CWeaponManager otherWeapons(&other);
    otherWeapons.Init();
    ASSERT_NE(nullptr, otherWeapons.GetCurrentWeapon());
    otherWeapons.FireButtonPress(50, 0);
    EXPECT_EQ(CWeaponComponent::ST_AIM, SlotState(otherWeapons.GetCurrentWeapon()));
    EXPECT_EQ(r.level.m_normalInterface, r.level.m_currentInterface);
}

TEST(WeaponScope, ZoomingBlendsTheCameraToTheWeaponViewAndBackAndGivesTheLookItsSpeedAgain)
{
    SScopeRange r;
    CWeaponManager* weapons = r.pc->GetWeaponManager();
    ASSERT_NE(nullptr, weapons);
    CWeaponComponent* rifle = weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);
    const float weaponFov = r.level.GetWeaponFOV();
    ASSERT_NE(CGameCamera::DEFAULT_FOV, weaponFov);

    weapons->FireButtonPress(50, 0);
    ASSERT_EQ(r.level.m_sniperInterface, r.level.m_currentInterface);
    EXPECT_FLOAT_EQ(weaponFov, r.level.m_fovTarget);
    EXPECT_EQ(CWeaponComponent::ZOOM_BLEND_MS, r.level.m_fovTimer);
    r.level.UpdateFov(100);
    EXPECT_GT(r.level.m_fov, weaponFov) << "halfway through the blend";
    EXPECT_LT(r.level.m_fov, r.level.m_fovStart);
    r.level.UpdateFov(101);
    EXPECT_FLOAT_EQ(weaponFov, r.level.m_fov);

    // The zoom completes once the rifle is back at rest (its zoom-in animation over); the
    // scope slows the look down.
    auto* states = static_cast<CStatesSetComponent*>(rifle->GetOwner()->GetComponent(CStatesSetComponent::TYPE));
    states->SetStateOnSlot(0, "idle", 2, true);
    rifle->Update(50);
    ASSERT_TRUE(rifle->IsScoped());
    r.pc->m_lookScale = 0.25f;

    r.level.WeaponUnAim();
    EXPECT_FALSE(rifle->IsScoped());
    EXPECT_FLOAT_EQ(CGameCamera::DEFAULT_FOV, r.level.m_fovTarget);
    EXPECT_EQ(CWeaponComponent::ZOOM_BLEND_MS, r.level.m_fovTimer);
    EXPECT_FLOAT_EQ(1.0f, r.pc->m_lookScale);
    r.level.UpdateFov(CWeaponComponent::ZOOM_BLEND_MS + 1);
    EXPECT_FLOAT_EQ(CGameCamera::DEFAULT_FOV, r.level.m_fov);
}

TEST(WeaponScope, TheSniperViewSlowsThePlayersLookAndItsExitLeavesTheView)
{
    SScopeRange r;
    r.tuning.m_sniperSensitivity = 0.3f;
    r.tuning.m_sniperSensitivityMax = 0.3f;
    r.pc->SetTuning(&r.tuning);
    CWeaponManager* weapons = r.pc->GetWeaponManager();
    ASSERT_NE(nullptr, weapons);
    CWeaponComponent* rifle = weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);

    weapons->FireButtonPress(50, 0);
    ASSERT_EQ(r.level.m_sniperInterface, r.level.m_currentInterface);
    EXPECT_FLOAT_EQ(0.3f, r.pc->m_lookScale);
    auto* states = static_cast<CStatesSetComponent*>(rifle->GetOwner()->GetComponent(CStatesSetComponent::TYPE));
    states->SetStateOnSlot(0, "idle", 2, true);
    rifle->Update(50);
    ASSERT_TRUE(rifle->IsScoped());

    // The view's exit (as its button asks) goes back to the normal interface and view.
    auto* sniper = static_cast<CLevelInterfaceSniper*>(r.level.m_sniperInterface);
    sniper->m_unaimRequested = true;
    sniper->Update(16);
    EXPECT_EQ(r.level.m_normalInterface, r.level.m_currentInterface);
    EXPECT_FALSE(rifle->IsScoped());
    EXPECT_FLOAT_EQ(1.0f, r.pc->m_lookScale);
    EXPECT_FLOAT_EQ(CGameCamera::DEFAULT_FOV, r.level.m_fovTarget);
}

// The scoped rifle names no crosshair textures, so it has no crosshair sprite: zoomed in, the
// level's crosshair pass draws nothing for it, not even the distance readout, although the
// readout's font is there.
TEST(WeaponScope, AScopedWeaponWithoutACrosshairSpriteDrawsNoDistanceReadout)
{
    SScopeRange r;
    menutest::CMemoryResources resources;
    CSpriteManager sprites(&resources);
    ASSERT_GE(menutest::LoadTestFont(sprites, resources, "menu_font_medium.bsprite"), 0);
    CWeaponManager* weapons = r.pc->GetWeaponManager();
    ASSERT_NE(nullptr, weapons);
    CWeaponComponent* rifle = weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);
    weapons->FireButtonPress(50, 0);
    auto* states = static_cast<CStatesSetComponent*>(rifle->GetOwner()->GetComponent(CStatesSetComponent::TYPE));
    states->SetStateOnSlot(0, "idle", 2, true);
    rifle->Update(50);
    ASSERT_TRUE(rifle->IsScoped());

    menutest::CRecordingOutput recorder;
    r.level.DrawCrosshair(255);
    EXPECT_FALSE(rifle->GetLastCrosshair().distance.empty()) << "the crosshair pass reached the weapon";
    EXPECT_TRUE(recorder.Draws.empty()) << recorder.Draws.size() << " draws";
}

// What the weapon hears from outside its own shots: the end of a state of its states set (the
// zoom-in of a scoped rifle, a reload sped up by a perk) and the caught mode's block moves sent
// to the block weapon. Each is driven the way the game drives it: the weapon manager's frame,
// the states set's notice that a clip played out, the caught mode's block calls and fire press.
namespace {

const int kEventsRifle = 330;

CContainerState EventsState(const char* name, int type, bool loop, const char* next)
{
    CContainerState s;
    s.m_name = name;
    s.m_type = type;
    s.m_loop = loop;
    s.m_nextState = next;
    return s;
}

// A scoped rifle (zoom in back to rest) that also reloads, and the block weapon of the caught
// mode: "Block" settles into "BlockIdle", "BlockFire" back to it, "BlockEnd" back to rest.
std::vector<unsigned char> EventsLibrary()
{
    auto rifleStates = std::make_shared<CComponentStateSet>();
    rifleStates->m_states = {EventsState("idle", CWeaponComponent::ST_IDLE, true, ""),
                             EventsState("aim", CWeaponComponent::ST_AIM, false, "idle"),
                             EventsState("reload", CWeaponComponent::ST_RELOAD, false, "idle")};
    auto blockStates = std::make_shared<CComponentStateSet>();
    blockStates->m_states = {EventsState("Idle", CWeaponComponent::ST_IDLE, true, ""),
                             EventsState("Block", CWeaponComponent::ST_BLOCKING, false, "BlockIdle"),
                             EventsState("BlockIdle", CWeaponComponent::ST_BLOCKING, true, ""),
                             EventsState("BlockFire", CWeaponComponent::ST_BLOCKING, false, "BlockIdle"),
                             EventsState("BlockEnd", CWeaponComponent::ST_IDLE_OTHER, false, "Idle")};
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 2;
    manager->m_weapons = {{kEventsRifle, true, true}, {CPlayerCaughtComponent::BLOCK_WEAPON_ID, true, false}};
    return golfile::WriteLibrary({
        {kEventsRifle, "scoped rifle", {}, {{12, true, rifleStates}, {58, true, RangeWeapon("scoped rifle", 5, kRangeBullet)}}},
        {CPlayerCaughtComponent::BLOCK_WEAPON_ID, "block", {}, {{12, true, blockStates}, {58, true, RangeWeapon("block", 5, kRangeBullet)}}},
        {kRangeBullet, "bullet", {}, {{30, true, RangeBullet(40.0f)}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

struct SEventsRange
{
    SEventsRange() : bytes(EventsLibrary()), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr)
    {
        SetCombatObjectManager(&objects);
        level.Init();
        pc = RangePlayerOnFoot(player, record, tuning, health);
        pc->Init();
        level.SetPlayer(&player);
        weapons = pc->GetWeaponManager();
    }
    ~SEventsRange()
    {
        level.SetPlayer(nullptr);
        SetCombatObjectManager(nullptr);
    }
    // One frame of the weapon manager, as the player on foot runs it.
    void Frame()
    {
        vector3df turnPoint;
        int turnTime = 0;
        weapons->Update(kRangeFrameMs, player.GetPosition() + vector3df(0, 0, 150), vantry::core::quaternion(), turnPoint,
                        turnTime);
    }
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    CLevel level;
    CGameObject player{1, 15};
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
};

CStatesSetComponent* StatesOf(const CWeaponComponent* weapon)
{
    return static_cast<CStatesSetComponent*>(weapon->GetOwner()->GetComponent(CStatesSetComponent::TYPE));
}

std::string SlotStateName(const CWeaponComponent* weapon)
{
    const CContainerState* s = StatesOf(weapon)->GetCurrentStateOnSlot(0);
    return s != nullptr ? s->m_name : std::string();
}

// The animation component's notice that the clip of slot 0 played out.
void ClipPlayedOut(const CWeaponComponent* weapon)
{
    CAnimationComponent::SFinished finished;
    finished.slot = 0;
    StatesOf(weapon)->OnEvent(0, &finished);
}

} // namespace

TEST(WeaponStateEvents, TheEndOfTheZoomGivesTheSniperViewItsControlsBack)
{
    SEventsRange r;
    ASSERT_NE(nullptr, r.weapons);
    CWeaponComponent* rifle = r.weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);
    auto* sniper = static_cast<CLevelInterfaceSniper*>(r.level.m_sniperInterface);
    ASSERT_NE(nullptr, sniper);

    r.weapons->FireButtonPress(kRangeFrameMs, 0);
    ASSERT_EQ(r.level.m_sniperInterface, r.level.m_currentInterface);
    ASSERT_EQ(CWeaponComponent::ST_AIM, StatesOf(rifle)->GetCurrentStateTypeOnSlot(0));
    r.Frame();
    EXPECT_FALSE(sniper->GetExitButton()->IsEnabled()) << "the view's controls wait while the zoom runs";

    ClipPlayedOut(rifle);
    r.Frame();
    ASSERT_TRUE(rifle->IsScoped());
    EXPECT_TRUE(sniper->GetExitButton()->IsEnabled()) << "the zoomed-in view can be left by its button";
    EXPECT_TRUE(sniper->GetZoomSlider()->IsEnabled());
    r.Frame();
    EXPECT_TRUE(sniper->GetExitButton()->IsEnabled()) << "and stays so while scoped";
}

TEST(WeaponStateEvents, AReloadsPerkSpeedEndsWhenTheWeaponIsBackAtRest)
{
    SEventsRange r;
    CWeaponComponent* rifle = r.weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, rifle);
    rifle->SetReloadSpeedFactor(1.5f);
    rifle->SetClipAmmo(0, 1);
    r.weapons->ReloadWeapon();
    ASSERT_EQ(CWeaponComponent::ST_RELOAD, StatesOf(rifle)->GetCurrentStateTypeOnSlot(0));
    EXPECT_FLOAT_EQ(1.5f, StatesOf(rifle)->m_speedFactor);

    ClipPlayedOut(rifle);
    EXPECT_EQ(CWeaponComponent::ST_IDLE, StatesOf(rifle)->GetCurrentStateTypeOnSlot(0));
    EXPECT_FLOAT_EQ(1.0f, StatesOf(rifle)->m_speedFactor) << "the idle animation plays at its own speed";
}

TEST(WeaponStateEvents, TheCaughtModesBlockMovesDriveTheBlockWeapon)
{
    SEventsRange r;
    auto* caught = new CPlayerCaughtComponent(&r.player);
    r.player.AddComponent(caught);
    caught->Init();

    caught->StartBlock(300);
    CWeaponComponent* block = r.weapons->GetCurrentWeapon();
    ASSERT_NE(nullptr, block);
    ASSERT_EQ(CPlayerCaughtComponent::BLOCK_WEAPON_ID, r.weapons->GetCurrentWeaponType());
    EXPECT_EQ("Block", SlotStateName(block));
    ClipPlayedOut(block);
    ASSERT_EQ("BlockIdle", SlotStateName(block));

    // A block asked for while one is held changes nothing.
    caught->StartBlock(300);
    EXPECT_EQ("BlockIdle", SlotStateName(block));

    // The primary fire swings the block.
    caught->m_firePressed = true;
    caught->Update(kRangeFrameMs);
    EXPECT_EQ("BlockFire", SlotStateName(block));
    ClipPlayedOut(block);
    ASSERT_EQ("BlockIdle", SlotStateName(block));

    caught->EndBlock();
    EXPECT_EQ("BlockEnd", SlotStateName(block));
    ClipPlayedOut(block);
    EXPECT_EQ("Idle", SlotStateName(block));
    // Over: a late end or fire does nothing more.
    caught->EndBlock();
    EXPECT_EQ("Idle", SlotStateName(block));
}

// A weapon record with two fire modes typed byte by byte from the type-58 field list, read by
// the weapon component from an object's stream: the fields land where the weapon reads them,
// and a record cut short is refused.
namespace {

void FireMode(SBytes& b, int pool, bool continuous, int cooldown, int recoil)
{
    b.i32(pool).b8(continuous).i32(cooldown);
    b.i32(150).i32(recoil).i32(0).i32(-1);  // dual refire window, recoil, unread value, muzzle object
    b.str("muzzle").str("").i32(40).i32(0);  // muzzle nodes, flash times
    b.i32(2).str("shot_a").str("shot_b");   // fire sounds
    b.str("reload").str("").str("");        // reload, loop, stop sounds
}

SBytes TwoModeRifle()
{
    SBytes b;
    b.str("rifle").str("arms.bdae").str("hand").str("").str("");
    b.i32(1).str("scope");  // shown nodes
    b.i32(0);               // power type
    b.i32(2);
    FireMode(b, 300, false, 120, 3);
    FireMode(b, 310, true, 800, -1);
    b.i32(-1).str("").str("").str("");  // preview object, markers, laser texture
    b.b8(true).b8(true).b8(false);      // can be changed, auto reload, ignores targets
    // placement, per shot, pattern, max reserve, clip, power-up chance, its pool, range, lock time, cone
    b.i32(0).i32(5).i32(1).i32(120).i32(30).i32(25).i32(900).i32(6000).i32(1500).i32(20);
    b.f32(1.5f).f32(0.5f).f32(8.0f).f32(10.0f).f32(20.0f).f32(30.0f);
    b.str("crosshair.bsprite").i32(1).str("crosshair.tga").b8(true);
    b.i32(500).i32(4).i32(2).i32(6);
    b.str("").str("").b8(true).b8(false);
    return b;
}

} // namespace

TEST(WeaponRecordFixture, TwoFireModesReadFieldByField)
{
    const SBytes bytes = TwoModeRifle();
    CGameObject o(1008);
    auto* w = new CWeaponComponent(&o);
    o.AddComponent(w);
    CMemoryStream stream(bytes.m_bytes.data(), static_cast<unsigned int>(bytes.m_bytes.size()), false);
    ASSERT_TRUE(w->Load(&stream));
    EXPECT_FALSE(stream.HasError());
    EXPECT_EQ(stream.m_size, static_cast<int>(stream.m_position));
    w->Init();
    EXPECT_STREQ("rifle", w->GetName());
    EXPECT_EQ(2, w->GetFireModeCount());
    EXPECT_TRUE(w->HasSecondaryFire());
    EXPECT_FALSE(w->HasContinousFire(0));
    EXPECT_TRUE(w->HasContinousFire(1));
    EXPECT_EQ(3, w->GetReculAnim(0));
    EXPECT_EQ(-1, w->GetReculAnim(1));
    EXPECT_EQ(-1, w->GetReculAnim(2));
    EXPECT_EQ(120, w->GetMaxAmmo());
    EXPECT_EQ(30, w->GetMaxRechargeAmo());
    EXPECT_EQ(25, w->GetPowerUpProbability());
    EXPECT_EQ(6000, w->GetMaxRange());
    EXPECT_EQ(10.0f, w->GetWalkSpreadAngleInc());
    EXPECT_EQ(20.0f, w->GetWalkSpreadAngleDec());
    EXPECT_EQ(30.0f, w->GetFireSpreadAngleInc());
    EXPECT_EQ(500, w->GetClipPosY());
    EXPECT_EQ(6, w->GetClipRowsSpacing());
    EXPECT_TRUE(w->CanBeChanged());
    EXPECT_FALSE(w->CanIgnoreTargets());
    // Both modes start with a full clip and the rest of the reserve.
    EXPECT_EQ(30, w->GetClipAmmo(1));
    EXPECT_EQ(90, w->GetReserveAmmo(1));
}

TEST(WeaponRecordFixture, ARecordCutShortIsRefused)
{
    const SBytes bytes = TwoModeRifle();
    for (std::size_t cut : {std::size_t(3), bytes.m_bytes.size() / 2, bytes.m_bytes.size() - 1}) {
        CGameObject o(1008);
        auto* w = new CWeaponComponent(&o);
        o.AddComponent(w);
        CMemoryStream stream(bytes.m_bytes.data(), static_cast<unsigned int>(cut), false);
        EXPECT_FALSE(w->Load(&stream)) << cut;
        w->Init();
        w->Update(50);
        w->StartReload();
        EXPECT_FALSE(w->FireWeapon(nullptr, false, 0)) << cut;
    }
}

// The recoil of a shot on the level's own game camera: the camera comes from the library (its
// model file, written by our model writer, holds a "kick" node above the eye camera, with a
// clip that tilts it 5 degrees up and back in 200 ms), the player's weapon manager fires a gun
// whose fire mode names that clip, and the view direction of the camera node turns up during
// the kick and comes back. A weapon whose fire mode names no animation leaves the view still.
namespace {

namespace mf = ov::modelfile;

const int kKickGun = 401, kStillGun = 402;
constexpr int kRecoilFrameMs = 50;

// The camera's model: "kick" at the origin, below it the eye camera looking along +y. The
// kick clip (0 to 200 ms) turns "kick" 5 degrees about x and back; the rest clip (300 to 400)
// holds it straight.
mf::SModelDesc RecoilCameraModel()
{
    mf::SModelDesc d;
    mf::SCameraDesc camera;
    camera.id = "eyeCam";
    camera.fov = 60;
    camera.aspect = 1024.0f / 600.0f;
    camera.nearPlane = 0.1f;
    camera.farPlane = 1000.0f;
    d.cameras.push_back(camera);
    mf::SNodeDesc kick;
    kick.id = kick.name = "kick";
    mf::SNodeDesc eye;
    eye.id = eye.name = "eye";
    eye.instances.push_back({1u, "#eyeCam"});
    // A camera looks along its -z: turned a quarter about x it looks along +y.
    eye.rotation[0] = -0.70710678f;
    eye.rotation[3] = 0.70710678f;
    kick.children.push_back(eye);
    d.nodes.push_back(kick);
    // The engine turns a positive angle about x from +y towards -z: the kick turns by -5.
    const float s = -std::sin(2.5f * 3.14159265f / 180.0f), c = std::cos(2.5f * 3.14159265f / 180.0f);
    mf::SSegmentDesc segment;
    segment.end = 400;
    segment.vectors.push_back(mf::KeysS32({0, 100, 200, 300, 400}));
    segment.vectors.push_back(mf::KeysF32({0, 0, 0, 1, s, 0, 0, c, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, 4));
    d.segments.push_back(segment);
    d.wholeEnd = 400;
    mf::SAnimationDesc animation;
    animation.id = "kickTilt";
    mf::SChannelDesc channel;
    channel.target = "kick";
    channel.type = 5;  // rotation
    channel.timeType = 4;
    channel.inputIndex = 0;
    channel.outputIndex = 1;
    channel.componentCount = 4;
    animation.channels.push_back(channel);
    d.animations.push_back(animation);
    d.clips = {{"rest", 300, 400}, {"kick", 0, 200}};
    return d;
}

std::shared_ptr<CComponentWeapon> RecoilWeapon(const char* name, int recoil)
{
    auto r = std::make_shared<CComponentWeapon>();
    r->m_name = name;
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    r->m_clipSize = 10;
    r->m_maxAmmo = 30;
    r->m_maxRange = 5000;
    r->m_pelletCount = 1;
    r->m_fireModes.resize(1);
    r->m_fireModes[0].m_projectileId = -1;
    r->m_fireModes[0].m_recoilAnim = recoil;
    return r;
}

// The player (template 15, bare), the camera (template 6: model and animation records), the
// two guns and the weapon manager's record.
std::vector<unsigned char> RecoilLibrary()
{
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "camera.bdae";
    auto animated = std::make_shared<CComponentAnimated>();
    animated->m_fileName = "camera.bdae";
    animated->m_defaultAnimation = "rest";
    animated->m_defaultSpeed = 1.0f;
    animated->m_defaultLoop = true;
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 2;
    manager->m_weapons = {{kKickGun, true, true}, {kStillGun, true, false}};
    return golfile::WriteLibrary({
        {15, "player", {}, {}},
        {CGameCamera::TEMPLATE, "camera", {}, {{1, true, mesh}, {8, true, animated}}},
        {kKickGun, "kicking gun", {}, {{58, true, RecoilWeapon("kicking gun", 1)}}},  // clip 1: "kick"
        {kStillGun, "still gun", {}, {{58, true, RecoilWeapon("still gun", -1)}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

class RecoilCamera : public ov::test::CModelFolderTest
{
protected:
    RecoilCamera() : CModelFolderTest("recoil_camera") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        ASSERT_TRUE(mf::WriteBytes("camera.bdae", mf::WriteModelFile(RecoilCameraModel())));
        scene = vantry::adopt(new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr));
        previousBuilder = SetObjectSceneBuilder([this](const char* file) -> vantry::scene::ISceneNode* {
            vantry::collada::CColladaDatabase db(file);
            return db.isValid() ? db.constructScene(driver.get()) : nullptr;
        });
        // An application made here goes at the end (it makes its own settings, which tests
        // run later would find in a state of this one's).
        ownsApplication = !Application::HasInstance();
        savedFrameStep = Application::GetInstance()->m_frameStep;
        Application::GetInstance()->m_frameStep = kRecoilFrameMs;
        level = std::make_unique<CLevel>();
        level->SetSceneManager(scene.get());
        level->SetObjectManager(
            std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        SetCombatObjectManager(level->GetObjectManager());
        level->CreatePlayers(1);
        player = level->GetPlayer();
        camera = level->GetCamera();
        ASSERT_NE(nullptr, player);
        ASSERT_NE(nullptr, camera);
        ASSERT_NE(nullptr, camera->GetCamera());
        player->m_bodyRadius = 30.0f;
        player->m_bodyHeight = 160.0f;
        auto* health = new CHealthComponent(player);
        player->AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        player->AddComponent(new CPlayerBaseComponent(player));
        pc = new PlayerComponent(player);
        player->AddComponent(pc);
        pc->SetRecord(&record);
        pc->SetTuning(&tuning);
        pc->Init();
        weapons = pc->GetWeaponManager();
    }
    void TearDown() override
    {
        weapons = nullptr;
        pc = nullptr;
        level.reset();
        SetCombatObjectManager(nullptr);
        SetObjectSceneBuilder(previousBuilder);
        Application::GetInstance()->m_frameStep = savedFrameStep;
        if (ownsApplication)
            Application::SelfDestroy();
        scene.reset();
        CModelFolderTest::TearDown();
    }

    // The eye camera's view direction in the world after a frame of the camera.
    vector3df ViewAfterFrame()
    {
        camera->Update(kRecoilFrameMs);
        // The world transforms from the scene's root down, as a drawn frame computes them.
        scene->getRootSceneNode()->updateAbsolutePosition(true);
        vantry::scene::ISceneNode* eye = camera->GetCamera();
        vector3df forward(0, 0, -1);
        eye->getAbsoluteTransformation().rotateVect(forward);
        forward.normalize();
        return forward;
    }
    static float DegreesBetween(const vector3df& a, const vector3df& b)
    {
        const float d = std::max(-1.0f, std::min(1.0f, a.dotProduct(b)));
        return std::acos(d) * 180.0f / 3.14159265f;
    }
    // A press of the fire button (the weapon manager fires in the player's frame) and its
    // release; the shots the weapon counted.
    int Fire()
    {
        pc->m_firePressed = true;
        pc->Update(kRecoilFrameMs);
        const int shots = weapons->GetCurrentWeapon()->GetHeldShots();
        pc->m_fireReleased = true;
        pc->Update(kRecoilFrameMs);
        return shots;
    }

    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene;
    ObjectSceneBuilder previousBuilder;
    std::vector<unsigned char> bytes = RecoilLibrary();
    std::unique_ptr<CLevel> level;
    CGameObject* player = nullptr;
    CGameCamera* camera = nullptr;
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
    int savedFrameStep = 0;
    bool ownsApplication = false;
};

} // namespace

TEST_F(RecoilCamera, AShotWithARecoilClipKicksTheViewUpAndBackAndOneWithoutLeavesItStill)
{
    const vector3df rest = ViewAfterFrame();
    EXPECT_NEAR(1.0f, rest.Y, 1e-4f);  // straight ahead, along +y
    EXPECT_EQ(1, camera->GetCameraAnimation("kick"));

    // The kicking gun: the view turns up by about 2.5 degrees at 50 ms and 5 at 100, then
    // back; once the clip has ended it looks as it did.
    ASSERT_EQ(kKickGun, weapons->GetCurrentWeaponType());
    EXPECT_EQ(1, Fire());
    const float expected[] = {2.5f, 5.0f, 2.5f, 0.0f, 0.0f, 0.0f};
    float most = 0.0f;
    for (std::size_t f = 0; f < std::size(expected); ++f) {
        const vector3df view = ViewAfterFrame();
        const float off = DegreesBetween(rest, view);
        most = std::max(most, off);
        EXPECT_NEAR(expected[f], off, 0.6f) << "frame " << f;
        if (off > 0.5f) {
            EXPECT_GT(view.Z, rest.Z) << "frame " << f;  // the kick lifts the view
        }
    }
    EXPECT_GT(most, 4.0f);

    // The still gun: no clip starts, the view does not move (the kick's clip rests on its last
    // millisecond, a twentieth of a degree short of straight).
    weapons->ForceChangeWeapon(weapons->GetWeaponIndexById(kStillGun));
    for (int f = 0; f < 10 && weapons->GetCurrentWeaponType() != kStillGun; ++f)
        pc->Update(kRecoilFrameMs);
    ASSERT_EQ(kStillGun, weapons->GetCurrentWeaponType());
    const vector3df settled = ViewAfterFrame();
    EXPECT_NEAR(0.0f, DegreesBetween(rest, settled), 0.1f);
    EXPECT_EQ(1, Fire());
    for (int f = 0; f < 6; ++f)
        EXPECT_NEAR(0.0f, DegreesBetween(settled, ViewAfterFrame()), 1e-4f) << "frame " << f;
}

// What the weapons tell the other devices of a match: the local player's reload, detonation,
// throw and weapon changes queue their message with its fields in the commands packet; outside
// a match, and for another device's player, nothing is queued. The host's damage carries the
// record's type, direction and hit offset; its traps announce their activation.
namespace {

const int kMatchRifle = 2510;
const int kMatchGrenadePool = 38001;

// A match seen from one device: players 0 (the host) and 1 assigned, each with its object, the
// level box from -1000 to 1000 on every axis. The manager is the singleton the weapons reach.
struct SWeaponsMatch
{
    SWeaponsMatch(bool host, int connection)
    {
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        comms = c.get();
        if (host) {
            comms->StartServer_BT();
        } else {
            comms->StartClient_BT();
            comms->Connected(0);
        }
        comms->SetConnectionType(connection);
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = host ? 0 : 1;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("client", 1, 1, 0, 0, 0);
        mp.SetPlayerObject(0, &players[0]);
        mp.SetPlayerObject(1, &players[1]);
        mp.GetLevelBox().Set(vector3df(-1000, -1000, -1000), vector3df(1000, 1000, 1000));
        mp.m_matchStartTime = clock.Ms() - 4000;
    }
    CGameObject& Local() { return players[mp.m_nPlayerIdx]; }
    CGameObject& Remote() { return players[1 - mp.m_nPlayerIdx]; }
    // The messages of a type in the commands packet, each whole (type byte first).
    std::vector<std::vector<std::uint8_t>> Commands(int type)
    {
        std::vector<std::vector<std::uint8_t>> out;
        const GenericDataPacket& p = mp.GetCommandsPacket();
        for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const int t = p.getMessageBody()[at];
            const int length = int(MP_MESSAGES_LENGTHS[t]);
            if (t == type)
                out.emplace_back(p.getMessageBody() + at, p.getMessageBody() + at + length);
            at += length > 0 ? length : 1;
        }
        return out;
    }
    int CommandBytes() { return mp.GetCommandsPacket().getPosition() - GenericDataPacket::HEADER_SIZE; }

    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    CGameObject players[2] = {CGameObject(1, 15), CGameObject(2, 15)};
};

CComponentWeapon MatchRifleRecord()
{
    CComponentWeapon r;
    r.m_name = "rifle";
    r.m_clipSize = 30;
    r.m_maxAmmo = 90;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_damageFactor = 1.0f;
    r.m_fireModes.resize(1);
    r.m_fireModes[0].m_projectileId = -1;
    return r;
}

// A weapon object of the rifle's library id, fired by the given player object.
struct SMatchWeapon
{
    explicit SMatchWeapon(CGameObject* shooter) : record(MatchRifleRecord())
    {
        weapon = new CWeaponComponent(&object);
        weapon->SetTemplate(&record);
        object.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->Init();
        weapon->SetShooter(shooter);
    }
    // The key event of the reload animation.
    void ReloadKey()
    {
        CStatesSetComponent::SGameEvent key;
        key.code = 3;
        weapon->OnEvent(7, &key);
    }
    CComponentWeapon record;
    CGameObject object{1008, kMatchRifle};
    CWeaponComponent* weapon = nullptr;
};

// A grenade of the pool element 38001 with a scene node at (100, 200, 300).
struct SMatchGrenade
{
    SMatchGrenade()
    {
        record.m_fuseTime = 1000;
        record.m_throwSpeed = 500;
        node = new vantry::scene::CEmptySceneNode(-1);
        node->setPosition(vector3df(100, 200, 300));
        object.SetSceneNode(node);
        grenade = new CGrenadeComponent(&object);
        grenade->SetTemplate(&record);
        object.AddComponent(grenade);
        grenade->Load(nullptr);
        grenade->Init();
    }
    ~SMatchGrenade()
    {
        object.SetSceneNode(nullptr);
        node->drop();
    }
    void Throw(CGameObject* thrower)
    {
        grenade->StartRealThrow(vector3df(0, 3, 4), vector3df(0.5f, -0.25f, 2.0f), thrower, kMatchGrenadePool, -1);
    }
    CComponentGrenade record;
    CGameObject object{35, kMatchGrenadePool};
    vantry::scene::ISceneNode* node = nullptr;
    CGrenadeComponent* grenade = nullptr;
};

// A match that is not one (IsMatch false) but knows the player as the local one, and counts
// every announcement the weapons make through it.
struct SRecordingMatch : ICombatMatch
{
    bool IsMatch() const override { return false; }
    int LocalPlayerId() const override { return 0; }
    int PlayerIdOf(const CGameObject* object) const override { return object != nullptr && object == player ? 0 : -1; }
    void OnReload(int) override { ++calls; }
    void OnChangeWeapon(int) override { ++calls; }
    void OnFireStopSound() override { ++calls; }
    void OnDetonate() override { ++calls; }
    void OnShot(const vector3df&, const vector3df&, int, CGameObject*, int) override { ++calls; }
    void OnThrow(const vector3df&, const vector3df&, const vector3df&, int, int) override { ++calls; }
    void OnTrapActivated(int) override { ++calls; }
    const CGameObject* player = nullptr;
    int calls = 0;
};

struct SActionCase
{
    const char* name;
    int type;
    std::function<void(CGameObject* actor)> act;
    // Checks the one queued message (its bytes) as the local player's, on a client (player 1).
    std::function<void(const std::vector<std::uint8_t>& bytes, SWeaponsMatch& match)> check;
};

std::vector<SActionCase> WeaponActionCases()
{
    return {
        {"reload", MP_MESSAGE_RELOAD_WEAPON, [](CGameObject* actor) { SMatchWeapon(actor).ReloadKey(); },
         [](const std::vector<std::uint8_t>& bytes, SWeaponsMatch&) {
             MpReloadWeapon m;
             ASSERT_TRUE(MpDecode(bytes.data(), std::uint32_t(bytes.size()), m));
             EXPECT_EQ(1, m.player);
             EXPECT_EQ(kMatchRifle, m.value);
         }},
        {"detonate", MP_MESSAGE_DETONATE_MINE, [](CGameObject* actor) { SMatchWeapon(actor).weapon->Detonate(); },
         [](const std::vector<std::uint8_t>& bytes, SWeaponsMatch&) {
             MpDetonateMine m;
             ASSERT_TRUE(MpDecode(bytes.data(), std::uint32_t(bytes.size()), m));
             EXPECT_EQ(1, m.player);
         }},
        {"throw", MP_MESSAGE_THROW_GRENADE, [](CGameObject* actor) { SMatchGrenade().Throw(actor); },
         [](const std::vector<std::uint8_t>& bytes, SWeaponsMatch& match) {
             MpThrowGrenade m;
             ASSERT_TRUE(MpDecode(bytes.data(), std::uint32_t(bytes.size()), m));
             EXPECT_EQ(1, m.thrower);
             EXPECT_EQ(match.mp.GetMatchTime(), m.time);  // online: the match time of the throw
             const MpShortPos at = match.mp.GetLevelBox().ToShort(vector3df(100, 200, 300));
             EXPECT_EQ(at.x, m.position.x);
             EXPECT_EQ(at.y, m.position.y);
             EXPECT_EQ(at.z, m.position.z);
             EXPECT_EQ(MpDirectionToShort(0.0f), m.dir[0]);
             EXPECT_EQ(MpDirectionToShort(0.6f), m.dir[1]);
             EXPECT_EQ(MpDirectionToShort(0.8f), m.dir[2]);
             EXPECT_EQ(0.5f, m.throwVector[0]);
             EXPECT_EQ(-0.25f, m.throwVector[1]);
             EXPECT_EQ(2.0f, m.throwVector[2]);
             EXPECT_EQ(kMatchGrenadePool, m.pool);
         }},
    };
}

} // namespace

TEST(MatchWeaponMessages, TheLocalPlayersActionQueuesItsMessageWithItsFields)
{
    for (const SActionCase& c : WeaponActionCases()) {
        SCOPED_TRACE(c.name);
        SWeaponsMatch match(false, Comms::CONNECTION_ONLINE);
        c.act(&match.Local());
        const auto messages = match.Commands(c.type);
        ASSERT_EQ(1u, messages.size());
        c.check(messages[0], match);
        EXPECT_EQ(int(MP_MESSAGES_LENGTHS[c.type]), match.CommandBytes()) << "nothing else is queued";
    }
}

TEST(MatchWeaponMessages, OutsideAMatchOrForAnotherDevicesPlayerNothingIsQueued)
{
    for (const SActionCase& c : WeaponActionCases()) {
        SCOPED_TRACE(c.name);
        {
            // Outside a match the player is still the one the weapons belong to: no hook is called.
            SRecordingMatch recorder;
            SetCombatMatch(&recorder);
            CGameObject player(1, 15);
            recorder.player = &player;
            c.act(&player);
            SetCombatMatch(nullptr);
            EXPECT_EQ(0, recorder.calls);
        }
        SWeaponsMatch match(false, Comms::CONNECTION_ONLINE);
        c.act(&match.Remote());
        EXPECT_EQ(0, match.CommandBytes());
        // A weapon of no player at all (no shooter, no level player) says nothing either.
        c.act(nullptr);
        EXPECT_EQ(0, match.CommandBytes());
    }
}

// The detonate command tells the mines on the program's bus at once, before any bus update,
// naming the local player's match id, or -1 outside a match.
TEST(MatchWeaponMessages, TheDetonateCommandTellsTheMinesAtOnceNamingTheLocalPlayer)
{
    struct SCatcher : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override { ids.push_back(static_cast<const EvDetonate*>(e)->m_playerId); }
        std::vector<int> ids;
    };
    enum { NO_MATCH, CLIENT, HOST };
    for (const int where : {NO_MATCH, CLIENT, HOST}) {
        SCOPED_TRACE(where);
        GlobalEventManager bus;
        SCatcher catcher;
        bus.attach(EV_DETONATE, &catcher);
        bus.UpdateEvents(0);
        if (where == NO_MATCH) {
            CGameObject player(1, 15);
            SMatchWeapon(&player).weapon->Detonate();
        } else {
            SWeaponsMatch match(where == HOST, Comms::CONNECTION_ONLINE);
            SMatchWeapon(&match.Local()).weapon->Detonate();
        }
        ASSERT_EQ(1u, catcher.ids.size());
        EXPECT_EQ(where == NO_MATCH ? -1 : where == CLIENT ? 1 : 0, catcher.ids[0]);
    }
}

TEST(MatchWeaponMessages, ALocalNetworkThrowNamesTheLocalPlayerAtItsNewestSample)
{
    struct SCase
    {
        bool withSample;
        std::int32_t expectedTime;  // -1: the match time now
    };
    const SCase cases[] = {{true, 3500}, {false, -1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.withSample);
        SWeaponsMatch match(false, Comms::CONNECTION_LOCAL);
        if (c.withSample) {
            PlayerPosition sample;
            sample.time = 3500;
            match.mp.GetPlayer(1)->m_ownHistory.push_back(sample);
        }
        SMatchGrenade().Throw(&match.Local());
        const auto messages = match.Commands(MP_MESSAGE_THROW_GRENADE);
        ASSERT_EQ(1u, messages.size());
        MpThrowGrenade m;
        ASSERT_TRUE(MpDecode(messages[0].data(), std::uint32_t(messages[0].size()), m));
        EXPECT_EQ(1, m.thrower);
        EXPECT_EQ(c.expectedTime >= 0 ? c.expectedTime : match.mp.GetMatchTime(), m.time);
    }
}

TEST(MatchWeaponMessages, TheHostsDamageCarriesTheRecordsTypeDirectionAndHitOffset)
{
    struct SCase
    {
        const char* name;
        float amount;
        int type;
        vector3df direction;
        vector3df offset;
        std::uint8_t damage, offX, offY, offZ;
    };
    const SCase cases[] = {
        {"shot", 40.7f, DAMAGE_SHOT, vector3df(0, 30, 40), vector3df(-12.9f, 5.2f, 150.0f), 40, 0xF4, 5, 150},
        {"explosion over 255", 300.0f, DAMAGE_EXPLOSION, vector3df(3, 0, 4), vector3df(0, 0, 0), 255, 0, 0, 0},
        {"no amount", -5.0f, DAMAGE_GENERIC, vector3df(0, 0, 0), vector3df(1, -1, 0), 0, 1, 0xFF, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SWeaponsMatch match(true, Comms::CONNECTION_LOCAL);
        CDamage damage;
        damage.m_amount = c.amount;
        damage.m_type = c.type;
        damage.m_direction = c.direction;
        // The hit rules announce through the match the weapons use.
        CombatMatch().OnDamage(&match.Remote(), damage, c.offset);
        const auto messages = match.Commands(MP_MESSAGE_DAMAGE);
        ASSERT_EQ(1u, messages.size());
        MpDamage m;
        ASSERT_TRUE(MpDecode(messages[0].data(), std::uint32_t(messages[0].size()), m));
        EXPECT_EQ(1, m.victim);
        EXPECT_EQ(c.damage, m.damage);
        EXPECT_EQ(c.type, m.strength);
        vector3df unit = c.direction;
        if (unit.getLengthSQ() > 0.0f)
            unit.normalize();
        EXPECT_EQ(MpDirectionToShort(unit.X), m.dirX);
        EXPECT_EQ(MpDirectionToShort(unit.Y), m.dirY);
        EXPECT_EQ(c.offX, m.offX);
        EXPECT_EQ(c.offY, m.offY);
        EXPECT_EQ(c.offZ, m.offZ);
    }
}

TEST(MatchWeaponMessages, DamageAndTrapsAreTheHostsToAnnounce)
{
    CComponentGrenadeTrigger record;
    record.m_rearmSeconds = 5;
    for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        SWeaponsMatch match(host, Comms::CONNECTION_LOCAL);
        CGameObject trap(0x12345);
        auto* trigger = new CGrenadeTriggerComponent(&trap);
        trigger->SetTemplate(&record);
        trap.AddComponent(trigger);
        trigger->Load(nullptr);
        trigger->LaunchGrenades(&match.Remote());
        CDamage damage;
        damage.m_amount = 10.0f;
        CombatMatch().OnDamage(&match.Remote(), damage, vector3df(0, 0, 0));
        const auto triggers = match.Commands(MP_MESSAGE_ACTIVATE_TRIGGER);
        ASSERT_EQ(host ? 1u : 0u, triggers.size());
        EXPECT_EQ(host ? 1u : 0u, match.Commands(MP_MESSAGE_DAMAGE).size());
        if (host) {
            MpActivateTrigger m;
            ASSERT_TRUE(MpDecode(triggers[0].data(), std::uint32_t(triggers[0].size()), m));
            EXPECT_EQ(0x2345, m.object);  // the low 16 bits of the instance id
        }
    }
    // Outside a match a trap goes off without a word.
    SRecordingMatch recorder;
    SetCombatMatch(&recorder);
    CGameObject trap(7);
    auto* trigger = new CGrenadeTriggerComponent(&trap);
    trigger->SetTemplate(&record);
    trap.AddComponent(trigger);
    trigger->Load(nullptr);
    trigger->LaunchGrenades(nullptr);
    SetCombatMatch(nullptr);
    EXPECT_EQ(0, recorder.calls);
}

// A laser hit on the host names the shooter and its target for the clients, which end the
// shooter's ray there; a client sends none of its own.
TEST(MatchWeaponMessages, TheHostTellsWhereALaserShotEnded)
{
    for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        SWeaponsMatch match(host, Comms::CONNECTION_LOCAL);
        CombatMatch().OnLaserTarget(1, 0);
        CombatMatch().OnLaserTarget(1, 12);  // no such player
        const auto sent = match.Commands(MP_MESSAGE_LASER_TARGET);
        ASSERT_EQ(host ? 1u : 0u, sent.size());
        if (host) {
            EXPECT_EQ((std::vector<std::uint8_t>{MP_MESSAGE_LASER_TARGET, 1, 0}), sent[0]);
        }
    }
}

TEST(MatchWeaponMessages, TheHostThrowsATrapsGrenadeForARemotePlayer)
{
    // A trap's grenades are thrown by the host with the player who set it off as thrower: online
    // or on a local network the host's grenade, whose blast the host judges by its player (team,
    // perks, kill), names that player, not the host's. A thrower without a player record is the
    // host's player's on a local network. Online the message names the grenade's player; on a
    // local network it names the host's player, as every throw this device sends.
    struct SCase
    {
        const char* what;
        int connection;
        bool remote;
        int named, message;
    };
    const SCase cases[] = {
        {"online, the remote player", Comms::CONNECTION_ONLINE, true, 1, 1},
        {"local network, the remote player", Comms::CONNECTION_LOCAL, true, 1, 0},
        {"local network, no player", Comms::CONNECTION_LOCAL, false, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SWeaponsMatch match(true, c.connection);
        CGameObject launcher(40);
        SMatchGrenade grenade;
        grenade.Throw(c.remote ? &match.Remote() : &launcher);
        EXPECT_EQ(c.named, grenade.grenade->GetPlayerIndex());
        const auto messages = match.Commands(MP_MESSAGE_THROW_GRENADE);
        ASSERT_EQ(1u, messages.size());
        MpThrowGrenade m;
        ASSERT_TRUE(MpDecode(messages[0].data(), std::uint32_t(messages[0].size()), m));
        EXPECT_EQ(c.message, m.thrower);
    }
}

TEST(MatchWeaponMessages, ShotsAreAnnouncedFromTheShootersNewestSample)
{
    // The weapons announce a launch through the match; the message holds the shooter, the start
    // over the level box, the unit direction to the target, the weapon and the shot's damage type.
    SWeaponsMatch match(false, Comms::CONNECTION_LOCAL);
    PlayerPosition sample;
    sample.time = 3100;  // an older sample: the newest one places the shot
    match.mp.GetPlayer(1)->m_ownHistory.push_back(sample);
    sample.time = 3210;
    match.mp.GetPlayer(1)->m_ownHistory.push_back(sample);
    CombatMatch().OnShot(vector3df(10, 20, 30), vector3df(10, 20, 530), kMatchRifle, &match.Local(), 310);
    // Another device's player or no player: no message.
    EXPECT_FALSE(match.mp.MP_AddLaunchBulletMessage(vector3df(), vector3df(0, 1, 0), kMatchRifle, 2, nullptr, 310,
                                                    255, vector3df(), -1, -1));
    const auto messages = match.Commands(MP_MESSAGE_LAUNCH_BULLET);
    ASSERT_EQ(1u, messages.size());
    MpLaunchBullet m;
    ASSERT_TRUE(MpDecode(messages[0].data(), std::uint32_t(messages[0].size()), m));
    EXPECT_EQ(3210, m.time);
    EXPECT_EQ(1, m.shooter);
    const MpShortPos at = match.mp.GetLevelBox().ToShort(vector3df(10, 20, 30));
    EXPECT_EQ(at.x, m.start.x);
    EXPECT_EQ(at.z, m.start.z);
    EXPECT_EQ(MpDirectionToShort(0.0f), m.dir[0]);
    EXPECT_EQ(MpDirectionToShort(1.0f), m.dir[2]);
    EXPECT_EQ(kMatchRifle, m.weapon);
    EXPECT_EQ(DAMAGE_SHOT, m.parameter);
    EXPECT_EQ(MP_PLAYER_NONE, m.target);
    // The host's relay keeps the time it was given.
    SWeaponsMatch host(true, Comms::CONNECTION_LOCAL);
    const int c1 = host.comms->AddConnected("c1", 5001);
    host.mp.MP_InitForwardedMessages();
    EXPECT_TRUE(host.mp.MP_AddLaunchBulletMessage(vector3df(), vector3df(0, 1, 0), kMatchRifle, 2, &host.Remote(), 310,
                                                  255, vector3df(), 777, 9));
    EXPECT_EQ(0, host.CommandBytes());
    const GenericDataPacket* relayed = host.mp.GetForwardedPacket(c1);
    ASSERT_NE(nullptr, relayed);
    MpLaunchBullet r;
    ASSERT_TRUE(MpDecode(relayed->getMessageBody() + GenericDataPacket::HEADER_SIZE,
                         std::uint32_t(relayed->getPosition() - GenericDataPacket::HEADER_SIZE), r));
    EXPECT_EQ(777, r.time);
}

namespace {

const int kArsenalA = 2510, kArsenalB = 2511;

std::shared_ptr<CComponentWeapon> MatchArsenalWeapon(const char* name)
{
    auto r = std::make_shared<CComponentWeapon>(MatchRifleRecord());
    r->m_name = name;
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    return r;
}

std::vector<unsigned char> MatchArsenalLibrary()
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 2;
    manager->m_weapons = {{kArsenalA, true, true}, {kArsenalB, true, false}};
    return golfile::WriteLibrary({
        {kArsenalA, "a", {}, {{58, true, MatchArsenalWeapon("a")}}},
        {kArsenalB, "b", {}, {{58, true, MatchArsenalWeapon("b")}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
        {CWeaponManager::RECORD_OBJECT_MP, "mp weapons", {}, {{57, true, manager}}},
    });
}

} // namespace

TEST(MatchWeaponMessages, TheLocalPlayersWeaponChangesAreAnnounced)
{
    const std::vector<unsigned char> bytes = MatchArsenalLibrary();
    CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    SetCombatObjectManager(&objects);
    struct SCase
    {
        const char* name;
        bool remote;
        std::vector<std::int32_t> expected;  // weapons announced: at the reset, after the change
    };
    const SCase cases[] = {{"local", false, {kArsenalA, kArsenalB}}, {"remote", true, {}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SWeaponsMatch match(false, Comms::CONNECTION_LOCAL);
        {
            CWeaponManager manager(c.remote ? &match.Remote() : &match.Local());
            manager.Init();
            manager.SetNextWeapon(false);
            manager.UpdateWeaponChange(50);
            EXPECT_TRUE(manager.CanChangeWeapon());  // weapons without states are put away at once
        }
        std::vector<std::int32_t> announced;
        for (const auto& bytesOf : match.Commands(MP_MESSAGE_CHANGE_WEAPON)) {
            MpChangeWeapon m;
            ASSERT_TRUE(MpDecode(bytesOf.data(), std::uint32_t(bytesOf.size()), m));
            EXPECT_EQ(1, m.player);
            announced.push_back(m.value);
        }
        EXPECT_EQ(c.expected, announced);
    }
    SetCombatObjectManager(nullptr);
}

namespace {

const int kMatchBullet = 310;

// A level whose pool holds bullets of library id 310, and a rifle of two bullets a round fired
// from (0, 0, 100) straight ahead (no aim point: 10000 units along +y).
struct SMatchShotRange
{
    SMatchShotRange()
        : bytes(golfile::WriteLibrary({{kMatchBullet, "bullet", {}, {{30, true, MatchBulletRecord()}}}})),
          objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr)
    {
        poolRecord.m_pools = {{kMatchBullet, -1, 4, 0}};
        world.level.Create(&poolRecord, &objects);
        world.level.RequestElementById(kMatchBullet);
        world.level.InitPools(0, world.level.GetPoolsCount());
    }
    ~SMatchShotRange() { world.level.ResetPools(); }
    static std::shared_ptr<CComponentProjectile> MatchBulletRecord()
    {
        auto r = std::make_shared<CComponentProjectile>();
        r->m_damage = 10.0f;
        r->m_speed = 20000;
        r->m_bullet = true;
        return r;
    }
    void Fire(CGameObject* shooter)
    {
        SMatchWeapon w(shooter);
        w.record.m_pelletCount = 2;
        w.record.m_fireModes[0].m_projectileId = kMatchBullet;
        w.object.SetPosition(vector3df(0, 0, 100));
        w.weapon->DoFire(false);
    }
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    SCollisionWorld world;
    CComponentLevelPool poolRecord;
};

} // namespace

TEST(MatchWeaponMessages, EachProjectileOfTheLocalPlayersShotIsAnnounced)
{
    struct SCase
    {
        const char* name;
        bool remote;
        std::size_t messages;
    };
    const SCase cases[] = {{"local player", false, 2}, {"another device's player", true, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SMatchShotRange range;
        SWeaponsMatch match(false, Comms::CONNECTION_LOCAL);
        range.Fire(c.remote ? &match.Remote() : &match.Local());
        const auto messages = match.Commands(MP_MESSAGE_LAUNCH_BULLET);
        ASSERT_EQ(c.messages, messages.size());
        for (const auto& bytesOf : messages) {
            MpLaunchBullet m;
            ASSERT_TRUE(MpDecode(bytesOf.data(), std::uint32_t(bytesOf.size()), m));
            EXPECT_EQ(1, m.shooter);
            EXPECT_EQ(kMatchRifle, m.weapon);
            EXPECT_EQ(DAMAGE_SHOT, m.parameter);
            EXPECT_EQ(match.mp.GetLevelBox().ToShort(vector3df(0, 0, 100)).z, m.start.z);
            EXPECT_EQ(MpDirectionToShort(1.0f), m.dir[1]);
        }
    }
    // Outside a match the shot flies and nothing is announced.
    SMatchShotRange range;
    SRecordingMatch recorder;
    CGameObject player(1, 15);
    recorder.player = &player;
    SetCombatMatch(&recorder);
    range.Fire(&player);
    SetCombatMatch(nullptr);
    EXPECT_EQ(0, recorder.calls);
}

// A spread shot fired by the key event of its fire clip: each bullet takes its pool element
// first and only then draws its two spread numbers; a bullet that gets no element (its pool
// cannot give one) is not fired and draws nothing, so the game's random sequence goes on as if
// it had not been asked for.
TEST(WeaponFiring, ABulletThatGetsNoPoolElementDrawsNoSpread)
{
    struct SCase
    {
        int bullets;
        bool pooled;  // the level has a pool of the weapon's bullets
        int draws;    // random numbers the shot takes
    };
    const SCase cases[] = {{1, true, 2}, {3, true, 6}, {1, false, 0}, {3, false, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bullets) + (c.pooled ? " pooled" : " without a pool"));
        SMatchShotRange range;
        CGameObject player(1, 15);
        SMatchWeapon w(&player);
        w.record.m_pelletCount = c.bullets;
        w.record.m_fireModes[0].m_projectileId = c.pooled ? kMatchBullet : kMatchBullet + 1;
        w.object.SetPosition(vector3df(0, 0, 100));
        w.weapon->SetSpreadAngle(2.0f);
        g_nRandomSeed = 7;
        for (int i = 0; i < c.draws; ++i)
            random(100);
        const std::uint32_t expected = g_nRandomSeed;
        g_nRandomSeed = 7;
        CStatesSetComponent::SGameEvent key;
        key.code = 0;
        w.weapon->OnEvent(7, &key);
        EXPECT_EQ(29, w.weapon->GetClipAmmo(0)) << "the round is spent";
        EXPECT_EQ(expected, g_nRandomSeed);
    }
}

// A throw carries its time: online the time it is given, on a local network the thrower's
// newest own sample, whatever the time given.
TEST(MatchWeaponMessages, AThrowCarriesTheTimeGivenOnlineAndTheNewestSampleOnALocalNetwork)
{
    struct SCase
    {
        const char* what;
        int connection;
        std::int32_t time;
    };
    const SCase cases[] = {
        {"online", Comms::CONNECTION_ONLINE, 4321},
        {"local network", Comms::CONNECTION_LOCAL, 3210},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SWeaponsMatch match(true, c.connection);
        PlayerPosition sample;
        sample.time = 3210;
        for (int id = 0; id < 2; ++id)
            match.mp.GetPlayer(id)->m_ownHistory.push_back(sample);
        ASSERT_TRUE(match.mp.MP_AddThrowGrenadeMessage(vector3df(10, 20, 30), vector3df(0, 0, 1), vector3df(), 3, -1,
                                                       4321, 1));
        const auto messages = match.Commands(MP_MESSAGE_THROW_GRENADE);
        ASSERT_EQ(1u, messages.size());
        MpThrowGrenade m;
        ASSERT_TRUE(MpDecode(messages[0].data(), std::uint32_t(messages[0].size()), m));
        EXPECT_EQ(c.time, m.time);
    }
}
