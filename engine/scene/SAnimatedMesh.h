// SAnimatedMesh: the engine's animated mesh: one mesh per frame (none null), a box and a type.
// Its IMesh operations forward to frame 0. The mesh cache wraps loaded and generated meshes in
// one. Counted, starting at 0. Main thread only.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/scene/IAnimatedMesh.h"

#include <vector>

namespace vantry {
namespace scene {

class SAnimatedMesh : public IAnimatedMesh
{
public:
    // Box (-1,-1,-1)-(1,1,1), then addMesh(mesh) and recalculateBoundingBox(): a null mesh
    // gives no frames and a zero box.
    explicit SAnimatedMesh(const intrusive_ptr<IMesh>& mesh = nullptr,
                           E_ANIMATED_MESH_TYPE type = EAMT_UNKNOWN);
    ~SAnimatedMesh() override;

    // Appends a frame with a new reference; a null mesh appends nothing. The box is not
    // touched.
    void addMesh(const intrusive_ptr<IMesh>& mesh);
    // The union of the frames' boxes; all zeros without frames.
    void recalculateBoundingBox();

    u32 getFrameCount() const override { return u32(Meshes.size()); }
    intrusive_ptr<IMesh> getMesh(s32 frame, s32 detailLevel = 255, s32 startFrameLoop = -1,
                                 s32 endFrameLoop = -1) override;
    E_ANIMATED_MESH_TYPE getMeshType() const override { return Type; }

    // A new animated mesh with the same type, box and frames (shared).
    intrusive_ptr<IMesh> clone() const override;
    u32 getMeshBufferCount() const override;
    intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 i) const override;
    intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(u32 i) const override;
    void setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override;
    const core::aabbox3d<f32>& getBoundingBox() const override { return BoundingBox; }
    void setBoundingBox(const core::aabbox3d<f32>& box) override { BoundingBox = box; }

    core::aabbox3d<f32> BoundingBox{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    std::vector<intrusive_ptr<IMesh>, core::SAllocator<intrusive_ptr<IMesh>>> Meshes;
    E_ANIMATED_MESH_TYPE Type = EAMT_UNKNOWN;
};

} // namespace scene
} // namespace vantry
