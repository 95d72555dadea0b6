// CMeshSceneNode: a node that draws one static mesh with the mesh's own materials. Every frame
// it files itself in the solid pass when a buffer is solid, in the transparent pass when one
// blends, and in the shadow-caster pass when marked; each pass draws only its own buffers.
// Material i of the node is the mesh's material of buffer i, shared with the mesh's other users.
#pragma once

#include "engine/scene/IMeshSceneNode.h"

namespace vantry {
namespace scene {

class CMeshSceneNode : public IMeshSceneNode
{
public:
    CMeshSceneNode(const intrusive_ptr<IMesh>& mesh, s32 id, const core::vector3df& position,
                   const core::quaternion& rotation, const core::vector3df& scale);
    ~CMeshSceneNode() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // The mesh's box; an empty box at the origin without a mesh.
    const core::aabbox3df& getBoundingBox() const override;
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const override;
    u32 getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_MESH; }
    // A node with its own copy of the mesh (none without a mesh).
    ISceneNode* clone() override;
    void setMesh(const intrusive_ptr<IMesh>& mesh) override { Mesh = mesh; }
    intrusive_ptr<IMesh> getMesh() override { return Mesh; }

private:
    // The file name the manager's mesh cache knows the mesh by; empty otherwise.
    const char* meshFileName() const;

    intrusive_ptr<IMesh> Mesh;
};

} // namespace scene
} // namespace vantry
