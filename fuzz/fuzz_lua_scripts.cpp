// Level scripts over arbitrary bytes, in the sandboxed state: the input is loaded as the chunk
// "level", its handlers (the first eight global functions named "Obj...", in name order) are
// started, and eight frames run with bus events of every kind the slots wait for in between.
#include "fuzz/FuzzTarget.h"
#include "game/app/EvGeneric.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectEvents.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The names of the chunk's handlers: global functions whose names begin with "Obj".
std::vector<std::string> Handlers(lua_State* L)
{
    std::vector<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1) &&
            std::strncmp(lua_tostring(L, -2), "Obj", 3) == 0)
            names.emplace_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    std::sort(names.begin(), names.end());
    if (names.size() > 8)
        names.resize(8);
    return names;
}

} // namespace

OV_FUZZ_TARGET(fuzz_lua_scripts)
{
    if (size > (1u << 16))
        return 0;
    GlobalEventManager bus;
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    zone->m_activeCount = 1;
    CGameObject objects[] = {CGameObject(1), CGameObject(2), CGameObject(3)};
    for (CGameObject& o : objects)
        zone->AddObject(&o);
    zone->UpdateAddRemoveLists();  // listed as after the level's next frame

    CLuaScriptManager& scripts = *CLuaScriptManager::Singleton;
    scripts.LoadFromBuffer(reinterpret_cast<const char*>(data), int(size), "level", true);
    const ScriptParam arg = ScriptParam::Int(1);
    for (const std::string& handler : Handlers(scripts.GetState()))
        scripts.StartFunction(scripts.GetFuncRef(handler.c_str()), 1, &arg, 1);
    static const unsigned int Types[] = {42, 43, 44, 45, 46, 47, 48, 56};
    for (int frame = 0; frame < 8; ++frame) {
        const unsigned int type = Types[frame];
        if (type == 42 || type == 47 || type == 48)
            bus.raiseSync(EvGeneric(type));
        else
            bus.raiseSync(EvObjectId(type, 1 + frame % 3));
        bus.UpdateEvents(100);
        level.Update(100);
    }
    std::fflush(stdout);
    return 0;
}
