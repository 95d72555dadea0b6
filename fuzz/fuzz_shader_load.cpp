// IShaderManager::loadShader itself over arbitrary bytes: the bytes are a shader description
// file ("fuzz.shd") in a scratch folder that the null device's shader manager searches; the
// shader it registers is removed again after each run.
#include "engine/core/IDevice.h"
#include "engine/video/IShaderManager.h"
#include "engine/video/IVideoDriver.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vantry;
    static const std::string folder = "/tmp/ov_fuzz_shader_" + std::to_string(getpid());
    static IDevice* device = [] {
        mkdir(folder.c_str(), 0700);
        IDevice* d = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false,
                                  false, false, nullptr);
        if (d)
            d->getVideoDriver()->getShaderManager()->addShaderSearchPath(folder.c_str(), false);
        return d;
    }();
    if (!device || size > (64u << 10))
        return 0;
    if (FILE* f = std::fopen((folder + "/fuzz.shd").c_str(), "wb")) {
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
