// A scripted player on a course the test writes (collision by our collision writer, models by
// our model writer), played headless by the game pad's keys with the game's top state in
// play: it walks off a platform 300 high with a jump at its edge and is hurt by the fall, walks
// onto a jump pad and flies its arc, takes the car (as the level script's SwitchToCar does),
// drives a lap with forward and right held past an AI car following its waypoints, drives
// straight into the course's wall, leaves the car, dies, and respawns at its checkpoint. Pixel
// probes check a picture on foot, one at the top of the arc and one from the car's camera; a
// second run gives the same pictures and the same positions, bit for bit.
// OV_COURSE_PICTURES=<prefix> keeps the three pictures as <prefix>_foot.png, _arc.png, _car.png.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/EvGamePad.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/SceneRecords.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CCollisionManagerCar.h"
#include "game/player/CJumpPadComponent.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/states/vqGameState.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tests/support/CarRecord.h"
#include "tests/support/ScreenProjection.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/objectsdemo/ObjectModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vantry;
using core::vector3df;
namespace mf = ov::modelfile;
using objectsdemo::SRGB;

constexpr int CourseMs = 50;
const SRGB CourseFloorColour{110, 120, 100};
const SRGB CoursePlatformColour{150, 110, 70};
const SRGB CoursePadColour{230, 200, 40};
const SRGB CourseWallColour{60, 90, 160};
const SRGB CourseCarColour{200, 40, 40};
const SRGB CourseAICarColour{40, 170, 60};
const SRGB CourseWheelColour{25, 25, 25};
const video::SColor CourseSky(40, 140, 180, 230);

// The course, z up, forward +y: a platform x 0..400, y 0..400, 300 high; the jump pad at
// (200, 800) throwing to (200, 1400); the player's car at (200, 1900) facing +y; the AI car's
// lane along x 1400; walls (tagged for cars) round the course, x -3900..5900, y -1900..5600.
const vector3df CourseSpawn(200.0f, 100.0f, 300.0f);
const vector3df CoursePad(200.0f, 800.0f, 0.0f);
const vector3df CoursePadTarget(200.0f, 1400.0f, 0.0f);
const vector3df CourseCar(200.0f, 1900.0f, 0.0f);
constexpr float CourseWallY = 5600.0f;
constexpr float CourseSouthY = -1900.0f;
constexpr float CourseWestX = -3900.0f;
constexpr float CourseEastX = 5900.0f;

// Where a car at p heading along the unit (dx, dy) meets the arena's walls, at height z.
vector3df CourseWallAhead(const vector3df& p, float dx, float dy, float z)
{
    float t = 1e9f;
    if (dy > 1e-4f) t = std::min(t, (CourseWallY - p.Y) / dy);
    if (dy < -1e-4f) t = std::min(t, (CourseSouthY - p.Y) / dy);
    if (dx > 1e-4f) t = std::min(t, (CourseEastX - p.X) / dx);
    if (dx < -1e-4f) t = std::min(t, (CourseWestX - p.X) / dx);
    return vector3df(p.X + dx * t, p.Y + dy * t, z);
}

