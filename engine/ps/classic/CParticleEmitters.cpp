/*
 * Works out from elapsed time how many particles are due and fills each with a start position,
 * velocity, lifetime and colour from random draws. The shared emitt lets batchSize add to Time;
 * once a batch is due, the kind's place supplies each position, fillRecord the rest, and Records
 * keeps the result for the caller to read through a pointer. The point kind has its own emitt
 * around one reused record, while the mesh kinds only hold settings and references. Attributes
 * pass through readCommon, which bounds the rates and orders the life times before they reach
 * Settings.
 */
#include "engine/ps/classic/CParticleEmitters.h"

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/IAnimatedMeshSceneNode.h"

#include <algorithm>
#include <cmath>

namespace vantry {
namespace scene {

// The closing nullptr lets a loop over the names stop without knowing their count, so it must stay
// last.
const char* const ParticleEmitterTypeNames[] = {"Point", "AnimatedMesh", "Box", "Cylinder",
                                                "Mesh",  "Ring",         "Sphere", nullptr};

namespace {

// The node never holds more records than this; no batch needs to be larger.
const u32 MaxBatch = 16250;

// Blends from lo at inv 0 to hi at inv 1 and cuts off the fraction: 0 and 255 at 0.5 give 127.5,
// stored as 127. The limits come before the cast because converting a float outside the range of
// u8 is undefined.
u8 mixChannel(u8 lo, u8 hi, f32 inv)
{
    const f32 v = f32(lo) + inv * (f32(hi) - f32(lo));
    return v < 0 ? 0 : v >= 255 ? 255 : u8(v);
}

// Packs the constructor arguments so that a derived class can hand them to its base in one
// expression. Neighbouring arguments share a type, so a swapped pair would still compile. Values
// are stored as given; the limits in readCommon apply to attributes only.
SParticleEmitterSettings settingsOf(const core::vector3df& direction, u32 minPerSecond,
                                    u32 maxPerSecond, video::SColor minColor,
                                    video::SColor maxColor, u32 minLife, u32 maxLife, s32 maxAngle)
{
    SParticleEmitterSettings s;
    s.Direction = direction;
    s.MinParticlesPerSecond = minPerSecond;
    s.MaxParticlesPerSecond = maxPerSecond;
    s.MinStartColor = minColor;
    s.MaxStartColor = maxColor;
    s.MinLifeTime = minLife;
    s.MaxLifeTime = maxLife;
    s.MaxAngleDegrees = maxAngle;
    return s;
}

} // namespace

// The unsigned result keeps remainders such as particleRand() % 360 at 0 or above.
u32 particleRand() { return u32(os::Randomizer::rand()); }

f32 randomOffset(f32 extent)
{
    // Drawn before the test, so a zero extent uses up one draw as well and the draws that follow
    // keep their place in the sequence.
    const f32 r = f32(particleRand());
    if (extent == 0 || !std::isfinite(extent))
        return 0.0f;
    // The draw is a whole number, so a whole extent gives whole offsets only: extent 10 gives 0 to
    // 9. Callers that need finer steps scale the extent up and the result down. With extent 2.5, a
    // draw of 7 gives 2.0.
    return std::fmod(r, extent);
}

template <class Interface>
u32 CParticleEmitterCommon<Interface>::batchSize(u32 elapsedMs)
{
    // Time carries over between calls until a batch is due, so short frames add up.
    Time += elapsedMs;
    const u32 lo = Settings.MinParticlesPerSecond;
    // A maximum below the minimum would wrap the unsigned difference: it counts as the minimum.
    const u32 hi = std::max(Settings.MaxParticlesPerSecond, lo);
    f32 rate = f32(lo);
    // The remainder leaves out the maximum: 5 and 10 give rates from 5 to 9. Equal limits skip the
    // draw, as a remainder by zero is undefined.
    if (hi != lo)
        rate += f32(particleRand() % (hi - lo));
    // A rate of 0 makes the interval infinite, so the test below never passes and nothing is
    // emitted. At rate 8 the interval is 125 ms, and Time must exceed it, not just reach it.
    const f32 interval = 1000.0f / rate;
    if (!(f32(Time) > interval))
        return 0;
    // Cleared only when a new batch is due, so a call that returns 0 leaves the records of the
    // previous batch in place.
    Records.clear();
    // In single precision, like the interval: whether a count just below a half rounds up
    // depends on it (500 ms at 3 per second is 1.5 particles, and gives 2).
    const f32 exact = f32(Time) / interval + 0.5f;
    // Twice the maximum rate bounds the batch after a long pause: with a maximum of 10, 5000 ms at
    // rate 8 is 40 particles, cut to 20. The product is taken in 64 bits because doubling a large
    // u32 could wrap.
    const u32 cap = u32(std::min<u64>(2 * u64(hi), MaxBatch));
    // Time beyond the whole particles is dropped, not carried into the next batch.
    Time = 0;
    // Compared as a float first, since casting a value too large for u32 is undefined.
    return exact >= f32(cap) ? cap : u32(exact);
}

// Fills everything except pos, which the caller sets. The order of the draws is part of the
// result: moving one changes every later value obtained from the same random sequence.
template <class Interface>
void CParticleEmitterCommon<Interface>::fillRecord(SParticle& p, u32 now) const
{
    p.startTime = now;
    p.vector = Settings.Direction;
    const s64 a = Settings.MaxAngleDegrees;
    if (a != 0) {
        // Signed 64-bit arithmetic keeps the doubling from overflowing and lets the subtraction go
        // below zero. With an angle of 30, each draw gives whole degrees from -30 to 29.
        const s64 twice = 2 * a;
        const f64 x = f64(s64(particleRand()) % twice - a);
        // Each turn acts on the vector left by the one before, so the order of the three planes
        // matters.
        p.vector.rotateXYBy(x);
        const f64 y = f64(s64(particleRand()) % twice - a);
        p.vector.rotateYZBy(y);
        const f64 z = f64(s64(particleRand()) % twice - a);
        p.vector.rotateXZBy(z);
    }
    p.endTime = now + Settings.MinLifeTime;
    // The longer life is left out of the range: 2000 and 4000 give 2000 to 3999 ms. The test
    // prevents a remainder by zero when both are equal.
    if (Settings.MaxLifeTime != Settings.MinLifeTime)
        p.endTime += particleRand() % (Settings.MaxLifeTime - Settings.MinLifeTime);
    // One draw serves all four channels, so the colour lies on the blend between the two limits
    // instead of mixing channels independently.
    const f32 f = std::min(1.0f, std::max(0.0f, f32(particleRand() % 100) / 100.0f));
    const video::SColor& lo = Settings.MinStartColor;
    const video::SColor& hi = Settings.MaxStartColor;
    // With f from 0 to 0.99, inv runs from 1 down to about 0.01: a draw of 0 gives the maximum
    // colour exactly.
    const f32 inv = 1 - f;
    p.color = video::SColor(mixChannel(lo.r, hi.r, inv), mixChannel(lo.g, hi.g, inv),
                            mixChannel(lo.b, hi.b, inv), mixChannel(lo.a, hi.a, inv));
    // These copies must come after the blending and the turns, so that they hold the final start
    // values.
    p.startColor = p.color;
    p.startVector = p.vector;
    p.size = core::dimension2d<f32>(0, 0);
    p.startSize = core::dimension2d<f32>(0, 0);
}

// Returns the number of records and points outRecords at them. The storage belongs to the emitter
// and is reused, so the pointer holds only until the next batch.
template <class Interface>
s32 CParticleEmitterCommon<Interface>::emitt(u32 now, u32 elapsedMs, SParticle*& outRecords)
{
    const u32 amount = batchSize(elapsedMs);
    if (amount == 0) {
        // Time can be 0 here when no time has passed since the last batch. The pointer is then
        // set, but the count is still 0.
        if (Time == 0)
            outRecords = Records.data();
        return 0;
    }
    for (u32 i = 0; i < amount; ++i) {
        SParticle p;
        // The position is drawn before the draws in fillRecord.
        p.pos = place();
        fillRecord(p, now);
        Records.push_back(p);
    }
    // Taken after the loop because push_back may move the storage while it grows.
    outRecords = Records.data();
    return s32(Records.size());
}

template <class Interface>
void CParticleEmitterCommon<Interface>::writeCommon(io::IAttributes* out) const
{
    out->addVector3d("Direction", Settings.Direction, false);
    out->addInt("MinParticlesPerSecond", s32(Settings.MinParticlesPerSecond), false);
    out->addInt("MaxParticlesPerSecond", s32(Settings.MaxParticlesPerSecond), false);
    out->addColor("MinStartColor", Settings.MinStartColor, false);
    out->addColor("MaxStartColor", Settings.MaxStartColor, false);
    out->addInt("MinLifeTime", s32(Settings.MinLifeTime), false);
    out->addInt("MaxLifeTime", s32(Settings.MaxLifeTime), false);
    out->addInt("MaxAngleDegrees", Settings.MaxAngleDegrees, false);
}

template <class Interface>
s32 CParticleEmitterCommon<Interface>::readCommon(io::IAttributes* in)
{
    Settings.Direction = in->getVector3d("Direction");
    const core::vector3df& d = Settings.Direction;
    // A zero or not finite direction is replaced by a small upward one along Y.
    if (!(std::isfinite(d.X) && std::isfinite(d.Y) && std::isfinite(d.Z) && d.getLength() > 0))
        Settings.Direction = core::vector3df(0, 0.01f, 0);
    // Rates from outside: at least 1, at most 200, the minimum never above the maximum.
    s32 lo = in->getInt("MinParticlesPerSecond");
    s32 hi = in->getInt("MaxParticlesPerSecond");
    // The maximum is settled first because it bounds the minimum: 300 and 250 become 200 and 200,
    // while 50 and 0 become 1 and 1.
    hi = hi <= 0 ? 1 : std::min(hi, 200);
    lo = lo <= 0 ? 1 : std::min(lo, hi);
    Settings.MinParticlesPerSecond = u32(lo);
    Settings.MaxParticlesPerSecond = u32(hi);
    Settings.MinStartColor = in->getColor("MinStartColor");
    Settings.MaxStartColor = in->getColor("MaxStartColor");
    const u32 a = u32(in->getInt("MinLifeTime"));
    const u32 b = u32(in->getInt("MaxLifeTime"));
    // Taken without limits; 0 turns off the scatter in fillRecord.
    Settings.MaxAngleDegrees = in->getInt("MaxAngleDegrees");
    // Both taken from the values as read: a file that gives the two life times swapped keeps
    // its range. Taking the larger first and then the smaller of the updated pair would make
    // both the larger one and lose the shorter life.
    Settings.MaxLifeTime = std::max(a, b);
    Settings.MinLifeTime = std::min(a, b);
    return in->findAttribute("MaxAngleDegrees");
}

// Point ---------------------------------------------------------------------------------------

CParticlePointEmitter::CParticlePointEmitter(const core::vector3df& direction, u32 minPerSecond,
                                             u32 maxPerSecond, video::SColor minColor,
                                             video::SColor maxColor, u32 minLife, u32 maxLife,
                                             s32 maxAngle)
    : CParticleEmitterCommon<IParticleEmitter>(settingsOf(direction, minPerSecond, maxPerSecond,
                                                          minColor, maxColor, minLife, maxLife,
                                                          maxAngle)),
      Particle()
{
}

// Emits at most one record a call, however much time has built up: 400 ms at 10 per second gives
// one, not four. The rate rule matches batchSize, but the record is the member Particle,
// overwritten by the next emission. When nothing is due, outRecords is left untouched.
s32 CParticlePointEmitter::emitt(u32 now, u32 elapsedMs, SParticle*& outRecords)
{
    Time += elapsedMs;
    const u32 lo = Settings.MinParticlesPerSecond;
    const u32 hi = std::max(Settings.MaxParticlesPerSecond, lo);
    f32 rate = f32(lo);
    if (hi != lo)
        rate += f32(particleRand() % (hi - lo));
    if (!(f32(Time) > 1000.0f / rate))
        return 0;
    Time = 0;
    const core::vector3df pos = Particle.pos;
    fillRecord(Particle, now);
    Particle.pos = pos;
    outRecords = &Particle;
    return 1;
}

void CParticlePointEmitter::serializeAttributes(io::IAttributes* out,
                                                io::SAttributeReadWriteOptions*) const
{
    writeCommon(out);
}

// The start index and options are ignored, since the values are looked up by name.
s32 CParticlePointEmitter::deserializeAttributes(s32, io::IAttributes* in,
                                                 io::SAttributeReadWriteOptions*)
{
    return readCommon(in);
}

// Box -----------------------------------------------------------------------------------------

CParticleBoxEmitter::CParticleBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                                         u32 minPerSecond, u32 maxPerSecond, video::SColor minColor,
                                         video::SColor maxColor, u32 minLife, u32 maxLife,
                                         s32 maxAngle)
    : CParticleEmitterCommon<IParticleBoxEmitter>(settingsOf(direction, minPerSecond, maxPerSecond,
                                                             minColor, maxColor, minLife, maxLife,
                                                             maxAngle)),
      Box(box)
{
}

// Offsets each axis from the minimum edge with its own draw; a flat axis stays on that edge.
core::vector3df CParticleBoxEmitter::place() const
{
    const f32 x = Box.MinEdge.X + randomOffset(Box.MaxEdge.X - Box.MinEdge.X);
    const f32 y = Box.MinEdge.Y + randomOffset(Box.MaxEdge.Y - Box.MinEdge.Y);
    const f32 z = Box.MinEdge.Z + randomOffset(Box.MaxEdge.Z - Box.MinEdge.Z);
    return core::vector3df(x, y, z);
}

void CParticleBoxEmitter::serializeAttributes(io::IAttributes* out,
                                              io::SAttributeReadWriteOptions*) const
{
    // Stores half extents only, not where the box lies: a box from (0, 0, 0) to (10, 4, 2) writes
    // (5, 2, 1).
    out->addVector3d("Box", (Box.MaxEdge - Box.MinEdge) * 0.5f, false);
    writeCommon(out);
}

s32 CParticleBoxEmitter::deserializeAttributes(s32, io::IAttributes* in,
                                               io::SAttributeReadWriteOptions*)
{
    core::vector3df e = in->getVector3d("Box");
    // Half extents from outside: zero, negative or not finite give 1.
    e.X = e.X > 0 && std::isfinite(e.X) ? e.X : 1.0f;
    e.Y = e.Y > 0 && std::isfinite(e.Y) ? e.Y : 1.0f;
    e.Z = e.Z > 0 && std::isfinite(e.Z) ? e.Z : 1.0f;
    // The box read back is centred on the origin, so (5, 2, 1) spans -5 to 5, -2 to 2 and -1 to 1.
    Box = core::aabbox3df(-e.X, -e.Y, -e.Z, e.X, e.Y, e.Z);
    return readCommon(in);
}

// Cylinder, ring, sphere ----------------------------------------------------------------------

CParticleCylinderEmitter::CParticleCylinderEmitter(
    const core::vector3df& center, f32 radius, const core::vector3df& normal, f32 length,
    bool outlineOnly, const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
    const video::SColor& minColor, const video::SColor& maxColor, u32 minLife, u32 maxLife,
    s32 maxAngle)
    : CParticleEmitterCommon<IParticleCylinderEmitter>(settingsOf(
          direction, minPerSecond, maxPerSecond, minColor, maxColor, minLife, maxLife, maxAngle)),
      Center(center), Normal(normal), Radius(radius), Length(length), OutlineOnly(outlineOnly)
{
}

core::vector3df CParticleCylinderEmitter::place() const
{
    // Scaling by 1000 and back gives steps of a thousandth. The outline case makes no draw here,
    // so it uses two draws a record instead of three.
    const f32 d = OutlineOnly ? Radius : randomOffset(Radius * 1000) * 0.001f;
    core::vector3df p(Center.X + d, Center.Y, Center.Z + d);
    p.rotateXZBy(f64(particleRand() % 360), Center);
    // Added after the turn so that the shift follows Normal unrotated. Normal is used at its own
    // length, which therefore scales the shift. With Length 5, a draw of 12345 leaves 2345 of
    // 5000, or 2.345.
    return p + Normal * (randomOffset(Length * 1000) * 0.001f);
}

CParticleRingEmitter::CParticleRingEmitter(const core::vector3df& center, f32 radius, f32 thickness,
                                           const core::vector3df& direction, u32 minPerSecond,
                                           u32 maxPerSecond, const video::SColor& minColor,
                                           const video::SColor& maxColor, u32 minLife,
                                           u32 maxLife, s32 maxAngle)
    : CParticleEmitterCommon<IParticleRingEmitter>(settingsOf(
          direction, minPerSecond, maxPerSecond, minColor, maxColor, minLife, maxLife, maxAngle)),
      Center(center), Radius(radius), RingThickness(thickness)
{
}

core::vector3df CParticleRingEmitter::place() const
{
    // Stays below half the thickness, and the next draw picks the side: thickness 2 gives offsets
    // between -1 and 1.
    f32 d = randomOffset(RingThickness * 0.5f * 1000) * 0.001f;
    if (particleRand() & 1)
        d = -d;
    core::vector3df p(Center.X + Radius + d, Center.Y, Center.Z + Radius + d);
    // Tenths of a degree, from 0 to 359.9.
    p.rotateXZBy(f64(particleRand() % 3600) * 0.1, Center);
    return p;
}

CParticleSphereEmitter::CParticleSphereEmitter(const core::vector3df& center, f32 radius,
                                               const core::vector3df& direction, u32 minPerSecond,
                                               u32 maxPerSecond, const video::SColor& minColor,
                                               const video::SColor& maxColor, u32 minLife,
                                               u32 maxLife, s32 maxAngle)
    : CParticleEmitterCommon<IParticleSphereEmitter>(settingsOf(
          direction, minPerSecond, maxPerSecond, minColor, maxColor, minLife, maxLife, maxAngle)),
      Center(center), Radius(radius)
{
}

core::vector3df CParticleSphereEmitter::place() const
{
    const f32 d = randomOffset(Radius * 1000) * 0.001f;
    core::vector3df p = Center + core::vector3df(d, d, d);
    // The three turns share Center as pivot and keep the distance from it, so d alone decides how
    // far out the record starts.
    p.rotateXYBy(f64(particleRand() % 360), Center);
    p.rotateYZBy(f64(particleRand() % 360), Center);
    p.rotateXZBy(f64(particleRand() % 360), Center);
    return p;
}

// Mesh kinds ----------------------------------------------------------------------------------

CParticleMeshEmitter::CParticleMeshEmitter(const intrusive_ptr<const IMesh>& mesh, bool useNormal,
                                           const core::vector3df& direction, f32 modifier,
                                           s32 mbNumber, bool every, u32 minPerSecond,
                                           u32 maxPerSecond, const video::SColor& minColor,
                                           const video::SColor& maxColor, u32 minLife,
                                           u32 maxLife, s32 maxAngle)
    : CParticleMeshSettings<IParticleMeshEmitter>(
          useNormal, modifier, mbNumber, every,
          settingsOf(direction, minPerSecond, maxPerSecond, minColor, maxColor, minLife, maxLife,
                     maxAngle)),
      Mesh(mesh)
{
}

CParticleAnimatedMeshSceneNodeEmitter::CParticleAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormal, const core::vector3df& direction, f32 modifier,
    s32 mbNumber, bool every, u32 minPerSecond, u32 maxPerSecond, const video::SColor& minColor,
    const video::SColor& maxColor, u32 minLife, u32 maxLife, s32 maxAngle)
    : CParticleMeshSettings<IParticleAnimatedMeshSceneNodeEmitter>(
          useNormal, modifier, mbNumber, every,
          settingsOf(direction, minPerSecond, maxPerSecond, minColor, maxColor, minLife, maxLife,
                     maxAngle))
{
    // Called from the body, when Node and OwnsNode already have their defaults, which the setter
    // reads.
    setAnimatedMeshSceneNode(node);
}

