// CMesh: the engine's static mesh: a list of entries (mesh buffer, material, vertex-attribute
// map; the last two may be null) and a bounding box, (-1,-1,-1)-(1,1,1) until set or
// recalculated. The geometry creator returns these; the terrain and text nodes build theirs as
// one. Entries are shared with clones: a material changed through one mesh shows in all, while
// setMaterial replaces the entry of one mesh only. Counted, starting at 0. Main thread only.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/scene/IMesh.h"

#include <vector>

namespace vantry {
namespace scene {

class CMesh : public IMesh
{
public:
    struct SBuffer
    {
        intrusive_ptr<CMeshBuffer> MeshBuffer;
        intrusive_ptr<video::CMaterial> Material;
        intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
    };

    CMesh() = default;
    // Releases every entry as clear() does.
    ~CMesh() override;

    // Appends an entry holding a reference on each; a null buffer appends nothing. The box is
    // not touched: call recalculateBoundingBox.
    void addMeshBuffer(const intrusive_ptr<CMeshBuffer>& buffer,
                       const intrusive_ptr<video::CMaterial>& material,
                       const intrusive_ptr<video::CMaterialVertexAttributeMap>& map);
    // The box over every buffer's positions in its vertex range; all zeros with no entries.
    void recalculateBoundingBox();
    // Releases the entries (map, material, buffer of each, first entry first); the box stays.
    void clear();

    intrusive_ptr<IMesh> clone() const override;
    u32 getMeshBufferCount() const override { return u32(Buffers.size()); }
    intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 i) const override;
    intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(u32 i) const override;
    void setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override;
    const core::aabbox3d<f32>& getBoundingBox() const override { return BoundingBox; }
    void setBoundingBox(const core::aabbox3d<f32>& box) override { BoundingBox = box; }

    std::vector<SBuffer, core::SAllocator<SBuffer>> Buffers;
    core::aabbox3d<f32> BoundingBox{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
};

} // namespace scene
} // namespace vantry
