// The particle picture: the particle sample model, written by the model-file writer into a data
// folder with its atlas and shader files (prepareData), loaded and built by the model factory
// inside an OpenGL ES device — the fountain and the cubes as classic particle nodes bound by the
// root to the gravity and deflector force nodes, the sparks as a newer node, every material
// made from the file's own effects — animated for a fixed number of frames (the systems'
// random sources restart at their initialisation, so every run draws the same picture) and
// drawn by the scene manager from one camera. Shared by the ovparticles tool and its picture
// test. Header-only.
#pragma once

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/IDevice.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/ParticleSamples.h"

#include <string>

namespace particledemo {

using namespace vantry;

// Writes the model file, its atlas and the shaders into folder (made when missing).
inline bool prepareData(const std::string& folder, std::string& error)
{
    if (!ov::modelfile::MakeFolder(folder)) {
        error = "cannot make " + folder;
        return false;
    }
    return ov::modelfile::WriteParticleShowcase(folder, error);
}

class CParticleDemo
{
public:
    static const u32 Frames = 75;
    static const u32 FrameMs = 33;

    // device: an OpenGL ES device made in the data folder.
    explicit CParticleDemo(IDevice* device)
        : Driver(dynamic_cast<video::COpenGLES2Driver*>(device->getVideoDriver())),
          Manager(device->getSceneManager())
    {
    }
    ~CParticleDemo()
    {
        if (Manager)
            Manager->getRootSceneNode()->removeAll();
    }

    // Loads and builds the model, animates and draws it; false when a part is missing.
    bool draw()
    {
        if (!Driver || !Manager)
            return false;
        collada::CColladaDatabase db("particles.bdae");
        intrusive_ptr<collada::CRootSceneNode> model(db.isValid() ? db.constructScene(Driver) : nullptr,
                                                     false);
        if (!model)
            return false;
        Model = model.get();
        scene::ISceneNode* root = Manager->getRootSceneNode();
        root->addChild(model.get());
        auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 3.5f, -13),
                                                   core::vector3df(0, 2.2f, 0), false);
        root->addChild(camera);
        camera->drop();
        camera->setAspectRatio(1024.0f / 600.0f);
        Manager->setActiveCamera(camera);
        root->updateAbsolutePosition(true);
        for (u32 frame = 1; frame <= Frames; ++frame)
            root->onAnimate(frame * FrameMs);
        Driver->beginScene();
        Driver->setCullFaceEnable(false);
        Driver->setClearColor(video::SColor(24, 24, 32, 255));
        Driver->clearBuffers(3);
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        Driver->endScene(true);
        return true;
    }
    intrusive_ptr<video::CImage> screenshot() { return Driver->createScreenShot(); }

    // The model's particle node with that UID, null before draw or when there is none.
    collada::IParticleSystemSceneNode* particles(const char* uid) const
    {
        return Model ? dynamic_cast<collada::IParticleSystemSceneNode*>(Model->getParticleSystem(uid))
                     : nullptr;
    }

    // The pixel (x from the left, y from the top) where a world point lands.
    bool project(const core::vector3df& p, int& x, int& y) const
    {
        const scene::ICameraSceneNode* camera = Manager->getActiveCamera();
        if (!camera)
            return false;
        const core::CMatrix4<f32>& m = camera->getViewFrustum()->Matrices[3];
        const f32 cx = p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12];
        const f32 cy = p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13];
        const f32 w = p.X * m[3] + p.Y * m[7] + p.Z * m[11] + m[15];
        if (w <= 0)
            return false;
        x = int((cx / w * 0.5f + 0.5f) * 1024);
        y = int((0.5f - cy / w * 0.5f) * 600);
        return true;
    }

private:
    video::COpenGLES2Driver* Driver = nullptr;
    scene::CSceneManager* Manager = nullptr;
    collada::CRootSceneNode* Model = nullptr;
};

} // namespace particledemo
