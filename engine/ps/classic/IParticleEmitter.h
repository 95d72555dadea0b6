// The classic particle node's record and emitters: an emitter hands the node a batch of new
// records once per update. Box, cylinder, ring and sphere share one emission rule and differ
// in where a record starts; the point emitter hands out at most one record per call; the mesh
// and animated-mesh emitters keep their settings and emit nothing. Emitters draw from the
// engine's Randomizer. Counted (start at 1); main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/dimension2d.h"
#include "engine/core/vector3d.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace scene {

class IAnimatedMeshSceneNode;
class IMesh;

struct SParticle
{
    core::vector3df pos = core::vector3df(0, 0, 0);
    core::vector3df vector = core::vector3df(0, 0, 0); // distance per millisecond
    u32 startTime = 0;
    u32 endTime = 0;
    video::SColor color;
    video::SColor startColor;
    core::vector3df startVector = core::vector3df(0, 0, 0);
    core::dimension2d<f32> size = core::dimension2d<f32>(0, 0);
    core::dimension2d<f32> startSize = core::dimension2d<f32>(0, 0);
};

enum E_PARTICLE_EMITTER_TYPE
{
    EPET_POINT = 0,
    EPET_ANIMATED_MESH,
    EPET_BOX,
    EPET_CYLINDER,
    EPET_MESH,
    EPET_RING,
    EPET_SPHERE,
    EPET_COUNT
};

// "Point", "AnimatedMesh", "Box", "Cylinder", "Mesh", "Ring", "Sphere", then null.
extern const char* const ParticleEmitterTypeNames[];

class IParticleEmitter : public virtual io::IAttributeExchangingObject
{
public:
    using io::IAttributeExchangingObject::deserializeAttributes;

    // The number of new records, outRecords at the first; 0 for none (outRecords may stay).
    virtual s32 emitt(u32 now, u32 elapsedMs, SParticle*& outRecords) = 0;
    virtual void setDirection(const core::vector3df& direction) = 0;
    virtual void setMinParticlesPerSecond(u32 count) = 0;
    virtual void setMaxParticlesPerSecond(u32 count) = 0;
    virtual void setMinStartColor(const video::SColor& color) = 0;
    virtual void setMaxStartColor(const video::SColor& color) = 0;
    virtual const core::vector3df& getDirection() const = 0;
    virtual u32 getMinParticlesPerSecond() const = 0;
    virtual u32 getMaxParticlesPerSecond() const = 0;
    virtual const video::SColor& getMinStartColor() const = 0;
    virtual const video::SColor& getMaxStartColor() const = 0;
    // Reads the kind's attributes; the index reached (0 when the kind reads none).
    virtual s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                                      io::SAttributeReadWriteOptions* options)
    {
        (void)startIndex;
        (void)in;
        (void)options;
        return 0;
    }
    virtual E_PARTICLE_EMITTER_TYPE getType() const { return EPET_POINT; }
    // Settings without setters, common to every kind.
    virtual u32 getMinLifeTime() const = 0;
    virtual u32 getMaxLifeTime() const = 0;
    virtual s32 getMaxAngleDegrees() const = 0;
};

class IParticleBoxEmitter : public IParticleEmitter
{
public:
    virtual void setBox(const core::aabbox3df& box) = 0;
    virtual const core::aabbox3df& getBox() const = 0;
};

class IParticleCylinderEmitter : public IParticleEmitter
{
public:
    virtual void setCenter(const core::vector3df& center) = 0;
    virtual void setNormal(const core::vector3df& normal) = 0;
    virtual void setRadius(f32 radius) = 0;
    virtual void setLength(f32 length) = 0;
    virtual void setOutlineOnly(bool outlineOnly) = 0;
    virtual const core::vector3df& getCenter() const = 0;
    virtual const core::vector3df& getNormal() const = 0;
    virtual f32 getRadius() const = 0;
    virtual f32 getLength() const = 0;
    virtual bool getOutlineOnly() const = 0;
};

class IParticleRingEmitter : public IParticleEmitter
{
public:
    virtual void setCenter(const core::vector3df& center) = 0;
    virtual void setRadius(f32 radius) = 0;
    virtual void setRingThickness(f32 thickness) = 0;
    virtual const core::vector3df& getCenter() const = 0;
    virtual f32 getRadius() const = 0;
    virtual f32 getRingThickness() const = 0;
};

class IParticleSphereEmitter : public IParticleEmitter
{
public:
    virtual void setCenter(const core::vector3df& center) = 0;
    virtual void setRadius(f32 radius) = 0;
    virtual const core::vector3df& getCenter() const = 0;
    virtual f32 getRadius() const = 0;
};

// Settings shared by the mesh and animated-mesh emitters.
class IParticleMeshSettings : public IParticleEmitter
{
public:
    virtual void setUseNormalDirection(bool use) = 0;
    virtual void setNormalDirectionModifier(f32 modifier) = 0;
    virtual void setEveryMeshVertex(bool every) = 0;
    virtual bool isUsingNormalDirection() const = 0;
    virtual f32 getNormalDirectionModifier() const = 0;
    virtual bool getEveryMeshVertex() const = 0;
    virtual bool getUseNormalDirection() const = 0;
    virtual s32 getMBNumber() const = 0;
};

class IParticleMeshEmitter : public IParticleMeshSettings
{
public:
    virtual void setMesh(const intrusive_ptr<const IMesh>& mesh) = 0;
    virtual const intrusive_ptr<const IMesh>& getMesh() const = 0;
};

class IParticleAnimatedMeshSceneNodeEmitter : public IParticleMeshSettings
{
public:
    virtual void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) = 0;
    virtual IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const = 0;
};

} // namespace scene
} // namespace vantry
