// The car: which records it accepts, the tables it derives, the driving inputs and the physics
// step on a flat floor (grounding, standing, driving, the stuck timer, the top-gear cap),
// and its checkpoint.
#include "engine/scene/CEmptySceneNode.h"
#include "tests/game/player/CarTestSupport.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <climits>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using vantry::core::vector3df;

namespace {

constexpr float Degree = 3.14159265f / 180.0f;

// Writes the record the way a level stores it, by running its own field list through a writer, so
// the test does not repeat the layout. The bytes are copied out before the stream goes away.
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
    // Ratio 0 is reverse, so two ratios are the least a car can drive with. A zero ratio cannot be
    // accepted because the shift points divide by the ratios.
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
        // The refusal is about the values and not the reading: Load returns false, yet the stream
        // has no error, so whatever follows the record in a level can still be read.
        EXPECT_FALSE(stream.HasError()) << c.what;
        if (!c.usable) {
            // A refused car must stand being started and updated all the same. Two updates are
            // made because the first one would only ground a working car, and only the second
            // could move it. Init must not create the car collision manager either.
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
    // ReInit is enough for looking up torque, as the short curve below shows. The shift points
    // checked at the end also need InitPhysics.
    car->ReInit();
    car->InitPhysics();
    struct SCase
    {
        int rpm;
        float newtonMetres;
    };
    // One lb ft is about 1.356 newton metres and the table holds whole numbers: 150 gives 203.4,
    // expected as 203, and 165 gives 223.7, expected as 223. The first case lies so near the
    // smallest int that subtracting more than 62 from it would overflow.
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
    // The third point lies at 3000 rpm: 300 lb ft is 406.7, expected as 406. One table step of 100
    // rpm further there is no torque left.
    EXPECT_FLOAT_EQ(406.0f, shortCurve->LookUpTorque(3000));
    EXPECT_FLOAT_EQ(0.0f, shortCurve->LookUpTorque(3100));

    // Shift points, one per gear but the last: from the upshift rpm scaled by the next ratio.
    ASSERT_EQ(5u, car->m_downshift.size());
    EXPECT_EQ(static_cast<int>(6000.0f * 3.5f / 3.2f - 1000.0f), car->m_downshift[0]);  // 5562
    EXPECT_EQ(static_cast<int>(6000.0f * 2.2f / 3.5f - 1000.0f), car->m_downshift[1]);  // 2771
    // The quick shift point keeps a margin of 50 rpm instead of 1000, which gives 3721 instead of
    // 2771.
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
    // Gear 11 is the last ratio, and the eleven shift points end at index 10, so using the gear
    // itself as the index would read past the end. The last pair of ratios gives 6000 * 0.9 / 1.1
    // - 1000 = 3909 rpm, and 1000 rpm is well under it.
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
    // The limits lie on a straight line from the car's own maximum at 10 km/h to 5 degrees at 320
    // km/h, flat outside that range and blind to the sign of the speed. At 165 km/h, halfway, 30
    // degrees becomes 30 - 25 / 2 = 17.5. A car whose maximum is below 5 degrees gains angle
    // instead: 3 becomes 4.
    const SCase cases[] = {
        {5.0f, 30.0f, 30.0f}, {165.0f, 30.0f, 17.5f}, {-165.0f, 30.0f, 17.5f}, {320.0f, 30.0f, 5.0f},
        {400.0f, 30.0f, 5.0f}, {165.0f, 3.0f, 4.0f},
    };
    for (const SCase& c : cases) {
        car->m_maxSteeringAngle = c.maxDegrees * Degree;
        car->m_CurrentSpeed = c.kmh;
        EXPECT_NEAR(c.limitDegrees * Degree, car->GetMaxSteeringAngle(), 1e-6f) << c.kmh << " " << c.maxDegrees;
    }
    // Throttle and brake are held within 0 to 100, whatever the caller passes.
    car->SetCurrentThrottle(150.0f);
    EXPECT_EQ(100.0f, car->m_throttle);
    car->SetCurrentThrottle(-3.0f);
    EXPECT_EQ(0.0f, car->m_throttle);
    car->SetCurrentBrake(101.0f);
    EXPECT_EQ(100.0f, car->m_brake);

    car->SetStartingSpeed(0.0f);
    EXPECT_EQ(1, car->m_gear);
    EXPECT_EQ(0, car->m_rpm);
    // The argument is in metres per second and m_CurrentSpeed in km/h, so 30 becomes 108. The gear
    // chosen is the lowest one that keeps the engine within 6000 rpm.
    car->SetStartingSpeed(30.0f);  // first and second gear would pass 6000 rpm
    EXPECT_EQ(3, car->m_gear);
    EXPECT_FLOAT_EQ(108.0f, car->m_CurrentSpeed);
}

TEST(CarDriving, TheFirstFrameOnlyGroundsTheCar)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord(), 300.0f, 200.0f);
    CGameObject* object = world.carObjects[0].get();
    // Full throttle is given before the first update to show that this frame ignores it. It only
    // measures the ground and the wheels' contact, and the object stays 10 above the floor, where
    // AddCar put it, until the second update.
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
    // 9 * 50 + 49 = 499 ms, one short of the limit, and the next millisecond reaches it, so 500
    // itself already counts. The grounding frame adds nothing to this time.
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
    // The highest gear is kept along the way, so the check does not depend on which gear the car
    // happens to be in on the last frame.
    int highest = car->m_gear;
    // 160 frames of 50 ms are eight seconds of driving.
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
    // Starts at 216 km/h, so that the 100 steps below are enough to reach the cap.
    car->SetStartingSpeed(60.0f);
    // m_rpmPerSpeed has an entry for each ratio, reverse included at index 0, so the last index is
    // the top gear.
    const int top = static_cast<int>(car->m_rpmPerSpeed.size()) - 1;
    car->m_gear = top;
    car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
    car->SetCurrentThrottle(100.0f);
    // The wheel speed at 7000 * 0.93 = 6510 rpm in top gear. Comparing it with the fastest speed
    // seen proves two things at once: the wheels get there and do not go beyond.
    const float cap = 7000.0f / car->m_rpmPerSpeed[top] * 0.93f;
    float fastest = 0.0f;
    for (int i = 0; i < 100; ++i) {
        car->UpdatePhysics(50, true);
        fastest = std::max(fastest, car->m_rearWheelSpeed);
        // The cap was worked out for this gear alone, so a shift would make the comparison
        // meaningless and the test ends at once.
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
    // 176 bytes, a fixed size. A field added to the checkpoint changes this sum and makes blocks
    // saved earlier too short to load.
    EXPECT_EQ(60 + 12 + 12 + 12 + 8 + 48 + 4 + 4 + 4 + 4 + 4 + 4, out.m_size);

    // The copy starts 5000 units away and has not been updated, so equal positions and speeds
    // afterwards can only come from the checkpoint.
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
    // With one byte missing the car must keep its place and its first gear. Loading therefore has
    // to know that the whole block was read before it changes anything, or the car would be left
    // half restored.
    CMemoryStream shortBlock(out.m_buffer, static_cast<unsigned int>(out.m_size - 1), false);
    untouched->SaveLoad(&shortBlock);
    EXPECT_TRUE(shortBlock.HasError());
    EXPECT_EQ(vector3df(9000.0f, 0.0f, 10.0f), world.carObjects[2]->GetPosition());
    EXPECT_EQ(1, untouched->m_gear);
}

