/*
 * Builds the buffers from which many particles can be drawn as one triangle list. A general
 * builder makes zeroed client-memory vertex and index buffers, the billboard builder fills such a
 * mesh with a single quad, and the index filler repeats a template's indices, shifting each copy
 * to its own block of vertices. Indices are 16-bit throughout, so the template's vertex count
 * bounds how many copies one index buffer can address.
 */
#include "engine/ps/ParticleMeshes.h"

#include "engine/video/EVertexAttributeValueType.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantry {
namespace ps {

intrusive_ptr<scene::CMeshBuffer> createParticleMeshBuffer(video::IVideoDriver* driver, u32 mask,
                                                           u32 vertices, u32 indices)
{
    if (!driver)
        return intrusive_ptr<scene::CMeshBuffer>();
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(mask);
    // The layout is set up twice: this pass has no buffer and yields the stride, which the
    // buffer's size depends on; the pass below binds the finished buffer.
    const u32 stride = streams->setupStreams(nullptr, 0xFFFFFFFFu);
    const u32 vertexBytes = vertices * stride;
    intrusive_ptr<video::IBuffer> vb = driver->createBuffer(
        video::EBT_VERTEX, video::EBU_CLIENT_ONLY, vertexBytes, new u8[vertexBytes](), true);
    streams->setupStreams(vb, 0xFFFFFFFFu);
    streams->setVertexCount(vertices);
    intrusive_ptr<video::IBuffer> ib = driver->createBuffer(
        video::EBT_INDEX, video::EBU_CLIENT_ONLY, indices * 2, new u8[indices * 2](), true);
    const video::CPrimitiveStream primitives(ib, video::EPT_TRIANGLES, 0, indices, 0, vertices,
                                             video::EIT_16BIT);
    return adopt(new scene::CMeshBuffer(streams, primitives, 0));
}

intrusive_ptr<scene::CMeshBuffer> createBillboardTemplate(video::IVideoDriver* driver)
{
    intrusive_ptr<scene::CMeshBuffer> mesh =
        createParticleMeshBuffer(driver, BillboardAttributeMask, 4, 6);
    if (!mesh)
        return mesh;
    const f32 uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    video::CVertexStreams& s = *mesh->VertexStreams;
    // The attributes are interleaved in one buffer, so the first stream's data pointer serves for
    // each stream, and Offset + v * Stride finds a vertex's value. Positions match no branch below
    // and stay zero.
    u8* data = static_cast<u8*>(s.getStreams()[0].Buffer->getData());
    for (const video::SVertexStream* st = s.getStreams(); st != s.getStreamsEnd(); ++st)
        for (u32 v = 0; v < 4; ++v) {
            u8* at = data + st->Offset + v * st->Stride;
            if (st->Attribute == video::EVA_TEXCOORD0 && st->ValueType == video::EVAVT_FLOAT)
                std::memcpy(at, uv[v], 8);
            else if (st->Attribute == video::EVA_NORMAL && st->ValueType == video::EVAVT_FLOAT) {
                const f32 n[3] = {0, 0, 1};
                std::memcpy(at, n, 12);
            } else if (st->Attribute == video::EVA_COLOR0 && st->Count == 4)
                std::memset(at, 255, 4);
        }
    // The two triangles share the diagonal from vertex 0 to vertex 2.
    const u16 quad[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(mesh->Primitives.IndexBuffer->getData(), quad, sizeof(quad));
    return mesh;
}

// Four vertices give 65536 / 4 = 16384 copies, the last index being 65535. A template without
// vertices gives 0 instead of a division by zero, and one with more than 65536 also gives 0.
u32 indexableCopies(const scene::CMeshBuffer& templ, u32 copies)
{
    const u32 verts = templ.VertexStreams ? templ.VertexStreams->getVertexCount() : 0;
    return verts ? std::min(copies, 65536u / verts) : 0;
}

intrusive_ptr<video::IBuffer> fillCopyIndices(video::IVideoDriver* driver,
                                              const intrusive_ptr<video::IBuffer>& existing,
                                              const scene::CMeshBuffer& templ, u32 copies)
{
    const video::CPrimitiveStream& prim = templ.Primitives;
    const u32 count = prim.IndexCount;
    // 16-bit indices of one mesh reach 65,536 vertices; a larger count is a damaged mesh.
    if (!driver || !templ.VertexStreams || !prim.IndexBuffer || count == 0 || count > 65536u * 3u ||
        prim.IndexType != video::EIT_16BIT)
        return existing;
    const intrusive_ptr<const video::IBuffer> source = prim.IndexBuffer;
    const u8* raw = static_cast<const u8*>(source->map(video::EBRMA_CLIENT));
    if (!raw)
        return existing;
    // If the template's range runs past the end of its buffer, these zeros remain, and the
    // triangles of each copy collapse onto that copy's first vertex.
    std::vector<u16> one(count, 0);
    const u64 first = u64(prim.Offset) * 2;
    if (first + u64(count) * 2 <= prim.IndexBuffer->getSize())
        std::memcpy(one.data(), raw + first, count * 2);
    source->unmap();

    const u32 verts = templ.VertexStreams->getVertexCount();
    copies = indexableCopies(templ, copies);
    // At most 16 M indices in all (the sizes stay far from the 32-bit limit).
    if (u64(copies) * count > (u64(1) << 24))
        copies = u32((u64(1) << 24) / count);
    const u32 bytes = u32(u64(copies) * count * 2);
    intrusive_ptr<video::IBuffer> out = existing;
    if (!out)
        out = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    // No copy fits (a template without vertices): the buffer stays empty, and nothing is
    // allocated that an empty buffer would not keep.
    if (bytes != 0 && (out->getSize() < bytes || !out->getData()))
        out->reset(bytes, new u8[bytes](), true);
    u16* to = static_cast<u16*>(out->map(video::EBMA_WRITE));
    if (!to)
        return out;
    // In copy 2 of a four-vertex template, index 3 becomes 3 + 2 * 4 = 11. The limit on copies
    // keeps the sum within 16 bits for template indices below verts.
    for (u32 k = 0; k < copies; ++k)
        for (u32 i = 0; i < count; ++i)
            to[k * count + i] = u16(one[i] + k * verts);
    out->unmap();
    return out;
}

} // namespace ps
} // namespace vantry
