// The car: which records it accepts, the tables it derives, the driving inputs and the physics
// step on a flat floor (grounding, standing, driving, the stuck timer, the top-gear cap),
// and its checkpoint.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/IVideoDriver.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CMemoryStream.h"
#include "game/app/EvGeneric.h"
#include "game/collision/CNavMesh.h"
#include "game/controls/InputEvents.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CCollisionManagerCar.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/PhysicObject.h"
#include "game/player/PlayerComponent.h"
#include "game/player/VehicleFrame.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/game/player/CarTestSupport.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tests/support/CarRecord.h"
#include "tests/support/ScreenProjection.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/golfile/lib/RecordWriter.h"
#include "tools/navfile/lib/NavWriter.h"
#include "tools/objectsdemo/ObjectModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;
using namespace vantry;
using vantry::core::vector2df;
using vantry::core::aabbox3df;

namespace {

constexpr float Degree = 3.14159265f / 180.0f;

std::vector<unsigned char> RecordBytes(CComponentCarPhysics record)
{
    CMemoryStream stream(256);
    CRecordWriter writer(stream);
    record.Fields(writer);
    return std::vector<unsigned char>(stream.m_buffer, stream.m_buffer + stream.m_size);
}

} // namespace

TEST(CarRecord, CarsThatCannotDriveAreRefused)
{
    struct SCase
    {
        const char* what;
        void (*change)(CComponentCarPhysics&);
        bool usable;
    };
    const SCase cases[] = {
        {"the test car", [](CComponentCarPhysics&) {}, true},
        {"reverse and one gear", [](CComponentCarPhysics& r) { r.m_gearRatios = {3.0f, 3.0f}; }, true},
        {"one gear ratio", [](CComponentCarPhysics& r) { r.m_gearRatios = {3.0f}; }, false},
        {"no gear ratios", [](CComponentCarPhysics& r) { r.m_gearRatios.clear(); }, false},
        {"a zero ratio", [](CComponentCarPhysics& r) { r.m_gearRatios[2] = 0.0f; }, false},
        {"a zero wheel radius", [](CComponentCarPhysics& r) { r.m_wheelRadius = 0.0f; }, false},
        {"a zero mass", [](CComponentCarPhysics& r) { r.m_mass = 0; }, false},
    };
    for (const SCase& c : cases) {
        CComponentCarPhysics record = MakeCarRecord();
        c.change(record);
        EXPECT_EQ(c.usable, CCarPhysicsComponent::IsRecordUsable(record)) << c.what;
        // Through the level stream too: the record reads, the car refuses it and stays inert.
        const std::vector<unsigned char> bytes = RecordBytes(record);
        CGameObject object(7);
        auto* car = new CCarPhysicsComponent(&object);
        object.AddComponent(car);
        CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        EXPECT_EQ(c.usable, car->Load(&stream)) << c.what;
        EXPECT_FALSE(stream.HasError()) << c.what;
        if (!c.usable) {
            car->Init();
            car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
            car->Update(50);
            car->Update(50);
            EXPECT_EQ(vector3df(), object.GetPosition()) << c.what;
            EXPECT_EQ(nullptr, CCollisionManagerCar::s_pInstance) << c.what;
        }
    }
    // A truncated record is refused as well.
    const std::vector<unsigned char> bytes = RecordBytes(MakeCarRecord());
    CGameObject object(8);
    auto* car = new CCarPhysicsComponent(&object);
    object.AddComponent(car);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size() - 3), false);
    EXPECT_FALSE(car->Load(&stream));
}

TEST(CarRecord, TorqueTableAndShiftPoints)
{
    CGameObject object(9);
    auto* car = new CCarPhysicsComponent(&object);
    object.AddComponent(car);
    CComponentCarPhysics record = MakeCarRecord();
    record.m_maxRpm = 25000;  // past the table's last entry at 19,900
    ASSERT_TRUE(car->LoadFromRecord(&record));
    car->ReInit();
    car->InitPhysics();
    struct SCase
    {
        int rpm;
        float newtonMetres;
    };
    const SCase cases[] = {
        {INT_MIN + 62, 203.0f},  // a record's maximum far below idle: no wrap-around
        {500, 203.0f},    // below the first point: its torque (150 lb ft)
        {1200, 203.0f},   // on the first point
        {1600, 223.0f},   // halfway to 180 lb ft: 165 lb ft
        {10000, 203.0f},  // on the last point
        {10100, 0.0f},    // above it: none
        {19900, 0.0f},    // the last entry, and past it
        {25000, 0.0f},
    };
    for (const SCase& c : cases)
        EXPECT_FLOAT_EQ(c.newtonMetres, car->LookUpTorque(c.rpm)) << c.rpm;

    // Fewer than ten points: no torque above the last one given.
    CGameObject shortObject(10);
    auto* shortCurve = new CCarPhysicsComponent(&shortObject);
    shortObject.AddComponent(shortCurve);
    CComponentCarPhysics shortRecord = MakeCarRecord();
    shortRecord.m_torqueCurve = {100, 200, 300};
    ASSERT_TRUE(shortCurve->LoadFromRecord(&shortRecord));
    shortCurve->ReInit();
    EXPECT_FLOAT_EQ(406.0f, shortCurve->LookUpTorque(3000));
    EXPECT_FLOAT_EQ(0.0f, shortCurve->LookUpTorque(3100));

    // Shift points, one per gear but the last: from the upshift rpm scaled by the next ratio.
    ASSERT_EQ(5u, car->m_downshift.size());
    EXPECT_EQ(static_cast<int>(6000.0f * 3.5f / 3.2f - 1000.0f), car->m_downshift[0]);  // 5562
    EXPECT_EQ(static_cast<int>(6000.0f * 2.2f / 3.5f - 1000.0f), car->m_downshift[1]);  // 2771
    EXPECT_EQ(static_cast<int>(6000.0f * 2.2f / 3.5f - 50.0f), car->m_quickDownshift[1]);
    EXPECT_EQ(static_cast<int>(6000.0f * 0.9f / 1.1f - 1000.0f), car->m_downshift[4]);  // 3909
}

TEST(CarRecord, TwelveGearsShiftInsideTheirTables)
{
    CGameObject object(11);
    auto* car = new CCarPhysicsComponent(&object);
    object.AddComponent(car);
    CComponentCarPhysics record = MakeCarRecord();
    record.m_gearRatios = {3.0f, 4.0f, 3.6f, 3.2f, 2.8f, 2.5f, 2.2f, 1.9f, 1.6f, 1.3f, 1.1f, 0.9f};
    ASSERT_TRUE(car->LoadFromRecord(&record));
    car->ReInit();
    car->InitPhysics();
    EXPECT_EQ(11u, car->m_downshift.size());
    car->m_gear = 11;
    car->m_rpm = 1000;
    car->UpdateGearAuto();
    EXPECT_EQ(-300, car->m_pendingShift);  // a downshift from the eleventh forward gear
}

TEST(CarDriving, SteeringLimitFollowsTheSpeed)
{
    CGameObject object(12);
    auto* car = new CCarPhysicsComponent(&object);
    object.AddComponent(car);
    CComponentCarPhysics record = MakeCarRecord();
    ASSERT_TRUE(car->LoadFromRecord(&record));
    car->InitPhysics();
    struct SCase
    {
        float kmh;
        float maxDegrees;
        float limitDegrees;
    };
    const SCase cases[] = {
        {5.0f, 30.0f, 30.0f}, {165.0f, 30.0f, 17.5f}, {-165.0f, 30.0f, 17.5f}, {320.0f, 30.0f, 5.0f},
        {400.0f, 30.0f, 5.0f}, {165.0f, 3.0f, 4.0f},
    };
    for (const SCase& c : cases) {
        car->m_maxSteeringAngle = c.maxDegrees * Degree;
        car->m_CurrentSpeed = c.kmh;
        EXPECT_NEAR(c.limitDegrees * Degree, car->GetMaxSteeringAngle(), 1e-6f) << c.kmh << " " << c.maxDegrees;
    }
    car->SetCurrentThrottle(150.0f);
    EXPECT_EQ(100.0f, car->m_throttle);
    car->SetCurrentThrottle(-3.0f);
    EXPECT_EQ(0.0f, car->m_throttle);
    car->SetCurrentBrake(101.0f);
    EXPECT_EQ(100.0f, car->m_brake);

    car->SetStartingSpeed(0.0f);
    EXPECT_EQ(1, car->m_gear);
    EXPECT_EQ(0, car->m_rpm);
    car->SetStartingSpeed(30.0f);  // first and second gear would pass 6000 rpm
    EXPECT_EQ(3, car->m_gear);
    EXPECT_FLOAT_EQ(108.0f, car->m_CurrentSpeed);
}

TEST(CarDriving, TheFirstFrameOnlyGroundsTheCar)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord(), 300.0f, 200.0f);
    CGameObject* object = world.carObjects[0].get();
    car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
    car->SetCurrentThrottle(100.0f);
    car->Update(50);
    EXPECT_EQ(1, car->m_initPhase);
    EXPECT_EQ(vector3df(300.0f, 200.0f, 10.0f), object->GetPosition());
    EXPECT_NEAR(0.0f, car->m_groundHeight, 0.05f);  // the floor spans 2 km: float rounding
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(car->m_wheels[i].onGround) << i;
    car->Update(50);
    EXPECT_NEAR(0.0f, object->GetPosition().Z, 0.05f);  // on the floor from the first step on
}

TEST(CarDriving, BrakedAtRestItStaysAndIsStuckAfterFiveHundredMs)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    car->Update(50);  // grounding
    car->m_inputBits = CCarPhysicsComponent::INPUT_BRAKE;
    car->SetCurrentBrake(100.0f);
    for (int i = 0; i < 9; ++i)
        car->Update(50);
    car->Update(49);
    EXPECT_EQ(499, car->m_stuckTime);
    EXPECT_FALSE(car->m_stuck);
    car->Update(1);
    EXPECT_EQ(500, car->m_stuckTime);
    EXPECT_TRUE(car->m_stuck);
    EXPECT_EQ(0.0f, car->m_CurrentSpeed);
    EXPECT_FLOAT_EQ(0.0f, car->m_physicPosition.X);
    EXPECT_FLOAT_EQ(0.0f, car->m_physicPosition.Z);
}

TEST(CarDriving, FullThrottleDrivesForwardAndClimbsTheGears)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    car->Update(50);
    car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
    car->SetCurrentThrottle(100.0f);
    int highest = car->m_gear;
    for (int i = 0; i < 160; ++i) {
        car->Update(50);
        highest = std::max(highest, car->m_gear);
    }
    EXPECT_GT(car->m_CurrentSpeed, 40.0f);
    EXPECT_GE(highest, 2);
    // Heading 0 drives along the object's forward, world +y.
    EXPECT_GT(world.carObjects[0]->GetPosition().Y, 1000.0f);
    EXPECT_NEAR(0.0f, world.carObjects[0]->GetPosition().X, 1.0f);
}

TEST(CarDriving, TopGearWheelsStopAtNinetyThreePercentOfTheRevLimit)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    car->Update(50);
    car->SetStartingSpeed(60.0f);
    const int top = static_cast<int>(car->m_rpmPerSpeed.size()) - 1;
    car->m_gear = top;
    car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
    car->SetCurrentThrottle(100.0f);
    const float cap = 7000.0f / car->m_rpmPerSpeed[top] * 0.93f;
    float fastest = 0.0f;
    for (int i = 0; i < 100; ++i) {
        car->UpdatePhysics(50, true);
        fastest = std::max(fastest, car->m_rearWheelSpeed);
        ASSERT_EQ(top, car->m_gear);
    }
    EXPECT_FLOAT_EQ(cap, fastest);
}

