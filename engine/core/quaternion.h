// quaternion: a rotation as four floats X, Y, Z, W (W the scalar part); (0, 0, 0, 1) is no
// rotation. Scene nodes keep their rotation as one; animation blends them with slerp.
//
// Conventions (they differ between operations and callers rely on each one as it stands):
// - set() from Euler angles and getMatrix()/toEulerDegree() agree with each other:
//   toEulerDegree(set(e)) gives e back (in [0, 360) degrees).
// - quaternion(matrix) and operator*(vector) agree with each other and with the matrix's own
//   transformVect, and are the conjugate of the first group: for a rotation matrix m,
//   quaternion(m).getMatrix() is m transposed.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/vantryMath.h"
#include "engine/core/vector3d.h"

#include <cmath>

namespace vantry {
namespace core {

class quaternion
{
public:
    quaternion() : X(0.0f), Y(0.0f), Z(0.0f), W(1.0f) {}
    quaternion(f32 x, f32 y, f32 z, f32 w) : X(x), Y(y), Z(z), W(w) {}
    // From Euler angles in radians (see set).
    quaternion(f32 x, f32 y, f32 z) : X(0.0f), Y(0.0f), Z(0.0f), W(1.0f) { set(x, y, z); }
    explicit quaternion(const vector3df& euler) : X(0.0f), Y(0.0f), Z(0.0f), W(1.0f)
    {
        set(euler);
    }
    // The rotation part of mat by the trace method, then normalised.
    explicit quaternion(const CMatrix4<f32>& mat);

    bool operator==(const quaternion& o) const
    {
        return X == o.X && Y == o.Y && Z == o.Z && W == o.W;
    }
    bool operator!=(const quaternion& o) const { return !(*this == o); }

    quaternion operator+(const quaternion& b) const
    {
        return quaternion(X + b.X, Y + b.Y, Z + b.Z, W + b.W);
    }
    quaternion operator*(f32 s) const { return quaternion(s * X, s * Y, s * Z, s * W); }
    quaternion& operator*=(f32 s)
    {
        X *= s;
        Y *= s;
        Z *= s;
        W *= s;
        return *this;
    }

    // The product this x other, component formulas in the fixed order below.
    quaternion operator*(const quaternion& other) const;
    quaternion& operator*=(const quaternion& other) { return (*this = (*this) * other); }

    // With q = (X, Y, Z): u = v x q, t = u x q; v + 2W u + 2t.
    vector3df operator*(const vector3df& v) const;

    f32 dotProduct(const quaternion& q2) const
    {
        return (X * q2.X) + (Y * q2.Y) + (Z * q2.Z) + (W * q2.W);
    }

    quaternion& set(f32 x, f32 y, f32 z, f32 w)
    {
        X = x;
        Y = y;
        Z = z;
        W = w;
        return *this;
    }
    // Euler angles in radians about X, Y and Z; half-angle sines and cosines and the products
    // in double precision; then normalize().
    quaternion& set(f32 x, f32 y, f32 z);
    quaternion& set(const vector3df& euler) { return set(euler.X, euler.Y, euler.Z); }

    // Scales to length 1 unless the squared length is exactly 1. A zero quaternion is left
    // unchanged (it has no direction to keep).
    quaternion& normalize();

    // The rotation matrix of the quaternion (not normalised first): rotation part as below,
    // translation 0, M[15] = 1, flag clear.
    CMatrix4<f32> getMatrix() const;
    void getMatrix(CMatrix4<f32>& dest) const;

    // The conjugate (the inverse rotation of a unit quaternion).
    quaternion& makeInverse()
    {
        X = -X;
        Y = -Y;
        Z = -Z;
        return *this;
    }

    quaternion& makeIdentity() { return set(0.0f, 0.0f, 0.0f, 1.0f); }

    // Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc (q1 is negated
    // when the dot product is negative). Within 0.05 of parallel it interpolates linearly and
    // normalises. Single precision. Sets and returns this.
    quaternion& slerp(quaternion q1, quaternion q2, f32 t);

