// The level's world-space ray query over the debug shapes: a box turned a quarter about z and
// moved away from the origin is hit where it is in the world (a ray tested in the node's own
// space against world triangles would hit its untransformed place instead); the nearest of
// several shapes under the zones' nodes wins; hidden subtrees and other node kinds are not hit.
#include "engine/scene/CEmptySceneNode.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/render/CBoxSceneNode.h"
#include "tests/game/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantry;

namespace {

struct RayQuery : ::testing::Test
{
    RayQuery()
    {
        Level.reset(new CLevel());
        auto zone = std::make_unique<CZone>(1);
        ZoneNode = new scene::CEmptySceneNode(-1);
        Scene.Manager->getRootSceneNode()->addChild(ZoneNode);
        ZoneNode->drop();
        zone->m_sceneNode = ZoneNode;
        Level->GetZonesManager()->AddZone(std::move(zone));
    }
    // A box of size (100, 20, 50) at `at`, turned a quarter about z: in the world it spans
    // x ±10 and y ±50 around `at`, z from at.z to at.z + 50.
    CBoxSceneNode* box(const core::vector3df& at, scene::ISceneNode* parent = nullptr)
    {
        auto* b = new CBoxSceneNode(-1);
        (parent ? parent : ZoneNode)->addChild(b);
        b->drop();
        b->Init(false);
        b->ChangeSize(core::vector3df(100, 20, 50));
        b->setPosition(at);
        const f32 half = std::sqrt(0.5f);
        b->setRotation(core::quaternion(0, 0, half, half));
        b->updateAbsolutePosition(false);
        return b;
    }

    test::SGameScene Scene;
    std::unique_ptr<CLevel> Level;
    scene::ISceneNode* ZoneNode = nullptr;
};

TEST_F(RayQuery, TurnedAndMovedBoxIsHitWhereItIsInTheWorld)
{
    CBoxSceneNode* b = box(core::vector3df(100, 0, 0));
    core::vector3df hit;
    // Along +y at x = 100: the box's world face at y = -50.
    ASSERT_TRUE(CLevel::IsObjectHitByRay(b, core::line3d<f32>(100, -200, 25, 100, 200, 25), hit));
    EXPECT_NEAR(hit.X, 100, 1e-3);
    EXPECT_NEAR(hit.Y, -50, 1e-3);
    EXPECT_NEAR(hit.Z, 25, 1e-3);
    // x = 130 lies inside the box's own x extent (±50) but outside its world one (±10).
    EXPECT_FALSE(CLevel::IsObjectHitByRay(b, core::line3d<f32>(130, -200, 25, 130, 200, 25), hit));
    // Near the origin, where the untransformed box would be: nothing.
    EXPECT_FALSE(CLevel::IsObjectHitByRay(b, core::line3d<f32>(0, -200, 25, 0, 200, 25), hit));
    // A segment that stops short of the box misses it.
    EXPECT_FALSE(CLevel::IsObjectHitByRay(b, core::line3d<f32>(100, -200, 25, 100, -60, 25), hit));
    // Another kind of node is never hit.
    EXPECT_FALSE(CLevel::IsObjectHitByRay(ZoneNode, core::line3d<f32>(100, -200, 25, 100, 200, 25), hit));
}

TEST_F(RayQuery, NearestVisibleShapeUnderTheZonesWins)
{
    scene::ISceneNode* group = new scene::CEmptySceneNode(-1);
    ZoneNode->addChild(group);
    group->drop();
    CBoxSceneNode* far = box(core::vector3df(0, 300, 0), group);
    CBoxSceneNode* near = box(core::vector3df(0, 100, 0));
    core::vector3df hit;
    const core::line3d<f32> ray(0, -200, 25, 0, 1000, 25);
    EXPECT_EQ(Level->GetNodeHitByRay(ray, hit), near);
    EXPECT_NEAR(hit.Y, 50, 1e-3);
    near->setVisible(false);
    EXPECT_EQ(Level->GetNodeHitByRay(ray, hit), far);
    EXPECT_NEAR(hit.Y, 250, 1e-3);
    group->setVisible(false);
    EXPECT_EQ(Level->GetNodeHitByRay(ray, hit), nullptr);
}

} // namespace
