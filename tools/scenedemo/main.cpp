// ovscenedemo [picture.png]: draws the scene-graph picture (see SceneDemo.h) into a 1024 x 600
// off-screen surface, writes the picture and checks its probe pixels.
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/scenedemo/SceneDemo.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const char* output = argc > 1 ? argv[1] : "scenedemo.png";
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = false;
    parameters.Title = "ovscenedemo";
    std::string error;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovscenedemo: no GL surface: %s\n", error.c_str());
        return 1;
    }
    int result = 0;
    {
        vantry::intrusive_ptr<vantry::video::COpenGLES2Driver> driver(
            new vantry::video::COpenGLES2Driver(nullptr), false);
        if (!driver->genericDriverInit(vantry::core::dimension2d<int>(1024, 600), false)) {
            std::fprintf(stderr, "ovscenedemo: the GL driver did not start\n");
            return 1;
        }
        scenedemo::CSceneDemo scene(driver.get());
        if (!scene.build()) {
            std::fprintf(stderr, "ovscenedemo: the scene could not be built\n");
            return 1;
        }
        scene.draw();
        vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
        if (!gldemo::writePNG(picture, output))
            result = 1;
        const std::string failed = picture ? scenedemo::failedProbes(picture) : "no picture";
        std::printf("ovscenedemo: wrote %s; probes %s\n", output, failed.empty() ? "pass" : failed.c_str());
        if (!failed.empty())
            result = 1;
    }
    vantry::exit();
    return result;
}
