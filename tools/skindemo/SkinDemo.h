// The skinned-character picture: the walking character written as a model file (its leg a
// skin of three joints with four weighted influences per vertex over a written geometry, its
// walk in three streamed key segments), built by scene construction on the OpenGL ES driver
// of a device, animated by its own animator and drawn by the scene manager with one technique
// of the effect "Skinning": on the processor ("software") or in the vertex shader from a bone
// texture, a matrix palette or dual quaternions. Every technique colours the surface by its
// normal. A last row draws the character written a hundred times larger with a bind shape
// that scales it back (every vertex on its nearest joint alone, so that dual quaternions blend
// as matrices do). Shared by the ovskin tool and its picture test.
#pragma once

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CColladaSkinnedMesh.h"
#include "engine/collada/CColladaSkinnedMeshSceneNode.h"
#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/scene/ITimelineController.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IVideoDriver.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace skindemo {

using namespace vantry;

// The columns of the picture, and its rows (scene times in ms: walk frames 15, 30 and 75;
// then the scaled bind shape at frame 30).
const char* const Techniques[] = {"software", "texture", "matrices", "quaternions"};
const u32 Times[] = {499, 999, 2500};
const u32 ScaledTime = 999;
const int Rows = 4;
const int Width = 1024, Height = 600;

// A skinned model and how one panel looks at it: the node whose first child is the skinned
// mesh, the material whose technique the panel sets (none: the model's own technique), the
// clip it plays (empty: the model's timeline from its start) and an orthographic camera (its
// place, target and up, and the projection's scales and offsets in x and y). The defaults
// are the walking character's: a view along +z onto x -0.8..1.6 and y -0.2..2.2.
struct SSkinShot
{
    std::string file;
    std::string skinNode = "body";
    std::string material = "legMaterial";
    const char* technique = "software";
    std::string clip;
    core::vector3df eye{0.f, 0.f, -0.5f}, target{0.f, 0.f, 0.f}, up{0.f, 1.f, 0.f};
    f32 scaleX = 2.f / 2.4f, offsetX = -1.f / 3.f, scaleY = 2.f / 2.4f, offsetY = -5.f / 6.f;
};

