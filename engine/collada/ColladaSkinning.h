// The arithmetic of skinning shared by the skin techniques: the skinning matrix of each joint
// (joint absolute transformation x inverse bind matrix x bind-shape matrix, as affine
// products), the CPU blend of positions and normals, the skin's world box from its joints, and
// the two GPU palettes' element layouts (dual quaternions and the RGBA32F bone texture's
// texels). Single-precision float throughout, in the order given: the CPU path and the shaders
// must agree. Skin data comes from model files: joint indices are checked here, every call.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/aabbox3d.h"

#include <vector>

namespace vantry {
namespace collada {
namespace detail {

// X x Y with the fourth row of both taken as (0, 0, 0, 1); the result's identity flag is clear.
core::matrix4 SkinAffineProduct(const core::matrix4& x, const core::matrix4& y);

// Entry j = T x S with T = B_j when joint j's transformation is flagged identity, else A_j x B_j.
// A joint whose node was not found (null) counts as identity: its bind pose stays.
void BuildMatrixPalette(const core::matrix4* const* joints, const core::matrix4* inverseBinds,
                        u32 jointCount, const core::matrix4& bindShape,
                        std::vector<core::matrix4>& palette);

// One skin vertex record: 4 joint indices (bytes), then `influenceCount` float weights; the
// record's stride is (influenceCount + 1) x 4 bytes.
inline u32 SkinRecordStride(u32 influenceCount) { return (influenceCount + 1) * 4; }

// Skins vertices first..end-1: P = sum of w_k (M_ik p) while w_k is not 0 (a first weight of 0,
// or no influences, puts the vertex at the origin with a zero normal); normals by the 3 x 3 part,
// not renormalised. An index at or past the palette size contributes nothing (the data is
// outside input); the list still ends at the first zero weight. `normals` and `outNormals` may
// be null together. Positions and normals are 3 floats per vertex, indexed from vertex 0.
void SkinVertices(const std::vector<core::matrix4>& palette, const u8* skinData,
                  u32 influenceCount, const f32* positions, const f32* normals, u32 first,
                  u32 end, f32* outPositions, f32* outNormals);

// The same over interleaved streams: byte pointers at vertex 0 of each stream and their strides
// (normals and outNormals null together to skin positions only).
struct SSkinStreams
{
    const u8* Positions = nullptr;
    u32 PositionStride = 12;
    const u8* Normals = nullptr;
    u32 NormalStride = 12;
    u8* OutPositions = nullptr;
    u32 OutPositionStride = 12;
    u8* OutNormals = nullptr;
    u32 OutNormalStride = 12;
};
void SkinVertices(const std::vector<core::matrix4>& palette, const u8* skinData,
                  u32 influenceCount, const SSkinStreams& streams, u32 first, u32 end);

// The world box of a skin: without joint boxes it encloses the joint positions; with them, every
// joint's box mapped by its transformation (all eight corners, so a rotated joint's box stays
// inside). Every joint counts, however many there are; missing joints are skipped. Empty (min
// above max) without joints.
core::aabbox3df ComputeSkinBox(const core::matrix4* const* joints, u32 jointCount,
                               const f32* jointBoxes);

// Rotation x, y, z, w then dual x, y, z, w of a skinning matrix. The rotation is read from the
// 3 x 3 part, its columns scaled to length 1, as the shaders expect it (the conjugate of the
// textbook extraction) and divided by its length when that is not 1, so it stays a unit
// quaternion whatever the scale; the dual part holds the translation for that unit rotation. The scale (the lengths of the 3 x 3
// part's columns, x, y, z and 1) travels apart, for shaders that apply it to the vertex
// before the turn: exact for a scaled bind shape under turned and moved joints.
struct SDualQuaternion
{
    f32 rotation[4] = {0, 0, 0, 1};
    f32 dual[4] = {0, 0, 0, 0};
    f32 scale[4] = {1, 1, 1, 1};
};
SDualQuaternion MatrixToDualQuaternion(const core::matrix4& m);

// Texels of the bone texture: 4 x jointCount, raised to the next power of two when the driver
// needs one (at least 1).
u32 BoneTextureWidth(u32 jointCount, bool anySize);
// Joint j's four texels (RGBA floats) from texel 4j: the matrix's rows (m0 m4 m8 m12, ...).
// Texels past the palette are left as they are.
void WriteBoneTexels(const std::vector<core::matrix4>& palette, f32* texels, u32 width);

} // namespace detail
} // namespace collada
} // namespace vantry
