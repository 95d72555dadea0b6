// Random keys, touches and frames over the in-game state and the screens that lie over it (the
// dead screen, the confirm box with every action, the upgrades screen, the minigame, a sections
// reload). States that remove themselves inside their own update, with or without the level,
// must leave nothing behind that is used afterwards (ASan reports it), and the stack never holds
// more than twelve states. Layout in StatesFuzz.h.
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/StatesFuzz.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevel.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_FaneMinigame.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_Loading.h"
#include "game/states/GS_PlayerDead.h"
#include "game/states/GS_Upgrades.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Without a device: nothing is drawn or read from files (the level and the board are missing),
// which the states must bear as well. The trophies and upgrades the states save go to a scratch
// folder, emptied for each input so that no save of an earlier input has a say in this one.
Application* StatesFuzzApp()
{
    static Application* app = [] {
        strSavePath = fuzzscratch::ScratchFolder("ovfuzz-overlays");
        Application* a = Application::GetInstance();
        if (!GlobalEventManager::Singleton)
            new GlobalEventManager();
        return a;
    }();
    return app;
}

void StatesFuzzOp(Application* app, int kind, int a, int b)
{
    EventManager* bus = GlobalEventManager::Singleton;
    const short x = short(4 * a);
    const short y = short(2 * b + 50);
    switch (kind) {
    case statesfuzz::OP_KEY_DOWN:
    case statesfuzz::OP_KEY_UP:
        bus->raiseSync(EvGamePad(a % 16, kind == statesfuzz::OP_KEY_DOWN, false));
        break;
    case statesfuzz::OP_TOUCH_DOWN:
    case statesfuzz::OP_TOUCH_UP:
        bus->raiseSync(EvTouchScreenPress(x, y, 1, kind == statesfuzz::OP_TOUCH_DOWN, false));
        break;
    case statesfuzz::OP_TOUCH_MOVE:
        bus->raiseSync(EvTouchScreenMove(x, y, 1));
        break;
    case statesfuzz::OP_FRAME:
        app->Update();
        break;
    case statesfuzz::OP_DEAD:
        app->PushState(new GS_PlayerDead());
        break;
    case statesfuzz::OP_CONFIRM:
        app->PushState(new GS_Confirm(105, a % 4, (b & 1) != 0));
        break;
    case statesfuzz::OP_UPGRADES:
        app->PushState(new GS_Upgrades());
        break;
    case statesfuzz::OP_MINIGAME:
        GS_FaneMinigame::Start(a, "missing_board.txt");
        break;
    case statesfuzz::OP_SECTIONS: {
        GS_Loading* loading = new GS_Loading();
        loading->m_sectionsMode = true;
        loading->m_sections = b;
        GS_InGame::SetPendingLoading(loading);
        break;
    }
    default:
        app->PopState();
        break;
    }
}

} // namespace

OV_FUZZ_TARGET(fuzz_states_overlays)
{
    g_ScreenW = 1024;
    g_ScreenH = 600;
    Application* app = StatesFuzzApp();
    fuzzscratch::EmptyScratchFolder();
    GS_PlayerDead::s_touch = SButtonNavTouch();
    GS_Confirm::s_touch = SButtonNavTouch();
    GS_Upgrades::s_flag = -1;
    GS_Upgrades::s_touchPressed = false;
    GS_InGame* inGame = new GS_InGame();
    inGame->m_pLevel = new CLevel();
    app->PushState(inGame);
    // A bounded run: each operation is at most one frame.
    for (size_t at = 0; at + 3 <= size && at < 3 * 400; at += 3) {
        StatesFuzzOp(app, data[at] % statesfuzz::OP_COUNT, data[at + 1], data[at + 2]);
        if (app->GetStateCount() > vqStateStack::MAX_STATES)
            std::abort();
    }
    app->ClearStateStack();
    GlobalEventManager::Singleton->Reset();
    return 0;
}
