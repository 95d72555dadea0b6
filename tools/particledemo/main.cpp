// ovparticles [output.png]: draws the particle sample model (fountain with gravity and a
// deflector floor, cube particles, sparks) after a fixed number of frames and writes the PNG.
// The model file, its atlas and the shaders its effects name are written into the folder
// "particledemo-data" below the current one, where the device runs.
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/particledemo/ParticleDemo.h"

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace vantry;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof(here)))
        return 1;
    std::string output = argc > 1 ? argv[1] : "particles.png";
    if (output.empty() || output[0] != '/')
        output = std::string(here) + "/" + output;
    std::string error;
    if (!particledemo::prepareData("particledemo-data", error) || chdir("particledemo-data") != 0) {
        std::fprintf(stderr, "ovparticles: the model could not be written: %s\n", error.c_str());
        return 1;
    }
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = false;
    parameters.Title = "ovparticles";
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovparticles: no GL surface: %s\n", error.c_str());
        vantry::exit();
        return 1;
    }
    IDevice* device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 32, false,
                                   true, false, nullptr);
    if (!device) {
        std::fprintf(stderr, "ovparticles: no OpenGL ES device\n");
        vantry::exit();
        return 1;
    }
    int result = 0;
    {
        particledemo::CParticleDemo demo(device);
        if (!demo.draw() || !gldemo::writePNG(demo.screenshot(), output.c_str())) {
            std::fprintf(stderr, "ovparticles: could not draw or write %s\n", output.c_str());
            result = 1;
        } else {
            std::printf("ovparticles: wrote %s\n", output.c_str());
        }
    }
    device->drop();
    vantry::exit();
    return result;
}
