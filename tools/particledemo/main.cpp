// ovparticles [output.png]: draws the particle sample model (fountain with gravity and a
// deflector floor, cube particles, sparks) after a fixed number of frames and writes the PNG.
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/particledemo/ParticleDemo.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const char* output = argc > 1 ? argv[1] : "particles.png";
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.Title = "ovparticles";
    std::string error;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovparticles: no GL surface: %s\n", error.c_str());
        return 1;
    }
    int result = 0;
    {
        vantry::intrusive_ptr<vantry::video::COpenGLES2Driver> driver(
            new vantry::video::COpenGLES2Driver(nullptr), false);
        if (!driver->genericDriverInit(vantry::core::dimension2d<int>(1024, 600), false)) {
            std::fprintf(stderr, "ovparticles: the GL driver did not start\n");
            return 1;
        }
        {
            particledemo::CParticleDemo demo(driver.get());
            if (!demo.draw() || !gldemo::writePNG(demo.screenshot(), output)) {
                std::fprintf(stderr, "ovparticles: could not draw or write %s\n", output);
                result = 1;
            } else {
                std::printf("ovparticles: wrote %s\n", output);
            }
        }
    }
    vantry::exit();
    return result;
}
