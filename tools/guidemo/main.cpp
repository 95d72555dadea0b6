// ovguidemo [picture.png] [gui.xml]: draws the GUI gallery (every element kind made by type
// name, the built-in font, the default skin) on the OpenGL ES driver into a 1024 x 600
// surface, saves the gallery's GUI file, loads that file into an empty GUI and checks that it
// draws the same picture, then writes the picture and the GUI file and checks the probe pixels.
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/guidemo/GUIGallery.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool CopyFile(const char* from, const char* to)
{
    std::FILE* in = std::fopen(from, "rb");
    std::FILE* out = in ? std::fopen(to, "wb") : nullptr;
    bool ok = in && out;
    char buffer[65536];
    for (std::size_t n; ok && (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0;)
        ok = std::fwrite(buffer, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    if (in)
        std::fclose(in);
    if (out)
        ok = std::fclose(out) == 0 && ok;
    return ok;
}

} // namespace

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
    // The file dialog lists the working folder: the round trip goes through a file outside it,
    // and the outputs are written only after the second picture, so that a first run in a fresh
    // folder draws the same listing twice.
    char roundTrip[] = "/tmp/ovguidemo-XXXXXX";
    const int fd = mkstemp(roundTrip);
    if (fd >= 0)
        close(fd);
    if (fd < 0 || !env->saveGUI(roundTrip)) {
        std::fprintf(stderr, "ovguidemo: could not write the GUI file %s\n", roundTrip);
        result = 1;
    }
    env->clear();
    env->loadGUI(roundTrip);
    guidemo::applyRuntimeState(env);
    guidemo::drawFrame(device);
    vantry::intrusive_ptr<vantry::video::CImage> again =
        device->getVideoDriver()->createScreenShot();
    const bool same = first && again && first->getDataSize() == again->getDataSize() &&
                      std::memcmp(first->getData(), again->getData(), first->getDataSize()) == 0;
    if (!gldemo::writePNG(first, picture) || !CopyFile(roundTrip, guiFile)) {
        std::fprintf(stderr, "ovguidemo: could not write %s or %s\n", picture, guiFile);
        result = 1;
    }
    if (fd >= 0)
        std::remove(roundTrip);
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
