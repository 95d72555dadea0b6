// Game objects of a library in a zone, drawn by the scene manager on the OpenGL ES driver. The
// objects' nodes come from model files (ObjectModels.h) that the model database builds as the
// level's scene builder does: a crate from its template; a lamp whose light component adds a
// light node; a second crate switched to a material set built from a material of its model
// file and tinted through the set's parameters (a hurt flash); a slider whose animation
// component plays the model's clip, moving its block along the rail; and a breakable crate
// knocked sideways, drifting by its velocity; a terminal whose interactive component shows its
// modelled button (the player stands at it; its Lua handler is loaded by the level's scripts). Frames advance the objects by FrameMs each.
// Shared by the ovobjectsdemo tool and the test that probes the picture; the model files are
// written into the working folder. Header-only.
#pragma once

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/IDevice.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CBreakableComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/CLightComponent.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/ObjectScenes.h"
#include "tools/golfile/lib/GolSamples.h"
#include "tools/objectsdemo/ObjectModels.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace objectsdemo {

using namespace vantry;

const int FrameMs = 33;
const int Frames = 22;  // 726 ms: the slider's block is 72.6 % along its rail
const video::SColor Background(20, 30, 60, 255);

// Where the objects stand (x, z; the camera looks along +y from y = -100, z up).
const core::vector3df CratePlace(-66, 0, 22);
const core::vector3df LampPlace(-26, 0, 22);
const core::vector3df HurtCratePlace(14, 0, 22);
const core::vector3df SliderPlace(60, 0, 22);
const core::vector3df BreakablePlace(-50, 0, -24);
const core::vector3df TerminalPlace(14, 0, -24);
// The breakable crate's drift in units per millisecond.
const core::vector3df Knock(0.04f, 0, 0);

// A point of the world and the colour its pixel must show.
struct SProbe
{
    const char* what;
    core::vector3df at;
    SRGB colour;
};

inline SRGB Hurt(const SRGB& c)
{
    return SRGB{std::uint8_t(c.r * HurtTint[0]), std::uint8_t(c.g * HurtTint[1]), std::uint8_t(c.b * HurtTint[2])};
}

inline float SlideAt(int ms)
{
    return SlideFrom + (SlideTo - SlideFrom) * float(ms) / float(SlideMs);
}

inline std::vector<SProbe> Probes()
{
    const SRGB bg{Background.r, Background.g, Background.b};
    const float block = SlideAt(Frames * FrameMs);
    const float drift = Knock.X * float(Frames * FrameMs);
    return {
        {"background", {0, 0, 50}, bg},
        {"crate from its template", CratePlace, CrateColour},
        {"lamp's bulb", LampPlace, BulbColour},
        {"crate with its hurt material set", HurtCratePlace, Hurt(CrateColour)},
        {"slider's block where the clip moved it", SliderPlace + core::vector3df(block, 0, 3.5f), BlockColour},
        {"slider's block gone from its start", SliderPlace + core::vector3df(SlideFrom, 0, 3.5f), bg},
        {"slider's rail", SliderPlace + core::vector3df(SlideFrom, 0, 0), RailColour},
        {"breakable crate where it drifted", BreakablePlace + core::vector3df(drift + 6, 0, 0), CrateColour},
        {"breakable crate gone from its start", BreakablePlace + core::vector3df(-7, 0, 0), bg},
        {"terminal", TerminalPlace + core::vector3df(0, 0, -5), TerminalColour},
        {"terminal's interact button", TerminalPlace + core::vector3df(0, -3, 2), ButtonColour},
    };
}

class CObjectsScene
{
public:
    // Over the device's driver, file system and model-file cache.
    explicit CObjectsScene(IDevice* device) : Device(device), Driver(device->getVideoDriver()) {}
    ~CObjectsScene()
    {
        SetObjectSceneBuilder(ObjectSceneBuilder());
        Objects.clear();
        ObjectManager.reset();
        Level.reset();
        if (Manager)
            Manager->getRootSceneNode()->removeAll();
        Manager.reset();
    }
    CObjectsScene(const CObjectsScene&) = delete;
    CObjectsScene& operator=(const CObjectsScene&) = delete;

