// VehicleFrame: the one conversion between the collision world's frame (z up) and the frame of
// the vehicle physics (y up). A point (x, y, z) of one frame is (x, z, y) in the other, so the
// swap is its own inverse. A triangle (a, b, c) also trades its second and third corners, so
// that its winding (and with it the side its normal points to) survives the swap. Every car
// file converts through these functions and nowhere else.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"

namespace VehicleFrame {

// World point to vehicle point, and back (the same swap).
inline vantry::core::vector3df FromWorld(const vantry::core::vector3df& p)
{
    return vantry::core::vector3df(p.X, p.Z, p.Y);
}
inline vantry::core::vector3df ToWorld(const vantry::core::vector3df& p)
{
    return vantry::core::vector3df(p.X, p.Z, p.Y);
}

// World triangle (a, b, c) to the vehicle triangle (a', c', b').
inline vantry::core::triangle3df FromWorld(const vantry::core::triangle3df& t)
{
    return vantry::core::triangle3df(FromWorld(t.pointA), FromWorld(t.pointC), FromWorld(t.pointB));
}

// A vehicle-frame box as a world box (minimum and maximum swapped per point).
inline vantry::core::aabbox3df ToWorld(const vantry::core::aabbox3df& box)
{
    return vantry::core::aabbox3df(ToWorld(box.MinEdge), ToWorld(box.MaxEdge));
}

} // namespace VehicleFrame