navfile::SCollisionRecord CourseCollision()
{
    navfile::SCollisionRecord r;
    r.name = "course";
    const vector3df up(0, 0, 1);
    r.AddQuad(vector3df(-4000, -2000, 0), vector3df(6000, -2000, 0), vector3df(6000, 8000, 0),
              vector3df(-4000, 8000, 0), up);
    const float h = 300.0f;
    r.AddQuad(vector3df(0, 0, h), vector3df(400, 0, h), vector3df(400, 400, h), vector3df(0, 400, h), up);
    r.AddQuad(vector3df(0, 400, 0), vector3df(400, 400, 0), vector3df(400, 400, h), vector3df(0, 400, h),
              vector3df(0, 1, 0));
    r.AddQuad(vector3df(400, 0, 0), vector3df(400, 400, 0), vector3df(400, 400, h), vector3df(400, 0, h),
              vector3df(1, 0, 0));
    r.AddQuad(vector3df(0, 0, 0), vector3df(0, 400, 0), vector3df(0, 400, h), vector3df(0, 0, h),
              vector3df(-1, 0, 0));
    r.AddQuad(vector3df(0, 0, 0), vector3df(400, 0, 0), vector3df(400, 0, h), vector3df(0, 0, h),
              vector3df(0, -1, 0));
    // The arena's walls: tag 5, what cars take for walls.
    const float x0 = CourseWestX, x1 = CourseEastX, y0 = CourseSouthY, y1 = CourseWallY, top = 400.0f;
    r.AddQuad(vector3df(x0, y1, 0), vector3df(x1, y1, 0), vector3df(x1, y1, top), vector3df(x0, y1, top),
              vector3df(0, -1, 0), 5);
    r.AddQuad(vector3df(x0, y0, 0), vector3df(x1, y0, 0), vector3df(x1, y0, top), vector3df(x0, y0, top),
              vector3df(0, 1, 0), 5);
    r.AddQuad(vector3df(x0, y0, 0), vector3df(x0, y1, 0), vector3df(x0, y1, top), vector3df(x0, y0, top),
              vector3df(1, 0, 0), 5);
    r.AddQuad(vector3df(x1, y0, 0), vector3df(x1, y1, 0), vector3df(x1, y1, top), vector3df(x1, y0, top),
              vector3df(-1, 0, 0), 5);
    return r;
}

// The course's look: floor, platform, pad and wall as boxes (half extents, centred).
mf::SModelDesc CourseModel()
{
    mf::SModelDesc d;
    d.geometries = {objectsdemo::Box("courseFloor", 5000, 5000, 1, CourseFloorColour),
                    objectsdemo::Box("coursePlatform", 200, 200, 150, CoursePlatformColour),
                    objectsdemo::Box("coursePad", 60, 60, 2, CoursePadColour),
                    objectsdemo::Box("courseWallX", 4900, 20, 200, CourseWallColour),
                    objectsdemo::Box("courseWallY", 20, 3750, 200, CourseWallColour)};
    d.materials = {objectsdemo::BuiltInMaterial("matCourse", 0)};
    const struct { const char* id; const char* geometry; float x, y, z; } parts[] = {
        {"floor", "courseFloor", 1000, 3000, -1},
        {"platform", "coursePlatform", 200, 200, 150},
        {"pad", "coursePad", CoursePad.X, CoursePad.Y, 1},
        {"wallNorth", "courseWallX", 1000, CourseWallY + 20, 200},
        {"wallSouth", "courseWallX", 1000, CourseSouthY - 20, 200},
        {"wallWest", "courseWallY", CourseWestX - 20, 1850, 200},
        {"wallEast", "courseWallY", CourseEastX + 20, 1850, 200},
    };
    for (const auto& p : parts) {
        mf::SNodeDesc n = objectsdemo::MeshNode(p.id, p.geometry, "matCourse");
        n.position[0] = p.x;
        n.position[1] = p.y;
        n.position[2] = p.z;
        d.nodes.push_back(n);
    }
    return d;
}

// A car's model: the four wheels the car finds by name and, for the AI car, its body (the
// player's car takes its body from "course_car_body.bdae", named after its model).
mf::SModelDesc CourseCarModel(bool withBody)
{
    mf::SModelDesc d;
    d.geometries = {objectsdemo::Box("courseWheel", 10, 22, 22, CourseWheelColour),
                    objectsdemo::Box("courseAIBody", 50, 110, 30, CourseAICarColour)};
    d.materials = {objectsdemo::BuiltInMaterial("matCourseCar", 0)};
    const struct { const char* name; float x, y; } wheels[] = {
        {"front_left", -58.0f, 70.0f}, {"front_right", 58.0f, 70.0f},
        {"rear_left", -58.0f, -70.0f}, {"rear_right", 58.0f, -70.0f}};
    for (const auto& w : wheels) {
        mf::SNodeDesc n = objectsdemo::MeshNode(w.name, "courseWheel", "matCourseCar");
        n.position[0] = w.x;
        n.position[1] = w.y;
        n.position[2] = 22.0f;
        d.nodes.push_back(n);
    }
    if (withBody) {
        mf::SNodeDesc body = objectsdemo::MeshNode("aiBody", "courseAIBody", "matCourseCar");
        body.position[2] = 52.0f;
        d.nodes.push_back(body);
    } else {
        // The driver's view: behind the car and above it, looking ahead (+y) and a little down
        // (a camera looks along its -z: turned 80 degrees about x).
        mf::SCameraDesc camera;
        camera.id = "courseEye";
        camera.fov = 60;
        camera.aspect = 1024.0f / 600.0f;
        camera.nearPlane = 5.0f;
        camera.farPlane = 20000.0f;
        d.cameras.push_back(camera);
        mf::SNodeDesc eye;
        eye.id = eye.name = "courseCamera";
        eye.instances.push_back({1u, "#courseEye"});
        eye.position[1] = -520.0f;
        eye.position[2] = 260.0f;
        eye.rotation[0] = -0.64278761f;
        eye.rotation[3] = 0.76604444f;
        d.nodes.push_back(eye);
    }
    return d;
}

