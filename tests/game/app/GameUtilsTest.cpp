/*
 * Checks the seeded random draws, a vector comparison and a matrix that turns one direction into
 * another. The random test sets the global g_nRandomSeed before drawing, so its results repeat
 * from run to run. The rotation test multiplies vectors by the matrix and compares where they end
 * up.
 */
#include "game/app/GameUtils.h"

#include <gtest/gtest.h>

using vantry::core::CMatrix4;
using vantry::core::vector3d;
typedef vector3d<float> V;

TEST(GameUtils, GeneratorStepsAndRanges)
{
    g_nRandomSeed = 0;
    // The result matches the upper half of the new seed: 1013904223 / 65536 is 15470 with the
    // remainder dropped.
    EXPECT_EQ(15470, getRand());
    EXPECT_EQ(1013904223u, g_nRandomSeed);

    struct SCase
    {
        const char* what;
        int (*draw)();
        int expected; // -1: any value in range
        // Generator steps the call must take. An empty range takes none, but getRand(3, 3) takes
        // two although its result is fixed; another count would shift the draws that follow.
        int steps;
    };
    const SCase cases[] = {
        {"random(5, 5)", [] { return random(5, 5); }, 0, 0},
        {"random(6, 5)", [] { return random(6, 5); }, 0, 0},
        {"random(0)", [] { return random(0); }, 0, 0},
        {"random(-3)", [] { return random(-3); }, 0, 0},
        {"getRand(3, 3)", [] { return getRand(3, 3); }, 3, 2},
        {"getRand(9, 2)", [] { return getRand(9, 2); }, 9, 2}, // high below low: no division
        {"random(1)", [] { return random(1); }, 0, 1},
    };
    for (const SCase& c : cases) {
        g_nRandomSeed = 12345;
        std::uint32_t expectedSeed = 12345;
        for (int i = 0; i < c.steps; ++i)
            expectedSeed = expectedSeed * 1664525u + 1013904223u;
        EXPECT_EQ(c.expected, c.draw()) << c.what;
        EXPECT_EQ(expectedSeed, g_nRandomSeed) << c.what;
    }
    g_nRandomSeed = 7;
    for (int i = 0; i < 1000; ++i) {
        const int a = getRand(-2, 2);
        // getRand includes its upper bound while random(low, high) leaves it out: 2 may come up
        // here, 13 may not below.
        EXPECT_TRUE(a >= -2 && a <= 2);
        const int b = random(10, 13);
        EXPECT_TRUE(b >= 10 && b < 13);
        const float f = getRand(1.0f, 2.0f);
        EXPECT_TRUE(f >= 1.0f && f <= 2.0f);
    }
    EXPECT_EQ(-5, getRand(-5, -5));
    // The full int range does not overflow: the value is low plus a 16-bit draw.
    EXPECT_GT(-2147483647 - 1 + 65536, random(-2147483647 - 1, 2147483647));
}

TEST(GameUtils, EqualsVectorUsesTheToleranceOnZOnly)
{
    // A gap of 0.15 on X or Y fails even with a tolerance of 1, while 0.5 on Z passes.
    EXPECT_FALSE(EqualsVector3d(V(0, 0, 0), V(0.15f, 0, 0), 1.0f));
    EXPECT_FALSE(EqualsVector3d(V(0, 0, 0), V(0, -0.15f, 0), 1.0f));
    EXPECT_TRUE(EqualsVector3d(V(0, 0, 0), V(0, 0, 0.5f), 1.0f));
    EXPECT_FALSE(EqualsVector3d(V(0, 0, 0), V(0, 0, 0.5f), 0.2f));
}

namespace {

// Multiplies v as a row vector by the rotation part; the translation in elements 12 to 14 is left
// out.
V Apply(const CMatrix4<float>& m, const V& v)
{
    return V(v.X * m[0] + v.Y * m[4] + v.Z * m[8], v.X * m[1] + v.Y * m[5] + v.Z * m[9],
             v.X * m[2] + v.Y * m[6] + v.Z * m[10]);
}

} // namespace

TEST(GameUtils, RotationTurnsOneDirectionIntoAnother)
{
    CMatrix4<float> m;
    m.makeIdentity();
    m[12] = 7.0f; // translation survives
    GetRotationFromVectorToVector(V(1, 0, 0), V(0, 1, 0), m);
    EXPECT_FLOAT_EQ(1.0f, m[1]);
    EXPECT_FLOAT_EQ(-1.0f, m[4]);
    EXPECT_FLOAT_EQ(0.0f, m[0]);
    EXPECT_FLOAT_EQ(0.0f, m[5]);
    EXPECT_FLOAT_EQ(1.0f, m[10]);
    EXPECT_FLOAT_EQ(7.0f, m[12]);
    EXPECT_FALSE(m.getIdentityFlag());

    // Opposite directions have a zero cross product and so no unique axis, which is why the turned
    // vector is compared and not the matrix.
    const V cases[][2] = {{V(1, 0, 0), V(1, 0, 0)},
                          {V(0, 0, 1), V(0, 0, -1)},
                          {V(1, 0, 0), V(-1, 0, 0)},
                          {V(0.6f, 0.8f, 0), V(0, 0.6f, 0.8f)}};
    for (const auto& c : cases) {
        GetRotationFromVectorToVector(c[0], c[1], m);
        const V turned = Apply(m, c[0]);
        EXPECT_NEAR(c[1].X, turned.X, 1e-5);
        EXPECT_NEAR(c[1].Y, turned.Y, 1e-5);
        EXPECT_NEAR(c[1].Z, turned.Z, 1e-5);
    }
    GetRotationFromVectorToVector(V(0, 1, 0), V(0, 1, 0), m);
    EXPECT_TRUE(m.getIdentityFlag());
}
