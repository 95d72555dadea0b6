// line2d: a 2D segment from start to end (attribute values).
#pragma once

#include "engine/core/vector2d.h"

namespace vantry {
namespace core {

template <class T>
class line2d
{
public:
    // The default ends differ, so a new segment is not a single point.
    line2d() : start(0, 0), end(1, 1) {}
    line2d(T xa, T ya, T xb, T yb) : start(xa, ya), end(xb, yb) {}
    line2d(const vector2d<T>& s, const vector2d<T>& e) : start(s), end(e) {}

    // Direction counts: the same segment with its ends swapped compares unequal.
    bool operator==(const line2d& o) const { return start == o.start && end == o.end; }
    bool operator!=(const line2d& o) const { return !(*this == o); }

    void setLine(T xa, T ya, T xb, T yb)
    {
        start.set(xa, ya);
        end.set(xb, yb);
    }

    T getLength() const { return start.getDistanceFrom(end); }
    // Leads from start to end and is not normalised: (1, 2) to (4, 6) gives (3, 4).
    vector2d<T> getVector() const { return end - start; }
    // The ends are added before halving, so with s32 the sums must fit as well.
    vector2d<T> getMiddle() const { return (start + end) / T(2); }

    vector2d<T> start;
    vector2d<T> end;
};

typedef line2d<f32> line2df;
typedef line2d<s32> line2di;

} // namespace core
} // namespace vantry
