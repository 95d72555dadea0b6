// The six affectors of the game's particle system, which change particles over their life:
// attraction (1), fade-out (2), gravity (3), rotation about a pivot (4), size (5) and spin (6).
// All but attraction act inside a time window given as fractions of each particle's life,
// capture a start value when the window begins and move toward their final value by the part
// of the window passed. Each reads and writes its record of the effects file (big-endian).
// Counted objects owned by their node; main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/vector3d.h"
#include "engine/video/SColor.h"
#include "game/render/FpsParticle.h"

class CMemoryStream;
class IFpsParticleSystemSceneNode;

// The interface through which particles are changed step by step. Its record carries settings
// only: neither the kind nor the enabled flag is written by the classes below.
class IFpsParticleAffector : public vantry::IReferenceCounted
{
public:
    // CreateFpsParticleAffector switches on these numbers, so inserting a kind in the middle would
    // renumber those after it.
    enum E_KIND
    {
        ATTRACTION = 1,
        FADE_OUT,
        GRAVITY,
        ROTATION,
        SIZE,
        SPIN
    };
    // Changes the first count particles for the step from lastTime to now (ms).
    virtual void affect(vantry::u32 lastTime, vantry::u32 now, CParticleArray& particles,
                        vantry::u32 count) = 0;
    // While disabled an affector leaves the particles alone, but attraction and rotation still
    // update their stored time.
    virtual void setEnabled(bool on) { m_enabled = on; }
    virtual bool getEnabled() const { return m_enabled; }
    virtual int getType() const = 0;
    virtual void Serialize(CMemoryStream& stream) const = 0;
    virtual void Deserialize(CMemoryStream& stream) = 0;

protected:
    bool m_enabled = true;
};

// An affector acting inside a window [start, end] of each particle's life.
class CFpsWindowAffector : public IFpsParticleAffector
{
public:
    // Both values are fractions of the life despite the member names: 0.25 is a quarter. They are
    // taken unchecked.
    CFpsWindowAffector(vantry::f32 start, vantry::f32 end) : m_startTimePercent(start), m_endTimePercent(end) {}
    // Drives the three hooks below; subclasses supply only what happens to a single particle.
    void affect(vantry::u32 lastTime, vantry::u32 now, CParticleArray& particles,
                vantry::u32 count) override;
    void setStartTimePercent(vantry::f32 f) { m_startTimePercent = f; }
    void setEndTimePercent(vantry::f32 f) { m_endTimePercent = f; }
    vantry::f32 getStartTimePercent() const { return m_startTimePercent; }
    vantry::f32 getEndTimePercent() const { return m_endTimePercent; }

protected:
    // Called in the step that opens the window. Start values belong in the particle, not in the
    // affector, which serves many at once; two affectors of one kind therefore share the same
    // fields of a particle.
    virtual void begin(SFpsParticle& p) = 0;
    // Called for a window of zero length, and for a reversed one if the hook below allows it. A
    // normal window ends through fraction with k 1 instead.
    virtual void final(SFpsParticle& p) = 0;
    // k is the part of the window passed, from 0 to 1. It is a position in the window and not an
    // increment, so implementations work from the stored start values.
    virtual void fraction(SFpsParticle& p, vantry::f32 k) = 0;
    // A window that ends before it starts: the rotation affector still applies its final value.
    virtual bool finalOnReversedWindow() const { return false; }
    // Subclasses call this pair after their own fields, so the window closes each record.
    void readWindow(CMemoryStream& s);
    void writeWindow(CMemoryStream& s) const;

    vantry::f32 m_startTimePercent = 0;
    vantry::f32 m_endTimePercent = 0;
};

// Shifts positions at a constant speed toward a point or away from it. It has no window, acts on
// particles of any age and leaves their velocity unchanged.
class CFpsParticleAttractionAffector : public IFpsParticleAffector
{
public:
    CFpsParticleAttractionAffector(const vantry::core::vector3df& point, vantry::f32 speed,
                                   bool attract, bool affectX, bool affectY, bool affectZ);
    void affect(vantry::u32 lastTime, vantry::u32 now, CParticleArray& particles,
                vantry::u32 count) override;
    int getType() const override { return ATTRACTION; }
    void Serialize(CMemoryStream& stream) const override;
    void Deserialize(CMemoryStream& stream) override;

