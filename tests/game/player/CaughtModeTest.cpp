// The caught mode as the catcher starts it: the player held in the walled room of the vehicle
// tests, looking through the catcher's camera node (the game camera switches to it, with the
// near plane the catcher's close view needs), the HUD's gauges and the walk and jump controls
// away while held, the body under the active camera; released, everything comes back.
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/level/CGameCamera.h"
#include "game/player/CPlayerCaughtComponent.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/game/player/ModeRoomSupport.h"

#include <gtest/gtest.h>

using namespace vantry;

TEST(CaughtMode, TheHeldPlayerSeesThroughTheCatchersCameraWithoutWalkingOrJumping)
{
    SModeRoom room;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene = adopt(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr));
    room.world.level.SetSceneManager(scene.get());
    room.world.level.Init();  // the interfaces, the on-foot one current with its controls on
    auto* own = new scene::CCameraSceneNode(2, core::vector3df(0, 0, 0), core::vector3df(0, 100, 0), false);
    scene->getRootSceneNode()->addChild(own);
    own->drop();
    auto* catcher = new scene::CCameraSceneNode(3, core::vector3df(300, 200, 180), core::vector3df(300, 300, 180), false);
    scene->getRootSceneNode()->addChild(catcher);
    catcher->drop();
    CGameCamera camera;
    camera.SetVantryCamera(own);
    auto* caught = new CPlayerCaughtComponent(&room.player);
    room.player.AddComponent(caught);
    caught->Init();
    caught->m_camera = &camera;
    caught->m_catcherCamera = catcher;  // as the catcher hands it over

    room.pc->Enable(false);
    caught->Enable(true);
    EXPECT_EQ(catcher, camera.GetCamera());
    EXPECT_EQ(catcher, scene->getActiveCamera());
    EXPECT_FLOAT_EQ(CPlayerCaughtComponent::CATCHER_CAMERA_NEAR, catcher->getNearValue());
    EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bJumpControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bShootControlEnabled) << "the block still fires";
    EXPECT_FALSE(room.world.level.m_weaponSelectorEnabled);
    EXPECT_FALSE(room.world.level.m_hudGaugesEnabled);
    EXPECT_FALSE(room.world.level.m_normalPowerEnabled);
    // The body hangs its height under the view.
    caught->Update(kModeFrameMs);
    EXPECT_EQ(core::vector3df(300, 200, 180 - room.player.GetHeight()), room.player.GetPosition());

    caught->Enable(false);
    EXPECT_EQ(own, camera.GetCamera());
    EXPECT_EQ(own, scene->getActiveCamera());
    EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled);
    EXPECT_TRUE(room.world.level.m_weaponSelectorEnabled);
    EXPECT_TRUE(room.world.level.m_hudGaugesEnabled);
    EXPECT_TRUE(room.world.level.m_normalPowerEnabled);
    room.world.level.SetSceneManager(nullptr);
}

TEST(CaughtMode, ReleaseBringsTheHudBackOnALevelWithoutAControlLayout)
{
    SModeRoom room;  // the level never initialised: no interfaces, no control layout
    auto* caught = new CPlayerCaughtComponent(&room.player);
    room.player.AddComponent(caught);
    caught->Init();
    room.pc->Enable(false);
    caught->Enable(true);
    EXPECT_FALSE(room.world.level.m_hudGaugesEnabled);
    caught->Enable(false);
    EXPECT_TRUE(room.world.level.m_weaponSelectorEnabled);
    EXPECT_TRUE(room.world.level.m_hudGaugesEnabled);
    EXPECT_TRUE(room.world.level.m_normalPowerEnabled);
}
