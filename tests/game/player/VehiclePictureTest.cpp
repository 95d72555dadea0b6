// A car drawn on the OpenGL ES driver: its model (four wheels named as the car finds them) and
// its body model (a body and a cabin, named after the model) are written by our model-file
// writer, the player drives it through the car mode's input events (forward and right held) on
// a flat floor, and a camera behind it takes the picture. Pixel probes find the body, the cabin
// and a rear wheel where the car drove to, the floor and the sky; a second run gives the same
// pixels and the same car, bit for bit.
// OV_VEHICLE_PICTURE=<file.png> keeps the picture (docs/images/vehicle.png).
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/EvGeneric.h"
#include "game/controls/InputEvents.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/PlayerComponent.h"
#include "tests/game/player/CarTestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tests/support/ScreenProjection.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/objectsdemo/ObjectModels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vantry;
namespace mf = ov::modelfile;
using objectsdemo::SRGB;

const SRGB VehicleBodyColour{200, 40, 40};
const SRGB VehicleCabinColour{70, 80, 95};
const SRGB VehicleWheelColour{25, 25, 25};
const SRGB VehicleFloorColour{110, 120, 100};
const video::SColor VehicleSky(40, 60, 110, 255);
const int VehicleFrameMs = 33;
const int VehicleFrames = 45;

// The car's models, z-up and facing +y. The car object's model holds the wheels "front_left"
// ... "rear_right" (radius-sized boxes) at its corners; the body model, named after it
// ("vehicle_body.bdae"), a body 100 wide, 220 long and 40 high over the wheels, with a cabin.
mf::SModelDesc VehicleModel()
{
    mf::SModelDesc d;
    d.geometries = {objectsdemo::Box("vehicleWheel", 10, 22, 22, VehicleWheelColour)};
    d.materials = {objectsdemo::BuiltInMaterial("matVehicle", 0)};
    const struct { const char* name; float x, y; } wheels[] = {
        {"front_left", -58.0f, 70.0f}, {"front_right", 58.0f, 70.0f},
        {"rear_left", -58.0f, -70.0f}, {"rear_right", 58.0f, -70.0f}};
    for (const auto& w : wheels) {
        mf::SNodeDesc n = objectsdemo::MeshNode(w.name, "vehicleWheel", "matVehicle");
        n.position[0] = w.x;
        n.position[1] = w.y;
        n.position[2] = 22.0f;
        d.nodes.push_back(n);
    }
    return d;
}

mf::SModelDesc VehicleBodyModel()
{
    mf::SModelDesc d;
    d.geometries = {objectsdemo::Box("vehicleBody", 50, 110, 20, VehicleBodyColour),
                    objectsdemo::Box("vehicleCabin", 42, 50, 18, VehicleCabinColour)};
    d.materials = {objectsdemo::BuiltInMaterial("matVehicleBody", 0)};
    mf::SNodeDesc body = objectsdemo::MeshNode("body", "vehicleBody", "matVehicleBody");
    body.position[2] = 42.0f;
    mf::SNodeDesc cabin = objectsdemo::MeshNode("cabin", "vehicleCabin", "matVehicleBody");
    cabin.position[1] = -15.0f;
    cabin.position[2] = 80.0f;
    d.nodes = {body, cabin};
    return d;
}

// The floor under the car: a flat slab, its top at height 0.
mf::SModelDesc VehicleFloorModel()
{
    mf::SModelDesc d;
    d.geometries = {objectsdemo::Box("vehicleFloor", 30000, 30000, 1, VehicleFloorColour)};
    d.materials = {objectsdemo::BuiltInMaterial("matFloor", 0)};
    mf::SNodeDesc n = objectsdemo::MeshNode("floor", "vehicleFloor", "matFloor");
    n.position[2] = -1.0f;
    d.nodes = {n};
    return d;
}

struct SVehicleRun
{
    intrusive_ptr<video::CImage> picture;
    core::vector3df position;
    core::vector3df rotation;
    std::string failed;
};