    // Given in the same space as the particles' positions, as the two are subtracted directly.
    void setPoint(const vantry::core::vector3df& p) { m_point = p; }
    void setAttract(bool on) { m_attract = on; }
    void setAffectX(bool on) { m_affectX = on; }
    void setAffectY(bool on) { m_affectY = on; }
    void setAffectZ(bool on) { m_affectZ = on; }
    const vantry::core::vector3df& getPoint() const { return m_point; }
    bool getAttract() const { return m_attract; }
    bool getAffectX() const { return m_affectX; }
    bool getAffectY() const { return m_affectY; }
    bool getAffectZ() const { return m_affectZ; }
    // A negative speed reverses the direction, just as clearing attract does; both together cancel
    // out.
    void setSpeed(vantry::f32 speed) { m_speed = speed; }
    vantry::f32 getSpeed() const { return m_speed; }

    vantry::core::vector3df m_point;
    vantry::f32 m_speed = 0; // units per second
    // The axis flags mask the finished movement; m_attract chooses between pulling and pushing
    // away.
    bool m_affectX = true, m_affectY = true, m_affectZ = true, m_attract = true;
    // Time of the last call in ms, where 0 means that none has come yet.
    vantry::u32 m_lastTime = 0;
};

// Blends all four channels toward a target colour, so it can tint a particle as well as make it
// transparent.
class CFpsParticleFadeOutAffector : public CFpsWindowAffector
{
public:
    CFpsParticleFadeOutAffector(vantry::video::SColor target, vantry::f32 start, vantry::f32 end);
    int getType() const override { return FADE_OUT; }
    void Serialize(CMemoryStream& stream) const override;
    void Deserialize(CMemoryStream& stream) override;
    const vantry::video::SColor& getTargetColor() const { return m_targetColor; }
    void setTargetColor(vantry::video::SColor c) { m_targetColor = c; }

private:
    // Takes the colour as it is when the window opens, including what other affectors have made of
    // it.
    void begin(SFpsParticle& p) override { p.startColor = p.color; }
    void final(SFpsParticle& p) override { p.color = m_targetColor; }
    void fraction(SFpsParticle& p, vantry::f32 k) override;
    vantry::video::SColor m_targetColor{0, 0, 0, 0};
};

// Blends the velocity toward m_gravity, which is thus a target velocity per millisecond and not an
// acceleration. At the end of the window the particle moves with exactly that velocity, whatever
// it had before.
class CFpsParticleGravityAffector : public CFpsWindowAffector
{
public:
    CFpsParticleGravityAffector(const vantry::core::vector3df& gravity, vantry::f32 start, vantry::f32 end);
    int getType() const override { return GRAVITY; }
    void Serialize(CMemoryStream& stream) const override;
    void Deserialize(CMemoryStream& stream) override;
    void setGravity(const vantry::core::vector3df& g) { m_gravity = g; }
    const vantry::core::vector3df& getGravity() const { return m_gravity; }

private:
    void begin(SFpsParticle& p) override { p.startVelocity = p.velocity; }
    void final(SFpsParticle& p) override { p.velocity = m_gravity; }
    void fraction(SFpsParticle& p, vantry::f32 k) override
    {
        // From a Y velocity of 0.03 toward -0.01, k 0.5 gives 0.03 - 0.04 x 0.5 = 0.01.
        p.velocity = p.startVelocity + (m_gravity - p.startVelocity) * k;
    }
    vantry::core::vector3df m_gravity;
};

