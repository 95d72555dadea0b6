/*
 * Runs one particle system as a scene node. Each onAnimate advances the start delay, running time
 * or restart wait, lets the emitter add particles, applies the affectors, erases expired
 * particles, moves the others and rebuilds the bounding box; onRegisterSceneNode queues the node
 * for drawing while particles exist. Init makes the default material and the buffers and needs a
 * scene manager with a driver, so the node is attached first; Deserialize then reads settings,
 * emitter, affectors, material and texture. The node holds a counted reference on its emitter and
 * on each affector.
 */
#include "game/render/CFpsParticleSystemSceneNode.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/CMemoryStream.h"
#include "game/render/GameNodeTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace vantry;

// Static, so it freezes every particle system at once, where m_paused freezes a single node.
bool CFpsParticleSystemSceneNode::m_bInterrupt = false;

namespace {

// A string of the record: a 32-bit length checked against what the stream still holds.
bool readLongString(CMemoryStream& s, std::string& out)
{
    const s32 length = s.ReadInt();
    // Taken after ReadInt, so the four length bytes are already off the remainder. With 10 bytes
    // left, a length of 10 passes and 11 fails.
    const s64 left = s64(s.m_size) - s64(s.m_position);
    if (s.HasError() || length < 0 || length > left) {
        // Flagging the stream as well as returning false stops callers that look only at HasError.
        s.SetError();
        return false;
    }
    out.assign(reinterpret_cast<const char*>(s.ReadData(length)), size_t(length));
    return !s.HasError();
}

// Names from data are looked up only inside the data folder and the archives.
bool isDataName(const std::string& name)
{
    return vantry::io::archive::isConfinedRelativePath(name.c_str());
}

// The reference the node holds on an emitter or affector made for it.
template <class T>
void release(T*& p)
{
    // Takes the pointer by reference and nulls it, so a second release of the same member does
    // nothing.
    if (p)
        p->drop();
    p = nullptr;
}

} // namespace

CFpsParticleSystemSceneNode::CFpsParticleSystemSceneNode(bool createDefaultEmitter, s32 id,
                                                         const core::vector3df& position,
                                                         const core::vector3df& rotationRadians,
                                                         const core::vector3df& scale)
    : IFpsParticleSystemSceneNode(id, position, core::quaternion(rotationRadians), scale)
{
    // Passing false leaves m_emitter null until setEmitter or Deserialize supplies one; clone
    // relies on this to install its own copy.
    if (createDefaultEmitter) {
        IFpsParticleEmitter* emitter = CFpsParticleBoxEmitter::createDefault();
        setEmitter(emitter);
        // setEmitter took its own reference, so dropping the creation reference leaves the node as
        // the sole holder.
        emitter->drop();
    }
    SetRandomLifeTime();
}

CFpsParticleSystemSceneNode::~CFpsParticleSystemSceneNode()
{
    release(m_emitter);
    removeAllAffectors();
}

scene::E_SCENE_NODE_TYPE CFpsParticleSystemSceneNode::getType() const
{
    return gamenode::typeOf(gamenode::PARTICLE_SYSTEM);
}

// Parts ----------------------------------------------------------------------------------------

void CFpsParticleSystemSceneNode::setEmitter(IFpsParticleEmitter* emitter)
{
    // Null is ignored, so this call cannot be used to remove the current emitter.
    if (!emitter)
        return;
    // Grabbed before the old one is released: if the same emitter is set again, releasing first
    // could destroy it.
    emitter->grab();
    release(m_emitter);
    m_emitter = emitter;
    // Rates and lives come from data: never more particles than the node can draw.
    m_particles.setAllocated(std::min(emitter->getMaxParticles(), MaxQuads));
}

void CFpsParticleSystemSceneNode::addAffector(IFpsParticleAffector* affector)
{
    if (!affector)
        return;
    affector->grab();
    // The order of this list is the order in which doParticleSystem applies the affectors. Adding
    // one twice stores it twice, with a reference for each entry.
    m_affectors.push_back(affector);
}

