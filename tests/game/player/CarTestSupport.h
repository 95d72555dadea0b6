// Cars for the tests: a tuning record (tests/support/CarRecord.h), a collision world
// with a flat floor (and optional walls tagged 5) written by the collision record writer, and
// cars placed on it. The car collision manager is made fresh per fixture and queries the
// fixture's world.
#pragma once

#include "game/objects/CGameObject.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CCollisionManagerCar.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/support/CarRecord.h"

#include <memory>
#include <vector>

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
