/*
 * Moves, recolours, resizes and turns live particles once per step, and reads and writes the
 * settings that govern this. The windowed affectors share the loop in CFpsWindowAffector::affect,
 * which turns a particle's start time and life into two absolute times, calls begin when the
 * window opens and then fraction or final. begin stores its start values in the particle itself,
 * so one affector can serve many particles. Attraction runs its own loop on its own clock, and
 * rotation sets its pivot before it enters the shared loop. Each Deserialize must read its fields
 * in exactly the order Serialize writes them.
 */
#include "game/render/FpsParticleAffectors.h"

#include "game/app/CMemoryStream.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/render/FpsParticleEmitters.h"

#include <algorithm>
#include <cmath>

using namespace vantry;
using fpsparticle::FractionFromPercent;
using fpsparticle::PercentFromFraction;

namespace {

const f64 DegToRad = 0.017453292519943295;

// A window bound: startTime + life x fraction in floats, truncated into the u32 range.
u32 windowTime(u32 start, u32 life, f32 fraction)
{
    // A particle started at 1000 with a life of 2000 and a fraction of 0.25 gives 1500. The
    // negated test below also catches NaN, which compares false with everything.
    const f32 t = f32(start) + f32(life) * fraction;
    if (!(t > 0.0f))
        return 0;
    // 4294967040 is the largest float below 2^32. Converting anything larger to u32 would be
    // undefined, so it saturates instead.
    return t >= 4294967040.0f ? 0xFFFFFFFFu : u32(t);
}

// Clamps before the cast and then truncates: from 0 to 255 with k 0.5 is 127.5, stored as 127. A
// NaN ends up as 0, because std::max keeps its first argument when the comparison fails.
u8 lerpByte(u8 from, u8 to, f32 k)
{
    const f32 v = f32(from) + k * (f32(to) - f32(from));
    return u8(std::min(255.0f, std::max(0.0f, v)));
}

bool readBool(CMemoryStream& s)
{
    // Only the byte 1 means true; any other value reads as false.
    return s.ReadChar() == 1;
}

core::vector3df readVector(CMemoryStream& s)
{
    // Separate declarators are evaluated left to right. The three reads placed directly in the
    // constructor call would have no fixed order and could swap the axes.
    const f32 x = s.ReadFloat(), y = s.ReadFloat(), z = s.ReadFloat();
    return core::vector3df(x, y, z);
}

void writeVector(CMemoryStream& s, const core::vector3df& v)
{
    s.WriteFloat(v.X);
    s.WriteFloat(v.Y);
    s.WriteFloat(v.Z);
}

// Turns a and b (offsets from the pivot) by degrees.
void turnPair(f32& a, f32& b, f32 pa, f32 pb, f32 degrees)
{
    // The angle stays in double until the sine and cosine are taken. A turn by 90 about a pivot of
    // (0, 0) takes (1, 0) to (0, 1), so positive degrees turn the first axis toward the second.
    const f64 r = f64(degrees) * DegToRad;
    const f32 c = f32(std::cos(r)), s = f32(std::sin(r));
    // Both offsets are taken before a is overwritten, since a and b refer to the particle's own
    // coordinates and the second result needs the old a.
    const f32 da = a - pa, db = b - pb;
    a = pa + c * da - s * db;
    b = pb + s * da + c * db;
}

} // namespace

// Window ------------------------------------------------------------------------------------

