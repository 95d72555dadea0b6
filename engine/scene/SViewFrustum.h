// SViewFrustum: a camera's view area: its world position, six planes with normals pointing out
// of the area (far, near, left, right, bottom, top), the box around the camera and the far
// corners, and the camera's matrices by transformation state. Culling reads the planes and box.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/vector3d.h"

namespace vantry {
namespace scene {

struct SViewFrustum
{
    enum E_PLANE
    {
        VF_FAR_PLANE = 0,
        VF_NEAR_PLANE,
        VF_LEFT_PLANE,
        VF_RIGHT_PLANE,
        VF_BOTTOM_PLANE,
        VF_TOP_PLANE,
        VF_PLANE_COUNT
    };

    core::vector3df CameraPosition{0, 0, 0};
    core::plane3d<f32> Planes[VF_PLANE_COUNT];
    core::aabbox3df BoundingBox{core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)};
    // Indexed by the driver's transformation state: 0 view, 2 projection, 3 view-projection,
    // 4 inverse view; 1 and 5 stay the identity.
    core::CMatrix4<f32> Matrices[6];

    // False when the boxes do not overlap (a box that merely touches overlaps).
    static bool boxesOverlap(const core::aabbox3df& frustumBox, const core::aabbox3df& box);
    // True when the box lies wholly on the outer side of plane i: its corner nearest to the
    // inner side is outside.
    bool isBoxOutsidePlane(const core::aabbox3df& box, u32 plane) const;
    // The reduced test: the boxes overlap and the box is not wholly outside the left, right or
    // far plane. The near, bottom and top planes are not tested.
    bool intersects3(const core::aabbox3df& box) const;

    // The point where three planes meet (p is the far plane); the origin when they do not meet
    // in one point. The lengths of the first two normals, not their squares, enter the
    // determinant of their common line.
    static core::vector3df corner(const core::plane3d<f32>& p, const core::plane3d<f32>& q,
                                  const core::plane3d<f32>& r);
    // The far corners of the view area by that rule.
    core::vector3df getFarLeftUp() const;
    core::vector3df getFarRightUp() const;
    core::vector3df getFarLeftDown() const;
    core::vector3df getFarRightDown() const;
};

} // namespace scene
} // namespace vantry
