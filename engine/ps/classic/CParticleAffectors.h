// The classic node's affectors: attraction, fade-out, gravity, rotation, size and spin. Each
// changes the living records once per update in one pass. Size and spin keep per-record values
// in the records' size fields. Values that would divide by zero are made safe: a variation
// that rounds to 0 percent draws nothing, and a gravity whose force is lost at once (time 0)
// gives the start velocity. Counted (start at 1); main thread only.
#pragma once

#include "engine/ps/classic/IParticleEmitter.h"

namespace vantry {
namespace scene {

// The values index ParticleAffectorTypeNames, so the order here and the order of the names must
// change together.
enum E_PARTICLE_AFFECTOR_TYPE
{
    EPAT_NONE = 0,
    EPAT_ATTRACT,
    EPAT_FADE_OUT,
    EPAT_GRAVITY,
    EPAT_ROTATE,
    EPAT_SCALE,
    EPAT_SPIN,
    // Not a kind but the number of entries above, EPAT_NONE included.
    EPAT_COUNT
};

// "None", "Attract", "FadeOut", "Gravity", "Rotate", "Size", "Spin", then null.
extern const char* const ParticleAffectorTypeNames[];

// Base of the affectors: a per-update pass over the records, an on/off flag and positional reading
// of settings. Each concrete kind tests the flag inside its own affect().
class IParticleAffector : public virtual io::IAttributeExchangingObject
{
public:
    using io::IAttributeExchangingObject::deserializeAttributes;

    // Takes the time in milliseconds and count consecutive records, which are changed in place.
    // Attraction and rotation need the call even while disabled or with no records, because it
    // also advances their clock.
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
        // Attraction and rotation keep this version and so return 0 whatever startIndex was. The
        // kinds that override it return startIndex itself when the first name does not match.
        return 0;
    }
    virtual E_PARTICLE_AFFECTOR_TYPE getType() const = 0;

