// ovguidemo [picture.png] [gui.xml]: draws the GUI gallery (every element kind made by type
// name, the built-in font, the default skin) on the OpenGL ES driver into a 1024 x 600
// surface, writes the picture and the gallery's GUI file, loads that file into an empty GUI
// and checks that it draws the same picture, then checks the probe pixels.
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/guidemo/GUIGallery.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* picture = argc > 1 ? argv[1] : "guidemo.png";
    const char* guiFile = argc > 2 ? argv[2] : "guidemo.xml";
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = false;
    parameters.Title = "ovguidemo";
    std::string error;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovguidemo: no GL surface: %s\n", error.c_str());
        return 1;
    }
    int result = 0;
    vantry::IDevice* device =
        vantry::createDevice(vantry::video::EDT_OGLES2, vantry::core::dimension2d<int>(1024, 600),
                             16, false, false, false, nullptr);
    if (!device || !device->getGUIEnvironment()) {
        std::fprintf(stderr, "ovguidemo: no device\n");
        return 1;
    }
    vantry::gui::IGUIEnvironment* env = device->getGUIEnvironment();
    guidemo::holdTime();
    const int made = guidemo::build(env);
    guidemo::applyRuntimeState(env);
    if (!guidemo::drawFrame(device))
        std::fprintf(stderr, "ovguidemo: the frame did not draw\n");
    vantry::intrusive_ptr<vantry::video::CImage> first =
        device->getVideoDriver()->createScreenShot();
    if (!gldemo::writePNG(first, picture) || !env->saveGUI(guiFile)) {
        std::fprintf(stderr, "ovguidemo: could not write %s or %s\n", picture, guiFile);
        result = 1;
    }
    env->clear();
    env->loadGUI(guiFile);
    guidemo::applyRuntimeState(env);
    guidemo::drawFrame(device);
    vantry::intrusive_ptr<vantry::video::CImage> again =
        device->getVideoDriver()->createScreenShot();
    const bool same = first && again && first->getDataSize() == again->getDataSize() &&
                      std::memcmp(first->getData(), again->getData(), first->getDataSize()) == 0;
    if (!same && again) // for looking at the difference
        gldemo::writePNG(again, (std::string(picture) + ".reloaded.png").c_str());
    const std::string failed = first ? guidemo::failedProbes(first) : "no picture";
    std::printf("ovguidemo: %d element kinds; wrote %s and %s; reloaded picture %s; probes %s\n",
                made, picture, guiFile, same ? "identical" : "DIFFERENT",
                failed.empty() ? "pass" : failed.c_str());
    if (!same || !failed.empty())
        result = 1;
    device->drop();
    vantry::exit();
    return result;
}
