/*
 * Creates particles inside a box at a random rate and gives each its position, direction, size,
 * colour and life, and also holds the colour, percent and random helpers the affectors use. emitt
 * gathers elapsed time until at least one particle is due, limits the number by rate and free
 * room, and fills new slots at the end of the array. Zero ranges are tested before each remainder,
 * since a remainder by zero is undefined. Serialize and Deserialize carry the emitter's settings
 * in one fixed order, but not the time gathered so far.
 */
#include "game/render/FpsParticleEmitters.h"

#include "engine/core/os.h"
#include "game/app/CMemoryStream.h"
#include "game/app/IntRange.h"

#include <algorithm>
#include <cmath>

using namespace vantry;

namespace fpsparticle {

// 0x80FF4000 gives red 255, green 64, blue 0 and alpha 128.
video::SColor ColourFromARGB(u32 argb)
{
    return video::SColor(u8(argb >> 16), u8(argb >> 8), u8(argb), u8(argb >> 24));
}

u32 ARGBFromColour(const video::SColor& c)
{
    // The casts come before the shifts because a u8 would be promoted to signed int, which an
    // alpha of 128 or more would overflow when shifted by 24.
    return (u32(c.a) << 24) | (u32(c.r) << 16) | (u32(c.g) << 8) | u32(c.b);
}

f32 FractionFromPercent(s32 percent)
{
    return f32(percent) / 100.0f;
}

s32 PercentFromFraction(f32 fraction)
{
    // Values that fit no 32-bit integer are written as the nearest that does.
    return IntFromFloat(fraction * 100.0f);
}

s32 Random()
{
    return os::Randomizer::rand();
}

} // namespace fpsparticle

using fpsparticle::Random;

namespace {

const f64 DegToRad = 0.017453292519943295;

// a + (r mod (b - a)) in 64 bits (signed remainder), a when they are equal: data may give any
// two 32-bit values.
s64 randomBetween(s64 a, s64 b)
{
    if (a == b)
        return a;
    return a + s64(Random()) % (b - a);
}

// Turns the pair by a random whole angle around zero. With maxAngle 30, a draw of 47 gives 47 % 60
// - 30 = 17 degrees. Zero returns early, which also avoids a remainder by zero.
void turn(f32& x, f32& y, s32 maxAngle)
{
    if (maxAngle == 0)
        return;
    const s64 range = 2 * s64(maxAngle);
    const f64 a = f64(s64(Random()) % range - maxAngle) * DegToRad;
    const f64 c = std::cos(a), s = std::sin(a);
    // Both results are computed before x is overwritten, as the second still needs the old x.
    const f32 nx = f32(x * c - y * s), ny = f32(x * s + y * c);
    x = nx;
    y = ny;
}

u8 lerpByte(u8 from, u8 to, f32 f)
{
    const f32 v = f32(from) + f * (f32(to) - f32(from));
    return u8(std::min(255.0f, std::max(0.0f, v)));
}

f32 randomOnAxis(f32 min, f32 max)
{
    // A box flat on an axis gives its minimum there (a remainder by 0 has no value).
    const f32 extent = max - min;
    // The finite test also rejects NaN, for which fmod would give no usable position.
    if (!(extent != 0.0f) || !std::isfinite(extent))
        return min;
    // From -10 to 5 the extent is 15, so a draw of 47 leaves 2 and gives -8.
    return min + std::fmod(f32(Random()), extent);
}

} // namespace

// Width and height are cut to whole units without a check, so they must be non-negative and fit in
// a u32.
CFpsParticleBoxEmitter::CFpsParticleBoxEmitter(
    const core::aabbox3df& box, const core::vector3df& direction, u32 speedVariation,
    u32 minParticlesPerSecond, u32 maxParticlesPerSecond, f32 width, f32 height, s32 sizeVariation,
    video::SColor minStartColor, video::SColor maxStartColor, u32 minLifeTime, u32 maxLifeTime,
    s32 maxAngleXY, s32 maxAngleYZ, s32 maxAngleXZ, s32 initialRotMin, s32 initialRotMax)
    : m_box(box), m_direction(direction), m_speedVariation(speedVariation),
      m_minParticlesPerSecond(minParticlesPerSecond), m_maxParticlesPerSecond(maxParticlesPerSecond),
      m_particleWidth(u32(width)), m_particleHeight(u32(height)), m_sizeVariation(sizeVariation),
      m_minStartColor(minStartColor), m_maxStartColor(maxStartColor), m_minLifeTime(minLifeTime),
      m_maxLifeTime(maxLifeTime), m_maxAngleDegreesXY(maxAngleXY), m_maxAngleDegreesYZ(maxAngleYZ),
      m_maxAngleDegreesXZ(maxAngleXZ), m_initialRotMin(initialRotMin), m_initialRotMax(initialRotMax)
{
}

