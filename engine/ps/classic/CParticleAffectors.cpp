/*
 * Changes arrays of particle records in place, once per update, from the time passed in.
 * Attraction and rotation move positions by the time elapsed since their previous call, so they
 * carry a clock between calls. Fade-out, gravity, size and spin instead recompute their result
 * from each record's start or end time, so their results do not build up from update to update.
 * Four of the kinds also write their settings as named attributes and read them back by position,
 * in the same order.
 */
#include "engine/ps/classic/CParticleAffectors.h"

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantry {
namespace scene {

// The entries line up with E_PARTICLE_AFFECTOR_TYPE, so EPAT_SCALE reads "Size", and the null sits
// at index EPAT_COUNT. A new kind needs its name at the matching place.
const char* const ParticleAffectorTypeNames[] = {"None", "Attract", "FadeOut", "Gravity",
                                                 "Rotate", "Size", "Spin", nullptr};

namespace {

f32 clamp01(f32 v) { return v < 0 ? 0.0f : v > 1 ? 1.0f : v; }

// Moves from one channel value towards another by the fraction k and drops the remainder: 255 to 0
// at k = 0.5 is 127.5, stored as 127.
u8 blend(u8 from, u8 to, f32 k)
{
    const f32 v = f32(from) + k * (f32(to) - f32(from));
    return v < 0 ? 0 : v >= 255 ? 255 : u8(v);
}

// The positional reader: the k-th attribute must carry its name.
bool named(io::IAttributes* in, s32 index, const char* name)
{
    const char* n = in->getAttributeName(index);
    return n && std::strcmp(n, name) == 0;
}

// A float from data as a whole number of milliseconds, inside 32 bits.
s32 wholeMs(f64 v)
{
    // The negated test also catches NaN, which becomes 0. Both limits are checked before the cast
    // because converting an out-of-range float to an integer is undefined.
    if (!(v > -2147483648.0))
        return v < 0 ? s32(-2147483647 - 1) : 0;
    return v >= 2147483647.0 ? 2147483647 : s32(v);
}

} // namespace

f32 drawVariation(f32 variation)
{
    // Written as a negation so that NaN also draws nothing.
    if (!(variation > 0))
        return 0.0f;
    // The percentage in hundredths, in single precision as it is held: 0.29 gives 29 (in double
    // precision it would give 28.999999 and so 28).
    const s32 range = wholeMs(f64(variation * 100.0f));
    if (range <= 0)
        return 0.0f; // below 0.01 %: no remainder by zero
    // A variation of 5 gives a range of 500; a rand() of 1234 then leaves 234, which is 2.34
    // percent.
    return f32(os::Randomizer::rand() % range) / 100.0f;
}

// Attraction ----------------------------------------------------------------------------------

CParticleAttractionAffector::CParticleAttractionAffector(const core::vector3df& point, f32 speed,
                                                         bool attract, bool affectX, bool affectY,
                                                         bool affectZ)
    : Point(point), Speed(speed), AffectX(affectX), AffectY(affectY), AffectZ(affectZ),
      Attract(attract)
{
}

// Moves each record along the line to Point by elapsed seconds times Speed: 50 ms at speed 100 is
// a step of 5 units. The first call only starts the clock, since there is no earlier time to
// measure from.
void CParticleAttractionAffector::affect(u32 now, SParticle* particles, u32 count)
{
    if (LastTime == 0) {
        LastTime = now;
        return;
    }
    const f32 step = f32(now - LastTime) / 1000.0f * Speed;
    // The clock advances before the early return, so time spent disabled or without records does
    // not turn into one large jump later.
    LastTime = now;
    if (!Enabled || count == 0)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& p = particles[i];
        core::vector3df v = Point - p.pos;
        const f32 sq = v.getLengthSQ();
        // A record exactly on the point has no direction; its zero vector is left alone and it
        // does not move.
        if (sq != 0)
            v *= 1.0f / std::sqrt(sq);
        v *= step;
        if (!Attract)
            v = -v;
        // Axes are masked after the vector is normalized, so switching one off shortens the move
        // and does not speed up the other axes.
        if (AffectX)
            p.pos.X += v.X;
        if (AffectY)
            p.pos.Y += v.Y;
        if (AffectZ)
            p.pos.Z += v.Z;
    }
}

// Fade-out ------------------------------------------------------------------------------------

CParticleFadeOutAffector::CParticleFadeOutAffector(const video::SColor& targetColor, u32 fadeOutTime)
    : TargetColor(targetColor), FadeOutTime(fadeOutTime ? f32(fadeOutTime) : 1.0f)
{
}

// Blends from startColor, not from the current colour, so repeated updates do not compound. With a
// FadeOutTime of 1000 and 250 ms left, k is 0.75 and a channel goes from 200 towards 0 as 50.
// Records with more time left keep their colour untouched.
void CParticleFadeOutAffector::affect(u32 now, SParticle* particles, u32 count)
{
    if (!Enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& p = particles[i];
        const f32 d = f32(p.endTime - now);
        // The unsigned difference makes d zero or more, so only a positive FadeOutTime gets past
        // this test and the division below cannot be by zero.
        if (!(d < FadeOutTime))
            continue;
        const f32 k = 1 - clamp01(d / FadeOutTime);
        const video::SColor& s = p.startColor;
        p.color = video::SColor(blend(s.r, TargetColor.r, k), blend(s.g, TargetColor.g, k),
                                blend(s.b, TargetColor.b, k), blend(s.a, TargetColor.a, k));
    }
}

void CParticleFadeOutAffector::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions*) const
{
    out->addColor("TargetColor", TargetColor, false);
    out->addFloat("FadeOutTime", FadeOutTime, false);
}

