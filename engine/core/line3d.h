// line3d: a 3D segment from start to end: rays for picking and collision, navigation-mesh
// edges, debug lines.
#pragma once

#include "engine/core/vector3d.h"

namespace vantry {
namespace core {

template <class T>
class line3d
{
public:
    line3d() : start(0, 0, 0), end(1, 1, 1) {}
    line3d(T xa, T ya, T za, T xb, T yb, T zb) : start(xa, ya, za), end(xb, yb, zb) {}
    line3d(const vector3d<T>& s, const vector3d<T>& e) : start(s), end(e) {}

    bool operator==(const line3d& o) const { return start == o.start && end == o.end; }
    bool operator!=(const line3d& o) const { return !(*this == o); }

    line3d operator+(const vector3d<T>& p) const { return line3d(start + p, end + p); }
    line3d operator-(const vector3d<T>& p) const { return line3d(start - p, end - p); }

    void setLine(const vector3d<T>& s, const vector3d<T>& e)
    {
        start = s;
        end = e;
    }

    T getLength() const { return start.getDistanceFrom(end); }
    T getLengthSQ() const { return start.getDistanceFromSQ(end); }
    vector3d<T> getMiddle() const { return (start + end) / T(2); }
    vector3d<T> getVector() const { return end - start; }

    // The point of the segment nearest to point (an end when the foot of the perpendicular
    // lies outside). A segment of length 0 gives its start.
    vector3d<T> getClosestPoint(const vector3d<T>& point) const
    {
        const vector3d<T> v = end - start;
        const T lengthSQ = v.getLengthSQ();
        if (lengthSQ == 0)
            return start;
        const T t = (point - start).dotProduct(v) / lengthSQ;
        if (t <= 0)
            return start;
        if (t >= 1)
            return end;
        return start + v * t;
    }

    vector3d<T> start;
    vector3d<T> end;
};

typedef line3d<f32> line3df;
typedef line3d<s32> line3di;

} // namespace core
} // namespace vantry
