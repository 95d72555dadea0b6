// The GUI per frame on the null driver through the real 2D driver: one drawAll of the GUI
// demo's gallery (every element kind) plus one mouse move routed through it, against the empty
// tree the game draws each frame, and against a bare loop of the same 2D fills (the gallery's fills and images captured
// once, replayed as plain fills) to show what the tree walk, skin and font cost on top.
#include "engine/core/IDevice.h"
#include "engine/core/SEvent.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/video/C2DDriver.h"
#include "tests/engine/gui/GUITestKit.h"
#include "tools/guidemo/GUIGallery.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vantry;

// The GUI demo's gallery: one element of every kind, with the table's and the list's rows
// selected as the picture shows them.
void buildGallery(gui::IGUIEnvironment* env)
{
    guidemo::build(env);
    guidemo::applyRuntimeState(env);
}

IDevice* makeDevice()
{
    return createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                        false, nullptr);
}

void frame(gui::IGUIEnvironment* env, int& x)
{
    x = (x + 7) % 1000;
    env->postEventFromUser(test::mouseEvent(EMIE_MOUSE_MOVED, x, 50));
    env->drawAll();
}

void BM_GalleryFrame(benchmark::State& state)
{
    IDevice* device = makeDevice();
    buildGallery(device->getGUIEnvironment());
    int x = 0;
    for (auto _ : state)
        frame(device->getGUIEnvironment(), x);
    device->drop();
}
BENCHMARK(BM_GalleryFrame);

void BM_EmptyTreeFrame(benchmark::State& state)
{
    IDevice* device = makeDevice();
    int x = 0;
    for (auto _ : state)
        frame(device->getGUIEnvironment(), x);
    device->drop();
}
BENCHMARK(BM_EmptyTreeFrame);

void BM_BareFills(benchmark::State& state)
{
    // The gallery's draw list, captured once on the recording driver.
    test::SGUIFixture capture;
    buildGallery(capture.Env);
    capture.Driver->Fills.clear();
    capture.Env->drawAll();
    const std::vector<test::SGUIFill> fills = capture.Driver->Fills;

    IDevice* device = makeDevice();
    video::C2DDriver* d2 = device->get2DDriver();
    for (auto _ : state)
        for (const test::SGUIFill& f : fills)
            d2->draw2DRectangle(f.UL, f.Dest, f.Clipped ? &f.Clip : nullptr);
    state.counters["fills"] = double(fills.size());
    device->drop();
}
BENCHMARK(BM_BareFills);

} // namespace
