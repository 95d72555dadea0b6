// Reads random bytes as an object's collision record with its triangles, then runs the
// collision world's ray, box and ellipsoid queries over what loaded.
#include "fuzz/FuzzTarget.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"

#include <cstddef>
#include <cstdint>

OV_FUZZ_TARGET(fuzz_collision_record)
{
    static CLevel* level = new CLevel();
    CCollisionManager& world = *level->GetCollisionManager();
    CGameObject object(1);
    object.m_position = vantry::core::vector3df(10, 20, 30);
    object.m_rotation = vantry::core::vector3df(0, 0, 30);
    {
        CCollisionComponent component(&object);
        CMemoryStream stream(data, static_cast<unsigned int>(size), false);
        component.Load(&stream);
        component.Init();
        using vantry::core::vector3df;
        vector3df hit, ground;
        vantry::core::triangle3df triangle;
        int id = 0;
        world.CollideRayWithWorld(vector3df(-500, -500, 200), vector3df(500, 500, -200), hit, triangle, &id);
        world.CollideRayWithWorld(vector3df(0, 0, 500), vector3df(0, 0, -500), hit, triangle, 5, true);
        world.CollideBoxWithWorld(vantry::core::aabbox3df(-300, -300, -300, 300, 300, 300), 5, false);
        bool noGround = false;
        world.CollideEllipsoidWithWorld(vector3df(0, 0, 50), vector3df(100, 40, 30), vector3df(30, 30, 90), hit,
                                        ground, noGround, true);
    } // the component leaves the world with itself
    return 0;
}