TEST(CarDriving, CheckpointRoundTripAndAShortBlock)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    car->Update(50);
    car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
    car->SetCurrentThrottle(100.0f);
    for (int i = 0; i < 40; ++i)
        car->Update(50);
    CMemoryStream out(64);
    car->SaveSave(&out);
    EXPECT_EQ(60 + 12 + 12 + 12 + 8 + 48 + 4 + 4 + 4 + 4 + 4 + 4, out.m_size);

    CCarPhysicsComponent* copy = world.AddCar(MakeCarRecord(), 5000.0f, 0.0f);
    CMemoryStream in(out.m_buffer, static_cast<unsigned int>(out.m_size), false);
    copy->SaveLoad(&in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(car->m_localVelocity, copy->m_localVelocity);
    EXPECT_EQ(car->m_rpm, copy->m_rpm);
    EXPECT_EQ(car->m_gear, copy->m_gear);
    EXPECT_EQ(car->m_CurrentSpeed, copy->m_CurrentSpeed);
    EXPECT_EQ(car->m_velocity, copy->m_velocity);
    EXPECT_EQ(world.carObjects[0]->GetPosition(), world.carObjects[1]->GetPosition());
    EXPECT_EQ(car->m_physicPosition, copy->m_physicPosition);

    CCarPhysicsComponent* untouched = world.AddCar(MakeCarRecord(), 9000.0f, 0.0f);
    CMemoryStream shortBlock(out.m_buffer, static_cast<unsigned int>(out.m_size - 1), false);
    untouched->SaveLoad(&shortBlock);
    EXPECT_TRUE(shortBlock.HasError());
    EXPECT_EQ(vector3df(9000.0f, 0.0f, 10.0f), world.carObjects[2]->GetPosition());
    EXPECT_EQ(1, untouched->m_gear);
}

TEST(CarDriving, TwoRunsAreTheSameBitForBit)
{
    auto run = [] {
        SCarWorld world;
        CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
        std::vector<float> trace;
        for (int i = 0; i < 120; ++i) {
            car->m_inputBits = i < 60 ? CCarPhysicsComponent::INPUT_ACCEL | CCarPhysicsComponent::INPUT_RIGHT
                                      : CCarPhysicsComponent::INPUT_BRAKE;
            car->SetCurrentThrottle(i < 60 ? 100.0f : 0.0f);
            car->SetCurrentBrake(i < 60 ? 0.0f : 100.0f);
            car->SetSteeringAngle(i < 60 ? 0.2f : 0.0f);
            car->Update(50);
            trace.push_back(car->m_physicPosition.X);
            trace.push_back(car->m_physicPosition.Z);
            trace.push_back(car->m_rotation.Y);
        }
        return trace;
    };
    const std::vector<float> a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
}

TEST(CarDriving, WheelNodesSpinSteerAndHide)
{
    SCarWorld world;
    world.carObjects.push_back(std::make_unique<CGameObject>(77));
    CGameObject* object = world.carObjects.back().get();
    vantry::intrusive_ptr<vantry::scene::CEmptySceneNode> root(new vantry::scene::CEmptySceneNode(1), false);
    const char* names[4] = {"front_left", "front_right", "rear_left", "rear_right"};
    vantry::scene::CEmptySceneNode* wheels[4];
    for (int i = 0; i < 4; ++i) {
        wheels[i] = new vantry::scene::CEmptySceneNode(10 + i);
        wheels[i]->setName(names[i]);
        root->addChild(wheels[i]);
        wheels[i]->drop();
    }
    object->SetSceneNode(root.get());
    CComponentCarPhysics record = MakeCarRecord();
    auto* car = new CCarPhysicsComponent(object);
    object->AddComponent(car);
    ASSERT_TRUE(car->LoadFromRecord(&record));
    car->Init();
    car->Update(50);
    car->SetStartingSpeed(10.0f);
    car->SetSteeringAngle(0.2f);
    car->Update(50);
    EXPECT_NE(vantry::core::quaternion(), wheels[2]->getRotation());  // spinning
    EXPECT_NE(wheels[2]->getRotation(), wheels[0]->getRotation());    // and steering in front
    car->ShowWheels(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(wheels[i]->isVisible()) << i;
    object->SetSceneNode(nullptr);
}

// The car's body model: named after the car object's model ("buggy.bdae" has the body
// "buggy_body.bdae"), built once under the object's node at its origin with the object's id,
// shown and hidden with ShowBody, riding the suspension's offset; a missing file or an object
// without a model leaves the car without a body and still driving.
TEST(CarBody, TheBodyModelIsNamedAfterTheCarsModel)
{
    struct SNameCase { const char* model; const char* body; };
    const SNameCase cases[] = {
        {"buggy.bdae", "buggy_body.bdae"},
        {"cars/buggy.bdae", "cars/buggy_body.bdae"},
        {"cars.v2/buggy", "cars.v2/buggy_body.bdae"},  // a dot in a folder is no extension
        {"buggy.lod.bdae", "buggy.lod_body.bdae"},     // only the last extension goes
        {"", ""},                                      // no model, no body
    };
    for (const SNameCase& c : cases)
        EXPECT_EQ(c.body, CCarPhysicsComponent::BodyModelName(c.model)) << c.model;
}

namespace {

// A car whose object has a node and names `model`; the scene builder answers only
// "buggy_body.bdae" (an empty node) and notes every name asked for.
struct SCarBodyWorld
{
    explicit SCarBodyWorld(const char* model)
    {
        previous = SetObjectSceneBuilder([this](const char* file) -> vantry::scene::ISceneNode* {
            asked.push_back(file);
            return std::string(file) == "buggy_body.bdae" ? new vantry::scene::CEmptySceneNode(-1) : nullptr;
        });
        meshRecord.m_fileName = model;
        root = new vantry::scene::CEmptySceneNode(-1);
        object.m_position = vector3df(0.0f, 0.0f, 10.0f);
        object.SetSceneNode(root);
        object.m_meshRecord = &meshRecord;
        record = MakeCarRecord();
        car = new CCarPhysicsComponent(&object);
        object.AddComponent(car);
        car->LoadFromRecord(&record);
        car->Init();
    }
    ~SCarBodyWorld()
    {
        object.SetSceneNode(nullptr);
        object.m_meshRecord = nullptr;
        root->drop();
        SetObjectSceneBuilder(previous);
    }

    ObjectSceneBuilder previous;
    std::vector<std::string> asked;
    SCarWorld world;
    CComponentMesh meshRecord;
    CComponentCarPhysics record;
    CGameObject object{4242};
    vantry::scene::ISceneNode* root = nullptr;
    CCarPhysicsComponent* car = nullptr;
};

} // namespace

TEST(CarBody, TheBodyHangsUnderTheCarsNodeOnceAndShowsWithTheCar)
{
    SCarBodyWorld w("buggy.bdae");
    vantry::scene::ISceneNode* body = w.car->GetBodyNode();
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(w.root, body->getParent());
    EXPECT_EQ(4242, body->getID());
    EXPECT_TRUE(body->isVisible());
    w.car->ShowBody(false);
    EXPECT_FALSE(body->isVisible());
    w.car->ShowBody(true);
    EXPECT_TRUE(body->isVisible());

    // A second Init (a respawn) keeps the body it has.
    w.car->Init();
    EXPECT_EQ(body, w.car->GetBodyNode());
    EXPECT_EQ(1u, w.root->getChildren().size());
    EXPECT_EQ(std::vector<std::string>{"buggy_body.bdae"}, w.asked);

    // Driving: the body stays at the node's origin but for the suspension's lift.
    w.car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
    w.car->SetCurrentThrottle(100.0f);
    for (int f = 0; f < 20; ++f)
        w.car->Update(33);
    EXPECT_EQ(0.0f, body->getPosition().X);
    EXPECT_EQ(0.0f, body->getPosition().Y);
    EXPECT_FLOAT_EQ(w.car->m_bodyOffset + w.car->m_bodyHeightOffset, body->getPosition().Z);
}

TEST(CarBody, AMissingBodyFileOrNoModelLeavesTheCarWithoutABody)
{
    for (const char* model : {"truck.bdae", ""}) {
        SCarBodyWorld w(model);
        EXPECT_EQ(nullptr, w.car->GetBodyNode()) << model;
        EXPECT_TRUE(w.root->getChildren().empty()) << model;
        w.car->ShowBody(false);  // nothing to hide: no crash
        w.car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
        w.car->SetCurrentThrottle(100.0f);
        for (int f = 0; f < 20; ++f)
            w.car->Update(33);
        EXPECT_GT(w.car->m_CurrentSpeed, 1.0f) << model;
    }
}

// The car mode's camera: entering the car switches the game camera to the camera of the car's
// model (its up then follows the car, its near plane 5 cm of the level away) and the player
// rides at it; leaving
// gives the game camera its camera back. A car model without a camera keeps the game camera and
// the player rides at the car.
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

// An AI car without a waypoint path chases the player across its zone's navigation mesh: on a
// written L-shaped mesh the line goes round the inner corner instead of cutting across it, the
// car drives it into the other arm, and a zone without a mesh, a target at the car or a target
// the mesh cannot lead to fall back as the car's planning says (straight line, arrived).
namespace {

// An L of two arms on z = 0: along +x (x 0..6000, y 0..2000) and along +y (x 4000..6000,
// y 0..6000). Its inner corner is (4000, 2000).
navfile::SNavMesh ChaseLMesh()
{
    navfile::SNavMesh mesh;
    mesh.objectId = 59;
    mesh.vertices = {vector3df(0, 0, 0),       vector3df(4000, 0, 0),    vector3df(6000, 0, 0),
                     vector3df(0, 2000, 0),    vector3df(4000, 2000, 0), vector3df(6000, 2000, 0),
                     vector3df(4000, 6000, 0), vector3df(6000, 6000, 0)};
    mesh.cells = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {4, 5, 7}, {4, 7, 6}};
    navfile::BuildNavMesh(mesh);
    return mesh;
}

const vector3df kChaseCorner(4000.0f, 2000.0f, 0.0f);

// The car at (500, 1000) in the L's zone (with the mesh, or a zone without one), facing +x,
// with its AI; the player, 180 high, at `target` in the same zone.
struct SChase
{
    explicit SChase(bool withMesh, const vector3df& target = vector3df(5000.0f, 5500.0f, 0.0f))
    {
        CLevel& level = world.world.level;
        zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(7));
        if (withMesh) {
            const std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(ChaseLMesh());
            CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
            EXPECT_TRUE(level.LoadNavMeshRecord(&stream, zone));
        }
        car = world.AddCar(MakeCarRecord(), 500.0f, 1000.0f, -90.0f);
        object = world.carObjects[0].get();
        object->SetZone(zone);
        ai = new CCarAIComponent(object);
        object->AddComponent(ai);
        player.SetZone(zone);
        player.SetPosition(target);
        player.m_bodyHeight = 180.0f;  // a body of a level in centimetres, as the mesh is
        level.SetPlayer(&player);
    }
    ~SChase()
    {
        world.world.level.SetPlayer(nullptr);
        player.SetZone(nullptr);
        object->SetZone(nullptr);
    }
    // Physics-frame points of the line back in the world.
    vector3df LinePoint(int i) const { return VehicleFrame::ToWorld(ai->GetNavLine()[static_cast<std::size_t>(i)]); }

    SCarWorld world;
    CGameObject player{1};
    CZone* zone = nullptr;
    CCarPhysicsComponent* car = nullptr;
    CGameObject* object = nullptr;
    CCarAIComponent* ai = nullptr;
};

