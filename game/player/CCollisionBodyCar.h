// CCollisionBodyCar: the flat form of a vehicle for vehicle-against-vehicle contacts: a centre,
// two unit axes, a half extent along each and the enclosing radius. Only x and z take part in
// the contact tests; y is carried along. The car physics fills it before each pair test.
#pragma once

#include "engine/core/vector3d.h"

class CCollisionBodyCar
{
public:
    // Stores the box; the radius becomes sqrt(halfA^2 + halfB^2). The axes are expected to be
    // unit vectors (the car passes its backward and side directions).
    void SetBox(const vantry::core::vector3df& center, const vantry::core::vector3df& axisA,
                const vantry::core::vector3df& axisB, float halfA, float halfB);
    // From four corners: centre = their mean; offset A = mid(1, 2) - centre, offset B =
    // mid(1, 3) - centre; each half extent is its offset's length truncated to a whole number;
    // an offset whose truncated length is 0 stays as it is with half extent 0.
    void SetBoxFromVertices(const vantry::core::vector3df& v0, const vantry::core::vector3df& v1,
                            const vantry::core::vector3df& v2, const vantry::core::vector3df& v3);

    vantry::core::vector3df m_center;
    vantry::core::vector3df m_axisA;
    vantry::core::vector3df m_axisB;
    float m_halfA = 0.0f;
    float m_halfB = 0.0f;
    float m_radius = 0.0f;
};
