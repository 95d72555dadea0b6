// Script functions of the menus: screen changes and events for the top game state. They queue
// their work (the screen change happens at the menu manager's next update), so handlers that run
// inside the menus' own update never change the stack under it.
#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/states/vqGameState.h"

#include <iterator>

namespace {

// Menu_GoToMenu(id): "goto_screen:id" ("prev_screen" for -1) at the next menu update.
int Menu_GoToMenu(lua_State* L)
{
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->SendGoToMenuEvent(ScriptArgInt(L, 1));
    return 0;
}

// Menu_ChangeMenu(id): "change_screen:id" at the next menu update.
int Menu_ChangeMenu(lua_State* L)
{
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->SendChangeMenuEvent(ScriptArgInt(L, 1));
    return 0;
}

// Menu_SendStateEvent(name): the top game state receives the event (it acts in its Update).
int Menu_SendStateEvent(lua_State* L)
{
    const char* name = ScriptArgText(L, 1);
    vqGameState* top = Application::HasInstance() ? Application::GetInstance()->CurrentState()
                                                  : nullptr;
    if (top && name)
        top->OnEvent(vqGameState::EngineString(name));
    return 0;
}

const SScriptFunction MenuFunctions[] = {
    {"Menu_GoToMenu", Menu_GoToMenu},
    {"Menu_ChangeMenu", Menu_ChangeMenu},
    {"Menu_SendStateEvent", Menu_SendStateEvent},
};

} // namespace

void RegisterMenuScriptFunctions(CLuaScriptManager& manager)
{
    for (const SScriptFunction& f : MenuFunctions)
        manager.RegisterCFunction(f.name, f.function);
}