    // W = cos(angle / 2), (X, Y, Z) = axis sin(angle / 2); the axis is not normalised first.
    quaternion& fromAngleAxis(f32 angle, const vector3df& axis);
    // Angle in radians and unit axis; (0, (0, 1, 0)) when the vector part is shorter than 1e-6
    // or W lies outside [-1, 1].
    void toAngleAxis(f32& angle, vector3df& axis) const;

    // Euler angles in degrees, each in [0, 360), of getMatrix().
    void toEulerDegree(vector3df& euler) const;

    // The rotation from direction from to direction to (both normalised when not zero).
    // Parallel: identity. Opposite: the half turn about from x (1, 0, 0), or from x (0, 1, 0)
    // when that is zero. Otherwise not normalised afterwards.
    quaternion& rotationFromTo(vector3df from, vector3df to);

    f32 X;
    f32 Y;
    f32 Z;
    f32 W;
};

static_assert(sizeof(quaternion) == 16, "X, Y, Z, W floats");

inline quaternion::quaternion(const CMatrix4<f32>& mat) : X(0.0f), Y(0.0f), Z(0.0f), W(1.0f)
{
    const f32* m = mat.M;
    const f32 trace = m[0] + m[5] + m[10];
    if (trace > 0.0f) {
        const f32 s = std::sqrt(trace + 1.0f);
        const f32 k = 0.5f / s;
        W = s / 2.0f;
        X = (m[9] - m[6]) * k;
        Y = (m[2] - m[8]) * k;
        Z = (m[4] - m[1]) * k;
    } else if (m[0] > m[5] && m[0] > m[10]) {
        const f32 s = std::sqrt(1.0f + m[0] - m[5] - m[10]);
        const f32 k = 0.5f / s;
        X = s / 2.0f;
        Y = (m[1] + m[4]) * k;
        Z = (m[8] + m[2]) * k;
        W = (m[9] - m[6]) * k;
    } else if (m[5] > m[10]) {
        const f32 s = std::sqrt(1.0f + m[5] - m[0] - m[10]);
        const f32 k = 0.5f / s;
        Y = s / 2.0f;
        X = (m[1] + m[4]) * k;
        Z = (m[6] + m[9]) * k;
        W = (m[2] - m[8]) * k;
    } else {
        const f32 s = std::sqrt(1.0f + m[10] - m[0] - m[5]);
        const f32 k = 0.5f / s;
        Z = s / 2.0f;
        X = (m[2] + m[8]) * k;
        Y = (m[6] + m[9]) * k;
        W = (m[4] - m[1]) * k;
    }
    normalize();
}

inline quaternion quaternion::operator*(const quaternion& b) const
{
    quaternion r;
    r.W = (W * b.W) - (X * b.X) - (Y * b.Y) - (Z * b.Z);
    r.X = (W * b.X) + (X * b.W) + (Z * b.Y) - (Y * b.Z);
    r.Y = (W * b.Y) + (Y * b.W) + (X * b.Z) - (Z * b.X);
    r.Z = (W * b.Z) + (Z * b.W) + (Y * b.X) - (X * b.Y);
    return r;
}

inline vector3df quaternion::operator*(const vector3df& v) const
{
    const vector3df q(X, Y, Z);
    vector3df u = v.crossProduct(q);
    vector3df t = u.crossProduct(q);
    u *= (2.0f * W);
    t *= 2.0f;
    return v + u + t;
}

inline quaternion& quaternion::set(f32 x, f32 y, f32 z)
{
    f64 angle = x * 0.5;
    const f64 sr = std::sin(angle);
    const f64 cr = std::cos(angle);
    angle = y * 0.5;
    const f64 sp = std::sin(angle);
    const f64 cp = std::cos(angle);
    angle = z * 0.5;
    const f64 sy = std::sin(angle);
    const f64 cy = std::cos(angle);

    X = f32(sr * cp * cy - cr * sp * sy);
    Y = f32(cr * sp * cy + sr * cp * sy);
    Z = f32(cr * cp * sy - sr * sp * cy);
    W = f32(cr * cp * cy + sr * sp * sy);
    return normalize();
}

inline quaternion& quaternion::normalize()
{
    const f32 n = X * X + Y * Y + Z * Z + W * W;
    if (n == 1.0f || n == 0.0f)
        return *this;
    return (*this *= (1.0f / std::sqrt(n)));
}

inline void quaternion::getMatrix(CMatrix4<f32>& dest) const
{
    f32* m = dest.M;
    m[0] = 1.0f - 2.0f * Y * Y - 2.0f * Z * Z;
    m[1] = 2.0f * X * Y + 2.0f * Z * W;
    m[2] = 2.0f * X * Z - 2.0f * Y * W;
    m[3] = 0.0f;
    m[4] = 2.0f * X * Y - 2.0f * Z * W;
    m[5] = 1.0f - 2.0f * X * X - 2.0f * Z * Z;
    m[6] = 2.0f * Y * Z + 2.0f * X * W;
    m[7] = 0.0f;
    m[8] = 2.0f * X * Z + 2.0f * Y * W;
    m[9] = 2.0f * Y * Z - 2.0f * X * W;
    m[10] = 1.0f - 2.0f * X * X - 2.0f * Y * Y;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
    dest.IdentityFlag = false;
}

inline CMatrix4<f32> quaternion::getMatrix() const
{
    CMatrix4<f32> m(CMatrix4<f32>::EM4CONST_NOTHING);
    getMatrix(m);
    return m;
}

inline quaternion& quaternion::slerp(quaternion q1, quaternion q2, f32 t)
{
    f32 d = q1.dotProduct(q2);
    if (d < 0.0f) {
        q1 *= -1.0f;
        d = -d;
    }
    if (1.0f - d >= 0.05f) {
        const f32 theta = std::acos(d);
        const f32 invSin = 1.0f / std::sin(theta);
        const f32 k1 = std::sin(theta * (1.0f - t)) * invSin;
        const f32 k2 = std::sin(theta * t) * invSin;
        *this = q1 * k1 + q2 * k2;
        return *this;
    }
    *this = q1 * (1.0f - t) + q2 * t;
    const f32 lengthSQ = dotProduct(*this);
    if (lengthSQ != 1.0f) {
        const f32 length = std::sqrt(lengthSQ);
        X /= length;
        Y /= length;
        Z /= length;
        W /= length;
    }
    return *this;
}

inline quaternion& quaternion::fromAngleAxis(f32 angle, const vector3df& axis)
{
    const f32 halfAngle = 0.5f * angle;
    const f32 s = std::sin(halfAngle);
    W = std::cos(halfAngle);
    X = s * axis.X;
    Y = s * axis.Y;
    Z = s * axis.Z;
    return *this;
}

inline void quaternion::toAngleAxis(f32& angle, vector3df& axis) const
{
    const f32 s = std::sqrt(X * X + Y * Y + Z * Z);
    if (abs_(s) <= ROUNDING_ERROR_f32 || W > 1.0f || W < -1.0f) {
        angle = 0.0f;
        axis.set(0.0f, 1.0f, 0.0f);
        return;
    }
    angle = 2.0f * std::acos(W);
    axis.set(X / s, Y / s, Z / s);
}

inline void quaternion::toEulerDegree(vector3df& euler) const
{
    euler = getMatrix().getRotationDegrees();
}

inline quaternion& quaternion::rotationFromTo(vector3df from, vector3df to)
{
    from.normalize();
    to.normalize();
    const f32 d = from.dotProduct(to);
    if (d >= 1.0f)
        return makeIdentity();
    if (d <= -1.0f) {
        vector3df axis = from.crossProduct(vector3df(1.0f, 0.0f, 0.0f));
        if (axis.getLengthSQ() == 0.0f)
            axis = from.crossProduct(vector3df(0.0f, 1.0f, 0.0f));
        axis.normalize();
        return fromAngleAxis(PI, axis);
    }
    const f32 s = std::sqrt(2.0f * (1.0f + d));
    const vector3df c = from.crossProduct(to) / s;
    X = c.X;
    Y = c.Y;
    Z = c.Z;
    W = s / 2.0f;
    return *this;
}

} // namespace core
} // namespace vantry