void CFpsWindowAffector::affect(u32 lastTime, u32 now, CParticleArray& particles, u32 count)
{
    if (!m_enabled)
        return;
    // The caller's count may exceed the live particles, and the array's operator[] does no check
    // of its own.
    count = std::min(count, particles.size());
    for (u32 i = 0; i < count; ++i) {
        SFpsParticle& p = particles[i];
        const u32 life = p.endTime - p.startTime;
        const u32 start = windowTime(p.startTime, life, m_startTimePercent);
        const u32 end = windowTime(p.startTime, life, m_endTimePercent);
        // A step that starts before the end and finishes after it is still processed, so the
        // particle reaches its full final value. With a window of 1500 to 2500, the step 2490 to
        // 2510 runs with k 1 and the next, 2510 to 2530, is skipped.
        if (start > now || (lastTime >= end && now > end))
            continue;
        // start is at or before now here, so lastTime < start means this step crossed the opening.
        // The equality also covers a step of zero length that lands on it. begin must come first,
        // as fraction and final may read what it stores.
        if (now == start || lastTime < start)
            begin(p);
        // An empty window goes straight to final, which also keeps the division below away from
        // zero. In a normal window now is capped at end, so k stays within 0 to 1: for 1500 to
        // 2500 at 1750 it is 0.25.
        if (start == end)
            final(p);
        else if (start > end) {
            // Reached only when a single step runs from before end to start or later, because the
            // test above has skipped the other cases. begin has then run in this same step.
            if (finalOnReversedWindow())
                final(p);
        } else
            fraction(p, f32(std::min(now, end) - start) / f32(end - start));
    }
}

// The record holds whole percents while the members hold fractions, so 25 becomes 0.25.
void CFpsWindowAffector::readWindow(CMemoryStream& s)
{
    m_startTimePercent = FractionFromPercent(s.ReadInt());
    m_endTimePercent = FractionFromPercent(s.ReadInt());
}

// Parts finer than one percent are not kept by the record.
void CFpsWindowAffector::writeWindow(CMemoryStream& s) const
{
    s.WriteInt(PercentFromFraction(m_startTimePercent));
    s.WriteInt(PercentFromFraction(m_endTimePercent));
}

// Attraction ---------------------------------------------------------------------------------

CFpsParticleAttractionAffector::CFpsParticleAttractionAffector(const core::vector3df& point,
                                                               f32 speed, bool attract,
                                                               bool affectX, bool affectY,
                                                               bool affectZ)
    : m_point(point), m_speed(speed), m_affectX(affectX), m_affectY(affectY), m_affectZ(affectZ),
      m_attract(attract)
{
}

// Moves positions directly and ignores the caller's lastTime in favour of m_lastTime. The first
// call only starts that clock; otherwise the whole time since zero would count as one step.
void CFpsParticleAttractionAffector::affect(u32, u32 now, CParticleArray& particles, u32 count)
{
    if (m_lastTime == 0) {
        m_lastTime = now;
        return;
    }
    // The distance for this step: 50 ms at a speed of 20 gives 0.05 x 20 = 1 unit for each
    // particle, however far it is from the point.
    const f32 step = f32(now - m_lastTime) / 1000.0f * m_speed;
    // Updated before the enabled test, so that switching the affector back on does not make up the
    // time spent disabled in one jump.
    m_lastTime = now;
    if (!m_enabled)
        return;
    count = std::min(count, particles.size());
    for (u32 i = 0; i < count; ++i) {
        SFpsParticle& p = particles[i];
        core::vector3df u = m_point - p.position;
        // A particle exactly on the point has no direction; u stays zero and the particle stays
        // put.
        if (u.getLengthSQ() != 0.0f)
            u.normalize();
        core::vector3df d = u * step;
        if (!m_attract)
            d = d * -1.0f;
        // The direction was normalised over all three axes, so switching one off drops its share
        // without speeding up the others. For an offset of (3, 4, 0) and a step of 1 the move is
        // (0.6, 0.8, 0), or (0.6, 0, 0) without Y.
        if (m_affectX)
            p.position.X += d.X;
        if (m_affectY)
            p.position.Y += d.Y;
        if (m_affectZ)
            p.position.Z += d.Z;
    }
}

// The record is the point, the speed and four flag bytes with attract first. The running clock is
// not part of it.
void CFpsParticleAttractionAffector::Serialize(CMemoryStream& s) const
{
    writeVector(s, m_point);
    s.WriteFloat(m_speed);
    for (bool b : {m_attract, m_affectX, m_affectY, m_affectZ})
        s.WriteChar(b ? 1 : 0);
}

