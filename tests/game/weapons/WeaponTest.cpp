// The weapon component without a level: reload and ammunition rules, the ring and fan of a
// shot, placement slopes, the checkpoint block, a record without fire modes, and models that a
// re-initialisation must not attach twice, and the collision points where the nodes are now.
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/WeaponRecords.h"
#include "game/render/CVeskSceneManager.h"
#include "game/weapons/CWeaponComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vantry::core::vector3df;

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
    CGameSettings::Singleton = nullptr;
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

TEST(WeaponFiring, ARingOfFiveAtOneDegreeAndAFan)
{
    CComponentWeapon ring = WeaponRecord(1, 30, 200);
    ring.m_pelletCount = 5;
    ring.m_pelletPattern = 1;
    ring.m_ringAngle = 0.5f;  // raised to 1 degree
    SWeapon w(ring);
    const vector3df aim(0, 1000, 0);
    std::vector<vector3df> d;
    w.weapon->GetShotDirections(aim, d);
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
    f.weapon->GetShotDirections(aim, d);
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