class GLVehiclePicture : public testsupport::GLDeviceTest
{
protected:
    // Builds the scene, drives the car and draws it from behind.
    SVehicleRun Run()
    {
        SVehicleRun run;
        EXPECT_TRUE(mf::WriteBytes("vehicle.bdae", mf::WriteModelFile(VehicleModel())));
        EXPECT_TRUE(mf::WriteBytes("vehicle_body.bdae", mf::WriteModelFile(VehicleBodyModel())));
        EXPECT_TRUE(mf::WriteBytes("vehicle_floor.bdae", mf::WriteModelFile(VehicleFloorModel())));
        intrusive_ptr<scene::CSceneManager> manager(
            new scene::CSceneManager(Driver, intrusive_ptr<io::IFileSystem>(Device->getFileSystem()), nullptr, nullptr,
                                     nullptr),
            false);
        video::IVideoDriver* driver = Driver;
        SetObjectSceneBuilder([driver](const char* file) -> scene::ISceneNode* {
            return collada::CColladaDatabase::constructScene(driver, file, CCustomColladaFactory::GetInstance());
        });
        {
            SCarWorld world;
            world.world.level.SetSceneManager(manager.get());
            scene::ISceneNode* floor = ConstructObjectScene("vehicle_floor.bdae");
            scene::ISceneNode* model = ConstructObjectScene("vehicle.bdae");
            EXPECT_NE(nullptr, floor);
            EXPECT_NE(nullptr, model);
            if (floor == nullptr || model == nullptr)
                return run;
            manager->getRootSceneNode()->addChild(floor);
            floor->drop();
            manager->getRootSceneNode()->addChild(model);
            model->drop();

            // The car: its object carries the model, so the car finds its wheels on it, and
            // names it in its mesh record, so the car builds its body from "vehicle_body.bdae".
            CComponentCarPhysics record = MakeCarRecord();
            CComponentMesh meshRecord;
            meshRecord.m_fileName = "vehicle.bdae";
            CGameObject carObject(600);
            carObject.m_position = core::vector3df(0.0f, 0.0f, 10.0f);
            carObject.SetSceneNode(model);
            carObject.m_meshRecord = &meshRecord;
            auto* car = new CCarPhysicsComponent(&carObject);
            carObject.AddComponent(car);
            car->LoadFromRecord(&record);
            car->Init();
            EXPECT_NE(nullptr, car->GetBodyNode());
            EXPECT_EQ(model, car->GetBodyNode() != nullptr ? car->GetBodyNode()->getParent() : nullptr);

            // The player drives it through its car mode's input events.
            CGameObject player(1);
            player.m_bodyHeight = 160.0f;
            auto* onFoot = new PlayerComponent(&player);
            player.AddComponent(onFoot);
            auto* mode = new CPlayerCarComponent(&player);
            player.AddComponent(mode);
            CComponentPlayerControl tuning;
            tuning.m_keySide = 1;
            tuning.m_keyForward = 1;
            mode->SetTuning(&tuning);
            mode->Init();
            mode->SetCar(&carObject);
            onFoot->Enable(false);
            mode->Enable(true);
            const char busTag = 0;
            const auto* bus = reinterpret_cast<const EventManager*>(&busTag);
            const EvGeneric forward(EV_MOVE_FORWARD_PRESSED), right(EV_MOVE_RIGHT_PRESSED);
            mode->onEvent(&forward, bus);
            mode->onEvent(&right, bus);
            for (int f = 0; f < VehicleFrames; ++f) {
                mode->Update(VehicleFrameMs);
                car->Update(VehicleFrameMs);
            }
            run.position = carObject.GetPosition();
            run.rotation = carObject.GetRotation();
            EXPECT_GT(run.position.getLength(), 50.0f);  // it drove

            // The camera ahead of the car, to its right and above it, looking back at it; the
            // car's heading is where it drove in its last frame.
            const float yaw = run.rotation.Z * core::DEGTORAD;
            core::vector3df ahead(-std::sin(yaw), std::cos(yaw), 0.0f);
            const core::vector3df side(std::cos(yaw), std::sin(yaw), 0.0f);
            const core::vector3df eye = run.position + ahead * 240.0f + side * 260.0f + core::vector3df(0.0f, 0.0f, 170.0f);
            auto* camera = new scene::CCameraSceneNode(-1, eye, run.position + core::vector3df(0, 0, 40), false);
            camera->setUpVector(core::vector3df(0, 0, 1));
            camera->setAspectRatio(1024.0f / 600.0f);
            manager->getRootSceneNode()->addChild(camera);
            camera->drop();
            manager->setActiveCamera(camera);

            manager->getRootSceneNode()->onAnimate(0);
            Driver->beginScene();
            Driver->setClearColor(VehicleSky);
            Driver->clearBuffers(3);
            manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
            run.picture = Driver->createScreenShot();
            Driver->endScene(true);

            const core::vector3df up(0, 0, 1);
            const struct { const char* what; core::vector3df at; SRGB colour; } probes[] = {
                {"the body's flank", run.position + side * 50.0f + up * 42.0f - ahead * 40.0f, VehicleBodyColour},
                {"the cabin's roof", run.position + up * 98.0f - ahead * 15.0f, VehicleCabinColour},
                {"the rear right wheel", run.position + side * 68.0f - ahead * 70.0f + up * 22.0f, VehicleWheelColour},
                {"the floor beside the car", run.position - side * 300.0f, VehicleFloorColour},
            };
            for (const auto& p : probes) {
                int x = 0, y = 0;
                std::string found = "not on screen";
                bool ok = Project(camera, p.at, x, y) && x >= 0 && x < 1024 && y >= 0 && y < 600 && run.picture;
                if (ok) {
                    const u8* px = run.picture->getData() + std::size_t(y) * run.picture->getPitch() + 3 * std::size_t(x);
                    ok = std::abs(int(px[0]) - p.colour.r) + std::abs(int(px[1]) - p.colour.g) +
                             std::abs(int(px[2]) - p.colour.b) <= 24;
                    found = std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]) +
                            " at " + std::to_string(x) + ", " + std::to_string(y);
                }
                if (!ok)
                    run.failed += std::string(run.failed.empty() ? "" : "; ") + p.what + " (" + found + ")";
            }
            // The sky above the horizon, at the top of the picture.
            if (run.picture) {
                const u8* px = run.picture->getData() + std::size_t(8) * run.picture->getPitch() + 3 * std::size_t(512);
                if (std::abs(int(px[0]) - VehicleSky.r) + std::abs(int(px[1]) - VehicleSky.g) +
                        std::abs(int(px[2]) - VehicleSky.b) > 24)
                    run.failed += std::string(run.failed.empty() ? "" : "; ") + "the sky";
            }
            mode->Enable(false);
            carObject.SetSceneNode(nullptr);
            carObject.m_meshRecord = nullptr;
        }
        manager->getRootSceneNode()->removeAll();
        SetObjectSceneBuilder(ObjectSceneBuilder());
        return run;
    }

    static bool Project(scene::ICameraSceneNode* camera, const core::vector3df& p, int& x, int& y)
    {
        return testsupport::ProjectToPicture(camera, p, x, y);
    }
};

} // namespace

TEST_F(GLVehiclePicture, GLACarDrivenByThePlayersInput)
{
    const SVehicleRun first = Run();
    ASSERT_TRUE(first.picture);
    EXPECT_EQ("", first.failed);
    if (const char* file = std::getenv("OV_VEHICLE_PICTURE"))
        gldemo::writePNG(first.picture, file);

    // A second run: the same car, bit for bit, and the same pixels.
    const SVehicleRun second = Run();
    ASSERT_TRUE(second.picture);
    EXPECT_EQ(0, std::memcmp(&first.position, &second.position, sizeof(first.position)));
    EXPECT_EQ(0, std::memcmp(&first.rotation, &second.rotation, sizeof(first.rotation)));
    const std::size_t bytes = std::size_t(first.picture->getPitch()) * 600;
    EXPECT_EQ(0, std::memcmp(first.picture->getData(), second.picture->getData(), bytes));
}
