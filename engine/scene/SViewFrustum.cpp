#include "engine/scene/SViewFrustum.h"

namespace vantry {
namespace scene {

bool SViewFrustum::boxesOverlap(const core::aabbox3df& f, const core::aabbox3df& b)
{
    return !(f.MinEdge.X > b.MaxEdge.X || f.MinEdge.Y > b.MaxEdge.Y || f.MinEdge.Z > b.MaxEdge.Z ||
             f.MaxEdge.X < b.MinEdge.X || f.MaxEdge.Y < b.MinEdge.Y || f.MaxEdge.Z < b.MinEdge.Z);
}

bool SViewFrustum::isBoxOutsidePlane(const core::aabbox3df& box, u32 plane) const
{
    const core::plane3d<f32>& p = Planes[plane];
    const core::vector3df corner(p.Normal.X >= 0 ? box.MinEdge.X : box.MaxEdge.X,
                                 p.Normal.Y >= 0 ? box.MinEdge.Y : box.MaxEdge.Y,
                                 p.Normal.Z >= 0 ? box.MinEdge.Z : box.MaxEdge.Z);
    return p.Normal.X * corner.X + p.Normal.Y * corner.Y + p.Normal.Z * corner.Z + p.D > 0.0f;
}

bool SViewFrustum::intersects3(const core::aabbox3df& box) const
{
    if (!boxesOverlap(BoundingBox, box))
        return false;
    return !isBoxOutsidePlane(box, VF_LEFT_PLANE) && !isBoxOutsidePlane(box, VF_RIGHT_PLANE) &&
           !isBoxOutsidePlane(box, VF_FAR_PLANE);
}

} // namespace scene
} // namespace vantry