    bool Enabled = true;
};

// Pull towards a point, or push away from it, with a switch for each axis. The speed is not part
// of this interface; only the concrete class offers it.
class IParticleAttractionAffector : public IParticleAffector
{
public:
    virtual void setPoint(const core::vector3df& point) = 0;
    virtual void setAttract(bool attract) = 0;
    virtual void setAffectX(bool affect) = 0;
    virtual void setAffectY(bool affect) = 0;
    virtual void setAffectZ(bool affect) = 0;
    virtual const core::vector3df& getPoint() const = 0;
    virtual bool getAttract() const = 0;
    virtual bool getAffectX() const = 0;
    virtual bool getAffectY() const = 0;
    virtual bool getAffectZ() const = 0;
};

// Fade towards a target colour during the last part of a record's life, whose length is given in
// milliseconds.
class IParticleFadeOutAffector : public IParticleAffector
{
public:
    virtual void setTargetColor(const video::SColor& color) = 0;
    virtual void setFadeOutTime(f32 time) = 0;
    virtual const video::SColor& getTargetColor() const = 0;
    virtual f32 getFadeOutTime() const = 0;
};

// A velocity that acts fully at a record's birth and gives way to the record's own start velocity.
class IParticleGravityAffector : public IParticleAffector
{
public:
    virtual void setTimeForceLost(f32 time) = 0;
    virtual void setGravity(const core::vector3df& gravity) = 0;
    virtual f32 getTimeForceLost() const = 0;
    virtual const core::vector3df& getGravity() const = 0;
};

// Rotation of the records' positions about a pivot, with a separate speed for each axis.
class IParticleRotationAffector : public IParticleAffector
{
public:
    virtual void setPivotPoint(const core::vector3df& point) = 0;
    virtual void setSpeed(const core::vector3df& speed) = 0;
    virtual const core::vector3df& getPivotPoint() const = 0;
    virtual const core::vector3df& getSpeed() const = 0;
};

// A target size with a random reduction per record, and optional phases of growing after birth and
// shrinking before the end.
class IParticleSizeAffector : public IParticleAffector
{
public:
    virtual void setTargetSize(f32 size) = 0;
    virtual void setVariation(f32 variation) = 0;
    // Both phase lengths are in milliseconds, and a value of 0 or below switches that phase off.
    virtual void setGrowForTime(f32 time) = 0;
    virtual void setFadeForTime(f32 time) = 0;
    virtual f32 getTargetSize() const = 0;
    virtual f32 getVariation() const = 0;
    virtual f32 getGrowForTime() const = 0;
    virtual f32 getFadeForTime() const = 0;
};

// A steady turn whose period varies per record. The time crosses this interface as a float but is
// kept in whole milliseconds, so setting 250.7 reads back as 250.
class IParticleSpinAffector : public IParticleAffector
{
public:
    virtual void setSpinTime(f32 time) = 0;
    virtual void setVariation(f32 variation) = 0;
    virtual f32 getSpinTime() const = 0;
    virtual f32 getVariation() const = 0;
};

// Keeps its own clock, so an instance fits one set of records: a second set updated at the same
// time value would see no time elapsed and would not move.
class CParticleAttractionAffector : public IParticleAttractionAffector
{
public:
    CParticleAttractionAffector(const core::vector3df& point, f32 speed, bool attract, bool affectX,
                                bool affectY, bool affectZ);
    void affect(u32 now, SParticle* particles, u32 count) override;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ATTRACT; }
    void setPoint(const core::vector3df& p) override { Point = p; }
    void setAttract(bool a) override { Attract = a; }
    void setAffectX(bool a) override { AffectX = a; }
    void setAffectY(bool a) override { AffectY = a; }
    void setAffectZ(bool a) override { AffectZ = a; }
    const core::vector3df& getPoint() const override { return Point; }
    bool getAttract() const override { return Attract; }
    bool getAffectX() const override { return AffectX; }
    bool getAffectY() const override { return AffectY; }
    bool getAffectZ() const override { return AffectZ; }
    void setSpeed(f32 speed) { Speed = speed; }
    f32 getSpeed() const { return Speed; }

    core::vector3df Point;
    // Distance per second. A negative value reverses the direction, just as clearing Attract does.
    f32 Speed;
    bool AffectX, AffectY, AffectZ, Attract;
    // The time of the previous affect() call; 0 means that the clock has not started, so a call at
    // time 0 leaves it unstarted.
    u32 LastTime = 0;
};

// Holds no state per record or between updates: the colour follows from the record's start colour,
// its end time and the two settings.
class CParticleFadeOutAffector : public IParticleFadeOutAffector
{
public:
    // A fadeOutTime of 0 is stored as 1 ms.
    CParticleFadeOutAffector(const video::SColor& targetColor, u32 fadeOutTime);
    void affect(u32 now, SParticle* particles, u32 count) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    using IParticleAffector::deserializeAttributes;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_FADE_OUT; }
    void setTargetColor(const video::SColor& c) override { TargetColor = c; }
    // Stored as given, unlike in the constructor. With 0 or a negative time, affect() changes no
    // colour.
    void setFadeOutTime(f32 t) override { FadeOutTime = t; }
    const video::SColor& getTargetColor() const override { return TargetColor; }
    f32 getFadeOutTime() const override { return FadeOutTime; }

    video::SColor TargetColor;
    f32 FadeOutTime;
};

// Rewrites the velocity of each record in every enabled update, so a change made to it elsewhere
// lasts only until the next pass.
class CParticleGravityAffector : public IParticleGravityAffector
{
public:
    CParticleGravityAffector(const core::vector3df& gravity, u32 timeForceLost);
    void affect(u32 now, SParticle* particles, u32 count) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    using IParticleAffector::deserializeAttributes;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_GRAVITY; }
    void setTimeForceLost(f32 t) override { TimeForceLost = t; }
    void setGravity(const core::vector3df& g) override { Gravity = g; }
    f32 getTimeForceLost() const override { return TimeForceLost; }
    const core::vector3df& getGravity() const override { return Gravity; }

    // Milliseconds from a record's birth until its start velocity is fully restored; 0 or below
    // restores it at once.
    f32 TimeForceLost;
    // Used as a velocity and not as an acceleration: a newborn record moves at exactly this value
    // when TimeForceLost is above 0.
    core::vector3df Gravity;
};

