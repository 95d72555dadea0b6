// The level's target selection over its zones: the nearest hit wins, an equal distance keeps
// the earlier zone and then the earlier object, and dead, hidden, ignored, untargetable or
// inactive-zone objects are never returned; the frustum form also takes objects not marked
// visible as targets, the capsule forms never.
#include "game/app/AppGlobals.h"
#include "engine/scene/SViewFrustum.h"
#include "game/collision/Capsule.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/TTarget.h"
#include "tests/support/TargetDummy.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

// A living target of one sphere body (radius 10) at a position.
struct SLevelTarget : testsupport::STargetDummy
{
    SLevelTarget(int id, vector3df at) : STargetDummy(id, at, 10.0f) {}
};

// Zones 1 and 2, both active; targets placed into them by the cases.
struct LevelTargetSelection : ::testing::Test
{
    LevelTargetSelection()
    {
        g_BodyCoreSizeCoef = 0.2f;
        savedW = g_ScreenW;
        savedH = g_ScreenH;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        for (int id : {1, 2}) {
            CZone* z = level.GetZonesManager()->AddZone(std::make_unique<CZone>(id));
            z->RegisterActive();
            zones.push_back(z);
        }
    }
    ~LevelTargetSelection() override
    {
        for (CZone* z : zones) {
            for (CGameObject* o : std::vector<CGameObject*>(z->m_objects))
                z->RemoveObject(o);
            z->UpdateAddRemoveLists();
        }
        g_ScreenW = savedW;
        g_ScreenH = savedH;
    }
    SLevelTarget& Add(int zoneIndex, int id, vector3df at)
    {
        targets.push_back(std::make_unique<SLevelTarget>(id, at));
        zones[std::size_t(zoneIndex)]->AddObject(&targets.back()->object);
        zones[std::size_t(zoneIndex)]->UpdateAddRemoveLists();  // listed from the next frame on
        return *targets.back();
    }
    // A shot along +x from the origin, and a box-shaped frustum around everything ahead of it.
    static Capsule Shot()
    {
        Capsule c;
        c.a = vector3df(0, 0, 0);
        c.b = vector3df(1000, 0, 0);
        c.radius = 1.0f;
        return c;
    }
    static vantry::scene::SViewFrustum Ahead()
    {
        vantry::scene::SViewFrustum f;
        f.CameraPosition = vector3df(0, 0, 0);
        // Outward normals: far x > 1000, near x < 0, and |y|, |z| > 500.
        f.Planes[0] = vantry::core::plane3df(1, 0, 0, -1000);
        f.Planes[1] = vantry::core::plane3df(-1, 0, 0, 0);
        f.Planes[2] = vantry::core::plane3df(0, 1, 0, -500);
        f.Planes[3] = vantry::core::plane3df(0, -1, 0, -500);
        f.Planes[4] = vantry::core::plane3df(0, 0, 1, -500);
        f.Planes[5] = vantry::core::plane3df(0, 0, -1, -500);
        return f;
    }
    int CapsulePick(const CGameObject* ignore = nullptr)
    {
        TTarget t;
        const bool found = level.GetClosestTarget(t, Shot(), ignore);
        EXPECT_EQ(found, t.m_target != nullptr);
        TTarget same;
        EXPECT_EQ(found, level.GetTargetHitByRay(same, Shot(), ignore));
        EXPECT_EQ(t.m_target, same.m_target);
        return t.m_target != nullptr ? t.m_target->GetID() : -1;
    }
    int FrustumPick(const CGameObject* ignore = nullptr)
    {
        TTarget t;
        const bool found = level.GetClosestTarget(t, Ahead(), ignore);
        EXPECT_EQ(found, t.m_target != nullptr);
        return t.m_target != nullptr ? t.m_target->GetID() : -1;
    }

    CLevel level;
    std::vector<CZone*> zones;
    std::vector<std::unique_ptr<SLevelTarget>> targets;
    int savedW = 0;
    int savedH = 0;
};