void CFpsParticleSystemSceneNode::removeAffector(IFpsParticleAffector* affector)
{
    // Finds the first match only, so an affector added twice needs two removals.
    auto it = std::find(m_affectors.begin(), m_affectors.end(), affector);
    if (it == m_affectors.end())
        return;
    (*it)->drop();
    // Erasing invalidates the iterator, so the drop through it has to come first.
    m_affectors.erase(it);
}

void CFpsParticleSystemSceneNode::removeAllAffectors()
{
    for (IFpsParticleAffector* a : m_affectors)
        a->drop();
    m_affectors.clear();
}

void CFpsParticleSystemSceneNode::Init()
{
    // Without a driver the node keeps no material and no buffers from this call.
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver)
        return;
    // A default that readMaterial may replace; it stays in use when the named material cannot be
    // found.
    m_material = driver->getMaterialRendererManager()->createMaterialInstance(
        video::EMT_UNLIT_TEXTURED_BLEND);
    m_vertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_DYNAMIC, 0, nullptr, true);
    m_indexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_DYNAMIC, 0, nullptr, true);
    m_vertexStreams = video::CVertexStreams::allocate(video::EVAM_TEXCOORD0 | video::EVAM_COLOR0);
    struct SStream
    {
        video::E_VERTEX_ATTRIBUTE attribute;
        u32 offset;
        video::E_VERTEX_ATTRIBUTE_VALUE_TYPE type;
        u16 count;
    };
    // One interleaved vertex: three floats of position fill bytes 0 to 11, four colour bytes 12 to
    // 15 and two texture floats 16 to 23, which makes the stride of 24 set below. Changing an
    // element means moving the later offsets and the stride with it.
    const SStream streams[] = {{video::EVA_POSITION, 0, video::EVAVT_FLOAT, 3},
                               {video::EVA_COLOR0, 12, video::EVAVT_UBYTE, 4},
                               {video::EVA_TEXCOORD0, 16, video::EVAVT_FLOAT, 2}};
    for (const SStream& d : streams) {
        video::SVertexStream* s = m_vertexStreams->getStream(d.attribute);
        s->Buffer = m_vertexBuffer;
        s->Offset = d.offset;
        s->ValueType = u16(d.type);
        s->Count = d.count;
        s->Stride = 24;
        m_vertexStreams->updateHomogeneityInternal(false);
    }
    m_vertexStreams->setVertexCount(0);
    reallocateBuffers(true, false);
}

// Life -----------------------------------------------------------------------------------------

namespace {

// min + (r mod (max - min)) with the signed remainder; min when they are equal.
u32 randomTime(s32 min, s32 max)
{
    // Equal limits must return here, since the remainder below would divide by zero. Two limits of
    // -1 give 4294967295, a life the system time cannot exceed.
    if (min == max)
        return u32(min);
    // With limits 1000 and 3000 and a random value of 4500 the result is 1000 + 4500 % 2000 =
    // 1500. The 64-bit arithmetic keeps the difference of the limits from overflowing.
    return u32(s64(min) + s64(fpsparticle::Random()) % (s64(max) - s64(min)));
}

} // namespace

void CFpsParticleSystemSceneNode::SetRandomLifeTime()
{
    // Clearing this makes a positive start delay run again, so an automatic restart waits for the
    // restart time and then for the delay.
    m_delayElapsed = 0;
    m_sysTime = 0;
    m_restartElapsed = 0;
    // Drawn from the limits as they stand now, so code that changes the limits calls this
    // afterwards, as Deserialize and clone do.
    m_sysLifeTime = randomTime(m_sysMinLifeTime, m_sysMaxLifeTime);
    m_restartTime = randomTime(m_restartTimeMin, m_restartTimeMax);
}

void CFpsParticleSystemSceneNode::Restart(bool clearParticles)
{
    // The automatic restart passes false, which lets particles still alive finish their lives.
    if (clearParticles)
        m_particles.clear();
    if (m_emitter)
        m_emitter->Reset();
    // Zero marks that there is no previous frame: the next doParticleSystem takes a step of 0
    // instead of the time since the last one, and a negative start delay gives its head start
    // again.
    m_lastTime = 0;
    m_paused = false;
    SetRandomLifeTime();
}

