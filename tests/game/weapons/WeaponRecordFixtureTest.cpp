// A weapon record with two fire modes typed byte by byte from the type-58 field list, read by
// the weapon component from an object's stream: the fields land where the weapon reads them,
// and a record cut short is refused.
#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CWeaponComponent.h"
#include "tests/game/objects/ByteFixture.h"

#include <gtest/gtest.h>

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
