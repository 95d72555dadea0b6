// collada::CSkinnedMeshSceneNode: the node that draws a skinned model mesh (kinds 2 and 3). It
// registers and draws as the model mesh node does; what differs is where its mesh lies. Skinned
// vertices are already in world space (the joints' absolute transformations enter the
// skinning), so the node's box is the mesh's box unchanged, and its absolute transformation is
// the identity while the mesh is skinned: children of a skinned node are placed in world space.
// With skinning switched off (and buffer 0 not holding lent memory) the node is placed as the
// mesh places its unskinned source: the node's own transformation times the bind shape.
// Counted from 1 (a scene node). Main thread only.
#pragma once

#include "engine/collada/CColladaMeshSceneNode.h"

namespace vantry {
namespace collada {

class ISkinnedMesh;

class CSkinnedMeshSceneNode : public CMeshSceneNode
{
public:
    // The mesh must be a skinned mesh (an ISkinnedMesh); automatic culling "frustum_box".
    CSkinnedMeshSceneNode(const intrusive_ptr<IMesh>& mesh, const SNode* node, s32 id,
                          const core::vector3df& position, const core::quaternion& rotation,
                          const core::vector3df& scale);

    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_DAE_SKIN; }
    // The mesh's box is already in world space.
    const core::aabbox3df& getTransformedBoundingBox() const override { return getBoundingBox(); }
    // The identity while skinned; else the mesh's transform of the node's own.
    const core::CMatrix4<f32>& getAbsoluteTransformation() const override;
    void setIsSkinningEnabled(bool enable);

protected:
    ISkinnedMesh* getSkinnedMesh() const;

    mutable core::CMatrix4<f32> CachedTransformation;
};

} // namespace collada
} // namespace vantry