bool CFpsParticleSystemSceneNode::IsEnded() const
{
    // One living particle or an enabled automatic restart keeps this false. A single restart limit
    // of -1 is enough to disable restarting.
    return m_particles.size() == 0 && m_sysTime > m_sysLifeTime &&
           (m_restartTimeMin == -1 || m_restartTimeMax == -1);
}

// Frame ----------------------------------------------------------------------------------------

bool CFpsParticleSystemSceneNode::onRegisterSceneNode()
{
    // An empty or hidden system returns before the base class call as well, not just before its
    // own registration.
    if (!isVisible() || m_particles.size() == 0 || !SceneManager)
        return false;
    SceneManager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1),
                                           scene::ESNRP_AUTOMATIC, nullptr, scene::ESNRP_NODE_LAYER);
    return ISceneNode::onRegisterSceneNode();
}

void CFpsParticleSystemSceneNode::onAnimate(u32 timeMs)
{
    // A hidden node does not update m_lastTime, so its first visible frame receives the whole
    // hidden span as one step.
    if (!isVisible())
        return;
    ISceneNode::onAnimate(timeMs);
    doParticleSystem(timeMs);
}

void CFpsParticleSystemSceneNode::doParticleSystem(u32 now)
{
    // Unsigned subtraction stays right when the millisecond clock wraps: from 4294967290 to 10
    // gives 16.
    const u32 dt = m_lastTime == 0 ? 0 : now - m_lastTime;
    // Stored before the pause test, so paused time does not pile up into one large step on
    // resuming.
    m_lastTime = now;

    if (m_paused || m_bInterrupt) {
        // Frozen: every particle keeps its remaining life.
        for (u32 i = 0; i < m_particles.size(); ++i) {
            // Start and end shift together, which also keeps the elapsed share of the life
            // unchanged. Returning below leaves the delay, running and restart counters where they
            // were.
            m_particles[i].startTime += dt;
            m_particles[i].endTime += dt;
        }
        return;
    }

    bool active = false, delaying = false;
    // The chain puts a frame in one phase: delay, running or waiting to restart. A negative delay
    // never enters this branch because the counter starts at 0. The frame that completes the delay
    // still does not emit; emission starts on the next.
    if (m_delayElapsed < m_startDelay) {
        delaying = true;
        // The delay comes from the file: the sum stops at it instead of overflowing.
        m_delayElapsed = s32(std::min<s64>(s64(m_delayElapsed) + s64(dt), s64(m_startDelay)));
    } else if (m_sysMinLifeTime == -1 || m_sysMaxLifeTime == -1 || m_sysTime <= m_sysLifeTime) {
        // Reached while the drawn life has not passed, or without end when either life limit is
        // -1.
        active = true;
    } else if (m_restartTimeMin != -1 && m_restartTimeMax != -1) {
        // Counts only once the running time is over. With a restart time of 1000 and steps of 16,
        // the 62nd frame reaches 992 and the 63rd reaches 1008 and restarts. active stays false in
        // that frame, so nothing is emitted until a later one.
        m_restartElapsed += dt;
        if (m_restartElapsed > m_restartTime)
            Restart(false);
    }
    const bool emitting = active && !delaying;

    const core::CMatrix4<f32>& world = getAbsoluteTransformation();
    if (emitting && m_emitter && isVisible()) {
        // A negative delay starts the system as if that long had passed.
        const u32 step = (dt == 0 && m_startDelay < 0) ? u32(-s64(m_startDelay)) : dt;
        // Remembers where the new particles begin. Older ones were transformed when they were
        // born, and transforming them again would displace them.
        const u32 first = m_particles.size();
        video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
        const video::E_ORIENTATION orientation =
            (!driver || driver->getRenderTargetCount() > 1) ? video::EOO_0 : driver->getOrientation();
        m_emitter->emitt(now, step, m_particles, orientation);
        for (u32 i = first; i < m_particles.size(); ++i) {
            SFpsParticle& p = m_particles[i];
            // The velocity is only rotated, so the node's translation does not leak into it. This
            // applies to local particles too.
            world.rotateVect(p.startVelocity);
            // Global particles are placed in the world once, at birth, so later movement of the
            // node leaves them behind.
            if (m_particlesAreGlobal)
                world.transformVect(p.position);
        }
    }
    // Saved before the affectors and the movement step, so the difference to the new position is
    // this frame's displacement.
    if (m_directionalRotation)
        for (u32 i = 0; i < m_particles.size(); ++i)
            m_particles[i].previousPosition = m_particles[i].position;
    // Affectors run before expired particles are erased, so they may receive some whose endTime
    // has already passed.
    for (IFpsParticleAffector* a : m_affectors)
        a->affect(now - dt, now, m_particles, m_particles.size());

    // The box starts at a point in the same space as the particles: the node's world position for
    // global ones, the local origin otherwise. Starting from world zero would stretch a global
    // system's box to the world origin.
    const core::vector3df origin = m_particlesAreGlobal ? getAbsolutePosition() : core::vector3df(0, 0, 0);
    m_boundingBox.reset(origin);
    // No increment in the loop header: erasing puts another particle at index i, and stepping on
    // would skip it.
    for (u32 i = 0; i < m_particles.size();) {
        SFpsParticle& p = m_particles[i];
        // A particle whose endTime equals now lives through this frame.
        if (now > p.endTime) {
            m_particles.erase(i);
            continue;
        }
        // Velocity is in units per millisecond: 0.01 over a 16 ms step moves a particle by 0.16.
        p.position += p.velocity * f32(dt);
        m_boundingBox.addInternalPoint(p.position);
        ++i;
    }
    setFlag(EF_BOX_OUT_OF_DATE, true);
    // The box of global particles was gathered in world space and is brought back to the node's
    // space here. A matrix without an inverse, such as one with zero scale, leaves it as gathered.
    if (m_particlesAreGlobal) {
        core::CMatrix4<f32> inverse;
        if (world.getInverse(inverse))
            inverse.transformBoxEx(m_boundingBox);
    }
    // Only emitting frames count towards the system's life; delays, pauses and restart waits do
    // not.
    if (emitting)
        m_sysTime += dt;
}

