// The game camera: its field-of-view rule, explosion shakes by distance, the shake on the
// active camera's parent, look-to, the states, and a model without camera node.
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/GameUtils.h"
#include "game/controls/CHud.h"
#include "engine/collada/CColladaDatabase.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "tests/engine/scene/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace vantry;

struct GameCamera : ::testing::Test
{
    GameCamera()
    {
        savedW = g_ScreenW;
        savedH = g_ScreenH;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        scene = adopt(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr));
        level.SetSceneManager(scene.get());
        // The camera node sits under a holder node, as in a model: the shake moves the holder.
        holder = new scene::CEmptySceneNode(1);
        scene->getRootSceneNode()->addChild(holder);
        holder->drop();
        node = new scene::CCameraSceneNode(2, core::vector3df(0, 0, 0), core::vector3df(0, 100, 0), false);
        holder->addChild(node);
        node->drop();
        camera.SetVantryCamera(node);
    }
    ~GameCamera() override
    {
        g_ScreenW = savedW;
        g_ScreenH = savedH;
        CGameCamera::FOV = 80.0f;
    }
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene;
    CLevel level;
    CGameCamera camera;
    scene::ISceneNode* holder = nullptr;
    scene::CCameraSceneNode* node = nullptr;
    int savedW = 0, savedH = 0;
};

TEST_F(GameCamera, FieldOfViewRule)
{
    EXPECT_FLOAT_EQ(0.8181231f, CGameCamera::FovToRadians(80.0f));
    EXPECT_FLOAT_EQ(0.9203885f, CGameCamera::FovToRadians(90.0f));
    EXPECT_FLOAT_EQ(0.8181231f, node->getFOV());
    EXPECT_EQ(CGameCamera::ZFAR, node->getFarValue());
    EXPECT_EQ(scene->getActiveCamera(), node);
    scene::CCameraSceneNode* cinematic = new scene::CCameraSceneNode(3, core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), false);
    camera.InitCamera(cinematic);
    EXPECT_FLOAT_EQ(0.9203885f, cinematic->getFOV());
    EXPECT_EQ(node->getNearValue(), cinematic->getNearValue());
    cinematic->drop();
}

TEST_F(GameCamera, ExplosionsShakeByDistance)
{
    struct SShakeCase { float distance; bool shakes; int ms; float intensity; };
    static const SShakeCase Cases[] = {
        {6000.0f, false, 0, 0.0f},
        {5000.0f, true, 0, 0.0f},
        {3000.0f, true, 347, 0.7f * (1.0f - 2600.0f / 4600.0f) * 10.0f},
        {399.0f, true, 800, 7.0f},
        {0.0f, true, 800, 7.0f},
    };
    for (const SShakeCase& c : Cases) {
        camera.m_nShakeTime = -1;
        camera.ShakeCamera(core::vector3df(0.0f, c.distance, 0.0f), 10.0f);
        if (!c.shakes) {
            EXPECT_EQ(-1, camera.m_nShakeTime) << c.distance;
            continue;
        }
        EXPECT_EQ(c.ms, camera.m_nShakeTime) << c.distance;
        EXPECT_NEAR(c.intensity, camera.m_fShakeIntensity, 1e-5f) << c.distance;
        EXPECT_EQ(holder, camera.m_pShakeNode) << c.distance;
    }
}

TEST_F(GameCamera, AShakeFadesAndLeavesTheNodeWhereItWas)
{
    g_nRandomSeed = 3;
    holder->setPosition(core::vector3df(5, 6, 7));
    camera.ShakeCamera(400, 10.0f);
    float largest = 0.0f;
    for (int t = 0; t < 400; t += 50) {
        camera.UpdateShake(50);
        const core::vector3df offset = holder->getPosition() - core::vector3df(5, 6, 7);
        // Within the intensity on each axis, fading in the last quarter.
        const float bound = camera.m_nShakeTimeLeft < 100 ? 10.0f * float(camera.m_nShakeTimeLeft) / 100.0f : 10.0f;
        EXPECT_LE(std::fabs(offset.X), bound + 1e-4f) << t;
        largest = std::max(largest, std::fabs(offset.X) + std::fabs(offset.Y));
    }
    EXPECT_GT(largest, 0.0f);
    EXPECT_EQ(0, camera.m_nShakeTimeLeft);
    const core::vector3df end = holder->getPosition();
    EXPECT_NEAR(5.0f, end.X, 1e-4f);
    EXPECT_NEAR(6.0f, end.Y, 1e-4f);
    EXPECT_NEAR(7.0f, end.Z, 1e-4f);
    EXPECT_NEAR(1.0f, std::fabs(holder->getRotation().W), 1e-5f);

    // Another camera node swapped in: the shake ends without touching the old holder.
    camera.ShakeCamera(400, 10.0f);
    camera.UpdateShake(50);
    const core::vector3df shaken = holder->getPosition();
    scene::CCameraSceneNode* other = new scene::CCameraSceneNode(4, core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), false);
    scene->getRootSceneNode()->addChild(other);
    other->drop();
    camera.SetVantryCamera(other);
    camera.m_nShakeTimeLeft = 300;  // SetVantryCamera resets the shake; a running one ends here
    camera.UpdateShake(50);
    EXPECT_EQ(0, camera.m_nShakeTimeLeft);
    EXPECT_EQ(nullptr, camera.m_pShakeNode);
    EXPECT_EQ(shaken, holder->getPosition());
}

