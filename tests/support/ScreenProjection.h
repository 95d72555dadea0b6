// Where a world point lands on a 1024 x 600 picture through a camera, as the camera last drew
// (its frustum's view-projection): the picture tests probe their pixels there.
#pragma once

#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SViewFrustum.h"

namespace testsupport {

// The pixel (x from the left, y from the top) of `p`; false behind the camera.
inline bool ProjectToPicture(const vantry::scene::ICameraSceneNode* camera, const vantry::core::vector3df& p, int& x,
                             int& y)
{
    const vantry::core::CMatrix4<vantry::f32>& m = camera->getViewFrustum()->Matrices[3];
    const vantry::f32 cx = p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12];
    const vantry::f32 cy = p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13];
    const vantry::f32 w = p.X * m[3] + p.Y * m[7] + p.Z * m[11] + m[15];
    if (w <= 0)
        return false;
    x = int((cx / w * 0.5f + 0.5f) * 1024);
    y = int((0.5f - cy / w * 0.5f) * 600);
    return true;
}

} // namespace testsupport
