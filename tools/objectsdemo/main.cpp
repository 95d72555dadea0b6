// ovobjectsdemo [output.png]: writes the objects' model files into the working folder, draws
// game objects of a library in a zone (see ObjectsScene.h) into a 1024 x 600 off-screen
// surface after the scene's frames, writes the picture and checks its probe pixels.
#include "engine/core/IDevice.h"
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
    vantry::IDevice* device = vantry::createDevice(vantry::video::EDT_OGLES2, vantry::core::dimension2d<int>(1024, 600),
                                                   16, false, false, false, nullptr);
    if (device == nullptr) {
        std::fprintf(stderr, "ovobjectsdemo: the OpenGL ES device did not start\n");
        return 1;
    }
    int result = 0;
    {
        objectsdemo::CObjectsScene scene(device);
        if (!scene.build(error)) {
            std::fprintf(stderr, "ovobjectsdemo: %s\n", error.c_str());
            result = 1;
        } else {
            scene.run(objectsdemo::Frames);
            vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
            const std::string failed = picture ? scene.failedProbes(picture, 24) : "no picture";
            if (!gldemo::writePNG(picture, output))
                result = 1;
            std::printf("ovobjectsdemo: wrote %s; probes %s\n", output, failed.empty() ? "pass" : failed.c_str());
            if (!failed.empty())
                result = 1;
        }
    }
    device->drop();
    vantry::exit();
    return result;
}
