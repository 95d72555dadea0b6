/*
 * Turns the clock into a frame number between StartFrame and EndFrame and draws that frame's
 * buffers with the animated mesh's materials. onAnimate stores the result of frameAt in
 * CurrentFrame, and render truncates it to pick the mesh. All timing hangs on BeginTime, which
 * setCurrentFrame shifts so that elapsed time alone yields the wanted frame. onRegisterSceneNode
 * zeroes RenderCount, so render updates the shadow volumes only in the first pass after it.
 * Because the node holds its own reference on the shadow child, removeChild, removeAll and the
 * destructor go through releaseShadow.
 */
#include "engine/scene/CAnimatedMeshSceneNode.h"

#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/scene/IMeshCache.h"
#include "engine/scene/CShadowVolumeSceneNode.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/scene/MeshNodeDrawing.h"
#include "engine/video/IVideoDriver.h"

#include <cmath>
#include <string>

namespace vantry {
namespace scene {

namespace {

// Drivers that can draw stencil shadow volumes set this feature.
const video::E_VIDEO_DRIVER_FEATURE StencilShadowFeature = video::E_VIDEO_DRIVER_FEATURE(3);
const u32 DepthPassShadow = 0x10;
const u32 DepthFailShadow = 0x20;

// Whole milliseconds of a frame distance at a speed, cut toward zero; the quotient is taken
// in single precision. Callers reduce it modulo 2^32 like the engine clock; distances beyond
// any clock value saturate first, so a tiny speed never converts an out-of-range float.
s64 wholeMilliseconds(f32 frames, f32 speed)
{
    const f64 ms = std::trunc(f64(frames / speed));
    const f64 limit = 4611686018427387904.0; // 2^62
    // The negated comparison also catches infinity and NaN, for which the cast would be undefined.
    // The saturated 2^62 is a multiple of 2^32, so setCurrentFrame, which keeps the low 32 bits,
    // then shifts the clock by 0.
    if (!(ms < limit))
        return s64(limit);
    if (!(ms > -limit))
        return -s64(limit);
    return s64(ms);
}

const core::aabbox3df EmptyBox(core::vector3df(0, 0, 0));

} // namespace

CAnimatedMeshSceneNode::CAnimatedMeshSceneNode(const intrusive_ptr<IAnimatedMesh>& mesh, s32 id,
                                               const core::vector3df& position,
                                               const core::quaternion& rotation,
                                               const core::vector3df& scale)
    : IAnimatedMeshSceneNode(id, position, rotation, scale)
{
    // setMesh returns early on a null mesh and setFrameLoop leaves the clock alone for a mesh
    // without frames, so BeginTime needs its value here.
    BeginTime = os::Timer::getTime();
    setMesh(mesh);
}

CAnimatedMeshSceneNode::~CAnimatedMeshSceneNode()
{
    releaseShadow();
    setAnimationEndCallback(nullptr);
    Mesh.reset();
}

// Shadow is cleared first and the base removeChild is named explicitly, since the override would
// lead back here for the same child. The node's own reference keeps the shadow alive while it is
// unlinked, so drop() comes last.
void CAnimatedMeshSceneNode::releaseShadow()
{
    if (!Shadow)
        return;
    IShadowVolumeSceneNode* shadow = Shadow;
    Shadow = nullptr;
    ISceneNode::removeChild(shadow);
    shadow->drop();
}

bool CAnimatedMeshSceneNode::removeChild(ISceneNode* child)
{
    if (child && child == Shadow) {
        releaseShadow();
        return true;
    }
    return ISceneNode::removeChild(child);
}

void CAnimatedMeshSceneNode::removeAll()
{
    // Removing just the child links would leave Shadow set, and addShadowVolumeSceneNode would
    // then refuse a new one.
    releaseShadow();
    ISceneNode::removeAll();
}

void CAnimatedMeshSceneNode::setMesh(const intrusive_ptr<IAnimatedMesh>& mesh)
{
    if (!mesh)
        return;
    Mesh = mesh;
    // The frame count is one past the last frame; setFrameLoop clamps it, so 30 frames give the
    // loop 0 to 29. A loop chosen for the previous mesh is lost.
    setFrameLoop(0, s32(Mesh->getFrameCount()));
}

bool CAnimatedMeshSceneNode::setFrameLoop(s32 begin, s32 end)
{
    // A mesh without frames has no loop to play: frame 0, which draws nothing.
    const s32 max = Mesh ? s32(Mesh->getFrameCount()) - 1 : -1;
    if (max < 0) {
        StartFrame = EndFrame = 0;
        CurrentFrame = 0.0f;
        return true;
    }
    // Swapped bounds are put in order, then clamped: with 30 frames, (40, 10) becomes 10 to 29,
    // and (-8, -3) becomes the single frame 0.
    const s32 lo = begin < end ? begin : end;
    const s32 hi = begin < end ? end : begin;
    StartFrame = lo < 0 ? 0 : (lo > max ? max : lo);
    EndFrame = hi < StartFrame ? StartFrame : (hi > max ? max : hi);
    setCurrentFrame(f32(StartFrame));
    return true;
}

void CAnimatedMeshSceneNode::setAnimationSpeed(f32 framesPerSecond)
{
    Speed = framesPerSecond * 0.001f;
}

void CAnimatedMeshSceneNode::setCurrentFrame(f32 frame)
{
    const f32 start = f32(StartFrame), end = f32(EndFrame);
    CurrentFrame = frame < start ? start : (frame > end ? end : frame);
    // NaN fails both comparisons above and would pass through the clamp.
    if (std::isnan(frame))
        CurrentFrame = start;
    // At speed 0 (or a speed that is not a number) every frame shows the start frame: the
    // clock simply restarts now instead of dividing by the speed.
    const u32 now = os::Timer::getTime();
    if (Speed == 0.0f || std::isnan(Speed)) {
        BeginTime = now;
        return;
    }
    // In a loop from 0 to 29 at speed 0.025, frame 10 lies 400 ms from the start, so BeginTime
    // moves 400 ms into the past and frameAt arrives at frame 10 again. The cast to u32 wraps as
    // the clock does.
    BeginTime = now - u32(u64(wholeMilliseconds(CurrentFrame - start, Speed)));
}

void CAnimatedMeshSceneNode::setAnimationEndCallback(IAnimationEndCallBack* callback)
{
    // The new callback is grabbed before the old one is dropped, so setting the same one again
    // cannot destroy it in between.
    if (callback)
        callback->grab();
    if (EndCallback)
        EndCallback->drop();
    EndCallback = callback;
}

f32 CAnimatedMeshSceneNode::frameAt(u32 timeMs)
{
    const f32 s = f32(StartFrame), e = f32(EndFrame), v = Speed;
    // A single-frame loop, speed 0 or NaN shows the start frame and does not call the end
    // callback.
    if (StartFrame == EndFrame || v == 0.0f || std::isnan(v))
        return s;
    // Unsigned subtraction stays correct when the clock has wrapped past 2^32 once since
    // BeginTime.
    const u32 elapsed = timeMs - BeginTime;
    if (Looping) {
        // A loop shorter than one millisecond shows its start frame.
        const s64 length = wholeMilliseconds(e - s, v);
        const u64 L = u64(length < 0 ? -length : length);
        if (L == 0)
            return s;
        // The loop 0 to 29 at speed 0.025 lasts 1160 ms: at 1200 ms elapsed, r is 40 and the frame
        // is 1. At speed -0.025 the same r counts down from the end to 28.
        const f32 r = f32(u64(elapsed) % L);
        return v > 0.0f ? s + v * r : e + v * r;
    }
    // No time elapsed is no step, also at an infinite speed (a file's "FramesPerSecond" may
    // overflow), where the product would not be a number.
    const f32 d = f32(elapsed);
    const f32 step = elapsed == 0 ? 0.0f : v * d;
    if (v > 0.0f) {
        const f32 f = s + step;
        // Landing exactly on the end frame does not count as finished. Past it, the callback runs
        // at each onAnimate until something restarts the clock. If the callback sets another
        // frame, onAnimate still stores e, and the new BeginTime shows at the next call.
        if (f > e) {
            if (EndCallback)
                EndCallback->animationFinished(this);
            return e;
        }
        return f;
    }
    const f32 f = e + step;
    if (f < s) {
        if (EndCallback)
            EndCallback->animationFinished(this);
        return s;
    }
    return f;
}

void CAnimatedMeshSceneNode::onAnimate(u32 timeMs)
{
    CurrentFrame = frameAt(timeMs);
    ISceneNode::onAnimate(timeMs);
}

const core::aabbox3df& CAnimatedMeshSceneNode::getBoundingBox() const
{
    return Mesh ? Mesh->getBoundingBox() : EmptyBox;
}

u32 CAnimatedMeshSceneNode::getMaterialCount() const { return Mesh ? Mesh->getMeshBufferCount() : 0; }

intrusive_ptr<video::CMaterial> CAnimatedMeshSceneNode::getMaterial(unsigned int index) const
{
    if (!Mesh || index >= Mesh->getMeshBufferCount())
        return nullptr;
    return Mesh->getMaterial(index);
}

bool CAnimatedMeshSceneNode::onRegisterSceneNode()
{
    RenderCount = 0;
    if (!Mesh || !SceneManager)
        return true;
    registerMeshPasses(*SceneManager, this, *Mesh, (Flags & EF_SHADOW_CASTER) != 0);
    return true;
}

void CAnimatedMeshSceneNode::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!Mesh || !driver)
        return;
    ++RenderCount;
    const bool transparentPass = SceneManager->getSceneNodeRenderPass() == ESNRP_TRANSPARENT;
    // A frame for which the mesh yields nothing draws nothing.
    const intrusive_ptr<IMesh> frame =
        Mesh->getMesh(s32(std::trunc(getFrameNr())), 255, StartFrame, EndFrame);
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    if (Shadow && RenderCount == 1)
        Shadow->updateShadowVolumes();
    if (!frame)
        return;
    const u32 count = frame->getMeshBufferCount();
    for (u32 i = 0; i < count; ++i) {
        // Materials come from the animated mesh, under the same index as the frame's buffers. A
        // buffer whose material belongs to the other pass is skipped here.
        const intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
        if (blendsInPass(material) != transparentPass)
            continue;
        const intrusive_ptr<CMeshBuffer> buffer = frame->getMeshBuffer(i);
        // A buffer without a material has nothing to draw it with.
        if (!buffer || !material)
            continue;
        // Replaces the node's transform set above, so the vertices are taken as already being in
        // world space.
        if (RenderFromIdentity)
            driver->setTransform(video::ETS_WORLD, core::CMatrix4<f32>());
        drawWithMeshMaterial(*driver, *Mesh, i, material, *buffer);
    }
}