// Carries particles around a pivot by changing their position; their own spin and rotation fields
// stay as they are. The minimum and maximum are total degrees over the whole window, not rates, so
// a shorter window turns faster.
class CFpsParticleRotationAffector : public CFpsWindowAffector
{
public:
    CFpsParticleRotationAffector(IFpsParticleSystemSceneNode* owner,
                                 const vantry::core::vector3df& minSpeed,
                                 const vantry::core::vector3df& maxSpeed,
                                 const vantry::core::vector3df& pivot, vantry::f32 start, vantry::f32 end);
    void affect(vantry::u32 lastTime, vantry::u32 now, CParticleArray& particles,
                vantry::u32 count) override;
    int getType() const override { return ROTATION; }
    void Serialize(CMemoryStream& stream) const override;
    void Deserialize(CMemoryStream& stream) override;
    void setPivotPoint(const vantry::core::vector3df& p) { m_pivotPoint = p; }
    void setMinSpeed(const vantry::core::vector3df& v) { m_minSpeed = v; }
    void setMaxSpeed(const vantry::core::vector3df& v) { m_maxSpeed = v; }
    const vantry::core::vector3df& getPivotPoint() const { return m_pivotPoint; }
    const vantry::core::vector3df& getMinSpeed() const { return m_minSpeed; }
    const vantry::core::vector3df& getMaxSpeed() const { return m_maxSpeed; }

private:
    void begin(SFpsParticle& p) override;
    void final(SFpsParticle& p) override { apply(p, p.rotationAmount); }
    // Passes the total turn due so far; apply works out what is still missing.
    void fraction(SFpsParticle& p, vantry::f32 k) override { apply(p, p.rotationAmount * k); }
    // A reversed window makes the whole turn at once, in the step that spans it.
    bool finalOnReversedWindow() const override { return true; }
    void apply(SFpsParticle& p, const vantry::core::vector3df& target);

    // Kept without taking a reference, so the node must outlive this affector. Null is allowed.
    IFpsParticleSystemSceneNode* m_owner = nullptr;
    vantry::core::vector3df m_pivotPoint;
    vantry::core::vector3df m_minSpeed;
    vantry::core::vector3df m_maxSpeed;
    vantry::core::vector3df m_pivot; // of the current step: the point plus the emitter's centre
    // Serves only to recognise the first call; the times for the window come from the caller.
    vantry::u32 m_lastTime = 0;
};

// Grows or shrinks particles toward a target size that may differ from one particle to the next.
class CFpsParticleSizeAffector : public CFpsWindowAffector
{
public:
    CFpsParticleSizeAffector(vantry::f32 width, vantry::f32 height, vantry::u32 variation,
                             vantry::f32 start, vantry::f32 end);
    int getType() const override { return SIZE; }
    void Serialize(CMemoryStream& stream) const override;
    void Deserialize(CMemoryStream& stream) override;
    void setTargetWidth(vantry::f32 w) { m_targetWidth = w; }
    void setTargetHeight(vantry::f32 h) { m_targetHeight = h; }
    // In percent of the target size. Zero or less switches the variation off.
    void setVariation(vantry::s32 v) { m_variation = v; }
    vantry::f32 getTargetWidth() const { return m_targetWidth; }
    vantry::f32 getTargetHeight() const { return m_targetHeight; }
    vantry::s32 getVariation() const { return m_variation; }

private:
    void begin(SFpsParticle& p) override;
    void final(SFpsParticle& p) override;
    void fraction(SFpsParticle& p, vantry::f32 k) override;
    vantry::f32 m_targetWidth = 0, m_targetHeight = 0;
    vantry::s32 m_variation = 0;
};

// Changes a particle's spin angle. The limits are whole degrees, and begin draws one amount
// between them for each particle.
class CFpsParticleSpinAffector : public CFpsWindowAffector
{
public:
    CFpsParticleSpinAffector(vantry::s32 minSpin, vantry::s32 maxSpin, vantry::f32 start, vantry::f32 end);
    int getType() const override { return SPIN; }
    void Serialize(CMemoryStream& stream) const override;
    void Deserialize(CMemoryStream& stream) override;
    void setMinSpin(vantry::s32 v) { m_minSpin = v; }
    void setMaxSpin(vantry::s32 v) { m_maxSpin = v; }
    vantry::s32 getMinSpin() const { return m_minSpin; }
    vantry::s32 getMaxSpin() const { return m_maxSpin; }

private:
    void begin(SFpsParticle& p) override;
    void final(SFpsParticle& p) override { p.spinAngle = p.spinAmount; }
    void fraction(SFpsParticle& p, vantry::f32 k) override
    {
        p.spinAngle = p.spinStart + k * p.spinAmount;
    }
    vantry::s32 m_minSpin = 0, m_maxSpin = 0;
};

// A new affector of that kind (1..6) with placeholder values, for reading its record; null for
// any other kind. One reference for the caller.
IFpsParticleAffector* CreateFpsParticleAffector(int kind, IFpsParticleSystemSceneNode* owner);