// Record ---------------------------------------------------------------------------------------

bool CFpsParticleSystemSceneNode::Deserialize(CMemoryStream& s)
{
    std::string name;
    if (!readLongString(s, name))
        return false;
    setName(name.c_str());
    // Fields must be read in exactly this order, as each read moves the stream. A flag is set only
    // by the value 1; any other byte means false.
    m_particlesAreGlobal = s.ReadChar() == 1;
    m_directionalRotation = s.ReadChar() == 1;
    m_projectDirection = s.ReadChar() == 1;
    m_sysMinLifeTime = s.ReadInt();
    m_sysMaxLifeTime = s.ReadInt();
    m_restartTimeMin = s.ReadInt();
    m_restartTimeMax = s.ReadInt();
    m_startDelay = s.ReadInt();
    setRenderingLayer(s.ReadInt());
    // Separate declarators are evaluated left to right. Reading inside the constructor's argument
    // list would leave the order of the four reads unspecified.
    const f32 l = s.ReadFloat(), t = s.ReadFloat(), r = s.ReadFloat(), b = s.ReadFloat();
    m_uvMapping = core::rect<f32>(l, t, r, b);
    // Has to follow the four limits above, from which it draws the new times.
    SetRandomLifeTime();

    // The only emitter kind is the box (0). Its default values stand until the record is
    // read; the particle array keeps its capacity.
    const s32 emitterKind = s.ReadInt();
    release(m_emitter);
    m_emitter = CFpsParticleBoxEmitter::createDefault();
    // Tested only after the new emitter is in place, so a short record leaves the node with a
    // default emitter instead of a null one.
    if (s.HasError())
        return false;
    if (emitterKind != 0) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "PS '%.200s': unknown emitter kind %d", getName(),
                                  int(emitterKind));
        // An error on the stream, not only the return value, tells later readers that its position
        // is useless.
        s.SetError();
        return false;
    }
    m_emitter->Deserialize(s);

    // Clears affectors of an earlier record, so reading twice does not add them up. A failure
    // before this point keeps the old ones.
    removeAllAffectors();
    const s32 count = s.ReadInt();
    // A negative count runs no pass, and an oversized one ends when the stream reports an error.
    for (s32 i = 0; i < count && !s.HasError(); ++i) {
        const s32 kind = s.ReadInt();
        IFpsParticleAffector* affector = CreateFpsParticleAffector(kind, this);
        if (!affector) {
            // The record's length depends on the kind: nothing after it can be read.
            vantry::os::Printer::logf(vantry::ELL_WARNING, "PS '%.200s': unknown affector kind %d", getName(),
                                      int(kind));
            s.SetError();
            return false;
        }
        affector->Deserialize(s);
        // Added even if its record was cut short; the error flag then ends the loop and makes the
        // whole call return false.
        addAffector(affector);
        affector->drop();
    }
    std::string texture, material, model;
    if (!readLongString(s, texture) || !readLongString(s, material) || !readLongString(s, model))
        return false;
    SetMaterialBDAEPath(model);
    // Must come before readTexture, which stores the texture in the current material; the other
    // way round a new material would lack it. The result is ignored because a failure keeps the
    // previous material.
    readMaterial(material, model);
    readTexture(texture);
    return !s.HasError();
}