class CSkinDemo
{
public:
    // Writes the effect files, "character.bdae", "rigid.bdae" (every vertex on its nearest
    // joint alone) and "scaled.bdae" (the rigid one a hundred times larger, scaled back by its
    // bind shape) into `folder` (made anew), enters it and opens the device on the current GL
    // context. Check isOpen.
    explicit CSkinDemo(const std::string& folder)
    {
        char here[4096];
        if (!getcwd(here, sizeof(here)))
            return;
        Start = here;
        std::error_code cleared;
        std::filesystem::remove_all(folder, cleared);
        if (!std::filesystem::create_directories(folder, cleared) || cleared)
            return;
        std::string error;
        if (!ov::modelfile::WriteBuiltInEffects(folder, error))
            return;
        const ov::modelfile::SModelDesc mixed = ov::modelfile::SkinnedCharacter();
        ov::modelfile::SModelDesc rigid = mixed;
        for (size_t v = 0; v < rigid.skins[0].weights.size(); ++v)
            rigid.skins[0].weights[v] = v % 4 == 0 ? 1.f : 0.f;
        if (!ov::modelfile::WriteBytes(folder + "/character.bdae", ov::modelfile::WriteModelFile(mixed)) ||
            !ov::modelfile::WriteBytes(folder + "/rigid.bdae", ov::modelfile::WriteModelFile(rigid)) ||
            !ov::modelfile::WriteBytes(
                folder + "/scaled.bdae",
                ov::modelfile::WriteModelFile(ov::modelfile::WithScaledBindShape(rigid, 100.f))) ||
            chdir(folder.c_str()) != 0)
            return;
        Entered = true;
        Device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(Width, Height), 16, false,
                              false, false, nullptr);
    }
    ~CSkinDemo()
    {
        close();
        if (Device)
            Device->drop();
        if (Entered && chdir(Start.c_str()) == 0)
            io::CFileSystem::WorkingDirectory[0] = 0;
    }
    CSkinDemo(const CSkinDemo&) = delete;
    CSkinDemo& operator=(const CSkinDemo&) = delete;

    bool isOpen() const { return Device != nullptr; }
    video::IVideoDriver* getDriver() const { return Device ? Device->getVideoDriver() : nullptr; }

    // One frame over black: the character of `file` at `ms` drawn with `technique` over the
    // whole surface; the screenshot (RGB), null when something is missing.
    intrusive_ptr<video::CImage> frame(const char* file, const char* technique, u32 ms)
    {
        video::IVideoDriver* driver = getDriver();
        if (!driver || !Device->run() || !driver->beginScene())
            return nullptr;
        driver->setClearColor(video::SColor(0, 0, 0, 255));
        driver->clearBuffers(3);
        const bool drawn = draw(file, technique, ms, core::rect<int>(0, 0, Width, Height));
        intrusive_ptr<video::CImage> shot = drawn ? driver->createScreenShot() : nullptr;
        driver->endScene(true);
        return shot;
    }

    // The picture: one column per technique, one row per time and a row of the scaled bind
    // shape, each panel a quarter of the surface's width over a dark grey ground; null when a
    // panel could not be drawn.
    intrusive_ptr<video::CImage> picture()
    {
        video::IVideoDriver* driver = getDriver();
        if (!driver || !Device->run() || !driver->beginScene())
            return nullptr;
        driver->setClearColor(video::SColor(40, 40, 48, 255));
        driver->clearBuffers(3);
        bool drawn = true;
        const int w = Width / 4, h = Height / Rows;
        for (int row = 0; row < Rows; ++row)
            for (int column = 0; column < 4; ++column) {
                const core::rect<int> panel(column * w + 2, row * h + 2, (column + 1) * w - 2,
                                            (row + 1) * h - 2);
                const bool scaled = row == Rows - 1;
                drawn = drawn && draw(scaled ? "scaled.bdae" : "character.bdae",
                                      Techniques[column], scaled ? ScaledTime : Times[row], panel);
            }
        driver->setViewportImpl(core::rect<int>(0, 0, Width, Height));
        intrusive_ptr<video::CImage> shot = drawn ? driver->createScreenShot() : nullptr;
        driver->endScene(true);
        return shot;
    }

    // The skin technique of the leg's buffer in the last draw (CSkinnedMesh::E_TECHNIQUE), or
    // -1.
    int getUsedTechnique() const { return UsedTechnique; }

    // Builds the character of `file` anew with its animator and a camera onto the walk, its
    // material on `technique`, under the scene manager's root (until close); false when
    // something is missing.
    bool open(const char* file, const char* technique)
    {
        SSkinShot shot;
        shot.file = file;
        shot.technique = technique;
        return open(shot);
    }

    // Builds the shot's model anew with its animator (on the shot's clip) and the shot's
    // camera, its material on the shot's technique, under the scene manager's root (until
    // close); false when something is missing.
    bool open(const SSkinShot& shot)
    {
        close();
        video::IVideoDriver* driver = getDriver();
        scene::CSceneManager* manager = Device ? Device->getSceneManager() : nullptr;
        collada::CColladaDatabase db(shot.file.c_str());
        if (!manager || !db.isValid())
            return false;
        Root.reset(db.constructScene(driver, true), false);
        scene::ISceneNode* body = Root ? Root->getSceneNodeFromName(shot.skinNode.c_str()) : nullptr;
        if (!body || body->getChildren().empty())
            return false;
        Node = static_cast<collada::CSkinnedMeshSceneNode*>(&*body->getChildren().begin());
        if (Node->getType() != collada::ESNT_DAE_SKIN || !setTechnique(shot))
            return false;
        if (!shot.clip.empty() && !playClip(shot.clip.c_str()))
            return false;
        manager->getRootSceneNode()->addChild(Root.get());
        Camera = new scene::CCameraSceneNode(-1, shot.eye, shot.target, false);
        Camera->setUpVector(shot.up);
        core::CMatrix4<f32> projection;
        projection[0] = shot.scaleX;
        projection[12] = shot.offsetX;
        projection[5] = shot.scaleY;
        projection[13] = shot.offsetY;
        projection[10] = 0.3f;
        projection.setIdentityFlag(false);
        manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        // After joining the manager, which makes the camera's projection anew.
        Camera->setProjectionMatrix(projection, true);
        // Nothing animates the camera: its place is made current here.
        Camera->updateAbsolutePosition(false);
        manager->setActiveCamera(Camera);
        // This projection's frustum is not one culling can use: nothing is culled.
        for (scene::ISceneNode* n : {static_cast<scene::ISceneNode*>(Root.get()), body,
                                     static_cast<scene::ISceneNode*>(Node)})
            n->setAutomaticCulling(scene::E_CULLING_TYPE(0));
        Root->onAnimate(0);
        return true;
    }

    // Plays the open character on to `ms` and draws it with the scene manager into the
    // viewport (inside the driver's scene).
    void render(u32 ms, const core::rect<int>& viewport)
    {
        if (!Root)
            return;
        Root->onAnimate(ms);
        getDriver()->setViewportImpl(viewport);
        Device->getSceneManager()->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        UsedTechnique = -1;
        const auto* mesh = static_cast<const collada::CSkinnedMesh*>(Node->getColladaMesh().get());
        for (int k = 0; k < collada::CSkinnedMesh::ET_COUNT; ++k)
            if (mesh->getSkinBuffer(0).Technique ==
                mesh->getTechnique(collada::CSkinnedMesh::E_TECHNIQUE(k)))
                UsedTechnique = k;
    }

    // Takes the open character and its camera out of the scene.
    void close()
    {
        if (Camera) {
            Device->getSceneManager()->setActiveCamera(nullptr);
            Camera->remove();
            Camera = nullptr;
        }
        if (Root)
            Root->remove();
        Root.reset();
        Node = nullptr;
    }

    // One frame over `background`: each shot at its time (ms into its clip) in a panel of the
    // surface, side by side; the screenshot (RGB), null when a shot could not be drawn.
    intrusive_ptr<video::CImage> strip(const std::vector<std::pair<SSkinShot, u32>>& shots,
                                       video::SColor background)
    {
        video::IVideoDriver* driver = getDriver();
        if (!driver || shots.empty() || !Device->run() || !driver->beginScene())
            return nullptr;
        driver->setClearColor(background);
        driver->clearBuffers(3);
        bool drawn = true;
        const int w = Width / int(shots.size());
        for (size_t i = 0; i < shots.size(); ++i) {
            const core::rect<int> panel(int(i) * w, 0, (int(i) + 1) * w, Height);
            drawn = drawn && open(shots[i].first);
            if (drawn)
                render(shots[i].second, panel);
            close();
        }
        driver->setViewportImpl(core::rect<int>(0, 0, Width, Height));
        intrusive_ptr<video::CImage> shot = drawn ? driver->createScreenShot() : nullptr;
        driver->endScene(true);
        return shot;
    }

