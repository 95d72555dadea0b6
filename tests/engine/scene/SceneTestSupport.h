// Small scene pieces for the scene tests: a drawing test node that files configurable entries
// and logs its draws into a shared trace, a test camera over a fixed 90-degree frustum along
// +Z, a recording animator, a driver that also traces colour masks and lights, and real
// materials built from the driver's pink renderer (solid or blending).
#pragma once

#include "engine/collada/CColladaResFileManager.h"
#include "engine/core/os.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/DefaultEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vantry {
namespace test {

using Trace = std::vector<std::string>;

// Engine time frozen (at 0 unless given) for the holder's life.
struct SFrozenTime
{
    explicit SFrozenTime(u32 time = 0)
    {
        os::Timer::stopTimer();
        os::Timer::setTime(time);
    }
    ~SFrozenTime() { os::Timer::startTimer(); }
};

// A null driver that writes colour-mask changes, draws and light counts into a trace.
class CTraceDriver : public CRecordingDriver
{
public:
    explicit CTraceDriver(Trace* trace = nullptr, u16 lightLimit = 8) : Log(trace)
    {
        // The limit alone: the null driver registers one light parameter, so only the first
        // dynamic light can be read back.
        MaxDynamicLights = lightLimit;
    }
    void setColorMask(bool r, bool g, bool b, bool a) override
    {
        CRecordingDriver::setColorMask(r, g, b, a);
        if (Log)
            Log->push_back(r ? "mask on" : "mask off");
    }
    void setClearColor(video::SColor colour) override { ClearColour = colour; }
    video::SColor getClearColor() const override { return ClearColour; }
    void setClearStencil(u8 value) override
    {
        CRecordingDriver::setClearStencil(value);
        ClearStencilSet = value;
    }
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>& streams,
                  const video::CPrimitiveStream& primitives, video::CDriverBinding** b) override
    {
        CRecordingDriver::drawImpl(streams, primitives, b);
        // Mesh buffers draw with a material; the shadow zone's quad here has none.
        if (Log)
            Log->push_back(getCurrentMaterial()
                               ? std::string("buffer ") + getCurrentMaterial()->getName().c_str()
                               : std::string("quad"));
    }
    Trace* Log;
    int ClearStencilSet = -1;
    video::SColor ClearColour{0, 0, 0, 0};
};

// The material names of the mesh-buffer draws in a trace, in order.
inline Trace drawsOf(const Trace& log)
{
    Trace draws;
    for (const std::string& l : log)
        if (l.rfind("buffer ", 0) == 0)
            draws.push_back(l.substr(7));
    return draws;
}

// Real materials of two pink renderers: one solid, one whose first pass blends.
struct SMaterials
{
    explicit SMaterials(video::IVideoDriver* driver)
    {
        video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
        Solid = m->createPinkWireFrameMaterialRenderer("scene test solid");
        Blend = m->createPinkWireFrameMaterialRenderer("scene test blend");
        video::detail::renderpass::SRenderState state = Blend->getPass(0, 0).RenderState;
        state.setBlendEnable(1);
        Blend->setRenderState(0, 0, state);
    }
    intrusive_ptr<video::CMaterial> solid(const char* name = "solid") const
    {
        return video::CMaterial::allocate(Solid, name, 0);
    }
    intrusive_ptr<video::CMaterial> blend(const char* name = "blend") const
    {
        return video::CMaterial::allocate(Blend, name, 0);
    }
    intrusive_ptr<video::CMaterialRenderer> Solid;
    intrusive_ptr<video::CMaterialRenderer> Blend;
};

// One entry a test node files when registered.
struct SFiling
{
    scene::E_SCENE_NODE_RENDER_PASS Pass = scene::ESNRP_SOLID;
    intrusive_ptr<video::CMaterial> Material;
    void* RenderData = nullptr;
    s32 Layer = scene::ESNRP_NODE_LAYER;
};

