// CMatrix4: a 4 x 4 matrix of 16 elements M[0] to M[15] followed by an identity flag. Element
// (row r, column c) is M[4r + c]; points are row vectors multiplied on the left, so the
// translation is M[12], M[13], M[14] and rows 0 to 2 are the images of the X, Y and Z axes.
// The product A * B transforms by B first, then by A.
//
// The flag, when true, promises that the matrix is the identity: products and inversion then
// take a short cut. Every operation that writes elements without keeping the promise clears
// it (the non-const element accessors included). Many results are exact single-precision values
// in a fixed order of operations; keep the order when editing.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/vantryMath.h"
#include "engine/core/vector3d.h"

#include <cmath>

namespace vantry {
namespace core {

template <class T>
class CMatrix4
{
public:
    enum eConstructor
    {
        EM4CONST_NOTHING = 0,
        EM4CONST_COPY,
        EM4CONST_IDENTITY,
        EM4CONST_TRANSPOSED,
        EM4CONST_INVERSE,
        EM4CONST_INVERSE_TRANSPOSED
    };

    // EM4CONST_NOTHING and EM4CONST_COPY give a zero matrix with the flag clear (there is
    // nothing to copy); every other value gives the identity with the flag set.
    explicit CMatrix4(eConstructor constructor = EM4CONST_IDENTITY);

    // Copy (flag kept), identity, transpose (flag kept), inverse, or transposed inverse of
    // other. When other has no inverse the two inverse forms give the zero matrix with the flag
    // clear. EM4CONST_NOTHING gives the zero matrix with the flag clear.
    CMatrix4(const CMatrix4& other, eConstructor constructor);

    CMatrix4(const CMatrix4& other) = default;
    CMatrix4& operator=(const CMatrix4& other) = default;

    // Element access: the writable forms clear the identity flag.
    T& operator()(int row, int col)
    {
        IdentityFlag = false;
        return M[row * 4 + col];
    }
    const T& operator()(int row, int col) const { return M[row * 4 + col]; }
    T& operator[](unsigned int index)
    {
        IdentityFlag = false;
        return M[index];
    }
    const T& operator[](unsigned int index) const { return M[index]; }

    const T* pointer() const { return M; }
    T* pointer()
    {
        IdentityFlag = false;
        return M;
    }

    // Copies 16 elements in storage order; clears the flag.
    CMatrix4& setM(const T* data);

    bool getIdentityFlag() const { return IdentityFlag; }
    void setIdentityFlag(bool flag) { IdentityFlag = flag; }

    // Equal when both carry the flag, or when all 16 elements are equal.
    bool operator==(const CMatrix4& other) const;
    bool operator!=(const CMatrix4& other) const { return !(*this == other); }

    // this * other: a point is transformed by other first. When either operand carries the
    // identity flag the result is a copy of the other one (flag included).
    CMatrix4 operator*(const CMatrix4& other) const;
    CMatrix4& operator*=(const CMatrix4& other);
    CMatrix4 operator+(const CMatrix4& other) const;
    CMatrix4 operator-(const CMatrix4& other) const;
    CMatrix4 operator*(const T& scalar) const;

    // this = a * b, with the identity short cut; a and b may be this matrix.
    CMatrix4& setbyproduct(const CMatrix4& a, const CMatrix4& b);
    // this = a * b computed element by element; a and b must not be this matrix.
    CMatrix4& setbyproduct_nocheck(const CMatrix4& a, const CMatrix4& b);

    CMatrix4& makeIdentity();
    // True when the flag is set or the elements are exactly those of the identity.
    bool isIdentity() const;

    CMatrix4& setTranslation(const vector3d<T>& translation);
    vector3d<T> getTranslation() const { return vector3d<T>(M[12], M[13], M[14]); }
    CMatrix4& setInverseTranslation(const vector3d<T>& translation);

    // Writes the scale into the diagonal elements 0, 5 and 10; other elements unchanged.
    CMatrix4& setScale(const vector3d<T>& scale);
    // The lengths of rows 0, 1 and 2 (the scale of an affine matrix without shear).
    vector3d<T> getScale() const;