    // Writes the model files, builds the zone and its objects; false with the reason.
    bool build(std::string& error)
    {
        if (!WriteObjectModels(error))
            return false;
        Manager.reset(new scene::CSceneManager(Driver, intrusive_ptr<io::IFileSystem>(Device->getFileSystem()),
                                               nullptr, nullptr, nullptr),
                      false);
        Level.reset(new CLevel());
        Level->SetSceneManager(Manager.get());
        video::IVideoDriver* driver = Driver;
        SetObjectSceneBuilder([driver](const char* file) -> scene::ISceneNode* {
            return collada::CColladaDatabase::constructScene(driver, file, CCustomColladaFactory::GetInstance());
        });

        // The camera looks along +y at the objects; z is up.
        Camera = new scene::CCameraSceneNode(-1, core::vector3df(0, -100, 0), core::vector3df(0, 0, 0), false);
        Camera->setUpVector(core::vector3df(0, 0, 1));
        Camera->setAspectRatio(1024.0f / 600.0f);
        Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Manager->setActiveCamera(Camera);

        CZone* zone = Level->GetZonesManager()->AddZone(std::make_unique<CZone>(1));
        zone->m_sceneNode = Manager->addSceneNode("empty", Manager->getRootSceneNode());

        const std::vector<unsigned char> library = golfile::WriteLibrary(templates());
        ObjectManager.reset(
            new CGameObjectManager(library.data(), static_cast<unsigned int>(library.size()), nullptr));
        for (int id : {200, 201, 202, 203, 204, 205}) {
            std::unique_ptr<CGameObject> o(ObjectManager->CreateObject(id, nullptr, zone));
            if (!o || o->GetSceneNode() == nullptr) {
                error = "object " + std::to_string(id) + " has no model";
                return false;
            }
            o->Init(zone);
            Objects.push_back(std::move(o));
        }
        // The zone lists its objects, as at the end of a level's load, and becomes active once
        // they are in place, as a level's does: held, it tells its objects at its next update,
        // before it updates them (a frame of no time), and they activate (the slider's
        // animators bind to its model).
        zone->UpdateAddRemoveLists();
        zone->RegisterActive();
        zone->Update(0);
        // The hurt flash: a set of the model file's "matHurt", tinted through the set.
        CGameObject& hurt = *Objects[2];
        if (hurt.AddMaterialToAllNodes("crate.bdae", "matHurt", {}) != 1) {
            error = "the hurt material was not built";
            return false;
        }
        hurt.SetMaterialsParam4f(1, video::ESPT_DIFFUSE_COLOR,
                                 core::vector4df(HurtTint[0], HurtTint[1], HurtTint[2], HurtTint[3]));
        hurt.SwitchMaterials(1, false);
        Lamp = static_cast<CLightComponent*>(Objects[1]->GetComponent(CLightComponent::TYPE));
        Slider = static_cast<CAnimationComponent*>(Objects[3]->GetComponent(CAnimationComponent::TYPE));
        auto* breakable = static_cast<CBreakableComponent*>(Objects[4]->GetComponent(CBreakableComponent::TYPE));
        if (Lamp == nullptr || Lamp->GetLightNode() == nullptr || Slider == nullptr || breakable == nullptr) {
            error = "a component is missing";
            return false;
        }
        breakable->m_velocity = Knock;
        // The player stands at the terminal: its modelled button shows.
        Terminal = static_cast<CInteractiveComponent*>(Objects[5]->GetComponent(CInteractiveComponent::TYPE));
        if (Terminal == nullptr || Terminal->GetButtonNode() == nullptr) {
            error = "the terminal has no modelled button";
            return false;
        }
        Terminal->ShowInteractInterface(true);
        return true;
    }

    // Advances the objects by `frames` frames and draws them.
    void run(int frames)
    {
        for (int f = 0; f < frames; ++f)
            for (const std::unique_ptr<CGameObject>& o : Objects)
                o->Update(FrameMs);
        draw();
    }

    // Draws the scene; the picture is read before the frame is presented (a presented
    // surface's back buffer is undefined).
    void draw()
    {
        Manager->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        Driver->setClearColor(Background);
        Driver->clearBuffers(3);
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        Picture = Driver->createScreenShot();
        Driver->endScene(true);
    }

    // The picture of the last frame drawn.
    intrusive_ptr<video::CImage> screenshot() const { return Picture; }

