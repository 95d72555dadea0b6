// CCollisionResult: the answer of the vehicle wall and crash queries (CCollisionManagerCar) as
// the car physics reads it. All zero when constructed; the queries overwrite the fields they
// name and leave the others. Vehicle frame (y up).
#pragma once

#include "engine/core/vector3d.h"

class CCollisionResult
{
public:
    vantry::core::vector3df m_point;       // the contact point
    vantry::core::vector3df m_normal;      // face normal of the triangle hit, or the sum of several
    float m_impactSpeed = 0.0f;            // speed into the wall, written by the car's wall response
    vantry::core::vector3df m_correction;  // the horizontal move back in front of the wall
};