    // The rotation part (elements 0-2, 4-6, 8-10) from Euler angles about X, then Y, then Z;
    // single-precision sines and cosines, products in double precision. Other elements are
    // unchanged; the flag is cleared. The degree form converts with the single-precision
    // constant first.
    CMatrix4& setRotationRadians(const vector3d<T>& rotation);
    CMatrix4& setRotationDegrees(const vector3d<T>& rotation);

    // Euler angles in degrees, each in [0, 360), of the rotation part (not normalised for
    // scale first). Near the poles (cos Y within 1e-8 of 0) X is 0 and Z takes the whole turn.
    vector3d<T> getRotationDegrees() const;

    // Point transform: (x, y, z, 1) * M without division by w.
    void transformVect(vector3d<T>& vect) const;
    void transformVect(vector3d<T>& out, const vector3d<T>& in) const;
    // Direction transform: the rotation part only.
    void rotateVect(vector3d<T>& vect) const;
    void rotateVect(vector3d<T>& out, const vector3d<T>& in) const;
    // Multiplies by the transposed rotation part (the inverse rotation of an orthonormal matrix).
    void inverseRotateVect(vector3d<T>& vect) const;
    void translateVect(vector3d<T>& vect) const;
    void inverseTranslateVect(vector3d<T>& vect) const;
    // The box around the eight transformed corners of box.
    void transformBoxEx(aabbox3d<T>& box) const;

    // out[4r + c] = M[4c + r]; out's flag = this flag.
    void getTransposed(CMatrix4& out) const;
    CMatrix4 getTransposed() const;

    // The inverse into out. With the flag set, out is a copy. Otherwise, by cofactors: when
    // |determinant| <= 1e-6 returns false and leaves out unchanged; else out = adjugate times
    // 1 / determinant, flag clear.
    bool getInverse(CMatrix4& out) const;
    // In place; on false the matrix is unchanged.
    bool makeInverse();

    T M[16];
    bool IdentityFlag;

private:
    void makeZero(bool flag);
};

typedef CMatrix4<f32> matrix4;

// The pools keep matrices as 68-byte elements: 16 floats and the flag word.
static_assert(sizeof(CMatrix4<f32>) == 68, "16 floats followed by the identity flag word");

template <class T>
inline void CMatrix4<T>::makeZero(bool flag)
{
    for (int i = 0; i < 16; ++i)
        M[i] = 0;
    IdentityFlag = flag;
}

template <class T>
inline CMatrix4<T>::CMatrix4(eConstructor constructor) : M(), IdentityFlag(false)
{
    if (constructor >= EM4CONST_IDENTITY)
        makeIdentity();
}

template <class T>
inline CMatrix4<T>::CMatrix4(const CMatrix4& other, eConstructor constructor)
    : M(), IdentityFlag(false)
{
    switch (constructor) {
    case EM4CONST_COPY:
        *this = other;
        break;
    case EM4CONST_IDENTITY:
        makeIdentity();
        break;
    case EM4CONST_TRANSPOSED:
        other.getTransposed(*this);
        break;
    case EM4CONST_INVERSE:
        if (!other.getInverse(*this))
            makeZero(false);
        break;
    case EM4CONST_INVERSE_TRANSPOSED:
        if (!other.getInverse(*this))
            makeZero(false);
        else
            *this = getTransposed();
        break;
    default:
        break;
    }
}

template <class T>
inline CMatrix4<T>& CMatrix4<T>::setM(const T* data)
{
    for (int i = 0; i < 16; ++i)
        M[i] = data[i];
    IdentityFlag = false;
    return *this;
}

template <class T>
inline bool CMatrix4<T>::operator==(const CMatrix4& other) const
{
    if (IdentityFlag && other.IdentityFlag)
        return true;
    for (int i = 0; i < 16; ++i)
        if (M[i] != other.M[i])
            return false;
    return true;
}

template <class T>
inline CMatrix4<T>& CMatrix4<T>::setbyproduct_nocheck(const CMatrix4& a, const CMatrix4& b)
{
    const T* m1 = a.M;
    const T* m2 = b.M;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            M[i + 4 * j] = m1[i] * m2[4 * j] + m1[i + 4] * m2[4 * j + 1] +
                           m1[i + 8] * m2[4 * j + 2] + m1[i + 12] * m2[4 * j + 3];
        }
    }
    IdentityFlag = false;
    return *this;
}

