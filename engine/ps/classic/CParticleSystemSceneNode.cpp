/*
 * Runs a scene node that owns a pool of particle records. onAnimate drives doParticleSystem, which
 * asks the emitter for new records, lets the affectors change the pool, then removes expired
 * records, moves the others and rebuilds the bounding box. onRegisterSceneNode queues the node for
 * drawing only while the pool holds something. Emitter and affectors are reference counted: the
 * node holds one reference for the emitter and one per affector entry, and gives them back on
 * replacement, removal or destruction. Saving, loading and cloning carry the settings, emitter and
 * affectors, but not the living records.
 */
#include "engine/ps/classic/CParticleSystemSceneNode.h"

#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IAnimatedMeshSceneNode.h"

#include <algorithm>
#include <cstring>

namespace vantry {
namespace scene {

namespace {

// Lower and upper start colour for the emitters that deserializeAttributes creates.
const video::SColor OpaqueBlack(0, 0, 0, 255);
const video::SColor OpaqueWhite(255, 255, 255, 255);

// Turns Euler angles into the quaternion the base constructor takes. The angles must be radians,
// which is why clone converts its degrees before it constructs the copy.
core::quaternion fromEuler(const core::vector3df& radians)
{
    core::quaternion q(radians);
    return q;
}

// The box through m as an axis-aligned box: per output axis the translation plus, per input
// axis, the smaller and larger of the two products.
core::aabbox3df transformedBox(const core::CMatrix4<f32>& m, const core::aabbox3df& box)
{
    // Indexing the edges by axis lets the loops below pair input axis k with matrix element 4 * k
    // + i. Elements 12 to 14 hold the translation; 3, 7, 11 and 15 are not read, so the result is
    // right only for matrices without a projective part.
    const f32 lo[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const f32 hi[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    f32 outLo[3], outHi[3];
    for (int i = 0; i < 3; ++i) {
        outLo[i] = outHi[i] = m[12 + i];
        for (int k = 0; k < 3; ++k) {
            // A negative element swaps which edge gives the smaller product, hence the min and
            // max. With element -3, edges -1 and 2 and translation 10, the products are 3 and -6,
            // so this axis alone spans 4 to 13.
            const f32 a = m[4 * k + i] * lo[k];
            const f32 b = m[4 * k + i] * hi[k];
            outLo[i] += std::min(a, b);
            outHi[i] += std::max(a, b);
        }
    }
    return core::aabbox3df(outLo[0], outLo[1], outLo[2], outHi[0], outHi[1], outHi[2]);
}

} // namespace

// A new node has no emitter, whatever the first argument says, so it produces nothing until
// setEmitter or deserializeAttributes supplies one.
CParticleSystemSceneNode::CParticleSystemSceneNode(bool, s32 id, const core::vector3df& position,
                                                   const core::vector3df& rotation,
                                                   const core::vector3df& scale)
    : IParticleSystemSceneNode(id, position, fromEuler(rotation), scale)
{
}

// Gives back the references taken by setEmitter, addAffector or deserializeAttributes. Objects
// that others still hold, such as affectors shared with a clone, live on.
CParticleSystemSceneNode::~CParticleSystemSceneNode()
{
    if (Emitter)
        Emitter->drop();
    Emitter = nullptr;
    removeAllAffectors();
}

void CParticleSystemSceneNode::setEmitter(IParticleEmitter* emitter)
{
    // Setting the current emitter again changes no reference count.
    if (emitter == Emitter)
        return;
    // The new emitter is grabbed before the old one is dropped, so it survives even if the old one
    // held the last other reference to it. The caller keeps its own reference and must still drop
    // it, as clone does.
    if (emitter)
        emitter->grab();
    if (Emitter)
        Emitter->drop();
    Emitter = emitter;
}

void CParticleSystemSceneNode::addAffector(IParticleAffector* affector)
{
    if (!affector)
        return;
    // There is no check for duplicates: an affector added twice takes two references, acts twice
    // per update and is dropped twice by removeAllAffectors. List order is also the order in which
    // affectors act and are written out.
    affector->grab();
    Affectors.push_back(affector);
}

void CParticleSystemSceneNode::removeAllAffectors()
{
    for (IParticleAffector* a : Affectors)
        a->drop();
    Affectors.clear();
}

// Create operations ---------------------------------------------------------------------------

IParticleAnimatedMeshSceneNodeEmitter* CParticleSystemSceneNode::createAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3df& direction,
    f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minPerSecond,
    u32 maxPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
    u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees)
{
    // Like the other create methods, this only constructs: nothing is attached to the node and no
    // node state is read. A caller passes the result to setEmitter or addAffector and then drops
    // its own reference.
    return new CParticleAnimatedMeshSceneNodeEmitter(
        node, useNormalDirection, direction, normalDirectionModifier, mbNumber, everyMeshVertex,
        minPerSecond, maxPerSecond, minStartColor, maxStartColor, minLifeTime, maxLifeTime,
        maxAngleDegrees);
}

IParticleBoxEmitter* CParticleSystemSceneNode::createBoxEmitter(
    const core::aabbox3df& box, const core::vector3df& direction, u32 minPerSecond,
    u32 maxPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
    u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees)
{
    // Positions that an emitter hands out count as node space, since emit puts them through the
    // node's transform when particles are global.
    return new CParticleBoxEmitter(box, direction, minPerSecond, maxPerSecond, minStartColor,
                                   maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

IParticleCylinderEmitter* CParticleSystemSceneNode::createCylinderEmitter(
    const core::vector3df& center, f32 radius, const core::vector3df& normal, f32 length,
    bool outlineOnly, const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime,
    u32 maxLifeTime, s32 maxAngleDegrees)
{
    return new CParticleCylinderEmitter(center, radius, normal, length, outlineOnly, direction,
                                        minPerSecond, maxPerSecond, minStartColor, maxStartColor,
                                        minLifeTime, maxLifeTime, maxAngleDegrees);
}

IParticleMeshEmitter* CParticleSystemSceneNode::createMeshEmitter(
    const intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
    const core::vector3df& direction, f32 normalDirectionModifier, s32 mbNumber,
    bool everyMeshVertex, u32 minPerSecond, u32 maxPerSecond, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees)
{
    return new CParticleMeshEmitter(mesh, useNormalDirection, direction, normalDirectionModifier,
                                    mbNumber, everyMeshVertex, minPerSecond, maxPerSecond,
                                    minStartColor, maxStartColor, minLifeTime, maxLifeTime,
                                    maxAngleDegrees);
}

IParticleEmitter* CParticleSystemSceneNode::createPointEmitter(
    const core::vector3df& direction, u32 minPerSecond, u32 maxPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime,
    u32 maxLifeTime, s32 maxAngleDegrees)
{
    // A maxPerSecond of 0 pauses emission, because doParticleSystem then skips the emitter
    // altogether.
    return new CParticlePointEmitter(direction, minPerSecond, maxPerSecond, minStartColor,
                                     maxStartColor, minLifeTime, maxLifeTime, maxAngleDegrees);
}

IParticleRingEmitter* CParticleSystemSceneNode::createRingEmitter(
    const core::vector3df& center, f32 radius, f32 ringThickness, const core::vector3df& direction,
    u32 minPerSecond, u32 maxPerSecond, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees)
{
    return new CParticleRingEmitter(center, radius, ringThickness, direction, minPerSecond,
                                    maxPerSecond, minStartColor, maxStartColor, minLifeTime,
                                    maxLifeTime, maxAngleDegrees);
}

IParticleSphereEmitter* CParticleSystemSceneNode::createSphereEmitter(
    const core::vector3df& center, f32 radius, const core::vector3df& direction, u32 minPerSecond,
    u32 maxPerSecond, const video::SColor& minStartColor, const video::SColor& maxStartColor,
    u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees)
{
    return new CParticleSphereEmitter(center, radius, direction, minPerSecond, maxPerSecond,
                                      minStartColor, maxStartColor, minLifeTime, maxLifeTime,
                                      maxAngleDegrees);
}

IParticleAffector* CParticleSystemSceneNode::createAttractionAffector(
    const core::vector3df& point, f32 speed, bool attract, bool affectX, bool affectY, bool affectZ)
{
    // An affector gets only the time and the records, not the node's transform. The positions it
    // sees are world space when particles are global and node space otherwise, so a point given
    // here has to suit that mode.
    return new CParticleAttractionAffector(point, speed, attract, affectX, affectY, affectZ);
}

IParticleAffector* CParticleSystemSceneNode::createFadeOutParticleAffector(
    const video::SColor& targetColor, u32 fadeOutTime)
{
    return new CParticleFadeOutAffector(targetColor, fadeOutTime);
}

IParticleAffector* CParticleSystemSceneNode::createGravityAffector(const core::vector3df& gravity,
                                                                   u32 timeForceLost)
{
    return new CParticleGravityAffector(gravity, timeForceLost);
}

IParticleAffector* CParticleSystemSceneNode::createRotationAffector(
    const core::vector3df& speed, const core::vector3df& pivotPoint)
{
    return new CParticleRotationAffector(speed, pivotPoint);
}

IParticleAffector* CParticleSystemSceneNode::createSizeAffector(f32 targetSize, f32 variation,
                                                                u32 growForTime, u32 fadeForTime)
{
    return new CParticleSizeAffector(targetSize, variation, growForTime, fadeForTime);
}

IParticleAffector* CParticleSystemSceneNode::createSpinAffector(u32 spinTime, f32 variation)
{
    return new CParticleSpinAffector(spinTime, variation);
}

// Frame ---------------------------------------------------------------------------------------

bool CParticleSystemSceneNode::onRegisterSceneNode()
{
    // An empty node is left out of the drawing queue, as is one without a scene manager. The
    // result is true in either case.
    if (!Particles.empty() && SceneManager)
        SceneManager->registerNodeForRendering(this, Material, reinterpret_cast<void*>(1),
                                               ESNRP_AUTOMATIC, nullptr, 2147483647);
    return true;
}

void CParticleSystemSceneNode::onAnimate(u32 timeMs)
{
    // timeMs goes only to the base class. The particles run on the engine timer instead, so
    // LastEmitTime, start times and end times share one clock, and a stopped timer freezes them.
    ISceneNode::onAnimate(timeMs);
    if (!os::Timer::isStopped())
        doParticleSystem(os::Timer::getTime());
}

void CParticleSystemSceneNode::emit(u32 now, u32 dt)
{
    SParticle* records = nullptr;
    // Emitter must not be null here; doParticleSystem checks it before the call.
    const s32 n = Emitter->emitt(now, dt, records);
    if (n <= 0 || !records)
        return;
    const std::size_t j = Particles.size();
    // Records beyond the limit are lost, not kept for a later update. With 16240 living and 25 new
    // ones, room is 10, so the first 10 are added and 15 are discarded. The comparison keeps the
    // unsigned subtraction from wrapping.
    const std::size_t room = MaxParticles > j ? MaxParticles - j : 0;
    const std::size_t added = std::min<std::size_t>(std::size_t(n), room);
    const core::CMatrix4<f32>& m = AbsoluteTransformation;
    for (std::size_t i = 0; i < added; ++i) {
        // Works on a copy, so the emitter's own array is not changed by the transform.
        SParticle p = records[i];
        // The start vector is turned by the node in both modes, while the position is transformed
        // only for global particles. Local ones stay in node space.
        m.rotateVect(p.startVector);
        if (ParticlesAreGlobal)
            m.transformVect(p.pos);
        Particles.push_back(p);
    }
}

void CParticleSystemSceneNode::doParticleSystem(u32 now)
{
    // Zero marks a node that has not been updated yet. The first call only notes the time, because
    // there is no earlier moment to measure an interval from and a huge dt would result.
    if (LastEmitTime == 0) {
        LastEmitTime = now;
        return;
    }
    // Unsigned subtraction stays right when the clock wraps: from 4294967290 to 6 gives 12.
    const u32 dt = now - LastEmitTime;
    // Updated even when nothing is emitted, so time spent hidden or without an emitter is not made
    // up for by a burst later.
    LastEmitTime = now;
    // Hiding the node stops only new records; those already living are still moved and expire.
    if (Emitter && isVisible() && Emitter->getMaxParticlesPerSecond() != 0)
        emit(now, dt);
    // Without records the affectors are not called and Box keeps its last value.
    if (Particles.empty())
        return;
    // Affectors run after emission and before movement, so new records are affected at once and a
    // changed velocity counts in this same update.
    for (IParticleAffector* a : Affectors)
        a->affect(now, Particles.data(), u32(Particles.size()));

    const core::CMatrix4<f32>& m = AbsoluteTransformation;
    // The box grows from the node's own position, in the space the records use. It therefore
    // contains that point even when the last record expires in the loop below.
    const core::vector3df origin = ParticlesAreGlobal ? m.getTranslation() : core::vector3df(0, 0, 0);
    Box = core::aabbox3df(origin, origin);
    std::size_t i = 0;
    while (i < Particles.size()) {
        SParticle& p = Particles[i];
        // A record still lives at its end time: with endTime 5000 it is kept at 5000 and removed
        // at 5001.
        if (now > p.endTime) {
            // The next record slides into slot i, so i must not advance, and p must not be used
            // after the erase.
            Particles.erase(Particles.begin() + std::ptrdiff_t(i));
            continue;
        }
        // With dt 16 and a vector of (0, 0.03, 0), the record rises by 0.48. New records move by
        // the full dt too.
        p.pos += p.vector * f32(dt);
        Box.addInternalPoint(p.pos);
        ++i;
    }
    // Positions are centres, so the box is widened by half the longer side on each axis; the
    // default size of 5 by 5 adds 2.5.
    const f32 half = std::max(ParticleSize.Width, ParticleSize.Height) * 0.5f;
    Box.MinEdge -= core::vector3df(half, half, half);
    Box.MaxEdge += core::vector3df(half, half, half);
    // Global records are in world space, while the box is kept in node space, so it goes back
    // through the inverse transform.
    if (ParticlesAreGlobal) {
        core::CMatrix4<f32> inverse(core::CMatrix4<f32>::EM4CONST_NOTHING);
        if (!m.getInverse(inverse))
            inverse = core::CMatrix4<f32>(core::CMatrix4<f32>::EM4CONST_NOTHING);
        Box = transformedBox(inverse, Box);
    }
}

// Attributes ----------------------------------------------------------------------------------

void CParticleSystemSceneNode::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    out->addBool("GlobalParticles", ParticlesAreGlobal, false);
    out->addFloat("ParticleWidth", ParticleSize.Width, false);
    out->addFloat("ParticleHeight", ParticleSize.Height, false);
    // EPET_COUNT, one past the last real kind, is written when there is no emitter.
    out->addEnum("Emitter", Emitter ? s32(Emitter->getType()) : s32(EPET_COUNT),
                 ParticleEmitterTypeNames, false);
    if (Emitter)
        Emitter->serializeAttributes(out, options);
    for (IParticleAffector* a : Affectors) {
        // Each type entry comes directly before that affector's own attributes. The reader depends
        // on this order, because several entries share one name and can only be told apart by
        // index.
        out->addEnum("Affector", s32(a->getType()), ParticleAffectorTypeNames, false);
        a->serializeAttributes(out, nullptr);
    }
    if (options && (options->Flags & 2))
        out->addEnum("Affector", s32(EPAT_NONE), ParticleAffectorTypeNames, false);
}

void CParticleSystemSceneNode::deserializeAttributes(io::IAttributes* in,
                                                     io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    ParticlesAreGlobal = in->getBool("GlobalParticles");
    ParticleSize.Width = in->getFloat("ParticleWidth");
    ParticleSize.Height = in->getFloat("ParticleHeight");
    // Without an emitter entry, the present emitter and affectors stay, though the settings above
    // have already been replaced.
    if (in->findAttribute("Emitter") == -1)
        return;
    // Releases the old emitter first, since the plain assignment below neither grabs nor drops.
    setEmitter(nullptr);
    const s32 kind = in->getEnum("Emitter", ParticleEmitterTypeNames);
    IParticleEmitter* made = nullptr;
    if (kind == EPET_POINT)
        made = createPointEmitter(core::vector3df(0, 0.03f, 0), 5, 10, OpaqueBlack, OpaqueWhite,
                                  2000, 4000, 0);
    else if (kind == EPET_BOX)
        made = createBoxEmitter(core::aabbox3df(-10, 0, -10, 5, 30, 10),
                                core::vector3df(0, 0.03f, 0), 5, 10, OpaqueBlack, OpaqueWhite,
                                2000, 4000, 0);
    Emitter = made; // the creation reference
    s32 index = Emitter ? Emitter->deserializeAttributes(0, in, nullptr) + 1 : 1;
    removeAllAffectors();
    // A negative index ends the loop before the unsigned cast, and so does the first attribute
    // with another name.
    while (index >= 0 && u32(index) < in->getAttributeCount()) {
        const char* name = in->getAttributeName(index);
        if (!name || std::strcmp(name, "Affector") != 0)
            break;
        const s32 type = in->getEnum(index, ParticleAffectorTypeNames);
        // Moves past the type entry, so the affector starts reading at its own attributes and a
        // type that makes no affector cannot stall the loop.
        ++index;
        IParticleAffector* a = nullptr;
        switch (type) {
        case EPAT_FADE_OUT: a = createFadeOutParticleAffector(video::SColor(0, 0, 0, 0), 1000); break;
        case EPAT_GRAVITY: a = createGravityAffector(core::vector3df(0, -0.03f, 0), 1000); break;
        case EPAT_SCALE: a = createSizeAffector(1.0f, 0.0f, 1000, 0); break;
        case EPAT_SPIN: a = createSpinAffector(1000, 0.0f); break;
        default: break;
        }
        if (!a)
            continue;
        index = a->deserializeAttributes(index, in, options);
        addAffector(a);
        // addAffector took its own reference, so dropping the creation reference leaves the list
        // as the holder.
        a->drop();
    }
}

// Clone ---------------------------------------------------------------------------------------

IParticleEmitter* CParticleSystemSceneNode::rebuildEmitter(IParticleEmitter* e)
{
    // The direction and colours are references into e, so e must stay alive until the new emitter
    // is built.
    const core::vector3df& d = e->getDirection();
    const u32 lo = e->getMinParticlesPerSecond(), hi = e->getMaxParticlesPerSecond();
    const video::SColor& c0 = e->getMinStartColor();
    const video::SColor& c1 = e->getMaxStartColor();
    const u32 l0 = e->getMinLifeTime(), l1 = e->getMaxLifeTime();
    const s32 angle = e->getMaxAngleDegrees();
    switch (e->getType()) {
    case EPET_POINT:
        return createPointEmitter(d, lo, hi, c0, c1, l0, l1, angle);
    case EPET_ANIMATED_MESH: {
        auto* m = static_cast<IParticleAnimatedMeshSceneNodeEmitter*>(e);
        // The animated node is cloned, not shared, so the rebuilt emitter gets a node of its own.
        // The mesh kind below passes on the same mesh instead.
        IAnimatedMeshSceneNode* node = m->getAnimatedMeshSceneNode();
        ISceneNode* copy = node ? node->clone() : nullptr;
        auto* made = new CParticleAnimatedMeshSceneNodeEmitter(
            nullptr, m->getUseNormalDirection(), d, m->getNormalDirectionModifier(),
            m->getMBNumber(), m->getEveryMeshVertex(), lo, hi, c0, c1, l0, l1, angle);
        // The copy's only reference goes to the new emitter, which releases it with itself.
        made->adoptAnimatedMeshSceneNode(static_cast<IAnimatedMeshSceneNode*>(copy));
        return made;
    }
    case EPET_BOX:
        return createBoxEmitter(static_cast<IParticleBoxEmitter*>(e)->getBox(), d, lo, hi, c0, c1,
                                l0, l1, angle);
    case EPET_CYLINDER: {
        auto* c = static_cast<IParticleCylinderEmitter*>(e);
        return createCylinderEmitter(c->getCenter(), c->getRadius(), c->getNormal(),
                                     c->getLength(), c->getOutlineOnly(), d, lo, hi, c0, c1, l0,
                                     l1, angle);
    }
    case EPET_MESH: {
        auto* m = static_cast<IParticleMeshEmitter*>(e);
        return createMeshEmitter(m->getMesh(), m->getUseNormalDirection(), d,
                                 m->getNormalDirectionModifier(), m->getMBNumber(),
                                 m->getEveryMeshVertex(), lo, hi, c0, c1, l0, l1, angle);
    }
    case EPET_RING: {
        auto* r = static_cast<IParticleRingEmitter*>(e);
        return createRingEmitter(r->getCenter(), r->getRadius(), r->getRingThickness(), d, lo, hi,
                                 c0, c1, l0, l1, angle);
    }
    case EPET_SPHERE: {
        auto* s = static_cast<IParticleSphereEmitter*>(e);
        return createSphereEmitter(s->getCenter(), s->getRadius(), d, lo, hi, c0, c1, l0, l1,
                                   angle);
    }
    default:
        // clone takes null to mean that the copy stays without an emitter.
        return nullptr;
    }
}

ISceneNode* CParticleSystemSceneNode::clone()
{
    core::vector3df degrees;
    // The constructor expects radians, so the degrees are converted back on the way in.
    Rotation.toEulerDegree(degrees);
    CParticleSystemSceneNode* copy =
        new CParticleSystemSceneNode(false, ID, Position, degrees * core::DEGTORAD, Scale);
    copy->cloneMembers(this);
    if (Material)
        copy->Material = Material->clone(nullptr);
    // The copy takes its own reference to each affector but shares the object, so a later change
    // to an affector's settings shows in both nodes.
    for (IParticleAffector* a : Affectors)
        copy->addAffector(a);
    copy->ParticleSize = ParticleSize;
    // With a non-zero time the copy skips the first-call wait, and its first update covers the
    // time since this node last ran.
    copy->LastEmitTime = LastEmitTime;
    copy->ParticlesAreGlobal = ParticlesAreGlobal;
    // A node without an emitter clones into one without an emitter.
    if (Emitter)
        if (IParticleEmitter* made = rebuildEmitter(Emitter)) {
            // setEmitter adds a second reference; the drop after it leaves the copy as the only
            // holder.
            copy->setEmitter(made);
            made->drop();
        }
    return copy;
}

} // namespace scene
} // namespace vantry
