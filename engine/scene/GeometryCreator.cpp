/*
 * Builds simple shapes in code and returns each as a mesh. Generators with variable counts first
 * adjust or refuse them so that the 16-bit indices can reach each vertex. createMeshBuffer then
 * makes zeroed vertex and index buffers, and a CMeshWriter in an inner block maps both and fills
 * them. Leaving that block destroys the writer before meshOf wraps the buffer and computes the
 * bounding box. The counts given to createMeshBuffer must match what the writing loops produce, so
 * a change to one needs the same change to the other. The arrow is put together from a cylinder
 * and a cone, and createTerrainMesh builds nothing.
 */
#include "engine/scene/GeometryCreator.h"

#include "engine/core/vantryMath.h"
#include "engine/video/EVertexAttributes.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantry {
namespace scene {

namespace {

using core::vector3d;
typedef vector3d<f32> v3;

// One bit for each attribute below EVA_COUNT. createMeshBuffer applies it so that higher bits in a
// caller's mask cannot ask for an attribute that does not exist.
const u32 KnownAttributes = (1u << video::EVA_COUNT) - 1u;
// 2 pi and pi as the single-precision constants every angle step is divided from.
const f32 TwoPi = 6.2831855f;
const f32 Pi = 3.1415927f;
const video::SColor White(255, 255, 255, 255);

// The vector divided by its length; a vector of length 0 stays as it is.
v3 unit(const v3& v)
{
    const f32 length = v.getLength();
    // The test for 0 avoids 0 / 0, which would put NaN into a normal, for example on the rim of a
    // cone with radius 0.
    return length == 0.f ? v : v3(v.X / length, v.Y / length, v.Z / length);
}

// A generated mesh buffer: one client-only interleaved vertex buffer for the mask's
// attributes with their default types, one client-only index buffer of 16-bit indices, a
// triangle list over all of them. Both buffers start zeroed.
intrusive_ptr<CMeshBuffer> createMeshBuffer(u32 mask, video::IVideoDriver* driver,
                                            u32 vertexCount, u32 indexCount)
{
    // Position is added even when the caller's mask lacks it, because CMeshWriter's getPosition
    // and copyVertex use its stream without a null test.
    intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate((mask & KnownAttributes) | video::EVAM_POSITION);
    // The streams are set up twice. This call has no buffer yet and supplies the stride that sizes
    // the allocation; the second call binds the streams to the finished buffer.
    const u32 stride = streams->setupStreams(nullptr, 0xFFFFFFFFu);
    const u32 vertexBytes = vertexCount * stride;
    // The trailing () zeroes the new memory, so an attribute that a generator never writes, such
    // as a cone's texture coordinates, reads as 0 and not as garbage.
    intrusive_ptr<video::IBuffer> vertices = driver->createBuffer(
        video::EBT_VERTEX, video::EBU_CLIENT_ONLY, vertexBytes, new u8[vertexBytes](), true);
    streams->setupStreams(vertices, 0xFFFFFFFFu);
    streams->setVertexCount(vertexCount);
    intrusive_ptr<video::IBuffer> indices = driver->createBuffer(
        video::EBT_INDEX, video::EBU_CLIENT_ONLY, indexCount * 2, new u8[indexCount * 2](), true);
    const video::CPrimitiveStream primitives(indices, video::EPT_TRIANGLES, 0, indexCount, 0,
                                             vertexCount, video::EIT_16BIT);
    return adopt(new CMeshBuffer(streams, primitives, 0));
}

// Writes the attributes the generators fill, while it lives: Position always, TexCoord0,
// Normal and Color0 when the buffer has them. Vertex k of a stream is at its data plus
// k * stride.
class CMeshWriter
{
public:
    // Maps both buffers for as long as the writer lives. The buffer of stream 0 serves all
    // attributes, which holds because createMeshBuffer binds the streams to one interleaved
    // buffer.
    explicit CMeshWriter(CMeshBuffer& buffer)
        : Streams(*buffer.VertexStreams),
          VertexMap(buffer.VertexStreams->getStreams()[0].Buffer, video::EBMA_WRITE),
          IndexMap(buffer.Primitives.IndexBuffer, video::EBMA_WRITE),
          Base(static_cast<u8*>(VertexMap.Pointer)), Indices(static_cast<u16*>(IndexMap.Pointer))
    {
        Position = stream(video::EVA_POSITION);
        TexCoord = stream(video::EVA_TEXCOORD0);
        Normal = stream(video::EVA_NORMAL);
        Color = stream(video::EVA_COLOR0);
    }

