/*
 * Stores a flat box for tests between vehicles, either given directly or worked out from four
 * corners, which ends in the same SetBox.
 */
#include "game/player/CCollisionBodyCar.h"

#include <cmath>

using vantry::core::vector3df;

void CCollisionBodyCar::SetBox(const vector3df& center, const vector3df& axisA, const vector3df& axisB,
                               float halfA, float halfB)
{
    m_center = center;
    m_axisA = axisA;
    m_axisB = axisB;
    m_halfA = halfA;
    m_halfB = halfB;
    m_radius = std::sqrt(halfA * halfA + halfB * halfB);
}

void CCollisionBodyCar::SetBoxFromVertices(const vector3df& v0, const vector3df& v1, const vector3df& v2,
                                           const vector3df& v3)
{
    const vector3df center = (v0 + v1 + v2 + v3) * 0.25f;
    vector3df axisA = (v1 + v2) * 0.5f - center;
    vector3df axisB = (v1 + v3) * 0.5f - center;
    // Only the half extent is truncated; the axis is divided by its full length. An offset of
    // 212.7 gives a half extent of 212 and still a unit axis.
    const float halfA = std::trunc(axisA.getLength());
    const float halfB = std::trunc(axisB.getLength());
    // A zero truncated length would divide by zero: such an axis is kept unnormalised.
    if (halfA != 0.0f)
        axisA /= axisA.getLength();
    if (halfB != 0.0f)
        axisB /= axisB.getLength();
    SetBox(center, axisA, axisB, halfA, halfB);
}
