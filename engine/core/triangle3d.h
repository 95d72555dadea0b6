// triangle3d: three corner points (pointA, pointB, pointC). Collision and picking meet
// segments with level triangles through getIntersectionWithLimitedLine.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/vector3d.h"

namespace vantry {
namespace core {

template <class T>
class triangle3d
{
public:
    triangle3d() : pointA(0, 0, 0), pointB(0, 0, 0), pointC(0, 0, 0) {}
    triangle3d(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
        : pointA(a), pointB(b), pointC(c)
    {
    }

    bool operator==(const triangle3d& o) const
    {
        return pointA == o.pointA && pointB == o.pointB && pointC == o.pointC;
    }
    bool operator!=(const triangle3d& o) const { return !(*this == o); }

    void set(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
    {
        pointA = a;
        pointB = b;
        pointC = c;
    }

    // True when p1 and p2 lie on the same side of the edge from a to b; a point on the edge's
    // line counts as on the same side.
    static bool isOnSameSide(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& a,
                             const vector3d<T>& b)
    {
        const vector3d<T> bminusa = b - a;
        const vector3d<T> cp1 = bminusa.crossProduct(p1 - a);
        const vector3d<T> cp2 = bminusa.crossProduct(p2 - a);
        return cp1.dotProduct(cp2) >= 0;
    }

    // True when p, taken to lie in the triangle's plane, is inside or on an edge.
    bool isPointInside(const vector3d<T>& p) const
    {
        return isOnSameSide(p, pointA, pointB, pointC) && isOnSameSide(p, pointB, pointA, pointC) &&
               isOnSameSide(p, pointC, pointA, pointB);
    }

    bool isTotalInsideBox(const aabbox3d<T>& box) const
    {
        return box.isPointInside(pointA) && box.isPointInside(pointB) && box.isPointInside(pointC);
    }

    // (B - A) x (C - A), not normalised.
    vector3d<T> getNormal() const { return (pointB - pointA).crossProduct(pointC - pointA); }

    plane3d<T> getPlane() const { return plane3d<T>(pointA, pointB, pointC); }

    // Where the segment meets the triangle. False when the segment is parallel to the plane
    // (|n . v| <= 1e-6 with n the unit normal), when the plane point lies outside the triangle
    // or beyond either end of the segment. out receives the plane point whenever the segment
    // is not parallel, also when the result is false.
    bool getIntersectionWithLimitedLine(const line3d<T>& line, vector3d<T>& out) const
    {
        vector3d<T> normal = (pointB - pointA).crossProduct(pointC - pointA);
        normal.normalize();
        const vector3d<T> v = line.end - line.start;
        const T nv = normal.dotProduct(v);
        if (abs_(nv) <= T(ROUNDING_ERROR_f32))
            return false;
        const T t = -(normal.dotProduct(line.start) - normal.dotProduct(pointA)) / nv;
        out = line.start + v * t;
        if (!isOnSameSide(out, pointA, pointB, pointC) ||
            !isOnSameSide(out, pointB, pointA, pointC) || !isOnSameSide(out, pointC, pointA, pointB))
            return false;
        const T lengthSQ = line.getLengthSQ();
        return out.getDistanceFromSQ(line.start) <= lengthSQ &&
               out.getDistanceFromSQ(line.end) <= lengthSQ;
    }

    vector3d<T> pointA;
    vector3d<T> pointB;
    vector3d<T> pointC;
};

typedef triangle3d<f32> triangle3df;
typedef triangle3d<s32> triangle3di;

} // namespace core
} // namespace vantry