// A blast shakes the view by the same real size in a level built in metres (the player's body
// 1.8 high) as in one built in centimetres (180 high): full within 4 m, none beyond 50 m, and
// each frame's offset within 0.7 of the intensity in centimetres on each axis.
TEST_F(GameCamera, ABlastShakesTheViewByTheSameRealSizeInMetreAndCentimetreLevels)
{
    struct SScaleCase { float bodyHeight; float unitsPerCm; };
    static const SScaleCase Scales[] = {{180.0f, 1.0f}, {1.8f, 0.01f}};
    struct SBlastCase { float metres; bool shakes; int ms; };
    static const SBlastCase Blasts[] = {{3.0f, true, 800}, {30.0f, true, 347}, {60.0f, false, 0}};
    const float intensity = 2.0f;  // a grenade's
    for (const SScaleCase& sc : Scales) {
        CGameObject player;
        player.m_bodyHeight = sc.bodyHeight;
        holder->setPosition(core::vector3df(0, 0, 0));
        camera.SetSceneNode(holder);
        camera.Init(&player);
        EXPECT_EQ(sc.unitsPerCm, camera.UnitsPerCentimetre()) << sc.bodyHeight;
        for (const SBlastCase& b : Blasts) {
            camera.m_nShakeTime = -1;
            camera.ShakeCamera(core::vector3df(0.0f, b.metres * 100.0f * sc.unitsPerCm, 0.0f), intensity);
            EXPECT_EQ(b.shakes ? b.ms : -1, camera.m_nShakeTime) << sc.bodyHeight << " at " << b.metres << " m";
        }
        g_nRandomSeed = 3;
        holder->setPosition(core::vector3df(5, 6, 7));
        camera.ShakeCamera(core::vector3df(0.0f, 0.0f, 0.0f), intensity);
        const float boundCm = 0.7f * intensity;
        float largestCm = 0.0f;
        while (camera.m_nShakeTimeLeft > 0) {
            camera.UpdateShake(50);
            const core::vector3df offset = holder->getPosition() - core::vector3df(5, 6, 7);
            for (float axis : {offset.X, offset.Y, offset.Z})
                largestCm = std::max(largestCm, std::fabs(axis) / sc.unitsPerCm);
        }
        EXPECT_LE(largestCm, boundCm + 1e-3f) << sc.bodyHeight;
        EXPECT_GT(largestCm, 0.2f * boundCm) << sc.bodyHeight << ": it shakes";
        EXPECT_NEAR(5.0f, holder->getPosition().X, 1e-4f) << sc.bodyHeight;
        camera.SetSceneNode(nullptr);
        camera.Init(static_cast<CGameObject*>(nullptr));
    }
}

// The level's HUD tilts on every shaking frame and is set straight on the frame the shake ends.
TEST_F(GameCamera, TheLevelsHudTiltsWithTheShakeAndStraightensAfterIt)
{
    level.SetHud(std::make_unique<CHud>());
    CHud* hud = level.GetHud();
    g_nRandomSeed = 5;
    camera.ShakeCamera(100, 10.0f);
    camera.UpdateShake(50);
    EXPECT_TRUE(hud->m_tiltActive);
    camera.UpdateShake(50);
    EXPECT_EQ(0, camera.m_nShakeTimeLeft);
    EXPECT_FALSE(hud->m_tiltActive);
    level.SetHud(nullptr);
}

TEST_F(GameCamera, StatesAndLookTo)
{
    EXPECT_EQ(CGameCamera::CAM_STATE_PLAYER, camera.GetState());
    camera.SwitchToCinematicCamera();
    EXPECT_EQ(CGameCamera::CAM_STATE_CINEMATIC, camera.GetState());
    EXPECT_TRUE(camera.IsHoldingTarget());
    camera.SwitchToPlayerCamera();
    EXPECT_FALSE(camera.IsHoldingTarget());
    // Without its own node the look-to turns nothing but still sets the state.
    camera.LookTo(core::vector3df(100, 0, 0), 0);
    EXPECT_EQ(CGameCamera::CAM_STATE_LOOK_TO, camera.GetState());
    // Looking along +x: local +y (the view direction) maps to +x.
    const core::vector3df forward = camera.m_qLookTo * core::vector3df(0, 1, 0);
    EXPECT_NEAR(1.0f, std::fabs(forward.X), 1e-5f);
    EXPECT_NEAR(0.0f, forward.Z, 1e-5f);
}

