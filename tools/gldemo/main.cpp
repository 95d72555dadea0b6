// ovgldemo [output.png] [--window]: draws the GL driver's test scene and writes the picture.
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"

#include <cstdio>
#include <cstring>
#include <string>

// Takes a surface first, then starts the driver on it, draws the scene, reads the picture back
// into a PNG and presents it. Returns 0 only when the scene was drawn and the file written,
// otherwise 1.
int main(int argc, char** argv)
{
    const char* output = "gldemo.png";
    bool window = false;
    // Anything other than --window is taken as the output path, and the last one wins: "a.png
    // b.png" writes b.png.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0)
            window = true;
        else
            output = argv[i];
    }
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = window;
    parameters.Title = "ovgldemo";
    std::string error;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovgldemo: no GL surface: %s\n", error.c_str());
        return 1;
    }
    int result = 0;
    {
        // This block destroys the scene, then the driver, before vantry::exit() runs and while the
        // surface still exists. The scene keeps a raw pointer to the driver, so it must be
        // declared after it.
        vantry::intrusive_ptr<vantry::video::COpenGLES2Driver> driver(
            new vantry::video::COpenGLES2Driver(nullptr), false);
        // The probe coordinates in DemoScene.h assume this 1024 x 600 size.
        if (!driver->genericDriverInit(vantry::core::dimension2d<int>(1024, 600), false)) {
            std::fprintf(stderr, "ovgldemo: the GL driver did not start\n");
            return 1;
        }
        gldemo::CDemoScene scene(driver.get());
        if (!scene.draw() || !gldemo::writePNG(scene.screenshot(), output)) {
            std::fprintf(stderr, "ovgldemo: could not draw or write %s\n", output);
            result = 1;
        } else {
            std::printf("ovgldemo: wrote %s\n", output);
        }
        // Swapping comes after the screenshot because a swap can leave the back buffer's contents
        // undefined.
        surface->SwapBuffers();
    }
    vantry::exit();
    return result;
}