mf::SModelDesc CourseCarBodyModel()
{
    mf::SModelDesc d;
    d.geometries = {objectsdemo::Box("courseBody", 50, 110, 30, CourseCarColour)};
    d.materials = {objectsdemo::BuiltInMaterial("matCourseBody", 0)};
    mf::SNodeDesc body = objectsdemo::MeshNode("body", "courseBody", "matCourseBody");
    body.position[2] = 52.0f;
    d.nodes = {body};
    return d;
}

// The game's top state while the course runs: the player's keys count only in play.
class SCoursePlayState : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == 2; }
    void Update() override {}
    void Render() override {}
};

struct SCourseProbe
{
    const char* what;
    vector3df at;
    SRGB colour;
};

struct SCourseRun
{
    std::vector<vector3df> positions;  // the player after each frame
    vector3df carAtEnd;
    vector3df aiCarAtEnd;
    intrusive_ptr<video::CImage> pictures[3];
    // What the script saw, step by step.
    float fallDamage = 0.0f;
    float healthAfterFall = 0.0f;
    float arcTop = 0.0f;
    float padLanding = 0.0f;
    float lapTurned = 0.0f;
    float closestToAICar = 1e9f;
    float speedBeforeWall = 0.0f;
    float speedAfterWall = 0.0f;
    bool wallNoted = false;
    bool died = false;
    vector3df respawnedAt;
    std::string failed;
};

class GLObstacleCourse : public testsupport::GLDeviceTest
{
protected:
    SCourseRun Run();

    // The player's eye: 150 above its position, looking along its facing, pitched down a little.
    scene::ICameraSceneNode* EyeCamera(scene::CSceneManager* manager, const CGameObject& player)
    {
        const float yaw = player.GetRotation().Z * core::DEGTORAD;
        const vector3df ahead(-std::sin(yaw), std::cos(yaw), 0.0f);
        const vector3df eye = player.GetPosition() + vector3df(0, 0, 150);
        auto* camera = new scene::CCameraSceneNode(-1, eye, eye + ahead * 100.0f + vector3df(0, 0, -25), false);
        camera->setUpVector(vector3df(0, 0, 1));
        camera->setAspectRatio(1024.0f / 600.0f);
        manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        return camera;
    }

    intrusive_ptr<video::CImage> Draw(scene::CSceneManager* manager, scene::ICameraSceneNode* camera)
    {
        manager->setActiveCamera(camera);
        manager->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        Driver->setClearColor(CourseSky);
        Driver->clearBuffers(3);
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
        Driver->endScene(true);
        return picture;
    }

    static void Probe(const char* picture, const intrusive_ptr<video::CImage>& image,
                      const scene::ICameraSceneNode* camera, const std::vector<SCourseProbe>& probes,
                      std::string& failed)
    {
        for (const SCourseProbe& p : probes) {
            int x = 0, y = 0;
            std::string found = "not on screen";
            bool ok = image && testsupport::ProjectToPicture(camera, p.at, x, y) && x >= 0 && x < 1024 && y >= 0 &&
                      y < 600;
            if (ok) {
                const u8* px = image->getData() + std::size_t(y) * image->getPitch() + 3 * std::size_t(x);
                ok = std::abs(int(px[0]) - p.colour.r) + std::abs(int(px[1]) - p.colour.g) +
                         std::abs(int(px[2]) - p.colour.b) <= 30;
                found = std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]) + " at " +
                        std::to_string(x) + ", " + std::to_string(y);
            }
            if (!ok)
                failed += std::string(failed.empty() ? "" : "; ") + picture + ": " + p.what + " (" + found + ")";
        }
    }
};