float HorizontalDistance(const vector3df& a, const vector3df& b)
{
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

} // namespace

TEST(CarChase, TheLineToThePlayerGoesRoundTheMeshsInnerCorner)
{
    SChase c(true);
    c.ai->StartDriveToPositionUsingNavMesh(c.player.GetPosition(), c.zone);
    EXPECT_FALSE(c.ai->m_arrived);
    EXPECT_FALSE(c.ai->m_stopped);
    const int n = static_cast<int>(c.ai->GetNavLine().size());
    ASSERT_GE(n, 3);
    EXPECT_LT(HorizontalDistance(c.LinePoint(0), c.object->GetPosition()), 1.0f);
    EXPECT_LT(HorizontalDistance(c.LinePoint(n - 1), c.player.GetPosition()), 1.0f);
    // A point at the corner, and no leg that leaves the L (every leg's midpoint lies in an arm).
    bool corner = false;
    for (int i = 0; i < n; ++i) {
        corner = corner || HorizontalDistance(c.LinePoint(i), kChaseCorner) < 150.0f;
        if (i + 1 < n) {
            const vector3df mid = (c.LinePoint(i) + c.LinePoint(i + 1)) * 0.5f;
            EXPECT_TRUE(mid.Y <= 2000.0f || mid.X >= 4000.0f) << "leg " << i;
        }
    }
    EXPECT_TRUE(corner);
    // The turn at the corner slows the car there.
    EXPECT_LT(c.ai->GetPointSpeeds()[0], 500);
    EXPECT_EQ(1, c.ai->m_currentPoint);
}

TEST(CarChase, WithoutAMeshOrAWayThePlanFallsBack)
{
    {
        SChase c(false);  // no mesh in the zone: straight at the player
        c.ai->StartDriveToPositionUsingNavMesh(c.player.GetPosition(), c.zone);
        ASSERT_EQ(2u, c.ai->GetNavLine().size());
        EXPECT_LT(HorizontalDistance(c.LinePoint(1), c.player.GetPosition()), 1.0f);
        EXPECT_FALSE(c.ai->m_arrived);
    }
    {
        SChase c(true, vector3df(500.5f, 1000.5f, 10.0f));  // within 1 of the car on every axis
        c.ai->StartDriveToPositionUsingNavMesh(c.player.GetPosition(), c.zone);
        EXPECT_TRUE(c.ai->m_arrived);
        EXPECT_TRUE(c.ai->GetNavLine().empty());
    }
    {
        SChase c(true);  // the target in no zone: no path, the car has arrived and brakes
        c.ai->StartDriveToPositionUsingNavMesh(c.player.GetPosition(), nullptr);
        EXPECT_TRUE(c.ai->m_arrived);
    }
}

TEST(CarChase, TheCarDrivesRoundTheCornerIntoThePlayersArm)
{
    SChase c(true);
    c.ai->m_state = 1;  // already noticed the player
    c.car->Update(50);  // grounds the car
    bool inTheOtherArm = false;
    bool cutTheCorner = false;
    for (int frame = 0; frame < 600 && !inTheOtherArm; ++frame) {
        c.ai->Update(50);
        c.car->Update(50);
        const vector3df p = c.object->GetPosition();
        inTheOtherArm = p.Y > 3000.0f && p.X > 3500.0f;
        // Far from the corner on the inside of the L: what a straight chase would cross.
        cutTheCorner = cutTheCorner || (p.X < 3000.0f && p.Y > 2500.0f);
    }
    EXPECT_TRUE(inTheOtherArm) << c.object->GetPosition().X << ", " << c.object->GetPosition().Y;
    EXPECT_FALSE(cutTheCorner);
}

TEST(CarChase, ACarWithoutAPathStartsWhenItsAwarenessNoticesThePlayer)
{
    // The car hears within `hearing` units; the player 200 units ahead of it, or far off.
    struct SCase { float hearing; bool starts; };
    static const SCase cases[] = {{1000.0f, true}, {100.0f, false}};
    for (const SCase& c : cases) {
        SChase chase(true, vector3df(700.0f, 1000.0f, 0.0f));
        chase.zone->m_activeCount = 1;  // a zone that sleeps perceives nothing
        CComponentAwareness record;
        record.m_hearingDistance = c.hearing;
        auto* awareness = new CAwarenessComponent(chase.object);
        awareness->SetTemplate(&record);
        chase.object->AddComponent(awareness);
        awareness->Load(nullptr);
        awareness->Init();
        chase.ai->Init();  // the awareness tracks the player
        EXPECT_EQ(&chase.player, awareness->GetTrackedTarget());
        for (int frame = 0; frame < 3; ++frame) {
            awareness->Update(50);
            chase.ai->Update(50);
        }
        EXPECT_EQ(c.starts ? 1 : 0, chase.ai->m_state) << c.hearing;
        EXPECT_EQ(c.starts, awareness->IsAlerted()) << c.hearing;
    }
}

// The crew of an armed AI car: activating the car takes a mounted gun and a gunner from the
// level's pools, hangs the gun on the car, keeps the gunner out of the player's aim and tells
// it by the gun's id to man the gun; the crew follows the car's enabling, dies with it (its
// wreck shown), and goes back to the pools when the car is deactivated. An unarmed car takes
// nobody.
namespace {

constexpr int kCrewGunTemplate = 910;
constexpr int kCrewGunnerTemplate = 911;

// Records the script events that reach its object.
class SCrewScriptRecorder : public IComponent
{
public:
    explicit SCrewScriptRecorder(CGameObject* owner) : IComponent(99, owner) {}
    void OnEvent(int type, const void* data) override
    {
        events.push_back(type);
        IComponent::OnEvent(type, data);
    }
    void OnScriptEvent(const IC_Event_Script_Event& e) override
    {
        names.push_back(e.name);
        numbers.push_back(e.values.empty() ? -1 : e.values[0].number);
    }
    std::vector<std::string> names;
    std::vector<int> numbers;
    std::vector<int> events;
};

// The level's pools hold one gun (910) and one gunner (911, targetable, 50 health).
struct SCrewPools
{
    // With `ready` the two pools are asked for and filled at once; without, they wait for
    // whoever asks (and the level's fill).
    explicit SCrewPools(CLevel& level, bool ready = true)
    {
        auto health = std::make_shared<CComponentHealth>();
        health->m_maxHealth = 50.0f;
        auto targetable = std::make_shared<CComponentTargetable>();
        targetable->m_targetable = true;
        bytes = golfile::WriteLibrary({{kCrewGunTemplate, "crew gun", {}, {{0, true, nullptr}}},
                                       {kCrewGunnerTemplate, "gunner", {},
                                        {{0, true, nullptr}, {CHealthComponent::TYPE, true, health},
                                         {CCarAIComponent::CAR_CREW_TARGETABLE_TYPE, true, targetable}}}});
        manager = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        record.m_pools = {{kCrewGunTemplate, -1, 1, 0}, {kCrewGunnerTemplate, -1, 1, 0}};
        level.Create(&record, manager.get());
        if (!ready)
            return;
        level.RequestElementById(kCrewGunTemplate);
        level.RequestElementById(kCrewGunnerTemplate);
        level.InitPools(0, level.GetPoolsCount());
        // The gunner hears script events through a recorder.
        CGameObject* gunner = level.GetElementById(kCrewGunnerTemplate);
        if (gunner != nullptr) {
            recorder = new SCrewScriptRecorder(gunner);
            gunner->AddComponent(recorder);
            gunner->AddListener(recorder);
            gunner->ReqInvalidate();
        }
    }
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> manager;
    CComponentLevelPool record;
    SCrewScriptRecorder* recorder = nullptr;
};

// A car with its AI at (300, 200, 0), armed or not.
struct SCrewCar
{
    explicit SCrewCar(bool armed, bool poolsReady = true) : pools(world.world.level, poolsReady)
    {
        car = world.AddCar(MakeCarRecord(), 300.0f, 200.0f);
        object = world.carObjects[0].get();
        aiRecord.m_gunTemplate = kCrewGunTemplate;
        aiRecord.m_gunnerTemplate = kCrewGunnerTemplate;
        ai = new CCarAIComponent(object);
        ai->SetTemplate(&aiRecord);
        object->AddComponent(ai);
        object->AddListener(ai);
        ai->Load(nullptr);
        CComponentCarAI_Config config;
        config.m_armed = armed;
        ai->LoadConfig(&config);
        ai->Init();
    }
    SCarWorld world;
    SCrewPools pools;
    CComponentCarAI aiRecord;
    CCarPhysicsComponent* car = nullptr;
    CGameObject* object = nullptr;
    CCarAIComponent* ai = nullptr;
};

} // namespace

TEST(CarCrew, AnArmedCarTakesItsCrewFromThePoolsAndHandsItBack)
{
    SCrewCar c(true);
    ASSERT_NE(nullptr, c.pools.recorder);
    EXPECT_EQ(CCarAIComponent::CAR_CREW_TEAM, c.object->m_team);
    c.ai->OnObjActivate();
    CGameObject* gun = c.ai->GetMachineGun();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gun);
    ASSERT_NE(nullptr, gunner);
    EXPECT_EQ(c.object, gun->m_parentObject);
    EXPECT_EQ(c.object->GetPosition(), gunner->GetPosition());
    EXPECT_EQ(c.object->GetPosition(), gun->GetPosition());
    IComponent* targetable = gunner->GetComponent(CCarAIComponent::CAR_CREW_TARGETABLE_TYPE);
    ASSERT_NE(nullptr, targetable);
    EXPECT_FALSE(targetable->IsEnabled());
    // The gunner is told to man the gun, by the gun's id.
    ASSERT_EQ(1u, c.pools.recorder->names.size());
    EXPECT_EQ("use_machinegun_from_car", c.pools.recorder->names[0]);
    EXPECT_EQ(gun->GetID(), c.pools.recorder->numbers[0]);
    // A second activation takes nobody more.
    c.ai->OnObjActivate();
    EXPECT_EQ(gun, c.ai->GetMachineGun());
    EXPECT_EQ(1u, c.pools.recorder->names.size());

    // The crew follows the car's enabling.
    const unsigned char off = 0, on = 1;
    c.ai->OnEvent(24, &off);
    EXPECT_FALSE(gun->IsEnabled());
    EXPECT_FALSE(gunner->IsEnabled());
    c.ai->OnEvent(24, &on);
    EXPECT_TRUE(gun->IsEnabled());
    EXPECT_TRUE(gunner->IsEnabled());

    // Back to the pools: the next car could take them again.
    c.ai->OnObjDeactivate();
    EXPECT_EQ(nullptr, c.ai->GetMachineGun());
    EXPECT_EQ(nullptr, c.ai->GetGunner());
    CLevel& level = c.world.world.level;
    EXPECT_EQ(gun, level.GetElementById(kCrewGunTemplate));
    EXPECT_EQ(gunner, level.GetElementById(kCrewGunnerTemplate));
}

