// Menu record files ("menus.lvc" after its header) over arbitrary bytes: the menu manager loads
// them step by step, enters the menus, runs frames with touches and string events and draws
// them, then unloads. Screen and button scripts run in the script sandbox.
#include "fuzz/FuzzTarget.h"
#include "fuzz/MenuFuzzFont.h"
#include "game/app/CMemoryStream.h"
#include "game/controls/TouchEvents.h"
#include "game/menus/MenuManager.h"
#include "game/menus/SpriteManager.h"
#include "game/script/CLuaScriptManager.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

OV_FUZZ_TARGET(fuzz_menus_lvc)
{
    static ovfuzz::CFuzzSpriteOutput output;
    static ovfuzz::CFuzzNoResources resources;
    // Made for each input: textures alive at exit would outlive the engine's bookkeeping.
    CSpriteManager sprites(&resources);
    ovfuzz::AddFuzzFonts(sprites, {"menu_font_big.bsprite"});
    static CLuaScriptManager* lua = new CLuaScriptManager();
    (void)lua;
    CSprite::SetOutput(&output);
    std::vector<uint8_t> copy(data, data + size);
    CMemoryStream stream(copy.data(), unsigned(copy.size()), false);
    CMenuManager menus;
    menus.LoadInit();
    int calls = 0;
    while (!menus.Load(&stream))
        if (++calls > 100000)
            std::abort(); // loading always ends
    menus.OnEnter();
    for (int frame = 0; frame < 6; ++frame) {
        const EvTouchScreenPress press(short(150 + frame), 120, 0, frame % 2 == 0, false);
        menus.onEvent(&press, nullptr);
        const EvTouchScreenMove move(short(100 + frame * 40), 125, 0);
        menus.onEvent(&move, nullptr);
        menus.Update(40);
        menus.Render();
    }
    for (CMenuScreen* s : menus.m_screens) {
        menus.OnEvent("goto_screen:" + std::to_string(s->m_id));
        menus.Update(10000);
    }
    menus.OnEvent("prev_screen");
    menus.Update(10000);
    menus.Render();
    menus.Unload();
    CLuaScriptManager::Singleton->StopThreads();
    return 0;
}