IShadowVolumeSceneNode*
CAnimatedMeshSceneNode::addShadowVolumeSceneNode(const intrusive_ptr<const IMesh>& mesh, s32 id,
                                                 bool zfail, f32 value)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !driver->queryFeature(StencilShadowFeature))
        return nullptr;
    if (Shadow) {
        os::Printer::log("This node already has a shadow.", ELL_WARNING);
        return nullptr;
    }
    const intrusive_ptr<const IMesh> source = mesh ? mesh : intrusive_ptr<const IMesh>(Mesh);
    IShadowVolumeSceneNode* shadow = createShadowVolume(
        driver, source, id, zfail ? DepthFailShadow : DepthPassShadow, value);
    if (!shadow)
        return nullptr;
    // The child link takes one reference; the creation reference stays the node's own, given
    // up when the shadow is removed or the node destroyed.
    addChild(shadow);
    Shadow = shadow;
    return shadow;
}

IShadowVolumeSceneNode* CAnimatedMeshSceneNode::createShadowVolume(video::IVideoDriver* driver,
                                                                   const intrusive_ptr<const IMesh>& mesh,
                                                                   s32 id, u32 type, f32 extrusion)
{
    return new CShadowVolumeSceneNode(driver, mesh, id, E_SHADOW_VOLUME_TYPE(type), extrusion);
}

