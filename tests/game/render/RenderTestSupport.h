// Pieces shared by the game rendering tests: a recording null driver whose render targets log
// their pushes and pops into a trace (so tests see the target stack's balance and the order of
// draws around it), and a scene manager with that driver made the game's global one.
#pragma once

#include "engine/scene/CSceneManager.h"
#include "engine/video/IMultipleRenderTarget.h"
#include "engine/video/ITexture.h"
#include "game/app/AppGlobals.h"
#include "engine/core/InitSteps.h"
#include "tests/support/RecordingDriver.h"

#include <memory>
#include <string>
#include <vector>

namespace vantry {
namespace test {

using Trace = std::vector<std::string>;

class CTargetDriver;

// A render target that only logs; its size is its first colour texture's.
class CLoggingTarget : public video::IMultipleRenderTarget
{
public:
    // The base class gets a size of 0 by 0 because the real one is known only when addTarget sees
    // the first texture. A null log is allowed and makes bind silent.
    CLoggingTarget(video::IVideoDriver* driver, Trace* log, int number)
        : IMultipleRenderTarget(driver, core::dimension2d<int>(0, 0)), Log(log), Number(number)
    {
    }
    video::E_PIXEL_FORMAT getColorFormat() const override { return video::EPF_R8G8B8A8; }
    // A render buffer adds only to the attachment count. It leaves Size and Viewport alone, so a
    // target made of render buffers stays 0 by 0.
    bool addTarget(video::E_ATTACHMENT_TYPE type, const intrusive_ptr<video::IRenderBuffer>&) override
    {
        Attachments.push_back(type);
        return true;
    }
    bool addTarget(video::E_ATTACHMENT_TYPE type, const intrusive_ptr<video::ITexture>& texture,
                   video::E_TEXTURE_CUBE_MAP_FACE, unsigned int) override
    {
        if (!texture)
            return false;
        // The first texture fixes the size: a 256 by 128 one gives the viewport (0, 0, 256, 128),
        // and a later texture of another size is accepted without changing it. The type is not
        // looked at, so a depth texture put in first would decide as well.
        if (Colour.empty()) {
            Size = core::dimension2d<int>(texture->getWidth(), texture->getHeight());
            Viewport = core::rect<int>(0, 0, Size.Width, Size.Height);
        }
        // A plain pointer, with no reference taken: bind reads the name through it, so the texture
        // has to live as long as the target is being bound.
        Colour.push_back(texture.get());
        Attachments.push_back(type);
        return true;
    }
    // Replacing and removing are refused, so through these methods Attachments only grows, and
    // getTargetCount counts whatever addTarget accepted.
    bool setTarget(video::E_ATTACHMENT_TYPE, const intrusive_ptr<video::IRenderBuffer>&,
                   unsigned int) override
    {
        return false;
    }
    bool setTarget(video::E_ATTACHMENT_TYPE, const intrusive_ptr<video::ITexture>&,
                   video::E_TEXTURE_CUBE_MAP_FACE, unsigned int, unsigned int) override
    {
        return false;
    }
    unsigned int getTargetCount(video::E_ATTACHMENT_TYPE type) const override
    {
        unsigned int n = 0;
        for (video::E_ATTACHMENT_TYPE t : Attachments)
            n += t == type;
        return n;
    }
    bool removeTarget(video::E_ATTACHMENT_TYPE, unsigned int) override { return false; }
    // Before a texture is attached the line shows the target's number instead of a name, for
    // example "bind 1".
    void bind() override
    {
        if (Log)
            Log->push_back("bind " + (Colour.empty() ? std::to_string(Number)
                                                     : std::string(Colour[0]->getName().c_str())));
    }
    void unbind() override {}

    Trace* Log;
    int Number;
    std::vector<video::ITexture*> Colour;
    std::vector<video::E_ATTACHMENT_TYPE> Attachments;
};

class CLoggingRenderBuffer : public video::IRenderBuffer
{
public:
    void unbind() override {}
};

// Targets log "bind" and their texture's name. Draws log "quad" and the material's name, 2D scenes "2d begin"/"2d end", clears "clear N"; targets log their binds.
class CTargetDriver : public CRecordingDriver
{
public:
    explicit CTargetDriver(Trace* log = nullptr) : Log(log) { MaxDynamicLights = 8; }

