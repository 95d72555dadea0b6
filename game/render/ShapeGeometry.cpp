/*
 * Supplies the vertex storage, index lists, materials and drawing calls for simple coloured
 * shapes. CreateStreams places position and colour in one buffer, which ResizeVertices allocates
 * and Vertices exposes for filling. The filled vertices and an index list then go either to
 * DrawList for the screen or to CollectTriangles for world-space geometry. Fetch the pointer from
 * Vertices again after a resize, because the storage is replaced.
 */
#include "game/render/ShapeGeometry.h"

#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IVideoDriver.h"

using namespace vantry;

namespace shape {

void InitMaterials(video::IVideoDriver* driver, intrusive_ptr<video::CMaterial> (&slots)[2])
{
    video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
    const video::E_MATERIAL_TYPE types[2] = {video::EMT_UNLIT_NON_TEXTURED,
                                              video::EMT_UNLIT_NON_TEXTURED_BLEND};
    for (int i = 0; i < 2; ++i) {
        u16 id = m->getBuiltInId(types[i]);
        // 0xFFFF means no renderer has an id for this type yet; otherwise the existing one is
        // reused.
        if (id == 0xFFFF)
            id = m->createMaterialRenderer(types[i]);
        slots[i] = m->getMaterialInstance(id, true);
    }
}

intrusive_ptr<video::CVertexStreams> CreateStreams(video::IVideoDriver* driver, u32 vertexCount)
{
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(u8(0), video::EVAM_COLOR0);
    intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    video::SVertexStream* p = streams->getStream(video::EVA_POSITION);
    p->Buffer = buffer;
    p->Offset = 0;
    p->ValueType = video::EVAVT_FLOAT;
    p->Count = 3;
    p->Stride = VertexSize;
    video::SVertexStream* c = streams->getStream(video::EVA_COLOR0);
    c->Buffer = buffer;
    // Colour follows the three position floats, 3 * 4 = 12 bytes. Offsets and stride must match
    // SVertex, since Vertices casts the raw buffer to it.
    c->Offset = 12;
    c->ValueType = video::EVAVT_UBYTE;
    c->Count = 4;
    c->Stride = VertexSize;
    streams->updateHomogeneityInternal(false);
    ResizeVertices(*streams, vertexCount);
    return streams;
}

void ResizeVertices(video::CVertexStreams& streams, u32 vertexCount)
{
    streams.setVertexCount(vertexCount);
    // Both streams share this buffer, so one reset serves both. Three vertices take 48 zeroed
    // bytes; a count of zero passes null instead of an array.
    streams.getStream(video::EVA_POSITION)->Buffer->reset(
        vertexCount * VertexSize, vertexCount ? new u8[vertexCount * VertexSize]() : nullptr, true);
}

intrusive_ptr<video::IBuffer> CreateIndexBuffer(video::IVideoDriver* driver, u32 bytes)
{
    // The size is in bytes, not indices: 36 indices of 16 bits need 72.
    return driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, bytes, new u8[bytes + 1](), true);
}

SVertex* Vertices(const video::CVertexStreams& streams)
{
    return static_cast<SVertex*>(streams.getStream(video::EVA_POSITION)->Buffer->getData());
}

void DrawList(video::IVideoDriver* driver, const intrusive_ptr<video::CMaterial>& material,
              const intrusive_ptr<video::CVertexStreams>& streams,
              const intrusive_ptr<video::IBuffer>& list, s32 count)
{
    // Leaves the driver's current material untouched when there is nothing to draw.
    if (count <= 0)
        return;
    driver->setMaterial(material, material ? material->getTechnique() : u8(255), nullptr);
    driver->draw(streams,
                 video::CPrimitiveStream(list, video::EPT_TRIANGLES, 0, u32(count), 0,
                                         streams->getVertexCount(), video::EIT_16BIT),
                 nullptr, nullptr);
}

void CollectTriangles(const core::CMatrix4<f32>& m, const video::CVertexStreams& streams,
                      const intrusive_ptr<video::IBuffer>& list, s32 count,
                      std::vector<core::triangle3d<f32>>& out)
{
    const SVertex* v = Vertices(streams);
    const u16* index = list ? static_cast<const u16*>(list->getData()) : nullptr;
    if (!v || !index)
        return;
    const u32 vertices = streams.getVertexCount();
    // Two bytes per index, so a 24-byte list holds 12 indices and yields at most 4 triangles even
    // if count is 36.
    const s32 room = s32(list->getSize() / 2);
    auto point = [&](u16 i) {
        core::vector3df p(v[i].Position[0], v[i].Position[1], v[i].Position[2]);
        m.transformVect(p);
        return p;
    };
    // Only whole triples are taken: a count of 7 gives the triangles at 0 and 3 and ignores the
    // last index.
    for (s32 i = 0; i + 2 < count && i + 2 < room; i += 3) {
        const u16 i0 = index[i], i1 = index[i + 1], i2 = index[i + 2];
        // Must come before point, which reads the vertex array unchecked; one bad index drops the
        // whole triangle.
        if (i0 >= vertices || i1 >= vertices || i2 >= vertices)
            continue;
        out.emplace_back(point(i2), point(i1), point(i0));
    }
}

} // namespace shape