    void position(u32 k, const v3& p) { put(Position, k, &p.X, 12); }
    void texCoord(u32 k, f32 u, f32 v)
    {
        const f32 uv[2] = {u, v};
        put(TexCoord, k, uv, 8);
    }
    void normal(u32 k, const v3& n) { put(Normal, k, &n.X, 12); }
    void color(u32 k, const video::SColor& c)
    {
        // Fixes the stored byte order to r, g, b, a, whatever the order of the members inside
        // SColor.
        const u8 rgba[4] = {c.r, c.g, c.b, c.a};
        put(Color, k, rgba, 4);
    }
    v3 getPosition(u32 k) const
    {
        v3 p;
        std::memcpy(&p.X, Base + Position->Offset + k * Position->Stride, 12);
        return p;
    }
    bool hasNormals() const { return Normal != nullptr; }
    // Copies vertex `from` whole (every attribute) onto vertex `to`.
    void copyVertex(u32 to, u32 from)
    {
        // With interleaved attributes a vertex is one run of stride bytes, so a single copy
        // carries all of them. At a stride of 24, vertex 5 fills bytes 120 to 143.
        const u32 stride = Position->Stride;
        std::memmove(Base + to * stride, Base + from * stride, stride);
    }
    u16* indices() { return Indices; }

private:
    // Gives null for an attribute that the buffer lacks or that has no buffer bound. put then does
    // nothing, which lets the generators write normals, colours and texture coordinates without
    // looking at the mask.
    const video::SVertexStream* stream(video::E_VERTEX_ATTRIBUTE a) const
    {
        const video::SVertexStream* s = Streams.getStream(a);
        return (s != Streams.getStreamsEnd() && s->Buffer) ? s : nullptr;
    }
    void put(const video::SVertexStream* s, u32 k, const void* data, u32 bytes)
    {
        if (s)
            std::memcpy(Base + s->Offset + k * s->Stride, data, bytes);
    }

