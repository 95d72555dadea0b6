// Random keys, touches, taps and frames over the in-game menu and the pages it pushes (the
// customisation page, the music box, the in-game loadout, the confirm box), in single player
// and in a match, where each page updates the states below it. Pages that remove or replace
// themselves inside their own update must leave nothing behind that is used afterwards (ASan
// reports it), and the stack never holds more than twelve states. Layout in StatesMenuFuzz.h.
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/StatesMenuFuzz.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/cMediaPlayer.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CTabControl.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevel.h"
#include "game/states/GS_IGMCustomizeInterface.h"
#include "game/states/GS_IGMLoadout.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/GS_MusicBoxMenu.h"
#include "game/states/LevelHooks.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

struct SMenuFuzzHooks : LevelHooks
{
    bool InMatch() override { return match; }
    bool IsHost() override { return false; }
    bool MatchStep(const char*) override { return false; }
    bool match = false;
};

SMenuFuzzHooks& MenuFuzzHooks()
{
    static SMenuFuzzHooks hooks;
    return hooks;
}

// Without a device: nothing is drawn. The settings are saved into a scratch folder.
Application* MenuFuzzApp()
{
    static Application* app = [] {
        Application* a = Application::GetInstance();
        if (!GlobalEventManager::Singleton)
            new GlobalEventManager();
        strSavePath = fuzzscratch::ScratchFolder("ovmenufuzz");
        if (!CGameSettings::Singleton)
            new CGameSettings();
        new cMediaPlayer();
        GS_InGameMenu::RegisterStates();
        return a;
    }();
    return app;
}

// The controls of the top state that a tap may reach, in a fixed order.
std::vector<CButton*> MenuFuzzControls(vqGameState* top)
{
    std::vector<CButton*> out;
    if (GS_InGameMenu* menu = dynamic_cast<GS_InGameMenu*>(top)) {
        if (CTab* page = menu->m_tabControl->GetTab(menu->m_tabControl->GetCurrentTab()))
            out.insert(out.end(), page->m_controls.begin(), page->m_controls.end());
        for (int i = 0; i < menu->m_tabControl->GetTabCount(); ++i)
            out.push_back(menu->m_tabControl->GetTab(i));
        out.insert(out.end(), {menu->m_resumeButton, menu->m_backButton, menu->m_loadoutButton});
    } else if (GS_MusicBoxMenu* box = dynamic_cast<GS_MusicBoxMenu*>(top)) {
        out = {box->m_playlistsButton, box->m_artistsButton, box->m_songsButton, box->m_playButton,
               box->m_backButton};
    } else if (GS_IGMCustomizeInterface* page = dynamic_cast<GS_IGMCustomizeInterface*>(top)) {
        out = {page->m_resetButton, page->m_doneButton};
    } else if (GS_IGMLoadout* loadout = dynamic_cast<GS_IGMLoadout*>(top)) {
        out = {loadout->m_okButton, loadout->m_backButton, loadout->m_weaponSelectors[0], loadout->m_weaponSelectors[1],
               loadout->m_weaponSelectors[2], loadout->m_weaponSelectors[3], loadout->m_perkSelector,
               loadout->m_itemSelector};
    }
    return out;
}

void MenuFuzzTap(Application* app, int a, int b)
{
    const std::vector<CButton*> controls = MenuFuzzControls(app->CurrentState());
    if (controls.empty())
        return;
    CButton* c = controls[std::size_t(a) % controls.size()];
    if (!c)
        return;
    const vantry::core::position2d<short> centre(short((c->m_rect.UpperLeftCorner.X + c->m_rect.LowerRightCorner.X) / 2),
                                                 short((c->m_rect.UpperLeftCorner.Y + c->m_rect.LowerRightCorner.Y) / 2));
    c->touchBegan(centre, 0);
    if ((b & 1) == 0)
        c->touchEnded(centre, 0);
}

void MenuFuzzOp(Application* app, int kind, int a, int b)
{
    using namespace statesmenufuzz;
    EventManager* bus = GlobalEventManager::Singleton;
    const short x = short(4 * a);
    const short y = short(2 * b + 50);
    switch (kind) {
    case OP_KEY_DOWN:
    case OP_KEY_UP:
        bus->raiseSync(EvGamePad(a % 16, kind == OP_KEY_DOWN, false));
        break;
    case OP_TOUCH_DOWN:
    case OP_TOUCH_UP:
        bus->raiseSync(EvTouchScreenPress(x, y, 1, kind == OP_TOUCH_DOWN, false));
        break;
    case OP_TOUCH_MOVE:
        bus->raiseSync(EvTouchScreenMove(x, y, 1));
        break;
    case OP_FRAME:
        app->Update();
        break;
    case OP_OPEN_MENU:
        if (CLevel* level = CLevel::GetLevel())
            level->OpenIngameMenu();
        break;
    case OP_DEVICE_KEY:
        app->OnDeviceKeyPressed((a & 1) == 0 ? 139 : 158);
        break;
    case OP_TAP:
        MenuFuzzTap(app, a, b);
        break;
    case OP_MUSIC_BOX:
        app->PushState(new GS_MusicBoxMenu((b & 1) != 0));
        break;
    case OP_LOADOUT:
        app->PushState(new GS_IGMLoadout());
        break;
    case OP_MATCH:
        MenuFuzzHooks().match = (a & 1) != 0;
        break;
    case OP_SCHEME:
        CGameSettings::Singleton->m_controlScheme = a % 10;
        break;
    default:
        app->PopState();
        break;
    }
}

} // namespace

OV_FUZZ_TARGET(fuzz_states_menu)
{
    g_ScreenW = 1024;
    g_ScreenH = 600;
    Application* app = MenuFuzzApp();
    // The settings an earlier input saved have no say in this one.
    fuzzscratch::EmptyScratchFolder();
    LevelHooks::Install(&MenuFuzzHooks());
    MenuFuzzHooks().match = false;
    GS_InGameMenu::ResetStatics();
    GS_IGMCustomizeInterface::s_touchPressed = false;
    CGameSettings::Singleton->m_controlScheme = 4;
    CGameSettings::Singleton->m_menuTab = 0;
    GS_InGame* inGame = new GS_InGame();
    inGame->m_pLevel = new CLevel();
    app->PushState(inGame);
    // A bounded run: each operation is at most one frame.
    for (size_t at = 0; at + 3 <= size && at < 3 * 400; at += 3) {
        MenuFuzzOp(app, data[at] % statesmenufuzz::OP_COUNT, data[at + 1], data[at + 2]);
        if (app->GetStateCount() > vqStateStack::MAX_STATES)
            std::abort();
    }
    app->ClearStateStack();
    GlobalEventManager::Singleton->Reset();
    LevelHooks::Install(nullptr);
    return 0;
}
