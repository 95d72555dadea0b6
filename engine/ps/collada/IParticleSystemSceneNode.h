// IParticleSystemSceneNode: the base of the particle nodes that model files make from their
// emitter records (classic SEmitter and newer SVNPSEmitter). A node owns one particle system
// of the framework, feeds it the camera and its transform, and draws it in the transparent
// pass through a process buffer. The model-file factory builds the node, calls
// initParticleSystem (and setParticleMesh for mesh particles), hands it its materials, then
// init; the root's post-load step calls attach, which binds the force nodes that the
// emitter's instance names. Main thread only.
#pragma once

#include "engine/collada/CColladaAnimationStreamingManager.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/ps/PSManager.h"
#include "engine/scene/ISceneNode.h"

#include <memory>
#include <vector>

namespace vantry {
namespace video {
class IVideoDriver;
}
namespace collada {

class CRootSceneNode;
namespace particle_system {
class CForceSceneNode;
}

// Scene-node type codes ("daep", "daeg", "daef": the first character in the lowest byte).
const u32 ParticleSystemNodeType = 0x70656164u;
const u32 VantryNewParticleSystemNodeType = 0x67656164u;
const u32 ForceNodeType = 0x66656164u;

class IParticleSystemSceneNode : public scene::ISceneNode
{
public:
    // nodes: the instance's list of "#uid" entries whose force children act on this system
    // (kept, owned by the model file); root: the model's root node, with which the node
    // registers (addParticleSystem); its post-load step then calls attach.
    IParticleSystemSceneNode(const CColladaDatabase& database, const res::vector<res::String>* nodes,
                             CRootSceneNode* root);

    // Builds the system for a driver: billboards (a quad shared by the class) or mesh
    // particles (setParticleMesh). False when the record cannot be read.
    virtual bool initParticleSystem(video::IVideoDriver* driver, bool billboards) = 0;
    virtual u32 getParticleCount() const = 0;
    // The named parameter's storage and type; an unknown name leaves an empty entry.
    virtual ps::SPParameter getParticleSystemParameter(const char* name) = 0;
    virtual void setParticleMesh(const intrusive_ptr<scene::CMeshBuffer>& mesh) = 0;
    // Binds the animation tracks and the render material, then initialises the system.
    virtual void init() = 0;
    // Binds every force node among the children of the nodes the instance lists.
    virtual void attach(scene::ISceneNode* root);
    // Adds this node's forces from a force node (by the node's class).
    virtual void bindForce(particle_system::CForceSceneNode* force) = 0;

    // Materials, in order; the first draws the particles.
    void addMaterial(const intrusive_ptr<video::CMaterial>& material) { Materials.push_back(material); }
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int i) const override
    {
        return i < Materials.size() ? Materials[i] : intrusive_ptr<video::CMaterial>();
    }
    u32 getMaterialCount() const override { return u32(Materials.size()); }
    const char* getUID() const override { return UID.c_str(); }
    ISceneNode* clone() override { return nullptr; }
    CRootSceneNode* getRoot() const { return Root; }
    const CColladaDatabase& getDatabase() const { return Database; }

protected:
    std::string UID;
    CColladaDatabase Database;
    intrusive_ptr<scene::CMeshBuffer> Mesh;
    u32 LastTime = 0;
    const res::vector<res::String>* ForceOwners = nullptr;
    CRootSceneNode* Root = nullptr;
    std::vector<intrusive_ptr<video::CMaterial>> Materials;
    bool TextureTransform = false;
    u32 DiffuseId = 0xFFFF;
    // The block of key data the tracks read (the system's AnimationDatabase), held so that a
    // streamed segment stays in memory while the node lives.
    intrusive_ptr<CAnimationBlock> AnimationBlock;
    // Without a streaming manager (no device): the in-image segment's key data.
    CAnimationData KeyData;
};

} // namespace collada
} // namespace vantry
