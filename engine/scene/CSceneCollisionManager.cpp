/*
 * Answers geometric questions about the scene: where a point lands on screen, which node a ray
 * picks, where a segment meets a triangle, and where a moving ellipsoid comes to rest. Screen
 * picking turns a pixel into a ray, and the node pickers hand their ray to one recursive walk over
 * bounding boxes. Triangle queries first size the shared scratch array, let the selector fill it,
 * then test the triangles one by one. The ellipsoid query runs its movement pass before its
 * gravity pass, and both carry their state in one SCollisionData, whose contact fields are reset
 * at each slide level while the hit count runs through the whole pass.
 */
#include "engine/scene/CSceneCollisionManager.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ITriangleSelector.h"
#include "engine/scene/SceneVectors.h"
#include "engine/video/IVideoDriver.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace vantry {
namespace scene {

namespace {

u32 floatBits(f32 f)
{
    // Copying the bytes is the defined way to read a float's bits; a pointer cast would break the
    // aliasing rules.
    u32 u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The plane point lies inside the triangle (decided on the sign bits of three terms).
bool isInsideTriangle(const core::vector3df& point, const core::vector3df& a,
                      const core::vector3df& b, const core::vector3df& c)
{
    const core::vector3df e1 = b - a;
    const core::vector3df e2 = c - a;
    const core::vector3df p = point - a;
    const f32 aa = e1.dotProduct(e1);
    const f32 bb = e1.dotProduct(e2);
    const f32 cc = e2.dotProduct(e2);
    const f32 d = p.dotProduct(e1);
    const f32 e = p.dotProduct(e2);
    // x and y are the weights of e1 and e2, scaled by the determinant aa * cc - bb * bb, which
    // saves a division. With a at the origin, e1 = (1, 0, 0), e2 = (0, 1, 0) and the point (0.25,
    // 0.25, 0), x and y are 0.25 and z is -0.5, so the point is inside.
    const f32 x = d * cc - e * bb;
    const f32 y = e * aa - d * bb;
    const f32 z = x + y - (aa * cc - bb * bb);
    // True when z has its sign bit set and neither x nor y has. A point on the edge from b to c
    // gives z = 0 and counts as outside, while a weight of +0 still counts as inside.
    return ((floatBits(z) & ~(floatBits(x) | floatBits(y))) & 0x80000000u) != 0;
}

// The segment meets the box: its parameter range [0, 1] clipped against the three slabs stays
// non-empty (touching counts).
bool segmentMeetsBox(const core::vector3df& start, const core::vector3df& end,
                     const core::aabbox3df& box)
{
    const f32 s[3] = {start.X, start.Y, start.Z};
    const f32 e[3] = {end.X, end.Y, end.Z};
    const f32 lo[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const f32 hi[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    f32 tmin = 0.0f;
    f32 tmax = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const f32 d = e[i] - s[i];
        // A segment that does not move along this axis has no crossing times, and dividing by d
        // would fail; it only has to start within the slab.
        if (d == 0.0f) {
            if (s[i] < lo[i] || s[i] > hi[i])
                return false;
            continue;
        }
        // For a segment from 0 to 10 and a slab from 4 to 6 the times are 0.4 and 0.6. Running the
        // other way gives 0.6 and 0.4, hence the swap, so that t1 is the entry and t2 the exit.
        f32 t1 = (lo[i] - s[i]) / d;
        f32 t2 = (hi[i] - s[i]) / d;
        if (t1 > t2)
            std::swap(t1, t2);
        if (t1 > tmin)
            tmin = t1;
        if (t2 < tmax)
            tmax = t2;
        if (tmin > tmax)
            return false;
    }
    return true;
}

// floor(v + 0.5) as a pixel offset from the screen centre. Points next to the camera plane
// are divided by a w near 0 and land billions of pixels out (or at infinity): the offset
// saturates at 10^9 pixels, far off any screen, so that it converts to an integer and the
// half size still adds to it without overflowing. Not a number gives the low end.
s32 pixelOffset(f32 v)
{
    const f32 limit = 1e9f;
    const f32 rounded = std::floor(v + 0.5f);
    // Written as a negation because comparisons with not-a-number are false: testing for rounded
    // <= -limit would let such a value through to the integer conversion.
    if (!(rounded > -limit))
        return -s32(limit);
    if (rounded > limit)
        return s32(limit);
    return s32(rounded);
}

// All three points strictly below lo or strictly above hi on one axis.
bool outsideOnAxis(f32 a, f32 b, f32 c, f32 lo, f32 hi)
{
    return (a < lo && b < lo && c < lo) || (a > hi && b > hi && c > hi);
}

} // namespace

CSceneCollisionManager::CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver)
    : Manager(manager), Driver(driver), Triangles()
{
    // Balanced by the drop in the destructor.
    if (Driver)
        Driver->grab();
}

CSceneCollisionManager::~CSceneCollisionManager()
{
    if (Driver)
        Driver->drop();
    Driver = nullptr;
}

s32 CSceneCollisionManager::prepareScratch(ITriangleSelector* selector)
{
    // A negative total counts as zero, since converted to size_t it would ask for a huge array.
    // Each call reuses the array, so pointers and references into it from an earlier query must
    // not be used afterwards.
    const s32 total = selector->getTriangleTotal();
    const s32 count = total > 0 ? total : 0;
    Triangles.resize(size_t(count));
    return count;
}

// Projection and pick ray ------------------------------------------------------------------------

core::position2d<s32>
CSceneCollisionManager::getScreenCoordinatesFrom3DPosition(const core::vector3df& point,
                                                           ICameraSceneNode* camera)
{
    // Stands for having nothing to project with: no manager, driver, render target or camera. A
    // point behind the camera gets a different marker below.
    const core::position2d<s32> none(-1000, -1000);
    if (!Manager || !Driver || !Driver->getCurrentRenderTarget())
        return none;
    if (!camera)
        camera = Manager->getActiveCamera();
    if (!camera)
        return none;
    const core::rect<int>& viewport = Driver->getCurrentRenderTarget()->getViewport();
    const s32 halfWidth = (viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X) / 2;
    const s32 halfHeight = (viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y) / 2;
    // The view first, then the projection.
    const core::CMatrix4<f32> m = camera->getProjectionMatrix() * camera->getViewMatrix();
    // w is the fourth component of the projected point; a negative value means the point lies
    // behind the camera, where the division would mirror it onto the screen.
    const f32 w = m[3] * point.X + m[7] * point.Y + m[11] * point.Z + m[15];
    if (w < 0.0f)
        return core::position2d<s32>(-10000, -10000);
    // With w exactly 0 the coordinates stay undivided, which avoids a division by zero.
    const f32 divisor = w == 0.0f ? 1.0f : 1.0f / w;
    const f32 x = m[0] * point.X + m[4] * point.Y + m[8] * point.Z + m[12];
    const f32 y = m[1] * point.X + m[5] * point.Y + m[9] * point.Z + m[13];
    // Pixels are counted from the viewport's upper left corner. In an 800 by 600 viewport, x and y
    // of 0.5 after the division give 200 + 400 = 600 across and 300 - 150 = 150 down; y is
    // subtracted because screen rows grow downwards.
    return core::position2d<s32>(pixelOffset(f32(halfWidth) * x * divisor) + halfWidth,
                                 halfHeight - pixelOffset(f32(halfHeight) * y * divisor));
}

core::line3df CSceneCollisionManager::getRayFromScreenCoordinates(const core::position2d<s32>& pixel,
                                                                  ICameraSceneNode* camera)
{
    // The zero-length ray is the failure result, which getSceneNodeFromScreenCoordinatesBB
    // recognises by its equal ends.
    core::line3df ray(0, 0, 0, 0, 0, 0);
    if (!Manager || !Driver || !Driver->getCurrentRenderTarget())
        return ray;
    if (!camera)
        camera = Manager->getActiveCamera();
    if (!camera)
        return ray;
    const SViewFrustum* f = camera->getViewFrustum();
    const core::vector3df farLeftUp = f->getFarLeftUp();
    const core::vector3df leftToRight = f->getFarRightUp() - farLeftUp;
    const core::vector3df upToDown = f->getFarLeftDown() - farLeftUp;
    const core::rect<int>& viewport = Driver->getCurrentRenderTarget()->getViewport();
    const f32 width = f32(viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X);
    const f32 height = f32(viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y);
    if (width == 0.0f || height == 0.0f)
        return ray;
    // The pixel becomes a fraction of the viewport: (200, 150) in 800 by 600 gives 0.25 and 0.25,
    // so the ray ends a quarter of the way across and down the far plane.
    const f32 dx = f32(pixel.X) / width;
    const f32 dy = f32(pixel.Y) / height;
    if (camera->isOrthogonal())
        ray.start = f->CameraPosition + leftToRight * (dx - 0.5f) + upToDown * (dy - 0.5f);
    else
        ray.start = f->CameraPosition;
    ray.end = farLeftUp + leftToRight * dx + upToDown * dy;
    return ray;
}

// Picking ----------------------------------------------------------------------------------------

ISceneNode* CSceneCollisionManager::getSceneNodeFromScreenCoordinatesBB(
    const core::position2d<s32>& pixel, s32 idBitMask, bool noDebugObjects)
{
    const core::line3df ray = getRayFromScreenCoordinates(pixel, nullptr);
    if (ray.start == ray.end)
        return nullptr;
    return getSceneNodeFromRayBB(ray, idBitMask, noDebugObjects, nullptr);
}

ISceneNode* CSceneCollisionManager::getSceneNodeFromCameraBB(ICameraSceneNode* camera,
                                                             s32 idBitMask, bool noDebugObjects)
{
    if (!camera)
        return nullptr;
    const core::vector3df start = camera->getAbsolutePosition();
    const core::vector3df direction = normalised(camera->getTarget() - start);
    // The target gives just the direction; the ray reaches as far as the camera's far value,
    // however near the target is.
    const core::line3df ray(start, start + direction * camera->getFarValue());
    return getSceneNodeFromRayBB(ray, idBitMask, noDebugObjects, nullptr);
}

ISceneNode* CSceneCollisionManager::getSceneNodeFromRayBB(const core::line3df& ray, s32 idBitMask,
                                                          bool noDebugObjects, ISceneNode* root)
{
    ISceneNode* best = nullptr;
    // Starts at the largest float so that the first box met wins; the recursion then shares this
    // value and best across the whole tree.
    f32 bestDistance = FLT_MAX;
    if (!root && Manager)
        root = Manager->getRootSceneNode();
    if (root)
        getPickedNodeBB(root, ray, idBitMask, noDebugObjects, bestDistance, best);
    return best;
}

void CSceneCollisionManager::getPickedNodeBB(ISceneNode* root, const core::line3df& ray,
                                             s32 idBitMask, bool noDebugObjects, f32& bestDistance,
                                             ISceneNode*& bestNode)
{
    for (ISceneNode& child : root->getChildren()) {
        // Hiding a node hides its whole subtree from picking, because the walk does not descend
        // into it.
        if (!child.isVisible())
            continue;
        // A mask of 0 accepts every id; otherwise one common bit is enough, so mask 6 accepts id 4
        // and refuses id 1. A node refused here is still descended into, so its children can be
        // picked.
        const bool candidate = !(noDebugObjects && child.isDebugObject()) &&
                               (idBitMask == 0 || (child.getID() & idBitMask) != 0);
        if (candidate) {
            // The box is axis-aligned in the node's own space, so the ray is brought there with
            // the inverse transform instead of turning the box.
            core::CMatrix4<f32> inverse;
            if (!child.getAbsoluteTransformation().getInverse(inverse))
                continue;
            core::vector3df start = ray.start;
            core::vector3df end = ray.end;
            inverse.transformVect(start);
            inverse.transformVect(end);
            const core::aabbox3df& box = child.getBoundingBox();
            if (segmentMeetsBox(start, end, box)) {
                core::vector3df corners[8];
                box.getEdges(corners);
                // The score is the squared distance from the ray's start to the farthest corner. A
                // large box that encloses a smaller one thus scores no better than the smaller
                // one, which lets an object be picked inside a room.
                f32 distance = 0.0f;
                for (const core::vector3df& c : corners) {
                    const f32 d = c.getDistanceFromSQ(start);
                    if (d > distance)
                        distance = d;
                }
                if (distance < bestDistance) {
                    bestDistance = distance;
                    bestNode = &child;
                }
            }
        }
        getPickedNodeBB(&child, ray, idBitMask, noDebugObjects, bestDistance, bestNode);
    }
}

// Segment against triangles ----------------------------------------------------------------------

bool CSceneCollisionManager::getCollisionPoint(const core::line3df& segment,
                                               ITriangleSelector* selector,
                                               core::vector3df& outPoint,
                                               core::triangle3df& outTriangle)
{
    if (!selector)
        return false;
    const s32 capacity = prepareScratch(selector);
    core::aabbox3df box(segment.start);
    box.addInternalPoint(segment.end);
    s32 count = 0;
    selector->collectTrianglesNearBox(Triangles.data(), capacity, count, box, nullptr);
    // The selector reports the count itself; clamping it keeps the loop inside the scratch array.
    if (count > capacity)
        count = capacity;

    const core::vector3df direction = normalised(segment.end - segment.start);
    const f32 lengthSQ = segment.start.getDistanceFromSQ(segment.end);
    f32 nearest = FLT_MAX;
    bool hit = false;
    for (s32 i = 0; i < count; ++i) {
        const core::triangle3df& t = Triangles[size_t(i)];
        const core::vector3df& a = t.pointA;
        const core::vector3df& b = t.pointB;
        const core::vector3df& c = t.pointC;
        // Cheap rejection before the plane arithmetic: a triangle wholly to one side of the
        // segment's box cannot meet the segment.
        if (outsideOnAxis(a.X, b.X, c.X, box.MinEdge.X, box.MaxEdge.X) ||
            outsideOnAxis(a.Y, b.Y, c.Y, box.MinEdge.Y, box.MaxEdge.Y) ||
            outsideOnAxis(a.Z, b.Z, c.Z, box.MinEdge.Z, box.MaxEdge.Z))
            continue;
        if (a.getDistanceFromSQ(segment.start) >= nearest &&
            b.getDistanceFromSQ(segment.start) >= nearest &&
            c.getDistanceFromSQ(segment.start) >= nearest)
            continue;
        const core::vector3df n = normalised((c - a).crossProduct(b - a));
        const f32 nd = n.dotProduct(direction);
        // A segment almost parallel to the plane has no usable crossing, and the division by nd
        // below would blow up. Taking the absolute value lets triangles be hit from either side.
        if (std::fabs(nd) <= 1e-6f)
            continue;
        // Distance from the start to the plane along the direction. From (0, 5, 0) straight down
        // to a plane at y = 0 with n = (0, 1, 0), this is (0 - 5) / -1 = 5, which puts the point
        // at the origin.
        const f32 along = (n.dotProduct(a) - n.dotProduct(segment.start)) / nd;
        const core::vector3df point = segment.start + direction * along;
        if (!t.isPointInside(point))
            continue;
        const f32 d1 = point.getDistanceFromSQ(segment.start);
        const f32 d2 = point.getDistanceFromSQ(segment.end);
        // The point is on the segment's line, so it lies between the ends when it is nearer to
        // each than they are to each other. On a segment from 0 to 10, a point at 4 passes with 16
        // and 36 against 100, and one at -1 fails with 121. A zero-length segment cannot hit, and
        // without a hit the outputs stay untouched.
        if (d1 < lengthSQ && d2 < lengthSQ && d1 < nearest) {
            nearest = d1;
            outPoint = point;
            outTriangle = t;
            hit = true;
        }
    }
    return hit;
}

// Ellipsoid collide and slide --------------------------------------------------------------------

core::vector3df CSceneCollisionManager::getCollisionResultPosition(
    ITriangleSelector* selector, const core::vector3df& position, const core::vector3df& radius,
    const core::vector3df& velocity, core::triangle3df& outTriangle, bool& outFalling,
    f32 slidingSpeed, const core::vector3df& gravity)
{
    // Each radius is a divisor later, so a zero one ends the query at once. The position comes
    // back unchanged, and outTriangle and outFalling are not written.
    if (!selector || radius.X == 0.0f || radius.Y == 0.0f || radius.Z == 0.0f)
        return position;
    return collideEllipsoidWithWorld(selector, position, radius, velocity, slidingSpeed, gravity,
                                     outTriangle, outFalling);
}

core::vector3df CSceneCollisionManager::collideEllipsoidWithWorld(
    ITriangleSelector* selector, const core::vector3df& position, const core::vector3df& radius,
    const core::vector3df& velocity, f32 slidingSpeed, const core::vector3df& gravity,
    core::triangle3df& outTriangle, bool& outFalling)
{
    if (!selector || radius.X == 0.0f || radius.Y == 0.0f || radius.Z == 0.0f)
        return position;
    SCollisionData data;
    data.Radius = radius;
    data.WorldVelocity = velocity;
    data.WorldPosition = position;
    data.SlidingSpeed = slidingSpeed;
    data.Selector = selector;
    data.TriangleHits = 0;
    data.NearestDistance = FLT_MAX;

    // Position and velocity enter the sweep in ellipsoid space, while data keeps the world values
    // for the triangle box. The result is still in ellipsoid space and is scaled back at the
    // return.
    core::vector3df result = collideWithWorld(0, data, position / radius, velocity / radius);
    outFalling = false;
    if (gravity != core::vector3df(0, 0, 0)) {
        // The gravity pass starts where the movement ended, so the world box must move there too.
        // Clearing the hit count makes outFalling depend on this pass alone.
        data.WorldPosition = result * radius;
        data.WorldVelocity = gravity;
        data.TriangleHits = 0;
        result = collideWithWorld(0, data, result, gravity / radius);
        outFalling = data.TriangleHits == 0;
    }
    // outTriangle describes a contact of the last pass run and is scaled back to world units. It
    // keeps its old value when that pass touched nothing, so callers should not read it as proof
    // of a hit.
    if (data.TriangleHits != 0) {
        outTriangle = data.IntersectionTriangle;
        outTriangle.pointA *= radius;
        outTriangle.pointB *= radius;
        outTriangle.pointC *= radius;
    }
    return result * radius;
}

core::vector3df CSceneCollisionManager::collideWithWorld(s32 depth, SCollisionData& data,
                                                         core::vector3df position,
                                                         core::vector3df velocity)
{
    // Stops endless sliding between faces, as in a narrow corner; the movement left over at that
    // point is dropped.
    if (depth > MaxRecursionDepth)
        return position;
    const f32 gap = data.SlidingSpeed;
    data.Velocity = velocity;
    data.NormalizedVelocity = normalised(velocity);
    data.BasePoint = position;
    // Contact state starts afresh at each level, but TriangleHits is left alone because the caller
    // wants to know whether the pass touched anything at all.
    data.FoundCollision = false;
    data.NearestDistance = FLT_MAX;

    // The same world box at every level of a pass.
    core::aabbox3df box(data.WorldPosition);
    box.addInternalPoint(data.WorldPosition + data.WorldVelocity);
    // The box covers the path of the centre; the radii widen it to cover the whole ellipsoid.
    box.MinEdge -= data.Radius;
    box.MaxEdge += data.Radius;
    core::CMatrix4<f32> scale;
    scale.makeIdentity();
    f32* m = scale.pointer();
    // This matrix divides by the radii, so that the selector delivers triangles in the space in
    // which the ellipsoid is a unit sphere. The search box itself stays in world units.
    m[0] = 1.0f / data.Radius.X;
    m[5] = 1.0f / data.Radius.Y;
    m[10] = 1.0f / data.Radius.Z;

    const s32 capacity = prepareScratch(data.Selector);
    s32 count = 0;
    data.Selector->collectTrianglesNearBox(Triangles.data(), capacity, count, box, &scale);
    if (count > capacity)
        count = capacity;
    for (s32 i = 0; i < count; ++i)
        testTriangleIntersection(data, Triangles[size_t(i)]);

    if (!data.FoundCollision)
        return position + velocity;

    const core::vector3df destination = position + velocity;
    core::vector3df newBase = position;
    // The sphere stops short of the contact by the gap. Take a floor at y = 0, a centre at (0, 3,
    // 0), velocity (3, -4, 0) and a gap of 0.1: contact comes after 2.5 units, so the centre
    // advances 2.4 to (1.44, 1.08, 0). The contact point is drawn back equally, to (1.44, 0.08,
    // 0), which keeps the normal true. Closer than the gap, the sphere does not advance.
    if (data.NearestDistance >= gap) {
        const core::vector3df v = data.NormalizedVelocity * (data.NearestDistance - gap);
        newBase = data.BasePoint + v;
        data.IntersectionPoint -= normalised(v) * gap;
    }
    const core::vector3df normal = normalised(newBase - data.IntersectionPoint);
    // Projects the intended end onto the plane through the contact point. In the example, (3, -1,
    // 0) becomes (3, 0.08, 0), leaving a slide of (1.56, 0, 0).
    const core::vector3df newDestination =
        destination -
        normal * (normal.dotProduct(destination) - normal.dotProduct(data.IntersectionPoint));
    const core::vector3df newVelocity = newDestination - data.IntersectionPoint;
    // A remaining slide shorter than the gap is not worth another level, so the sphere rests here.
    if (newVelocity.getLength() < gap)
        return newBase;
    // Must stay the last step: the next level overwrites the scratch triangles and the contact
    // fields in data.
    return collideWithWorld(depth + 1, data, newBase, newVelocity);
}

void CSceneCollisionManager::testTriangleIntersection(SCollisionData& data,
                                                      const core::triangle3df& triangle) const
{
    const core::vector3df& v0 = triangle.pointA;
    const core::vector3df& v1 = triangle.pointB;
    const core::vector3df& v2 = triangle.pointC;
    // The corner order decides which side the normal faces. Triangles the sphere moves away from
    // are ignored below, so they block from one side only.
    const core::vector3df n = normalised((v2 - v0).crossProduct(v1 - v0));
    if (n.dotProduct(data.NormalizedVelocity) > 0.0f)
        return;

    const core::vector3df& base = data.BasePoint;
    const core::vector3df& velocity = data.Velocity;
    const f32 signedDistance = n.dotProduct(base) - n.dotProduct(v0);
    const f32 nv = n.dotProduct(velocity);
    bool embedded = false;
    f32 t0 = 0.0f;
    if (std::fabs(nv) <= 1e-6f) {
        // Moving parallel to the plane, a unit sphere either misses it throughout or overlaps it
        // throughout. In the second case there is no moment of first contact with the face, so
        // just corners and edges are tested.
        if (std::fabs(signedDistance) >= 1.0f)
            return;
        embedded = true;
    } else {
        // The times at which the centre is one radius from the plane on either side. At height 3
        // with nv = -4 they are 1 and 0.5, swapped so that t0 = 0.5 is the first touch. The sweep
        // covers times 0 to 1, and an interval outside that range means no contact.
        t0 = (-1.0f - signedDistance) / nv;
        f32 t1 = (1.0f - signedDistance) / nv;
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > 1.0f || t1 < 0.0f)
            return;
        // A sphere already overlapping the plane at the start touches it at time 0.
        if (t0 < 0.0f)
            t0 = 0.0f;
        if (t0 > 1.0f)
            t0 = 1.0f;
    }

