// Effects files over arbitrary bytes: a file the library accepts has every system of every
// effect built under one scene node, which is then animated and drawn for 60 frames through a
// camera on the null driver.
#include "engine/core/InitSteps.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "fuzz/FuzzTarget.h"
#include "game/app/CMemoryStream.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"

#include <cstdint>

using namespace vantry;

namespace {

video::IVideoDriver* Driver = nullptr;
scene::CSceneManager* Manager = nullptr;

void release()
{
    Manager->drop();
    Driver->drop();
}

} // namespace

OV_FUZZ_INIT(fuzz_effects_library)
{
    init();
    Driver = new video::CNullDriver(static_cast<IDevice*>(nullptr));
    Manager = new scene::CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
    scene::CCameraSceneNode* camera =
        new scene::CCameraSceneNode(-1, core::vector3df(0, 50, -200), core::vector3df(0, 0, 0), false);
    Manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    Manager->setActiveCamera(camera);
    std::atexit(release);
    return 0;
}

OV_FUZZ_TARGET(fuzz_effects_library)
{
    CEffectsManager library;
    if (library.Deserialize(data, size) != 0)
        return 0;
    scene::CEmptySceneNode* holder = new scene::CEmptySceneNode(-1);
    Manager->getRootSceneNode()->addChild(holder);
    holder->drop();
    for (const std::string& name : library.GetNames())
        if (CMemoryStream* stream = library.GetEffectStream(name.c_str()))
            CEffectsManager::CreateEffectSystems(*stream, holder, nullptr);
    for (u32 frame = 1; frame <= 60; ++frame) {
        Manager->update(33, false);
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    }
    holder->remove();
    return 0;
}
