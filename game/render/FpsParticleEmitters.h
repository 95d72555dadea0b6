// The particle emitter of the game's particle system: IFpsParticleEmitter and its only kind,
// the box emitter, which creates particles at random points of a box with a rate, a life, a
// size, a colour range and random turns of its direction. Each reads and writes its 96-byte
// record of the effects file (big-endian). Counted objects owned by their node; main thread.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/video/EDriverTypes.h"
#include "game/render/FpsParticle.h"

// Only references to the stream appear below, so a declaration is enough here.
class CMemoryStream;

namespace fpsparticle {
// Colours travel as 0xAARRGGBB.
vantry::video::SColor ColourFromARGB(vantry::u32 argb);
vantry::u32 ARGBFromColour(const vantry::video::SColor& c);
// Whole percent in the file, a fraction in memory.
vantry::f32 FractionFromPercent(vantry::s32 percent);
vantry::s32 PercentFromFraction(vantry::f32 fraction);
// A value of the engine's randomizer.
vantry::s32 Random();
} // namespace fpsparticle

// An emitter with no state between calls can keep the default getType and Reset; everything else
// must be supplied. The particle array belongs to the caller, and emitt only reports how many
// entries it created in it.
class IFpsParticleEmitter : public vantry::IReferenceCounted
{
public:
    // Creates particles into the array; returns how many.
    virtual vantry::u32 emitt(vantry::u32 now, vantry::u32 step, CParticleArray& particles,
                              vantry::video::E_ORIENTATION orientation) = 0;
    // Returned by reference: in the box emitter it points at the member, so it follows
    // setDirection and must not outlive the emitter.
    virtual const vantry::core::vector3df& getDirection() const = 0;
    virtual vantry::u32 getMaxParticles() const = 0;
    virtual vantry::core::vector3df getCenter() const = 0;
    // The box emitter does not override this, so it too reports 0.
    virtual int getType() const { return 0; }
    // Empty by default; an emitter that carries time from one call to the next overrides it.
    virtual void Reset() {}
    virtual void Serialize(CMemoryStream& stream) const = 0;
    virtual void Deserialize(CMemoryStream& stream) = 0;
};

// The setters store what they are given without checking it against the paired minimum or maximum.
// All members are settings except m_timeAccumulator, which is running state.
class CFpsParticleBoxEmitter : public IFpsParticleEmitter
{
public:
    // Width and height arrive as floats, but the members behind them are whole numbers, so a
    // fraction cannot be kept there.
    CFpsParticleBoxEmitter(const vantry::core::aabbox3df& box, const vantry::core::vector3df& direction,
                           vantry::u32 speedVariation, vantry::u32 minParticlesPerSecond,
                           vantry::u32 maxParticlesPerSecond, vantry::f32 width, vantry::f32 height,
                           vantry::s32 sizeVariation, vantry::video::SColor minStartColor,
                           vantry::video::SColor maxStartColor, vantry::u32 minLifeTime,
                           vantry::u32 maxLifeTime, vantry::s32 maxAngleXY, vantry::s32 maxAngleYZ,
                           vantry::s32 maxAngleXZ, vantry::s32 initialRotMin, vantry::s32 initialRotMax);
    // The constructor's values of a node's default emitter.
    static CFpsParticleBoxEmitter* createDefault();

    vantry::u32 emitt(vantry::u32 now, vantry::u32 step, CParticleArray& particles,
                      vantry::video::E_ORIENTATION orientation) override;
    const vantry::core::vector3df& getDirection() const override { return m_direction; }
    // An upper estimate of the particles alive at once: the highest rate times the longest life,
    // which is in milliseconds. A rate of 25 with a life of 2000 gives 25 * 2000 / 1000 = 50.
    vantry::u32 getMaxParticles() const override
    {
        // Multiplying first keeps short lives from vanishing: 5 * 500 / 1000 gives 2, while 500 /
        // 1000 alone would be 0. The product is unsigned 32-bit and has to stay below 2^32, or it
        // wraps.
        return m_maxParticlesPerSecond * m_maxLifeTime / 1000;
    }
    // Worked out from the current box on each call, so it follows setBox.
    vantry::core::vector3df getCenter() const override { return m_box.getCenter(); }
    // Drops only the time carried over; the settings, including those read from a stream, stay as
    // they are.
    void Reset() override { m_timeAccumulator = 0; }
    void Serialize(CMemoryStream& stream) const override;
    void Deserialize(CMemoryStream& stream) override;