    const video::CVertexStreams& Streams;
    // The two maps must stay declared ahead of Base and Indices: members are initialised in
    // declaration order, and those two take their addresses from the maps.
    video::SMapBufferWrite VertexMap;
    video::SMapBufferWrite IndexMap;
    u8* Base;
    u16* Indices;
    const video::SVertexStream* Position = nullptr;
    const video::SVertexStream* TexCoord = nullptr;
    const video::SVertexStream* Normal = nullptr;
    const video::SVertexStream* Color = nullptr;
};

intrusive_ptr<CMesh> meshOf(const intrusive_ptr<CMeshBuffer>& buffer,
                            const intrusive_ptr<video::CMaterial>& material = nullptr,
                            const intrusive_ptr<video::CMaterialVertexAttributeMap>& map = nullptr)
{
    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    // The buffer has to be filled before it gets here, because the bounding box is computed right
    // after it is added.
    mesh->addMeshBuffer(buffer, material, map);
    mesh->recalculateBoundingBox();
    return mesh;
}

// Sphere counts after adjustment, or false when no ring would be left.
bool adjustSphereCounts(u32& px, u32& py)
{
    px = std::max(px, 2u);
    py = std::max(py, 2u);
    // The product is taken in 64 bits, since 65536 * 65536 would wrap to 0 in 32 bits and pass as
    // small. Counts that pass unchanged give at most 49152 vertices, as py is then at most 16383.
    if (u64(px) * py > 32767) {
        if (px <= py) {
            // Divides by px + 1 because a ring holds one extra seam vertex. For 200 x 200 this
            // gives 32767 / 201 = 163 rings, so 163 * 201 + 2 = 32765 vertices.
            py = u32(32767 / (u64(px) + 1));
        } else {
            // Here q is the number of vertices a ring may have, seam included. For 300 x 200 it is
            // 163, so px becomes 162. A q of 0 must leave first, or q - 1 would wrap to a huge
            // count.
            const u32 q = 32767 / py;
            if (q == 0)
                return false;
            px = q - 1;
        }
    }
    // Lowering can go too far: a px of 40000 with an equal py leaves 0 rings, and a py of 10923
    // with a larger px leaves 1 column. Both are refused.
    return px >= 2 && py >= 1;
}

} // namespace

// Faces share no vertices, since a cube corner needs a different normal for each of the three
// faces that meet there. That makes 6 * 4 = 24 vertices rather than 8.
intrusive_ptr<CMesh> createCubeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size)
{
    static const f32 Normals[6][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1},
                                      {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    static const f32 Corners[6][4][3] = {
        {{-.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f}, {.5f, -.5f, -.5f}},
        {{.5f, -.5f, -.5f}, {.5f, .5f, -.5f}, {.5f, .5f, .5f}, {.5f, -.5f, .5f}},
        {{.5f, -.5f, .5f}, {.5f, .5f, .5f}, {-.5f, .5f, .5f}, {-.5f, -.5f, .5f}},
        {{-.5f, -.5f, .5f}, {-.5f, .5f, .5f}, {-.5f, .5f, -.5f}, {-.5f, -.5f, -.5f}},
        {{.5f, .5f, .5f}, {.5f, .5f, -.5f}, {-.5f, .5f, -.5f}, {-.5f, .5f, .5f}},
        {{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, -.5f, .5f}, {-.5f, -.5f, .5f}}};
    static const f32 TexCoords[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    static const u16 FaceIndices[6] = {0, 1, 2, 0, 2, 3};

    intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(attributeMask, driver, 24, 36);
    {
        CMeshWriter w(*buffer);
        for (u32 f = 0; f < 6; ++f) {
            for (u32 j = 0; j < 4; ++j) {
                const u32 k = 4 * f + j;
                const f32* c = Corners[f][j];
                w.position(k, v3(size * c[0], size * c[1], size * c[2]));
                w.normal(k, v3(Normals[f][0], Normals[f][1], Normals[f][2]));
                w.texCoord(k, TexCoords[j][0], TexCoords[j][1]);
                w.color(k, White);
            }
            // Face f owns vertices 4f to 4f + 3, so face 1 writes 4, 5, 6, 4, 6, 7. In this order
            // (p1 - p0) x (p2 - p0) points the same way as the face's normal.
            for (u32 i = 0; i < 6; ++i)
                w.indices()[6 * f + i] = u16(4 * f + FaceIndices[i]);
        }
    }
    return meshOf(buffer);
}

intrusive_ptr<CMesh> createPlaneMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size,
                                     const video::SColor& color)
{
    static const f32 Corners[4][2] = {{-.5f, -.5f}, {.5f, -.5f}, {.5f, .5f}, {-.5f, .5f}};
    static const f32 TexCoords[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    // The order 0, 2, 1 makes (p1 - p0) x (p2 - p0) point to +y, like the normal. Swapping two
    // indices of a triangle would turn it to face down.
    static const u16 Indices[6] = {0, 2, 1, 0, 3, 2};

    intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(attributeMask, driver, 4, 6);
    {
        CMeshWriter w(*buffer);
        for (u32 k = 0; k < 4; ++k) {
            w.position(k, v3(Corners[k][0] * size, 0.f, Corners[k][1] * size));
            w.normal(k, v3(0.f, 1.f, 0.f));
            w.texCoord(k, TexCoords[k][0], TexCoords[k][1]);
            w.color(k, color);
        }
        std::memcpy(w.indices(), Indices, sizeof Indices);
    }
    return meshOf(buffer);
}

namespace {

// Writes py rings of px + 1 vertices from top to bottom, then the two poles. Column px repeats
// column 0 at the same place with u = 1, so the texture can run to its right edge instead of
// jumping back to 0.
void writeSphereVertices(CMeshWriter& w, f32 radius, u32 px, u32 py)
{
    const u32 p = px + 1;
    const video::SColor colour(255, 255, 255, 100);
    const f64 stepA = f64(Pi) / py;
    const f64 stepB = f64(TwoPi) / px;
    std::vector<f32> us(px, 0.f);
    f64 a = 0.0;
    for (u32 i = 0; i < py; ++i) {
        // The angle advances before the ring is written, so no ring lies on the top pole but the
        // last one falls on the bottom pole. With py = 4 the rings are at 45, 90, 135 and 180
        // degrees.
        a += stepA;
        const f64 sinA = std::sin(a);
        f64 b = 0.0;
        for (u32 j = 0; j < px; ++j) {
            const v3 pos(f32(radius * std::cos(b) * sinA), f32(radius * std::cos(a)),
                         f32(radius * std::sin(b) * sinA));
            const v3 n = unit(pos);
            // Only the first ring computes u; lower rings reuse it from us, which keeps each
            // column at one u all the way down.
            if (i == 0) {
                f32 u = 0.5f;
                // A first ring that is itself on a pole, as with py = 1, has no usable direction
                // around the axis, so its u stays 0.5.
                if (n.Y != -1.f && n.Y != 1.f) {
                    // Rounding can push the quotient slightly past 1 or -1, where acos returns
                    // NaN, hence the clamp.
                    const f64 c = std::min(1.0, std::max(-1.0, f64(n.X) / sinA));
                    u = f32(std::acos(c) / f64(TwoPi));
                    // acos covers only half a turn, u from 0 to 0.5, and the sign of Z picks the
                    // other half. With px = 4 the last column, at 270 degrees, first gets 0.25 and
                    // then 1 - 0.25 = 0.75.
                    if (n.Z < 0.f)
                        u = 1.f - u;
                }
                us[j] = u;
            }
            const u32 k = i * p + j;
            w.position(k, pos);
            w.normal(k, n);
            w.texCoord(k, us[j], f32(a / f64(Pi)));
            w.color(k, colour);
            b += stepB;
        }
        // The copy must come before the texCoord call, because it brings column 0's u along and
        // would overwrite the 1.
        w.copyVertex(i * p + px, i * p);
        w.texCoord(i * p + px, 1.f, f32(a / f64(Pi)));
    }
    const u32 n = py * p;
    w.position(n, v3(0.f, radius, 0.f));
    w.normal(n, v3(0.f, 1.f, 0.f));
    w.texCoord(n, 0.5f, 0.f);
    w.color(n, colour);
    w.position(n + 1, v3(0.f, -radius, 0.f));
    w.normal(n + 1, v3(0.f, -1.f, 0.f));
    w.texCoord(n + 1, 0.5f, 1.f);
    w.color(n + 1, colour);
}

// Relies on the vertex layout of writeSphereVertices: vertex j of ring i is i * (px + 1) + j, the
// top pole is n and the bottom pole n + 1. Both functions need the same px and py.
void writeSphereIndices(u16* out, u32 px, u32 py)
{
    const u32 p = px + 1;
    const u32 n = py * p;
    const u32 last = (py - 1) * p;
    u32 k = 0;
    auto tri = [&](u32 x, u32 y, u32 z) {
        out[k++] = u16(x);
        out[k++] = u16(y);
        out[k++] = u16(z);
    };
    // Joins each ring to the next with px quads, the last one ending on the seam column. These
    // bands give 6 * px * (py - 1) indices and the two pole fans 6 * px more. With px = 4 and py =
    // 3 that is 48 + 24 = 72.
    for (u32 i = 0; i + 1 < py; ++i) {
        const u32 r = i * p;
        for (u32 j = 0; j + 1 < px; ++j) {
            tri(r + p + j, r + j, r + j + 1);
            tri(r + p + j, r + j + 1, r + p + j + 1);
        }
        tri(r + p + px - 1, r + px - 1, r + px);
        tri(r + p + px - 1, r + px, r + p + px);
    }
    for (u32 j = 0; j + 1 < px; ++j) {
        tri(n, j + 1, j);
        tri(last + j, last + j + 1, n + 1);
    }
    tri(n, px, px - 1);
    tri(last + px - 1, last, n + 1);
}

} // namespace

intrusive_ptr<CMesh> createSphereMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                      u32 polyCountX, u32 polyCountY)
{
    u32 px = polyCountX;
    u32 py = polyCountY;
    // Changes px and py in place. From here on only the adjusted values may be used, since buffer
    // sizes and both writers depend on them.
    if (!adjustSphereCounts(px, py))
        return nullptr;
    intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer(attributeMask, driver, py * (px + 1) + 2, 6 * px * py);
    {
        CMeshWriter w(*buffer);
        writeSphereVertices(w, radius, px, py);
        writeSphereIndices(w.indices(), px, py);
    }
    return meshOf(buffer);
}

intrusive_ptr<CMesh> createConeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                    f32 length, u32 tessellation, const video::SColor& color,
                                    const video::SColor& baseColor, f32 topOffset)
{
    const u32 t = tessellation;
    // The sum is taken in 64 bits so that a huge tessellation cannot wrap below the limit. The
    // largest one accepted is 32767, which gives 65536 vertices and a highest index of 65535.
    if (t == 0 || 2 * u64(t) + 2 > GeometryMaxVertexCount)
        return nullptr;
    intrusive_ptr<CMeshBuffer> buffer = createMeshBuffer(attributeMask, driver, 2 * t + 2, 12 * t);
    {
        CMeshWriter w(*buffer);
        const f32 step = TwoPi / f32(t);
        for (u32 i = 0; i < t; ++i) {
            const f32 c = f32(i) * step;
            // Each step places two rim vertices, one at its start and one halfway, so the rim has
            // 2t points. With t = 4 they are 45 degrees apart.
            const f32 angles[2] = {c, c + step * 0.5f};
            for (u32 h = 0; h < 2; ++h) {
                const v3 pos(radius * std::cos(angles[h]), 0.f, radius * std::sin(angles[h]));
                w.position(2 * i + h, pos);
                w.normal(2 * i + h, unit(v3(pos.X, 0.f, pos.Z)));
                w.color(2 * i + h, color);
            }
        }
        const u32 apex = 2 * t;
        const u32 base = 2 * t + 1;
        w.position(apex, v3(topOffset, length, 0.f));
        w.normal(apex, v3(0.f, 1.f, 0.f));
        w.color(apex, color);
        w.position(base, v3(0.f, 0.f, 0.f));
        w.normal(base, v3(0.f, -1.f, 0.f));
        w.color(base, baseColor);

        u16* out = w.indices();
        u32 k = 0;
        // Side triangles go from one rim vertex over the apex to the next. With t = 4 the rim is 0
        // to 7, the apex 8 and the base centre 9, and the triangle 7, 8, 0 written after the loop
        // closes the ring.
        for (u32 r = 0; r + 1 < 2 * t; ++r) {
            out[k++] = u16(r);
            out[k++] = u16(apex);
            out[k++] = u16(r + 1);
        }
        out[k++] = u16(2 * t - 1);
        out[k++] = u16(apex);
        out[k++] = 0;
        for (u32 r = 0; r + 1 < 2 * t; ++r) {
            out[k++] = u16(base);
            out[k++] = u16(r);
            out[k++] = u16(r + 1);
        }
        out[k++] = u16(base);
        out[k++] = u16(2 * t - 1);
        out[k++] = 0;
    }
    return meshOf(buffer);
}

