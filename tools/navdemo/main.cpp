// ovnavdemo [output.png]: draws the sample room's collision triangles, its navigation mesh and
// a path with the navigation debug nodes (see NavScene.h) into a 1024 x 600 off-screen
// surface, writes the picture and checks its probe pixels.
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/navdemo/NavScene.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const char* output = argc > 1 ? argv[1] : "navdemo.png";
    // A probe place for the path is taken only as a pair: with a lone x both defaults stay.
    const int pathX = argc > 3 ? std::atoi(argv[2]) : navdemo::PathProbeX;
    const int pathY = argc > 3 ? std::atoi(argv[3]) : navdemo::PathProbeY;
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = false;
    parameters.Title = "ovnavdemo";
    std::string error;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovnavdemo: no GL surface: %s\n", error.c_str());
        return 1;
    }
    int result = 0;
    {
        // This block ends before vantry::exit(), so the scene and its driver are let go by then,
        // while the surface lives on until main returns. The driver is declared first because the
        // scene keeps a plain pointer to it and must be destroyed before it.
        vantry::intrusive_ptr<vantry::video::COpenGLES2Driver> driver(
            new vantry::video::COpenGLES2Driver(nullptr), false);
        // The size must stay 1024 x 600: the camera's aspect ratio, the probe places and the
        // bounds in FailedProbes are written for it.
        if (!driver->genericDriverInit(vantry::core::dimension2d<int>(1024, 600), false)) {
            std::fprintf(stderr, "ovnavdemo: the GL driver did not start\n");
            return 1;
        }
        navdemo::CNavScene scene(driver.get());
        if (!scene.build()) {
            std::fprintf(stderr, "ovnavdemo: the scene could not be built\n");
            return 1;
        }
        scene.draw();
        vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
        // 30 bounds the sum of the three channel differences: (250, 210, 15) against the path's
        // (255, 220, 0) gives 5 + 10 + 15 = 30 and passes.
        const std::string failed = picture ? navdemo::FailedProbes(picture, 30, pathX, pathY) : "no picture";
        if (!gldemo::writePNG(picture, output))
            result = 1;
        std::printf("ovnavdemo: wrote %s; probes %s\n", output, failed.empty() ? "pass" : failed.c_str());
        if (!failed.empty())
            result = 1;
    }
    vantry::exit();
    return result;
}
