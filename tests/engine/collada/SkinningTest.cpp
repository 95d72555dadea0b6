// Skinning arithmetic: the palette's product order, the CPU blend's weight list rules and its
// checks of joint indices from the data, the skin box with rotated joint boxes, and the GPU
// palettes' layouts (dual quaternions in the shaders' convention, bone texture texels).
#include "engine/collada/ColladaSkinning.h"
#include "engine/core/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vantry;
using namespace vantry::collada;
using namespace vantry::collada::detail;

namespace {

core::matrix4 Translation(f32 x, f32 y, f32 z)
{
    core::matrix4 m;
    m.makeIdentity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    m.setIdentityFlag(false);
    return m;
}

// A turn about z by `degrees` (column-major: element 4c + r is row r of column c).
core::matrix4 TurnZ(f32 degrees, f32 tx = 0, f32 ty = 0, f32 tz = 0)
{
    core::matrix4 m = Translation(tx, ty, tz);
    const f32 a = degrees * 3.14159265f / 180.f;
    m[0] = std::cos(a);
    m[1] = std::sin(a);
    m[4] = -std::sin(a);
    m[5] = std::cos(a);
    return m;
}

core::vector3df Apply(const core::matrix4& m, f32 x, f32 y, f32 z)
{
    return core::vector3df(m[0] * x + m[4] * y + m[8] * z + m[12],
                           m[1] * x + m[5] * y + m[9] * z + m[13],
                           m[2] * x + m[6] * y + m[10] * z + m[14]);
}

// A skin vertex record: indices, then `n` weights.
std::vector<u8> Record(std::initializer_list<u8> indices, std::initializer_list<f32> weights)
{
    std::vector<u8> r(4 + 4 * weights.size(), 0);
    u32 i = 0;
    for (u8 index : indices)
        r[i++] = index;
    i = 0;
    for (f32 w : weights)
        std::memcpy(&r[4 + 4 * i++], &w, 4);
    return r;
}

} // namespace

TEST(Skinning, PaletteIsJointTimesInverseBindTimesBindShape)
{
    const core::matrix4 a = Translation(1, 0, 0);
    const core::matrix4 b = Translation(0, 2, 0);
    core::matrix4 s;
    s.makeIdentity();
    s[0] = s[5] = s[10] = 2.f;
    s.setIdentityFlag(false);
    core::matrix4 identity;
    identity.makeIdentity();
    identity.setIdentityFlag(true);
    const core::matrix4* joints[3] = {&a, nullptr, &identity};
    const core::matrix4 binds[3] = {b, b, b};
    std::vector<core::matrix4> palette;
    BuildMatrixPalette(joints, binds, 3, s, palette);
    ASSERT_EQ(3u, palette.size());
    // (1, 1, 1): scaled to (2, 2, 2), bind-inverted to (2, 4, 2), moved by the joint to (3, 4, 2).
    struct SCase { u32 joint; core::vector3df expected; };
    static const SCase cases[] = {
        {0, {3, 4, 2}},
        {1, {2, 4, 2}}, // a joint not found keeps the bind pose
        {2, {2, 4, 2}}, // a joint flagged identity contributes B x S
    };
    for (const SCase& c : cases) {
        const core::vector3df v = Apply(palette[c.joint], 1, 1, 1);
        EXPECT_FLOAT_EQ(c.expected.X, v.X) << c.joint;
        EXPECT_FLOAT_EQ(c.expected.Y, v.Y) << c.joint;
        EXPECT_FLOAT_EQ(c.expected.Z, v.Z) << c.joint;
        EXPECT_FALSE(palette[c.joint].getIdentityFlag());
        EXPECT_EQ(1.f, palette[c.joint][15]);
    }
}