TEST(CarCrew, TheGunnerDiesWithItsCar)
{
    SCrewCar c(true);
    c.ai->OnObjActivate();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gunner);
    ASSERT_GT(gunner->GetHealth(), 0.0f);
    // The gunner's death is heard by its dead listeners (a pooled gunner without a death
    // animation goes back to its pool at once, whole again).
    auto* health = dynamic_cast<CHealthComponent*>(gunner->GetComponent(CHealthComponent::TYPE));
    ASSERT_NE(nullptr, health);
    health->AddDeadListener(c.pools.recorder);
    c.pools.recorder->events.clear();
    c.ai->OnEvent(12, nullptr);
    EXPECT_TRUE(c.ai->m_stopped);
    EXPECT_NE(c.pools.recorder->events.end(),
              std::find(c.pools.recorder->events.begin(), c.pools.recorder->events.end(), CHealthComponent::EVENT_DEAD));
}

// A gunner shot dead while its death still plays: the car it rides stops where it is.
TEST(CarCrew, ACarWhoseGunnerIsDeadStops)
{
    SCrewCar c(true);
    c.ai->OnObjActivate();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gunner);
    c.object->Update(50);
    EXPECT_FALSE(c.ai->m_stopped);
    gunner->SetHealth(0.0f);
    ASSERT_TRUE(gunner->IsDead());
    c.object->Update(50);
    EXPECT_TRUE(c.ai->m_stopped);
    EXPECT_TRUE(c.ai->m_arrived);
}

// A car shot to pieces (its health runs out): the car's AI hears its death from the health
// component, stops, hides wheels and body, and its gunner dies with it.
TEST(CarCrew, ACarShotToPiecesStopsAndTakesItsGunnerWithIt)
{
    SCrewCar c(true);
    auto* health = new CHealthComponent(c.object);
    c.object->AddComponent(health);
    health->SetMaxHealth(100.0f);
    health->SetHealth(100.0f);
    c.ai->Init();  // as the level starts the car
    c.ai->OnObjActivate();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gunner);
    auto* gunnerHealth = dynamic_cast<CHealthComponent*>(gunner->GetComponent(CHealthComponent::TYPE));
    ASSERT_NE(nullptr, gunnerHealth);
    gunnerHealth->AddDeadListener(c.pools.recorder);
    c.pools.recorder->events.clear();
    CDamage shot;
    shot.m_amount = 150.0f;
    shot.m_type = DAMAGE_SHOT;
    c.object->ReceiveDamage(shot, false);
    ASSERT_TRUE(c.object->IsDead());
    EXPECT_TRUE(c.ai->m_stopped);
    EXPECT_TRUE(c.ai->m_arrived);
    EXPECT_NE(c.pools.recorder->events.end(),
              std::find(c.pools.recorder->events.begin(), c.pools.recorder->events.end(), CHealthComponent::EVENT_DEAD))
        << "the gunner died with its car";
}

// The level fills at its start only the pools its objects ask for (others are built, with a
// hitch, when first taken from): an armed car asks for its crew when it loads.
TEST(CarCrew, AnArmedCarAsksThePoolsForItsCrewWhenItLoads)
{
    SCrewCar c(true, false);
    CLevel& level = c.world.world.level;
    level.InitPools(0, level.GetPoolsCount());
    for (int id : {kCrewGunTemplate, kCrewGunnerTemplate}) {
        const CGmObjPool* pool = level.GetPoolForTemplateID(id);
        ASSERT_NE(nullptr, pool) << id;
        EXPECT_EQ(1u, pool->Capacity()) << id;
    }
    c.ai->OnObjActivate();
    EXPECT_NE(nullptr, c.ai->GetMachineGun());
    EXPECT_NE(nullptr, c.ai->GetGunner());
}

TEST(CarCrew, AnUnarmedCarTakesNobody)
{
    SCrewCar c(false);
    EXPECT_NE(CCarAIComponent::CAR_CREW_TEAM, c.object->m_team);
    c.ai->OnObjActivate();
    EXPECT_EQ(nullptr, c.ai->GetMachineGun());
    EXPECT_EQ(nullptr, c.ai->GetGunner());
    EXPECT_TRUE(c.pools.recorder->names.empty());
}

TEST(CarCrew, TheCrewAnswersToItsFixedIdsWhileItRidesAndToItsPoolIdsAfter)
{
    SCrewCar c(true);
    CLevel& level = c.world.world.level;
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(5));
    zone->RegisterActive();  // the car activates in a zone the player keeps active
    c.object->SetZone(zone);
    // The recorder sits on the pool's one gunner: its id before the car takes it.
    const int gunnerPoolId = c.pools.recorder->GetOwner()->GetID();
    ASSERT_NE(8888888, gunnerPoolId);

    c.ai->OnObjActivate();
    CGameObject* gun = c.ai->GetMachineGun();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gun);
    ASSERT_EQ(c.pools.recorder->GetOwner(), gunner);
    EXPECT_EQ(7777777, gun->GetID());
    EXPECT_EQ(8888888, gunner->GetID());
    // The gunner's event names the gun by the id it rides under, and a search of the level's
    // rooms by that id (what the gunner and the scripts do) finds the gun and the gunner.
    ASSERT_EQ(1u, c.pools.recorder->numbers.size());
    EXPECT_EQ(7777777, c.pools.recorder->numbers[0]);
    EXPECT_EQ(gun, level.FindObjectInRooms(c.pools.recorder->numbers[0]));
    EXPECT_EQ(gunner, level.FindObjectInRooms(8888888));

    c.ai->OnObjDeactivate();
    EXPECT_NE(7777777, gun->GetID());
    EXPECT_EQ(gunnerPoolId, gunner->GetID());
    EXPECT_EQ(nullptr, level.FindObjectInRooms(7777777));
    EXPECT_EQ(nullptr, level.FindObjectInRooms(8888888));
    for (CGameObject* crew : {gun, gunner})
        crew->SetZone(nullptr);
    c.object->SetZone(nullptr);
    zone->UnregisterActive();
}

// An armed car that a script turns on in a room the player does not see holds that room awake,
// and drives on through the doorway into the next room, unseen too. The room it enters wakes and
// the one it leaves goes to sleep, each at its own update: the car is never put to sleep on the
// way, so it keeps its gun and its gunner (a car put to sleep hands them back to the pools).
TEST(CarCrew, AnArmedCarDrivingIntoAnUnseenRoomKeepsItsCrew)
{
    SCrewCar c(true);
    CZonesManager& zones = *c.world.world.level.GetZonesManager();
    CZone* from = zones.AddZone(std::make_unique<CZone>(5));
    CZone* to = zones.AddZone(std::make_unique<CZone>(6));
    // The doorway: the plane y = 400, from x 0 to 600 and from z -100 to 300; the car stands at
    // (300, 200) and drives along +y.
    auto door = std::make_unique<CZonePortal>(1);
    const vector3df corners[4] = {{600, 400, 300}, {0, 400, 300}, {0, 400, -100}, {600, 400, -100}};
    for (int i = 0; i < 4; ++i)
        door->m_corners[i] = corners[i];
    door->m_normal = vector3df(0, 1, 0);
    door->m_distance = 400.0f;
    door->m_zoneA = from;
    door->m_zoneB = to;
    from->AddPortal(door.get());
    to->AddPortal(door.get());
    zones.AddPortal(std::move(door));
    c.object->SetZone(from);
    zones.Update(50);
    c.object->Enable(false);
    c.object->Enable(true);  // the script turns the car on
    zones.Update(50);
    CGameObject* gun = c.ai->GetMachineGun();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gun);
    ASSERT_NE(nullptr, gunner);

    c.car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
    c.car->SetCurrentThrottle(100.0f);
    for (int frame = 0; frame < 200 && c.object->GetZone() != to; ++frame)
        zones.Update(50);
    ASSERT_EQ(to, c.object->GetZone());
    zones.Update(50);
    EXPECT_EQ(0, from->m_activeCount);
    EXPECT_EQ(1, to->m_activeCount);
    EXPECT_TRUE(c.object->IsActive());
    EXPECT_EQ(gun, c.ai->GetMachineGun());
    EXPECT_EQ(gunner, c.ai->GetGunner());
    EXPECT_EQ(7777777, gun->GetID()) << "still riding";
    EXPECT_EQ(8888888, gunner->GetID());

    c.object->KeepCrtZoneActive(false);
    for (CGameObject* o : {gun, gunner, c.object})
        o->SetZone(nullptr);
    zones.UpdateAddRemoveLists();
}

// The two drivers of a car: the player's car mode (pedal ramps, the self-centring steering
// wheel, backing up after a stop) and the car AI (target speeds along a line, waypoint chains,
// one degree of steering per update, the end of a path, its checkpoint).
namespace {

constexpr float HalfPi = 1.5707964f;

// The player object with its on-foot and car modes, driving `car`.
struct SPlayerInCar
{
    CGameObject player{1};
    PlayerComponent* onFoot = nullptr;
    CPlayerCarComponent* mode = nullptr;

    explicit SPlayerInCar(CGameObject* carObject)
    {
        onFoot = new PlayerComponent(&player);
        player.AddComponent(onFoot);
        mode = new CPlayerCarComponent(&player);
        player.AddComponent(mode);
        mode->Init();
        EXPECT_FALSE(mode->IsEnabled());
        mode->SetCar(carObject);
        onFoot->Enable(false);
        mode->Enable(true);
    }
};

std::vector<std::unique_ptr<CWayPointObject>> Chain(const std::vector<vector3df>& worldPoints)
{
    std::vector<std::unique_ptr<CWayPointObject>> chain;
    for (std::size_t i = 0; i < worldPoints.size(); ++i) {
        chain.push_back(std::make_unique<CWayPointObject>(nullptr));
        chain.back()->m_id = 500 + static_cast<int>(i);
        chain.back()->m_position[0] = worldPoints[i].X;
        chain.back()->m_position[1] = worldPoints[i].Y;
        chain.back()->m_position[2] = worldPoints[i].Z;
        if (i > 0)
            chain[i - 1]->m_next = chain[i].get();
    }
    return chain;
}

} // namespace

TEST(CarPlayerMode, PedalsRampPerFrame)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    SPlayerInCar p(world.carObjects[0].get());
    p.mode->SetMoveInput(0.0f, 1.0f);
    int frames = 0;
    while (car->m_throttle < 100.0f && frames < 100) {
        p.mode->Update(33);
        ++frames;
    }
    EXPECT_EQ(21, frames);  // 4.95 per 33-ms frame
    EXPECT_EQ(CCarPhysicsComponent::INPUT_ACCEL, car->m_inputBits);
    p.mode->SetMoveInput(0.0f, 0.0f);
    p.mode->Update(33);
    EXPECT_FLOAT_EQ(100.0f - 9.9f, car->m_throttle);  // released: twice as fast
    EXPECT_EQ(0, car->m_inputBits);
    p.mode->SetMoveInput(0.0f, -1.0f);
    p.mode->Update(33);
    EXPECT_FLOAT_EQ(14.85f, car->m_brake);
    EXPECT_EQ(CCarPhysicsComponent::INPUT_BRAKE, car->m_inputBits);
}

