// The game's start on the sample data set, headless on Mesa: the time from start-up to the
// main menu (compared with the same number of frames paced at the game's 30 frames a second),
// and the main thread's CPU time per frame of the main menu against the frame budget of 33 ms.
// The main thread's CPU time leaves out Mesa's rasteriser threads (llvmpipe), not the GL calls.
#include "bench/SampleRunFolder.h"
#include "engine/io/CFileSystem.h"
#include "game/app/AppPlaybook.h"
#include "game/app/Application.h"
#include "game/app/OVGame.h"
#include "game/menus/MenuManager.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "platform/EventPump.h"
#include "tools/sampledata/lib/SampleData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double ThreadCpuMs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

bool TopIs(int kind)
{
    return Application::HasInstance() && Application::GetInstance()->CurrentState() &&
           Application::GetInstance()->CurrentState()->isKindOf(kind);
}

SOVGameOptions Headless()
{
    SOVGameOptions o;
    o.Surface.AllowWindow = false;
    o.SleepMs = [](int) {}; // no frame pacing: the work alone
    return o;
}

void BM_StartToMainMenu(benchmark::State& state)
{
    if (!SampleRunFolder()) {
        state.SkipWithError("no sample data set");
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            frames = frame;
            if (TopIs(GSK_SPLASH))
                platform::ScriptExit();
        };
        OVGame game;
        if (game.start(options) != 0)
            state.SkipWithError("the game did not start");
    }
    state.counters["frames"] = frames;
    state.counters["paced_ms"] = frames * 1000.0 / 30.0;
}
BENCHMARK(BM_StartToMainMenu)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MainMenuFrameCpu(benchmark::State& state)
{
    if (!SampleRunFolder()) {
        state.SkipWithError("no sample data set");
        return;
    }
    const int measured = 200;
    double cpuMs = 0.0;
    for (auto _ : state) {
        SOVGameOptions options = Headless();
        int menuFrames = 0;
        double last = 0.0;
        cpuMs = 0.0;
        options.AfterFrame = [&](int frame) {
            if (TopIs(GSK_SPLASH) && frame % 5 == 0) {
                platform::ScriptTouch(platform::ESE_TOUCH, 0, 512, 300);
                platform::ScriptTouch(platform::ESE_RELEASE, 0, 512, 300);
            }
            if (!TopIs(GSK_MENU) || frame > 2000) {
                if (frame > 2000)
                    platform::ScriptExit();
                return;
            }
            // The menu's first frames play its screens' entry; the steady frames count.
            const double now = ThreadCpuMs();
            if (++menuFrames > 30)
                cpuMs += now - last;
            last = now;
            if (menuFrames == 30 + measured)
                platform::ScriptExit();
        };
        OVGame game;
        if (game.start(options) != 0 || menuFrames < 30 + measured)
            state.SkipWithError("the main menu was not reached");
    }
    state.counters["cpu_ms_per_frame"] = cpuMs / measured;
    state.counters["budget_ms"] = 1000.0 / 30.0;
}
BENCHMARK(BM_MainMenuFrameCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
