// plane3d: a plane as its normal and distance term D; the points p of the plane satisfy
// Normal . p + D = 0, and a point lies in front when that sum is positive. Used by view
// frusta, navigation meshes and collision.
#pragma once

#include "engine/core/vector3d.h"

namespace vantry {
namespace core {

enum EIntersectionRelation3D
{
    ISREL3D_FRONT = 0,
    ISREL3D_BACK,
    ISREL3D_PLANAR,
    ISREL3D_SPANNING,
    ISREL3D_CLIPPED
};

template <class T>
class plane3d
{
public:
    // Normal (0, 1, 0) through the origin; D is -0.0 for floats, as computed from the origin.
    plane3d() : Normal(0, 1, 0), D(-T(0)) {}
    plane3d(const vector3d<T>& memberPoint, const vector3d<T>& normal) : Normal(normal), D(0)
    {
        recalculateD(memberPoint);
    }
    plane3d(T nx, T ny, T nz, T d) : Normal(nx, ny, nz), D(d) {}
    plane3d(const vector3d<T>& normal, T d) : Normal(normal), D(d) {}
    plane3d(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& p3)
        : Normal(0, 1, 0), D(0)
    {
        setPlane(p1, p2, p3);
    }

    bool operator==(const plane3d& o) const { return D == o.D && Normal == o.Normal; }
    bool operator!=(const plane3d& o) const { return !(*this == o); }

    void setPlane(const vector3d<T>& point, const vector3d<T>& normal)
    {
        Normal = normal;
        recalculateD(point);
    }

    void setPlane(const vector3d<T>& normal, T d)
    {
        Normal = normal;
        D = d;
    }

    // The plane through three points, normal (p2 - p1) x (p3 - p1) normalised (a degenerate
    // triple keeps a zero normal).
    void setPlane(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& p3)
    {
        Normal = (p2 - p1).crossProduct(p3 - p1);
        Normal.normalize();
        recalculateD(p1);
    }

    void recalculateD(const vector3d<T>& memberPoint) { D = -memberPoint.dotProduct(Normal); }

    vector3d<T> getMemberPoint() const { return Normal * -D; }

    // Signed distance (in units of the normal's length).
    T getDistanceTo(const vector3d<T>& point) const { return point.dotProduct(Normal) + D; }

    EIntersectionRelation3D classifyPointRelation(const vector3d<T>& point) const
    {
        const T d = Normal.dotProduct(point) + D;
        if (d < -ROUNDING_ERROR_f32)
            return ISREL3D_BACK;
        if (d > ROUNDING_ERROR_f32)
            return ISREL3D_FRONT;
        return ISREL3D_PLANAR;
    }

    // True when a surface with this normal faces a viewer looking along lookDirection.
    bool isFrontFacing(const vector3d<T>& lookDirection) const
    {
        return Normal.dotProduct(lookDirection) <= 0;
    }

    // Where the line through linePoint along lineVect meets the plane; false (out unchanged)
    // when the line is parallel to the plane.
    bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
                                 vector3d<T>& outIntersection) const
    {
        const T t2 = Normal.dotProduct(lineVect);
        if (t2 == 0)
            return false;
        const T t = -(Normal.dotProduct(linePoint) + D) / t2;
        outIntersection = linePoint + lineVect * t;
        return true;
    }

    // The line common to this plane and other: a point on it and its direction
    // other.Normal x Normal. False (outputs unchanged) when the normals are parallel, that is
    // when the Gram determinant |n1|^2 |n2|^2 - (n1 . n2)^2 is below 1e-8.
    bool getIntersectionWithPlane(const plane3d& other, vector3d<T>& outLinePoint,
                                  vector3d<T>& outLineVect) const
    {
        const f64 a = f64(Normal.getLengthSQ());
        const f64 b = f64(other.Normal.getLengthSQ());
        const f64 g = f64(Normal.dotProduct(other.Normal));
        const f64 det = a * b - g * g;
        if (abs_(det) < ROUNDING_ERROR_f64)
            return false;
        const f64 k0 = (g * f64(other.D) - b * f64(D)) / det;
        const f64 k1 = (g * f64(D) - a * f64(other.D)) / det;
        outLineVect = other.Normal.crossProduct(Normal);
        outLinePoint = Normal * T(k0) + other.Normal * T(k1);
        return true;
    }

    // The point common to this plane and the two others. False with outPoint set to (0, 0, 0)
    // when two of them are parallel or the third is parallel to the line of the first two.
    bool getIntersectionWithPlanes(const plane3d& o1, const plane3d& o2,
                                   vector3d<T>& outPoint) const
    {
        vector3d<T> linePoint;
        vector3d<T> lineVect;
        if (getIntersectionWithPlane(o1, linePoint, lineVect) &&
            o2.getIntersectionWithLine(linePoint, lineVect, outPoint))
            return true;
        outPoint.set(0, 0, 0);
        return false;
    }

    vector3d<T> Normal;
    T D;
};

typedef plane3d<f32> plane3df;
typedef plane3d<s32> plane3di;

} // namespace core
} // namespace vantry
