// A level with its script manager, the global event bus, and helpers that run script text and
// read globals back through the real Lua state.
#pragma once

#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/app/EvGeneric.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/ObjectEvents.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "tests/support/IoFixtures.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

struct ScriptFixture : ::testing::Test
{
    ScriptFixture() : manager(*CLuaScriptManager::Singleton) {}

    lua_State* L() const { return manager.GetState(); }

    // Compiles and runs a chunk; returns the status.
    int Run(const std::string& text, const char* chunk = "level")
    {
        return manager.LoadFromBuffer(text.data(), int(text.size()), chunk, true);
    }
    // Compiles and runs a chunk that must succeed.
    void Define(const std::string& text) { ASSERT_EQ(0, Run(text)) << text; }

    // Like the owners, keeps one registry reference per handler name.
    int Ref(const char* handler)
    {
        auto it = refs.find(handler);
        if (it == refs.end())
            it = refs.emplace(handler, manager.GetFuncRef(handler)).first;
        return it->second;
    }
    int Start(const char* handler, int owner = -1)
    {
        return manager.StartFunction(Ref(handler), 0, nullptr, owner);
    }

    // Globals as the script left them: nil reads as "nil".
    void PushGlobal(const char* name)
    {
        lua_pushstring(L(), name);
        lua_rawget(L(), LUA_GLOBALSINDEX);
    }
    std::string Text(const char* name)
    {
        PushGlobal(name);
        std::string s = lua_isnil(L(), -1) ? "nil" : lua_isboolean(L(), -1)
                                                         ? (lua_toboolean(L(), -1) ? "true" : "false")
                                                         : lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "?";
        lua_pop(L(), 1);
        return s;
    }
    int Int(const char* name)
    {
        PushGlobal(name);
        const int v = int(lua_tointeger(L(), -1));
        lua_pop(L(), 1);
        return v;
    }

    int BusySlots() const
    {
        int n = 0;
        for (int i = 0; i < CLuaScriptManager::THREAD_COUNT; ++i)
            n += manager.GetThread(i).GetStatus() != LuaThread::FREE ? 1 : 0;
        return n;
    }

    void Raise(unsigned int type, int instanceId = 0)
    {
        bus.raiseSync(EvObjectId(type, instanceId));
        bus.UpdateEvents(0);
    }

    std::map<std::string, int> refs;
    GlobalEventManager bus;
    CLevel level;
    CLuaScriptManager& manager;
};

// The application, its string table written from `table` made current. Its end destroys the
// application, but not the bus of a fixture, which the application would delete.
struct SApplicationWithStrings
{
    explicit SApplicationWithStrings(const std::vector<ov::tools::SStringTableEntry>& table)
        : app(Application::GetInstance())
    {
        Fill(strings, table);
        app->m_currentStrings = &strings;
    }
    // Loads the entries into a string table, in their order.
    static void Fill(CStrings& into, const std::vector<ov::tools::SStringTableEntry>& table)
    {
        ov::tools::SStringTableFiles files;
        EXPECT_TRUE(ov::tools::writeStringTable(table, files));
        vantry::io::IReadFile* t = ov::test::memoryFile(files.texts, "LEVEL_EN.bin");
        vantry::io::IReadFile* o = ov::test::memoryFile(files.offsets, "LEVEL_EN.off");
        vantry::io::IReadFile* n = ov::test::memoryFile(files.names, "LEVEL_map.bin");
        EXPECT_EQ(0, into.Load(t, o, n));
        t->drop();
        o->drop();
        n->drop();
    }
    ~SApplicationWithStrings()
    {
        app->m_currentStrings = app->m_mainStrings = app->m_levelStrings = nullptr;
        GlobalEventManager* bus = GlobalEventManager::Singleton;
        GlobalEventManager::Singleton = nullptr;
        Application::SelfDestroy();
        GlobalEventManager::Singleton = bus;
    }
    SApplicationWithStrings(const SApplicationWithStrings&) = delete;
    SApplicationWithStrings& operator=(const SApplicationWithStrings&) = delete;

    Application* app;
    CStrings strings;
};