void CFpsParticleAttractionAffector::Deserialize(CMemoryStream& s)
{
    m_point = readVector(s);
    m_speed = s.ReadFloat();
    m_attract = readBool(s);
    m_affectX = readBool(s);
    m_affectY = readBool(s);
    m_affectZ = readBool(s);
}

// Fade-out -----------------------------------------------------------------------------------

CFpsParticleFadeOutAffector::CFpsParticleFadeOutAffector(video::SColor target, f32 start, f32 end)
    : CFpsWindowAffector(start, end), m_targetColor(target)
{
}

// Blends from the colour stored by begin, not from the current one, so steps neither compound nor
// add up rounding. An alpha of 255 fading to 0 is 191 at k 0.25.
void CFpsParticleFadeOutAffector::fraction(SFpsParticle& p, f32 k)
{
    k = std::min(1.0f, std::max(0.0f, k));
    p.color = video::SColor(lerpByte(p.startColor.r, m_targetColor.r, k),
                            lerpByte(p.startColor.g, m_targetColor.g, k),
                            lerpByte(p.startColor.b, m_targetColor.b, k),
                            lerpByte(p.startColor.a, m_targetColor.a, k));
}

// The colour travels as one packed ARGB integer, ahead of the window.
void CFpsParticleFadeOutAffector::Serialize(CMemoryStream& s) const
{
    s.WriteInt(s32(fpsparticle::ARGBFromColour(m_targetColor)));
    writeWindow(s);
}

void CFpsParticleFadeOutAffector::Deserialize(CMemoryStream& s)
{
    m_targetColor = fpsparticle::ColourFromARGB(u32(s.ReadInt()));
    readWindow(s);
}

// Gravity ------------------------------------------------------------------------------------

CFpsParticleGravityAffector::CFpsParticleGravityAffector(const core::vector3df& gravity, f32 start,
                                                         f32 end)
    : CFpsWindowAffector(start, end), m_gravity(gravity)
{
}

void CFpsParticleGravityAffector::Serialize(CMemoryStream& s) const
{
    writeVector(s, m_gravity);
    writeWindow(s);
}

void CFpsParticleGravityAffector::Deserialize(CMemoryStream& s)
{
    m_gravity = readVector(s);
    readWindow(s);
}

// Rotation -----------------------------------------------------------------------------------

CFpsParticleRotationAffector::CFpsParticleRotationAffector(IFpsParticleSystemSceneNode* owner,
                                                           const core::vector3df& minSpeed,
                                                           const core::vector3df& maxSpeed,
                                                           const core::vector3df& pivot, f32 start,
                                                           f32 end)
    : CFpsWindowAffector(start, end), m_owner(owner), m_pivotPoint(pivot), m_minSpeed(minSpeed),
      m_maxSpeed(maxSpeed)
{
}

// Prepares the pivot for this step and then hands over to the shared loop. The first call only
// sets m_lastTime and turns nothing.
void CFpsParticleRotationAffector::affect(u32 lastTime, u32 now, CParticleArray& particles,
                                          u32 count)
{
    if (m_lastTime == 0) {
        m_lastTime = now;
        return;
    }
    m_lastTime = now;
    // Rebuilt each step because the emitter's centre may change, and before the loop because apply
    // reads it. Without an owner or emitter the point itself is the pivot.
    m_pivot = m_pivotPoint;
    if (m_owner && m_owner->getEmitter())
        m_pivot += m_owner->getEmitter()->getCenter();
    CFpsWindowAffector::affect(lastTime, now, particles, count);
}