template <class T>
inline CMatrix4<T>& CMatrix4<T>::setbyproduct(const CMatrix4& a, const CMatrix4& b)
{
    if (a.IdentityFlag) {
        *this = b;
        return *this;
    }
    if (b.IdentityFlag) {
        *this = a;
        return *this;
    }
    if (&a == this || &b == this) {
        const CMatrix4 product = a * b;
        *this = product;
        return *this;
    }
    return setbyproduct_nocheck(a, b);
}

template <class T>
inline CMatrix4<T> CMatrix4<T>::operator*(const CMatrix4& other) const
{
    if (IdentityFlag)
        return other;
    if (other.IdentityFlag)
        return *this;
    CMatrix4 result(EM4CONST_NOTHING);
    result.setbyproduct_nocheck(*this, other);
    return result;
}

template <class T>
inline CMatrix4<T>& CMatrix4<T>::operator*=(const CMatrix4& other)
{
    return setbyproduct(*this, other);
}

template <class T>
inline CMatrix4<T> CMatrix4<T>::operator+(const CMatrix4& other) const
{
    CMatrix4 result(EM4CONST_NOTHING);
    for (int i = 0; i < 16; ++i)
        result.M[i] = M[i] + other.M[i];
    return result;
}

template <class T>
inline CMatrix4<T> CMatrix4<T>::operator-(const CMatrix4& other) const
{
    CMatrix4 result(EM4CONST_NOTHING);
    for (int i = 0; i < 16; ++i)
        result.M[i] = M[i] - other.M[i];
    return result;
}

template <class T>
inline CMatrix4<T> CMatrix4<T>::operator*(const T& scalar) const
{
    CMatrix4 result(EM4CONST_NOTHING);
    for (int i = 0; i < 16; ++i)
        result.M[i] = M[i] * scalar;
    return result;
}

template <class T>
inline CMatrix4<T>& CMatrix4<T>::makeIdentity()
{
    makeZero(true);
    M[0] = M[5] = M[10] = M[15] = 1;
    return *this;
}

template <class T>
inline bool CMatrix4<T>::isIdentity() const
{
    if (IdentityFlag)
        return true;
    for (int i = 0; i < 16; ++i)
        if (M[i] != ((i % 5) == 0 ? T(1) : T(0)))
            return false;
    return true;
}

template <class T>
inline CMatrix4<T>& CMatrix4<T>::setTranslation(const vector3d<T>& translation)
{
    M[12] = translation.X;
    M[13] = translation.Y;
    M[14] = translation.Z;
    IdentityFlag = false;
    return *this;
}

template <class T>
inline CMatrix4<T>& CMatrix4<T>::setInverseTranslation(const vector3d<T>& translation)
{
    M[12] = -translation.X;
    M[13] = -translation.Y;
    M[14] = -translation.Z;
    IdentityFlag = false;
    return *this;
}

template <class T>
inline CMatrix4<T>& CMatrix4<T>::setScale(const vector3d<T>& scale)
{
    M[0] = scale.X;
    M[5] = scale.Y;
    M[10] = scale.Z;
    IdentityFlag = false;
    return *this;
}

template <class T>
inline vector3d<T> CMatrix4<T>::getScale() const
{
    return vector3d<T>(vector3d<T>(M[0], M[1], M[2]).getLength(),
                       vector3d<T>(M[4], M[5], M[6]).getLength(),
                       vector3d<T>(M[8], M[9], M[10]).getLength());
}

template <class T>
inline CMatrix4<T>& CMatrix4<T>::setRotationRadians(const vector3d<T>& rotation)
{
    const f32 cr = std::cos(f32(rotation.X));
    const f32 sr = std::sin(f32(rotation.X));
    const f32 cp = std::cos(f32(rotation.Y));
    const f32 sp = std::sin(f32(rotation.Y));
    const f32 cy = std::cos(f32(rotation.Z));
    const f32 sy = std::sin(f32(rotation.Z));

    M[0] = T(f64(cp) * cy);
    M[1] = T(f64(cp) * sy);
    M[2] = T(-sp);

    const f64 srsp = f64(sr) * sp;
    const f64 crsp = f64(cr) * sp;

    M[4] = T(srsp * cy - f64(cr) * sy);
    M[5] = T(srsp * sy + f64(cr) * cy);
    M[6] = T(f64(sr) * cp);

    M[8] = T(crsp * cy + f64(sr) * sy);
    M[9] = T(crsp * sy - f64(sr) * cy);
    M[10] = T(f64(cr) * cp);
    IdentityFlag = false;
    return *this;
}

