// rect: an axis-aligned rectangle held as its upper-left and lower-right corners, used for GUI
// element areas, viewports, clipping and image regions. Whether the lower-right corner is
// inside depends on the user (images treat it as exclusive, GUI hit tests as inclusive).
#pragma once

#include "engine/core/dimension2d.h"
#include "engine/core/position2d.h"
#include "engine/core/vantryMath.h"

namespace vantry {
namespace core {

template <class T>
class rect
{
public:
    rect() : UpperLeftCorner(0, 0), LowerRightCorner(0, 0) {}
    rect(T x, T y, T x2, T y2) : UpperLeftCorner(x, y), LowerRightCorner(x2, y2) {}
    rect(const position2d<T>& upperLeft, const position2d<T>& lowerRight)
        : UpperLeftCorner(upperLeft), LowerRightCorner(lowerRight)
    {
    }
    rect(const position2d<T>& position, const dimension2d<T>& size)
        : UpperLeftCorner(position),
          LowerRightCorner(position.X + size.Width, position.Y + size.Height)
    {
    }

    bool operator==(const rect& other) const
    {
        return UpperLeftCorner == other.UpperLeftCorner &&
               LowerRightCorner == other.LowerRightCorner;
    }
    bool operator!=(const rect& other) const { return !(*this == other); }

    // Moves both corners.
    rect operator+(const position2d<T>& pos) const
    {
        rect r(*this);
        return r += pos;
    }
    rect& operator+=(const position2d<T>& pos)
    {
        UpperLeftCorner += pos;
        LowerRightCorner += pos;
        return *this;
    }
    rect operator-(const position2d<T>& pos) const
    {
        rect r(*this);
        return r -= pos;
    }
    rect& operator-=(const position2d<T>& pos)
    {
        UpperLeftCorner -= pos;
        LowerRightCorner -= pos;
        return *this;
    }

    T getWidth() const { return LowerRightCorner.X - UpperLeftCorner.X; }
    T getHeight() const { return LowerRightCorner.Y - UpperLeftCorner.Y; }
    dimension2d<T> getSize() const { return dimension2d<T>(getWidth(), getHeight()); }
    T getArea() const { return getWidth() * getHeight(); }

    // The middle point; for integer types the division truncates toward zero, so the centre of
    // (-3, -3)-(0, 0) is (-1, -1).
    position2d<T> getCenter() const
    {
        return position2d<T>(T((UpperLeftCorner.X + LowerRightCorner.X) / 2),
                             T((UpperLeftCorner.Y + LowerRightCorner.Y) / 2));
    }

    // True when the point lies in the rectangle, all four edges included.
    bool isPointInside(const position2d<T>& pos) const
    {
        return UpperLeftCorner.X <= pos.X && UpperLeftCorner.Y <= pos.Y &&
               LowerRightCorner.X >= pos.X && LowerRightCorner.Y >= pos.Y;
    }

    // True when the two rectangles share an area (touching edges do not count).
    bool isRectCollided(const rect& other) const
    {
        return LowerRightCorner.Y > other.UpperLeftCorner.Y &&
               UpperLeftCorner.Y < other.LowerRightCorner.Y &&
               LowerRightCorner.X > other.UpperLeftCorner.X &&
               UpperLeftCorner.X < other.LowerRightCorner.X;
    }

    // Cuts this rectangle to other. When they do not overlap the result is empty (zero width or
    // height) but its corners stay ordered: top is lowered to bottom, left to right.
    void clipAgainst(const rect& other)
    {
        LowerRightCorner.X = min_(LowerRightCorner.X, other.LowerRightCorner.X);
        LowerRightCorner.Y = min_(LowerRightCorner.Y, other.LowerRightCorner.Y);
        UpperLeftCorner.X = max_(UpperLeftCorner.X, other.UpperLeftCorner.X);
        UpperLeftCorner.Y = max_(UpperLeftCorner.Y, other.UpperLeftCorner.Y);
        if (UpperLeftCorner.Y > LowerRightCorner.Y)
            UpperLeftCorner.Y = LowerRightCorner.Y;
        if (UpperLeftCorner.X > LowerRightCorner.X)
            UpperLeftCorner.X = LowerRightCorner.X;
    }

    // Swaps the corners' coordinates where right < left or bottom < top.
    void repair()
    {
        if (LowerRightCorner.X < UpperLeftCorner.X)
            swap(LowerRightCorner.X, UpperLeftCorner.X);
        if (LowerRightCorner.Y < UpperLeftCorner.Y)
            swap(LowerRightCorner.Y, UpperLeftCorner.Y);
    }

    // True when the corners are ordered (an empty rectangle is valid).
    bool isValid() const
    {
        return LowerRightCorner.X >= UpperLeftCorner.X && LowerRightCorner.Y >= UpperLeftCorner.Y;
    }

    // Grows the rectangle so that it contains the point.
    void addInternalPoint(T x, T y)
    {
        if (x > LowerRightCorner.X)
            LowerRightCorner.X = x;
        if (y > LowerRightCorner.Y)
            LowerRightCorner.Y = y;
        if (x < UpperLeftCorner.X)
            UpperLeftCorner.X = x;
        if (y < UpperLeftCorner.Y)
            UpperLeftCorner.Y = y;
    }
    void addInternalPoint(const position2d<T>& p) { addInternalPoint(p.X, p.Y); }

    position2d<T> UpperLeftCorner;
    position2d<T> LowerRightCorner;
};

typedef rect<f32> rectf;
typedef rect<s32> recti;

} // namespace core
} // namespace vantry