// Joints: 0 moves +x, 1 moves +y, 2 moves +z by 100, 3 turns 90 degrees about z.
TEST(Skinning, SoftwareBlendFollowsTheWeightListRules)
{
    const std::vector<core::matrix4> palette = {Translation(1, 0, 0), Translation(0, 1, 0),
                                                Translation(0, 0, 100), TurnZ(90)};
    struct SCase
    {
        const char* what;
        u32 influences;
        std::vector<u8> record;
        f32 position[3], normal[3];
    };
    const SCase cases[] = {
        {"first weight 0: origin", 4, Record({0, 1, 2, 3}, {0.f, 1.f, 1.f, 1.f}), {0, 0, 0}, {0, 0, 0}},
        {"no influences: origin", 0, Record({0, 0, 0, 0}, {}), {0, 0, 0}, {0, 0, 0}},
        {"third weight 0 ends the list", 4, Record({0, 1, 2, 2}, {0.7f, 0.3f, 0.f, 0.5f}),
         {0.7f + 1.f, 0.3f + 2.f, 3.f}, {1, 0, 0}},
        {"two influences ignore indices 2 and 3", 2, Record({0, 1, 2, 2}, {0.5f, 0.5f}),
         {1.5f, 2.5f, 3.f}, {1, 0, 0}},
        {"an index past the joints adds nothing", 4, Record({0, 200, 2, 2}, {0.5f, 0.5f, 0.f, 0.f}),
         {0.5f * 2.f, 0.5f * 2.f, 0.5f * 3.f}, {0.5f, 0, 0}},
        {"normals turn without moving", 1, Record({3, 0, 0, 0}, {1.f}), {-2.f, 1.f, 3.f}, {0, 1, 0}},
    };
    const f32 p[3] = {1, 2, 3};
    const f32 n[3] = {1, 0, 0};
    for (const SCase& c : cases) {
        f32 outP[3] = {9, 9, 9}, outN[3] = {9, 9, 9};
        SkinVertices(palette, c.record.data(), c.influences, p, n, 0, 1, outP, outN);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(c.position[k], outP[k], 1e-5f) << c.what << " position " << k;
            EXPECT_NEAR(c.normal[k], outN[k], 1e-5f) << c.what << " normal " << k;
        }
    }
}

TEST(Skinning, BoxCoversEveryJointAndAllCornersOfTurnedJointBoxes)
{
    // Without joint boxes: the joint positions.
    const core::matrix4 a = Translation(1, 2, 3), b = Translation(-1, 0, 5);
    const core::matrix4* two[2] = {&a, &b};
    core::aabbox3df box = ComputeSkinBox(two, 2, nullptr);
    EXPECT_EQ(core::vector3df(-1, 0, 3), box.MinEdge);
    EXPECT_EQ(core::vector3df(1, 2, 5), box.MaxEdge);

    // A unit box turned 45 degrees about z reaches sqrt(2) along x and y.
    const core::matrix4 turned = TurnZ(45);
    const core::matrix4* one[1] = {&turned};
    const f32 unit[6] = {-1, -1, -1, 1, 1, 1};
    box = ComputeSkinBox(one, 1, unit);
    EXPECT_NEAR(std::sqrt(2.f), box.MaxEdge.X, 1e-5f);
    EXPECT_NEAR(std::sqrt(2.f), box.MaxEdge.Y, 1e-5f);
    EXPECT_NEAR(-std::sqrt(2.f), box.MinEdge.X, 1e-5f);

    // 256 joints and more all count; the last one lies far out.
    std::vector<core::matrix4> many(300, Translation(0, 0, 0));
    many.back() = Translation(50, 0, 0);
    std::vector<const core::matrix4*> ptrs;
    for (const core::matrix4& m : many)
        ptrs.push_back(&m);
    box = ComputeSkinBox(ptrs.data(), 300, nullptr);
    EXPECT_EQ(50.f, box.MaxEdge.X);

    // No joints: empty.
    box = ComputeSkinBox(nullptr, 0, nullptr);
    EXPECT_GT(box.MinEdge.X, box.MaxEdge.X);
}

