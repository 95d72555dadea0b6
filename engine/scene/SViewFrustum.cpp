/*
 * Tests boxes against a view area and finds its far corners, using the six planes and the box
 * stored in the struct. A culling query compares boxes first, then measures the box against the
 * left, right and far planes. The far corners share one solver that intersects three planes.
 * Nothing here changes the struct, so its planes and box must be filled in beforehand.
 */
#include "engine/scene/SViewFrustum.h"

#include <cmath>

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
    // Per axis this takes the edge that makes the plane value smallest, so if this corner is
    // outside, the whole box is. With normal (1, 0, 0) and D -10, a box from x 8 to 12 is measured
    // at 8 and gives -2: not outside.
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

namespace {

f32 length(const core::vector3df& v) { return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z); }

} // namespace

core::vector3df SViewFrustum::corner(const core::plane3d<f32>& p, const core::plane3d<f32>& q,
                                     const core::plane3d<f32>& r)
{
    const f64 a = length(p.Normal);
    const f64 b = length(q.Normal);
    const f64 g = f64(p.Normal.X) * q.Normal.X + f64(p.Normal.Y) * q.Normal.Y +
                  f64(p.Normal.Z) * q.Normal.Z;
    const f64 det = a * b - g * g;
    if (std::fabs(det) < 1e-8)
        return core::vector3df(0, 0, 0);
    // s lies on both planes as a mix of their normals. Normals (0, 0, 1) with D -100 and (0, 1, 0)
    // with D -50 give det 1, k0 100, k1 50 and s (0, 50, 100).
    const f64 k0 = (g * q.D - b * p.D) / det;
    const f64 k1 = (g * p.D - a * q.D) / det;
    const core::vector3df s(f32(k0 * p.Normal.X + k1 * q.Normal.X),
                            f32(k0 * p.Normal.Y + k1 * q.Normal.Y),
                            f32(k0 * p.Normal.Z + k1 * q.Normal.Z));
    const core::vector3df l(q.Normal.Y * p.Normal.Z - q.Normal.Z * p.Normal.Y,
                            q.Normal.Z * p.Normal.X - q.Normal.X * p.Normal.Z,
                            q.Normal.X * p.Normal.Y - q.Normal.Y * p.Normal.X);
    const f32 ln = l.X * r.Normal.X + l.Y * r.Normal.Y + l.Z * r.Normal.Z;
    if (ln == 0.0f)
        return core::vector3df(0, 0, 0);
    // Moves from s along the common line l until plane r is met. In the same example l is (1, 0,
    // 0); r with normal (-1, 0, 0) and D -50 gives ln -1, t -50 and the corner (-50, 50, 100).
    const f32 t = -(r.Normal.X * s.X + r.Normal.Y * s.Y + r.Normal.Z * s.Z + r.D) / ln;
    return core::vector3df(s.X + t * l.X, s.Y + t * l.Y, s.Z + t * l.Z);
}

core::vector3df SViewFrustum::getFarLeftUp() const
{
    return corner(Planes[VF_FAR_PLANE], Planes[VF_TOP_PLANE], Planes[VF_LEFT_PLANE]);
}

core::vector3df SViewFrustum::getFarRightUp() const
{
    return corner(Planes[VF_FAR_PLANE], Planes[VF_TOP_PLANE], Planes[VF_RIGHT_PLANE]);
}

core::vector3df SViewFrustum::getFarLeftDown() const
{
    return corner(Planes[VF_FAR_PLANE], Planes[VF_BOTTOM_PLANE], Planes[VF_LEFT_PLANE]);
}

core::vector3df SViewFrustum::getFarRightDown() const
{
    return corner(Planes[VF_FAR_PLANE], Planes[VF_BOTTOM_PLANE], Planes[VF_RIGHT_PLANE]);
}

} // namespace scene
} // namespace vantry