    // The pixel (x from the left, y from the top) where a world point lands; false behind the
    // camera.
    bool project(const core::vector3df& p, int& x, int& y) const
    {
        const core::CMatrix4<f32>& m = Camera->getViewFrustum()->Matrices[3];
        const f32 cx = p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12];
        const f32 cy = p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13];
        const f32 w = p.X * m[3] + p.Y * m[7] + p.Z * m[11] + m[15];
        if (w <= 0)
            return false;
        x = int((cx / w * 0.5f + 0.5f) * 1024);
        y = int((0.5f - cy / w * 0.5f) * 600);
        return true;
    }

    // Names (with the colour found) of the probes whose pixel is further than `tolerance` (the
    // sum over red, green and blue) from its colour.
    std::string failedProbes(const intrusive_ptr<video::CImage>& picture, int tolerance) const
    {
        std::string failed;
        for (const SProbe& p : Probes()) {
            int x = 0, y = 0;
            std::string found = "not on screen";
            bool ok = project(p.at, x, y) && x >= 0 && x < 1024 && y >= 0 && y < 600;
            if (ok) {
                const u8* px = picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
                ok = std::abs(int(px[0]) - p.colour.r) + std::abs(int(px[1]) - p.colour.g) +
                         std::abs(int(px[2]) - p.colour.b) <= tolerance;
                found = std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]) + " at " +
                        std::to_string(x) + ", " + std::to_string(y);
            }
            if (!ok)
                failed += std::string(failed.empty() ? "" : "; ") + p.what + " (" + found + ")";
        }
        return failed;
    }

    CLightComponent* Lamp = nullptr;
    CAnimationComponent* Slider = nullptr;
    CInteractiveComponent* Terminal = nullptr;
    std::vector<std::unique_ptr<CGameObject>> Objects;

private:
    static std::shared_ptr<CComponentBase> base(int id, const core::vector3df& at)
    {
        std::shared_ptr<CComponentBase> b = golfile::BaseRecord(id, at.X);
        b->m_position[1] = at.Y;
        b->m_position[2] = at.Z;
        return b;
    }

    static std::shared_ptr<CComponentMesh> mesh(const char* file)
    {
        auto m = std::make_shared<CComponentMesh>();
        m->m_fileName = file;
        return m;
    }

    static std::vector<golfile::STemplate> templates()
    {
        auto light = std::make_shared<CComponentLight>();
        light->m_color[0] = 255;
        light->m_color[1] = 230;
        light->m_color[2] = 80;
        light->m_color[3] = 255;
        light->m_range1 = 40.0f;
        light->m_range2 = 120.0f;
        auto slide = std::make_shared<CComponentAnimated>();
        slide->m_fileName = "slider.bdae";
        slide->m_defaultAnimation = "slide";
        slide->m_defaultSpeed = 1.0f;
        auto terminal = std::make_shared<CComponentInteractive>();
        terminal->m_componentEnabled = true;
        terminal->m_buttonNodeName = "button";
        terminal->m_pressedNodeName = "pressed";
        terminal->m_usedNodeName = "used";
        terminal->m_script = "function Obj6_OnEnter() end";
        terminal->m_reusable = true;
        auto breakable = std::make_shared<CComponentBreakable>();
        breakable->m_bodies.resize(1);
        breakable->m_bodies[0].m_radius = 10.0f;
        return {
            {200, "crate", {}, {{0, true, base(1, CratePlace)}, {1, true, mesh("crate.bdae")}}},
            {201, "lamp", {}, {{0, true, base(2, LampPlace)}, {1, true, mesh("lamp.bdae")}, {10, true, light}}},
            {202, "crate b", {200}, {{0, true, base(3, HurtCratePlace)}, {1, true, mesh("crate.bdae")}}},
            {203, "slider", {}, {{0, true, base(4, SliderPlace)}, {1, true, mesh("slider.bdae")}, {8, true, slide}}},
            {204, "light crate", {}, {{0, true, base(5, BreakablePlace)}, {1, true, mesh("crate.bdae")},
                                      {15, true, breakable}}},
            {205, "terminal", {}, {{0, true, base(6, TerminalPlace)}, {1, true, mesh("terminal.bdae")},
                                   {56, true, terminal}}},
        };
    }

    IDevice* Device;
    video::IVideoDriver* Driver;
    intrusive_ptr<scene::CSceneManager> Manager;
    std::unique_ptr<CLevel> Level;
    std::unique_ptr<CGameObjectManager> ObjectManager;
    scene::CCameraSceneNode* Camera = nullptr;  // held by the scene
    intrusive_ptr<video::CImage> Picture;
};

} // namespace objectsdemo
