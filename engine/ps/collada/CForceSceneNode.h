// The force nodes of model files: gravity, wind and deflector placed in the scene, whose
// world transform places and turns the force. When a particle node attaches them, each adds a
// force of its kind to that node's system; the force reads the node's values and transform
// at every step through a parameter block it shares with the node. When the node goes first,
// the block keeps the node's last transform, so a force never reads a freed node. The force
// type word is kept as the file's 32-bit word (a bit copy): non-zero means a point source.
// The nodes draw nothing. Counted; main thread only.
#pragma once

#include "engine/collada/CColladaDatabase.h"
#include "engine/ps/PForces.h"
#include "engine/ps/collada/IParticleSystemSceneNode.h"

namespace vantry {
namespace collada {

class CParticleSystemSceneNode;
class CVantryNewParticleSystemSceneNode;

namespace particle_system {

class CForceSceneNode : public scene::ISceneNode
{
public:
    CForceSceneNode(const CColladaDatabase& database, const SForce* force);

    void render(void*) override {}
    const core::aabbox3df& getBoundingBox() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return scene::E_SCENE_NODE_TYPE(ForceNodeType); }
    virtual void bind(CParticleSystemSceneNode*) {}
    virtual void bind(CVantryNewParticleSystemSceneNode*) {}
    const SForce* getForce() const { return Force; }

protected:
    // The record's parameter words (count of them), or null when they do not lie in the file.
    const u32* parameterWords(u32 count) const;

    CColladaDatabase Database;
    const SForce* Force = nullptr;
};

// A node of one force kind: its block, the attribute names of its values, its priority.
template <class Kind>
class TForceSceneNode : public CForceSceneNode
{
public:
    typedef typename Kind::Block Block;
    TForceSceneNode(const CColladaDatabase& database, const SForce* force);
    ~TForceSceneNode() override;
    void bind(CParticleSystemSceneNode* node) override;
    void bind(CVantryNewParticleSystemSceneNode* node) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    const std::shared_ptr<Block>& getBlock() const { return Params; }

private:
    std::shared_ptr<Block> Params;
};

typedef TForceSceneNode<ps::PGravity> CGravityForceSceneNode;
typedef TForceSceneNode<ps::PWind> CWindForceSceneNode;
typedef TForceSceneNode<ps::PDeflector> CDeflectorForceSceneNode;

} // namespace particle_system
} // namespace collada
} // namespace vantry