// Returns the index of the first attribute it did not consume. On a wrong name it stops there,
// keeping the values already read and leaving the remaining settings as they were.
s32 CParticleFadeOutAffector::deserializeAttributes(s32 i, io::IAttributes* in,
                                                    io::SAttributeReadWriteOptions*)
{
    if (!named(in, i, "TargetColor"))
        return i;
    TargetColor = in->getColor(i);
    if (!named(in, i + 1, "FadeOutTime"))
        return i + 1;
    FadeOutTime = in->getFloat(i + 1);
    return i + 2;
}

// Gravity -------------------------------------------------------------------------------------

CParticleGravityAffector::CParticleGravityAffector(const core::vector3df& gravity, u32 timeForceLost)
    : TimeForceLost(f32(timeForceLost)), Gravity(gravity)
{
}

void CParticleGravityAffector::affect(u32 now, SParticle* particles, u32 count)
{
    if (!Enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& p = particles[i];
        // A force lost at once (time 0 or below) leaves the start velocity.
        const f32 a = TimeForceLost > 0 ? clamp01(f32(now - p.startTime) / TimeForceLost) : 1.0f;
        p.vector = p.startVector + (Gravity - p.startVector) * (1 - a);
    }
}

void CParticleGravityAffector::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions*) const
{
    out->addVector3d("Gravity", Gravity, false);
    out->addFloat("TimeForceLost", TimeForceLost, false);
}

s32 CParticleGravityAffector::deserializeAttributes(s32 i, io::IAttributes* in,
                                                    io::SAttributeReadWriteOptions*)
{
    if (!named(in, i, "Gravity"))
        return i;
    Gravity = in->getVector3d(i);
    if (!named(in, i + 1, "TimeForceLost"))
        return i + 1;
    TimeForceLost = in->getFloat(i + 1);
    return i + 2;
}

// Rotation ------------------------------------------------------------------------------------

CParticleRotationAffector::CParticleRotationAffector(const core::vector3df& speed,
                                                     const core::vector3df& pivotPoint)
    : PivotPoint(pivotPoint), Speed(speed)
{
}

// Turns positions about PivotPoint by elapsed seconds times Speed, one axis after another. Each
// turn works on the result of the one before, so the order X, Y, Z affects the outcome.
void CParticleRotationAffector::affect(u32 now, SParticle* particles, u32 count)
{
    if (LastTime == 0) {
        LastTime = now;
        return;
    }
    const f32 t = f32(now - LastTime) / 1000.0f;
    // Kept current even while disabled, so that enabling the affector again does not apply the
    // whole pause as one turn.
    LastTime = now;
    if (!Enabled || count == 0)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& p = particles[i];
        if (Speed.X != 0)
            p.pos.rotateYZBy(f64(t * Speed.X), PivotPoint);
        if (Speed.Y != 0)
            p.pos.rotateXZBy(f64(t * Speed.Y), PivotPoint);
        if (Speed.Z != 0)
            p.pos.rotateXYBy(f64(t * Speed.Z), PivotPoint);
    }
}

// Size ----------------------------------------------------------------------------------------

CParticleSizeAffector::CParticleSizeAffector(f32 targetSize, f32 variation, u32 growForTime,
                                             u32 fadeForTime)
    : TargetSize(targetSize), Variation(variation), GrowForTime(f32(growForTime)),
      FadeForTime(f32(fadeForTime))
{
}