// Gives white to black opaque particles of size 5 that rise at 0.03 per millisecond and live for 2
// to 4 seconds. The caller takes over the new object.
CFpsParticleBoxEmitter* CFpsParticleBoxEmitter::createDefault()
{
    return new CFpsParticleBoxEmitter(core::aabbox3df(-10, 0, -10, 5, 30, 10),
                                      core::vector3df(0, 0.03f, 0), 0, 5, 10, 5, 5, 0,
                                      video::SColor(0, 0, 0, 255), video::SColor(255, 255, 255, 255),
                                      2000, 4000, 0, 0, 0, 0, 0);
}

// Returns how many particles were appended. The orientation is not used.
u32 CFpsParticleBoxEmitter::emitt(u32 now, u32 step, CParticleArray& particles,
                                  video::E_ORIENTATION)
{
    // Steps shorter than the interval add up here, so slow rates still emit.
    m_timeAccumulator += step;
    // The rate is drawn anew in each call with the maximum excluded: 5 and 10 give 5 to 9.
    const u32 pps = m_minParticlesPerSecond == m_maxParticlesPerSecond
                        ? m_minParticlesPerSecond
                        : m_minParticlesPerSecond +
                              u32(Random()) % (m_maxParticlesPerSecond - m_minParticlesPerSecond);
    // A rate of 0 makes the interval infinite, so the test below returns without emitting.
    const f32 interval = 1000.0f / f32(pps);
    if (f32(m_timeAccumulator) <= interval)
        return 0;
    // The half rounds to the nearest count: 250 ms at an interval of 100 gives 2.5 + 0.5 = 3. The
    // gathered time is then cleared completely, with no remainder carried over.
    const f32 wanted = f32(m_timeAccumulator) / interval + 0.5f;
    m_timeAccumulator = 0;
    u32 amount = wanted >= 4294967040.0f ? 0xFFFFFFFFu : u32(wanted);
    // Limits the burst after a long pause to two seconds' worth at the maximum rate: with both
    // rates at 10, a gap of 5 s asks for 50 and gets 20. The doubling is done in 64 bits so that
    // it cannot wrap.
    amount = u32(std::min<u64>(amount, 2 * u64(m_maxParticlesPerSecond)));
    // addNew does not check for room, so the loop must never ask for more than is free.
    amount = std::min(amount, particles.getAvailable());

    for (u32 i = 0; i < amount; ++i) {
        SFpsParticle& p = particles.addNew();
        p.position.set(randomOnAxis(m_box.MinEdge.X, m_box.MaxEdge.X),
                       randomOnAxis(m_box.MinEdge.Y, m_box.MaxEdge.Y),
                       randomOnAxis(m_box.MinEdge.Z, m_box.MaxEdge.Z));
        p.startTime = now;
        p.velocity = m_direction;
        p.size[0] = f32(m_particleWidth);
        p.size[1] = f32(m_particleHeight);
        p.spinAngle = 0;
        p.rotation = f32(randomBetween(m_initialRotMin, m_initialRotMax));
        if (m_sizeVariation != 0) {
            // One draw scales both sides and so keeps the proportions.
            const s64 v = s64(Random()) % (2 * s64(m_sizeVariation)) - m_sizeVariation;
            p.size[0] += p.size[0] * f32(v) / 100.0f;
            p.size[1] += p.size[1] * f32(v) / 100.0f;
        }
        // The three turns follow one another, each on the result of the last, and change the
        // direction but not the speed.
        core::vector3df d = m_direction;
        turn(d.X, d.Y, m_maxAngleDegreesXY);
        turn(d.Y, d.Z, m_maxAngleDegreesYZ);
        turn(d.X, d.Z, m_maxAngleDegreesXZ);
        p.velocity = d;
        p.endTime = now + (m_minLifeTime == m_maxLifeTime
                               ? m_minLifeTime
                               : m_minLifeTime + u32(Random()) % (m_maxLifeTime - m_minLifeTime));
        // Runs from 0.01 to 1 for non-negative draws, where 1 is the maximum colour. All four
        // channels share it, so the colour lies on the line between the two limits.
        const f32 f = 1.0f - std::min(1.0f, std::max(0.0f, f32(Random() % 100) / 100.0f));
        p.color = video::SColor(lerpByte(m_minStartColor.r, m_maxStartColor.r, f),
                                lerpByte(m_minStartColor.g, m_maxStartColor.g, f),
                                lerpByte(m_minStartColor.b, m_maxStartColor.b, f),
                                lerpByte(m_minStartColor.a, m_maxStartColor.a, f));
        // Gives a fade something to start from even if its begin never runs for this particle, as
        // when the affector joins after its window has opened. startVelocity below does the same
        // for gravity.
        p.startColor = p.color;
        if (m_speedVariation != 0) {
            // The variation only adds speed: 50 gives 0 to 49 percent more.
            const f32 g = f32(u32(Random()) % m_speedVariation) / 100.0f;
            p.velocity += p.velocity * g;
        }
        p.startVelocity = p.velocity;
    }
    return amount;
}