    void setDirection(const vantry::core::vector3df& d) { m_direction = d; }
    void setMinParticlesPerSecond(vantry::u32 n) { m_minParticlesPerSecond = n; }
    // Also raises or lowers getMaxParticles at once, since that is computed on demand.
    void setMaxParticlesPerSecond(vantry::u32 n) { m_maxParticlesPerSecond = n; }
    void setBox(const vantry::core::aabbox3df& box) { m_box = box; }
    const vantry::core::aabbox3df& getBox() const { return m_box; }
    void setMinLifeTime(vantry::u32 t) { m_minLifeTime = t; }
    // In milliseconds, and the second factor of getMaxParticles; 0 makes that estimate 0.
    void setMaxLifeTime(vantry::u32 t) { m_maxLifeTime = t; }
    vantry::u32 getTimeAccumulator() const { return m_timeAccumulator; }
    vantry::u32 getMinParticlesPerSecond() const { return m_minParticlesPerSecond; }
    vantry::u32 getMaxParticlesPerSecond() const { return m_maxParticlesPerSecond; }
    void setMinStartColor(vantry::video::SColor c) { m_minStartColor = c; }
    void setMaxStartColor(vantry::video::SColor c) { m_maxStartColor = c; }
    const vantry::video::SColor& getMinStartColor() const { return m_minStartColor; }
    const vantry::video::SColor& getMaxStartColor() const { return m_maxStartColor; }
    void setMaxAngleDegreesXY(vantry::s32 a) { m_maxAngleDegreesXY = a; }
    void setMaxAngleDegreesYZ(vantry::s32 a) { m_maxAngleDegreesYZ = a; }
    void setMaxAngleDegreesXZ(vantry::s32 a) { m_maxAngleDegreesXZ = a; }
    vantry::s32 getMaxAngleDegreesXY() const { return m_maxAngleDegreesXY; }
    vantry::s32 getMaxAngleDegreesYZ() const { return m_maxAngleDegreesYZ; }
    vantry::s32 getMaxAngleDegreesXZ() const { return m_maxAngleDegreesXZ; }
    void setInitialRotMin(vantry::s32 r) { m_initialRotMin = r; }
    void setInitialRotMax(vantry::s32 r) { m_initialRotMax = r; }
    vantry::s32 getInitialRotMin() const { return m_initialRotMin; }
    vantry::s32 getInitialRotMax() const { return m_initialRotMax; }
    void setSpeedVariation(vantry::u32 v) { m_speedVariation = v; }
    vantry::u32 getSpeedVariation() const { return m_speedVariation; }
    // Whole units: a float argument is converted on the way in and loses its fraction, so 2.7 is
    // stored as 2.
    void setParticleWidth(vantry::u32 w) { m_particleWidth = w; }
    void setParticleHeight(vantry::u32 h) { m_particleHeight = h; }
    vantry::u32 getParticleWidth() const { return m_particleWidth; }
    vantry::u32 getParticleHeight() const { return m_particleHeight; }
    // Signed, unlike the width and height it belongs to.
    void setSizeVariation(vantry::s32 v) { m_sizeVariation = v; }
    vantry::s32 getSizeVariation() const { return m_sizeVariation; }
    vantry::u32 getMinLifeTime() const { return m_minLifeTime; }
    vantry::u32 getMaxLifeTime() const { return m_maxLifeTime; }

private:
    vantry::core::aabbox3df m_box;
    vantry::core::vector3df m_direction;
    vantry::u32 m_speedVariation = 0;
    vantry::u32 m_minParticlesPerSecond = 0;
    vantry::u32 m_maxParticlesPerSecond = 0;
    vantry::u32 m_particleWidth = 0;
    vantry::u32 m_particleHeight = 0;
    vantry::s32 m_sizeVariation = 0;
    vantry::video::SColor m_minStartColor{0, 0, 0, 0};
    vantry::video::SColor m_maxStartColor{0, 0, 0, 0};
    vantry::u32 m_minLifeTime = 0;
    vantry::u32 m_maxLifeTime = 0;
    // Time carried between calls, not a setting; Reset puts it back to 0.
    vantry::u32 m_timeAccumulator = 0;
    vantry::s32 m_maxAngleDegreesXY = 0;
    vantry::s32 m_maxAngleDegreesYZ = 0;
    vantry::s32 m_maxAngleDegreesXZ = 0;
    vantry::s32 m_initialRotMin = 0;
    vantry::s32 m_initialRotMax = 0;
};