namespace {

// Expects the rim as 2t columns with the low vertex at 2 * column and the high one at 2 * column +
// 1, then the bottom centre at 4t and, for a closed top, the top centre at 4t + 1. Writes 12t
// indices for the side and 6t for each cap.
void writeCylinderIndices(u16* out, u32 t, bool closeTop)
{
    u32 k = 0;
    auto tri = [&](u32 x, u32 y, u32 z) {
        out[k++] = u16(x);
        out[k++] = u16(y);
        out[k++] = u16(z);
    };
    for (u32 i = 0; i + 1 < 2 * t; ++i) {
        tri(2 * i + 2, 2 * i, 2 * i + 1);
        tri(2 * i + 2, 2 * i + 1, 2 * i + 3);
    }
    // The last column joins back to column 0. With t = 4 that is column 7, vertices 14 and 15, to
    // vertices 0 and 1.
    tri(0, 4 * t - 2, 4 * t - 1);
    tri(0, 4 * t - 1, 1);
    const u32 bottom = 4 * t;
    for (u32 m = 0; m + 1 < 2 * t; ++m)
        tri(bottom, 2 * m, 2 * m + 2);
    tri(bottom, 4 * t - 2, 0);
    if (!closeTop)
        return;
    const u32 top = 4 * t + 1;
    for (u32 m = 0; m + 1 < 2 * t; ++m)
        tri(2 * m + 1, top, 2 * m + 3);
    tri(4 * t - 1, top, 1);
}

} // namespace

