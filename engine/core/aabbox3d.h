// aabbox3d: an axis-aligned box held as its minimum and maximum corners. Bounding volumes of
// nodes, meshes and particle systems, and the segment-box test of picking and collision.
// A default box runs from (-1, -1, -1) to (1, 1, 1).
#pragma once

#include "engine/core/line3d.h"
#include "engine/core/vector3d.h"

namespace vantry {
namespace core {

template <class T>
class aabbox3d
{
public:
    aabbox3d() : MinEdge(-1, -1, -1), MaxEdge(1, 1, 1) {}
    aabbox3d(const vector3d<T>& min, const vector3d<T>& max) : MinEdge(min), MaxEdge(max) {}
    explicit aabbox3d(const vector3d<T>& init) : MinEdge(init), MaxEdge(init) {}
    aabbox3d(T minx, T miny, T minz, T maxx, T maxy, T maxz)
        : MinEdge(minx, miny, minz), MaxEdge(maxx, maxy, maxz)
    {
    }

    bool operator==(const aabbox3d& o) const { return MinEdge == o.MinEdge && MaxEdge == o.MaxEdge; }
    bool operator!=(const aabbox3d& o) const { return !(*this == o); }

    // Both corners become the point.
    void reset(T x, T y, T z)
    {
        MaxEdge.set(x, y, z);
        MinEdge = MaxEdge;
    }
    void reset(const vector3d<T>& initValue)
    {
        MaxEdge = initValue;
        MinEdge = initValue;
    }
    void reset(const aabbox3d& initValue) { *this = initValue; }

    // Lowers each minimum coordinate above the point's and raises each maximum coordinate
    // below it.
    void addInternalPoint(T x, T y, T z)
    {
        if (x > MaxEdge.X)
            MaxEdge.X = x;
        if (y > MaxEdge.Y)
            MaxEdge.Y = y;
        if (z > MaxEdge.Z)
            MaxEdge.Z = z;
        if (x < MinEdge.X)
            MinEdge.X = x;
        if (y < MinEdge.Y)
            MinEdge.Y = y;
        if (z < MinEdge.Z)
            MinEdge.Z = z;
    }
    void addInternalPoint(const vector3d<T>& p) { addInternalPoint(p.X, p.Y, p.Z); }

    // Adds the other box's maximum corner, then its minimum corner, as points.
    void addInternalBox(const aabbox3d& b)
    {
        addInternalPoint(b.MaxEdge);
        addInternalPoint(b.MinEdge);
    }

    vector3d<T> getCenter() const { return (MinEdge + MaxEdge) / T(2); }
    vector3d<T> getExtent() const { return MaxEdge - MinEdge; }

    // True when both corners are the same point.
    bool isEmpty() const { return MinEdge == MaxEdge; }

    T getVolume() const
    {
        const vector3d<T> e = getExtent();
        return e.X * e.Y * e.Z;
    }

    T getArea() const
    {
        const vector3d<T> e = getExtent();
        return 2 * (e.X * e.Y + e.X * e.Z + e.Y * e.Z);
    }

    // Boundaries included.
    bool isPointInside(const vector3d<T>& p) const
    {
        return p.X >= MinEdge.X && p.X <= MaxEdge.X && p.Y >= MinEdge.Y && p.Y <= MaxEdge.Y &&
               p.Z >= MinEdge.Z && p.Z <= MaxEdge.Z;
    }

    // Boundaries excluded.
    bool isPointTotalInside(const vector3d<T>& p) const
    {
        return p.X > MinEdge.X && p.X < MaxEdge.X && p.Y > MinEdge.Y && p.Y < MaxEdge.Y &&
               p.Z > MinEdge.Z && p.Z < MaxEdge.Z;
    }

    // True when this box lies inside other (touching faces count).
    bool isFullInside(const aabbox3d& other) const
    {
        return MinEdge.X >= other.MinEdge.X && MinEdge.Y >= other.MinEdge.Y &&
               MinEdge.Z >= other.MinEdge.Z && MaxEdge.X <= other.MaxEdge.X &&
               MaxEdge.Y <= other.MaxEdge.Y && MaxEdge.Z <= other.MaxEdge.Z;
    }

