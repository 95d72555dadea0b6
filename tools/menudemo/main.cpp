// ovmenudemo [main.png] [second.png] [widgets.png] [carousel.png]: loads the demo menu (written by our writers)
// into the menu manager on the OpenGL ES driver, draws the main screen and writes its picture,
// taps its first button (whose Lua handler goes to the second screen), draws again and writes
// the second picture, goes back and taps "OPTIONS" for the widgets screen and writes the third,
// then checks the probe pixels of all three; then the same menus in the 3D carousel with a 3D
// prop (a model file it writes into the working folder), after "PLAY".
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/menudemo/MenuDemo.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const char* first = argc > 1 ? argv[1] : "menudemo.png";
    const char* second = argc > 2 ? argv[2] : "menudemo_second.png";
    const char* third = argc > 3 ? argv[3] : "menudemo_widgets.png";
    const char* fourth = argc > 4 ? argv[4] : "menudemo_carousel.png";
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = false;
    parameters.Title = "ovmenudemo";
    std::string error;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        std::fprintf(stderr, "ovmenudemo: no GL surface: %s\n", error.c_str());
        return 1;
    }
    vantry::IDevice* device =
        vantry::createDevice(vantry::video::EDT_OGLES2, vantry::core::dimension2d<int>(1024, 600),
                             16, false, false, false, nullptr);
    if (!device) {
        std::fprintf(stderr, "ovmenudemo: no device\n");
        return 1;
    }
    int result = 0;
    {
        menudemo::CDemo demo(device);
        if (!demo.Start(error)) {
            std::fprintf(stderr, "ovmenudemo: %s\n", error.c_str());
            device->drop();
            return 1;
        }
        for (int i = 0; i < 10; ++i)
            demo.Frame();
        auto main = demo.Shot();
        demo.Tap(menudemo::ButtonCentre.x, menudemo::ButtonCentre.y);
        for (int i = 0; i < 10; ++i)
            demo.Frame();
        auto next = demo.Shot();
        demo.Menus().GoToPrevMenuScreen();
        for (int i = 0; i < 10; ++i)
            demo.Frame();
        const bool widgetsShown = demo.ShowWidgets();
        auto widgets = demo.Shot();
        if (!gldemo::writePNG(main, first) || !gldemo::writePNG(next, second) ||
            !gldemo::writePNG(widgets, third)) {
            std::fprintf(stderr, "ovmenudemo: could not write the pictures\n");
            result = 1;
        }
        using menudemo::Near;
        using menudemo::PixelOf;
        const bool ok = Near(PixelOf(main, menudemo::ButtonProbe), menudemo::ButtonFace) &&
                        Near(PixelOf(main, menudemo::OverlayProbe), menudemo::OverlayFace) &&
                        Near(PixelOf(next, menudemo::PanelProbe), menudemo::ScreenTwoPanel) &&
                        Near(PixelOf(next, menudemo::BackgroundProbe), menudemo::Background) &&
                        widgetsShown &&
                        Near(PixelOf(widgets, menudemo::RectangleProbe), menudemo::RectangleColour) &&
                        Near(PixelOf(widgets, menudemo::PreviewProbe), menudemo::PreviewColour) &&
                        Near(PixelOf(widgets, menudemo::PastTableProbe), menudemo::Background);
        std::printf("ovmenudemo: wrote %s, %s and %s; probes %s\n", first, second, third,
                    ok ? "passed" : "FAILED");
        if (!ok)
            result = 1;
    }
    {
        // The same menus in the 3D carousel: after "PLAY" the second screen stands in front,
        // the main screen one slot behind it, faded; the 3D prop (a written model file) over
        // them at the lower right.
        menudemo::CDemo demo(device, true);
        if (!demo.Start(error)) {
            std::fprintf(stderr, "ovmenudemo: %s\n", error.c_str());
            result = 1;
        } else {
            for (int i = 0; i < 10; ++i)
                demo.Frame();
            demo.Tap(menudemo::ButtonCentre.x, menudemo::ButtonCentre.y);
            for (int i = 0; i < 15; ++i)
                demo.Frame();
            auto carousel = demo.Shot();
            using menudemo::Near;
            using menudemo::PixelOf;
            const bool ok = gldemo::writePNG(carousel, fourth) &&
                            demo.Menus().GetTopScreenId() == 11 &&
                            Near(PixelOf(carousel, menudemo::PanelProbe), menudemo::ScreenTwoPanel) &&
                            Near(PixelOf(carousel, menudemo::PropRedProbe), menudemo::PropRed) &&
                            Near(PixelOf(carousel, menudemo::PropGreenProbe), menudemo::PropGreen);
            std::printf("ovmenudemo: wrote %s; carousel probes %s\n", fourth,
                        ok ? "passed" : "FAILED");
            if (!ok)
                result = 1;
        }
    }
    device->drop();
    return result;
}