// Shares the attraction affector's clock scheme, including the first call that moves nothing, so
// an instance likewise fits one set of records.
class CParticleRotationAffector : public IParticleRotationAffector
{
public:
    CParticleRotationAffector(const core::vector3df& speed, const core::vector3df& pivotPoint);
    void affect(u32 now, SParticle* particles, u32 count) override;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ROTATE; }
    void setPivotPoint(const core::vector3df& p) override { PivotPoint = p; }
    void setSpeed(const core::vector3df& s) override { Speed = s; }
    const core::vector3df& getPivotPoint() const override { return PivotPoint; }
    const core::vector3df& getSpeed() const override { return Speed; }

    core::vector3df PivotPoint;
    // Turn per second for each axis; a component of 0 skips that axis altogether.
    core::vector3df Speed;
    u32 LastTime = 0;
};

// Uses size.Width for the resulting size and size.Height as storage for the drawn percentage, so
// Height is not a dimension while this affector is in use.
class CParticleSizeAffector : public IParticleSizeAffector
{
public:
    CParticleSizeAffector(f32 targetSize, f32 variation, u32 growForTime, u32 fadeForTime);
    void affect(u32 now, SParticle* particles, u32 count) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    using IParticleAffector::deserializeAttributes;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SCALE; }
    void setTargetSize(f32 s) override { TargetSize = s; }
    void setVariation(f32 v) override { Variation = v; }
    void setGrowForTime(f32 t) override { GrowForTime = t; }
    void setFadeForTime(f32 t) override { FadeForTime = t; }
    f32 getTargetSize() const override { return TargetSize; }
    f32 getVariation() const override { return Variation; }
    f32 getGrowForTime() const override { return GrowForTime; }
    f32 getFadeForTime() const override { return FadeForTime; }

    f32 TargetSize;
    // Upper limit, in percent, of the random reduction. A new value reaches only records born
    // afterwards, since living ones keep what they drew.
    f32 Variation;
    // With a base size of 8 and a GrowForTime of 1000, a record aged 250 ms is 2 wide.
    f32 GrowForTime;
    // Counts back from the record's end time: with 500 here, a record with 100 ms left has a fifth
    // of its base size.
    f32 FadeForTime;
};

// Works in startSize, while the size affector works in size, so the two can run on the same
// records without overwriting each other's percentages.
class CParticleSpinAffector : public IParticleSpinAffector
{
public:
    // A spinTime of 0 becomes 1000 ms here, whereas setSpinTime(0) keeps 0 and stops the spin.
    CParticleSpinAffector(u32 spinTime, f32 variation);
    void affect(u32 now, SParticle* particles, u32 count) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    using IParticleAffector::deserializeAttributes;
    E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SPIN; }
    // Stored truncated to whole milliseconds.
    void setSpinTime(f32 time) override;
    f32 getSpinTime() const override { return f32(SpinTime); }
    void setVariation(f32 v) override { Variation = v; }
    f32 getVariation() const override { return Variation; }

    // Milliseconds for a full turn before the variation shortens it.
    u32 SpinTime;
    // A drawn value of 100 percent or more leaves no positive period, and such a record stays at
    // angle 0.
    f32 Variation;
};

// The percentage a record keeps for its life: 0 for a variation at or below 0 (or one that
// rounds to 0 percent), else (rand() mod (variation x 100)) / 100.
f32 drawVariation(f32 variation);

} // namespace scene
} // namespace vantry
