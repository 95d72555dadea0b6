// The game-rendering pictures: a small level scene drawn through the game scene manager's
// drawAll on the OpenGL ES driver, with the level's post effects from "PostEffect.bdae". The
// scene: coloured debug boxes (the level's collision display) in front of a backdrop box that
// fills the view, as a level's sky does; one marker box near the top and one near the bottom
// of the view tell an upright picture from a flipped one. Shared by the ovrenderdemo tool and
// the GL tests that probe the pictures. The effects files must be in the working folder.
// Header-only.
#pragma once

#include "engine/core/IDevice.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Platform.h"
#include "game/level/CLevel.h"
#include "game/render/CBoxSceneNode.h"
#include "game/render/CVeskSceneManager.h"
#include "game/render/PostEffects.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace renderdemo {

using namespace vantry;

const int ScreenWidth = 1024, ScreenHeight = 600;

struct SRGB
{
    int r, g, b;
};

// Colours of the scene (r, g, b).
const video::SColor Backdrop(30, 50, 110, 255);
const video::SColor RedBox(200, 40, 40, 255);
const video::SColor GreenBox(40, 170, 60, 255);
const video::SColor WhiteBox(250, 250, 250, 255);
const video::SColor TopMarker(240, 220, 30, 255);
const video::SColor BottomMarker(30, 210, 220, 255);

// Screen points (x right, y down) inside each object of the scene, well away from its edges.
struct SPoint
{
    int x, y;
};
const SPoint RedProbe{630, 300};
const SPoint GreenProbe{512, 300};
const SPoint WhiteProbe{394, 300};
const SPoint TopProbe{512, 190};
const SPoint BottomProbe{512, 410};
const SPoint BackdropProbe{120, 300};

// The pixel of an RGB screenshot (top row first).
inline SRGB PixelOf(const intrusive_ptr<video::CImage>& shot, SPoint p)
{
    const u8* px = shot->getData() + std::size_t(p.y) * shot->getPitch() + std::size_t(p.x) * 3;
    return SRGB{px[0], px[1], px[2]};
}

inline bool Near(const SRGB& a, const video::SColor& b, int tolerance = 12)
{
    return std::abs(a.r - int(b.r)) <= tolerance && std::abs(a.g - int(b.g)) <= tolerance &&
           std::abs(a.b - int(b.b)) <= tolerance;
}

// A running level over the device: the game scene manager made the global one, a level with
// post effects and the collision display on (so debug shapes draw), and a camera. Frames go
// through drawAll as the level draws them.
class CLevelScene
{
public:
    // The device's driver and file system (the effects files are opened through its model-file
    // cache).
    explicit CLevelScene(IDevice* device) : Device(device), Driver(device->getVideoDriver()) {}
    virtual ~CLevelScene()
    {
        Level.reset();
        Platform::s_isOpenGLES2 = SavedGLES2;
        CLevel::s_bDebugCol = SavedDebugCol;
        if (Manager)
            Manager->clear();
        if (g_sceneManager == Manager.get())
            g_sceneManager = SavedManager;
        g_device = SavedDevice;
        Manager.reset();
        g_ScreenW = SavedW;
        g_ScreenH = SavedH;
    }
    CLevelScene(const CLevelScene&) = delete;
    CLevelScene& operator=(const CLevelScene&) = delete;

    PostEffects* effects() const { return Level ? Level->GetPostEffects() : nullptr; }
    CVeskSceneManager* manager() const { return Manager.get(); }
    CLevel* level() const { return Level.get(); }

    // One level frame through drawAll with the effect active (-1: none), the scene animated to
    // timeMs first; returns the picture.
    intrusive_ptr<video::CImage> draw(int effect, u32 timeMs = 0)
    {
        PostEffects* pe = effects();
        if (pe && effect >= 0)
            pe->ActivateEffect(effect);
        else if (pe)
            pe->DesactivateEffect();
        Manager->getRootSceneNode()->onAnimate(timeMs);
        Driver->beginScene();
        Driver->setClearColor(video::SColor(0, 0, 0, 255));
        Driver->clearBuffers(3);
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        intrusive_ptr<video::CImage> shot = Driver->createScreenShot();
        Driver->endScene(true);
        return shot;
    }

protected:
    // The manager, the level and a camera at eye looking at target. False when the level has
    // no post effects.
    bool start(const core::vector3df& eye, const core::vector3df& target)
    {
        g_ScreenW = ScreenWidth;
        g_ScreenH = ScreenHeight;
        g_device = Device;
        Manager.reset(new CVeskSceneManager(Driver, intrusive_ptr<io::IFileSystem>(Device->getFileSystem()),
                                            nullptr, nullptr, nullptr),
                      false);
        g_sceneManager = Manager.get();
        Platform::s_isOpenGLES2 = true;
        CLevel::s_bDebugCol = true;
        Level.reset(new CLevel());
        Level->SetSceneManager(Manager.get());
        Camera = new scene::CCameraSceneNode(-1, eye, target, false);
        Camera->setAspectRatio(float(ScreenWidth) / float(ScreenHeight));
        Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Manager->setActiveCamera(Camera);
        return Level->GetPostEffects() != nullptr;
    }

