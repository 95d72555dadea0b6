// Scene files over arbitrary bytes: each input is loaded into a fresh scene manager on the null
// driver, through the default factories and with a user-data serializer that reads every
// "userData" block, then the resulting tree is saved again (with user data) and drawn once.
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/SceneUserData.h"

#include <cstdint>

using namespace vantry;

OV_FUZZ_INIT(fuzz_scene)
{
    init();
    return 0;
}

OV_FUZZ_TARGET(fuzz_scene)
{
    intrusive_ptr<video::IVideoDriver> driver(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
    intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    intrusive_ptr<scene::CSceneManager> manager(
        new scene::CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
    intrusive_ptr<io::CMemoryReadFile> file(
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), long(size), "scene.xml", false), false);
    fuzzing::CSceneUserData userData;
    manager->loadScene(file.get(), &userData);
    intrusive_ptr<io::CMemoryWriteFile> out(new io::CMemoryWriteFile(), false);
    manager->saveScene(out.get(), &userData);
    manager->update(16, false);
    manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    return 0;
}