intrusive_ptr<CMesh> createCylinderMesh(u32 attributeMask, video::IVideoDriver* driver,
                                        f32 radius, f32 length, u32 tessellation,
                                        const video::SColor& color, bool closeTop, f32 topOffset)
{
    const u32 t = tessellation;
    // Tests for 4t + 2 vertices even with an open top, so the limit does not depend on closeTop:
    // 16383 is the largest tessellation accepted.
    if (t == 0 || 4 * u64(t) + 2 > GeometryMaxVertexCount)
        return nullptr;
    const u32 vertexCount = 4 * t + (closeTop ? 2 : 1);
    intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer(attributeMask, driver, vertexCount, (closeTop ? 24 : 18) * t);
    {
        CMeshWriter w(*buffer);
        const f32 step = TwoPi / f32(t);
        const f32 sStep = 1.f / f32(t);
        f32 s = 0.f;
        for (u32 i = 0; i < t; ++i) {
            const f32 c = f32(i) * step;
            const f32 angles[2] = {c, c + step * 0.5f};
            const f32 ss[2] = {s, s + 0.5f / f32(t)};
            for (u32 h = 0; h < 2; ++h) {
                // Step i fills two columns, one at its start (h = 0) and one halfway (h = 1). For
                // i = 1 they are vertices 4, 5 and 6, 7, the even ones low and the odd ones high.
                const u32 k = 4 * i + 2 * h;
                const v3 low(radius * std::cos(angles[h]), 0.f, radius * std::sin(angles[h]));
                const v3 high(low.X + topOffset, length, low.Z);
                w.position(k, low);
                w.texCoord(k, ss[h], 0.f);
                w.normal(k, unit(v3(low.X, 0.f, low.Z)));
                w.color(k, color);
                w.position(k + 1, high);
                w.texCoord(k + 1, ss[h], 1.f);
                w.normal(k + 1, unit(high));
                w.color(k + 1, color);
            }
            s += sStep;
        }
        w.position(4 * t, v3(0.f, 0.f, 0.f));
        w.texCoord(4 * t, 1.f, 1.f);
        w.normal(4 * t, v3(0.f, -1.f, 0.f));
        w.color(4 * t, color);
        if (closeTop) {
            w.position(4 * t + 1, v3(topOffset, length, 0.f));
            w.texCoord(4 * t + 1, 0.f, 0.f);
            w.normal(4 * t + 1, v3(0.f, 1.f, 0.f));
            w.color(4 * t + 1, color);
        }
        writeCylinderIndices(w.indices(), t, closeTop);
    }
    return meshOf(buffer);
}