class CTestNode : public scene::ISceneNode
{
public:
    explicit CTestNode(const char* name = "", Trace* trace = nullptr, s32 id = -1,
                       const core::vector3df& position = core::vector3df(0, 0, 0))
        : ISceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
          Log(trace)
    {
        setName(name);
    }
    ~CTestNode() override
    {
        if (OnDestroy)
            OnDestroy();
    }
    bool onRegisterSceneNode() override
    {
        ++Registrations;
        for (const SFiling& f : Filings)
            SceneManager->registerNodeForRendering(this, f.Material, f.RenderData, f.Pass, nullptr,
                                                   f.Layer);
        return VisitChildren;
    }
    void render(void* renderData) override
    {
        if (Light) {
            SceneManager->getVideoDriver()->addDynamicLight(Light);
        }
        if (OnRender)
            OnRender(renderData);
        if (Log)
            Log->push_back(std::string(Light ? "light " : "draw ") + getName() +
                           (renderData ? " " + std::to_string(uintptr_t(renderData)) : ""));
    }
    int getRenderVertexCount(void* renderData) const override
    {
        return VertexCount >= 0 ? VertexCount : ISceneNode::getRenderVertexCount(renderData);
    }
    const core::aabbox3df& getBoundingBox() const override { return Box; }
    ISceneNode* clone() override
    {
        CTestNode* copy = new CTestNode(getName(), Log, ID);
        copy->cloneMembers(this);
        copy->Box = Box;
        return copy;
    }
    void setTestFlag(u32 flag, bool on) { setFlag(flag, on); }
    void onChangedSceneManager() override
    {
        if (Log)
            Log->push_back(std::string("manager ") + getName());
    }

    Trace* Log;
    core::aabbox3df Box{core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)};
    std::vector<SFiling> Filings;
    bool VisitChildren = true;
    int Registrations = 0;
    int VertexCount = -1;
    intrusive_ptr<video::CLight> Light;
    std::function<void(void*)> OnRender;
    std::function<void()> OnDestroy;
};

// A camera at the origin looking along +Z with a 90-degree view both ways, near 1 and far 100:
// planes x = +-z and y = +-z, normals pointing out.
class CTestCamera : public scene::ICameraSceneNode
{
public:
    explicit CTestCamera(Trace* trace = nullptr)
        : ICameraSceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                           core::vector3df(1, 1, 1)),
          Log(trace)
    {
        setName("camera");
        const f32 r = 1.0f / std::sqrt(2.0f);
        using F = scene::SViewFrustum;
        Frustum.Planes[F::VF_FAR_PLANE] = plane(0, 0, 1, -100);
        Frustum.Planes[F::VF_NEAR_PLANE] = plane(0, 0, -1, 1);
        Frustum.Planes[F::VF_LEFT_PLANE] = plane(-r, 0, -r, 0);
        Frustum.Planes[F::VF_RIGHT_PLANE] = plane(r, 0, -r, 0);
        Frustum.Planes[F::VF_BOTTOM_PLANE] = plane(0, -r, -r, 0);
        Frustum.Planes[F::VF_TOP_PLANE] = plane(0, r, -r, 0);
        // Looser than the far corners, as the box of a turned camera is: boxes beyond the far
        // plane can still overlap it.
        Frustum.BoundingBox = core::aabbox3df(core::vector3df(-110, -110, 0),
                                              core::vector3df(110, 110, 110));
    }
    static core::plane3d<f32> plane(f32 x, f32 y, f32 z, f32 d)
    {
        core::plane3d<f32> p;
        p.Normal.set(x, y, z);
        p.D = d;
        return p;
    }
    bool onRegisterSceneNode() override
    {
        ++Registrations;
        SceneManager->registerNodeForRendering(this, nullptr, nullptr, scene::ESNRP_CAMERA, nullptr,
                                               scene::ESNRP_NODE_LAYER);
        return true;
    }
    void render(void*) override
    {
        SceneManager->getVideoDriver()->setTransform(video::ETS_VIEW, View);
        SceneManager->getVideoDriver()->setTransform(video::ETS_PROJECTION, Projection);
        if (Log)
            Log->push_back("camera");
    }
    const core::aabbox3df& getBoundingBox() const override { return Frustum.BoundingBox; }
    void setProjectionMatrix(const core::CMatrix4<f32>& m, bool orthogonal) override
    {
        Projection = m;
        IsOrthogonal = orthogonal;
    }
    const core::CMatrix4<f32>& getProjectionMatrix() const override { return Projection; }
    const core::CMatrix4<f32>& getViewMatrix() const override { return View; }
    bool onEvent(const SEvent& event) override
    {
        Events.push_back(event);
        return Absorb;
    }
    void setTarget(const core::vector3df& t) override { Target = t; }
    const core::vector3df& getTarget() const override { return Target; }
    void setUpVector(const core::vector3df& u) override { Up = u; }
    const core::vector3df& getUpVector() const override { return Up; }
    f32 getNearValue() const override { return 1; }
    f32 getFarValue() const override { return 100; }
    f32 getAspectRatio() const override { return 1; }
    f32 getFOV() const override { return 1.5707964f; }
    bool getFarToInifinity() override { return false; }
    void setNearValue(f32) override {}
    void setFarValue(f32) override {}
    void setAspectRatio(f32) override {}
    void setFOV(f32) override {}
    void setFarToInifinity(bool) override {}
    const scene::SViewFrustum* getViewFrustum() const override { return &Frustum; }
    void setInputReceiverEnabled(bool e) override { InputEnabled = e; }
    bool isInputReceiverEnabled() const override { return InputEnabled; }
    void recalculateMatrices() override { ++Recalculations; }

    Trace* Log;
    scene::SViewFrustum Frustum;
    core::CMatrix4<f32> Projection;
    core::CMatrix4<f32> View;
    core::vector3df Target{0, 0, 1};
    core::vector3df Up{0, 1, 0};
    std::vector<SEvent> Events;
    bool Absorb = true;
    bool InputEnabled = true;
    int Registrations = 0;
    int Recalculations = 0;
};

