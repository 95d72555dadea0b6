// The classic emitters. CParticleEmitterCommon holds the settings every kind shares and the
// emission rule of box, cylinder, ring and sphere (a rate drawn between the minimum and
// maximum, records handed out once enough time has built up). Settings from outside data are
// made safe where they would break the rule: a maximum rate below the minimum counts as the
// minimum, a batch never exceeds what the node can hold, and a zero or not finite extent
// places the record at offset 0 instead of taking a remainder by zero. Main thread only.
#pragma once

#include "engine/ps/classic/IParticleEmitter.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/scene/IMesh.h"

#include <vector>

namespace vantry {
namespace scene {

// One draw of the engine's generator.
u32 particleRand();
// fmod(rand, extent) for a positive finite extent, else 0 (no NaN position).
f32 randomOffset(f32 extent);
// The common constructor arguments, in their order.
struct SParticleEmitterSettings
{
    core::vector3df Direction = core::vector3df(0, 0.03f, 0);
    u32 MinParticlesPerSecond = 5;
    u32 MaxParticlesPerSecond = 10;
    video::SColor MinStartColor = video::SColor(0, 0, 0, 255);
    video::SColor MaxStartColor = video::SColor(255, 255, 255, 255);
    u32 MinLifeTime = 2000;
    u32 MaxLifeTime = 4000;
    s32 MaxAngleDegrees = 0;
};

template <class Interface>
class CParticleEmitterCommon : public Interface
{
public:
    explicit CParticleEmitterCommon(const SParticleEmitterSettings& s) : Settings(s) {}

    s32 emitt(u32 now, u32 elapsedMs, SParticle*& outRecords) override;
    void setDirection(const core::vector3df& d) override { Settings.Direction = d; }
    void setMinParticlesPerSecond(u32 n) override { Settings.MinParticlesPerSecond = n; }
    void setMaxParticlesPerSecond(u32 n) override { Settings.MaxParticlesPerSecond = n; }
    void setMinStartColor(const video::SColor& c) override { Settings.MinStartColor = c; }
    void setMaxStartColor(const video::SColor& c) override { Settings.MaxStartColor = c; }
    const core::vector3df& getDirection() const override { return Settings.Direction; }
    u32 getMinParticlesPerSecond() const override { return Settings.MinParticlesPerSecond; }
    u32 getMaxParticlesPerSecond() const override { return Settings.MaxParticlesPerSecond; }
    const video::SColor& getMinStartColor() const override { return Settings.MinStartColor; }
    const video::SColor& getMaxStartColor() const override { return Settings.MaxStartColor; }
    u32 getMinLifeTime() const override { return Settings.MinLifeTime; }
    u32 getMaxLifeTime() const override { return Settings.MaxLifeTime; }
    s32 getMaxAngleDegrees() const override { return Settings.MaxAngleDegrees; }

    // Writes "Direction" to "MaxAngleDegrees" (box and point emitters).
    void writeCommon(io::IAttributes* out) const;
    // Reads them back by name with the minimums; the index of "MaxAngleDegrees" (-1 absent).
    s32 readCommon(io::IAttributes* in);

    SParticleEmitterSettings Settings;
    u32 Time = 0;
    std::vector<SParticle> Records;

protected:
    // Steps 1 to 4 of the rule: the batch size now (0: keep accumulating).
    u32 batchSize(u32 elapsedMs);
    // Start time, velocity, end time and colour of a record, drawn in that order.
    void fillRecord(SParticle& p, u32 now) const;
    // The kind's start position (the shared-rule kinds).
    virtual core::vector3df place() const { return core::vector3df(0, 0, 0); }
};

class CParticlePointEmitter : public CParticleEmitterCommon<IParticleEmitter>
{
public:
    CParticlePointEmitter(const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
                          video::SColor minColor, video::SColor maxColor, u32 minLife, u32 maxLife,
                          s32 maxAngle);
    s32 emitt(u32 now, u32 elapsedMs, SParticle*& outRecords) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    using IParticleEmitter::deserializeAttributes;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_POINT; }

    SParticle Particle;
};

class CParticleBoxEmitter : public CParticleEmitterCommon<IParticleBoxEmitter>
{
public:
    CParticleBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                        u32 minPerSecond, u32 maxPerSecond, video::SColor minColor,
                        video::SColor maxColor, u32 minLife, u32 maxLife, s32 maxAngle);
    void setBox(const core::aabbox3df& box) override { Box = box; }
    const core::aabbox3df& getBox() const override { return Box; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    using IParticleEmitter::deserializeAttributes;
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_BOX; }

    core::aabbox3df Box;

protected:
    core::vector3df place() const override;
};

class CParticleCylinderEmitter : public CParticleEmitterCommon<IParticleCylinderEmitter>
{
public:
    CParticleCylinderEmitter(const core::vector3df& center, f32 radius, const core::vector3df& normal,
                             f32 length, bool outlineOnly, const core::vector3df& direction,
                             u32 minPerSecond, u32 maxPerSecond, const video::SColor& minColor,
                             const video::SColor& maxColor, u32 minLife, u32 maxLife, s32 maxAngle);
    void setCenter(const core::vector3df& c) override { Center = c; }
    void setNormal(const core::vector3df& n) override { Normal = n; }
    void setRadius(f32 r) override { Radius = r; }
    void setLength(f32 l) override { Length = l; }
    void setOutlineOnly(bool o) override { OutlineOnly = o; }
    const core::vector3df& getCenter() const override { return Center; }
    const core::vector3df& getNormal() const override { return Normal; }
    f32 getRadius() const override { return Radius; }
    f32 getLength() const override { return Length; }
    bool getOutlineOnly() const override { return OutlineOnly; }
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_CYLINDER; }

    core::vector3df Center, Normal;
    f32 Radius, Length;
    bool OutlineOnly;