intrusive_ptr<CMesh> createArrowMesh(u32 attributeMask, video::IVideoDriver* driver,
                                     u32 tessellationShaft, u32 tessellationHead, f32 height,
                                     f32 shaftHeight, f32 shaftRadius, f32 headRadius,
                                     video::SColor shaftColor, video::SColor headColor)
{
    // The shaft is built without a top cap because the head's base sits at that height.
    intrusive_ptr<CMesh> arrow = createCylinderMesh(attributeMask, driver, shaftRadius,
                                                    shaftHeight, tessellationShaft, shaftColor,
                                                    false, 0.f);
    // The cone takes the height that the shaft leaves, so its apex ends at height once raised.
    // With a height of 1 and a shaft of 0.6, the cone is 0.4 long and spans 0.6 to 1.
    intrusive_ptr<CMesh> head =
        createConeMesh(attributeMask, driver, headRadius, height - shaftHeight, tessellationHead,
                       headColor, shaftColor, 0.f);
    if (!arrow || !head)
        return nullptr;
    for (u32 b = 0; b < head->getMeshBufferCount(); ++b) {
        intrusive_ptr<CMeshBuffer> buffer = head->getMeshBuffer(b);
        {
            // Moves the finished cone up in place. Normals need no update, since a shift does not
            // change directions.
            CMeshWriter w(*buffer);
            for (u32 k = 0; k < buffer->VertexStreams->getVertexCount(); ++k) {
                v3 p = w.getPosition(k);
                p.Y += shaftHeight;
                w.position(k, p);
            }
        }
        arrow->addMeshBuffer(buffer, nullptr, nullptr);
    }
    // The box computed by createCylinderMesh covers only the shaft, so it has to be computed again
    // now that the head is added.
    arrow->recalculateBoundingBox();
    return arrow;
}

namespace {

// Every vertex of a triangle gets the triangle's normal, (p2 - p0) x (p1 - p0); a vertex
// shared by several keeps the last one's.
void writeFaceNormals(CMeshWriter& w, u32 indexCount)
{
    // Reads back the indices and positions, so both must be complete before the call. In a 1 x 1
    // grid the triangles are 0, 1, 2 and 1, 3, 2, so vertices 1 and 2 end up with the second one's
    // normal.
    const u16* idx = w.indices();
    for (u32 i = 0; i + 2 < indexCount; i += 3) {
        const v3 p0 = w.getPosition(idx[i]);
        const v3 p1 = w.getPosition(idx[i + 1]);
        const v3 p2 = w.getPosition(idx[i + 2]);
        const v3 n = unit((p2 - p0).crossProduct(p1 - p0));
        for (u32 c = 0; c < 3; ++c)
            w.normal(idx[i + c], n);
    }
}

} // namespace

