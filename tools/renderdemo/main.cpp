// ovrenderdemo [post-effects.png] [world.png]: writes the effects files into the working folder,
// draws the post-effects scene (see RenderDemo.h) through Null, Gray, Bloom and the two-pass
// edge Filter and writes the four pictures as one mosaic (Null top left, Gray top right, Bloom
// bottom left, Filter bottom right); then draws the world (see WorldDemo.h) and writes it.
#include "engine/core/InitSteps.h"
#include "engine/core/IDevice.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/PostEffectsFile.h"
#include "tools/renderdemo/RenderDemo.h"
#include "tools/renderdemo/WorldDemo.h"

#include <cstdio>
#include <string>

namespace {

int drawPostEffects(vantry::IDevice* device, const char* output)
{
    // While it lives, the scene replaces the global scene manager, device and screen size. Its
    // destructor restores them, so each return here leaves the globals ready for the next scene.
    renderdemo::CPostEffectsScene scene(device);
    if (!scene.build()) {
        std::fprintf(stderr, "ovrenderdemo: the level has no post effects\n");
        return 1;
    }
    // Both setters reach through effects(), which is null until build() has created the level, so
    // they cannot move above it.
    scene.setGray();
    scene.setEdgeFilter();
    // Braced initialisers run left to right, one full frame each. The index picks the quadrant:
    // Filter, index 3, starts at pixel (512, 300).
    const vantry::intrusive_ptr<vantry::video::CImage> parts[4] = {
        scene.draw(PostEffects::EFFECT_NULL), scene.draw(PostEffects::EFFECT_GRAY),
        scene.draw(PostEffects::EFFECT_BLOOM), scene.draw(PostEffects::EFFECT_FILTER)};
    vantry::intrusive_ptr<vantry::video::CImage> mosaic = renderdemo::Mosaic(device->getVideoDriver(), parts);
    // Mosaic returns null if one of the four frames is null, so a failed screenshot ends up here
    // too.
    if (!mosaic || !gldemo::writePNG(mosaic, output)) {
        std::fprintf(stderr, "ovrenderdemo: cannot write %s\n", output);
        return 1;
    }
    std::printf("ovrenderdemo: wrote %s\n", output);
    return 0;
}

int drawWorld(vantry::IDevice* device, const char* output)
{
    renderdemo::CWorldScene world(device);
    std::string error;
    if (!world.build(error)) {
        std::fprintf(stderr, "ovrenderdemo: %s\n", error.c_str());
        return 1;
    }
    // 60 steps of 33 ms make 1980 ms of scene time, longer than the 1200 ms a flame particle can
    // live, so the fire has filled in by the last frame, the one returned.
    vantry::intrusive_ptr<vantry::video::CImage> picture = world.run(60);
    if (!picture || !gldemo::writePNG(picture, output)) {
        std::fprintf(stderr, "ovrenderdemo: cannot write %s\n", output);
        return 1;
    }
    std::printf("ovrenderdemo: wrote %s\n", output);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* output = argc > 1 ? argv[1] : "post-effects.png";
    const char* worldOutput = argc > 2 ? argv[2] : "world.png";
    std::string error;
    // The scenes look for these files in the working folder, so they are written before a scene is
    // built.
    if (!ov::modelfile::WriteBuiltInEffects(".", error) || !ov::modelfile::WritePostEffects(".", error)) {
        std::fprintf(stderr, "ovrenderdemo: %s\n", error.c_str());
        return 1;
    }
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = false;
    parameters.Title = "ovrenderdemo";
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovrenderdemo: no GL surface: %s\n", error.c_str());
        return 1;
    }
    // The size must match ScreenWidth and ScreenHeight, which Mosaic uses as the bounds when it
    // reads each screenshot.
    vantry::IDevice* device =
        vantry::createDevice(vantry::video::EDT_OGLES2, vantry::core::dimension2d<int>(1024, 600), 16,
                             false, false, false, nullptr);
    if (!device) {
        std::fprintf(stderr, "ovrenderdemo: no OpenGL ES device\n");
        return 1;
    }
    // Each scene is local to its function and is gone before the device is dropped below. A
    // failure in the first skips the world picture.
    int result = drawPostEffects(device, output);
    if (result == 0)
        result = drawWorld(device, worldOutput);
    device->drop();
    vantry::exit();
    return result;
}
