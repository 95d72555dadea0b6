// ovscenedemo [picture.png]: draws the scene-graph picture (see SceneDemo.h) into a 1024 x 600
// off-screen surface, writes the picture and checks its probe pixels. The built-in effects the
// picture needs are written into the folder "scenedemo-effects" below the current one.
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/scenedemo/SceneDemo.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace vantry;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof(here)))
        return 1;
    std::string output = argc > 1 ? argv[1] : "scenedemo.png";
    if (output.empty() || output[0] != '/')
        output = std::string(here) + "/" + output;
    std::string error;
    if (!scenedemo::prepareEffects("scenedemo-effects", error) || chdir("scenedemo-effects") != 0) {
        std::fprintf(stderr, "ovscenedemo: the effects could not be written: %s\n", error.c_str());
        return 1;
    }
    vantry::init();
    // The device draws into the current context: an off-screen surface with an 8-bit stencil.
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = false;
    parameters.Title = "ovscenedemo";
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovscenedemo: no GL surface: %s\n", error.c_str());
        vantry::exit();
        return 1;
    }
    IDevice* device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(scenedemo::ScreenWidth,
                                                                             scenedemo::ScreenHeight),
                                   32, false, true, false, nullptr);
    if (!device) {
        std::fprintf(stderr, "ovscenedemo: no OpenGL ES device\n");
        vantry::exit();
        return 1;
    }
    int result = 0;
    {
        scenedemo::CSceneDemo scene(device);
        if (!scene.build()) {
            std::fprintf(stderr, "ovscenedemo: the scene could not be built\n");
            result = 1;
        } else {
            scene.draw();
            intrusive_ptr<video::CImage> picture = scene.screenshot();
            if (!gldemo::writePNG(picture, output.c_str()))
                result = 1;
            const std::string failed = picture ? scenedemo::failedProbes(picture) : "no picture";
            std::printf("ovscenedemo: wrote %s; probes %s\n", output.c_str(),
                        failed.empty() ? "pass" : failed.c_str());
            if (!failed.empty())
                result = 1;
        }
    }
    device->drop();
    vantry::exit();
    return result;
}