intrusive_ptr<CMesh> createHillPlaneMesh(u32 attributeMask, video::IVideoDriver* driver,
                                         const core::dimension2d<f32>& tileSize,
                                         const core::dimension2d<u32>& tileCount,
                                         const intrusive_ptr<video::CMaterial>& material,
                                         const intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
                                         f32 hillHeight, const core::dimension2d<f32>& countHills,
                                         const core::dimension2d<f32>& textureRepeatCount)
{
    const u32 W = tileCount.Width;
    const u32 H = tileCount.Height;
    // The 64-bit sum keeps a count of 0xFFFFFFFF from wrapping to 0 when 1 is added. 255 x 255
    // tiles just fit with 65536 vertices; 256 x 255 are refused.
    if (W == 0 || H == 0 || (u64(W) + 1) * (u64(H) + 1) > GeometryMaxVertexCount)
        return nullptr;
    // A count below 0.01, negative ones included, is treated as one hill.
    const f32 hillsX = countHills.Width < 0.01f ? 1.f : countHills.Width;
    const f32 hillsZ = countHills.Height < 0.01f ? 1.f : countHills.Height;
    const f32 hx = f32(W) * tileSize.Width * 0.5f;
    const f32 hz = f32(H) * tileSize.Height * 0.5f;
    const f32 du = textureRepeatCount.Width / f32(W);
    const f32 dv = textureRepeatCount.Height / f32(H);

    const u32 indexCount = 6 * W * H;
    intrusive_ptr<CMeshBuffer> buffer =
        createMeshBuffer(attributeMask, driver, (W + 1) * (H + 1), indexCount);
    {
        CMeshWriter w(*buffer);
        f32 sx = 0.f;
        f32 u = 0.f;
        for (u32 x = 0; x <= W; ++x) {
            f32 sz = 0.f;
            f32 v = 0.f;
            for (u32 z = 0; z <= H; ++z) {
                const u32 k = x * (H + 1) + z;
                const f32 px = sx - hx;
                const f32 pz = sz - hz;
                f32 y = 0.f;
                // px runs from -hx to hx, so the sine makes hillsX full waves across the grid.
                // With four tiles of width 10 and one hill, px = 10 gives sin(pi / 2) = 1, the
                // full hillHeight at pz = 0. Skipping this for a height of 0 also avoids 0 / 0
                // when the tile size is 0.
                if (hillHeight != 0.f)
                    y = std::sin(px * hillsX * Pi / hx) * std::cos(pz * hillsZ * Pi / hz) *
                        hillHeight;
                w.position(k, v3(px, y, pz));
                // v is flipped, so it starts at 1 on the low z edge and falls as z grows.
                w.texCoord(k, u, 1.f - v);
                w.color(k, White);
                sz += tileSize.Height;
                v += dv;
            }
            sx += tileSize.Width;
            u += du;
        }
        u16* out = w.indices();
        u32 i = 0;
        for (u32 x = 0; x < W; ++x) {
            for (u32 z = 0; z < H; ++z) {
                // Vertices are numbered with z running fastest, so a + 1 is the neighbour along z,
                // and c, which is H + 1 further on, the neighbour along x. With H = 3, the tile at
                // x = 1, z = 2 has a = 6 and c = 10.
                const u32 a = x * (H + 1) + z;
                const u32 c = (x + 1) * (H + 1) + z;
                const u32 quad[6] = {a, a + 1, c, a + 1, c + 1, c};
                for (u32 q : quad)
                    out[i++] = u16(q);
            }
        }
        if (w.hasNormals())
            writeFaceNormals(w, indexCount);
    }
    return meshOf(buffer, material, map);
}

intrusive_ptr<CMesh> createTerrainMesh(const intrusive_ptr<video::CImage>&,
                                       const intrusive_ptr<video::CImage>&,
                                       const core::dimension2d<f32>&, f32, video::IVideoDriver*,
                                       const core::dimension2d<s32>&, bool)
{
    return nullptr;
}

} // namespace scene
} // namespace vantry
