// IShaderManager::loadShader itself over arbitrary bytes: the bytes are a shader description
// file ("fuzz.shd") in a scratch folder that the null device's shader manager searches; the
// shader it registers is removed again after each run.
#include "engine/core/IDevice.h"
#include "engine/video/IShaderManager.h"
#include "engine/video/IVideoDriver.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string folder;
vantry::IDevice* device = nullptr;

} // namespace

// The device lives for the whole run; made here, its memory is not taken for a leak of an input.
OV_FUZZ_INIT(fuzz_shader_load)
{
    using namespace vantry;
    folder = fuzzscratch::ScratchFolder("ov_fuzz_shader");
    device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                          false, nullptr);
    if (device)
        device->getVideoDriver()->getShaderManager()->addShaderSearchPath(folder.c_str(), false);
    // Registered after the device is made, so it runs before the engine's own statics go.
    std::atexit([] {
        if (device)
            device->drop();
        device = nullptr;
    });
    return 0;
}

OV_FUZZ_TARGET(fuzz_shader_load)
{
    using namespace vantry;
    if (!device || size > (64u << 10))
        return 0;
    if (FILE* f = std::fopen((folder + "fuzz.shd").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    video::IShaderManager* manager = device->getVideoDriver()->getShaderManager();
    manager->loadShader("fuzz.shd");
    manager->removeUnusedShaders();
    return 0;
}