void CFpsParticleBoxEmitter::Serialize(CMemoryStream& s) const
{
    // The box is stored as centre and full size, not as its two corners; Deserialize halves the
    // size to rebuild them.
    const core::vector3df centre = m_box.getCenter();
    const core::vector3df size = m_box.MaxEdge - m_box.MinEdge;
    for (f32 v : {centre.X, centre.Y, centre.Z, size.X, size.Y, size.Z, m_direction.X,
                  m_direction.Y, m_direction.Z})
        s.WriteFloat(v);
    s.WriteInt(s32(m_speedVariation));
    s.WriteInt(s32(m_minParticlesPerSecond));
    s.WriteInt(s32(m_maxParticlesPerSecond));
    s.WriteFloat(f32(m_particleWidth));
    s.WriteFloat(f32(m_particleHeight));
    s.WriteInt(m_sizeVariation);
    s.WriteInt(s32(fpsparticle::ARGBFromColour(m_minStartColor)));
    s.WriteInt(s32(fpsparticle::ARGBFromColour(m_maxStartColor)));
    for (s32 v : {s32(m_minLifeTime), s32(m_maxLifeTime), m_maxAngleDegreesXY, m_maxAngleDegreesYZ,
                  m_maxAngleDegreesXZ, m_initialRotMin, m_initialRotMax})
        s.WriteInt(v);
}

namespace {

// Sizes come from data: a float outside the unsigned range is taken as 0.
u32 unsignedSize(f32 v)
{
    // NaN fails both comparisons and so becomes 0 as well; fractions are cut off.
    return v >= 0.0f && v < 4294967040.0f ? u32(v) : 0u;
}

} // namespace

void CFpsParticleBoxEmitter::Deserialize(CMemoryStream& s)
{
    f32 v[9];
    for (f32& f : v)
        f = s.ReadFloat();
    // A centre of -2.5 and a size of 15 give the edges -10 and 5.
    const core::vector3df centre(v[0], v[1], v[2]), half(v[3] / 2, v[4] / 2, v[5] / 2);
    m_box = core::aabbox3df(centre - half, centre + half);
    m_direction.set(v[6], v[7], v[8]);
    m_speedVariation = u32(s.ReadInt());
    m_minParticlesPerSecond = u32(s.ReadInt());
    m_maxParticlesPerSecond = u32(s.ReadInt());
    m_particleWidth = unsignedSize(s.ReadFloat());
    m_particleHeight = unsignedSize(s.ReadFloat());
    m_sizeVariation = s.ReadInt();
    m_minStartColor = fpsparticle::ColourFromARGB(u32(s.ReadInt()));
    m_maxStartColor = fpsparticle::ColourFromARGB(u32(s.ReadInt()));
    m_minLifeTime = u32(s.ReadInt());
    m_maxLifeTime = u32(s.ReadInt());
    m_maxAngleDegreesXY = s.ReadInt();
    m_maxAngleDegreesYZ = s.ReadInt();
    m_maxAngleDegreesXZ = s.ReadInt();
    m_initialRotMin = s.ReadInt();
    m_initialRotMax = s.ReadInt();
}