void SendKey(CPlayerControl* control, int key, bool pressed)
{
    static const char busTag = 0;
    const EvGamePad e(key, pressed, false);
    control->onEvent(&e, reinterpret_cast<const EventManager*>(&busTag));
}

constexpr int KeyRight = 1;
constexpr int KeyForward = 2;
constexpr int KeyJump = 8;

SCourseRun GLObstacleCourse::Run()
{
    SCourseRun run;
    EXPECT_TRUE(mf::WriteBytes("course.bdae", mf::WriteModelFile(CourseModel())));
    EXPECT_TRUE(mf::WriteBytes("course_car.bdae", mf::WriteModelFile(CourseCarModel(false))));
    EXPECT_TRUE(mf::WriteBytes("course_car_body.bdae", mf::WriteModelFile(CourseCarBodyModel())));
    EXPECT_TRUE(mf::WriteBytes("course_aicar.bdae", mf::WriteModelFile(CourseCarModel(true))));
    intrusive_ptr<scene::CSceneManager> manager(
        new scene::CSceneManager(Driver, intrusive_ptr<io::IFileSystem>(Device->getFileSystem()), nullptr, nullptr,
                                 nullptr),
        false);
    video::IVideoDriver* driver = Driver;
    SetObjectSceneBuilder([driver](const char* file) -> scene::ISceneNode* {
        return collada::CColladaDatabase::constructScene(driver, file, CCustomColladaFactory::GetInstance());
    });
    Application* app = Application::GetInstance();
    app->m_frameStep = CourseMs;
    EXPECT_TRUE(app->PushState(new SCoursePlayState()));
    {
        SCollisionWorld world;
        CLevel& level = world.level;
        level.SetSceneManager(manager.get());
        world.Add(CourseCollision());
        CCollisionManagerCar::DestroyInstance();
        CCollisionManagerCar::GetOrCreateInstance()->SetCollisionWorld(&world.World());
        scene::ISceneNode* course = ConstructObjectScene("course.bdae");
        EXPECT_NE(nullptr, course);
        if (course == nullptr)
            return run;
        manager->getRootSceneNode()->addChild(course);
        course->drop();

        // The checkpoint: a spawn point on the platform, in the course's one zone.
        CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
        CSpawnPointObject checkpoint;
        checkpoint.m_id = 90;
        checkpoint.m_position = CourseSpawn;
        checkpoint.m_zone = zone;
        zone->AddSpawnPoint(&checkpoint);
        level.SetCurrentSpawnPointId(90);

        // The player on foot (health 100, safe fall 150, fall damage (metres fallen)^2 x 2) and its
    // car mode, at the checkpoint.
        CGameObject player(1, 15);
        level.SetPlayer(&player);
        player.m_bodyRadius = 30.0f;
        player.m_bodyHeight = 160.0f;
        CComponentPlayerComponent record;
        record.m_gravity = 9.8f;
        record.m_jumpHeight = 1.0f;
        record.m_maxSafeFall = 150.0f;
        record.m_fallDamageFactor = 2.0f;  // a fall of 3.3 m takes about 22
        CComponentPlayerControl tuning;
        tuning.m_lookSensitivityY = 60;
        tuning.m_moveFactor = 10;
        tuning.m_strafeFactor = 10;
        tuning.m_keyForward = 1;
        tuning.m_keySide = 1;
        auto* health = new CHealthComponent(&player);
        player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        player.AddComponent(new CPlayerBaseComponent(&player));
        auto* pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        pc->SetRecord(&record);
        pc->SetTuning(&tuning);
        pc->Init();
        CGameCamera gameCamera;
        auto* carMode = new CPlayerCarComponent(&player);
        player.AddComponent(carMode);
        carMode->SetTuning(&tuning);
        carMode->m_camera = &gameCamera;
        carMode->Init();

        // The jump pad and its target.
        CComponentJumpPad padRecord;
        padRecord.m_radius = 60;
        padRecord.m_angle = 45;
        CGameObject padObject(70, 2000);
        padObject.SetPosition(CoursePad);
        CJumpPadComponent pad(&padObject);
        pad.SetTemplate(&padRecord);
        pad.Load(nullptr);
        CWayPointObject padTarget(nullptr);
        padTarget.m_position[0] = CoursePadTarget.X;
        padTarget.m_position[1] = CoursePadTarget.Y;
        padTarget.m_position[2] = CoursePadTarget.Z;
        pad.SetTarget(&padTarget);

        // The player's car: its model with a camera behind and above it, its body named after
        // the model.
        CComponentCarPhysics carRecord = MakeCarRecord();
        CComponentMesh carMesh;
        carMesh.m_fileName = "course_car.bdae";
        CGameObject carObject(701);
        carObject.m_position = CourseCar + vector3df(0, 0, 10);
        scene::ISceneNode* carModel = ConstructObjectScene("course_car.bdae");
        if (carModel != nullptr) {
            manager->getRootSceneNode()->addChild(carModel);
            carModel->drop();
        }
        carObject.SetSceneNode(carModel);
        carObject.m_meshRecord = &carMesh;
        auto* car = new CCarPhysicsComponent(&carObject);
        carObject.AddComponent(car);
        car->LoadFromRecord(&carRecord);
        car->Init();
        EXPECT_NE(nullptr, car->GetBodyNode());

        // The AI car: it follows its waypoints up the lane at x 1400.
        CComponentCarPhysics aiRecord = MakeCarRecord();
        CGameObject aiObject(702);
        aiObject.m_position = vector3df(1400.0f, 1600.0f, 10.0f);
        scene::ISceneNode* aiModel = ConstructObjectScene("course_aicar.bdae");
        if (aiModel != nullptr) {
            manager->getRootSceneNode()->addChild(aiModel);
            aiModel->drop();
        }
        aiObject.SetSceneNode(aiModel);
        auto* aiCar = new CCarPhysicsComponent(&aiObject);
        aiObject.AddComponent(aiCar);
        aiCar->LoadFromRecord(&aiRecord);
        aiCar->Init();
        auto* ai = new CCarAIComponent(&aiObject);
        aiObject.AddComponent(ai);
        std::vector<std::unique_ptr<CWayPointObject>> lane;
        for (int i = 0; i < 3; ++i) {
            lane.push_back(std::make_unique<CWayPointObject>(nullptr));
            lane.back()->m_id = 600 + i;
            lane.back()->m_position[0] = 1400.0f;
            lane.back()->m_position[1] = 1600.0f + 1500.0f * static_cast<float>(i);
            lane.back()->m_position[2] = 0.0f;
            if (i > 0)
                lane[i - 1]->m_next = lane.back().get();
        }
        ai->m_waypointPath = lane[0].get();
        ai->InitNavLineFromWayPoints(lane[0].get());
        ai->SetCarSpeed(40.0f);

        bool wallImpact = false;
        auto frame = [&]() {
            pad.Update(CourseMs);
            if (pc->IsEnabled())
                pc->Update(CourseMs);
            if (carMode->IsEnabled())
                carMode->Update(CourseMs);
            car->Update(CourseMs);
            // The manager's pass clears the frame's contact flags: the wall impact is read here.
            wallImpact = (car->m_collisionFlags & CCarPhysicsComponent::COLL_WALL_IMPACT) != 0;
            aiCar->Update(CourseMs);
            ai->Update(CourseMs);
            CCollisionManagerCar::s_pInstance->Update(CourseMs);
            // The frame's scene pass: nodes take their objects' places (the player rides at the
            // car camera's absolute position).
            manager->getRootSceneNode()->onAnimate(0);
            run.positions.push_back(player.GetPosition());
            run.closestToAICar = std::min(run.closestToAICar, carObject.GetPosition().getDistanceFrom(aiObject.GetPosition()));
        };
        for (int f = 0; f < 10; ++f)  // settles on the platform
            frame();
        EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, pc->GetState());

        // On foot: the picture from the player's eye on the platform.
        {
            scene::ICameraSceneNode* eye = EyeCamera(manager.get(), player);
            run.pictures[0] = Draw(manager.get(), eye);
            Probe("on foot", run.pictures[0], eye,
                  {{"the platform ahead", vector3df(200, 330, 300), CoursePlatformColour},
                   {"the floor beyond the platform", vector3df(200, 1200, 0), CourseFloorColour},
                   {"the car beyond", CourseCar + vector3df(0, 0, 60), CourseCarColour}},
                  run.failed);
            eye->remove();
        }

        // Walks to the platform's edge and jumps off it: the fall hurts.
        SendKey(pc, KeyForward, true);
        int guard = 0;
        while (player.GetPosition().Y < 350.0f && ++guard < 200)
            frame();
        SendKey(pc, KeyJump, true);
        SendKey(pc, KeyJump, false);
        frame();
        EXPECT_EQ(PlayerComponent::STATE_IN_AIR, pc->GetState());
        guard = 0;
        while (pc->GetState() != PlayerComponent::STATE_ON_GROUND && ++guard < 200)
            frame();
        run.fallDamage = pc->m_lastFallDamage;
        run.healthAfterFall = health->GetHealth();

        // On, still walking, to the pad: its arc, and the picture from its top.
        guard = 0;
        while (pc->GetState() != PlayerComponent::STATE_JUMP_PAD && ++guard < 200)
            frame();
        SendKey(pc, KeyForward, false);
        EXPECT_EQ(PlayerComponent::STATE_JUMP_PAD, pc->GetState());
        guard = 0;
        float lastZ = player.GetPosition().Z;
        while (pc->GetState() == PlayerComponent::STATE_JUMP_PAD && ++guard < 200) {
            frame();
            const float z = player.GetPosition().Z;
            if (z < lastZ && !run.pictures[1]) {
                run.arcTop = lastZ;
                scene::ICameraSceneNode* eye = EyeCamera(manager.get(), player);
                run.pictures[1] = Draw(manager.get(), eye);
                Probe("mid-arc", run.pictures[1], eye,
                      {{"the car ahead", CourseCar + vector3df(0, 0, 60), CourseCarColour},
                       {"the floor beside it", CourseCar + vector3df(-500, 0, 0), CourseFloorColour}},
                      run.failed);
                eye->remove();
            }
            lastZ = z;
        }
        guard = 0;
        while (pc->GetState() != PlayerComponent::STATE_ON_GROUND && ++guard < 200)
            frame();
        run.padLanding = player.GetPosition().Y;

        // Into the car (what SwitchToCar does): a lap with forward and right held.
        carMode->SetCar(&carObject);
        pc->Enable(false);
        carMode->Enable(true);
        SendKey(carMode, KeyForward, true);
        SendKey(carMode, KeyRight, true);
        float turned = 0.0f;
        float lastYaw = carObject.GetRotation().Z;
        guard = 0;
        while (turned > -360.0f && turned < 360.0f && ++guard < 2000) {
            frame();
            float d = carObject.GetRotation().Z - lastYaw;
            if (d > 180.0f)
                d -= 360.0f;
            if (d < -180.0f)
                d += 360.0f;
            turned += d;
            lastYaw = carObject.GetRotation().Z;
        }
        run.lapTurned = turned;

        // Straight on into the wall; the picture from the car's camera when it hits.
        SendKey(carMode, KeyRight, false);
        guard = 0;
        while (++guard < 2000) {
            const float before = car->m_CurrentSpeed;
            frame();
            if (!wallImpact)
                continue;
            run.wallNoted = true;
            run.speedBeforeWall = before;
            const float yaw = carObject.GetRotation().Z * core::DEGTORAD;
            const vector3df wall = CourseWallAhead(carObject.GetPosition(), -std::sin(yaw), std::cos(yaw), 250.0f);
            scene::ICameraSceneNode* camera = gameCamera.GetCamera();
            EXPECT_NE(nullptr, camera);
            EXPECT_EQ(carMode->GetCarCamera(), camera);
            if (camera != nullptr) {
                run.pictures[2] = Draw(manager.get(), camera);
                Probe("car camera", run.pictures[2], camera,
                      {{"the car's body", carObject.GetPosition() + vector3df(0, 0, 80), CourseCarColour},
                       {"the wall ahead", wall, CourseWallColour}},
                      run.failed);
            }
            break;
        }
        // Off the throttle after the impact: the car runs out along the wall.
        SendKey(carMode, KeyForward, false);
        for (int f = 0; f < 10; ++f)
            frame();
        run.speedAfterWall = car->m_CurrentSpeed;
        run.carAtEnd = carObject.GetPosition();
        run.aiCarAtEnd = aiObject.GetPosition();

        // Out of the car, a deadly hit, and back at the checkpoint.
        carMode->Enable(false);
        pc->Enable(true);
        CDamage deadly;
        deadly.m_amount = 1000.0f;
        player.ReceiveDamage(deadly, false);
        run.died = player.IsDead();
        for (int f = 0; f < 5; ++f)
            frame();
        health->ResetComponent();
        pc->Respawn();
        run.respawnedAt = player.GetPosition();
        for (int f = 0; f < 5; ++f)
            frame();

        carMode->Enable(false);
        carObject.SetSceneNode(nullptr);
        carObject.m_meshRecord = nullptr;
        aiObject.SetSceneNode(nullptr);
        level.SetPlayer(nullptr);
        CCollisionManagerCar::DestroyInstance();
    }
    app->PopState();
    app->m_frameStep = 0;
    manager->getRootSceneNode()->removeAll();
    SetObjectSceneBuilder(ObjectSceneBuilder());
    return run;
}

} // namespace