template <class T>
inline CMatrix4<T>& CMatrix4<T>::setRotationDegrees(const vector3d<T>& rotation)
{
    return setRotationRadians(rotation * T(DEGTORAD));
}

template <class T>
inline vector3d<T> CMatrix4<T>::getRotationDegrees() const
{
    const f64 y = -std::asin(clamp(f64(M[2]), -1.0, 1.0));
    const f64 k = std::cos(y);
    f64 x;
    f64 z;
    if (std::fabs(k) > ROUNDING_ERROR_f64) {
        x = std::atan2(f64(M[6]) / k, f64(M[10]) / k);
        z = std::atan2(f64(M[1]) / k, f64(M[0]) / k);
    } else {
        x = 0.0;
        z = std::atan2(-f64(M[4]), f64(M[5]));
    }
    vector3d<T> degrees(T(x * RADTODEG64), T(y * RADTODEG64), T(z * RADTODEG64));
    if (degrees.X < 0)
        degrees.X += 360;
    if (degrees.Y < 0)
        degrees.Y += 360;
    if (degrees.Z < 0)
        degrees.Z += 360;
    return degrees;
}

template <class T>
inline void CMatrix4<T>::transformVect(vector3d<T>& vect) const
{
    const T x = vect.X * M[0] + vect.Y * M[4] + vect.Z * M[8] + M[12];
    const T y = vect.X * M[1] + vect.Y * M[5] + vect.Z * M[9] + M[13];
    const T z = vect.X * M[2] + vect.Y * M[6] + vect.Z * M[10] + M[14];
    vect.set(x, y, z);
}

template <class T>
inline void CMatrix4<T>::transformVect(vector3d<T>& out, const vector3d<T>& in) const
{
    out = in;
    transformVect(out);
}

template <class T>
inline void CMatrix4<T>::rotateVect(vector3d<T>& vect) const
{
    const T x = vect.X * M[0] + vect.Y * M[4] + vect.Z * M[8];
    const T y = vect.X * M[1] + vect.Y * M[5] + vect.Z * M[9];
    const T z = vect.X * M[2] + vect.Y * M[6] + vect.Z * M[10];
    vect.set(x, y, z);
}

template <class T>
inline void CMatrix4<T>::rotateVect(vector3d<T>& out, const vector3d<T>& in) const
{
    out = in;
    rotateVect(out);
}

template <class T>
inline void CMatrix4<T>::inverseRotateVect(vector3d<T>& vect) const
{
    const T x = vect.X * M[0] + vect.Y * M[1] + vect.Z * M[2];
    const T y = vect.X * M[4] + vect.Y * M[5] + vect.Z * M[6];
    const T z = vect.X * M[8] + vect.Y * M[9] + vect.Z * M[10];
    vect.set(x, y, z);
}

template <class T>
inline void CMatrix4<T>::translateVect(vector3d<T>& vect) const
{
    vect.X = vect.X + M[12];
    vect.Y = vect.Y + M[13];
    vect.Z = vect.Z + M[14];
}

template <class T>
inline void CMatrix4<T>::inverseTranslateVect(vector3d<T>& vect) const
{
    vect.X = vect.X - M[12];
    vect.Y = vect.Y - M[13];
    vect.Z = vect.Z - M[14];
}

template <class T>
inline void CMatrix4<T>::transformBoxEx(aabbox3d<T>& box) const
{
    vector3d<T> edges[8];
    box.getEdges(edges);
    transformVect(edges[0]);
    box.reset(edges[0]);
    for (int i = 1; i < 8; ++i) {
        transformVect(edges[i]);
        box.addInternalPoint(edges[i]);
    }
}