TEST(CarPlayerMode, SteeringWheelTurnsAndReturnsToTheCentre)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    SPlayerInCar p(world.carObjects[0].get());
    const float m = car->m_maxSteeringAngle;
    p.mode->SetMoveInput(1.0f, 0.0f);  // right
    p.mode->Update(33);
    EXPECT_NEAR(HalfPi + m * 6.0f / 110.0f, car->m_steeringWheel, 1e-6f);
    EXPECT_GT(car->m_steeringAngle, 0.0f);
    EXPECT_EQ(CCarPhysicsComponent::INPUT_RIGHT, car->m_inputBits);
    int frames = 1;
    while (car->m_steeringWheel < HalfPi + m - 1e-6f && frames < 50) {
        p.mode->Update(33);
        ++frames;
    }
    EXPECT_EQ(19, frames);  // full lock from the centre
    // Left while right of the centre: back to the centre first, then one step left.
    p.mode->SetMoveInput(-1.0f, 0.0f);
    p.mode->Update(33);
    EXPECT_NEAR(HalfPi - m * 6.0f / 110.0f, car->m_steeringWheel, 1e-6f);
    EXPECT_LT(car->m_steeringAngle, 0.0f);
    // No input: halfway back each frame, snapping within 0.0785 of the centre.
    p.mode->SetMoveInput(0.0f, 0.0f);
    car->m_steeringWheel = HalfPi + 0.4f;
    p.mode->Update(33);
    EXPECT_NEAR(HalfPi + 0.2f, car->m_steeringWheel, 1e-5f);
    car->m_steeringWheel = HalfPi + 0.15f;
    p.mode->Update(33);
    EXPECT_EQ(HalfPi, car->m_steeringWheel);
    EXPECT_EQ(0.0f, car->m_steeringAngle);
}

TEST(CarPlayerMode, HeldOnTheBrakeAtAStopTheBackPedalReverses)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    SPlayerInCar p(world.carObjects[0].get());
    car->Update(50);
    p.mode->SetMoveInput(0.0f, -1.0f);
    for (int i = 0; i < 10; ++i) {
        p.mode->Update(50);
        car->Update(50);
    }
    ASSERT_TRUE(car->m_stuck);
    const float throttle = car->m_throttle, brake = car->m_brake;
    p.mode->Update(50);
    EXPECT_EQ(CCarPhysicsComponent::INPUT_REVERSE | CCarPhysicsComponent::INPUT_ACCEL, car->m_inputBits);
    EXPECT_FLOAT_EQ(std::min(100.0f, brake + 22.5f), car->m_throttle);
    EXPECT_FLOAT_EQ(std::max(0.0f, throttle - 15.0f), car->m_brake);
    car->Update(50);
    EXPECT_EQ(0, car->m_gear);  // reverse gear

    // A car driven by someone else ignores the player's steering and reverse.
    car->SetCarControlType(1);
    car->m_steeringWheel = HalfPi;
    car->SetSteeringAngle(0.0f);
    p.mode->SetMoveInput(1.0f, -1.0f);
    p.mode->Update(50);
    EXPECT_EQ(0.0f, car->m_steeringAngle);
    EXPECT_EQ(0, car->m_inputBits & CCarPhysicsComponent::INPUT_REVERSE);
}

TEST(CarPlayerMode, ADeadPlayerLeavesTheCar)
{
    SCarWorld world;
    world.AddCar(MakeCarRecord());
    SPlayerInCar p(world.carObjects[0].get());
    p.player.SetDead(true);
    p.mode->Update(33);
    EXPECT_FALSE(p.mode->IsEnabled());
    EXPECT_TRUE(p.onFoot->IsEnabled());
}

TEST(CarAI, TargetSpeedsFollowTheTurns)
{
    const vector3df c = GetATAN2AngleComponents(vector2df(1, 0), vector2df(0, 1));
    EXPECT_NEAR(1.5707964f, c.X, 1e-6f);
    EXPECT_EQ(-1.0f, GetATAN2AngleComponents(vector2df(1, 0), vector2df(-1, 0)).X);

    SCarWorld world;
    world.AddCar(MakeCarRecord());
    CCarAIComponent ai(world.carObjects[0].get());
    struct SCase
    {
        const char* what;
        std::vector<vector3df> points;  // world
        std::vector<int> speeds;
    };
    const SCase cases[] = {
        {"two points", {vector3df(0, 0, 0), vector3df(0, 1000, 0)}, {500, 500}},
        {"a square", {vector3df(0, 0, 0), vector3df(0, 1000, 0), vector3df(1000, 1000, 0), vector3df(1000, 0, 0)},
         {250, 250, 250, 250}},
        // About 174 degrees, then about 96, then a right angle.
        {"a hairpin", {vector3df(0, 0, 0), vector3df(0, 1000, 0), vector3df(100, 0, 0)}, {50, 234, 250}},
    };
    for (const SCase& k : cases) {
        auto chain = Chain(k.points);
        ai.InitNavLineFromWayPoints(chain[0].get());
        EXPECT_EQ(k.speeds, ai.GetPointSpeeds()) << k.what;
        EXPECT_EQ(1, ai.m_currentPoint) << k.what;
    }
}

TEST(CarAI, ALoopingWaypointChainIsCutAtItsFirstRepeat)
{
    SCarWorld world;
    world.AddCar(MakeCarRecord());
    CCarAIComponent ai(world.carObjects[0].get());
    auto chain = Chain({vector3df(0, 0, 0), vector3df(0, 1000, 0), vector3df(1000, 1000, 0)});
    chain[2]->m_next = chain[0].get();  // back to the start
    ai.InitNavLineFromWayPoints(chain[0].get());
    EXPECT_EQ(3u, ai.GetNavLine().size());
    chain[2]->m_next = chain[1].get();  // back into the middle
    ai.InitNavLineFromWayPoints(chain[0].get());
    EXPECT_EQ(3u, ai.GetNavLine().size());
    chain[0]->m_next = chain[0].get();  // onto itself
    ai.InitNavLineFromWayPoints(chain[0].get());
    EXPECT_EQ(1u, ai.GetNavLine().size());
}

TEST(CarAI, DrivesAWaypointPathToItsEndOneDegreeOfSteeringAtATime)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    auto* ai = new CCarAIComponent(world.carObjects[0].get());
    world.carObjects[0]->AddComponent(ai);
    auto chain = Chain({vector3df(0, 0, 0), vector3df(300, 3000, 0), vector3df(300, 6000, 0)});
    ai->m_waypointPath = chain[0].get();
    ai->InitNavLineFromWayPoints(chain[0].get());
    car->Update(50);
    float previous = ai->m_steering;
    int frames = 0;
    bool sawLastPoint = false;
    while (!ai->m_stopped && frames < 1200) {
        ai->Update(50);
        car->Update(50);
        EXPECT_LE(std::fabs(ai->m_steering - previous), 0.017453292f + 1e-6f) << frames;
        previous = ai->m_steering;
        sawLastPoint = sawLastPoint || ai->m_currentPoint == 2;
        ++frames;
    }
    EXPECT_TRUE(ai->m_stopped);
    EXPECT_TRUE(ai->m_arrived);
    EXPECT_TRUE(sawLastPoint);
    EXPECT_EQ(0, ai->m_currentPoint);
    EXPECT_GT(world.carObjects[0]->GetPosition().Y, 5000.0f);
    // Stopped: it brakes and steers straight.
    ai->Update(50);
    EXPECT_EQ(CCarPhysicsComponent::INPUT_BRAKE, car->m_inputBits);
    EXPECT_EQ(0.0f, car->m_steeringAngle);
}

TEST(CarAI, CheckpointKeepsPointStopAndScriptSettings)
{
    SCarWorld world;
    world.AddCar(MakeCarRecord());
    CCarAIComponent ai(world.carObjects[0].get());
    auto chain = Chain({vector3df(0, 0, 0), vector3df(0, 1000, 0), vector3df(1000, 1000, 0)});
    ai.InitNavLineFromWayPoints(chain[0].get());
    ai.m_currentPoint = 2;
    ai.StopCar();
    ai.SetCarSpeed(80.0f);
    ai.SetCarAcceleration(0.5f);
    ai.SetCarBrakeSpeed(2.0f);
    CMemoryStream out(8);
    ai.SaveSave(&out);
    EXPECT_EQ(4 + 4 + 1 + 12, out.m_size);

    CCarAIComponent loaded(world.carObjects[0].get());
    loaded.InitNavLineFromWayPoints(chain[0].get());
    CMemoryStream in(out.m_buffer, static_cast<unsigned int>(out.m_size), false);
    loaded.SaveLoad(&in);
    EXPECT_EQ(2, loaded.m_currentPoint);
    EXPECT_TRUE(loaded.m_stopped);
    EXPECT_EQ(80.0f, loaded.m_speedLimit);
    EXPECT_EQ(0.5f, loaded.m_accelFactor);
    EXPECT_EQ(2.0f, loaded.m_brakeFactor);

    CCarAIComponent shortBlock(world.carObjects[0].get());
    CMemoryStream cut(out.m_buffer, static_cast<unsigned int>(out.m_size - 1), false);
    shortBlock.SaveLoad(&cut);
    EXPECT_FALSE(shortBlock.m_stopped);
    EXPECT_EQ(-1.0f, shortBlock.m_speedLimit);
}

// A car meeting the level: off a ledge (air flags, landing) and along a wall (the slide, the
// spin away from it, never through it); the suspension's kicks.
namespace {

// The fixture's floor ends at world y = 1000; 300 units below lies a second floor.
void AddLowerFloor(SCarWorld& world)
{
    navfile::SCollisionRecord lower;
    lower.AddQuad(vector3df(-5000, 1000, -300), vector3df(5000, 1000, -300), vector3df(5000, 90000, -300),
                  vector3df(-5000, 90000, -300), vector3df(0, 0, 1));
    world.world.Add(lower, 2);
}

} // namespace

TEST(CarGround, OffALedgeTheAxlesFlyAndLand)
{
    SCarWorld world(1000.0f);
    AddLowerFloor(world);
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord(), 0.0f, 600.0f);
    car->Update(50);
    car->SetStartingSpeed(15.0f);
    bool frontFlew = false, bothFlew = false, landed = false;
    float previousDrop = 0.0f;
    bool dropGrew = true;
    for (int i = 0; i < 60 && !landed; ++i) {
        const float before = car->m_physicPosition.Y;
        car->UpdatePhysics(50, true);
        const float drop = before - car->m_physicPosition.Y;
        frontFlew = frontFlew || (car->m_stateFlags & CCarPhysicsComponent::FLAG_FRONT_AIR);
        if ((car->m_stateFlags & CCarPhysicsComponent::FLAG_FRONT_AIR) &&
            (car->m_stateFlags & CCarPhysicsComponent::FLAG_REAR_AIR)) {
            bothFlew = true;
            dropGrew = dropGrew && drop >= previousDrop;
            previousDrop = drop;
        }
        landed = (car->m_stateFlags & CCarPhysicsComponent::FLAG_LANDED) != 0;
    }
    for (int i = 0; i < 20; ++i)
        car->UpdatePhysics(50, true);  // the rear axle comes down too
    EXPECT_TRUE(frontFlew);
    EXPECT_TRUE(bothFlew);
    EXPECT_TRUE(dropGrew);
    EXPECT_TRUE(landed);
    EXPECT_GT(car->m_lastFlightTime, 0);
    EXPECT_EQ(0u, car->m_stateFlags & (CCarPhysicsComponent::FLAG_FRONT_AIR | CCarPhysicsComponent::FLAG_REAR_AIR));
    EXPECT_NEAR(-300.0f, car->m_physicPosition.Y, 1.0f);
}

