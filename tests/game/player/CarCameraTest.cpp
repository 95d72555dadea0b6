// The car mode's camera: entering the car switches the game camera to the camera of the car's
// model (its up then follows the car, its near plane 5 cm of the level away) and the player
// rides at it; leaving
// gives the game camera its camera back. A car model without a camera keeps the game camera and
// the player rides at the car.
#include "engine/collada/CColladaDatabase.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/PlayerComponent.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/game/player/CarTestSupport.h"

#include <gtest/gtest.h>

using namespace vantry;

namespace {

// A car world with a scene, a game camera on its own camera node, and a car whose model
// (an empty root) holds a model camera 30 above its origin, or none.
struct SCarCameraWorld
{
    explicit SCarCameraWorld(bool modelCamera)
    {
        scene = adopt(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr));
        world.world.level.SetSceneManager(scene.get());
        ownNode = new scene::CCameraSceneNode(2, core::vector3df(0, 0, 0), core::vector3df(0, 100, 0), false);
        scene->getRootSceneNode()->addChild(ownNode);
        ownNode->drop();
        gameCamera.SetVantryCamera(ownNode);
        car = world.AddCar(MakeCarRecord(), 100.0f, 200.0f);
        CGameObject* carObject = world.carObjects[0].get();
        root = new scene::CEmptySceneNode(3);
        scene->getRootSceneNode()->addChild(root);
        root->drop();
        if (modelCamera) {
            carCamera = new CCustomCameraSceneNode(db, nullptr);
            root->addChild(carCamera);
            carCamera->drop();
            carCamera->setPosition(core::vector3df(0, 0, 30));
        }
        carObject->SetSceneNode(root);
        onFoot = new PlayerComponent(&player);
        player.AddComponent(onFoot);
        player.m_bodyHeight = 160.0f;
        mode = new CPlayerCarComponent(&player);
        player.AddComponent(mode);
        mode->m_camera = &gameCamera;
        mode->Init();
        mode->SetCar(carObject);
    }
    ~SCarCameraWorld() { world.carObjects[0]->SetSceneNode(nullptr); }

    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene;
    collada::CColladaDatabase db;
    SCarWorld world;
    CGameCamera gameCamera;
    scene::CCameraSceneNode* ownNode = nullptr;
    scene::ISceneNode* root = nullptr;
    CCustomCameraSceneNode* carCamera = nullptr;
    CCarPhysicsComponent* car = nullptr;
    CGameObject player{1};
    PlayerComponent* onFoot = nullptr;
    CPlayerCarComponent* mode = nullptr;
};

} // namespace

TEST(CarCamera, TheCarsModelCameraIsTheGameCameraWhileThePlayerDrives)
{
    SCarCameraWorld w(true);
    ASSERT_EQ(static_cast<scene::ICameraSceneNode*>(w.carCamera), w.mode->GetCarCamera());
    ASSERT_TRUE(w.carCamera->m_bFixedUpVector);
    w.onFoot->Enable(false);
    w.mode->Enable(true);
    EXPECT_EQ(static_cast<scene::ICameraSceneNode*>(w.carCamera), w.gameCamera.GetCamera());
    EXPECT_FALSE(w.carCamera->m_bFixedUpVector);
    EXPECT_FLOAT_EQ(CPlayerCarComponent::CAR_CAMERA_NEAR, w.carCamera->getNearValue());
    // Entering again keeps the camera to go back to.
    w.mode->Enable(true);
    w.root->updateAbsolutePosition(true);
    w.mode->Update(33);
    // The player's eye is at the car's camera.
    const core::vector3df eye = w.player.GetPosition() + core::vector3df(0, 0, 160.0f);
    EXPECT_LT(eye.getDistanceFrom(w.carCamera->getAbsolutePosition()), 1e-3f);
    w.mode->Enable(false);
    EXPECT_EQ(static_cast<scene::ICameraSceneNode*>(w.ownNode), w.gameCamera.GetCamera());
}

TEST(CarCamera, ACarWithoutAModelCameraKeepsTheGameCamera)
{
    SCarCameraWorld w(false);
    EXPECT_EQ(nullptr, w.mode->GetCarCamera());
    w.onFoot->Enable(false);
    w.mode->Enable(true);
    EXPECT_EQ(static_cast<scene::ICameraSceneNode*>(w.ownNode), w.gameCamera.GetCamera());
    w.mode->Update(33);
    EXPECT_EQ(w.world.carObjects[0]->GetPosition(), w.player.GetPosition());
    w.mode->Enable(false);
    EXPECT_EQ(static_cast<scene::ICameraSceneNode*>(w.ownNode), w.gameCamera.GetCamera());
}

// The near plane is five centimetres of the level: 5 units in a level in centimetres, 0.05 in a
// level in metres (the game camera's target, the player, a body of metres).
TEST(CarCamera, TheNearPlaneIsFiveCentimetresOfTheLevel)
{
    const struct { float bodyHeight; float nearPlane; } Rows[] = {{160.0f, 5.0f}, {1.8f, 0.05f}};
    for (const auto& row : Rows) {
        SCarCameraWorld w(true);
        w.player.m_bodyHeight = row.bodyHeight;
        w.gameCamera.Init(&w.player);
        w.onFoot->Enable(false);
        w.mode->Enable(true);
        EXPECT_FLOAT_EQ(row.nearPlane, w.carCamera->getNearValue()) << "body " << row.bodyHeight;
        w.mode->Enable(false);
    }
}
