// Every registered script function called from the input, on a small level (an active zone
// with a door, a damageable object, a teleporting enemy and an AI car) and a menu manager
// without screens: each call takes a function and an argument list drawn from the bytes
// (numbers, texts up to overlong, booleans, nil, tables; any count). A call may fail as a
// script error (a suspending function outside a coroutine) but never crashes.
#include "fuzz/FuzzTarget.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/menus/MenuManager.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SScriptCallInput
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool More() const { return at < size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
};

std::vector<SScriptFunction> ScriptCallFunctions()
{
    std::vector<SScriptFunction> all;
    const SScriptFunction* (*families[])(int*) = {GetLevelScriptFunctions, GetMenuScriptFunctions,
                                                    GetSoundScriptFunctions, GetMenuMPScriptFunctions,
                                                    GetObjectScriptFunctions, GetPlayerScriptFunctions};
    for (auto family : families) {
        int count = 0;
        const SScriptFunction* f = family(&count);
        all.insert(all.end(), f, f + count);
    }
    return all;
}

void PushScriptCallArgument(lua_State* L, SScriptCallInput& in)
{
    switch (in.Byte() % 6) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, in.Byte() & 1); break;
    case 2: lua_pushinteger(L, std::int16_t(in.Byte() | (in.Byte() << 8)) - 10); break;
    case 3: {
        std::uint8_t b[4] = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
        float f;
        std::memcpy(&f, b, 4);
        lua_pushnumber(L, f);
        break;
    }
    case 4: {
        const int length = in.Byte();
        std::string text;
        for (int i = 0; i < length && in.More(); ++i)
            text.push_back(char(in.Byte()));
        if (length > 250)
            text.append(4000, 'x');  // names far past any buffer
        lua_pushlstring(L, text.data(), text.size());
        break;
    }
    default: lua_newtable(L); break;
    }
}

// Objects at ids 1 to 4 for the lookups to find (ids drawn from the input are small often).
struct SScriptCallObjects
{
    explicit SScriptCallObjects(CLevel& level)
    {
        CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
        zone->m_activeCount = 1;
        door.AddComponent(std::make_unique<CDoorAIComponent>(&door));
        healthRecord.m_maxHealth = 100.0f;
        auto* health = new CHealthComponent(&target);
        health->SetTemplate(&healthRecord);
        target.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        enemy.m_team = 3;
        car.AddComponent(std::make_unique<CCarPhysicsComponent>(&car));
        car.AddComponent(std::make_unique<CCarAIComponent>(&car));
        for (CGameObject* o : {&door, &target, &enemy, &car})
            zone->AddObject(o);
        zone->UpdateAddRemoveLists();  // listed as after the level's next frame
    }
    CComponentHealth healthRecord;
    CGameObject door{1};
    CGameObject target{2};
    CGameObject enemy{3};
    CGameObject car{4};
};

} // namespace

OV_FUZZ_TARGET(fuzz_script_calls)
{
    static const std::vector<SScriptFunction> functions = ScriptCallFunctions();
    GlobalEventManager bus;
    CLevel level;
    CMenuManager menus;
    SScriptCallObjects objects(level);
    lua_State* L = CLuaScriptManager::Singleton->GetState();
    SScriptCallInput in{data, size};
    for (int call = 0; call < 64 && in.More(); ++call) {
        const unsigned pick = in.Byte() | (unsigned(in.Byte()) << 8);
        const SScriptFunction& f = functions[pick % functions.size()];
        const int top = lua_gettop(L);
        lua_pushcfunction(L, f.function);
        const int count = in.Byte() % 10;
        for (int i = 0; i < count; ++i)
            PushScriptCallArgument(L, in);
        lua_pcall(L, count, LUA_MULTRET, 0);
        lua_settop(L, top);
    }
    return 0;
}
