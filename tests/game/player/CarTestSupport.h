// Cars for the tests: a tuning record typed from the record's field list, a collision world
// with a flat floor (and optional walls tagged 5) written by the collision record writer, and
// cars placed on it. The car collision manager is made fresh per fixture and queries the
// fixture's world.
#pragma once

#include "game/objects/CGameObject.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CCollisionManagerCar.h"
#include "tests/game/collision/CollisionTestSupport.h"

#include <memory>
#include <vector>

// A rear-driven car of 1200 kg on 0.32 m wheels: reverse and five forward gears.
inline CComponentCarPhysics MakeCarRecord()
{
    CComponentCarPhysics r;
    r.m_bodyWidth = 4.5f;   // first field: body length (m)
    r.m_bodyLength = 1.8f;  // second field: body width (m)
    r.m_wheelBase = 2.6f;
    r.m_frontTrack = 1.5f;
    r.m_rearTrack = 1.5f;
    r.m_frontWeight = 0.55f;
    r.m_cgHeight = 0.5f;
    r.m_mass = 1200;
    r.m_dragCoef = 0.4f;
    r.m_value11 = 30.0f;       // rolling coefficient
    r.m_engineBrake = 0.0001f; // wheel friction coefficient
    r.m_rollSpeed = 200;       // top-speed reference (km/h)
    r.m_driveLayout = 2;
    r.m_maxSteerDegrees = 30.0f;
    r.m_corneringFront = -8;
    r.m_corneringRear = -8;
    r.m_gripFront = 1.0f;
    r.m_gripRear = 1.0f;
    for (float& e : r.m_gripCurveExponents)
        e = 1.0f;
    r.m_transferLong = 0.3f;
    r.m_transferLat = 0.3f;
    r.m_brakeForce = 3000;
    r.m_brakeBalance = 0.6f;
    for (int i = 0; i < 6; ++i)
        r.m_surfaceGripFront[i] = r.m_surfaceGripRear[i] = 1.0f;
    r.m_maxRpm = 7000;
    r.m_values61[0] = 6000;  // upshift rpm
    r.m_driveFactor = 0.8f;  // transmission efficiency
    r.m_gearRatios = {3.2f, 3.5f, 2.2f, 1.5f, 1.1f, 0.9f};
    r.m_finalDrive = 3.7f;
    r.m_wheelRadius = 0.32f;
    r.m_wheelMass = 20;
    r.m_shiftValue = 300;
    r.m_awdFrontShare = 0.4f;
    r.m_awdShareFrontSpin = 0.2f;
    r.m_awdShareRearSpin = 0.6f;
    r.m_torqueCurve = {150, 180, 200, 220, 230, 230, 220, 200, 180, 150};
    r.m_springStiffness = 1.0f;
    r.m_springDamping = 1.0f;
    r.m_travelDown = 0.05f;
    r.m_travelUp = 0.05f;
    r.m_bounceStiffness = 100.0f;
    r.m_bounceDamping = 5.0f;
    r.m_bounceUp = 0.1f;
    r.m_bounceDown = 0.1f;
    r.m_playerHitDamage = 10.0f;
    r.m_playerHitSpeed = 30.0f;
    r.m_playerHitDamageRate = 1.0f;
    return r;
}

struct SCarWorld
{
    SCollisionWorld world;
    std::vector<std::unique_ptr<CGameObject>> carObjects;
    std::vector<std::unique_ptr<CComponentCarPhysics>> records;

    // A flat floor at world height 0, 2000 m square, or ending at world y = `floorEndY`.
    explicit SCarWorld(float floorEndY = 100000.0f)
    {
        CCollisionManagerCar::DestroyInstance();
        navfile::SCollisionRecord floor;
        const float e = 100000.0f;
        floor.AddQuad(vantry::core::vector3df(-e, -e, 0), vantry::core::vector3df(e, -e, 0),
                      vantry::core::vector3df(e, floorEndY, 0), vantry::core::vector3df(-e, floorEndY, 0),
                      vantry::core::vector3df(0, 0, 1));
        world.Add(floor, 1);
        CCollisionManagerCar::GetOrCreateInstance()->SetCollisionWorld(&world.World());
    }
    ~SCarWorld()
    {
        carObjects.clear();
        CCollisionManagerCar::DestroyInstance();
    }

    CCollisionManagerCar& Manager() { return *CCollisionManagerCar::s_pInstance; }

    // A car at world (x, y), height 10, facing the object's yaw `yawDegrees`, initialised.
    CCarPhysicsComponent* AddCar(const CComponentCarPhysics& record, float x = 0.0f, float y = 0.0f,
                                 float yawDegrees = 0.0f)
    {
        records.push_back(std::make_unique<CComponentCarPhysics>(record));
        carObjects.push_back(std::make_unique<CGameObject>(1000 + static_cast<int>(carObjects.size())));
        CGameObject* object = carObjects.back().get();
        object->m_position = vantry::core::vector3df(x, y, 10.0f);
        object->m_rotation = vantry::core::vector3df(0.0f, 0.0f, yawDegrees);
        auto* car = new CCarPhysicsComponent(object);
        object->AddComponent(car);
        car->LoadFromRecord(records.back().get());
        car->Init();
        return car;
    }
};
