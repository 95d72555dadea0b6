/*
 * Places a skinned mesh in the scene by asking the mesh itself: the identity while its vertices
 * are skinned, the mesh's unskinned transform otherwise, and the node's own transformation when it
 * holds no skinned mesh.
 */
#include "engine/collada/CColladaSkinnedMeshSceneNode.h"

#include "engine/collada/IColladaSkinnedMesh.h"

namespace vantry {
namespace collada {

namespace {

// Returned by reference, so it must live longer than the call.
const core::CMatrix4<f32> Identity;

} // namespace

CSkinnedMeshSceneNode::CSkinnedMeshSceneNode(const intrusive_ptr<IMesh>& mesh, const SNode* node,
                                             s32 id, const core::vector3df& position,
                                             const core::quaternion& rotation,
                                             const core::vector3df& scale)
    : CMeshSceneNode(mesh, node, id, position, rotation, scale), CachedTransformation()
{
    setAutomaticCulling(scene::E_CULLING_TYPE(2));
}

ISkinnedMesh* CSkinnedMeshSceneNode::getSkinnedMesh() const
{
    // Kinds 2 and 3 are the skinned meshes.
    return Mesh && (Mesh->getType() == 2 || Mesh->getType() == 3)
               ? static_cast<ISkinnedMesh*>(Mesh.get())
               : nullptr;
}

const core::CMatrix4<f32>& CSkinnedMeshSceneNode::getAbsoluteTransformation() const
{
    const ISkinnedMesh* mesh = getSkinnedMesh();
    if (!mesh)
        return AbsoluteTransformation;
    if (mesh->isSkinningEnabled() || mesh->PreparedBuffers[0])
        return Identity;
    // Kept in a member because the function returns a reference. The next call that gets this far
    // overwrites it, so a caller that needs the old value must copy it.
    CachedTransformation = mesh->getTransform(AbsoluteTransformation);
    return CachedTransformation;
}

void CSkinnedMeshSceneNode::setIsSkinningEnabled(bool enable)
{
    if (ISkinnedMesh* mesh = getSkinnedMesh())
        mesh->setIsSkinningEnabled(enable);
}

} // namespace collada
} // namespace vantry