void CParticleSizeAffector::affect(u32 now, SParticle* particles, u32 count)
{
    if (!Enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& p = particles[i];
        // The percentage is drawn only in the update whose time equals the record's startTime,
        // then kept in size.Height. The affector must therefore run with the same time value the
        // record was born with.
        if (p.startTime == now)
            p.size.Height = drawVariation(Variation);
        // The variation only shrinks a positive target: a TargetSize of 10 with 20 percent drawn
        // gives 10 - 2 = 8.
        const f32 base = TargetSize + TargetSize * p.size.Height / -100.0f;
        p.size.Width = base;
        const f32 age = f32(now - p.startTime);
        if (GrowForTime > 0 && age < GrowForTime)
            p.size.Width = base * age / GrowForTime;
        const f32 left = f32(p.endTime - now);
        // Fading is tested last and replaces the growth result instead of multiplying it, so it
        // wins when a short life makes both phases overlap.
        if (FadeForTime > 0 && left < FadeForTime)
            p.size.Width = base * left / FadeForTime;
    }
}

void CParticleSizeAffector::serializeAttributes(io::IAttributes* out,
                                                io::SAttributeReadWriteOptions*) const
{
    out->addFloat("TargetSize", TargetSize, false);
    out->addFloat("Variation", Variation, false);
    out->addFloat("GrowForTime", GrowForTime, false);
    out->addFloat("FadeForTime", FadeForTime, false);
}

s32 CParticleSizeAffector::deserializeAttributes(s32 i, io::IAttributes* in,
                                                 io::SAttributeReadWriteOptions*)
{
    // The two tables run in parallel and follow the order in which serializeAttributes writes;
    // changing one means changing all three.
    f32* fields[] = {&TargetSize, &Variation, &GrowForTime, &FadeForTime};
    const char* names[] = {"TargetSize", "Variation", "GrowForTime", "FadeForTime"};
    for (s32 k = 0; k < 4; ++k) {
        if (!named(in, i + k, names[k]))
            return i + k;
        *fields[k] = in->getFloat(i + k);
    }
    return i + 4;
}

// Spin ----------------------------------------------------------------------------------------

CParticleSpinAffector::CParticleSpinAffector(u32 spinTime, f32 variation)
    : SpinTime(spinTime ? spinTime : 1000), Variation(variation)
{
}

void CParticleSpinAffector::setSpinTime(f32 time)
{
    // Negative values and NaN become 0, which stops the spin, and values too large for 32 bits
    // become the maximum, so the cast stays in range.
    SpinTime = time > 0 ? (time < 4294967295.0f ? u32(time) : 0xFFFFFFFFu) : 0;
}

// Stores the current angle in startSize.Width, in radians, and the drawn percentage in
// startSize.Height. The percentage shortens the period, so 20 percent off 1000 ms is a turn every
// 800 ms.
void CParticleSpinAffector::affect(u32 now, SParticle* particles, u32 count)
{
    if (!Enabled)
        return;
    for (u32 i = 0; i < count; ++i) {
        SParticle& p = particles[i];
        if (p.startTime == now)
            p.startSize.Height = drawVariation(Variation);
        p.startSize.Width = 0;
        // In single precision, like the variation: 1000 ms less 0.3 % is 997 ms, where double
        // precision gives 996.9999999 and so 996.
        const f32 varied = f32(SpinTime) + f32(SpinTime) * p.startSize.Height / -100.0f;
        const s32 period = wholeMs(f64(varied));
        // At age 1250 with a period of 1000 the remainder is 250, a quarter turn of about 1.571. A
        // period of 0 or less skips the remainder and leaves the angle at 0.
        if (period > 0)
            p.startSize.Width = 2 * 3.1415927f * f32(s32(now - p.startTime) % period) / f32(period);
    }
}

void CParticleSpinAffector::serializeAttributes(io::IAttributes* out,
                                                io::SAttributeReadWriteOptions*) const
{
    out->addFloat("SpinTime", f32(SpinTime), false);
    out->addFloat("Variation", Variation, false);
}

s32 CParticleSpinAffector::deserializeAttributes(s32 i, io::IAttributes* in,
                                                 io::SAttributeReadWriteOptions*)
{
    if (!named(in, i, "SpinTime"))
        return i;
    // Goes through the setter so that a value from data gets the same range limits as one set by
    // code.
    setSpinTime(in->getFloat(i));
    if (!named(in, i + 1, "Variation"))
        return i + 1;
    Variation = in->getFloat(i + 1);
    return i + 2;
}

} // namespace scene
} // namespace vantry