TEST(CarGround, AGlancingWallTurnsTheCarAwayAndHoldsItOut)
{
    SCarWorld world;
    navfile::SCollisionRecord wall;
    wall.AddQuad(vector3df(400, -5000, -100), vector3df(400, 5000, -100), vector3df(400, 5000, 300),
                 vector3df(400, -5000, 300), vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    world.world.Add(wall, 3);
    // Heading toward +x by 20 degrees off the wall's line.
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord(), 0.0f, 0.0f, -20.0f);
    car->Update(50);
    const float heading = car->GetHeading();
    car->SetStartingSpeed(10.0f);
    bool hit = false;
    float maxX = -1e9f;
    for (int i = 0; i < 40; ++i) {
        car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
        car->SetCurrentThrottle(50.0f);
        car->Update(50);
        hit = hit || car->m_wallSpin != 0.0f;
        maxX = std::max(maxX, car->m_collisionBody.m_contactPoints[0].X);
    }
    EXPECT_TRUE(hit);
    EXPECT_LE(maxX, 400.0f + 1.0f);
    EXPECT_LT(car->GetHeading(), heading);  // turned back toward the wall's line
}

TEST(CarGround, HardBrakingKicksTheFrontDownAndTheRearUp)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    car->Update(50);
    car->m_inputBits = CCarPhysicsComponent::INPUT_BRAKE;
    car->m_Fr.Z = -3.0f;  // last step's rear forward force per mass: x = -6
    for (auto& w : car->m_wheels)
        w.springSpeed = 0.0f;
    car->m_frameMs = 50;
    car->UpdateSuspension();
    // k = clamp(-6 / 0.2) = -1: 0.1 k on the rear springs' speed, -0.1 k on the front's.
    EXPECT_FLOAT_EQ(-0.1f, car->m_wheels[2].springSpeed);
    EXPECT_FLOAT_EQ(-0.1f, car->m_wheels[3].springSpeed);
    EXPECT_FLOAT_EQ(0.1f, car->m_wheels[0].springSpeed);
    EXPECT_FLOAT_EQ(0.1f, car->m_wheels[1].springSpeed);
    // A mild deceleration with the brake held kicks only on a change of 0.2 from the last step.
    for (auto& w : car->m_wheels)
        w.springSpeed = 0.0f;
    car->m_Fr.Z = -0.05f;
    car->m_kickMemory = 0.0f;
    car->UpdateSuspension();
    EXPECT_EQ(0.0f, car->m_wheels[2].springSpeed);
}

TEST(CarGround, SteeringLeanAtHalfLockAndHalfTheReference)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    car->Update(50);
    for (auto& w : car->m_wheels) {
        w.onGround = false;  // no spring step: only the kicks show
        w.springSpeed = 0.0f;
    }
    car->m_CurrentSpeed = 100.0f;  // half the reference of 200
    car->SetSteeringAngle(0.5f * car->GetMaxSteeringAngle());
    car->m_Fr.Z = 0.0f;
    car->m_kickMemory = 0.0f;
    car->UpdateSuspension();
    EXPECT_NEAR(0.125f, car->m_wheels[0].springSpeed, 1e-6f);
    EXPECT_NEAR(0.125f, car->m_wheels[2].springSpeed, 1e-6f);
    EXPECT_EQ(0.0f, car->m_wheels[1].springSpeed);
    vantry::core::quaternion q;
    car->GetBankTiltRotation(q, false, false);
    EXPECT_EQ(vantry::core::quaternion(), q);
}

TEST(CarGround, ASlideIsCaughtBySteeringIntoIt)
{
    struct SCase
    {
        const char* what;
        float steering;
        float yawAfter;
        bool slipCleared;
    };
    const SCase cases[] = {
        {"steered into the slide", 0.1f, 0.0f, true},
        {"wheel straight: the spin dies away", 0.0f, 1.0f * (1.0f - 0.75f * 0.05f), false},
    };
    for (const SCase& c : cases) {
        SCarWorld world;
        CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
        car->Update(50);
        // Sliding sideways at 10 m/s while rolling on at 20 m/s: rear slip atan(0.5) > 0.25.
        car->m_localVelocity.set(10.0f, 0.0f, 20.0f);
        car->m_CurrentSpeed = 72.0f;
        car->m_frontWheelSpeed = car->m_rearWheelSpeed = car->m_wheelSpeed = 20.0f;
        car->m_yawRate = 1.0f;
        car->SetSteeringAngle(c.steering);
        car->UpdatePhysics(50, true);
        EXPECT_NEAR(c.yawAfter, car->m_yawRate, 1e-5f) << c.what;
        EXPECT_EQ(c.slipCleared, car->m_rearSlip == 0.0f) << c.what;
    }
}

TEST(CarGround, AZeroStepMovesNothing)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    car->Update(50);
    car->SetStartingSpeed(20.0f);
    const vector3df before = car->m_physicPosition;
    car->UpdatePhysics(0, true);
    EXPECT_EQ(before, car->m_physicPosition);
    EXPECT_FLOAT_EQ(20.0f, car->m_localVelocity.Z);
}