TEST_F(LevelTargetSelection, NothingToFindEmptiesTheRecord)
{
    CGameObject stale(99);
    TTarget t;
    t.m_target = &stale;
    t.m_distance = 5.0f;
    t.m_screenX = 1;
    EXPECT_FALSE(level.GetClosestTarget(t, Shot(), nullptr));
    EXPECT_EQ(nullptr, t.m_target);
    EXPECT_EQ(FLT_MAX, t.m_distance);
    EXPECT_EQ(512, t.m_screenX);
    EXPECT_EQ(300, t.m_screenY);
    EXPECT_EQ(1.0f, t.m_damageFactor);
    EXPECT_EQ(-1.0f, t.m_lockValue);
    EXPECT_EQ(nullptr, t.m_body);
    EXPECT_FALSE(level.GetClosestTarget(t, Ahead(), nullptr));
    EXPECT_EQ(FLT_MAX, t.m_distance);
}

TEST_F(LevelTargetSelection, TheNearestWinsAndEqualDistancesKeepTheEarlier)
{
    Add(0, 10, vector3df(300, 0, 0));
    Add(1, 20, vector3df(100, 0, 0));
    EXPECT_EQ(20, CapsulePick());
    EXPECT_EQ(20, FrustumPick());

    // At one place: the earlier zone, then the earlier object of a zone.
    Add(1, 21, vector3df(50, 0, 0));
    Add(0, 11, vector3df(50, 0, 0));
    Add(0, 12, vector3df(50, 0, 0));
    EXPECT_EQ(11, CapsulePick());
    EXPECT_EQ(11, FrustumPick());
    TTarget t;
    ASSERT_TRUE(level.GetClosestTarget(t, Ahead(), nullptr));
    EXPECT_FLOAT_EQ(2500.0f, t.m_distance);  // from the frustum's eye to the body
}

TEST_F(LevelTargetSelection, ObjectsThatMayNotBeChosenArePassedOver)
{
    // The nearer target (2, in zone 2) is made unchoosable in each row; the farther one
    // (1, in zone 1) is the answer then, unless the row says the nearer stays.
    struct SCase
    {
        const char* what;
        void (*apply)(LevelTargetSelection&, SLevelTarget& nearer);
        bool ignoreNearer;
        int capsule;
        int frustum;
    };
    static const SCase Cases[] = {
        {"nothing done", [](LevelTargetSelection&, SLevelTarget&) {}, false, 2, 2},
        {"ignored", [](LevelTargetSelection&, SLevelTarget&) {}, true, 1, 1},
        {"dead", [](LevelTargetSelection&, SLevelTarget& n) { n.health->SetHealth(0.0f); }, false, 1, 1},
        {"hidden", [](LevelTargetSelection&, SLevelTarget& n) { n.object.SetVisible(false); }, false, 1, 1},
        {"not targetable", [](LevelTargetSelection&, SLevelTarget& n) { n.target->SetTargetable(false); }, false, 1, 1},
        {"not a visible target", [](LevelTargetSelection&, SLevelTarget& n) { n.target->SetTargetVisible(false); }, false, 1, 2},
        {"zone without holders", [](LevelTargetSelection& f, SLevelTarget&) { f.zones[1]->m_activeCount = 0; }, false, 1, 1},
    };
    for (const SCase& c : Cases) {
        for (CZone* z : zones) {
            for (CGameObject* o : std::vector<CGameObject*>(z->m_objects))
                z->RemoveObject(o);
            z->UpdateAddRemoveLists();
            z->m_activeCount = 1;
        }
        targets.clear();
        Add(0, 1, vector3df(400, 0, 0));
        SLevelTarget& nearer = Add(1, 2, vector3df(100, 0, 0));
        c.apply(*this, nearer);
        const CGameObject* ignore = c.ignoreNearer ? &nearer.object : nullptr;
        EXPECT_EQ(c.capsule, CapsulePick(ignore)) << c.what;
        EXPECT_EQ(c.frustum, FrustumPick(ignore)) << c.what;
    }
}

} // namespace