bool CFpsParticleSystemSceneNode::readMaterial(const std::string& materialName,
                                               const std::string& modelPath)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver)
        return false;
    video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
    if (!modelPath.empty()) {
        // A renderer of that name already made (by an earlier node or model file) is shared;
        // otherwise it is built from the effect of that name in the model file.
        const u16 last = m->getMaxID();
        // A getMaxID of 0xFFFF skips the search.
        for (u32 id = 0; last != 0xFFFF && id <= last; ++id) {
            const intrusive_ptr<video::CMaterialRenderer>& renderer = m->get(u16(id));
            // Both null tests must precede the comparison, since comparing a std::string with a
            // null pointer is undefined.
            if (renderer && renderer->getName() && materialName == renderer->getName()) {
                m_material = video::CMaterial::allocate(renderer, nullptr, 0);
                return true;
            }
        }
        // Checked only before a file would be opened; a match among the existing renderers has
        // already returned.
        if (!isDataName(modelPath))
            return false;
        const collada::CColladaDatabase database(modelPath.c_str());
        if (!database.isValid() || !database.getEffect(materialName.c_str()))
            return false;
        const intrusive_ptr<video::CMaterialRenderer> renderer =
            database.constructEffect(driver, materialName.c_str(), nullptr);
        if (!renderer)
            return false;
        m_material = video::CMaterial::allocate(renderer, nullptr, 0);
        return true;
    }
    // Without a model path the name must be that of a built-in type. Names are compared on
    // renderers, so the renderer of each type is requested until one matches.
    for (int type = 0; type < video::EMT_COUNT; ++type) {
        const u16 id = m->createMaterialRenderer(video::E_MATERIAL_TYPE(type));
        const intrusive_ptr<video::CMaterialRenderer>& renderer = m->get(id);
        if (renderer && renderer->getName() && materialName == renderer->getName()) {
            m_material = m->createMaterialInstance(video::E_MATERIAL_TYPE(type));
            return true;
        }
    }
    return false;
}

void CFpsParticleSystemSceneNode::readTexture(const std::string& textureName)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    intrusive_ptr<video::ITexture> texture;
    if (driver && isDataName(textureName))
        texture = driver->getTextureManager()->getTexture(textureName.c_str(), nullptr);
    // An empty name means that no texture was asked for, so it gives no warning.
    if (!texture && !textureName.empty())
        vantry::os::Printer::logf(vantry::ELL_WARNING, "PS '%.200s' cannot load texture '%.200s'!!!", getName(),
                                  textureName.c_str());
    if (texture)
        reallocateBuffers(false, true);
    const intrusive_ptr<video::CMaterial> material = getMaterial(0);
    if (material && material->getMaterialRenderer()) {
        const u16 id = material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
        // Reached after a failed load too, with a null texture.
        material->setParameter(id, 0, texture);
    }
}