    // True when the boxes overlap or touch.
    bool intersectsWithBox(const aabbox3d& other) const
    {
        return MinEdge.X <= other.MaxEdge.X && MinEdge.Y <= other.MaxEdge.Y &&
               MinEdge.Z <= other.MaxEdge.Z && MaxEdge.X >= other.MinEdge.X &&
               MaxEdge.Y >= other.MinEdge.Y && MaxEdge.Z >= other.MinEdge.Z;
    }

    // Swaps minimum and maximum on every axis where the minimum is the greater.
    void repair()
    {
        if (MinEdge.X > MaxEdge.X)
            swap(MinEdge.X, MaxEdge.X);
        if (MinEdge.Y > MaxEdge.Y)
            swap(MinEdge.Y, MaxEdge.Y);
        if (MinEdge.Z > MaxEdge.Z)
            swap(MinEdge.Z, MaxEdge.Z);
    }

    // The eight corners: with centre c and d = c - max, corner i is c +/- d per axis with the
    // sign patterns below; corner 0 is the minimum corner, corner 7 the maximum corner.
    void getEdges(vector3d<T>* edges) const
    {
        const vector3d<T> middle = getCenter();
        const vector3d<T> diag = middle - MaxEdge;
        edges[0].set(middle.X + diag.X, middle.Y + diag.Y, middle.Z + diag.Z);
        edges[1].set(middle.X + diag.X, middle.Y - diag.Y, middle.Z + diag.Z);
        edges[2].set(middle.X + diag.X, middle.Y + diag.Y, middle.Z - diag.Z);
        edges[3].set(middle.X + diag.X, middle.Y - diag.Y, middle.Z - diag.Z);
        edges[4].set(middle.X - diag.X, middle.Y + diag.Y, middle.Z + diag.Z);
        edges[5].set(middle.X - diag.X, middle.Y - diag.Y, middle.Z + diag.Z);
        edges[6].set(middle.X - diag.X, middle.Y + diag.Y, middle.Z - diag.Z);
        edges[7].set(middle.X - diag.X, middle.Y - diag.Y, middle.Z - diag.Z);
    }

    // One axis of the slab test for the segment from start to end, parameter t in [0, 1]:
    // narrows [tMin, tMax] to the part of the segment between boxMin and boxMax on this axis
    // and returns whether anything is left.
    static bool intersectsWithLine_impl_1d(T boxMin, T boxMax, T start, T end, T& tMin, T& tMax)
    {
        T t0;
        T t1;
        if (start < end) {
            if (start > boxMax || end < boxMin)
                return false;
            t0 = start < boxMin ? (boxMin - start) / (end - start) : T(0);
            t1 = end > boxMax ? (boxMax - start) / (end - start) : T(1);
        } else {
            // Covers start == end too: then both tests below fail or keep the full range, so
            // there is no division by zero.
            if (end > boxMax || start < boxMin)
                return false;
            t0 = start > boxMax ? (boxMax - start) / (end - start) : T(0);
            t1 = end < boxMin ? (boxMin - start) / (end - start) : T(1);
        }
        tMin = max_(tMin, t0);
        tMax = min_(tMax, t1);
        return tMin <= tMax;
    }

    // True when some part of the segment lies in the box (touching counts).
    bool intersectsWithLine(const line3d<T>& line) const
    {
        T tMin = 0;
        T tMax = 1;
        return intersectsWithLine_impl_1d(MinEdge.X, MaxEdge.X, line.start.X, line.end.X, tMin,
                                          tMax) &&
               intersectsWithLine_impl_1d(MinEdge.Y, MaxEdge.Y, line.start.Y, line.end.Y, tMin,
                                          tMax) &&
               intersectsWithLine_impl_1d(MinEdge.Z, MaxEdge.Z, line.start.Z, line.end.Z, tMin,
                                          tMax);
    }

    vector3d<T> MinEdge;
    vector3d<T> MaxEdge;
};

typedef aabbox3d<f32> aabbox3df;
typedef aabbox3d<s32> aabbox3di;

static_assert(sizeof(aabbox3d<f32>) == 24, "six floats: minimum corner, then maximum corner");

} // namespace core
} // namespace vantry