protected:
    core::vector3df place() const override;
};

class CParticleRingEmitter : public CParticleEmitterCommon<IParticleRingEmitter>
{
public:
    CParticleRingEmitter(const core::vector3df& center, f32 radius, f32 thickness,
                         const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
                         const video::SColor& minColor, const video::SColor& maxColor,
                         u32 minLife, u32 maxLife, s32 maxAngle);
    void setCenter(const core::vector3df& c) override { Center = c; }
    void setRadius(f32 r) override { Radius = r; }
    void setRingThickness(f32 t) override { RingThickness = t; }
    const core::vector3df& getCenter() const override { return Center; }
    f32 getRadius() const override { return Radius; }
    f32 getRingThickness() const override { return RingThickness; }
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_RING; }

    core::vector3df Center;
    f32 Radius, RingThickness;

protected:
    core::vector3df place() const override;
};

class CParticleSphereEmitter : public CParticleEmitterCommon<IParticleSphereEmitter>
{
public:
    CParticleSphereEmitter(const core::vector3df& center, f32 radius, const core::vector3df& direction,
                           u32 minPerSecond, u32 maxPerSecond, const video::SColor& minColor,
                           const video::SColor& maxColor, u32 minLife, u32 maxLife, s32 maxAngle);
    void setCenter(const core::vector3df& c) override { Center = c; }
    void setRadius(f32 r) override { Radius = r; }
    const core::vector3df& getCenter() const override { return Center; }
    f32 getRadius() const override { return Radius; }
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_SPHERE; }

    core::vector3df Center;
    f32 Radius;

protected:
    core::vector3df place() const override;
};

// The mesh settings and a no-emission emitt, shared by the two mesh kinds.
template <class Interface>
class CParticleMeshSettings : public CParticleEmitterCommon<Interface>
{
public:
    CParticleMeshSettings(bool useNormal, f32 modifier, s32 mbNumber, bool every,
                          const SParticleEmitterSettings& s)
        : CParticleEmitterCommon<Interface>(s), UseNormalDirection(useNormal),
          NormalDirectionModifier(modifier), MBNumber(mbNumber), EveryMeshVertex(every)
    {
    }
    // Placing records on a mesh is not part of this emitter: it hands out nothing.
    s32 emitt(u32, u32, SParticle*&) override { return 0; }
    void setUseNormalDirection(bool u) override { UseNormalDirection = u; }
    void setNormalDirectionModifier(f32 m) override { NormalDirectionModifier = m; }
    void setEveryMeshVertex(bool e) override { EveryMeshVertex = e; }
    bool isUsingNormalDirection() const override { return UseNormalDirection; }
    f32 getNormalDirectionModifier() const override { return NormalDirectionModifier; }
    bool getEveryMeshVertex() const override { return EveryMeshVertex; }
    bool getUseNormalDirection() const override { return UseNormalDirection; }
    s32 getMBNumber() const override { return MBNumber; }

    bool UseNormalDirection;
    f32 NormalDirectionModifier;
    s32 MBNumber;
    bool EveryMeshVertex;
};

class CParticleMeshEmitter : public CParticleMeshSettings<IParticleMeshEmitter>
{
public:
    CParticleMeshEmitter(const intrusive_ptr<const IMesh>& mesh, bool useNormal,
                         const core::vector3df& direction, f32 modifier, s32 mbNumber, bool every,
                         u32 minPerSecond, u32 maxPerSecond, const video::SColor& minColor,
                         const video::SColor& maxColor, u32 minLife, u32 maxLife, s32 maxAngle);
    void setMesh(const intrusive_ptr<const IMesh>& mesh) override { Mesh = mesh; }
    const intrusive_ptr<const IMesh>& getMesh() const override { return Mesh; }
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_MESH; }

    intrusive_ptr<const IMesh> Mesh;
};

class CParticleAnimatedMeshSceneNodeEmitter
    : public CParticleMeshSettings<IParticleAnimatedMeshSceneNodeEmitter>
{
public:
    CParticleAnimatedMeshSceneNodeEmitter(IAnimatedMeshSceneNode* node, bool useNormal,
                                          const core::vector3df& direction, f32 modifier,
                                          s32 mbNumber, bool every, u32 minPerSecond,
                                          u32 maxPerSecond, const video::SColor& minColor,
                                          const video::SColor& maxColor, u32 minLife,
                                          u32 maxLife, s32 maxAngle);
    ~CParticleAnimatedMeshSceneNodeEmitter() override;
    // Keeps the node (not counted) and holds its animated mesh and that mesh's frame 0.
    void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) override;
    // As setAnimatedMeshSceneNode, taking over the caller's reference (the node's copy a
    // clone makes): the emitter releases it when it goes or takes another node.
    void adoptAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node);
    IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const override { return Node; }
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_ANIMATED_MESH; }

    IAnimatedMeshSceneNode* Node = nullptr;
    bool OwnsNode = false;
    intrusive_ptr<IAnimatedMesh> AnimatedMesh;
    intrusive_ptr<const IMesh> BaseMesh;
};

} // namespace scene
} // namespace vantry