void CFpsParticleSystemSceneNode::SetUVMapping(const core::rect<f32>& uv)
{
    m_uvMapping = uv;
    reallocateBuffers(false, true);
}

// Factories and clone -----------------------------------------------------------------------

CFpsParticleBoxEmitter* CFpsParticleSystemSceneNode::createBoxEmitter(
    const core::aabbox3df& box, const core::vector3df& direction, u32 speedVariation, u32 minPps,
    u32 maxPps, f32 width, f32 height, s32 sizeVariation, video::SColor minColour,
    video::SColor maxColour, u32 minLife, u32 maxLife, s32 angleXY, s32 angleYZ, s32 angleXZ,
    s32 rotMin, s32 rotMax) const
{
    // The caller owns the returned reference and drops it after setEmitter, which takes its own.
    // The affector factories below work the same way with addAffector.
    return new CFpsParticleBoxEmitter(box, direction, speedVariation, minPps, maxPps, width, height,
                                      sizeVariation, minColour, maxColour, minLife, maxLife,
                                      angleXY, angleYZ, angleXZ, rotMin, rotMax);
}

CFpsParticleAttractionAffector* CFpsParticleSystemSceneNode::createAttractionAffector(
    const core::vector3df& point, f32 speed, bool attract, bool x, bool y, bool z) const
{
    return new CFpsParticleAttractionAffector(point, speed, attract, x, y, z);
}

CFpsParticleFadeOutAffector* CFpsParticleSystemSceneNode::createFadeOutParticleAffector(
    video::SColor target, f32 start, f32 end) const
{
    return new CFpsParticleFadeOutAffector(target, start, end);
}

CFpsParticleGravityAffector* CFpsParticleSystemSceneNode::createGravityAffector(
    const core::vector3df& gravity, f32 start, f32 end) const
{
    return new CFpsParticleGravityAffector(gravity, start, end);
}

CFpsParticleRotationAffector* CFpsParticleSystemSceneNode::createRotationAffector(
    const core::vector3df& minSpeed, const core::vector3df& maxSpeed, const core::vector3df& pivot,
    f32 start, f32 end)
{
    // Unlike the other affectors, this one is given the node that makes it, so a copy has to come
    // from the factory of the node it will serve.
    return new CFpsParticleRotationAffector(this, minSpeed, maxSpeed, pivot, start, end);
}

CFpsParticleSizeAffector* CFpsParticleSystemSceneNode::createSizeAffector(f32 width, f32 height,
                                                                          u32 variation, f32 start,
                                                                          f32 end) const
{
    return new CFpsParticleSizeAffector(width, height, variation, start, end);
}

CFpsParticleSpinAffector* CFpsParticleSystemSceneNode::createSpinAffector(s32 minSpin, s32 maxSpin,
                                                                          f32 start, f32 end) const
{
    return new CFpsParticleSpinAffector(minSpin, maxSpin, start, end);
}

namespace {

// A copy of an affector made from its values (its per-call state starts afresh).
IFpsParticleAffector* copyAffector(CFpsParticleSystemSceneNode& node, const IFpsParticleAffector* a)
{
    // Each static_cast relies on getType naming the real class. A new affector kind needs its own
    // case here, or clone leaves it out.
    switch (a->getType()) {
    case IFpsParticleAffector::ATTRACTION: {
        auto* s = static_cast<const CFpsParticleAttractionAffector*>(a);
        return node.createAttractionAffector(s->getPoint(), s->getSpeed(), s->getAttract(),
                                             s->getAffectX(), s->getAffectY(), s->getAffectZ());
    }
    case IFpsParticleAffector::FADE_OUT: {
        auto* s = static_cast<const CFpsParticleFadeOutAffector*>(a);
        return node.createFadeOutParticleAffector(s->getTargetColor(), s->getStartTimePercent(),
                                                  s->getEndTimePercent());
    }
    case IFpsParticleAffector::GRAVITY: {
        auto* s = static_cast<const CFpsParticleGravityAffector*>(a);
        return node.createGravityAffector(s->getGravity(), s->getStartTimePercent(),
                                          s->getEndTimePercent());
    }
    case IFpsParticleAffector::ROTATION: {
        auto* s = static_cast<const CFpsParticleRotationAffector*>(a);
        return node.createRotationAffector(s->getMinSpeed(), s->getMaxSpeed(), s->getPivotPoint(),
                                           s->getStartTimePercent(), s->getEndTimePercent());
    }
    case IFpsParticleAffector::SIZE: {
        auto* s = static_cast<const CFpsParticleSizeAffector*>(a);
        return node.createSizeAffector(s->getTargetWidth(), s->getTargetHeight(),
                                       u32(s->getVariation()), s->getStartTimePercent(),
                                       s->getEndTimePercent());
    }
    case IFpsParticleAffector::SPIN: {
        auto* s = static_cast<const CFpsParticleSpinAffector*>(a);
        return node.createSpinAffector(s->getMinSpin(), s->getMaxSpin(), s->getStartTimePercent(),
                                       s->getEndTimePercent());
    }
    default:
        return nullptr;
    }
}

} // namespace

