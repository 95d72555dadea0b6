// GLSL sources over arbitrary bytes, through the GLSL shader manager on a headless OpenGL ES
// context: the first byte chooses a vertex or a fragment code and whether the bytes also serve
// as definitions, the rest is the source text; a code that compiles is linked with a fixed
// partner. Everything made is removed again after each run.
#include "engine/core/IDevice.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "platform/GLSurface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

const char* const FixedVertex =
    "attribute vec4 position;\nvoid main() { gl_Position = position; }\n";
const char* const FixedFragment =
    "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vantry;
    using namespace vantry::video;
    static std::unique_ptr<platform::GLSurface> surface = [] {
        platform::SGLSurfaceParameters parameters;
        parameters.AllowWindow = false;
        return platform::GLSurface::Create(parameters);
    }();
    static IDevice* device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 32, false,
                                          false, false, nullptr);
    static COpenGLES2Driver* driver = [] {
        if (!surface || !device)
            return static_cast<COpenGLES2Driver*>(nullptr);
        COpenGLES2Driver* d = new COpenGLES2Driver(device);
        if (!d->genericDriverInit(core::dimension2d<int>(1024, 600), false)) {
            d->drop();
            return static_cast<COpenGLES2Driver*>(nullptr);
        }
        return d;
    }();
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