TEST_F(GameCamera, TheEyeStandsAtTheHeightTheTargetHasOnceItsBodyIsSetUp)
{
    // The level makes its camera before it initialises the player, whose body height comes with
    // that: at the camera's Init the player has none yet.
    CGameObject player;
    player.SetPosition(core::vector3df(4, 0, 0.5f));
    camera.SetSceneNode(holder);
    camera.Init(&player);
    camera.Update(0);
    EXPECT_FLOAT_EQ(0.5f, holder->getPosition().Z) << "no height known yet";
    player.m_bodyHeight = 1.8f;
    camera.Update(50);
    EXPECT_FLOAT_EQ(2.3f, holder->getPosition().Z);
    // Taken once: a later change of the body (a crouch) is not followed.
    player.m_bodyHeight = 1.0f;
    camera.Update(50);
    EXPECT_FLOAT_EQ(2.3f, holder->getPosition().Z);
    camera.SetSceneNode(nullptr);
}

TEST_F(GameCamera, TheClipPlanesFitLevelsInMetres)
{
    // A near plane a tenth of a metre from the eye: its corners stay inside a body of radius
    // 0.4 leaning on a wall, and the floor at the feet of an eye 1.8 up is in view.
    camera.ResetCamera();
    EXPECT_FLOAT_EQ(0.1f, node->getNearValue());
    const float tanHalfV = std::tan(CGameCamera::FovToRadians(CGameCamera::FOV) / 2.0f);
    const float corner = 0.1f * std::sqrt(1.0f + tanHalfV * tanHalfV * (1.0f + (1024.0f / 600.0f) * (1024.0f / 600.0f)));
    EXPECT_LT(corner, 0.4f);
    EXPECT_GT(CGameCamera::ZFAR, 400.0f);
}

TEST(GameCameraModel, AModelWithoutCameraNodeLeavesTheCameraInert)
{
    CLevel level;
    CGameCamera camera;
    camera.Init(static_cast<CGameObject*>(nullptr));  // no node, no camera node: logged once
    EXPECT_EQ(nullptr, camera.GetCamera());
    camera.ResetCamera();
    camera.SwitchToCinematicCamera();
    camera.Update(50);
    camera.UpdateShake(50);
    camera.InitCamera(nullptr);
    camera.ShakeCamera(core::vector3df(0, 0, 0), 1.0f);
    camera.UpdateShake(50);
    EXPECT_EQ(0, camera.m_nShakeTimeLeft);
}

} // namespace

namespace {

TEST_F(GameCamera, CustomCameraNodeAimsAheadUnlessHeldAndFollowsItsUpWhenFree)
{
    collada::CColladaDatabase db;
    auto* custom = new CCustomCameraSceneNode(db, nullptr);
    holder->addChild(custom);
    custom->drop();
    holder->setPosition(core::vector3df(10, 0, 0));
    holder->setRotation(core::quaternion(0.0f, 0.0f, 1.5707964f));  // +Y turns away from +Y
    holder->updateAbsolutePosition(true);

    custom->onRegisterSceneNode();
    EXPECT_NEAR(10.0f, custom->getTarget().X, 1e-3f);
    EXPECT_NEAR(-100.0f, custom->getTarget().Z, 1e-3f);
    const core::vector3df fixedUp = custom->getUpVector();

    custom->m_bFixedUpVector = false;
    custom->m_bHoldTarget = true;
    custom->setTarget(core::vector3df(1, 2, 3));
    custom->onRegisterSceneNode();
    EXPECT_EQ(core::vector3df(1, 2, 3), custom->getTarget());  // held as its driver set it
    core::vector3df up(0, 1, 0);
    holder->getAbsoluteTransformation().rotateVect(up);
    EXPECT_NEAR(up.X, custom->getUpVector().X, 1e-5f);
    EXPECT_NEAR(up.Y, custom->getUpVector().Y, 1e-5f);
    EXPECT_NE(fixedUp, custom->getUpVector());
}

TEST_F(GameCamera, ALookToDuringACinematicHoldLetsTheCameraNodeAimAheadAgain)
{
    // The camera's node is a model's camera node: a cinematic holds its target where it left
    // it; a look-to started then must let the node aim along its own view again, or the turn
    // would never show.
    collada::CColladaDatabase db;
    auto* custom = new CCustomCameraSceneNode(db, nullptr);
    holder->addChild(custom);
    custom->drop();
    camera.SetVantryCamera(custom);
    camera.SwitchToCinematicCamera();
    ASSERT_TRUE(custom->m_bHoldTarget);
    custom->setTarget(core::vector3df(1, 2, 3));
    camera.LookTo(core::vector3df(100, 0, 0), 500);
    EXPECT_EQ(CGameCamera::CAM_STATE_LOOK_TO, camera.GetState());
    EXPECT_FALSE(custom->m_bHoldTarget);
    holder->updateAbsolutePosition(true);
    custom->updateAbsolutePosition(true);
    custom->onRegisterSceneNode();
    EXPECT_NEAR(-100.0f, custom->getTarget().Z, 1e-3f) << "the node aims 100 units along its view";
}

TEST_F(GameCamera, AnimationsWithoutAnAnimationComponentAnswerNeutrally)
{
    camera.PlayCameraAnimation(8, false);
    EXPECT_EQ(-1, camera.GetCameraAnimation("shake"));
    EXPECT_FALSE(camera.IsCurrentAnimationLooping());
    EXPECT_TRUE(camera.IsCurrentAnimFinished());
}

} // namespace
