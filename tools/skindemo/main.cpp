// ovskin [output.png]: draws the walking character at 499, 999 and 2500 ms (rows) skinned on
// the processor, from a bone texture, a matrix palette and dual quaternions (columns) and
// writes the PNG. Works in the folder "skindemo" of the working directory.
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/skindemo/SkinDemo.h"

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    char here[4096];
    if (!getcwd(here, sizeof(here)))
        return 1;
    const std::string output =
        argc > 1 ? (argv[1][0] == '/' ? std::string(argv[1]) : std::string(here) + "/" + argv[1])
                 : std::string(here) + "/skinned-character.png";
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.Title = "ovskin";
    std::string error;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovskin: no GL surface: %s\n", error.c_str());
        return 1;
    }
    int result = 0;
    {
        skindemo::CSkinDemo demo("skindemo");
        vantry::intrusive_ptr<vantry::video::CImage> picture =
            demo.isOpen() ? demo.picture() : nullptr;
        if (!picture || !gldemo::writePNG(picture, output.c_str())) {
            std::fprintf(stderr, "ovskin: could not draw or write %s\n", output.c_str());
            result = 1;
        } else {
            std::printf("ovskin: wrote %s\n", output.c_str());
        }
    }
    vantry::exit();
    return result;
}