const char* CAnimatedMeshSceneNode::meshFileName() const
{
    // The result is an empty string rather than null, because deserializeAttributes builds a
    // std::string from it.
    if (!Mesh || !SceneManager || !SceneManager->getMeshCache())
        return "";
    const char* name = SceneManager->getMeshCache()->getMeshFilename(
        intrusive_ptr<const IAnimatedMesh>(Mesh));
    return name ? name : "";
}

void CAnimatedMeshSceneNode::serializeAttributes(io::IAttributes* out,
                                                 io::SAttributeReadWriteOptions* options) const
{
    IAnimatedMeshSceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addString("Mesh", meshFileName(), false);
    out->addBool("Looping", Looping, false);
    // Speed is written as stored, in frames per millisecond, and deserializeAttributes reads it
    // back unscaled, so the two must change together.
    out->addFloat("FramesPerSecond", Speed, false);
}

void CAnimatedMeshSceneNode::deserializeAttributes(io::IAttributes* in,
                                                   io::SAttributeReadWriteOptions* options)
{
    IAnimatedMeshSceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    const std::string current = meshFileName();
    const core::stringc name = in->getString("Mesh");
    Looping = in->getBool("Looping");
    Speed = in->getFloat("FramesPerSecond");
    // An empty or unchanged name keeps the mesh, and with it the frame loop and the clock, which
    // setMesh would restart.
    if (name.empty() || name.c_str() == current)
        return;
    if (!io::archive::isConfinedRelativePath(name.c_str())) {
        // Scene files name meshes inside the data folder only.
        os::Printer::log("Mesh name leaves the data folder, mesh not loaded", name.c_str(),
                         ELL_WARNING);
        return;
    }
    // When loading yields null the old mesh stays, though Looping and Speed have already been
    // taken over.
    if (SceneManager)
        if (intrusive_ptr<IAnimatedMesh> mesh = SceneManager->getMesh(name.c_str()))
            setMesh(mesh);
}

ISceneNode* CAnimatedMeshSceneNode::clone()
{
    CAnimatedMeshSceneNode* copy =
        new CAnimatedMeshSceneNode(Mesh, ID, Position, Rotation, Scale);
    copy->cloneMembers(this);
    // The constructor ran setMesh, which resets loop and clock, so the fields are overwritten
    // directly; setFrameLoop would restart the clock. With the same BeginTime the copy plays in
    // step. The callback goes through its setter because the copy needs its own reference.
    copy->BeginTime = BeginTime;
    copy->StartFrame = StartFrame;
    copy->EndFrame = EndFrame;
    copy->Speed = Speed;
    copy->CurrentFrame = CurrentFrame;
    copy->Looping = Looping;
    copy->RenderCount = RenderCount;
    copy->RenderFromIdentity = RenderFromIdentity;
    copy->setAnimationEndCallback(EndCallback);
    return copy;
}

} // namespace scene
} // namespace vantry
