// The additional GLSL configuration text ("glsl.config") over arbitrary bytes: read through
// the null device's file system by a code shader manager, then joined into code names of
// several lengths, as every GLSL code's name is made.
#include "engine/core/IDevice.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/video/ICodeShaderManager.h"
#include "engine/video/IVideoDriver.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class CConfigReadingManager : public vantry::video::ICodeShaderManager
{
public:
    vantry::intrusive_ptr<vantry::video::IShader> createEmptyShader(const char*) override
    {
        return nullptr;
    }
};

std::string path;
vantry::IDevice* device = nullptr;

} // namespace

// The device lives for the whole run; made here, its memory is not taken for a leak of an input.
OV_FUZZ_INIT(fuzz_glsl_config)
{
    using namespace vantry;
    path = fuzzscratch::ScratchFolder("ov_fuzz_glsl") + "glsl.config";
    device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                          false, nullptr);
    // Registered after the device is made, so it runs before the engine's own statics go.
    std::atexit([] {
        if (device)
            device->drop();
        device = nullptr;
    });
    return 0;
}

OV_FUZZ_TARGET(fuzz_glsl_config)
{
    using namespace vantry;
    if (!device || size > (64u << 10))
        return 0;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    CConfigReadingManager manager;
    manager.init(device->getVideoDriver(), false);
    manager.initAdditionalConfig(path.c_str());
    const char* parts[] = {"", "water.glsl", "#define A 1\n"};
    for (const char* first : parts) {
        unsigned length = 0;
        char* name = manager.makeShaderCodeName(first, "vertex", "#define B\n", &length);
        if (name && length > 0)
            (void)std::memchr(name, 0, length);
        if (name)
            core::releaseProcessBuffer(name);
    }
    return 0;
}
