// Seeds of the scene-file fuzz target: scenes saved by the scene manager itself, one per
// creatable node type and one holding them all, nested (also with user data on every node).
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/scene/ISceneNodeAnimatorFactory.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/video/CNullDriver.h"
#include "fuzz/SceneUserData.h"
#include "fuzz/seeds/SeedRegistry.h"

#include <string>

namespace {

using namespace vantry;

std::string saved(scene::CSceneManager& manager, scene::ISceneUserDataSerializer* userData = nullptr)
{
    intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    manager.saveScene(file.get(), userData);
    return std::string(reinterpret_cast<const char*>(file->getBuffer()), file->getBufferSize());
}

void writeSeeds(ov::fuzz::SeedSink& sink)
{
    intrusive_ptr<video::IVideoDriver> driver(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
    intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    intrusive_ptr<scene::CSceneManager> all(
        new scene::CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
    scene::ISceneNodeFactory* factory = all->getSceneNodeFactory(0);
    scene::ISceneNode* parent = nullptr;
    for (u32 i = 0; i < factory->getCreatableSceneNodeTypeCount(); ++i) {
        const char* name = factory->getCreateableSceneNodeTypeName(i);
        intrusive_ptr<scene::CSceneManager> one(
            new scene::CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
        if (!one->addSceneNode(name, nullptr))
            continue; // not creatable yet
        sink.add(std::string("type_") + name, saved(*one));
        if (scene::ISceneNode* node = all->addSceneNode(name, parent))
            parent = node;
    }
    sink.add("all_nested", saved(*all));
    // The same with a "userData" block on every node.
    fuzzing::CSceneUserData userData;
    sink.add("all_nested_user_data", saved(*all, &userData));

    // One node carrying every animator type the factory makes.
    intrusive_ptr<scene::CSceneManager> animated(
        new scene::CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
    scene::ISceneNode* carrier = animated->addSceneNode("empty", nullptr);
    scene::ISceneNodeAnimatorFactory* animators = animated->getSceneNodeAnimatorFactory(0);
    for (u32 i = 0; i < animators->getCreatableSceneNodeAnimatorTypeCount(); ++i)
        if (scene::ISceneNodeAnimator* a =
                animators->createSceneNodeAnimator(scene::E_SCENE_NODE_ANIMATOR_TYPE(i), carrier))
            a->drop();
    sink.add("all_animators", saved(*animated));
}

const ov::fuzz::SSeedWriter SceneSeeds("fuzz_scene", [](ov::fuzz::SeedSink& sink) {
    vantry::init();
    writeSeeds(sink);
    vantry::exit();
});

} // namespace
