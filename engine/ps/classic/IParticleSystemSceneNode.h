// IParticleSystemSceneNode: the interface of the engine's self-contained particle node (the
// one the scene-node factory makes as "particleSystem"): its emitter, affectors, settings and
// the factory operations of every emitter and affector kind. Main thread only.
#pragma once

#include "engine/ps/classic/CParticleAffectors.h"
#include "engine/ps/classic/CParticleEmitters.h"
#include "engine/scene/ISceneNode.h"

namespace vantry {
namespace scene {

// Has a single value, which is also the one a new CParticleSystemSceneNode starts with.
enum E_PARTICLE_BILLBOARD_TYPE
{
    EPBT_DEFAULT = 0,
};

// Adds operations but no data to ISceneNode; emitter, affectors and records live in the
// implementing class. A pure virtual added here must be implemented by CParticleSystemSceneNode
// too, or that class can no longer be constructed.
class IParticleSystemSceneNode : public ISceneNode
{
public:
    // Takes the rotation as a quaternion, whereas CParticleSystemSceneNode takes Euler angles in
    // radians and converts them before calling this.
    IParticleSystemSceneNode(s32 id, const core::vector3df& position,
                             const core::quaternion& rotation, const core::vector3df& scale)
        : ISceneNode(id, position, rotation, scale)
    {
    }

    // CParticleSystemSceneNode widens its bounding box by half the longer side: a size of 4 by 10
    // adds 5 in every direction. The new size shows in the box at the next update that has
    // particles.
    virtual void setParticleSize(const core::dimension2d<f32>& size) = 0;
    // Chooses whether new records are placed in world space (true) or stay in node space. Living
    // records are not converted, so their positions are read in the new space from the next update
    // on.
    virtual void setParticlesAreGlobal(bool global) = 0;
    // The result may be null and carries no extra reference. Grab it to keep it beyond the next
    // setEmitter or the end of the node.
    virtual IParticleEmitter* getEmitter() = 0;
    // Holds one reference to the new emitter (null allowed) and releases the old one.
    virtual void setEmitter(IParticleEmitter* emitter) = 0;
    // The node takes its own reference and ignores null. Affectors act in the order they were
    // added, so that order can change the outcome.
    virtual void addAffector(IParticleAffector* affector) = 0;
    // Drops one reference per entry; an affector held elsewhere, for example by a clone, stays
    // alive.
    virtual void removeAllAffectors() = 0;

    // The create operations return a new object with one reference, owned by the caller.
    virtual IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
        IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3df& direction,
        f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minPerSecond,
        u32 maxPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
        u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    // Returns the box interface rather than the base one, so a caller can change the box later
    // without a cast.
    virtual IParticleBoxEmitter* createBoxEmitter(
        const core::aabbox3df& box, const core::vector3df& direction, u32 minPerSecond,
        u32 maxPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
        u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    virtual IParticleCylinderEmitter* createCylinderEmitter(
        const core::vector3df& center, f32 radius, const core::vector3df& normal, f32 length,
        bool outlineOnly, const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
        const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime,
        u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    // The mesh comes as a counted pointer, while the animated-mesh variant above takes a raw node
    // pointer.
    virtual IParticleMeshEmitter* createMeshEmitter(
        const intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
        const core::vector3df& direction, f32 normalDirectionModifier, s32 mbNumber,
        bool everyMeshVertex, u32 minPerSecond, u32 maxPerSecond,
        const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime,
        u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    // Returns the plain emitter interface, because a point emitter has no settings beyond the
    // common ones.
    virtual IParticleEmitter* createPointEmitter(
        const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
        const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime,
        u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    virtual IParticleRingEmitter* createRingEmitter(
        const core::vector3df& center, f32 radius, f32 ringThickness,
        const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
        const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime,
        u32 maxLifeTime, s32 maxAngleDegrees) = 0;
    virtual IParticleSphereEmitter* createSphereEmitter(
        const core::vector3df& center, f32 radius, const core::vector3df& direction,
        u32 minPerSecond, u32 maxPerSecond, const video::SColor& minStartColor,
        const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime,
        s32 maxAngleDegrees) = 0;
    // Affectors made here do nothing until they are passed to addAffector. One affector may serve
    // several nodes, since each node holds its own reference.
    virtual IParticleAffector* createAttractionAffector(const core::vector3df& point, f32 speed,
                                                        bool attract, bool affectX, bool affectY,
                                                        bool affectZ) = 0;
    virtual IParticleAffector* createFadeOutParticleAffector(const video::SColor& targetColor,
                                                             u32 fadeOutTime) = 0;
    virtual IParticleAffector* createGravityAffector(const core::vector3df& gravity,
                                                     u32 timeForceLost) = 0;
    virtual IParticleAffector* createRotationAffector(const core::vector3df& speed,
                                                      const core::vector3df& pivotPoint) = 0;
    virtual IParticleAffector* createSizeAffector(f32 targetSize, f32 variation, u32 growForTime,
                                                  u32 fadeForTime) = 0;
    virtual IParticleAffector* createSpinAffector(u32 spinTime, f32 variation) = 0;
    // Counts the living records. CParticleSystemSceneNode removes expired ones only during an
    // update, so between updates the count can include some that are past their end time.
    virtual u32 getNumberOfParticles() const = 0;
    virtual void setBillboardType(E_PARTICLE_BILLBOARD_TYPE type) = 0;
    virtual void setTransparency(f32 transparency) = 0;
};

} // namespace scene
} // namespace vantry