// Draws the particle's total turn for each axis, in degrees, and resets what has been applied, so
// the turn starts from its present position.
void CFpsParticleRotationAffector::begin(SFpsParticle& p)
{
    p.rotationApplied.set(0, 0, 0);
    const f32 mins[3] = {m_minSpeed.X, m_minSpeed.Y, m_minSpeed.Z};
    const f32 maxs[3] = {m_maxSpeed.X, m_maxSpeed.Y, m_maxSpeed.Z};
    f32 amount[3];
    for (int a = 0; a < 3; ++a) {
        amount[a] = mins[a];
        const f32 diff = maxs[a] - mins[a];
        // Differences that fit no integer change nothing.
        if (!(diff > -2147483648.0f && diff < 2147483647.0f))
            continue;
        // Truncated toward zero, so limits less than one degree apart give the minimum. For a
        // non-negative Random, 10 and 40 give 10 to 39. With 40 and 10, d is -30; a draw of 47
        // leaves remainder 17, as the sign follows the dividend, and 40 - 17 = 23.
        const s32 d = s32(diff);
        if (d > 0)
            amount[a] += f32(fpsparticle::Random() % d);
        else if (d < 0)
            amount[a] -= f32(fpsparticle::Random() % d);
    }
    p.rotationAmount.set(amount[0], amount[1], amount[2]);
}

// target is the whole turn due by now, and only the part not yet applied is carried out. With 90
// degrees about Z, k 0.25 and then 0.5 give targets of 22.5 and 45, so the second step turns by
// 22.5. Working on the current position lets the particle's other movement continue alongside.
void CFpsParticleRotationAffector::apply(SFpsParticle& p, const core::vector3df& target)
{
    const core::vector3df step = target - p.rotationApplied;
    p.rotationApplied += step;
    // The turns run in the order X, Y, Z, each on the result of the one before; another order
    // would give other positions.
    core::vector3df& q = p.position;
    if (step.X != 0)
        turnPair(q.Y, q.Z, m_pivot.Y, m_pivot.Z, step.X);
    if (step.Y != 0)
        turnPair(q.X, q.Z, m_pivot.X, m_pivot.Z, step.Y);
    if (step.Z != 0)
        turnPair(q.X, q.Y, m_pivot.X, m_pivot.Y, step.Z);
}

// Writes the configured point, not m_pivot, which is derived again in each step.
void CFpsParticleRotationAffector::Serialize(CMemoryStream& s) const
{
    writeVector(s, m_pivotPoint);
    writeVector(s, m_minSpeed);
    writeVector(s, m_maxSpeed);
    writeWindow(s);
}

void CFpsParticleRotationAffector::Deserialize(CMemoryStream& s)
{
    m_pivotPoint = readVector(s);
    m_minSpeed = readVector(s);
    m_maxSpeed = readVector(s);
    readWindow(s);
}

// Size ---------------------------------------------------------------------------------------

CFpsParticleSizeAffector::CFpsParticleSizeAffector(f32 width, f32 height, u32 variation, f32 start,
                                                   f32 end)
    : CFpsWindowAffector(start, end), m_targetWidth(width), m_targetHeight(height),
      m_variation(s32(variation))
{
}

// Stores the present size and the change needed to reach this particle's own target.
void CFpsParticleSizeAffector::begin(SFpsParticle& p)
{
    p.startSize[0] = p.size[0];
    p.startSize[1] = p.size[1];
    if (m_variation > 0) {
        // One factor serves both sides, so the target keeps its proportions. With a variation of
        // 20, a draw of 30 gives 30 % 40 - 20 = 10, so v is 0.1; a target width of 10 becomes 11,
        // and from a size of 5 the delta is 6. The 64-bit arithmetic keeps the doubling from
        // overflowing.
        const f32 v = f32(s64(fpsparticle::Random()) % (2 * s64(m_variation)) - m_variation) * 0.01f;
        p.sizeDelta[0] = m_targetWidth * (1 + v) - p.startSize[0];
        p.sizeDelta[1] = m_targetHeight * (1 + v) - p.startSize[1];
    } else {
        p.sizeDelta[0] = m_targetWidth - p.startSize[0];
        p.sizeDelta[1] = m_targetHeight - p.startSize[1];
    }
}

