// IMesh: what every mesh of the engine offers: an ordered list of mesh buffers, each drawn with
// its own material and vertex-attribute map, and one bounding box for the whole. Implemented by
// CMesh, the animated meshes, the meshes of model files and the batch meshes. Mesh nodes draw
// an IMesh buffer by buffer. Counted, starting at 0 (the first intrusive pointer, or adopt(),
// takes the first reference). Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialVertexAttributeMap.h"

namespace vantry {
namespace scene {

class IMesh : public IReferenceCounted
{
public:
    IMesh() : IReferenceCounted(0) {}

    // A new mesh (count 0) sharing this one's buffers, materials and maps.
    virtual intrusive_ptr<IMesh> clone() const = 0;
    virtual u32 getMeshBufferCount() const = 0;
    // Entry i's buffer, material or map (a new reference); null when i >= the count. The
    // material and the map of an entry may be null, the buffer never is.
    virtual intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 i) const = 0;
    virtual intrusive_ptr<video::CMaterial> getMaterial(u32 i) const = 0;
    virtual intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(u32 i) const = 0;
    // Replaces entry i's material and map; nothing when i >= the count.
    virtual void setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                             const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) = 0;
    // The stored box; meshes never recompute it by themselves.
    virtual const core::aabbox3d<f32>& getBoundingBox() const = 0;
    virtual void setBoundingBox(const core::aabbox3d<f32>& box) = 0;
    // No mesh of the engine has user properties: null.
    virtual const void* getUserProperty() const { return nullptr; }
};

} // namespace scene
} // namespace vantry