template <class T>
inline void CMatrix4<T>::getTransposed(CMatrix4& out) const
{
    if (&out == this) {
        out = getTransposed();
        return;
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.M[4 * r + c] = M[4 * c + r];
    out.IdentityFlag = IdentityFlag;
}

template <class T>
inline CMatrix4<T> CMatrix4<T>::getTransposed() const
{
    CMatrix4 t(EM4CONST_NOTHING);
    getTransposed(t);
    return t;
}

template <class T>
inline bool CMatrix4<T>::getInverse(CMatrix4& out) const
{
    if (IdentityFlag) {
        out = *this;
        return true;
    }

    // b(i, j) is element (row j, column i): the minors s are those of columns 0 and 1 (over
    // every pair of rows), the minors c those of columns 2 and 3.
    const T* m = M;
    auto b = [m](int i, int j) { return m[4 * j + i]; };

    const T s0 = b(0, 0) * b(1, 1) - b(1, 0) * b(0, 1);
    const T s1 = b(0, 0) * b(1, 2) - b(1, 0) * b(0, 2);
    const T s2 = b(0, 0) * b(1, 3) - b(1, 0) * b(0, 3);
    const T s3 = b(0, 1) * b(1, 2) - b(1, 1) * b(0, 2);
    const T s4 = b(0, 1) * b(1, 3) - b(1, 1) * b(0, 3);
    const T s5 = b(0, 2) * b(1, 3) - b(1, 2) * b(0, 3);

    const T c5 = b(2, 2) * b(3, 3) - b(3, 2) * b(2, 3);
    const T c4 = b(2, 1) * b(3, 3) - b(3, 1) * b(2, 3);
    const T c3 = b(2, 1) * b(3, 2) - b(3, 1) * b(2, 2);
    const T c2 = b(2, 0) * b(3, 3) - b(3, 0) * b(2, 3);
    const T c1 = b(2, 0) * b(3, 2) - b(3, 0) * b(2, 2);
    const T c0 = b(2, 0) * b(3, 1) - b(3, 0) * b(2, 1);

    const T det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (abs_(det) <= T(ROUNDING_ERROR_f32))
        return false;
    const T inv = T(1) / det;

    // Adjugate of b, written transposed: out(r, c) = adj_b(c, r). Built aside first, since out
    // may be this matrix.
    T o[16];
    auto put = [&o](int i, int j, T value) { o[4 * j + i] = value; };
    put(0, 0, (b(1, 1) * c5 - b(1, 2) * c4 + b(1, 3) * c3) * inv);
    put(0, 1, (-b(0, 1) * c5 + b(0, 2) * c4 - b(0, 3) * c3) * inv);
    put(0, 2, (b(3, 1) * s5 - b(3, 2) * s4 + b(3, 3) * s3) * inv);
    put(0, 3, (-b(2, 1) * s5 + b(2, 2) * s4 - b(2, 3) * s3) * inv);
    put(1, 0, (-b(1, 0) * c5 + b(1, 2) * c2 - b(1, 3) * c1) * inv);
    put(1, 1, (b(0, 0) * c5 - b(0, 2) * c2 + b(0, 3) * c1) * inv);
    put(1, 2, (-b(3, 0) * s5 + b(3, 2) * s2 - b(3, 3) * s1) * inv);
    put(1, 3, (b(2, 0) * s5 - b(2, 2) * s2 + b(2, 3) * s1) * inv);
    put(2, 0, (b(1, 0) * c4 - b(1, 1) * c2 + b(1, 3) * c0) * inv);
    put(2, 1, (-b(0, 0) * c4 + b(0, 1) * c2 - b(0, 3) * c0) * inv);
    put(2, 2, (b(3, 0) * s4 - b(3, 1) * s2 + b(3, 3) * s0) * inv);
    put(2, 3, (-b(2, 0) * s4 + b(2, 1) * s2 - b(2, 3) * s0) * inv);
    put(3, 0, (-b(1, 0) * c3 + b(1, 1) * c1 - b(1, 2) * c0) * inv);
    put(3, 1, (b(0, 0) * c3 - b(0, 1) * c1 + b(0, 2) * c0) * inv);
    put(3, 2, (-b(3, 0) * s3 + b(3, 1) * s1 - b(3, 2) * s0) * inv);
    put(3, 3, (b(2, 0) * s3 - b(2, 1) * s1 + b(2, 2) * s0) * inv);
    for (int i = 0; i < 16; ++i)
        out.M[i] = o[i];
    out.IdentityFlag = false;
    return true;
}

template <class T>
inline bool CMatrix4<T>::makeInverse()
{
    CMatrix4 temp(EM4CONST_NOTHING);
    if (!getInverse(temp))
        return false;
    *this = temp;
    return true;
}

} // namespace core
} // namespace vantry
