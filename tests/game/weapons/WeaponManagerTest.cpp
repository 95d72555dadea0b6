// The weapon manager over a small library of three player weapons: the table, slots, the ring
// of links, weapon cycling and changes, and the 53-byte checkpoint block.
#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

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
