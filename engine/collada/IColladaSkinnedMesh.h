// collada::ISkinnedMesh: the interface of the skinned and modular skinned meshes (kinds 2 and
// 3). The root of an instantiated scene attaches each skin to its skeleton once the whole tree
// exists; the modular skinned mesh drives the skinned meshes of its parts through
// updateTechnique, skin and needOutputBuffer. Skinned vertices are in world space (the joints'
// absolute transformations enter the skinning matrices), so the world transformation of a
// skinned buffer is the identity. Main thread only.
#pragma once

#include "engine/collada/IColladaMesh.h"

namespace vantry {
namespace scene {
class ISceneNode;
}
namespace collada {

class CRootSceneNode;

class ISkinnedMesh : public IMesh
{
public:
    using IMesh::IMesh;
    // Finds the joints under the root and binds the skin to them.
    virtual void attach(CRootSceneNode* root) = 0;

    // Chooses buffer i's skin technique for its material's current technique and initialises
    // it when the choice is new.
    virtual void updateTechnique(u32 buffer) = 0;
    // Skins buffer i (CPU) or hands the palette to its material (GPU).
    virtual void skin(u32 buffer) = 0;
    // True when a buffer is skinned into memory of its own (the CPU technique).
    virtual bool needOutputBuffer() = 0;
    virtual void setIsSkinningEnabled(bool enable) { SkinningEnabled = enable; }
    bool isSkinningEnabled() const { return SkinningEnabled; }
    // The world transformation for a node's matrix: the identity while buffers are skinned,
    // else the matrix (the skinned mesh maps its source's space by the bind-shape matrix).
    virtual core::CMatrix4<f32> getTransform(const core::CMatrix4<f32>& matrix) const;

    // Skinned buffers carry world positions: identity. Bounding boxes are computed, not set.
    void setTransform(video::IVideoDriver* driver, const core::CMatrix4<f32>& matrix) override;
    void setBoundingBox(const core::aabbox3df& box) override { (void)box; }
    // Gives the memory lent for buffer i's skinned positions and normals back to the driver.
    void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer) override;

protected:
    bool SkinningEnabled = true;
};

} // namespace collada
} // namespace vantry
