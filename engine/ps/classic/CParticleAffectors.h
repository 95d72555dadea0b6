// The classic node's affectors: attraction, fade-out, gravity, rotation, size and spin. Each
// changes the living records once per update in one pass. Size and spin keep per-record values
// in the records' size fields. Values that would divide by zero are made safe: a variation
// that rounds to 0 percent draws nothing, and a gravity whose force is lost at once (time 0)
// gives the start velocity. Counted (start at 1); main thread only.
#pragma once

#include "engine/ps/classic/IParticleEmitter.h"

namespace vantry {
namespace scene {

enum E_PARTICLE_AFFECTOR_TYPE
{
    EPAT_NONE = 0,
    EPAT_ATTRACT,
    EPAT_FADE_OUT,
    EPAT_GRAVITY,
    EPAT_ROTATE,
    EPAT_SCALE,
    EPAT_SPIN,
    EPAT_COUNT
};

// "None", "Attract", "FadeOut", "Gravity", "Rotate", "Size", "Spin", then null.
extern const char* const ParticleAffectorTypeNames[];

class IParticleAffector : public virtual io::IAttributeExchangingObject
{
public:
    using io::IAttributeExchangingObject::deserializeAttributes;

    virtual void affect(u32 now, SParticle* particles, u32 count) = 0;
    virtual void setEnabled(bool enabled) { Enabled = enabled; }
    virtual bool getEnabled() const { return Enabled; }
    // Reads the kind's attributes from startIndex on; the index after them (0 when none).
    virtual s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                                      io::SAttributeReadWriteOptions* options)
    {
        (void)startIndex;
        (void)in;
        (void)options;
        return 0;
    }
    virtual E_PARTICLE_AFFECTOR_TYPE getType() const = 0;

    bool Enabled = true;
};

class CParticleAttractionAffector : public IParticleAffector
{
public:
    CParticleAttractionAffector(const core::vector3df& point, f32 speed, bool attract, bool affectX,
                                bool affectY, bool affectZ);
    void affect(u32 now, SParticle* particles, u32 count) override;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ATTRACT; }

    core::vector3df Point;
    f32 Speed;
    bool AffectX, AffectY, AffectZ, Attract;
    u32 LastTime = 0;
};

class CParticleFadeOutAffector : public IParticleAffector
{
public:
    CParticleFadeOutAffector(const video::SColor& targetColor, u32 fadeOutTime);
    void affect(u32 now, SParticle* particles, u32 count) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    using IParticleAffector::deserializeAttributes;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_FADE_OUT; }

    video::SColor TargetColor;
    f32 FadeOutTime;
};

class CParticleGravityAffector : public IParticleAffector
{
public:
    CParticleGravityAffector(const core::vector3df& gravity, u32 timeForceLost);
    void affect(u32 now, SParticle* particles, u32 count) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    using IParticleAffector::deserializeAttributes;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_GRAVITY; }

    f32 TimeForceLost;
    core::vector3df Gravity;
};

class CParticleRotationAffector : public IParticleAffector
{
public:
    CParticleRotationAffector(const core::vector3df& speed, const core::vector3df& pivotPoint);
    void affect(u32 now, SParticle* particles, u32 count) override;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ROTATE; }

    core::vector3df PivotPoint;
    core::vector3df Speed;
    u32 LastTime = 0;
};

class CParticleSizeAffector : public IParticleAffector
{
public:
    CParticleSizeAffector(f32 targetSize, f32 variation, u32 growForTime, u32 fadeForTime);
    void affect(u32 now, SParticle* particles, u32 count) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    using IParticleAffector::deserializeAttributes;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SCALE; }

    f32 TargetSize;
    f32 Variation;
    f32 GrowForTime;
    f32 FadeForTime;
};

class CParticleSpinAffector : public IParticleAffector
{
public:
    CParticleSpinAffector(u32 spinTime, f32 variation);
    void affect(u32 now, SParticle* particles, u32 count) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    using IParticleAffector::deserializeAttributes;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SPIN; }
    // Stored truncated to whole milliseconds.
    void setSpinTime(f32 time);
    f32 getSpinTime() const { return f32(SpinTime); }

    u32 SpinTime;
    f32 Variation;
};

// The percentage a record keeps for its life: 0 for a variation at or below 0 (or one that
// rounds to 0 percent), else (rand() mod (variation x 100)) / 100.
f32 drawVariation(f32 variation);

} // namespace scene
} // namespace vantry
