// CParticleSystemSceneNode (model files): the node of a classic emitter record (SEmitter),
// drawing the classic model set as billboards or as copies of a mesh. Its world matrix follows
// its parent, set again before every update. Main thread only.
#pragma once

#include "engine/ps/collada/TParticleSystemNode.h"

namespace vantry {
namespace collada {

class CParticleSystemSceneNode : public TParticleSystemNode<ps::SParticle>
{
public:
    CParticleSystemSceneNode(const CColladaDatabase& database, const SEmitter& emitter,
                             const res::vector<res::String>* nodes, CRootSceneNode* root);

    bool initParticleSystem(video::IVideoDriver* driver, bool billboards) override;
    // Mesh particles: the node also builds an index buffer of MaxParticles copies of the mesh
    // (as many as 16-bit indices reach).
    void setParticleMesh(const intrusive_ptr<scene::CMeshBuffer>& mesh) override;
    void init() override { initSystem(); }
    void bindForce(particle_system::CForceSceneNode* force) override;
    scene::E_SCENE_NODE_TYPE getType() const override
    {
        return scene::E_SCENE_NODE_TYPE(ParticleSystemNodeType);
    }
    const SEmitter* getEmitter() const { return Emitter; }

private:
    void beforeUpdate() override;

    const SEmitter* Emitter;
    intrusive_ptr<video::IBuffer> MeshIndices;
};

} // namespace collada
} // namespace vantry
