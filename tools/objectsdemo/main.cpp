// ovobjectsdemo [output.png]: draws game objects of a library in a zone (see ObjectsScene.h)
// into a 1024 x 600 off-screen surface, writes the picture and checks its probe pixels.
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/objectsdemo/ObjectsScene.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const char* output = argc > 1 ? argv[1] : "objectsdemo.png";
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = false;
    parameters.Title = "ovobjectsdemo";
    std::string error;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovobjectsdemo: no GL surface: %s\n", error.c_str());
        return 1;
    }
    int result = 0;
    {
        vantry::intrusive_ptr<vantry::video::COpenGLES2Driver> driver(
            new vantry::video::COpenGLES2Driver(nullptr), false);
        if (!driver->genericDriverInit(vantry::core::dimension2d<int>(1024, 600), false)) {
            std::fprintf(stderr, "ovobjectsdemo: the GL driver did not start\n");
            return 1;
        }
        objectsdemo::CObjectsScene scene(driver.get());
        if (!scene.build()) {
            std::fprintf(stderr, "ovobjectsdemo: the scene could not be built\n");
            return 1;
        }
        scene.draw();
        vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
        const std::string failed = picture ? objectsdemo::FailedProbes(picture, 24) : "no picture";
        if (!gldemo::writePNG(picture, output))
            result = 1;
        std::printf("ovobjectsdemo: wrote %s; probes %s\n", output, failed.empty() ? "pass" : failed.c_str());
        if (!failed.empty())
            result = 1;
    }
    vantry::exit();
    return result;
}