TEST_F(GLObstacleCourse, GLAScriptedPlayerRunsTheCourseTheSameWayTwice)
{
    const SCourseRun first = Run();
    EXPECT_EQ("", first.failed);
    // The fall of about 300 from the platform, above the safe 150, hurt.
    EXPECT_GT(first.fallDamage, 0.0f);
    EXPECT_FLOAT_EQ(100.0f - first.fallDamage, first.healthAfterFall);
    // The pad's arc rose well above the floor and came down at its target.
    EXPECT_GT(first.arcTop, 100.0f);
    EXPECT_NEAR(CoursePadTarget.Y, first.padLanding, 80.0f);
    // A whole turn, past the AI car, then the wall stopped the car short of it.
    EXPECT_GE(std::fabs(first.lapTurned), 360.0f);
    EXPECT_LT(first.closestToAICar, 1500.0f);
    EXPECT_TRUE(first.wallNoted);
    EXPECT_LT(first.carAtEnd.Y, CourseWallY);
    EXPECT_GT(first.carAtEnd.Y, CourseSouthY);
    EXPECT_GT(first.carAtEnd.X, CourseWestX);
    EXPECT_LT(first.carAtEnd.X, CourseEastX);
    EXPECT_LT(first.speedAfterWall, first.speedBeforeWall);
    // The AI car drove its lane.
    EXPECT_GT(first.aiCarAtEnd.Y, 2000.0f);
    EXPECT_TRUE(first.died);
    EXPECT_EQ(CourseSpawn.X, first.respawnedAt.X);
    EXPECT_EQ(CourseSpawn.Y, first.respawnedAt.Y);
    if (const char* prefix = std::getenv("OV_COURSE_PICTURES")) {
        const char* names[3] = {"_foot.png", "_arc.png", "_car.png"};
        for (int i = 0; i < 3; ++i)
            if (first.pictures[i])
                gldemo::writePNG(first.pictures[i], (std::string(prefix) + names[i]).c_str());
    }

    const SCourseRun second = Run();
    ASSERT_EQ(first.positions.size(), second.positions.size());
    EXPECT_EQ(0, std::memcmp(first.positions.data(), second.positions.data(),
                             first.positions.size() * sizeof(vector3df)));
    EXPECT_EQ(0, std::memcmp(&first.carAtEnd, &second.carAtEnd, sizeof(vector3df)));
    EXPECT_EQ(0, std::memcmp(&first.aiCarAtEnd, &second.aiCarAtEnd, sizeof(vector3df)));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(first.pictures[i]) << i;
        ASSERT_TRUE(second.pictures[i]) << i;
        const std::size_t bytes = std::size_t(first.pictures[i]->getPitch()) * 600;
        EXPECT_EQ(0, std::memcmp(first.pictures[i]->getData(), second.pictures[i]->getData(), bytes)) << i;
    }
}
