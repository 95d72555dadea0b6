/*
 * Checks the engine's math and text code against results worked out by hand, mostly as tables of
 * cases that one loop runs through the function under test. The Near overloads compare vectors,
 * quaternions and matrices within a tolerance and describe a mismatch; a tolerance of 0 asks for
 * equal elements. Matrices are built straight into M, with four elements to a row and the
 * translation in M[12] to M[14]. Later parts cover sorting, numbers as text, bounds of raw vertex
 * data, float parsing and string conversion. One test changes the process-buffer settings and has
 * to turn excess allocation back on before it ends.
 */
#include "engine/core/CMatrix4.h"
#include "engine/core/NumberText.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/computeBoundingBox.h"
#include "engine/core/dimension2d.h"
#include "engine/core/fast_atof.h"
#include "engine/core/heapsort.h"
#include "engine/core/line2d.h"
#include "engine/core/line3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/position2d.h"
#include "engine/core/quaternion.h"
#include "engine/core/rect.h"
#include "engine/core/stringConversion.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/core/vector4d.h"
#include "platform/Rand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Vectors, matrices, quaternions, boxes, triangles, planes and rectangles: values checked by
// hand, with the singular and degenerate inputs that callers meet.
using namespace vantry;
using namespace vantry::core;

namespace {

::testing::AssertionResult Near(const vector3df& expected, const vector3df& actual, f32 tol)
{
    if (actual.equals(expected, tol))
        return ::testing::AssertionSuccess();
    // EXPECT_TRUE alone would only report false; the streamed text puts both vectors into the
    // failure message.
    return ::testing::AssertionFailure()
           << "expected (" << expected.X << ", " << expected.Y << ", " << expected.Z << "), got ("
           << actual.X << ", " << actual.Y << ", " << actual.Z << ")";
}

::testing::AssertionResult Near(const quaternion& e, const quaternion& a, f32 tol)
{
    // The sign counts here: q and -q are the same rotation but compare as different, so a caller
    // that accepts either has to try both. A NaN component fails, because no comparison with NaN
    // is true.
    if (std::fabs(e.X - a.X) <= tol && std::fabs(e.Y - a.Y) <= tol &&
        std::fabs(e.Z - a.Z) <= tol && std::fabs(e.W - a.W) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << e.X << ", " << e.Y << ", " << e.Z
                                         << ", " << e.W << "), got (" << a.X << ", " << a.Y
                                         << ", " << a.Z << ", " << a.W << ")";
}

::testing::AssertionResult Near(const matrix4& e, const matrix4& a, f32 tol)
{
    // Written as !(difference <= tol) so that a NaN element fails; a test for difference > tol
    // would let it pass. The identity flag is not compared, so tests that care about it check it
    // separately.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(e.M[i] - a.M[i]) <= tol))
            return ::testing::AssertionFailure()
                   << "element " << i << ": expected " << e.M[i] << ", got " << a.M[i];
    return ::testing::AssertionSuccess();
}

// Fills M in storage order, so a list reads as four rows of four. Elements missing from the list
// keep what the EM4CONST_NOTHING constructor gave them, and the tables use MatrixOf({}) as the
// zero matrix. Nothing bounds i, so a list must not hold more than 16 elements.
matrix4 MatrixOf(std::initializer_list<f32> elements)
{
    matrix4 m(matrix4::EM4CONST_NOTHING);
    int i = 0;
    for (f32 e : elements)
        m.M[i++] = e;
    return m;
}

// Row r, column c holds 4r + c + 1. All elements differ, so a swapped index shows up as a wrong
// number. The matrix is singular and can't serve where an inverse is needed.
matrix4 Sequential()
{
    matrix4 m(matrix4::EM4CONST_NOTHING);
    for (int i = 0; i < 16; ++i)
        m.M[i] = f32(i + 1);
    return m;
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST(MathLayout, MatrixIsSixteenFloatsAndFlagWord)
{
    // 16 floats of 4 bytes and one 4-byte flag word: 64 + 4 = 68. A virtual function or another
    // member would change these sizes.
    EXPECT_EQ(68u, sizeof(matrix4));
    EXPECT_EQ(24u, sizeof(aabbox3df));
    EXPECT_EQ(16u, sizeof(quaternion));
    EXPECT_EQ(12u, sizeof(vector3df));
    EXPECT_EQ(16u, sizeof(recti));
    EXPECT_EQ(16u, sizeof(plane3df));
    // Three corners of 12 bytes each, with no stored normal.
    EXPECT_EQ(36u, sizeof(triangle3df));
}

// ---------------------------------------------------------------------------------------------
// Matrix construction and inversion

TEST(MathMatrix, ConstructorsByMode)
{
    // The default constructor yields the identity with its flag already set.
    const matrix4 identity;
    EXPECT_TRUE(identity.getIdentityFlag());
    EXPECT_TRUE(Near(MatrixOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), identity, 0));

    // With no source matrix, the copy mode has nothing to copy and gives the same result as
    // EM4CONST_NOTHING, with the flag clear.
    for (auto mode : {matrix4::EM4CONST_NOTHING, matrix4::EM4CONST_COPY}) {
        const matrix4 m(mode);
        EXPECT_FALSE(m.getIdentityFlag()) << mode;
        EXPECT_TRUE(Near(MatrixOf({}), m, 0)) << mode;
    }
    // With no source matrix, the transposing and inverting modes give the flagged identity
    // instead.
    for (auto mode : {matrix4::EM4CONST_TRANSPOSED, matrix4::EM4CONST_INVERSE,
                      matrix4::EM4CONST_INVERSE_TRANSPOSED}) {
        const matrix4 m(mode);
        EXPECT_TRUE(m.getIdentityFlag()) << mode;
        EXPECT_TRUE(m.isIdentity()) << mode;
    }

    const matrix4 seq = Sequential();
    EXPECT_TRUE(Near(seq, matrix4(seq, matrix4::EM4CONST_COPY), 0));
    const matrix4 t(seq, matrix4::EM4CONST_TRANSPOSED);
    EXPECT_FALSE(t.getIdentityFlag());
    EXPECT_EQ(5.0f, t.M[1]);  // row 0, column 1 of the transpose = row 1, column 0
    EXPECT_EQ(2.0f, t.M[4]);
    // M[3] is row 0, column 3, so it comes from row 3, column 0 of the source: M[12] = 12 + 1 =
    // 13.
    EXPECT_EQ(13.0f, t.M[3]);
    // The identity mode sets the flag although seq itself is no identity.
    EXPECT_TRUE(matrix4(seq, matrix4::EM4CONST_IDENTITY).getIdentityFlag());
    // The flag travels with copies and transposes.
    EXPECT_TRUE(matrix4(identity, matrix4::EM4CONST_COPY).getIdentityFlag());
    EXPECT_TRUE(matrix4(identity, matrix4::EM4CONST_TRANSPOSED).getIdentityFlag());
}

TEST(MathMatrix, SingularMatrixHasNoInverse)
{
    // seq has rank 2 (rows in arithmetic progression): determinant 0.
    const matrix4 seq = Sequential();
    // A constructor can't return false, so a failed inversion shows only as a matrix of zeros with
    // a clear flag. Code that needs to know whether it worked should call getInverse.
    const matrix4 inverse(seq, matrix4::EM4CONST_INVERSE);
    EXPECT_FALSE(inverse.getIdentityFlag());
    EXPECT_TRUE(Near(MatrixOf({}), inverse, 0));
    const matrix4 inverseT(seq, matrix4::EM4CONST_INVERSE_TRANSPOSED);
    EXPECT_FALSE(inverseT.getIdentityFlag());
    EXPECT_TRUE(Near(MatrixOf({}), inverseT, 0));

    // getInverse leaves its output as it was, flag included; makeInverse leaves the matrix.
    matrix4 out;
    // A marker that differs from both the identity and the zero matrix, so any write by getInverse
    // would be noticed.
    out.M[3] = 7.0f;
    out.setIdentityFlag(true);
    EXPECT_FALSE(seq.getInverse(out));
    EXPECT_EQ(7.0f, out.M[3]);
    EXPECT_TRUE(out.getIdentityFlag());
    matrix4 inPlace = seq;
    EXPECT_FALSE(inPlace.makeInverse());
    EXPECT_TRUE(Near(seq, inPlace, 0));
}

struct SInverseCase
{
    const char* name;
    matrix4 m;
    bool invertible;
    // Compared only when invertible is true; the other rows hold a filler.
    matrix4 expected;
};

TEST(MathMatrix, InverseTable)
{
    // In the second row, undoing a scale of 2 followed by a move of (1, 2, 3) negates and halves
    // the move: (-0.5, -1, -1.5). In the last row the upper left 2x2 block has the determinant 1 *
    // 2 - 1 * 2 = 0.
    const SInverseCase cases[] = {
        {"diagonal", MatrixOf({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1}), true,
         MatrixOf({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})},
        {"scale 2 and translation", MatrixOf({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}),
         true, MatrixOf({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, -0.5f, -1, -1.5f, 1})},
        {"quarter turn about Z", MatrixOf({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), true,
         MatrixOf({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        // |det| = 5e-7 is at or below the 1e-6 threshold; 2e-6 is above it.
        {"determinant 5e-7", MatrixOf({0.0005f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         false, MatrixOf({})},
        {"determinant 2e-6", MatrixOf({0.002f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         true, MatrixOf({500, 0, 0, 0, 0, 1000, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"zero matrix", MatrixOf({}), false, MatrixOf({})},
        {"two equal columns", MatrixOf({1, 1, 0, 0, 2, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), false,
         MatrixOf({})},
    };
    for (const SInverseCase& c : cases) {
        matrix4 out(matrix4::EM4CONST_NOTHING);
        EXPECT_EQ(c.invertible, c.m.getInverse(out)) << c.name;
        if (c.invertible) {
            // The tolerance is wide because expected elements go up to 1000, where neighbouring
            // floats are already about 6e-5 apart.
            EXPECT_TRUE(Near(c.expected, out, 1e-3f)) << c.name;
            EXPECT_FALSE(out.getIdentityFlag()) << c.name;
        }
    }
}

TEST(MathMatrix, InverseUndoesTransform)
{
    // Rotation, translation and uneven scale together, so that neither a transpose nor a negated
    // translation alone would pass as the inverse.
    matrix4 m;
    m.setRotationDegrees(vector3df(10, 20, 30));
    m.setTranslation(vector3df(4, -5, 6));
    m.M[0] *= 2.0f;  // some non-uniform scale along the first row
    m.M[1] *= 2.0f;
    m.M[2] *= 2.0f;

    matrix4 inverse(matrix4::EM4CONST_NOTHING);
    ASSERT_TRUE(m.getInverse(inverse));
    const matrix4 product = m * inverse;
    EXPECT_TRUE(Near(MatrixOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), product, 1e-5f));

    // A point is moved by the translation too, so the way there and back also checks the inverse's
    // last row.
    vector3df p(1.5f, -2.0f, 7.0f);
    m.transformVect(p);
    inverse.transformVect(p);
    EXPECT_TRUE(Near(vector3df(1.5f, -2.0f, 7.0f), p, 1e-5f));

    // In place, and into itself, give the same.
    matrix4 a = m;
    // makeInverse and getInverse(b) on b itself write over their own input, so the result must be
    // complete before the first element is stored. The comparison is exact because the arithmetic
    // is the same.
    ASSERT_TRUE(a.makeInverse());
    EXPECT_TRUE(Near(inverse, a, 0));
    matrix4 b = m;
    ASSERT_TRUE(b.getInverse(b));
    EXPECT_TRUE(Near(inverse, b, 0));
}

TEST(MathMatrix, IdentityFlagShortCuts)
{
    // A flagged matrix inverts to a copy of itself, even when its elements say otherwise.
    matrix4 flagged = Sequential();
    // The flag is trusted over the elements. Code that writes M directly must therefore clear the
    // flag itself, or inversion and products will treat the matrix as the identity.
    flagged.setIdentityFlag(true);
    matrix4 out(matrix4::EM4CONST_NOTHING);
    EXPECT_TRUE(flagged.getInverse(out));
    EXPECT_TRUE(out.getIdentityFlag());
    EXPECT_TRUE(Near(Sequential(), out, 0));

    // Products with a flagged operand are copies of the other operand, flag included.
    const matrix4 identity;
    const matrix4 seq = Sequential();
    EXPECT_TRUE(Near(seq, identity * seq, 0));
    // The product of a flagged and an unflagged matrix is the unflagged one, so its flag is clear;
    // only two flagged operands give a flagged product.
    EXPECT_FALSE((identity * seq).getIdentityFlag());
    EXPECT_TRUE(Near(seq, seq * identity, 0));
    EXPECT_TRUE((identity * identity).getIdentityFlag());

    // Writing an element through the accessors clears the flag.
    matrix4 m;
    // This stores the value the element already had, and the flag goes all the same. A clear flag
    // therefore does not mean that the matrix differs from the identity; isIdentity() looks at the
    // elements.
    m[12] = 0.0f;
    EXPECT_FALSE(m.getIdentityFlag());
    EXPECT_TRUE(m.isIdentity());  // elements are still those of the identity
    matrix4 n;
    // Row 3, column 0 is M[3 * 4 + 0] = M[12], the X of the translation.
    n(3, 0) = 1.0f;
    EXPECT_FALSE(n.getIdentityFlag());
    EXPECT_FALSE(n.isIdentity());
    EXPECT_EQ(1.0f, n.M[12]);
}

TEST(MathMatrix, ProductAppliesRightOperandFirst)
{
    // Scaling and translating don't commute, so the two orders give different points and show
    // which operand acts first.
    matrix4 translate;
    translate.setTranslation(vector3df(10, 0, 0));
    matrix4 scale;
    scale.setScale(vector3df(2, 2, 2));

    vector3df p(1, 0, 0);
    (translate * scale).transformVect(p);  // scaled to 2, then moved to 12
    EXPECT_EQ(vector3df(12, 0, 0), p);
    // transformVect changed p in place, so the point is set again for the second order.
    p.set(1, 0, 0);
    (scale * translate).transformVect(p);  // moved to 11, then scaled to 22
    EXPECT_EQ(vector3df(22, 0, 0), p);

    // Element formula: (A * B)[i + 4j] = sum over k of A[i + 4k] * B[k + 4j].
    const matrix4 a = Sequential();
    // Multiplying by the transpose makes M[0] a sum of squares that is easy to check by hand. Sums
    // of small integers are exact in floats, so the loop can compare without a tolerance.
    const matrix4 b = Sequential().getTransposed();
    const matrix4 ab = a * b;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            f32 sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.M[i + 4 * k] * b.M[k + 4 * j];
            EXPECT_EQ(sum, ab.M[i + 4 * j]) << i << ", " << j;
        }
    EXPECT_EQ(276.0f, ab.M[0]);  // 1*1 + 5*5 + 9*9 + 13*13

    matrix4 c = a;
    // c is both source and target, so the old elements must still be readable until the whole
    // product is known.
    c *= b;  // multiplying into an operand
    EXPECT_TRUE(Near(ab, c, 0));
}

TEST(MathMatrix, TransformsPointsAndDirections)
{
    // Points and directions differ in the fourth row: transformVect adds 13, 14 and 15, rotateVect
    // doesn't. The X results are therefore 1 + 10 + 27 + 13 = 51 and 1 + 10 + 27 = 38.
    const matrix4 m = Sequential();  // M[i] = i + 1
    vector3df v(1, 2, 3);
    m.transformVect(v);
    EXPECT_EQ(vector3df(51, 58, 65), v);  // 1*1 + 2*5 + 3*9 + 13, ...
    v.set(1, 2, 3);
    m.rotateVect(v);
    EXPECT_EQ(vector3df(38, 44, 50), v);
    v.set(1, 2, 3);
    // This multiplies by the transposed 3x3 part. It undoes rotateVect only for a pure rotation,
    // and seq is none, so (1, 2, 3) doesn't come back here.
    m.inverseRotateVect(v);
    EXPECT_EQ(vector3df(14, 38, 62), v);  // 1*1 + 2*2 + 3*3, 1*5 + 2*6 + 3*7, ...
    vector3df out;
    // The two-argument form leaves its input alone and writes the result to out.
    m.transformVect(out, vector3df(1, 2, 3));
    EXPECT_EQ(vector3df(51, 58, 65), out);

    matrix4 t;
    t.setTranslation(vector3df(1, 2, 3));
    EXPECT_EQ(vector3df(1, 2, 3), t.getTranslation());
    aabbox3df box(vector3df(-1, -1, -1), vector3df(1, 1, 1));
    // setScale writes the diagonal and keeps the translation set before it. X then runs from -1 *
    // 2 + 1 = -1 to 1 * 2 + 1 = 3, while Y and Z are only moved.
    t.setScale(vector3df(2, 1, 1));
    t.transformBoxEx(box);
    EXPECT_EQ(vector3df(-1, 1, 2), box.MinEdge);
    EXPECT_EQ(vector3df(3, 3, 4), box.MaxEdge);
}

// ---------------------------------------------------------------------------------------------
// Euler angles

TEST(MathMatrix, SetRotationDegreesWritesOnlyTheRotationPart)
{
    // Started from a matrix with no zeros, so the result shows which elements are touched. The
    // nine of the 3x3 part are overwritten, along with any scale they held; M[3], M[7], M[11] and
    // the last row survive.
    matrix4 m = Sequential();
    m.setRotationDegrees(vector3df(0, 0, 0));
    EXPECT_FALSE(m.getIdentityFlag());
    EXPECT_TRUE(Near(MatrixOf({1, 0, 0, 4, 0, 1, 0, 8, 0, 0, 1, 12, 13, 14, 15, 16}), m, 0));

    // A quarter turn about Z: x goes to y.
    m.setRotationDegrees(vector3df(0, 0, 90));
    vector3df v(1, 0, 0);
    m.rotateVect(v);
    EXPECT_TRUE(Near(vector3df(0, 1, 0), v, 1e-6f));
    // Compared exactly: the sine of 90 degrees has to come out as 1, not merely close to it.
    EXPECT_EQ(1.0f, m.M[1]);
    EXPECT_EQ(-1.0f, m.M[4]);
    // About Y by 90: M[2] = -sin.
    m.setRotationDegrees(vector3df(0, 90, 0));
    EXPECT_EQ(-1.0f, m.M[2]);
    // About X by 90: M[6] = sin, M[9] = -sin.
    m.setRotationDegrees(vector3df(90, 0, 0));
    EXPECT_EQ(1.0f, m.M[6]);
    EXPECT_EQ(-1.0f, m.M[9]);
}

// Angles in degrees about X, Y and Z. The two triples differ where an angle lies outside [0, 360)
// or at the pole, but describe the same rotation.
struct SEulerCase
{
    vector3df in;
    vector3df out;
};

TEST(MathMatrix, RotationDegreesRoundTrip)
{
    // Negative angles come back with 360 added, so -45 is read as 315. At the pole only the
    // difference of Z and X is kept: 40 - 30 = 10, and 30 - 40 = -10, which is read as 350.
    const SEulerCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{0, 0, -90}, {0, 0, 270}},  // negative angles come back in [0, 360)
        {{10, 20, 30}, {10, 20, 30}},
        {{350, 10, 200}, {350, 10, 200}},
        {{-45, -30, -10}, {315, 330, 350}},
        {{0, 0, 180}, {0, 0, 180}},
        {{120, 0, 0}, {120, 0, 0}},
        // At the pole (Y = 90) X and Z are not separable: X becomes 0, Z takes Z - X.
        {{30, 90, 40}, {0, 90, 10}},
        {{40, 90, 30}, {0, 90, 350}},
    };
    for (const SEulerCase& c : cases) {
        matrix4 m;
        m.setRotationDegrees(c.in);
        // The angles pass through sines and cosines held as floats, hence the tolerance of 2e-3
        // degrees below.
        const vector3df got = m.getRotationDegrees();
        EXPECT_TRUE(Near(c.out, got, 2e-3f)) << c.in.X << ", " << c.in.Y << ", " << c.in.Z;
        // Near alone would accept -0.001 for an expected 0; the range check would not.
        EXPECT_GE(got.X, 0.0f);
        EXPECT_LT(got.X, 360.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Quaternions

TEST(MathQuaternion, EulerConstructionAndAngleAxis)
{
    quaternion q;
    q.set(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(quaternion(0, 0, 0, 1), q);
    // Starts at a value that isn't the answer, so the check proves that toAngleAxis wrote it.
    f32 angle = 5.0f;
    vector3df axis;
    q.toAngleAxis(angle, axis);
    EXPECT_EQ(0.0f, angle);
    EXPECT_EQ(vector3df(0, 1, 0), axis);

    // A quarter turn's quaternion holds the sine and cosine of half its angle, and both are
    // sqrt(0.5) at 45 degrees. The Euler constructors below take radians.
    const f32 h = std::sqrt(0.5f);
    EXPECT_TRUE(Near(quaternion(0, 0, h, h), quaternion(0.0f, 0.0f, HALF_PI), 1e-7f));
    EXPECT_TRUE(Near(quaternion(h, 0, 0, h), quaternion(vector3df(HALF_PI, 0, 0)), 1e-7f));

    quaternion(0, 0, h, h).toAngleAxis(angle, axis);
    EXPECT_NEAR(HALF_PI, angle, 1e-6f);
    EXPECT_TRUE(Near(vector3df(0, 0, 1), axis, 1e-6f));

    // W outside [-1, 1] (an unnormalised quaternion) gives no rotation rather than NaN.
    quaternion(0.5f, 0, 0, 1.5f).toAngleAxis(angle, axis);
    EXPECT_EQ(0.0f, angle);
    EXPECT_EQ(vector3df(0, 1, 0), axis);

    // The axis is used as given, not normalised.
    q.fromAngleAxis(PI, vector3df(0, 0, 2));
    // sin(PI / 2) = 1 times the axis length 2 gives 2, so the caller must pass a unit axis to get
    // a unit quaternion. W is cos(PI / 2), which is only nearly 0 in floats.
    EXPECT_EQ(2.0f, q.Z);
    EXPECT_NEAR(0.0f, q.W, 1e-7f);
}

TEST(MathQuaternion, NormalizeKeepsUnitAndZero)
{
    quaternion q(0, 0, 0, 2);
    q.normalize();
    EXPECT_EQ(quaternion(0, 0, 0, 1), q);
    // The length is sqrt(9 + 16) = 5, so the components become 3 / 5 and 4 / 5.
    q.set(0, 3, 0, 4);
    q.normalize();
    EXPECT_TRUE(Near(quaternion(0, 0.6f, 0, 0.8f), q, 1e-7f));
    // A zero quaternion stays zero instead of turning into NaN.
    q.set(0, 0, 0, 0);
    q.normalize();
    EXPECT_EQ(quaternion(0, 0, 0, 0), q);
}

struct SMatrixQuaternionCase
{
    const char* name;
    matrix4 m;
    quaternion q;
};

TEST(MathQuaternion, FromMatrixByTraceAndLargestDiagonal)
{
    const f32 h = std::sqrt(0.5f);
    // The quarter turn's diagonal sums to 0 + 0 + 1 = 1, and with s = sqrt(2) the formula gives Z
    // = (-1 - 1) / (2 * 1.414) = -0.707, which is -h. A half turn has W = 0, so W can't be used as
    // a divisor and the largest diagonal element has to lead instead.
    const SMatrixQuaternionCase cases[] = {
        {"identity", MatrixOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 0, 1}},
        // Quarter turn about Z (x to y) has a positive trace: Z = (M[4] - M[1]) / (2s).
        {"quarter turn Z", MatrixOf({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
         {0, 0, -h, h}},
        // Half turns have trace -1; the largest diagonal element picks the branch.
        {"half turn X", MatrixOf({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), {1, 0, 0, 0}},
        {"half turn Y", MatrixOf({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), {0, 1, 0, 0}},
        {"half turn Z", MatrixOf({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 1, 0}},
        // Ties between diagonal elements fall to the later branch.
        {"zero matrix", MatrixOf({}), {0, 0, 1, 0}},
    };
    for (const SMatrixQuaternionCase& c : cases)
        EXPECT_TRUE(Near(c.q, quaternion(c.m), 1e-7f)) << c.name;
}

TEST(MathQuaternion, ConventionsBetweenMatrixEulerAndVector)
{
    // None of these has Y at 90 degrees, where X and Z could no longer be told apart.
    const vector3df eulers[] = {{10, 20, 30}, {0, 0, 90}, {-60, 45, 170}, {90, 0, 0}};
    for (const vector3df& e : eulers) {
        matrix4 m;
        m.setRotationDegrees(e);
        const quaternion fromMatrix(m);

        // The matrix's quaternion rotates vectors as the matrix does...
        const vector3df v(0.3f, -1.2f, 2.0f);
        vector3df byMatrix = v;
        m.rotateVect(byMatrix);
        EXPECT_TRUE(Near(byMatrix, fromMatrix * v, 1e-5f)) << e.X << " " << e.Y << " " << e.Z;

        // ...and is the conjugate of the quaternion of the same Euler angles, whose own
        // matrix is the original one.
        const quaternion fromEuler(e * DEGTORAD);
        // For a unit quaternion the inverse is the conjugate: X, Y and Z change sign and W stays.
        quaternion conjugate = fromMatrix;
        conjugate.makeInverse();
        // q and -q are the same rotation, and the two ways of building it may end on opposite
        // signs, so either is accepted.
        EXPECT_TRUE(Near(fromEuler, conjugate, 1e-6f) || Near(fromEuler, conjugate * -1.0f, 1e-6f));
        // A matrix turned into a quaternion and back comes out transposed. Code that needs the
        // original matrix has to take the conjugate first or start from the Euler angles, as the
        // next line does.
        EXPECT_TRUE(Near(m.getTransposed(), fromMatrix.getMatrix(), 1e-6f));
        EXPECT_TRUE(Near(m, fromEuler.getMatrix(), 1e-6f));

        // Euler angles come back from the quaternion of the Euler angles.
        vector3df back;
        // The angles are compared through the matrix they make, because one rotation has several
        // triples, such as X = -60 and X = 300.
        fromEuler.toEulerDegree(back);
        matrix4 again;
        again.setRotationDegrees(back);
        EXPECT_TRUE(Near(m, again, 1e-5f));
    }
}

TEST(MathQuaternion, ProductOrder)
{
    // this x other with the component formulas as written: (1,0,0,0) x (0,1,0,0) = (0,0,-1,0).
    EXPECT_EQ(quaternion(0, 0, -1, 0), quaternion(1, 0, 0, 0) * quaternion(0, 1, 0, 0));
    // Swapping the operands flips the sign, so the order of a quaternion product matters just as
    // for matrices.
    EXPECT_EQ(quaternion(0, 0, 1, 0), quaternion(0, 1, 0, 0) * quaternion(1, 0, 0, 0));
    const quaternion a(0.1f, 0.2f, 0.3f, 0.9f);
    EXPECT_EQ(a, a * quaternion());
    EXPECT_EQ(a, quaternion() * a);
    // As with matrices, rotating a vector by b * c applies c first.
    const quaternion b(quaternion(matrix4().setRotationDegrees(vector3df(0, 40, 0))));
    const quaternion c(quaternion(matrix4().setRotationDegrees(vector3df(25, 0, 0))));
    const vector3df v(1, 2, 3);
    EXPECT_TRUE(Near(b * (c * v), (b * c) * v, 1e-5f));
    // The same two turns as matrices: mb * mc has to act on a vector as b * c does, so code may
    // switch between the two forms without reversing the order.
    matrix4 mb(matrix4::EM4CONST_NOTHING);
    matrix4 mc(matrix4::EM4CONST_NOTHING);
    mb.setRotationDegrees(vector3df(0, 40, 0));
    mc.setRotationDegrees(vector3df(25, 0, 0));
    vector3df w = v;
    (mb * mc).rotateVect(w);
    EXPECT_TRUE(Near(w, (b * c) * v, 1e-5f));
}

TEST(MathQuaternion, RotationFromTo)
{
    const f32 h = std::sqrt(0.5f);
    // Starts with arbitrary values, which rotationFromTo has to replace completely.
    quaternion q(1, 2, 3, 4);
    // The lengths 2 and 5 play no part; only the directions count, and equal directions give the
    // identity.
    EXPECT_EQ(quaternion(0, 0, 0, 1), q.rotationFromTo(vector3df(2, 0, 0), vector3df(5, 0, 0)));
    EXPECT_TRUE(Near(quaternion(0, 0, h, h), q.rotationFromTo(vector3df(1, 0, 0), vector3df(0, 3, 0)),
                     1e-6f));

    // Opposite along X: X x (1,0,0) is zero, so the axis is X x (0,1,0) = Z: a half turn about
    // an axis perpendicular to X.
    q.rotationFromTo(vector3df(1, 0, 0), vector3df(-1, 0, 0));
    EXPECT_TRUE(Near(quaternion(0, 0, 1, 0), q, 1e-6f));
    // Opposite along Y: here the cross product with (1, 0, 0) is not zero, Y x X = -Z, so no
    // second axis is needed and the half turn is about -Z.
    q.rotationFromTo(vector3df(0, 2, 0), vector3df(0, -1, 0));
    EXPECT_TRUE(Near(quaternion(0, 0, -1, 0), q, 1e-6f));
    // The result of a half turn maps the vector onto its opposite.
    q.rotationFromTo(vector3df(0, 0, 1), vector3df(0, 0, -1));
    // Checked by its effect, since any axis perpendicular to the vector would make a valid half
    // turn.
    EXPECT_TRUE(Near(vector3df(0, 0, -1), q * vector3df(0, 0, 1), 1e-6f));
}

TEST(MathQuaternion, SlerpEndsMiddleAndNearParallel)
{
    const quaternion identity;
    const quaternion quarterZ(0.0f, 0.0f, HALF_PI);
    quaternion r;
    EXPECT_TRUE(Near(identity, r.slerp(identity, quarterZ, 0.0f), 1e-6f));
    EXPECT_TRUE(Near(quarterZ, r.slerp(identity, quarterZ, 1.0f), 1e-6f));
    // Halfway to 90 degrees about Z is 45 degrees, whose half angle gives sin 22.5 = 0.3827 for Z
    // and cos 22.5 = 0.9239 for W.
    EXPECT_TRUE(Near(quaternion(0, 0, 0.38268343f, 0.92387953f), r.slerp(identity, quarterZ, 0.5f),
                     1e-6f));

    // Near-parallel (1 - d < 0.05) takes the linear branch, normalised.
    const quaternion small(0.0f, 0.0f, 0.1f);
    // The dot product is cos(0.05) = 0.99875, so 1 - d = 0.00125 lies well under the limit.
    // Straight mixing shortens the quaternion, which is why the length is checked next.
    r.slerp(identity, small, 0.5f);
    EXPECT_NEAR(1.0f, r.dotProduct(r), 1e-6f);
    EXPECT_TRUE(Near(quaternion(0.0f, 0.0f, 0.05f), r, 1e-4f));
    // Equal quaternions give themselves.
    EXPECT_TRUE(Near(quarterZ, r.slerp(quarterZ, quarterZ, 0.3f), 1e-6f));

    // A negative dot product takes the shorter way: q1 is negated, so q and -q give -q.
    const quaternion minus = quarterZ * -1.0f;
    EXPECT_TRUE(Near(minus, r.slerp(quarterZ, minus, 0.5f), 1e-6f));
    // Both paths give the same rotation at a quarter of the way, but this one runs from the
    // negated identity and so carries the opposite sign.
    const quaternion viaNegated = quaternion().slerp(identity, minus, 0.25f);
    const quaternion direct = quaternion().slerp(identity, quarterZ, 0.25f);
    EXPECT_TRUE(Near(direct * -1.0f, viaNegated, 1e-6f));
}

// ---------------------------------------------------------------------------------------------
// Vectors

TEST(MathVector, LengthsAndNormalize)
{
    // sqrt(9 + 16 + 144) = sqrt(169) = 13. The distance two lines down uses the same differences:
    // (4, 5, 13) - (1, 1, 1) = (3, 4, 12).
    EXPECT_EQ(13.0f, vector3df(3, 4, 12).getLength());
    EXPECT_EQ(169.0f, vector3df(3, 4, 12).getLengthSQ());
    EXPECT_EQ(13.0f, vector3df(4, 5, 13).getDistanceFrom(vector3df(1, 1, 1)));
    EXPECT_EQ(vector3df(0, 0, 1), vector3df(1, 0, 0).crossProduct(vector3df(0, 1, 0)));
    EXPECT_EQ(32.0f, vector3df(1, 2, 3).dotProduct(vector3df(4, 5, 6)));

    vector3df v(3, 4, 0);
    v.normalize();
    EXPECT_TRUE(Near(vector3df(0.6f, 0.8f, 0), v, 1e-7f));
    vector3df zero;
    // A zero vector has no direction, so both normalize and setLength leave it as it is instead of
    // dividing by 0. After setLength(5) a caller can't rely on the length being 5.
    zero.normalize();
    EXPECT_EQ(vector3df(0, 0, 0), zero);
    zero.setLength(5.0f);
    EXPECT_EQ(vector3df(0, 0, 0), zero);
    vector3df tiny(1e-30f, 0, 0);  // squared length underflows to 0: left as it is
    tiny.normalize();
    EXPECT_EQ(1e-30f, tiny.X);

    vector2df w(0, 0);
    w.normalize();
    EXPECT_EQ(vector2df(0, 0), w);
}

// A rotation leaves the coordinate outside its plane unchanged and ignores the centre's value for
// it.
struct SRotateCase
{
    int plane;  // 0 XY, 1 YZ, 2 XZ
    f64 degrees;
    vector3df in;
    vector3df center;
    vector3df out;
};

TEST(MathVector, RotationsInAPlaneAboutACentre)
{
    // In the first row the offset from the centre is (1, 0), which a quarter turn makes (0, 1),
    // and adding the centre (1, 1) back gives (1, 2). In the XZ plane a positive angle turns X
    // towards Z.
    const SRotateCase cases[] = {
        {0, 90, {2, 1, 5}, {1, 1, 0}, {1, 2, 5}},
        {0, -90, {1, 0, 7}, {0, 0, 0}, {0, -1, 7}},
        {1, 90, {9, 1, 0}, {0, 0, 0}, {9, 0, 1}},
        {1, 180, {9, 2, 3}, {0, 1, 1}, {9, 0, -1}},
        {2, 90, {1, 4, 0}, {0, 0, 0}, {0, 4, 1}},
        {2, 360, {1, 4, 2}, {5, 5, 5}, {1, 4, 2}},
    };
    for (const SRotateCase& c : cases) {
        vector3df v = c.in;
        if (c.plane == 0)
            v.rotateXYBy(c.degrees, c.center);
        else if (c.plane == 1)
            v.rotateYZBy(c.degrees, c.center);
        else
            v.rotateXZBy(c.degrees, c.center);
        EXPECT_TRUE(Near(c.out, v, 1e-5f)) << "plane " << c.plane << ", " << c.degrees;
    }
}

// ---------------------------------------------------------------------------------------------
// Boxes

TEST(MathBox, GrowingAndContainment)
{
    // A default box is not empty but spans -1 to 1. Code that gathers points must call reset with
    // its first point, or these corners stay in the result.
    aabbox3df box;
    EXPECT_EQ(vector3df(-1, -1, -1), box.MinEdge);
    EXPECT_EQ(vector3df(1, 1, 1), box.MaxEdge);

    box.reset(vector3df(1, 2, 3));
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(0.0f, box.getVolume());
    EXPECT_TRUE(box.isPointInside(vector3df(1, 2, 3)));  // a point box holds its point
    EXPECT_FALSE(box.isPointTotalInside(vector3df(1, 2, 3)));

    // Adding a point moves each edge only outwards: (-1, 5, 3) lowers X and raises Y, and (0, 0,
    // 4) then lowers Y and raises Z.
    box.addInternalPoint(vector3df(-1, 5, 3));
    box.addInternalPoint(0, 0, 4);
    EXPECT_EQ(vector3df(-1, 0, 3), box.MinEdge);
    EXPECT_EQ(vector3df(1, 5, 4), box.MaxEdge);
    EXPECT_EQ(vector3df(0, 2.5f, 3.5f), box.getCenter());
    EXPECT_EQ(vector3df(2, 5, 1), box.getExtent());

    aabbox3df other(vector3df(-3, 1, 1), vector3df(0, 1, 10));
    box.addInternalBox(other);
    EXPECT_EQ(vector3df(-3, 0, 1), box.MinEdge);
    EXPECT_EQ(vector3df(1, 5, 10), box.MaxEdge);

    // Edges count as inside; the strict test excludes them.
    EXPECT_TRUE(box.isPointInside(vector3df(1, 5, 10)));
    EXPECT_FALSE(box.isPointTotalInside(vector3df(1, 5, 10)));
    EXPECT_FALSE(box.isPointInside(vector3df(1.0001f, 5, 10)));
    // Asks whether the object lies in the argument, not the other way round. Shared faces are
    // allowed: both boxes start at X = -3 and end at Z = 10.
    EXPECT_TRUE(other.isFullInside(box));
    EXPECT_FALSE(box.isFullInside(other));
}

TEST(MathBox, IntersectsWithBoxAndRepair)
{
    const aabbox3df a(vector3df(0, 0, 0), vector3df(1, 1, 1));
    EXPECT_TRUE(a.intersectsWithBox(aabbox3df(vector3df(1, 1, 1), vector3df(2, 2, 2))));  // touch
    EXPECT_TRUE(a.intersectsWithBox(aabbox3df(vector3df(0.2f, 0.2f, 0.2f), vector3df(0.3f, 0.3f, 0.3f))));
    EXPECT_FALSE(a.intersectsWithBox(aabbox3df(vector3df(1.5f, 0, 0), vector3df(2, 1, 1))));
    EXPECT_FALSE(a.intersectsWithBox(aabbox3df(vector3df(0, 0, -2), vector3df(1, 1, -0.5f))));

    // X and Z are swapped, Y is in order; repair has to treat each axis on its own.
    aabbox3df inverted(vector3df(3, -1, 5), vector3df(1, 2, 4));
    inverted.repair();
    EXPECT_EQ(vector3df(1, -1, 4), inverted.MinEdge);
    EXPECT_EQ(vector3df(3, 2, 5), inverted.MaxEdge);
}

TEST(MathBox, EdgesInCornerOrder)
{
    const aabbox3df box(vector3df(1, 2, 3), vector3df(4, 6, 8));
    // Bit 0 of the index picks the upper Y, bit 1 the upper Z and bit 2 the upper X, so corner 5 =
    // 4 + 1 is (4, 6, 3). Code that indexes these corners depends on this order.
    vector3df e[8];
    box.getEdges(e);
    const vector3df expected[8] = {{1, 2, 3}, {1, 6, 3}, {1, 2, 8}, {1, 6, 8},
                                   {4, 2, 3}, {4, 6, 3}, {4, 2, 8}, {4, 6, 8}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], e[i]) << "corner " << i;
}

struct SSegmentCase
{
    const char* name;
    line3df line;
    bool hits;
};

TEST(MathBox, SegmentSlabTest)
{
    // The test finds, per axis, the part of the segment between the two faces, and the parts must
    // share a point. Missing the corner diagonally: X <= 2 needs t <= 1/3 while Y <= 2 needs t >=
    // 2/3. Grazing it: both limits are t = 0.5, and that one shared point counts as a hit.
    const aabbox3df box(vector3df(0, 0, 0), vector3df(2, 2, 2));
    const SSegmentCase cases[] = {
        {"wholly inside", {0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1.5f}, true},
        {"ends on a face", {-1, 1, 1, 0, 1, 1}, true},
        {"starts on a face going out", {2, 1, 1, 3, 1, 1}, true},
        {"crosses", {-1, 1, 1, 3, 1, 1}, true},
        {"crosses backwards", {3, 1, 1, -1, 1, 1}, true},
        {"stops short", {-2, 1, 1, -0.1f, 1, 1}, false},
        {"beside, parallel", {-1, 3, 1, 3, 3, 1}, false},
        {"misses a corner diagonally", {1.5f, 3, 1, 3, 1.5f, 1}, false},
        {"grazes a corner", {1, 3, 1, 3, 1, 1}, true},
        {"point inside", {1, 1, 1, 1, 1, 1}, true},
        {"point outside", {1, 1, 3, 1, 1, 3}, false},
        {"along an edge", {0, 0, -1, 0, 0, 3}, true},
    };
    for (const SSegmentCase& c : cases)
        EXPECT_EQ(c.hits, box.intersectsWithLine(c.line)) << c.name;

    // A box of one point is hit by a segment through it.
    const aabbox3df point(vector3df(1, 1, 1));
    EXPECT_TRUE(point.intersectsWithLine(line3df(0, 0, 0, 2, 2, 2)));
    // X and Y reach 1 at t = 0.5 but Z already at t = 0.4, so the segment passes beside the point.
    EXPECT_FALSE(point.intersectsWithLine(line3df(0, 0, 0, 2, 2, 2.5f)));

    // The one-axis step narrows [tMin, tMax].
    f32 tMin = 0.0f;
    f32 tMax = 1.0f;
    EXPECT_TRUE(aabbox3df::intersectsWithLine_impl_1d(0.0f, 2.0f, -2.0f, 6.0f, tMin, tMax));
    // From -2 to 6 the segment covers 8 units: it reaches 0 after 2 of them, t = 0.25, and 2 after
    // 4, t = 0.5.
    EXPECT_EQ(0.25f, tMin);
    EXPECT_EQ(0.5f, tMax);
    // Both limits are input and output, carried from one axis to the next, so they must start at 0
    // and 1 for a new segment.
    tMin = 0.0f;
    tMax = 1.0f;
    EXPECT_TRUE(aabbox3df::intersectsWithLine_impl_1d(0.0f, 2.0f, 6.0f, -2.0f, tMin, tMax));
    // Running from 6 down to -2 it meets the upper face first: 4 / 8 = 0.5 for 2, then 6 / 8 =
    // 0.75 for 0.
    EXPECT_EQ(0.5f, tMin);
    EXPECT_EQ(0.75f, tMax);
}

// ---------------------------------------------------------------------------------------------
// Triangles and planes

struct STriangleCase
{
    const char* name;
    line3df line;
    bool hits;
    // Checked only for hits; on a miss the test asks nothing of the output point.
    vector3df point;
};

TEST(MathTriangle, IntersectionWithLimitedLine)
{
    // A right triangle in the plane Z = 0 whose long edge is X + Y = 4. That puts (2, 2) on the
    // edge and (3, 3) outside.
    const triangle3df tri(vector3df(0, 0, 0), vector3df(4, 0, 0), vector3df(0, 4, 0));
    const STriangleCase cases[] = {
        {"through the inside", {1, 1, -1, 1, 1, 1}, true, {1, 1, 0}},
        {"from above, slanted", {0, 0, 2, 2, 2, -2}, true, {1, 1, 0}},
        {"ends on the plane", {1, 1, 3, 1, 1, 0}, true, {1, 1, 0}},
        {"through an edge", {2, 2, -1, 2, 2, 1}, true, {2, 2, 0}},
        {"through a corner", {4, 0, -1, 4, 0, 1}, true, {4, 0, 0}},
        {"outside the triangle", {3, 3, -1, 3, 3, 1}, false, {3, 3, 0}},
        {"stops above the plane", {1, 1, 3, 1, 1, 0.5f}, false, {1, 1, 0}},
        {"parallel, in the plane", {1, 1, 0, 2, 1, 0}, false, {}},
        {"parallel, above", {1, 1, 1, 2, 1, 1}, false, {}},
    };
    for (const STriangleCase& c : cases) {
        // No case expects (-9, -9, -9), so a hit that fails to write its point is noticed.
        vector3df out(-9, -9, -9);
        EXPECT_EQ(c.hits, tri.getIntersectionWithLimitedLine(c.line, out)) << c.name;
        if (c.hits) {
            EXPECT_TRUE(Near(c.point, out, 1e-6f)) << c.name;
        }
    }

    // A degenerate triangle (all corners on one line) has no plane: never hit.
    const triangle3df flat(vector3df(0, 0, 0), vector3df(1, 1, 1), vector3df(2, 2, 2));
    vector3df out;
    EXPECT_FALSE(flat.getIntersectionWithLimitedLine(line3df(1, 1, -5, 1, 1, 5), out));
}

// A point on the edge's own line counts as being on either side. This is why isPointInside accepts
// (2, 2, 0), which lies on the long edge.
TEST(MathTriangle, SameSideOfAnEdge)
{
    const vector3df a(0, 0, 0);
    const vector3df b(1, 0, 0);
    EXPECT_TRUE(triangle3df::isOnSameSide(vector3df(0, 1, 0), vector3df(5, 2, 0), a, b));
    EXPECT_FALSE(triangle3df::isOnSameSide(vector3df(0, 1, 0), vector3df(5, -2, 0), a, b));
    EXPECT_TRUE(triangle3df::isOnSameSide(vector3df(3, 0, 0), vector3df(5, -2, 0), a, b));  // on it

    const triangle3df tri(vector3df(0, 0, 0), vector3df(4, 0, 0), vector3df(0, 4, 0));
    EXPECT_TRUE(tri.isPointInside(vector3df(1, 1, 0)));
    EXPECT_TRUE(tri.isPointInside(vector3df(2, 2, 0)));
    EXPECT_FALSE(tri.isPointInside(vector3df(3, 3, 0)));
    // The normal is not of unit length: (4, 0, 0) x (0, 4, 0) = (0, 0, 16), twice the triangle's
    // area of 8.
    EXPECT_EQ(vector3df(0, 0, 16), tri.getNormal());
}

TEST(MathPlane, DefaultsAndIntersections)
{
    const plane3df p;
    EXPECT_EQ(vector3df(0, 1, 0), p.Normal);
    EXPECT_EQ(0.0f, p.D);
    EXPECT_TRUE(std::signbit(p.D));  // -0.0, as computed from the origin

    const plane3df x(vector3df(1, 0, 0), vector3df(1, 0, 0));  // x = 1
    const plane3df y(vector3df(0, 2, 0), vector3df(0, 1, 0));  // y = 2
    const plane3df z(vector3df(0, 0, 3), vector3df(0, 0, 2));  // z = 3, normal not unit
    // D is the negated dot product of the normal and the point given, here -(1 * 1).
    EXPECT_EQ(-1.0f, x.D);
    // The sign of normal * point + D decides: 2 - 1 = 1 is in front, 0 - 1 = -1 behind, 1 - 1 = 0
    // on the plane.
    EXPECT_EQ(ISREL3D_FRONT, x.classifyPointRelation(vector3df(2, 0, 0)));
    EXPECT_EQ(ISREL3D_BACK, x.classifyPointRelation(vector3df(0, 0, 0)));
    EXPECT_EQ(ISREL3D_PLANAR, x.classifyPointRelation(vector3df(1, 7, 7)));

    vector3df corner;
    EXPECT_TRUE(x.getIntersectionWithPlanes(y, z, corner));
    EXPECT_TRUE(Near(vector3df(1, 2, 3), corner, 1e-6f));
    // Two planes with non-unit normals at an angle.
    const plane3df slanted(vector3df(0, 0, 0), vector3df(2, 2, 0));  // x + y = 0
    EXPECT_TRUE(slanted.getIntersectionWithPlanes(y, z, corner));
    // x + y = 0 with y = 2 leaves x = -2; the normal's length must cancel out.
    EXPECT_TRUE(Near(vector3df(-2, 2, 3), corner, 1e-5f));

    // Parallel planes meet nowhere: false and the origin.
    corner.set(5, 5, 5);
    const plane3df x2(vector3df(4, 0, 0), vector3df(-3, 0, 0));
    EXPECT_FALSE(x.getIntersectionWithPlanes(x2, y, corner));
    EXPECT_EQ(vector3df(0, 0, 0), corner);
    // The third plane parallel to the line of the first two.
    corner.set(5, 5, 5);
    const plane3df y2(vector3df(0, 7, 0), vector3df(0, 1, 0));
    EXPECT_FALSE(x.getIntersectionWithPlanes(z, plane3df(vector3df(0, 0, 0), vector3df(1, 0, 0)), corner));
    EXPECT_EQ(vector3df(0, 0, 0), corner);
    (void)y2;

    vector3df hit;
    // The line is given as a point and a direction, not two points. From Y = 0 along (0, 4, 0) it
    // meets Y = 2 at half the direction; the second line runs parallel to the plane and has no
    // hit.
    EXPECT_TRUE(y.getIntersectionWithLine(vector3df(1, 0, 1), vector3df(0, 4, 0), hit));
    EXPECT_EQ(vector3df(1, 2, 1), hit);
    EXPECT_FALSE(y.getIntersectionWithLine(vector3df(1, 0, 1), vector3df(1, 0, 0), hit));
}

// ---------------------------------------------------------------------------------------------
// Rectangles, positions, sizes, lines

TEST(MathRect, CenterTruncatesTowardZero)
{
    // (-3 + 0) / 2 is -1.5, which integer division cuts to -1; a right shift would round down to
    // -2. The float rectangle below keeps its halves.
    EXPECT_EQ(position2d<short>(-1, -1), rect<short>(-3, -3, 0, 0).getCenter());
    EXPECT_EQ(position2di(-1, -1), recti(-3, -3, 0, 0).getCenter());
    EXPECT_EQ(position2di(1, 2), recti(0, 0, 3, 5).getCenter());
    EXPECT_EQ(position2df(1.5f, 2.5f), rectf(0, 0, 3, 5).getCenter());
}

// a is the rectangle that gets clipped, b the area it is clipped to.
struct SClipCase
{
    const char* name;
    recti a;
    recti b;
    recti clipped;
};

TEST(MathRect, ClipAgainst)
{
    // In "left of it", taking the larger left and the smaller right edge alone would give left 20
    // and right 10. The expected rectangle has its left edge brought back to 10, so the width is
    // 0, not -10.
    const SClipCase cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
        {"inside", {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},
        {"around", {-5, -5, 15, 15}, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"same", {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}},
        // Disjoint: the result is empty but its corners stay ordered.
        {"left of it", {0, 0, 10, 10}, {20, 0, 30, 10}, {10, 0, 10, 10}},
        {"right of it", {20, 0, 30, 10}, {0, 0, 10, 10}, {10, 0, 10, 10}},
        {"above it", {0, 0, 10, 10}, {0, 20, 10, 30}, {0, 10, 10, 10}},
        {"diagonal away", {0, 0, 10, 10}, {20, 20, 30, 30}, {10, 10, 10, 10}},
        {"clip area empty", {0, 0, 10, 10}, {5, 5, 5, 5}, {5, 5, 5, 5}},
    };
    for (const SClipCase& c : cases) {
        recti r = c.a;
        r.clipAgainst(c.b);
        EXPECT_EQ(c.clipped, r) << c.name;
        // A rectangle of zero width or height still counts as valid, as only the order of the
        // corners matters.
        EXPECT_TRUE(r.isValid()) << c.name;
    }
}

TEST(MathRect, PointsCollisionAndRepair)
{
    const recti r(10, 20, 30, 40);
    // The width is right minus left, 20, although isPointInside accepts both edges and so 21
    // integer columns, 10 to 30.
    EXPECT_EQ(20, r.getWidth());
    EXPECT_EQ(dimension2di(20, 20), r.getSize());
    // All four edges count, the right and bottom ones included.
    EXPECT_TRUE(r.isPointInside(position2di(10, 20)));
    EXPECT_TRUE(r.isPointInside(position2di(30, 40)));
    EXPECT_FALSE(r.isPointInside(position2di(31, 40)));
    EXPECT_FALSE(r.isPointInside(position2di(9, 25)));

    // An overlap of one unit in each direction is enough, whereas touching edges don't collide.
    // That is stricter than isPointInside, which accepts the edges.
    EXPECT_TRUE(r.isRectCollided(recti(29, 39, 50, 50)));
    EXPECT_FALSE(r.isRectCollided(recti(30, 20, 50, 40)));  // shares only an edge

    recti wrong(30, 40, 10, 20);
    EXPECT_FALSE(wrong.isValid());
    wrong.repair();
    EXPECT_EQ(r, wrong);

    // Built from a position and a size: 5 + 20 = 25 and 6 + 30 = 36. Adding a position then moves
    // both corners and keeps the size.
    EXPECT_EQ(recti(5, 6, 25, 36), recti(position2di(5, 6), dimension2di(20, 30)));
    EXPECT_EQ(recti(11, 22, 31, 42), r + position2di(1, 2));
}

TEST(MathLine, DefaultsAndClosestPoint)
{
    EXPECT_EQ(line3df(0, 0, 0, 1, 1, 1), line3df());
    EXPECT_EQ(line2df(0, 0, 1, 1), line2df());
    const line3df l(0, 0, 0, 10, 0, 0);
    // The point is projected onto the line and held between its ends: X = 4 lies inside, while -4
    // and 14 end up at 0 and 10.
    EXPECT_EQ(vector3df(4, 0, 0), l.getClosestPoint(vector3df(4, 3, 0)));
    EXPECT_EQ(vector3df(0, 0, 0), l.getClosestPoint(vector3df(-4, 3, 0)));
    EXPECT_EQ(vector3df(10, 0, 0), l.getClosestPoint(vector3df(14, 3, 0)));
    EXPECT_EQ(vector3df(5, 0, 0), l.getMiddle());
    EXPECT_EQ(10.0f, l.getLength());
    // A line without length has no direction to project on, and dividing by its squared length 0
    // would give NaN; its one point is the answer.
    const line3df point(1, 1, 1, 1, 1, 1);
    EXPECT_EQ(vector3df(1, 1, 1), point.getClosestPoint(vector3df(4, 3, 0)));
}

} // namespace

// The engine's heap sort, numbers as text and the bounding box of raw vertex data.
namespace {

// A key with only operator<: the sort may use nothing else. The payload shows that elements
// travel whole.
struct SKeyed
{
    int key;
    int payload;
    // Ignores the payload, so elements with equal keys are ties whatever else they hold.
    bool operator<(const SKeyed& other) const { return key < other.key; }
};

TEST(MathHeapSort, SmallCasesByHand)
{
    int three[] = {3, 1, 2};
    heapsort(three, 3);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), std::vector<int>(three, three + 3));

    SKeyed equal[5] = {{7, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}};
    heapsort(equal, 5);
    std::vector<int> payloads;
    for (const SKeyed& e : equal) {
        EXPECT_EQ(7, e.key);
        payloads.push_back(e.payload);
    }
    // A heap sort doesn't keep the order of equal elements, so the payloads are sorted first and
    // only checked for being complete.
    std::sort(payloads.begin(), payloads.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), payloads);

    int one[] = {42};
    heapsort(one, 1);
    EXPECT_EQ(42, one[0]);
    int untouched[] = {5, 4};
    heapsort(untouched, 0);  // a size of 0 sorts nothing
    EXPECT_EQ(5, untouched[0]);
    // A negative size has to be treated like 0, not taken as a huge unsigned count.
    heapsort(untouched, -3);
    EXPECT_EQ(5, untouched[0]);
    heapsort(untouched, 2);
    EXPECT_EQ(4, untouched[0]);
}

TEST(MathHeapSort, AgreesWithStandardSortOnRandomArrays)
{
    // A fixed seed makes the arrays, and with them any failure, repeatable.
    platform::SRand(1234);
    // Going through each size covers the empty array, a single element, and heaps whose last
    // parent has one child or two.
    for (int size = 0; size <= 70; ++size) {
        for (int round = 0; round < 4; ++round) {
            // Few distinct keys in some rounds, so that ties are common.
            const int range = round % 2 == 0 ? 8 : 100000;
            std::vector<SKeyed> data;
            for (int i = 0; i < size; ++i)
                data.push_back({platform::Rand() % range, i});
            // Only the keys are compared with this copy, since the order among ties may differ
            // between the two sorts.
            std::vector<SKeyed> expected = data;
            std::stable_sort(expected.begin(), expected.end());
            heapsort(data.data(), size);
            for (int i = 0; i < size; ++i)
                ASSERT_EQ(expected[i].key, data[i].key) << "size " << size << ", index " << i;
            // A permutation of the input: every payload once.
            std::vector<int> seen(size, 0);
            // Payloads are the original positions 0 to size - 1, so they can serve directly as
            // indices.
            for (const SKeyed& e : data)
                ++seen[e.payload];
            EXPECT_EQ(std::vector<int>(size, 1), seen) << "size " << size;
        }
    }
}

TEST(MathNumberText, FormatsIntegersAndFloats)
{
    // Written as -2147483647 - 1 because 2147483648 alone doesn't fit an int. Negating this value
    // overflows as well, so the conversion can't simply print a minus and the negated number.
    EXPECT_EQ("-2147483648", std::string(int2stringc(-2147483647 - 1).c_str()));
    EXPECT_EQ("2147483647", std::string(int2stringc(2147483647).c_str()));
    EXPECT_EQ("0", std::string(int2stringc(0).c_str()));
    EXPECT_EQ(L"0", std::wstring(int2stringw(0).c_str()));
    EXPECT_EQ(L"-2147483648", std::wstring(int2stringw(-2147483647 - 1).c_str()));
    EXPECT_EQ(L"0.500000", std::wstring(float2stringw(0.5f).c_str()));
    EXPECT_EQ(L"-1.250000", std::wstring(float2stringw(-1.25f).c_str()));
    // Six decimals are printed, so anything this small is rounded to zero.
    EXPECT_EQ(L"0.000000", std::wstring(float2stringw(1e-9f).c_str()));
    // Large values are printed in full, not cut off or left as garbage.
    EXPECT_EQ(L"999999988484154753734934528.000000",
              std::wstring(float2stringw(1e27f).c_str()));
    // The largest float in size takes 39 digits. With the sign, the point and six decimals the
    // text has 47 characters, which the scratch buffer must hold along with its terminator.
    EXPECT_EQ(L"-340282346638528859811704183484516925440.000000",
              std::wstring(float2stringw(-3.4028234663852886e38f).c_str()));
}

TEST(MathNumberText, ScratchTextGoesBackToTheProcessBuffers)
{
    ASSERT_EQ(0, setProcessBufferHeapSize(0x10000));
    // Read after the heap is sized and before any conversion, so a buffer that isn't given back
    // shows as a lower figure at the end.
    const int available = getProcessBufferHeapAvailableMemory();
    EXPECT_EQ("12", std::string(int2stringc(12).c_str()));
    EXPECT_EQ(L"-7", std::wstring(int2stringw(-7).c_str()));
    EXPECT_EQ(L"2.000000", std::wstring(float2stringw(2.0f).c_str()));
    EXPECT_EQ(available, getProcessBufferHeapAvailableMemory());
    EXPECT_EQ(0, dumpProcessBufferAllocations(nullptr, ELL_INFORMATION));

    // No area and no excess allowed: no scratch text, so an empty result rather than a crash.
    ASSERT_EQ(0, setProcessBufferHeapSize(0));
    setProcessBufferHeapExcessEnabled(false);
    EXPECT_TRUE(int2stringc(12).empty());
    EXPECT_TRUE(int2stringw(12).empty());
    EXPECT_TRUE(float2stringw(1.0f).empty());
    // With a heap size of 0 and no excess, number conversions later in the program would return
    // empty text.
    setProcessBufferHeapExcessEnabled(true);
}

// Writes vertices of one component type with a stride of componentBytes * components + pad.
template <class C>
std::vector<u8> Vertices(const std::vector<std::vector<C>>& vertices, u32 stride)
{
    // The 0xAB filler between and after the vertices would show up as a wrong extreme if the code
    // under test read past a component. A vertex must fit in the stride, or the next one
    // overwrites its end.
    std::vector<u8> bytes(vertices.size() * stride + 16, 0xAB);
    for (size_t v = 0; v < vertices.size(); ++v)
        std::memcpy(&bytes[v * stride], vertices[v].data(), vertices[v].size() * sizeof(C));
    return bytes;
}

TEST(MathVertexBounds, TableOfTypes)
{
    aabbox3df box;

    // Unsigned bytes, three components: (10, 200, 5) and (250, 20, 5).
    const std::vector<u8> ub = Vertices<u8>({{10, 200, 5}, {250, 20, 5}}, 4);
    // After the type come the number of components, the stride in bytes and the number of
    // vertices. Three bytes in a stride of 4 leave one filler byte per vertex.
    computeBoundingBox(ub.data(), video::EVAVT_UBYTE, 3, 4, 2, box);
    EXPECT_EQ(vector3df(10, 20, 5), box.MinEdge);
    EXPECT_EQ(vector3df(250, 200, 5), box.MaxEdge);

    // Two components: Z of both corners is 0.
    computeBoundingBox(ub.data(), video::EVAVT_UBYTE, 2, 4, 2, box);
    EXPECT_EQ(vector3df(10, 20, 0), box.MinEdge);
    EXPECT_EQ(vector3df(250, 200, 0), box.MaxEdge);

    // The same bytes read as signed: 200 is -56 and 250 is -6, compared as signed.
    computeBoundingBox(ub.data(), video::EVAVT_BYTE, 3, 4, 2, box);
    EXPECT_EQ(vector3df(-6, -56, 5), box.MinEdge);
    EXPECT_EQ(vector3df(10, 20, 5), box.MaxEdge);

    // Shorts with four components (the fourth ignored) and an odd stride.
    const std::vector<u8> s = Vertices<s16>({{-300, 7, 1, 999}, {5, -8, 2, -999}, {0, 0, 3, 0}}, 9);
    // Four shorts take 8 bytes, so the stride of 9 starts the second vertex at an odd offset,
    // where its shorts are unaligned. The values 999 and -999 must not reach the box.
    computeBoundingBox(s.data(), video::EVAVT_SHORT, 4, 9, 3, box);
    EXPECT_EQ(vector3df(-300, -8, 1), box.MinEdge);
    EXPECT_EQ(vector3df(5, 7, 3), box.MaxEdge);
    computeBoundingBox(s.data(), video::EVAVT_USHORT, 3, 9, 3, box);
    EXPECT_EQ(vector3df(0, 0, 1), box.MinEdge);
    // Read as unsigned, -300 becomes 65536 - 300 = 65236 and -8 becomes 65528, so former minimums
    // turn into maximums.
    EXPECT_EQ(vector3df(65236, 65528, 3), box.MaxEdge);

    const std::vector<u8> i = Vertices<s32>({{-70000, 1, 2}, {70000, -1, -2}}, 12);
    computeBoundingBox(i.data(), video::EVAVT_INT, 3, 12, 2, box);
    EXPECT_EQ(vector3df(-70000, -1, -2), box.MinEdge);
    EXPECT_EQ(vector3df(70000, 1, 2), box.MaxEdge);
    computeBoundingBox(i.data(), video::EVAVT_UINT, 1, 12, 2, box);
    EXPECT_EQ(vector3df(70000, 0, 0), box.MinEdge);
    // -70000 read as unsigned is 4294967296 - 70000 = 4294897296. With one component, Y and Z are
    // 0 in both corners.
    EXPECT_EQ(vector3df(4294897296.0f, 0, 0), box.MaxEdge);

    const std::vector<u8> f = Vertices<f32>({{0.5f, -1, 2}, {-0.25f, 3, 2}, {1, 1, -8}}, 20);
    // Three floats take 12 of the 20 bytes; the other 8 are filler.
    computeBoundingBox(f.data(), video::EVAVT_FLOAT, 3, 20, 3, box);
    EXPECT_EQ(vector3df(-0.25f, -1, -8), box.MinEdge);
    EXPECT_EQ(vector3df(1, 3, 2), box.MaxEdge);
    // One vertex: a point box.
    computeBoundingBox(f.data(), video::EVAVT_FLOAT, 3, 20, 1, box);
    EXPECT_EQ(box.MinEdge, box.MaxEdge);
    EXPECT_EQ(vector3df(0.5f, -1, 2), box.MinEdge);
}

TEST(MathVertexBounds, NoVerticesAndUnknownType)
{
    const std::vector<u8> ub = Vertices<u8>({{10, 200, 5}}, 3);
    // Set to values that no result here would give. An unknown type has to leave the box alone,
    // while zero vertices below reset it to the origin.
    aabbox3df box(vector3df(1, 2, 3), vector3df(4, 5, 6));
    computeBoundingBox(ub.data(), video::E_VERTEX_ATTRIBUTE_VALUE_TYPE(7), 3, 3, 1, box);
    EXPECT_EQ(vector3df(1, 2, 3), box.MinEdge);
    EXPECT_EQ(vector3df(4, 5, 6), box.MaxEdge);

    // With a count of 0 the data must not be read, so a null pointer is allowed.
    computeBoundingBox(nullptr, video::EVAVT_FLOAT, 3, 12, 0, box);
    EXPECT_EQ(vector3df(0, 0, 0), box.MinEdge);
    EXPECT_EQ(vector3df(0, 0, 0), box.MaxEdge);

    // The names are looked up by enum value, so the table and the enum have to stay in the same
    // order.
    EXPECT_STREQ("Unsigned Short", video::VertexAttributeValueTypeNames[video::EVAVT_USHORT]);
    EXPECT_STREQ("Float", video::VertexAttributeValueTypeNames[video::EVAVT_FLOAT]);
}

} // namespace

namespace {

using vantry::core::fast_atof_move;

struct SAtofCase
{
    const char* text;
    float value;
    // Shows where parsing stopped, which tells "no number here" (0) from a number that happens to
    // be 0.
    int consumed; // characters read
    float tolerance;
};

// 4294967296 is 2^32 and wraps to 0. 4294967295 still fits in 32 bits, but the nearest float is
// 4294967296. A fraction is gathered as an integer and then scaled, so eleven digits wrap as well:
// 12345678901 - 2 * 4294967296 = 3755744309, times 1e-11 = 0.0375574.
static const SAtofCase AtofCases[] = {
    {"12", 12.f, 2, 0.f},
    {"3.25x", 3.25f, 4, 0.f},
    {"-.5", -0.5f, 3, 0.f},
    {"1.5e2", 150.f, 5, 0.f},
    {"1.5E2", 1.5f, 3, 0.f},        // only a lower-case exponent
    {"1e2", 100.f, 3, 0.f},         // an exponent may follow the integer part
    {"1e+07", 1e7f, 5, 0.f},        // as printf's %g writes round values
    {"3.40282e+38", 3.40282e38f, 11, 1e32f},
    {"-2.5e+1", -25.f, 7, 0.f},
    {"e5", 0.f, 0, 0.f},            // an exponent needs a number before it
    {".e5", 0.f, 1, 0.f},
    {"1.e2", 100.f, 4, 0.f},
    {"2.5e-1", 0.25f, 6, 1e-7f},
    {"2.5e+1", 25.f, 6, 0.f},       // the exponent's sign may be '+'
    {"2.5e+", 2.5f, 5, 0.f},        // a sign without digits: 10^0
    {"+1", 0.f, 0, 0.f},
    {" 1", 0.f, 0, 0.f},            // blanks are not skipped
    {"", 0.f, 0, 0.f},
    {"x", 0.f, 0, 0.f},
    {"4294967296", 0.f, 10, 0.f},   // the integer part wraps at 32 bits
    {"4294967295", 4294967296.f, 10, 0.f},
    {"0.1234567890", 0.1234568f, 12, 1e-7f},
    {"0.12345678901", 0.0375574f, 13, 1e-7f}, // the fraction wraps to 3755744309
    {"1.5e", 1.5f, 4, 0.f},         // no exponent digits: 10^0
    {"7.", 7.f, 2, 0.f},
    {"-0", 0.f, 2, 0.f},
    {"1e-4294967297", 0.f, 13, 0.f}, // exponent digits saturate, they do not wrap to -1
    {"5e-99999999999", 0.f, 14, 0.f},
    {"0e99", 0.f, 4, 0.f},           // zero stays zero (not zero times infinity)
    {"0.0e+4294967297", 0.f, 15, 0.f},
};

TEST(FastAtof, ValuesAndStopPositions)
{
    for (const SAtofCase& c : AtofCases) {
        // No row expects -99, so the value must be written even when no character is consumed.
        float value = -99.f;
        const char* end = fast_atof_move(c.text, value);
        EXPECT_EQ(c.consumed, end - c.text) << '"' << c.text << '"';
        EXPECT_NEAR(c.value, value, c.tolerance) << '"' << c.text << '"';
    }
}

TEST(FastAtof, LoneMinusIsNegativeZero)
{
    float value = 1.f;
    const char* text = "-";
    EXPECT_EQ(text + 1, fast_atof_move(text, value));
    EXPECT_EQ(0.f, value);
    // 0.f == -0.f holds, so the comparison above can't see the sign; signbit can.
    EXPECT_TRUE(std::signbit(value));
}

TEST(FastAtof, FractionLongerThanTheTableIsReadOverWithoutIndexingPastIt)
{
    // 20 fraction digits: all are consumed, only the first 15 count.
    const char* text = "0.12345678901234567890;";
    float value = 0.f;
    const char* end = fast_atof_move(text, value);
    // Digits beyond the table are skipped rather than left over, so a caller that parses a list
    // goes on at the separator.
    EXPECT_EQ(';', *end);
    // The first 15 digits wrap to 123456789012345 mod 2^32 = 2249056121, times 1e-15.
    EXPECT_NEAR(2249056121.f * 1e-15f, value, 1e-12f);
}

TEST(FastAtof, TableScalesOneFractionDigitCountEach)
{
    // The index is the number of fraction digits read. Entry 0 is 0, so a number such as "7." gets
    // nothing added for its empty fraction.
    EXPECT_EQ(0.f, vantry::core::fast_atof_table[0]);
    for (int n = 1; n < 16; ++n)
        EXPECT_FLOAT_EQ(std::pow(10.f, float(-n)), vantry::core::fast_atof_table[n]) << n;
}

TEST(TextConversion, NarrowingKeepsTheLowByteAndTheLength)
{
    const wchar_t wide[] = {L'a', wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0x100), L'z', 0};
    vantry::core::stringc narrow = vantry::core::stringw2stringc(wide);
    ASSERT_EQ(5u, narrow.size());
    EXPECT_EQ('a', narrow[0]);
    // The cast is needed because char may be signed: comparing with plain 0xE9 would then compare
    // -23 with 233.
    EXPECT_EQ(char(0xE9), narrow[1]);
    EXPECT_EQ(char(0xAC), narrow[2]);
    EXPECT_EQ('\0', narrow[3]); // U+0100 leaves a zero inside the string
    EXPECT_EQ('z', narrow[4]);
}

TEST(TextConversion, WideningSignExtendsAndRoundTrips)
{
    std::string bytes;
    // Starts at 1 because a 0 would end the C string. Byte b therefore sits at index b - 1, as in
    // 0x7F at index 0x7E.
    for (int b = 1; b < 256; ++b)
        bytes.push_back(char(b));
    vantry::core::stringw wide = vantry::core::stringc2stringw(bytes.c_str());
    ASSERT_EQ(255u, wide.size());
    EXPECT_EQ(wchar_t(0x7F), wide[0x7E]);
    // With a signed char, 0xE9 is -23, and widening it to a 32-bit wchar_t fills the upper bytes
    // with ones.
    EXPECT_EQ(wchar_t(0xFFFFFFE9), wide[0xE8]);
    EXPECT_EQ(wchar_t(0xFFFFFFFF), wide[0xFE]);
    // Narrowing keeps only the low byte and so drops the sign extension again, which is why all
    // 255 bytes return unchanged.
    vantry::core::stringc back = vantry::core::stringw2stringc(wide);
    EXPECT_EQ(0, std::memcmp(bytes.data(), back.data(), bytes.size()));
}

TEST(TextConversion, NullAndEmbeddedZeros)
{
    // The cast picks the pointer overload; a null pointer gives an empty string.
    EXPECT_TRUE(vantry::core::stringw2stringc(static_cast<const wchar_t*>(nullptr)).empty());
    EXPECT_TRUE(vantry::core::stringc2stringw(static_cast<const char*>(nullptr)).empty());
    vantry::core::stringc withZero("a\0b", 3);
    // The overload for a string object goes by its stored length. Reading up to the first zero
    // would give 1 instead of 3.
    EXPECT_EQ(3u, vantry::core::stringc2stringw(withZero).size());
}

} // namespace