// Uses the stored delta instead of the target members, which would lose the particle's variation.
void CFpsParticleSizeAffector::final(SFpsParticle& p)
{
    p.size[0] = p.startSize[0] + p.sizeDelta[0];
    p.size[1] = p.startSize[1] + p.sizeDelta[1];
}

void CFpsParticleSizeAffector::fraction(SFpsParticle& p, f32 k)
{
    p.size[0] = p.startSize[0] + k * p.sizeDelta[0];
    p.size[1] = p.startSize[1] + k * p.sizeDelta[1];
}

void CFpsParticleSizeAffector::Serialize(CMemoryStream& s) const
{
    s.WriteFloat(m_targetWidth);
    s.WriteFloat(m_targetHeight);
    s.WriteInt(m_variation);
    writeWindow(s);
}

void CFpsParticleSizeAffector::Deserialize(CMemoryStream& s)
{
    m_targetWidth = s.ReadFloat();
    m_targetHeight = s.ReadFloat();
    m_variation = s.ReadInt();
    readWindow(s);
}

// Spin ---------------------------------------------------------------------------------------

CFpsParticleSpinAffector::CFpsParticleSpinAffector(s32 minSpin, s32 maxSpin, f32 start, f32 end)
    : CFpsWindowAffector(start, end), m_minSpin(minSpin), m_maxSpin(maxSpin)
{
}

void CFpsParticleSpinAffector::begin(SFpsParticle& p)
{
    p.spinStart = p.spinAngle;
    // Taken in 64 bits, since the difference of two 32-bit limits may not fit in 32. Equal limits
    // skip both branches and so avoid a remainder by zero.
    const s64 diff = s64(m_maxSpin) - m_minSpin;
    s64 amount = m_minSpin;
    if (diff > 0)
        amount += s64(fpsparticle::Random()) % diff;
    else if (diff < 0)
        amount -= s64(fpsparticle::Random()) % diff;
    // The limits are whole degrees, while the particle's spin fields are radians: 90 becomes about
    // 1.571.
    p.spinAmount = f32(amount) * 0.017453292f;
}

void CFpsParticleSpinAffector::Serialize(CMemoryStream& s) const
{
    s.WriteInt(m_minSpin);
    s.WriteInt(m_maxSpin);
    writeWindow(s);
}

void CFpsParticleSpinAffector::Deserialize(CMemoryStream& s)
{
    m_minSpin = s.ReadInt();
    m_maxSpin = s.ReadInt();
    readWindow(s);
}

// The kind must be known beforehand, since no Serialize here writes it. Only rotation uses owner,
// to follow its emitter's centre. The windowed kinds start with 0 to 1, the whole life.
IFpsParticleAffector* CreateFpsParticleAffector(int kind, IFpsParticleSystemSceneNode* owner)
{
    const core::vector3df zero(0, 0, 0);
    switch (kind) {
    case IFpsParticleAffector::ATTRACTION:
        return new CFpsParticleAttractionAffector(zero, 0, true, true, true, true);
    case IFpsParticleAffector::FADE_OUT:
        return new CFpsParticleFadeOutAffector(video::SColor(0, 0, 0, 0), 0, 1);
    case IFpsParticleAffector::GRAVITY:
        return new CFpsParticleGravityAffector(zero, 0, 1);
    case IFpsParticleAffector::ROTATION:
        return new CFpsParticleRotationAffector(owner, zero, zero, zero, 0, 1);
    case IFpsParticleAffector::SIZE:
        return new CFpsParticleSizeAffector(0, 0, 0, 0, 1);
    case IFpsParticleAffector::SPIN:
        return new CFpsParticleSpinAffector(0, 0, 0, 1);
    default:
        return nullptr;
    }
}