private:
    bool draw(const char* file, const char* technique, u32 ms, const core::rect<int>& viewport)
    {
        if (!open(file, technique))
            return false;
        render(ms, viewport);
        close();
        return true;
    }

    // Puts the shot's material on its technique; a shot without one keeps the model's own.
    bool setTechnique(const SSkinShot& shot)
    {
        if (!shot.technique)
            return true;
        intrusive_ptr<video::CMaterial> material = Root->hasMaterial(shot.material.c_str());
        const u8 t = material ? material->getMaterialRenderer()->getTechniqueID(shot.technique) : 0xFF;
        if (t == 0xFF)
            return false;
        material->setTechnique(t);
        return true;
    }

    // Sets the root's animator on the clip `name`, played once and held at its end.
    bool playClip(const char* name)
    {
        for (scene::ISceneNodeAnimator* a : Root->getAnimators())
            if (a && a->getTimelineCtrl() && a->getTimelineCtrl()->setClip(name) >= 0) {
                a->getTimelineCtrl()->setLoop(false);
                return true;
            }
        return false;
    }

    std::string Start;
    bool Entered = false;
    IDevice* Device = nullptr;
    intrusive_ptr<collada::CRootSceneNode> Root;
    collada::CSkinnedMeshSceneNode* Node = nullptr;
    scene::CCameraSceneNode* Camera = nullptr;
    int UsedTechnique = -1;
};

} // namespace skindemo