    // A debug box of one colour under parent (the global root by default). Boxes stand on
    // z = 0 along +z around the z axis.
    CBoxSceneNode* addBox(const core::vector3df& at, const core::vector3df& size,
                          const video::SColor& colour, scene::ISceneNode* parent = nullptr,
                          const char* name = nullptr)
    {
        auto* box = new CBoxSceneNode(-1);
        // Named before it joins its parent: a level-of-detail root reads the name then.
        if (name)
            box->setName(name);
        (parent ? parent : Manager->getGlobalRootNode())->addChild(box);
        box->drop();
        box->Init(false);
        box->setPosition(at);
        box->ChangeSize(size);
        for (int face = 0; face < 6; ++face) {
            box->SetFaceType(face, 3);
            box->ChangeFaceColor(face, colour);
        }
        return box;
    }

    IDevice* Device;
    video::IVideoDriver* Driver;
    intrusive_ptr<CVeskSceneManager> Manager;
    std::unique_ptr<CLevel> Level;
    scene::CCameraSceneNode* Camera = nullptr; // held by the scene

private:
    scene::CSceneManager* SavedManager = g_sceneManager;
    IDevice* SavedDevice = g_device;
    bool SavedGLES2 = Platform::s_isOpenGLES2;
    bool SavedDebugCol = CLevel::s_bDebugCol;
    int SavedW = g_ScreenW, SavedH = g_ScreenH;
};

class CPostEffectsScene : public CLevelScene
{
public:
    using CLevelScene::CLevelScene;

    // False when the level has no post effects.
    bool build()
    {
        const bool withEffects = start(core::vector3df(0, 0, -40), core::vector3df(0, 0, 0));
        addBox(core::vector3df(0, 0, 30), core::vector3df(200, 200, 1), Backdrop);
        addBox(core::vector3df(-12, 0, 0), core::vector3df(8, 8, 8), RedBox);
        addBox(core::vector3df(0, 0, 0), core::vector3df(8, 8, 8), GreenBox);
        addBox(core::vector3df(12, 0, 0), core::vector3df(8, 8, 8), WhiteBox);
        addBox(core::vector3df(0, 11, 0), core::vector3df(10, 4, 4), TopMarker);
        addBox(core::vector3df(0, -11, 0), core::vector3df(10, 4, 4), BottomMarker);
        return withEffects;
    }

    // An edge filter on the two-pass road: flat areas go black, outlines light up.
    void setEdgeFilter()
    {
        auto* f = static_cast<PostEffects::EffectParamFilter*>(
            effects()->m_effects[PostEffects::EFFECT_FILTER]);
        f->weight0.set(-1, -1, -1);
        f->weight1.set(-1, 8, -1);
        f->weight2.set(-1, -1, -1);
        f->m_weightScale = 1.0f;
        f->offset = 0.0f;
        f->offsetX = 2.0f / PostEffects::s_textureSize;
        f->offsetY = 2.0f / PostEffects::s_textureSize;
    }

    // Full grey.
    void setGray()
    {
        auto* g = static_cast<PostEffects::EffectParamGray*>(
            effects()->m_effects[PostEffects::EFFECT_GRAY]);
        g->timeFactor = 1.0f;
        g->color_add.set(1, 1, 1);
    }
};

// Four pictures of 1024 x 600 as one of the same size, each at half size (2 x 2 averaged),
// in the order top left, top right, bottom left, bottom right.
inline intrusive_ptr<video::CImage> Mosaic(video::IVideoDriver* driver,
                                           const intrusive_ptr<video::CImage> (&parts)[4])
{
    intrusive_ptr<video::CImage> out = driver->getTextureManager()->createImage(
        video::EPF_R8G8B8, core::dimension2d<int>(ScreenWidth, ScreenHeight));
    if (!out || !out->getData())
        return nullptr;
    for (int k = 0; k < 4; ++k) {
        if (!parts[k])
            return nullptr;
        const int ox = (k % 2) * ScreenWidth / 2, oy = (k / 2) * ScreenHeight / 2;
        for (int y = 0; y < ScreenHeight / 2; ++y)
            for (int x = 0; x < ScreenWidth / 2; ++x) {
                u8* d = out->getData() + std::size_t(oy + y) * out->getPitch() + std::size_t(ox + x) * 3;
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int j = 0; j < 2; ++j)
                        for (int i = 0; i < 2; ++i)
                            sum += parts[k]->getData()[std::size_t(2 * y + j) * parts[k]->getPitch() +
                                                       std::size_t(2 * x + i) * 3 + c];
                    d[c] = u8(sum / 4);
                }
            }
    }
    return out;
}

} // namespace renderdemo