TEST(CarDriving, TwoRunsAreTheSameBitForBit)
{
    // Each run builds its own world and car, so no state passes from the first to the second.
    // Sixty frames of accelerating in a right turn and sixty of braking take the trace through
    // driving, steering and stopping.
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
    // The sizes must agree first, because the comparison below reads a.size() floats from both.
    ASSERT_EQ(a.size(), b.size());
    // Compares the bytes and not the values, so even a zero of the other sign counts as a
    // difference.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
}

TEST(CarDriving, WheelNodesSpinSteerAndHide)
{
    SCarWorld world;
    // The object is put together here and not by AddCar, so that its scene node with the four
    // wheels is in place before Init runs.
    world.carObjects.push_back(std::make_unique<CGameObject>(77));
    CGameObject* object = world.carObjects.back().get();
    vantry::intrusive_ptr<vantry::scene::CEmptySceneNode> root(new vantry::scene::CEmptySceneNode(1), false);
    const char* names[4] = {"front_left", "front_right", "rear_left", "rear_right"};
    vantry::scene::CEmptySceneNode* wheels[4];
    for (int i = 0; i < 4; ++i) {
        wheels[i] = new vantry::scene::CEmptySceneNode(10 + i);
        wheels[i]->setName(names[i]);
        root->addChild(wheels[i]);
        // The root now holds its own reference, so the one from creation is given up. The plain
        // pointers in wheels stay valid as long as root lives.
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
    // A rear wheel only spins, so any rotation it has comes from rolling. A front wheel spins and
    // steers, so it must differ from the rear one.
    EXPECT_NE(vantry::core::quaternion(), wheels[2]->getRotation());  // spinning
    EXPECT_NE(wheels[2]->getRotation(), wheels[0]->getRotation());    // and steering in front
    car->ShowWheels(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(wheels[i]->isVisible()) << i;
    // root is destroyed before world, which owns the object, so the object lets go of the node
    // first.
    object->SetSceneNode(nullptr);
}