CParticleAnimatedMeshSceneNodeEmitter::~CParticleAnimatedMeshSceneNodeEmitter()
{
    // A node that was set but not adopted is not counted here, so it must not be dropped.
    if (OwnsNode && Node)
        Node->drop();
}

void CParticleAnimatedMeshSceneNodeEmitter::adoptAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node)
{
    setAnimatedMeshSceneNode(node);
    // Must follow the setter, which clears OwnsNode. A null node leaves nothing to own.
    OwnsNode = node != nullptr;
}

void CParticleAnimatedMeshSceneNodeEmitter::setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node)
{
    // Releases an adopted node when another or null replaces it. The comparison keeps the same
    // node from being dropped just before its mesh is read below.
    if (OwnsNode && Node && Node != node)
        Node->drop();
    OwnsNode = false;
    Node = node;
    // A null node clears both mesh references, and a node without a mesh leaves BaseMesh empty.
    // The meshes are fetched only here, so a later change of the node's mesh needs another call.
    AnimatedMesh = node ? node->getMesh() : intrusive_ptr<IAnimatedMesh>();
    BaseMesh = AnimatedMesh ? AnimatedMesh->getMesh(0, 255, -1, -1) : intrusive_ptr<IMesh>();
}

// The template's member functions are defined in this source, not in the header, so other sources
// can link only to the interfaces listed here. A new kind with its own interface needs a line too.
template class CParticleEmitterCommon<IParticleEmitter>;
template class CParticleEmitterCommon<IParticleBoxEmitter>;
template class CParticleEmitterCommon<IParticleCylinderEmitter>;
template class CParticleEmitterCommon<IParticleRingEmitter>;
template class CParticleEmitterCommon<IParticleSphereEmitter>;
template class CParticleEmitterCommon<IParticleMeshEmitter>;
template class CParticleEmitterCommon<IParticleAnimatedMeshSceneNodeEmitter>;

} // namespace scene
} // namespace vantry