// A far search (a car put on the ground) that meets no floor leaves the probes at their height;
// a near search that meets none still reports the drop below them (the car falls); over a floor
// both find it.
TEST(CarGround, AFarSearchOverNoFloorKeepsTheProbesHeight)
{
    struct SCase
    {
        const char* what;
        float worldY;  // the car's place; the floor ends at world y = 1000
        bool far;
        float expectedY;  // every probe's height after the search (physics y)
    };
    const SCase cases[] = {
        {"far, over the floor", 0.0f, true, 0.0f},
        {"near, over the floor", 0.0f, false, 0.0f},
        {"far, past the floor's end", 5000.0f, true, 10.0f},
        {"near, past the floor's end", 5000.0f, false, 10.0f - 10000.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SCarWorld world(1000.0f);
        CCarPhysicsComponent* car = world.AddCar(MakeCarRecord(), 0.0f, c.worldY);
        CCollidable& body = car->m_collisionBody;
        car->m_physicPosition.Y = 10.0f;
        body.m_position = car->m_physicPosition;
        body.m_flags |= CCollidable::DIRTY_BOX | CCollidable::DIRTY_CONTACTS;
        for (vector3df& p : body.m_floorPoints)
            p.Y = 10.0f;
        const bool found = world.Manager().TestFloorWithContactPoints(body, true, c.far, false);
        EXPECT_EQ(c.worldY == 0.0f, found);
        for (const vector3df& p : body.m_floorPoints)
            EXPECT_NEAR(c.expectedY, p.Y, 0.01f);
    }
}

// A moving car against the player on foot: the player standing in the car's capsule is pushed
// out of it, and from the record's damage speed up also hurt by (base + (speed - damage speed)
// x rate) per second of contact. A parked or creeping car does nothing; a player in another
// mode is left alone.
namespace {

// A car body 200 wide (capsule radius 100) and 400 long along the node's y, its middle at the
// player's height.
class SCarHitBoxNode : public vantry::scene::CEmptySceneNode
{
public:
    SCarHitBoxNode() : CEmptySceneNode(-1) {}
    const aabbox3df& getBoundingBox() const override { return m_hitBox; }
    aabbox3df m_hitBox{-100.0f, -200.0f, -75.0f, 100.0f, 200.0f, 75.0f};
};

// The walled room with a car at (500, 400) whose record hurts from 30 km/h: 10 hit points per
// second at 30 km/h, one more per km/h above. The player stands 120 to the car's right.
struct SCarHitRoom : SModeRoom
{
    SCarHitRoom()
    {
        CCollisionManagerCar::DestroyInstance();
        CCollisionManagerCar::GetOrCreateInstance()->SetCollisionWorld(&world.World());
        record = MakeCarRecord();
        carObject = std::make_unique<CGameObject>(900);
        carObject->m_position = vector3df(500.0f, 400.0f, 0.0f);
        car = new CCarPhysicsComponent(carObject.get());
        carObject->AddComponent(car);
        node = new SCarHitBoxNode();
        node->setPosition(carObject->m_position);
        node->updateAbsolutePosition(false);
        carObject->SetSceneNode(node);
        car->LoadFromRecord(&record);
        car->Init();
        player.SetPosition(vector3df(620.0f, 400.0f, 0.0f));
    }
    ~SCarHitRoom()
    {
        carObject->SetSceneNode(nullptr);
        node->drop();
        carObject.reset();
        CCollisionManagerCar::DestroyInstance();
    }
    float Gap() const { return player.GetPosition().X - 500.0f; }

    CComponentCarPhysics record;
    std::unique_ptr<CGameObject> carObject;
    CCarPhysicsComponent* car = nullptr;
    SCarHitBoxNode* node = nullptr;
};

} // namespace

TEST(CarHitsPlayer, TheDamageGrowsWithTheSpeedAboveTheRecordsThreshold)
{
    SCarHitRoom room;
    struct SHitCase { float speed; int ms; float damage; };
    const SHitCase cases[] = {
        {0.0f, 50, 0.0f},          // parked
        {29.99f, 50, 0.0f},        // just below the damage speed
        {30.0f, 50, 0.5f},         // the base only: 10 per second for 50 ms
        {30.0f, 1000, 10.0f},
        {50.0f, 50, 1.5f},         // (10 + 20 x 1) x 0.05
        {130.0f, 33, 3.63f},       // (10 + 100) x 0.033
        {50.0f, 0, 0.0f},          // no time, no damage
    };
    for (const SHitCase& c : cases)
        EXPECT_NEAR(c.damage, room.car->PlayerHitDamage(c.speed, c.ms), 1e-4f) << c.speed << " km/h, " << c.ms << " ms";
}

TEST(CarHitsPlayer, AMovingCarPushesThePlayerAsideAndHurtsItFromTheDamageSpeedOn)
{
    struct SContactCase { float speed; bool pushed; float healthAfter; };
    const SContactCase cases[] = {
        {0.0f, false, 100.0f},     // a parked car does nothing
        {0.0005f, false, 100.0f},  // creeping: below the 0.001 km/h the contact needs
        {1.0f, true, 100.0f},      // pushed, not hurt
        {30.0f, true, 99.5f},      // at the damage speed: 10 per second for 50 ms
        {80.0f, true, 97.0f},      // (10 + 50) x 0.05
    };
    for (const SContactCase& c : cases) {
        SCarHitRoom room;
        room.car->m_CurrentSpeed = c.speed;
        room.car->UpdatePlayerCollision(kModeFrameMs);
        if (c.pushed)
            EXPECT_GE(room.Gap(), 100.0f + 30.0f) << c.speed << " km/h";  // out of the capsule
        else
            EXPECT_FLOAT_EQ(120.0f, room.Gap()) << c.speed << " km/h";
        EXPECT_NEAR(c.healthAfter, room.player.GetHealth(), 1e-4f) << c.speed << " km/h";
    }
}

TEST(CarHitsPlayer, APlayerOutOfReachOrNotOnFootIsLeftAlone)
{
    {
        SCarHitRoom room;
        room.player.SetPosition(vector3df(700.0f, 400.0f, 0.0f));  // 200 away: no contact
        room.car->m_CurrentSpeed = 80.0f;
        room.car->UpdatePlayerCollision(kModeFrameMs);
        EXPECT_FLOAT_EQ(200.0f, room.Gap());
        EXPECT_FLOAT_EQ(100.0f, room.player.GetHealth());
    }
    {
        SCarHitRoom room;
        room.pc->Enable(false);  // riding something: the car cannot reach the player on foot
        room.car->m_CurrentSpeed = 80.0f;
        room.car->UpdatePlayerCollision(kModeFrameMs);
        EXPECT_FLOAT_EQ(120.0f, room.Gap());
        EXPECT_FLOAT_EQ(100.0f, room.player.GetHealth());
    }
}

// The car in a level in centimetres and in a level in metres (its player a body of metres): the
// physics is the same in both, and the level sees its moves, its probes and its walls in its own
// unit, so a car at full throttle covers what its speed says, steers round as tightly, and
// driven into a wall stops against it on the floor.
namespace {

constexpr int FrameMs = 33;

// The two levels: the player's body height and the level units in a metre.
struct SLevelUnit
{
    const char* what;
    float bodyHeight;
    float metre;
};
const SLevelUnit kLevelUnits[] = {{"a level in centimetres", 180.0f, 100.0f}, {"a level in metres", 1.8f, 1.0f}};

// A car world whose level's player is a body of the given height.
struct SUnitCarWorld
{
    explicit SUnitCarWorld(const SLevelUnit& unit)
    {
        player.m_bodyHeight = unit.bodyHeight;
        world.world.level.SetPlayer(&player);
    }
    ~SUnitCarWorld() { world.world.level.SetPlayer(nullptr); }

    // A solid block across the car's way: its near face at world y = `nearY`, `depth` metres
    // deep and 4 m high, its sides walls and its top a floor (a car's floor probes could stand
    // on it).
    void AddBlock(float nearY, float metre, float depth)
    {
        const float e = 50.0f * metre, farY = nearY + depth * metre, top = 4.0f * metre;
        navfile::SCollisionRecord block;
        const std::int8_t wall = CCollisionManagerCar::WALL_TAG;
        // The far face first: the car meets the faces in the world's order, not the nearest
        // first.
        block.AddQuad(vector3df(-e, farY, 0), vector3df(e, farY, 0), vector3df(e, farY, top),
                      vector3df(-e, farY, top), vector3df(0, 1, 0), wall);
        block.AddQuad(vector3df(-e, nearY, 0), vector3df(e, nearY, 0), vector3df(e, nearY, top),
                      vector3df(-e, nearY, top), vector3df(0, -1, 0), wall);
        block.AddQuad(vector3df(-e, nearY, top), vector3df(e, nearY, top), vector3df(e, farY, top),
                      vector3df(-e, farY, top), vector3df(0, 0, 1));
        world.world.Add(block, 3);
    }

    // `frames` frames at full throttle with the steering at `steering` (radians).
    void Drive(CCarPhysicsComponent& car, int frames, float steering = 0.0f)
    {
        for (int i = 0; i < frames; ++i) {
            car.m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
            car.SetCurrentThrottle(100.0f);
            car.SetSteeringAngle(steering);
            car.Update(FrameMs);
        }
    }

    SCarWorld world;
    CGameObject player{1};
};

float Heading(const CCarPhysicsComponent& car)
{
    return car.GetHeading();
}

} // namespace

// Full throttle from a standstill for two seconds: the same speeds in both levels, and the
// last second's travel in level units is what the speed says (m/s times the level's metre).
TEST(CarLevelUnit, AtFullThrottleTheCarCoversWhatItsSpeedSays)
{
    float speeds[2] = {0.0f, 0.0f};
    for (int u = 0; u < 2; ++u) {
        const SLevelUnit& unit = kLevelUnits[u];
        SCOPED_TRACE(unit.what);
        SUnitCarWorld w(unit);
        CCarPhysicsComponent* car = w.world.AddCar(MakeCarRecord());
        car->Update(FrameMs);  // grounds the car
        w.Drive(*car, 30);
        const vector3df from = car->GetOwner()->GetPosition();
        const float speedFrom = car->m_CurrentSpeed;
        w.Drive(*car, 30);
        const float travelled = car->GetOwner()->GetPosition().getDistanceFrom(from);
        const float meanMetresASecond = (speedFrom + car->m_CurrentSpeed) / 2.0f / 3.6f;
        const float seconds = 30.0f * FrameMs / 1000.0f;
        EXPECT_GT(car->m_CurrentSpeed, 30.0f) << "km/h";
        EXPECT_NEAR(meanMetresASecond * seconds * unit.metre, travelled, 0.1f * travelled);
        EXPECT_NEAR(0.0f, car->GetOwner()->GetPosition().Z, 0.05f * unit.metre) << "off the floor";
        speeds[u] = car->m_CurrentSpeed;
    }
    EXPECT_NEAR(speeds[0], speeds[1], 0.01f * speeds[0]);
}

// Up to speed, then a second at a fifth of a radian of steering: the car turns by the same
// angle in both levels, on a circle of the same radius in metres (its travel over its turn),
// as tight as a car's.
TEST(CarLevelUnit, SteeringTurnsTheCarOnTheSameCircleInBothLevels)
{
    float turns[2] = {0.0f, 0.0f};
    float radii[2] = {0.0f, 0.0f};
    for (int u = 0; u < 2; ++u) {
        const SLevelUnit& unit = kLevelUnits[u];
        SCOPED_TRACE(unit.what);
        SUnitCarWorld w(unit);
        CCarPhysicsComponent* car = w.world.AddCar(MakeCarRecord());
        car->Update(FrameMs);
        w.Drive(*car, 30);
        const float before = Heading(*car);
        float travelled = 0.0f;
        for (int i = 0; i < 30; ++i) {
            const vector3df from = car->GetOwner()->GetPosition();
            w.Drive(*car, 1, 0.2f);
            travelled += car->GetOwner()->GetPosition().getDistanceFrom(from);
        }
        float turn = Heading(*car) - before;
        if (turn > 3.14159265f)
            turn -= 6.2831853f;
        if (turn < -3.14159265f)
            turn += 6.2831853f;
        EXPECT_GT(std::fabs(turn), 0.5f) << "radians: the car barely turned";
        turns[u] = turn;
        radii[u] = travelled / unit.metre / std::fabs(turn);
        EXPECT_LT(radii[u], 30.0f) << "metres: the car's circle is far too wide";
    }
    EXPECT_NEAR(turns[0], turns[1], 0.05f * std::fabs(turns[0]));
    EXPECT_NEAR(radii[0], radii[1], 0.05f * radii[0]);
}

// Driven at a 4 m wall 20 m ahead, a block a metre deep or a wall 20 cm thin (whose far face
// the car's nose reaches within one step): the car stops against its near face, its front never
// past it, and stays on the floor (its probes never stand it on the wall's top).
TEST(CarLevelUnit, DrivenIntoAWallTheCarStopsAgainstItOnTheFloor)
{
    for (const SLevelUnit& unit : kLevelUnits) {
        for (const float depth : {1.0f, 0.2f}) {
            SCOPED_TRACE(unit.what);
            SCOPED_TRACE(depth);
            SUnitCarWorld w(unit);
            const float wallY = 20.0f * unit.metre;
            w.AddBlock(wallY, unit.metre, depth);
            CCarPhysicsComponent* car = w.world.AddCar(MakeCarRecord());
            car->Update(FrameMs);
            float highest = -1e9f;
            float furthest = -1e9f;
            float fastest = 0.0f;
            for (int i = 0; i < 150; ++i) {
                w.Drive(*car, 1);
                const vector3df p = car->GetOwner()->GetPosition();
                highest = std::max(highest, p.Z);
                furthest = std::max(furthest, p.Y);
                fastest = std::max(fastest, car->m_CurrentSpeed);
            }
            EXPECT_GT(fastest, 40.0f) << "km/h: the car met the wall at a crawl";
            EXPECT_LT(highest, 0.1f * unit.metre) << "the car climbed onto the wall";
            EXPECT_LT(furthest, wallY) << "the car's centre passed the wall";
            const float front = car->GetOwner()->GetPosition().Y + car->m_frontExtent;
            EXPECT_LT(front, wallY + 0.1f * unit.metre) << "the car's front is through the wall";
            EXPECT_GT(front, wallY - 0.5f * unit.metre) << "the car stopped short of the wall";
        }
    }
}

// Vehicle against vehicle: the swept interval test, the two-rectangle separating-axis test on
// the worked cases, and the full response between two cars of given masses; the pair pass and
// the vehicle list.
namespace {

CCollisionBodyCar Rect(const vector3df& centre, float halfA, float halfB)
{
    CCollisionBodyCar b;
    b.SetBox(centre, vector3df(1, 0, 0), vector3df(0, 0, 1), halfA, halfB);
    return b;
}

} // namespace

TEST(CarPair, SweptIntervalSaysWhichWayAndHowFar)
{
    struct SCase
    {
        float a0, a1, b0, b1, c0, c1;
        float result;
        float depth;
    };
    const SCase cases[] = {
        {-3, 3, 2, 8, 2, 8, -9.0f, 1.0f},   // B overlaps A's top by 1: sent up (negative) by 1 + 8
        {-3, 3, -8, -2, -8, -2, 9.0f, 1.0f}, // overlaps A's bottom by 1
        {-3, 3, 4, 10, 4, 10, 0.0f, -1.0f},  // misses
        {-3, 3, 4, 10, -1, 5, -12.0f, 4.0f}, // clear now, but swept from a depth of 4
    };
    for (const SCase& c : cases) {
        float depth = -1.0f;
        EXPECT_FLOAT_EQ(c.result, SweptSegmentOverlap(c.a0, c.a1, c.b0, c.b1, c.c0, c.c1, depth)) << c.b0;
        EXPECT_FLOAT_EQ(c.depth, depth) << c.b0;
    }
}

TEST(CarPair, EqualMassesAtRestSplitTheSeparation)
{
    const CCollisionBodyCar b1 = Rect(vector3df(0, 0, 0), 3, 1);
    const CCollisionBodyCar b2 = Rect(vector3df(5, 0, 0), 3, 1);
    vector3df push1, push2, contact, normal;
    int side1 = 0, side2 = 0;
    ASSERT_TRUE(CCollisionManagerCar::CollideBodies(b1, vector3df(), 0.5f, b2, vector3df(), 0.5f, push1, push2,
                                                    contact, side1, side2, normal));
    EXPECT_FLOAT_EQ(-4.5f, push1.X);  // away from body 2
    EXPECT_FLOAT_EQ(4.5f, push2.X);   // away from body 1
    EXPECT_EQ(0x10, side1);
    EXPECT_EQ(0x20 | 0x40, side2);
    EXPECT_EQ(vector3df(-1, 0, 0), normal);
    // Spheres that do not touch never reach the rectangles.
    EXPECT_FALSE(CCollisionManagerCar::TestCollideBodies(b1, Rect(vector3df(50, 0, 0), 3, 1), vector3df(), vector3df(),
                                                         0.5f, 0.5f));
    EXPECT_TRUE(CCollisionManagerCar::TestSpheres(vector3df(), 1.0f, vector3df(2, 0, 0), 1.0f));  // touching
}

TEST(CarPair, TheHeavierCarTakesThreeQuartersOfTheSeparation)
{
    SCarWorld world;
    CComponentCarPhysics heavy = MakeCarRecord();
    heavy.m_mass = 3000;
    CComponentCarPhysics light = MakeCarRecord();
    light.m_mass = 1000;
    CCarPhysicsComponent* a = world.AddCar(heavy, 0.0f, 0.0f);
    CCarPhysicsComponent* b = world.AddCar(light, 150.0f, 0.0f);  // side by side, overlapping 30
    const vector3df a0 = a->m_physicPosition, b0 = b->m_physicPosition;
    ASSERT_TRUE(world.Manager().CollideCars(*a, *b));
    const float da = (a->m_physicPosition - a0).getLength();
    const float db = (b->m_physicPosition - b0).getLength();
    EXPECT_NEAR(0.75f, da / (da + db), 1e-5f);
    EXPECT_NEAR(38.0f, da + db, 1e-3f);  // overlap 30 plus the margin of 8
    EXPECT_LT(a->m_physicPosition.X, a0.X);
    EXPECT_GT(b->m_physicPosition.X, b0.X);
    EXPECT_NE(0u, a->m_collisionFlags & 0xF0);  // its side of the contact
    EXPECT_NE(0u, b->m_collisionFlags & 0xF0);
}

TEST(CarPair, PairPassRemembersContactsForTwoSeconds)
{
    SCarWorld world;
    CCarPhysicsComponent* a = world.AddCar(MakeCarRecord(), 0.0f, 0.0f);
    CCarPhysicsComponent* b = world.AddCar(MakeCarRecord(), 150.0f, 0.0f);
    a->m_frameMs = b->m_frameMs = 500;
    world.Manager().Update(500);
    EXPECT_TRUE(a->IsInCollidedCars(b));
    EXPECT_TRUE(b->IsInCollidedCars(a));
    EXPECT_EQ(b, a->m_lastCarTouched);
    // Apart now: the memory ages 500 ms per pass and goes at the pass after it reached 2000.
    b->SetPhysicPosition(vector3df(100000, 0, 0));
    for (int pass = 0; pass < 3; ++pass)
        world.Manager().Update(500);
    EXPECT_EQ(2000, a->GetCollidedCarTime(b));
    world.Manager().Update(500);
    EXPECT_FALSE(a->IsInCollidedCars(b));
}

TEST(CarPair, DisabledCarsMeetNobodyButKeepTheirUpkeep)
{
    SCarWorld world;
    CCarPhysicsComponent* a = world.AddCar(MakeCarRecord(), 0.0f, 0.0f);
    CCarPhysicsComponent* b = world.AddCar(MakeCarRecord(), 150.0f, 0.0f);
    b->Enable(false);
    b->m_collisionFlags = 0x1000 | 0x8;
    world.Manager().Update(33);
    EXPECT_FALSE(a->IsInCollidedCars(b));
    EXPECT_EQ(0u, b->m_collisionFlags);  // ManageCollisions ran
}

TEST(CarPair, ADestroyedCarLeavesTheVehicleList)
{
    SCarWorld world;
    CCarPhysicsComponent* a = world.AddCar(MakeCarRecord(), 0.0f, 0.0f);
    CCarPhysicsComponent* b = world.AddCar(MakeCarRecord(), 150.0f, 0.0f);
    world.Manager().Update(33);
    ASSERT_TRUE(a->IsInCollidedCars(b));
    ASSERT_EQ(2u, world.Manager().GetCars().size());
    world.carObjects[1].reset();  // b goes with its object
    EXPECT_EQ(1u, world.Manager().GetCars().size());
    EXPECT_FALSE(a->IsInCollidedCars(b));
    world.Manager().Update(33);  // no freed car reached
    // The level's pre-initialisation empties the list; the car registers again on Init.
    world.Manager().Init();
    EXPECT_TRUE(world.Manager().GetCars().empty());
    a->Init();
    EXPECT_EQ(1u, world.Manager().GetCars().size());
}

// The rigid body a car carries: angle wrapping, the fading force and torque, the one-step
// force, and its 60-byte checkpoint.
namespace {

struct SWrapCase
{
    float in;
    float stored;
};

const SWrapCase WrapCases[] = {
    {0.0f, 0.0f},
    {PhysicObject::TWO_PI, 0.0f},
    {-0.1f, PhysicObject::TWO_PI - 0.1f},
    {13.0f, 13.0f - PhysicObject::TWO_PI - PhysicObject::TWO_PI},
    {1.0f, 1.0f},
};

} // namespace

TEST(RigidBody, WrapsEveryAngleIntoOneTurn)
{
    for (const SWrapCase& c : WrapCases) {
        PhysicObject body;
        body.SetPhysicRotation(vector3df(c.in, c.in, c.in));
        EXPECT_FLOAT_EQ(c.stored, body.m_rotation.X) << c.in;
        EXPECT_FLOAT_EQ(c.stored, body.m_rotation.Y) << c.in;
        EXPECT_FLOAT_EQ(c.stored, body.m_collisionBody.m_rotation.Z) << c.in;
        EXPECT_TRUE(body.m_collisionBody.m_flags & CCollidable::DIRTY_ROTATED);
    }
}

TEST(RigidBody, AnglesFromBadDataNeverHang)
{
    PhysicObject body;
    body.SetPhysicRotation(vector3df(1e30f, NAN, -INFINITY));
    EXPECT_GE(body.m_rotation.X, 0.0f);
    EXPECT_LT(body.m_rotation.X, PhysicObject::TWO_PI);
    EXPECT_EQ(0.0f, body.m_rotation.Y);
    EXPECT_EQ(0.0f, body.m_rotation.Z);
}

TEST(RigidBody, TheMatrixIgnoresTheZAngle)
{
    PhysicObject withZ, withoutZ;
    withZ.SetPhysicRotation(vector3df(0.3f, 1.1f, 2.0f));
    withoutZ.SetPhysicRotation(vector3df(0.3f, 1.1f, 0.0f));
    EXPECT_FLOAT_EQ(2.0f, withZ.m_rotation.Z);
    EXPECT_FLOAT_EQ(2.0f, withZ.m_collisionBody.m_rotation.Z);
    const vector3df v(1.0f, 2.0f, 3.0f);
    const vector3df a = withZ.GetLocalVec(v), b = withoutZ.GetLocalVec(v);
    EXPECT_FLOAT_EQ(b.X, a.X);
    EXPECT_FLOAT_EQ(b.Y, a.Y);
    EXPECT_FLOAT_EQ(b.Z, a.Z);
    // A quarter turn about y takes forward (0, 0, 1) to (1, 0, 0).
    PhysicObject turned;
    turned.SetPhysicRotation(vector3df(0.0f, 1.5707964f, 0.0f));
    const vector3df f = turned.GetLocalVec(vector3df(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(1.0f, f.X, 1e-6f);
    EXPECT_NEAR(0.0f, f.Z, 1e-6f);
}

TEST(RigidBody, TorqueTurnsPerThirtyThreeMsFrameAndFades)
{
    PhysicObject body;
    body.SetPhysicsTimeFactor(33);
    EXPECT_NEAR(1.0f, body.m_timeFactor, 1e-6f);
    body.m_torque.set(0.0f, 0.1f, 0.05f);
    body.UpdatePhysics();
    EXPECT_NEAR(0.1f, body.m_rotation.Y, 1e-6f);
    EXPECT_FLOAT_EQ(0.1f * (1.0f - 0.5f * 0.033f), body.m_torque.Y);
    EXPECT_EQ(0.0f, body.m_torque.Z);  // below 0.05729578 after the fade
}

TEST(RigidBody, StepForceActsOnceAndForceFades)
{
    PhysicObject body;
    body.SetPhysicsTimeFactor(1000);
    body.m_stepForce.set(10.0f, 0.0f, 0.0f);
    body.m_force.set(0.0f, 0.0f, 100.0f);
    body.m_velocity.set(0.0f, 0.009f, 0.0f);
    body.UpdatePhysics();
    EXPECT_FLOAT_EQ(10.0f, body.m_physicPosition.X);
    EXPECT_FLOAT_EQ(100.0f, body.m_physicPosition.Z);
    EXPECT_EQ(vector3df(), body.m_stepForce);
    EXPECT_FLOAT_EQ(60.0f, body.m_force.Z);
    body.UpdatePhysics();
    EXPECT_FLOAT_EQ(10.0f, body.m_physicPosition.X);  // the step force is gone
    EXPECT_FLOAT_EQ(160.0f, body.m_physicPosition.Z); // the force keeps acting
    EXPECT_EQ(body.m_physicPosition, body.m_collisionBody.m_position);
    EXPECT_FLOAT_EQ(60.0f, body.m_collisionBody.m_displacement.Z);

    PhysicObject small;
    small.SetPhysicsTimeFactor(33);
    small.m_force.set(0.009f, 0.0f, 0.0f);
    small.UpdatePhysics();
    EXPECT_EQ(0.0f, small.m_force.X);
}

TEST(RigidBody, ResetsAndAZeroStep)
{
    PhysicObject body;
    body.m_torque.set(1.0f, 1.0f, 1.0f);
    body.ResetTorque(false);
    EXPECT_EQ(vector3df(1.0f, 1.0f, 1.0f), body.m_torque);
    body.ResetTorque(true);
    EXPECT_EQ(vector3df(), body.m_torque);

    body.SetPhysicPosition(vector3df(5.0f, 6.0f, 7.0f));
    body.m_velocity.set(100.0f, 100.0f, 100.0f);
    body.m_torque.set(1.0f, 1.0f, 1.0f);
    body.SetPhysicsTimeFactor(0);
    body.UpdatePhysics();
    EXPECT_EQ(vector3df(5.0f, 6.0f, 7.0f), body.m_physicPosition);
    EXPECT_EQ(vector3df(), body.m_rotation);
}

TEST(RigidBody, CheckpointIsSixtyBytesAndAShortBlockRestoresNothing)
{
    PhysicObject body;
    body.m_velocity.set(1, 2, 3);
    body.m_force.set(4, 5, 6);
    body.m_torque.set(0.1f, 0.2f, 0.3f);
    body.m_stepForce.set(7, 8, 9);
    body.SetPhysicRotation(vector3df(0.5f, 1.5f, 2.5f));
    CMemoryStream out(16);
    body.SaveSave(&out);
    ASSERT_EQ(60, out.m_size);
    // Big-endian floats: velocity.x = 1.0 is 3F 80 00 00.
    EXPECT_EQ(0x3F, out.m_buffer[0]);
    EXPECT_EQ(0x80, out.m_buffer[1]);

    PhysicObject loaded;
    CMemoryStream in(out.m_buffer, 60, false);
    loaded.SaveLoad(&in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(body.m_velocity, loaded.m_velocity);
    EXPECT_EQ(body.m_force, loaded.m_force);
    EXPECT_EQ(body.m_torque, loaded.m_torque);
    EXPECT_EQ(body.m_stepForce, loaded.m_stepForce);
    EXPECT_EQ(body.m_rotation, loaded.m_collisionBody.m_rotation);
    EXPECT_FLOAT_EQ(body.GetLocalVec(vector3df(0, 0, 1)).X, loaded.GetLocalVec(vector3df(0, 0, 1)).X);

    PhysicObject untouched;
    CMemoryStream shortBlock(out.m_buffer, 59, false);
    untouched.SaveLoad(&shortBlock);
    EXPECT_TRUE(shortBlock.HasError());
    EXPECT_EQ(vector3df(), untouched.m_velocity);
    EXPECT_EQ(vector3df(), untouched.m_rotation);
}

// A car drawn on the OpenGL ES driver: its model (four wheels named as the car finds them) and
// its body model (a body and a cabin, named after the model) are written by our model-file
// writer, the player drives it through the car mode's input events (forward and right held) on
// a flat floor, and a camera behind it takes the picture. Pixel probes find the body, the cabin
// and a rear wheel where the car drove to, the floor and the sky; a second run gives the same
// pixels and the same car, bit for bit.
// OV_VEHICLE_PICTURE=<file.png> keeps the picture (docs/images/vehicle.png).
namespace {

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
