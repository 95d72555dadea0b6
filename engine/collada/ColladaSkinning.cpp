/*
 * Turns joint transformations into skinned vertices, a bounding box or shader data.
 * BuildMatrixPalette runs first; its palette feeds SkinVertices on the CPU or WriteBoneTexels for
 * a texture, and MatrixToDualQuaternion converts one skinning matrix at a time. ComputeSkinBox
 * works from the joints directly and needs no palette. Matrices are column-major with the
 * translation in elements 12 to 14, and nothing is kept between calls.
 */
#include "engine/collada/ColladaSkinning.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace vantry {
namespace collada {
namespace detail {

core::matrix4 SkinAffineProduct(const core::matrix4& x, const core::matrix4& y)
{
    core::matrix4 r;
    for (u32 c = 0; c < 4; ++c) {
        for (u32 row = 0; row < 3; ++row) {
            // Column c of the result is x's 3 x 3 part applied to column c of y. Only the
            // translation column also gains x's own translation, because y's fourth row counts as
            // 0, 0, 0, 1.
            f32 v = x[row] * y[4 * c] + x[4 + row] * y[4 * c + 1] + x[8 + row] * y[4 * c + 2];
            if (c == 3)
                v += x[12 + row];
            r[4 * c + row] = v;
        }
        r[4 * c + 3] = c == 3 ? 1.f : 0.f;
    }
    // Code that sees the identity flag skips the elements, so a product left flagged would lose
    // its transformation.
    r.setIdentityFlag(false);
    return r;
}

void BuildMatrixPalette(const core::matrix4* const* joints, const core::matrix4* inverseBinds,
                        u32 jointCount, const core::matrix4& bindShape,
                        std::vector<core::matrix4>& palette)
{
    // The palette's size becomes the joint count, which SkinVertices later uses as the bound for
    // joint indices.
    palette.resize(jointCount);
    for (u32 j = 0; j < jointCount; ++j) {
        const core::matrix4* a = joints ? joints[j] : nullptr;
        const core::matrix4& b = inverseBinds[j];
        const core::matrix4 t = !a || a->getIdentityFlag() ? b : SkinAffineProduct(*a, b);
        // The bind shape is the rightmost factor, so it acts on a vertex first, before the inverse
        // bind and the joint.
        palette[j] = SkinAffineProduct(t, bindShape);
    }
}

namespace {

f32 readF32(const u8* p)
{
    // Copying the bytes avoids any alignment demand on the record's address.
    f32 v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

void SkinVertices(const std::vector<core::matrix4>& palette, const u8* skinData,
                  u32 influenceCount, const f32* positions, const f32* normals, u32 first,
                  u32 end, f32* outPositions, f32* outNormals)
{
    // Strides keep their default of 12 bytes, which is three tightly packed floats.
    SSkinStreams s;
    s.Positions = reinterpret_cast<const u8*>(positions);
    s.Normals = reinterpret_cast<const u8*>(normals);
    s.OutPositions = reinterpret_cast<u8*>(outPositions);
    s.OutNormals = reinterpret_cast<u8*>(outNormals);
    SkinVertices(palette, skinData, influenceCount, s, first, end);
}

void SkinVertices(const std::vector<core::matrix4>& palette, const u8* skinData,
                  u32 influenceCount, const SSkinStreams& streams, u32 first, u32 end)
{
    // Three influences give 16 bytes: four index bytes, then three weights.
    const u32 stride = SkinRecordStride(influenceCount);
    const bool withNormals = streams.Normals && streams.OutNormals;
    // Indices are 4 bytes whatever the influence count: influences past 4 have none.
    const u32 influences = influenceCount < 4 ? influenceCount : 4;
    for (u32 v = first; v < end; ++v) {
        const u8* rec = skinData + size_t(v) * stride;
        f32 p[3];
        std::memcpy(p, streams.Positions + size_t(v) * streams.PositionStride, sizeof(p));
        f32 n[3] = {0, 0, 0};
        if (withNormals)
            std::memcpy(n, streams.Normals + size_t(v) * streams.NormalStride, sizeof(n));
        f32 P[3] = {0, 0, 0};
        f32 N[3] = {0, 0, 0};
        for (u32 k = 0; k < influences; ++k) {
            const f32 w = readF32(rec + 4 + 4 * k);
            // This test comes before the index check, so a zero weight ends the list even when its
            // index is out of range.
            if (w == 0.f)
                break;
            const u32 index = rec[k];
            // The skipped weight is not shared among the others: with weights 0.75 and 0.25 and a
            // bad second index, the vertex gets 0.75 of the first joint's result.
            if (index >= palette.size())
                continue;
            const core::matrix4& m = palette[index];
            for (u32 r = 0; r < 3; ++r)
                P[r] += w * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
            // Normals are directions, so the translation column is left out.
            if (withNormals)
                for (u32 r = 0; r < 3; ++r)
                    N[r] += w * (m[r] * n[0] + m[4 + r] * n[1] + m[8 + r] * n[2]);
        }
        std::memcpy(streams.OutPositions + size_t(v) * streams.OutPositionStride, P, sizeof(P));
        if (withNormals)
            std::memcpy(streams.OutNormals + size_t(v) * streams.OutNormalStride, N, sizeof(N));
    }
}

core::aabbox3df ComputeSkinBox(const core::matrix4* const* joints, u32 jointCount,
                               const f32* jointBoxes)
{
    // The box starts inside out so that the first point added sets both its minimum and maximum.
    core::aabbox3df box(core::vector3df(FLT_MAX, FLT_MAX, FLT_MAX),
                        core::vector3df(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    for (u32 j = 0; j < jointCount; ++j) {
        const core::matrix4* a = joints ? joints[j] : nullptr;
        // A missing joint adds nothing here, whereas BuildMatrixPalette keeps its bind pose.
        if (!a)
            continue;
        const core::matrix4& m = *a;
        if (!jointBoxes) {
            box.addInternalPoint(m[12], m[13], m[14]);
            continue;
        }
        const f32* b = jointBoxes + 6 * size_t(j);
        // All eight corners are mapped: the two extreme corners alone do not enclose a
        // rotated joint box, and a box too small culls a skin that is still in view.
        for (u32 corner = 0; corner < 8; ++corner) {
            // Each joint box is six floats, minimum x, y, z then maximum x, y, z. The bits of
            // corner choose between them per axis: corner 5 takes maximum x, minimum y and maximum
            // z.
            const f32 x = b[(corner & 1) ? 3 : 0];
            const f32 y = b[(corner & 2) ? 4 : 1];
            const f32 z = b[(corner & 4) ? 5 : 2];
            if (m.getIdentityFlag()) {
                box.addInternalPoint(x, y, z);
                continue;
            }
            box.addInternalPoint(m[0] * x + m[4] * y + m[8] * z + m[12],
                                 m[1] * x + m[5] * y + m[9] * z + m[13],
                                 m[2] * x + m[6] * y + m[10] * z + m[14]);
        }
    }
    return box;
}

SDualQuaternion MatrixToDualQuaternion(const core::matrix4& skinning)
{
    // The scale of each axis is the length of its column of the 3 x 3 part (exact when the
    // scale comes before the turn: a scaled bind shape). The rotation is read from the columns
    // divided by those lengths: the extraction below assumes a rotation matrix, and on a scaled
    // one it gives neither the rotation nor a multiple of it. Columns of length 1 (to rounding)
    // are left as they are.
    SDualQuaternion q;
    core::matrix4 m = skinning;
    for (u32 c = 0; c < 3; ++c) {
        const f32 length = std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] +
                                     m[4 * c + 2] * m[4 * c + 2]);
        q.scale[c] = length;
        // A column of length 0 is left alone to avoid dividing by zero.
        if (length > 0.f && std::fabs(length - 1.f) > 1e-5f)
            for (u32 r = 0; r < 3; ++r)
                m[4 * c + r] /= length;
    }
    f32 x, y, z, w;
    const f32 trace = m[0] + m[5] + m[10];
    // The four branches compute the largest quaternion component first, so for a rotation s is at
    // least 1 and the division by it stays accurate. A half turn about x has diagonal 1, -1, -1:
    // the trace is -1, the next branch gets s = 2, x = 1 and w = 0.
    if (trace > 0.f) {
        const f32 s = std::sqrt(trace + 1.f);
        w = s / 2.f;
        const f32 k = 0.5f / s;
        // The differences are taken in the order that yields the conjugate. A quarter turn about z
        // has m[1] = 1 and m[4] = -1, giving z of about -0.707 and w of about 0.707.
        x = k * (m[9] - m[6]);
        y = k * (m[2] - m[8]);
        z = k * (m[4] - m[1]);
    } else if (m[0] > m[5] && m[0] > m[10]) {
        const f32 s = std::sqrt(1.f + m[0] - m[5] - m[10]);
        x = s / 2.f;
        const f32 k = 0.5f / s;
        y = k * (m[1] + m[4]);
        z = k * (m[2] + m[8]);
        w = k * (m[9] - m[6]);
    } else if (m[5] <= m[10]) {
        const f32 s = std::sqrt(1.f + m[10] - m[0] - m[5]);
        z = s / 2.f;
        const f32 k = 0.5f / s;
        x = k * (m[2] + m[8]);
        y = k * (m[6] + m[9]);
        w = k * (m[4] - m[1]);
    } else {
        const f32 s = std::sqrt(1.f + m[5] - m[0] - m[10]);
        y = s / 2.f;
        const f32 k = 0.5f / s;
        x = k * (m[1] + m[4]);
        z = k * (m[6] + m[9]);
        w = k * (m[2] - m[8]);
    }
    // The shaders need a unit rotation (and the dual part below is built from it).
    const f32 lengthSq = x * x + y * y + z * z + w * w;
    if (lengthSq != 1.f && lengthSq > 0.f) {
        const f32 length = std::sqrt(lengthSq);
        x /= length;
        y /= length;
        z /= length;
        w /= length;
    }
    const f32 tx = m[12], ty = m[13], tz = m[14];
    q.rotation[0] = x;
    q.rotation[1] = y;
    q.rotation[2] = z;
    q.rotation[3] = w;
    // These signs match the conjugated rotation above; changing one without the other would
    // misplace the translation.
    q.dual[0] = 0.5f * (w * tx + z * ty - y * tz);
    q.dual[1] = 0.5f * (w * ty + x * tz - z * tx);
    q.dual[2] = 0.5f * (w * tz + y * tx - x * ty);
    q.dual[3] = -0.5f * (x * tx + y * ty + z * tz);
    return q;
}

u32 BoneTextureWidth(u32 jointCount, bool anySize)
{
    const u32 w = 4 * jointCount;
    if (anySize)
        return w;
    // Five joints need 20 texels, which rounds up to 32.
    u32 p = 1;
    while (p < w)
        p *= 2;
    return p;
}

void WriteBoneTexels(const std::vector<core::matrix4>& palette, f32* texels, u32 width)
{
    // Only joints whose four texels all fit are written: a width of 6 takes joint 0 alone.
    for (u32 j = 0; j < palette.size() && 4 * j + 3 < width; ++j) {
        const core::matrix4& m = palette[j];
        for (u32 row = 0; row < 4; ++row) {
            // A texel is four floats, so row 1 of joint 2 starts at float 36.
            f32* t = texels + 4 * (4 * size_t(j) + row);
            t[0] = m[row];
            t[1] = m[4 + row];
            t[2] = m[8 + row];
            t[3] = m[12 + row];
        }
    }
}

} // namespace detail
} // namespace collada
} // namespace vantry
