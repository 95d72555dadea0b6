// GLSL sources over arbitrary bytes, through the GLSL shader manager on a headless OpenGL ES
// context: the first byte chooses a vertex or a fragment code and whether the bytes also serve
// as definitions, the rest is the source text; a code that compiles is linked with a fixed
// partner. Everything made is removed again after each run.
#include "engine/core/IDevice.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "fuzz/FuzzTarget.h"
#include "platform/GLSurface.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char* const FixedVertex =
    "attribute vec4 position;\nvoid main() { gl_Position = position; }\n";
const char* const FixedFragment =
    "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

std::unique_ptr<platform::GLSurface> surface;
vantry::IDevice* device = nullptr;
vantry::video::COpenGLES2Driver* driver = nullptr;

} // namespace

// The context, device and driver live for the whole run, made before the first input (so their
// memory is not taken for a leak of an input) and released at exit.
//
// The driver's on-disk shader cache is switched off first. With it, a source whose hash the cache
// already holds (from an earlier input or an earlier run) reports "compiled" without being
// compiled, and the real compile happens inside glLinkProgram; on a source that does not compile,
// that deferred path of Mesa 22.3 reads freed memory (reproduced with a bare EGL program and no
// code of ours). An input's result must also not depend on what earlier processes left on disk.
OV_FUZZ_INIT(fuzz_glsl_source)
{
    using namespace vantry;
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = false;
    surface = platform::GLSurface::Create(parameters);
    device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 32, false, false,
                          false, nullptr);
    if (surface && device) {
        driver = new video::COpenGLES2Driver(device);
        if (!driver->genericDriverInit(core::dimension2d<int>(1024, 600), false)) {
            driver->drop();
            driver = nullptr;
        }
    }
    std::atexit([] {
        if (driver)
            driver->drop();
        if (device)
            device->drop();
        driver = nullptr;
        device = nullptr;
    });
    return 0;
}

OV_FUZZ_TARGET(fuzz_glsl_source)
{
    using namespace vantry;
    using namespace vantry::video;
    if (!driver || size < 1 || size > (16u << 10))
        return 0;
    const bool fragment = data[0] & 1;
    const bool asDefines = data[0] & 2;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CGLSLShaderManager* m = driver->getGLSLShaderManager();
    {
        intrusive_ptr<CGLSLShaderCode> code = m->createShaderCodeFromText(
            "fuzz", text.c_str(), fragment ? EGSCT_FRAGMENT : EGSCT_VERTEX,
            asDefines ? text.c_str() : nullptr);
        if (code && code->isCompiled()) {
            intrusive_ptr<CGLSLShaderCode> partner = m->createShaderCodeFromText(
                "partner", fragment ? FixedVertex : FixedFragment,
                fragment ? EGSCT_VERTEX : EGSCT_FRAGMENT, nullptr);
            intrusive_ptr<CGLSLShader> program = fragment ? m->createShader("fuzz", partner, code)
                                                          : m->createShader("fuzz", code, partner);
            (void)program;
        }
    }
    m->removeUnusedShaders();
    return 0;
}