scene::ISceneNode* CFpsParticleSystemSceneNode::clone()
{
    core::vector3df euler;
    getRotation().toEulerDegree(euler);
    // toEulerDegree gives degrees while the constructor takes radians: 90 * 0.017453292 is about
    // 1.5708.
    CFpsParticleSystemSceneNode* copy = new CFpsParticleSystemSceneNode(
        false, getID(), getPosition(), euler * 0.017453292f, getScale());
    // Attached to the root before Init, which needs the scene manager. Without one the copy has no
    // buffers.
    if (SceneManager)
        SceneManager->getRootSceneNode()->addChild(copy);
    copy->Init();
    copy->setDirectionalRotation(m_directionalRotation);
    copy->setProjectDirection(m_projectDirection);
    copy->setSysMinLifeTime(m_sysMinLifeTime);
    copy->setSysMaxLifeTime(m_sysMaxLifeTime);
    copy->setRestartTimeMin(m_restartTimeMin);
    copy->setRestartTimeMax(m_restartTimeMax);
    copy->setStartDelay(m_startDelay);
    // Called after the limits are copied. The copy draws its own times and starts its counters at
    // zero instead of taking over this node's progress.
    copy->SetRandomLifeTime();
    copy->cloneMembers(this);
    if (SceneManager)
        copy->setSceneManager(SceneManager);
    // Cloned, not shared, so that the two nodes hold separate material instances.
    if (m_material)
        copy->setMaterial(m_material->clone(nullptr));
    copy->SetMaterialBDAEPath(m_materialBDAEPath);
    for (const IFpsParticleAffector* a : m_affectors)
        if (IFpsParticleAffector* c = copyAffector(*copy, a)) {
            copy->addAffector(c);
            c->drop();
        }
    // With a nonzero time the copy's next step is an ordinary frame step, not the zero of a first
    // frame, so a negative start delay gives it no head start.
    copy->m_lastTime = m_lastTime;
    copy->m_particlesAreGlobal = m_particlesAreGlobal;
    // A null emitter or one of another class fails the cast and leaves the copy without an
    // emitter, which doParticleSystem tolerates.
    if (const CFpsParticleBoxEmitter* e = dynamic_cast<const CFpsParticleBoxEmitter*>(m_emitter)) {
        CFpsParticleBoxEmitter* emitter = createBoxEmitter(
            e->getBox(), e->getDirection(), e->getSpeedVariation(), e->getMinParticlesPerSecond(),
            e->getMaxParticlesPerSecond(), f32(e->getParticleWidth()), f32(e->getParticleHeight()),
            e->getSizeVariation(), e->getMinStartColor(), e->getMaxStartColor(), e->getMinLifeTime(),
            e->getMaxLifeTime(), e->getMaxAngleDegreesXY(), e->getMaxAngleDegreesYZ(),
            e->getMaxAngleDegreesXZ(), e->getInitialRotMin(), e->getInitialRotMax());
        // Also sizes the copy's particle array, which its constructor did not do because it made
        // no default emitter.
        copy->setEmitter(emitter);
        emitter->drop();
    }
    // The creation reference is not dropped here but passes to the caller, apart from any
    // reference the root node holds.
    return copy;
}
