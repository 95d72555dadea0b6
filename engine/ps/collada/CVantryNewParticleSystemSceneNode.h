// CVantryNewParticleSystemSceneNode: the node of a newer emitter record (SVNPSEmitter),
// drawing the VNPS model set. Its world matrix is its own transform; before every update it
// hands the camera's view to the spin model. init also binds the curves named after the
// record's id ("<id>_particle_size_scale", "_particle_speed_scale", "_spin_scale",
// "_motion_random_scale"). Main thread only.
#pragma once

#include "engine/ps/collada/TParticleSystemNode.h"

namespace vantry {
namespace collada {

class CVantryNewParticleSystemSceneNode : public TParticleSystemNode<ps::VNPSParticle>
{
public:
    CVantryNewParticleSystemSceneNode(const CColladaDatabase& database, const SVNPSEmitter& emitter,
                                      const res::vector<res::String>* nodes, CRootSceneNode* root);

    bool initParticleSystem(video::IVideoDriver* driver, bool billboards) override;
    void setParticleMesh(const intrusive_ptr<scene::CMeshBuffer>& mesh) override;
    void init() override;
    void bindForce(particle_system::CForceSceneNode* force) override;
    scene::E_SCENE_NODE_TYPE getType() const override
    {
        return scene::E_SCENE_NODE_TYPE(VantryNewParticleSystemNodeType);
    }
    const SVNPSEmitter* getEmitter() const { return Emitter; }
    // Whether the record's size, speed, spin and random-motion over-life bytes are set.
    bool isOverLife(u32 which) const { return which < 4 && OverLife[which]; }

private:
    void beforeUpdate() override;

    const SVNPSEmitter* Emitter;
    core::CMatrix4<f32>* ViewRotMatrix = nullptr;
    bool OverLife[4] = {false, false, false, false};
};

} // namespace collada
} // namespace vantry
