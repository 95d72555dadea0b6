/*
 * Keeps a mesh's entries and merges their vertex boxes into one on request. Lookups past the last
 * entry return null and a replacement there does nothing, so callers may probe by index.
 */
#include "engine/scene/CMesh.h"

namespace vantry {
namespace scene {

CMesh::~CMesh() { clear(); }

void CMesh::addMeshBuffer(const intrusive_ptr<CMeshBuffer>& buffer,
                          const intrusive_ptr<video::CMaterial>& material,
                          const intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    // recalculateBoundingBox dereferences each entry's buffer without a check, so no null may get
    // in.
    if (!buffer)
        return;
    Buffers.push_back(SBuffer{buffer, material, map});
}

void CMesh::clear()
{
    for (SBuffer& b : Buffers) {
        b.AttributeMap.reset();
        b.Material.reset();
        b.MeshBuffer.reset();
    }
    Buffers.clear();
    // Clearing alone would keep the vector's capacity; this asks for the storage back as well.
    Buffers.shrink_to_fit();
}

void CMesh::recalculateBoundingBox()
{
    if (Buffers.empty()) {
        BoundingBox.reset(0.f, 0.f, 0.f);
        return;
    }
    for (size_t i = 0; i < Buffers.size(); ++i) {
        const CMeshBuffer& mb = *Buffers[i].MeshBuffer;
        core::aabbox3d<f32> b(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
        // An empty range counts as a point at the origin: merged with a buffer spanning 2 to 3 on
        // an axis, it yields 0 to 3. A buffer with a range but no streams keeps the -1 to 1 box.
        if (mb.Primitives.VertexStart >= mb.Primitives.VertexEnd)
            b.reset(0.f, 0.f, 0.f); // the box of no vertices
        else if (mb.VertexStreams)
            mb.VertexStreams->computeBoundingBox(mb.Primitives.VertexStart,
                                                 mb.Primitives.VertexEnd, b);
        // The first box replaces the old one, so nothing of a former box stays in the union.
        if (i == 0) {
            BoundingBox = b;
        } else {
            BoundingBox.addInternalPoint(b.MaxEdge);
            BoundingBox.addInternalPoint(b.MinEdge);
        }
    }
}

intrusive_ptr<IMesh> CMesh::clone() const
{
    intrusive_ptr<CMesh> c = adopt(new CMesh());
    c->Buffers = Buffers;
    c->BoundingBox = BoundingBox;
    return c;
}

intrusive_ptr<CMeshBuffer> CMesh::getMeshBuffer(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].MeshBuffer : nullptr;
}

intrusive_ptr<video::CMaterial> CMesh::getMaterial(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].Material : nullptr;
}

intrusive_ptr<video::CMaterialVertexAttributeMap> CMesh::getMaterialVertexAttributeMap(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].AttributeMap : nullptr;
}

void CMesh::setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                        const intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (i >= Buffers.size())
        return;
    Buffers[i].Material = material;
    Buffers[i].AttributeMap = map;
}

} // namespace scene
} // namespace vantry