class CTestAnimator : public scene::ISceneNodeAnimator
{
public:
    explicit CTestAnimator(const char* name = "a", Trace* trace = nullptr) : Name(name), Log(trace) {}
    ~CTestAnimator() override
    {
        if (Log)
            Log->push_back("~animator " + Name);
    }
    void animateNode(scene::ISceneNode* node, u32 timeMs) override
    {
        ++Animations;
        LastTime = timeMs;
        if (Log)
            Log->push_back("animate " + Name + " " + std::to_string(timeMs));
        if (OnAnimate)
            OnAnimate(node);
    }
    void updateTime(u32 timeMs) override { UpdatedTimes.push_back(timeMs); }
    ISceneNodeAnimator* createClone() override { return new CTestAnimator(Name.c_str(), Log); }
    void onBind(scene::ISceneNode* node) override
    {
        Bound.push_back(node);
        if (Log)
            Log->push_back("bind " + Name);
    }
    void onUnbind(scene::ISceneNode* node) override
    {
        Unbound.push_back(node);
        if (Log)
            Log->push_back("unbind " + Name);
    }

    std::string Name;
    Trace* Log;
    int Animations = 0;
    u32 LastTime = 0;
    std::vector<u32> UpdatedTimes;
    std::vector<scene::ISceneNode*> Bound;
    std::vector<scene::ISceneNode*> Unbound;
    std::function<void(scene::ISceneNode*)> OnAnimate;
};

// A manager over a trace driver, with the manager's tree and a test camera made active.
// The built-in effect files ("DefaultEffects.bdae", "ShadowVolume.bdae" and their shaders)
// written into the working folder, and the model-file cache that reads them, for the life of
// the holder.
struct SEffectFiles
{
    SEffectFiles() : FileSystem(new io::CFileSystem()), Cache(nullptr)
    {
        std::string error;
        EXPECT_TRUE(ov::modelfile::WriteBuiltInEffects(".", error)) << error;
        FileSystem->grab();
        Cache = new collada::CResFileManager(FileSystem, nullptr);
    }
    ~SEffectFiles()
    {
        Cache->drop();
        FileSystem->drop();
    }
    SEffectFiles(const SEffectFiles&) = delete;
    SEffectFiles& operator=(const SEffectFiles&) = delete;

    io::CFileSystem* FileSystem;
    collada::CResFileManager* Cache;
};

struct SSceneFixture
{
    explicit SSceneFixture(u16 lightLimit = 8)
        : Driver(new CTraceDriver(&Log, lightLimit), false),
          Manager(new scene::CSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr), false),
          Materials(Driver.get())
    {
    }
    ~SSceneFixture() { Manager.reset(); }

    // A new test node below parent (the root when null), held by the parent only.
    CTestNode* add(const char* name, scene::ISceneNode* parent = nullptr,
                   const core::vector3df& position = core::vector3df(0, 0, 0))
    {
        CTestNode* node = new CTestNode(name, &Log, -1, position);
        (parent ? parent : Manager->getRootSceneNode())->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        return node;
    }
    CTestCamera* addCamera()
    {
        CTestCamera* camera = new CTestCamera(&Log);
        Manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        Manager->setActiveCamera(camera);
        return camera;
    }

    Trace Log;
    intrusive_ptr<CTraceDriver> Driver;
    intrusive_ptr<scene::CSceneManager> Manager;
    SMaterials Materials;
};

} // namespace test
} // namespace vantry