    bool found = false;
    f32 t = 1.0f;
    core::vector3df point;
    if (!embedded) {
        // The point of the sphere that faces the plane, moved to the time of contact. If it falls
        // inside the triangle, the face is touched before any corner or edge, so those tests are
        // skipped.
        const core::vector3df planePoint = base - n + velocity * t0;
        if (isInsideTriangle(planePoint, v0, v1, v2)) {
            found = true;
            t = t0;
            point = planePoint;
        }
    }
    if (!found) {
        const f32 s = velocity.getLengthSQ();
        const core::vector3df* vertices[3] = {&v0, &v1, &v2};
        for (const core::vector3df* p : vertices) {
            f32 root = 0.0f;
            // Solves for the time at which the centre is exactly one radius from the corner. With
            // a zero velocity the quadratic term vanishes and no corner is found.
            const f32 b = 2.0f * velocity.dotProduct(base - *p);
            const f32 c = (*p - base).getLengthSQ() - 1.0f;
            if (getLowestRoot(s, b, c, 1.0f, root)) {
                t = root;
                found = true;
                point = *p;
                break;
            }
        }
        const core::vector3df* edges[3][2] = {{&v0, &v1}, {&v1, &v2}, {&v2, &v0}};
        for (const auto& edgeEnds : edges) {
            const core::vector3df& p1 = *edgeEnds[0];
            const core::vector3df edge = *edgeEnds[1] - p1;
            const core::vector3df toVertex = p1 - base;
            const f32 e = edge.getLengthSQ();
            const f32 ev = edge.dotProduct(velocity);
            const f32 et = edge.dotProduct(toVertex);
            // The same question for the infinite line through the edge. An edge of zero length
            // makes a zero, which getLowestRoot refuses, so the division by e below is not
            // reached.
            const f32 a = e * -s + ev * ev;
            const f32 b = e * (2.0f * velocity.dotProduct(toVertex)) - 2.0f * ev * et;
            const f32 c = e * (1.0f - toVertex.getLengthSQ()) + et * et;
            f32 root = 0.0f;
            // Passing t as the bound lets an edge replace just a later contact.
            if (getLowestRoot(a, b, c, t, root)) {
                // Position of the contact along the edge, 0 at p1 and 1 at the other end; a touch
                // beyond either end belongs to the line and not to the edge.
                const f32 f = (ev * root - et) / e;
                if (f >= 0.0f && f <= 1.0f) {
                    t = root;
                    found = true;
                    point = p1 + edge * f;
                }
            }
        }
    }
    if (!found)
        return;
    const f32 distance = t * velocity.getLength();
    // Equal distances keep the triangle tested first. The triangle is stored by value, since the
    // next slide level refills the scratch array it came from.
    if (!data.FoundCollision || distance < data.NearestDistance) {
        data.NearestDistance = distance;
        data.IntersectionPoint = point;
        data.FoundCollision = true;
        data.IntersectionTriangle = triangle;
        ++data.TriangleHits;
    }
}

bool CSceneCollisionManager::getLowestRoot(f32 a, f32 b, f32 c, f32 bound, f32& root)
{
    // Without a quadratic term both quotients are infinite or not numbers: no root qualifies.
    if (a == 0.0f)
        return false;
    const f32 det = b * b - 4.0f * a * c;
    if (det < 0.0f)
        return false;
    const f32 sq = std::sqrt(det);
    f32 r1 = (-b - sq) / (2.0f * a);
    f32 r2 = (-b + sq) / (2.0f * a);
    // The order depends on the sign of a, which the edge test makes negative. For a = -2, b = 3, c
    // = -1 the quotients are 1 and 0.5, so the swap puts 0.5 first.
    if (r1 > r2)
        std::swap(r1, r2);
    // Both limits are exclusive, so a touch at exactly time 0 is no root. When neither root fits,
    // the output keeps its value.
    if (r1 > 0.0f && r1 < bound) {
        root = r1;
        return true;
    }
    if (r2 > 0.0f && r2 < bound) {
        root = r2;
        return true;
    }
    return false;
}

} // namespace scene
} // namespace vantry