TEST(Skinning, DualQuaternionKeepsTheShadersConvention)
{
    // 90 degrees about z moved to (1, 2, 3): w = sqrt(1/2) and, in this convention, z = -sqrt(1/2).
    const SDualQuaternion q = MatrixToDualQuaternion(TurnZ(90, 1, 2, 3));
    const f32 r = std::sqrt(0.5f);
    const f32 expectedRotation[4] = {0, 0, -r, r};
    const f32 expectedDual[4] = {-0.5f * r, 1.5f * r, 1.5f * r, 1.5f * r};
    f32 length = 0;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(expectedRotation[k], q.rotation[k], 1e-6f) << k;
        EXPECT_NEAR(expectedDual[k], q.dual[k], 1e-6f) << k;
        length += q.rotation[k] * q.rotation[k];
    }
    EXPECT_NEAR(1.f, length, 1e-6f);
    // The other branches of the extraction: turns of 180 degrees about x, y and z.
    struct SCase { f32 m0, m5, m10; int axis; };
    static const SCase cases[] = {{1, -1, -1, 0}, {-1, 1, -1, 1}, {-1, -1, 1, 2}};
    for (const SCase& c : cases) {
        core::matrix4 m = Translation(0, 0, 0);
        m[0] = c.m0, m[5] = c.m5, m[10] = c.m10;
        const SDualQuaternion h = MatrixToDualQuaternion(m);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(k == c.axis ? 1.f : 0.f, h.rotation[k], 1e-6f) << c.axis << " " << k;
    }
}

// A scale anywhere in the skinning matrix (the turned and moved joint above times a bind
// shape scaling by s) still gives the unit rotation and the dual part of the unscaled joint,
// in every branch of the extraction; the scale travels apart, one factor per axis.
TEST(Skinning, DualQuaternionOfAScaledMatrixIsUnitWithItsScaleApart)
{
    struct SCase { const char* what; core::matrix4 joint; };
    core::matrix4 half = Translation(4, 5, 6);
    half[0] = 1, half[5] = -1, half[10] = -1; // 180 degrees about x
    core::matrix4 halfY = Translation(0, 0, 0);
    halfY[0] = -1, halfY[5] = 1, halfY[10] = -1;
    core::matrix4 halfZ = Translation(-1, 0, 2);
    halfZ[0] = -1, halfZ[5] = -1, halfZ[10] = 1;
    const SCase cases[] = {{"90 degrees about z", TurnZ(90, 1, 2, 3)},
                           {"180 degrees about x", half},
                           {"180 degrees about y", halfY},
                           {"180 degrees about z", halfZ}};
    for (const SCase& c : cases) {
        const SDualQuaternion rigid = MatrixToDualQuaternion(c.joint);
        for (f32 s : {0.01f, 2.54f, 100.f}) {
            core::matrix4 bindShape = Translation(0, 0, 0);
            bindShape[0] = bindShape[5] = bindShape[10] = s;
            const SDualQuaternion q = MatrixToDualQuaternion(SkinAffineProduct(c.joint, bindShape));
            f32 length = 0;
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(rigid.rotation[k], q.rotation[k], 1e-6f) << c.what << " x " << s;
                EXPECT_NEAR(rigid.dual[k], q.dual[k], 1e-5f) << c.what << " x " << s;
                length += q.rotation[k] * q.rotation[k];
            }
            EXPECT_NEAR(1.f, length, 1e-6f) << c.what << " x " << s;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(s, q.scale[k], 1e-6f * s) << c.what << " x " << s;
            EXPECT_EQ(1.f, q.scale[3]);
        }
    }
}

TEST(Skinning, BoneTextureHoldsFourTexelsAJointInRows)
{
    EXPECT_EQ(16u, BoneTextureWidth(3, false)); // 12 raised to a power of two: step 1/16
    EXPECT_EQ(12u, BoneTextureWidth(3, true));
    EXPECT_EQ(1u, BoneTextureWidth(0, false));
    const std::vector<core::matrix4> palette = {Translation(0, 0, 0), TurnZ(90, 7, 8, 9)};
    std::vector<f32> texels(4 * 8, -5.f);
    WriteBoneTexels(palette, texels.data(), 8);
    const f32* j1 = &texels[4 * 4];
    const f32 expected[16] = {palette[1][0], palette[1][4], palette[1][8], 7,
                              palette[1][1], palette[1][5], palette[1][9], 8,
                              palette[1][2], palette[1][6], palette[1][10], 9,
                              0, 0, 0, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(expected[k], j1[k]) << k;
    // A texture too narrow for a joint gets none of its texels.
    std::vector<f32> narrow(4 * 6, -5.f);
    WriteBoneTexels(palette, narrow.data(), 6);
    EXPECT_EQ(-5.f, narrow[4 * 4]);
}
