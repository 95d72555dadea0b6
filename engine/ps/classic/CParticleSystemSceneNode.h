// CParticleSystemSceneNode: the engine's self-contained particle node ("particleSystem",
// type "ptcl"). Each update its emitter hands it new records (placed through the node's
// transform when particles are global), its affectors change the records, records past their
// end time die, and the node keeps a box around the living ones. It registers for drawing
// while it has particles; drawing itself is not part of this node (render draws nothing).
// It writes and reads its emitter, affectors and settings as one attribute set. Main thread.
#pragma once

#include "engine/ps/classic/IParticleSystemSceneNode.h"

#include <list>
#include <vector>

namespace vantry {
namespace scene {

class CParticleSystemSceneNode : public IParticleSystemSceneNode
{
public:
    // The most records the node holds; emitted records beyond it are dropped.
    static const u32 MaxParticles = 16250;

    // rotation: Euler angles in radians. The first argument (a default emitter) has no effect.
    CParticleSystemSceneNode(bool createDefaultEmitter, s32 id, const core::vector3df& position,
                             const core::vector3df& rotation, const core::vector3df& scale);
    ~CParticleSystemSceneNode() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    bool onRegisterSceneNode() override;
    void onAnimate(u32 timeMs) override;
    void render(void*) override {}
    const core::aabbox3df& getBoundingBox() const override { return Box; }
    u32 getMaterialCount() const override { return 1; }
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int) const override { return Material; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_PARTICLE_SYSTEM; }
    // A new node (not attached) sharing the affectors, with a rebuilt emitter of the same kind
    // (none when this node has none).
    ISceneNode* clone() override;

    void setParticleSize(const core::dimension2d<f32>& size) override { ParticleSize = size; }
    void setParticlesAreGlobal(bool global) override { ParticlesAreGlobal = global; }
    IParticleEmitter* getEmitter() override { return Emitter; }
    void setEmitter(IParticleEmitter* emitter) override;
    void addAffector(IParticleAffector* affector) override;
    void removeAllAffectors() override;

    IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
        IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3df& direction,
        f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minPerSecond,
        u32 maxPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
        u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees) override;
    IParticleBoxEmitter* createBoxEmitter(const core::aabbox3df& box,
                                          const core::vector3df& direction, u32 minPerSecond,
                                          u32 maxPerSecond, const video::SColor& minStartColor,
                                          const video::SColor& maxStartColor, u32 minLifeTime,
                                          u32 maxLifeTime, s32 maxAngleDegrees) override;
    IParticleCylinderEmitter* createCylinderEmitter(
        const core::vector3df& center, f32 radius, const core::vector3df& normal, f32 length,
        bool outlineOnly, const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
        const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime,
        u32 maxLifeTime, s32 maxAngleDegrees) override;
    IParticleMeshEmitter* createMeshEmitter(
        const intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
        const core::vector3df& direction, f32 normalDirectionModifier, s32 mbNumber,
        bool everyMeshVertex, u32 minPerSecond, u32 maxPerSecond,
        const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime,
        u32 maxLifeTime, s32 maxAngleDegrees) override;
    IParticleEmitter* createPointEmitter(const core::vector3df& direction, u32 minPerSecond,
                                         u32 maxPerSecond, const video::SColor& minStartColor,
                                         const video::SColor& maxStartColor, u32 minLifeTime,
                                         u32 maxLifeTime, s32 maxAngleDegrees) override;
    IParticleRingEmitter* createRingEmitter(const core::vector3df& center, f32 radius,
                                            f32 ringThickness, const core::vector3df& direction,
                                            u32 minPerSecond, u32 maxPerSecond,
                                            const video::SColor& minStartColor,
                                            const video::SColor& maxStartColor, u32 minLifeTime,
                                            u32 maxLifeTime, s32 maxAngleDegrees) override;
    IParticleSphereEmitter* createSphereEmitter(const core::vector3df& center, f32 radius,
                                                const core::vector3df& direction,
                                                u32 minPerSecond, u32 maxPerSecond,
                                                const video::SColor& minStartColor,
                                                const video::SColor& maxStartColor,
                                                u32 minLifeTime, u32 maxLifeTime,
                                                s32 maxAngleDegrees) override;
    IParticleAffector* createAttractionAffector(const core::vector3df& point, f32 speed,
                                                bool attract, bool affectX, bool affectY,
                                                bool affectZ) override;
    IParticleAffector* createFadeOutParticleAffector(const video::SColor& targetColor,
                                                     u32 fadeOutTime) override;
    IParticleAffector* createGravityAffector(const core::vector3df& gravity,
                                             u32 timeForceLost) override;
    IParticleAffector* createRotationAffector(const core::vector3df& speed,
                                              const core::vector3df& pivotPoint) override;
    IParticleAffector* createSizeAffector(f32 targetSize, f32 variation, u32 growForTime,
                                          u32 fadeForTime) override;
    IParticleAffector* createSpinAffector(u32 spinTime, f32 variation) override;
    u32 getNumberOfParticles() const override { return u32(Particles.size()); }
    void setBillboardType(E_PARTICLE_BILLBOARD_TYPE type) override { BillboardType = type; }
    void setTransparency(f32 transparency) override { Transparency = transparency; }

    // One update at `now` (milliseconds of the engine's virtual clock).
    void doParticleSystem(u32 now);
    const std::vector<SParticle>& getParticles() const { return Particles; }
    const std::list<IParticleAffector*>& getAffectors() const { return Affectors; }
    bool getParticlesAreGlobal() const { return ParticlesAreGlobal; }
    const core::dimension2d<f32>& getParticleSize() const { return ParticleSize; }
    u32 getLastEmitTime() const { return LastEmitTime; }
    void setMaterial(const intrusive_ptr<video::CMaterial>& material) { Material = material; }

private:
    void emit(u32 now, u32 dt);
    IParticleEmitter* rebuildEmitter(IParticleEmitter* source);

    std::list<IParticleAffector*> Affectors;
    IParticleEmitter* Emitter = nullptr;
    std::vector<SParticle> Particles;
    core::dimension2d<f32> ParticleSize = core::dimension2d<f32>(5.0f, 5.0f);
    u32 LastEmitTime = 0;
    core::aabbox3df Box = core::aabbox3df(-1, -1, -1, 1, 1, 1);
    intrusive_ptr<video::CMaterial> Material;
    E_PARTICLE_BILLBOARD_TYPE BillboardType = EPBT_DEFAULT;
    bool ParticlesAreGlobal = true;
    f32 Transparency = 1.0f;
};

} // namespace scene
} // namespace vantry
