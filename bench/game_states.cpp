// The in-game menu's CPU cost per frame on the null driver (nothing rasterised): one program
// frame (bus, the menu's update over the frozen level, its drawing calls) while keys walk the
// focus and switch the tabs, against the 2 ms goal of a menu frame and the 50 ms in-game
// frame; beside it the same frames over the level stand-in alone, the cost of the frame
// without the menu.
#include "engine/core/IDevice.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/StateKinds.h"

#include <benchmark/benchmark.h>

namespace {

class CBenchLevelStandIn : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == GSK_INGAME; }
    void Update() override {}
    void Render() override {}
};

Application* BenchApp()
{
    static Application* app = [] {
        g_ScreenW = 1024;
        g_ScreenH = 600;
        Application* a = Application::GetInstance();
        a->m_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16,
                                           false, false, false, nullptr);
        if (!GlobalEventManager::Singleton)
            new GlobalEventManager();
        if (CGameSettings::Singleton)
            CGameSettings::Singleton->m_menuTab = 1;
        return a;
    }();
    return app;
}

// Keys that switch between the two tabs and walk the focus up and down, over and over.
const int BenchKeys[] = {1, 3, 3, 2, 0, 3, 2};

void RunFrames(benchmark::State& state, bool withMenu)
{
    Application* app = BenchApp();
    app->ClearStateStack();
    app->PushState(new CBenchLevelStandIn());
    if (withMenu)
        app->PushState(new GS_InGameMenu());
    std::size_t key = 0;
    for (auto _ : state) {
        const int code = BenchKeys[key++ % (sizeof(BenchKeys) / sizeof(BenchKeys[0]))];
        GlobalEventManager::Singleton->raiseSync(EvGamePad(code, true, false));
        GlobalEventManager::Singleton->raiseSync(EvGamePad(code, false, false));
        app->Update();
        if (!app->CurrentState()->isKindOf(withMenu ? GSK_INGAME_MENU : GSK_INGAME))
            state.SkipWithError("the menu left the stack");
    }
    state.counters["goal_ms"] = 2.0;
    state.counters["ingame_frame_ms"] = 50.0;
    app->ClearStateStack();
    GS_InGameMenu::ResetStatics();
}

void BM_InGameMenuFrame(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_InGameMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_LevelStandInFrame(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_LevelStandInFrame)->Unit(benchmark::kMicrosecond);

} // namespace
