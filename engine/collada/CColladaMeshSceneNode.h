// collada::CMeshSceneNode: the node that draws a model mesh of any kind (static, morphing, and,
// through the nodes derived from it, skinned and modular skinned). It owns no materials: each
// buffer is registered and drawn with the material the mesh holds for it, around the mesh's
// two-step preparation (EPBS_REGISTER while registering, EPBS_RENDER right before the draw;
// a buffer prepared for a draw is released right after it). Registrations carry the 1-based
// buffer index as render data (0: only the world transform is set). Buffers without a buffer
// or a material are skipped at registration and at drawing. Counted from 1 (a scene node).
// Main thread only.
#pragma once

#include "engine/collada/ColladaNodeTypes.h"
#include "engine/collada/IColladaMesh.h"
#include "engine/scene/IMeshSceneNode.h"

namespace vantry {
namespace collada {

struct SNode;

class CMeshSceneNode : public scene::IMeshSceneNode
{
public:
    // Takes a reference on the mesh; automatic culling "frustum_box". The factory passes no
    // node record, id -1 and the identity transform; the walk places the node's parent.
    CMeshSceneNode(const intrusive_ptr<IMesh>& mesh, const SNode* node, s32 id,
                   const core::vector3df& position, const core::quaternion& rotation,
                   const core::vector3df& scale);
    ~CMeshSceneNode() override;

    bool onRegisterSceneNode() override;
    void onAnimate(u32 timeMs) override;
    void render(void* renderData) override;
    int getRenderVertexCount(void* renderData) const override;
    const core::aabbox3df& getBoundingBox() const override;
    const char* getUID() const override;
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const override;
    u32 getMaterialCount() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_DAE_MESH; }
    // The mesh is fixed at construction: ignored.
    void setMesh(const intrusive_ptr<scene::IMesh>& mesh) override;
    intrusive_ptr<scene::IMesh> getMesh() override;

    const intrusive_ptr<IMesh>& getColladaMesh() const { return Mesh; }
    const SNode* getNodeRecord() const { return Node; }

    // Render data of buffer i, and back.
    static void* renderDataOf(u32 buffer) { return reinterpret_cast<void*>(std::uintptr_t(buffer) + 1); }
    static u32 bufferOf(void* renderData) { return u32(reinterpret_cast<std::uintptr_t>(renderData) - 1); }

protected:
    // Registers buffer i in its pass (and the shadow-caster pass) after a preparation answer.
    void registerBuffer(u32 i, const intrusive_ptr<video::CMaterial>& material);

    const SNode* Node = nullptr;
    intrusive_ptr<IMesh> Mesh;
};

} // namespace collada
} // namespace vantry