    intrusive_ptr<video::IMultipleRenderTarget> createMultipleRenderTarget() override
    {
        // Numbers start at 1. The false makes the pointer take over the reference the new object
        // starts with instead of adding one.
        return intrusive_ptr<video::IMultipleRenderTarget>(new CLoggingTarget(this, Log, ++Targets), false);
    }
    intrusive_ptr<video::IRenderBuffer> createRenderBuffer(const core::dimension2d<int>& size,
                                                           video::E_PIXEL_FORMAT format) override
    {
        // Both lists grow together, so the same index in each describes one buffer.
        RenderBufferSizes.push_back(size);
        RenderBufferFormats.push_back(format);
        return intrusive_ptr<video::IRenderBuffer>(new CLoggingRenderBuffer(), false);
    }
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>& streams,
                  const video::CPrimitiveStream& primitives, video::CDriverBinding** b) override
    {
        CRecordingDriver::drawImpl(streams, primitives, b);
        if (Log)
            Log->push_back(quadLine());
    }
    std::string quadLine() const
    {
        // A missing material and one with an empty name both give the bare "quad"; a material
        // named "sky" gives "quad sky".
        const char* name = getCurrentMaterial() ? getCurrentMaterial()->getName().c_str() : nullptr;
        return name && *name ? std::string("quad ") + name : std::string("quad");
    }
    void beginScene2D() override
    {
        CRecordingDriver::beginScene2D();
        if (Log)
            Log->push_back("2d begin");
    }
    void endScene2D() override
    {
        CRecordingDriver::endScene2D();
        if (Log)
            Log->push_back("2d end");
    }
    void clearBuffers(int flags) override
    {
        CRecordingDriver::clearBuffers(flags);
        if (Log)
            Log->push_back("clear " + std::to_string(flags));
    }
    void setClearColor(video::SColor colour) override { ClearColour = colour; }
    video::SColor getClearColor() const override { return ClearColour; }

    Trace* Log;
    int Targets = 0;
    std::vector<core::dimension2d<int>> RenderBufferSizes;
    std::vector<video::E_PIXEL_FORMAT> RenderBufferFormats;
    video::SColor ClearColour{0, 0, 0, 0};
};

// A scene manager over a target driver, installed as g_sceneManager (and the screen size set)
// while it lives.
struct SGameScene
{
    // The comma makes vantry::init() run before the driver is constructed. The driver receives the
    // address of Log, which is declared before Driver and so is built first and destroyed after
    // it.
    explicit SGameScene(int screenW = 1024, int screenH = 600)
        : Driver((vantry::init(), new CTargetDriver(&Log)), false)
    {
        Manager = new scene::CSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
        // The old globals are kept before they are replaced, so scenes may nest as long as the
        // inner one ends first.
        OldManager = g_sceneManager;
        g_sceneManager = Manager;
        OldW = g_ScreenW;
        OldH = g_ScreenH;
        g_ScreenW = screenW;
        g_ScreenH = screenH;
    }
    ~SGameScene()
    {
        // The globals go back first, so g_sceneManager does not point at this manager while it is
        // being dropped. Driver is a member and lets go only after this body.
        g_sceneManager = OldManager;
        g_ScreenW = OldW;
        g_ScreenH = OldH;
        Manager->drop();
    }
    // A copy would drop the same manager and put the globals back a second time.
    SGameScene(const SGameScene&) = delete;
    SGameScene& operator=(const SGameScene&) = delete;

    Trace Log;
    intrusive_ptr<CTargetDriver> Driver;
    scene::CSceneManager* Manager = nullptr;
    scene::CSceneManager* OldManager = nullptr;
    int OldW = 0;
    int OldH = 0;
};

} // namespace test
} // namespace vantry
