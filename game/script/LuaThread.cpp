#include "game/script/LuaThread.h"

#include "engine/core/os.h"
#include "game/app/GlobalEventManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectEvents.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Yield kinds of the suspending script functions.
enum { YIELD_SLEEP = 2, YIELD_ENABLE = 3, YIELD_WAIT = 4 };

// Event names a waiting script may name, with the bus event type each listens to, in the
// order they are tested (the "SpawnEnd_" prefix and "WaitForEnemiesDead" are handled apart).
struct SWaitName
{
    const char* name;
    unsigned int type;
};
const SWaitName WaitNames[] = {
    {"AllEnemiesDead", 42}, {"TargetableDied", 43}, {"Paralyze", 45},        {"DeParalyze", 46},
    {"TargetHit", 47},      {"ActionListEmpty", 48}, {"CarPathEnded", 49},   {"TutorialStepEnded", 51},
    {"ThrowableDied", 56},
};
const char SpawnEndPrefix[] = "SpawnEnd_";
const std::size_t SpawnEndPrefixLength = sizeof(SpawnEndPrefix) - 1;

// What a resumed script's wait returns, per bus event type (null: the type is not listened to).
const char* ResumeName(unsigned int type)
{
    switch (type) {
    case 42: return "AllEnemiesDead";
    case 43: return "TargetableDied";
    case 44: return "SpawnEnd";
    case 45: return "Paralyze";
    case 46: return "DeParalyze";
    case 47: return "TargetHit";
    case 48: return "ActionListEmpty";
    case 49: return "CarPathEnded";
    case 51: return "TutorialStepEnded";
    case 56: return "ThrowableDied";
    default: return nullptr;
    }
}

}  // namespace

LuaThread::~LuaThread()
{
    if (m_previousStatus == WAITING || m_status == WAITING)
        DetachAll();
    if (m_status != FREE && m_mainState != nullptr && m_threadRef >= 0)
        luaL_unref(m_mainState, LUA_REGISTRYINDEX, m_threadRef);
}

bool LuaThread::Start(lua_State* L, int ref, int count, const ScriptParam* args)
{
    lua_pushliteral(L, "this");
    lua_rawget(L, LUA_GLOBALSINDEX);
    m_savedThis = lua_touserdata(L, -1);
    lua_pop(L, 1);
    m_awaitedIds.clear();
    m_mainState = L;

    m_coroutine = lua_newthread(L);
    m_threadRef = luaL_ref(L, LUA_REGISTRYINDEX);
    m_functionRef = ref;
    m_status = RUNNING;
    ++m_generation;

    lua_rawgeti(m_coroutine, LUA_REGISTRYINDEX, ref);
    m_memoryOwner = m_manager->ChunkOwner(m_coroutine, -1);
    if (lua_isnil(m_coroutine, -1)) {
        lua_pop(m_coroutine, 1);
        luaL_unref(L, LUA_REGISTRYINDEX, m_threadRef);
        m_threadRef = -1;
        m_status = FREE;
        return false;
    }
    luaL_checkstack(m_coroutine, count, "too many arguments");
    for (int i = 0; i < count; ++i) {
        if (args[i].type == 0)
            lua_pushinteger(m_coroutine, args[i].intValue);
        else
            lua_pushnumber(m_coroutine, args[i].floatValue);
    }
    Resume(count);
    return true;
}

void LuaThread::Resume(int count)
{
    lua_State* co = m_coroutine;
    const std::uint32_t generation = m_generation;
    // A reference of its own keeps the coroutine alive while it runs, even when the script
    // stops its slot (releasing the slot's reference) from inside.
    lua_pushthread(co);
    lua_xmove(co, m_mainState, 1);
    const int anchor = luaL_ref(m_mainState, LUA_REGISTRYINDEX);
    // Marked running while it runs: a script function that updates the game from inside (a
    // menu push) must not resume or stop this slot again as if it were still asleep.
    const int wokenFrom = m_status;
    m_status = RUNNING;
    m_manager->EnterResume();
    const int owner = m_manager->BeginRun(co, m_memoryOwner);
    m_manager->EndBookkeeping();  // the script itself runs under the cap
    const int result = lua_resume(co, count);
    m_manager->BeginBookkeeping();
    m_manager->EndRun(owner);
    m_manager->LeaveResume();
    luaL_unref(m_mainState, LUA_REGISTRYINDEX, anchor);
    if (generation == m_generation)
        m_status = wokenFrom;  // what the yield or the end is handled from
    if (generation != m_generation) {
        m_manager->TakeEnableHandle(co, nullptr);
        return;  // the script stopped or restarted this slot; its new state stands
    }
    if (result == LUA_YIELD) {
        HandleYield();
        return;
    }
    m_manager->TakeEnableHandle(co, nullptr);
    if (result != 0) {
        switch (result) {
        case LUA_ERRRUN: vantry::os::Printer::logf(vantry::ELL_ERROR, "Error Running Script..."); break;
        case LUA_ERRSYNTAX: vantry::os::Printer::logf(vantry::ELL_ERROR, "Error Syntax in Script..."); break;
        case LUA_ERRMEM: vantry::os::Printer::logf(vantry::ELL_ERROR, "Error Memory in Script..."); break;
        default: vantry::os::Printer::logf(vantry::ELL_ERROR, "Unknown Error in Script..."); break;
        }
        // The error object (chunk, line and message) is the top of the coroutine's stack; the
        // values below it are the dead handler's locals and would repeat the message.
        const char* message = lua_type(co, -1) == LUA_TSTRING ? lua_tostring(co, -1)
                                                             : luaL_typename(co, -1);
        vantry::os::Printer::logf(vantry::ELL_ERROR, "%s", message);
        // What the main state holds besides (the calls that started or resumed the handler).
        lua_stackDump(m_mainState);
    }
    Finish();
}

void LuaThread::Finish()
{
    m_previousStatus = m_status;
    m_status = FREE;
    if (m_threadRef >= 0)
        luaL_unref(m_mainState, LUA_REGISTRYINDEX, m_threadRef);
    m_threadRef = -1;
    ++m_generation;
}

void LuaThread::HandleYield()
{
    lua_State* co = m_coroutine;
    const int top = lua_gettop(co);
    const int kind = top >= 1 ? int(lua_tointeger(co, 1)) : 0;
    const int oldStatus = m_status;
    // A delayed enable counts only with the handle the bridge issued to this coroutine.
    CGameObject* enableObject =
        m_manager->TakeEnableHandle(co, kind == YIELD_ENABLE && top >= 3 ? lua_touserdata(co, 3) : nullptr);

    if (kind == YIELD_SLEEP) {
        m_previousStatus = oldStatus;
        m_status = SLEEPING;
        m_countdown = top >= 2 ? ScriptArgInt(co, 2) : 0;  // a delay past int's range saturates
    } else if (kind == YIELD_ENABLE && enableObject != nullptr) {
        m_previousStatus = oldStatus;
        m_status = ENABLE_PENDING;
        m_countdown = top >= 2 ? ScriptArgInt(co, 2) : 0;  // a delay past int's range saturates
        m_object = enableObject;
    } else if (kind == YIELD_WAIT) {
        m_previousStatus = oldStatus;
        m_status = WAITING;
        AttachWaits(2);
    } else {
        if (kind == YIELD_ENABLE)
            vantry::os::Printer::logf(vantry::ELL_WARNING,
                                      "Script yield 3 without an enable handle of its own: ignored");
        // Never resumed again: the slot stays busy until it is stopped.
        m_previousStatus = oldStatus;
    }
    lua_settop(co, 0);
}

void LuaThread::AttachWaits(int firstIndex)
{
    lua_State* co = m_coroutine;
    const int top = lua_gettop(co);
    GlobalEventManager* bus = GlobalEventManager::Singleton;
    auto attach = [this, bus](unsigned int type) {
        m_attachedTypes.push_back(int(type));
        if (bus != nullptr)
            bus->attach(type, this);
    };
    for (int i = firstIndex; i <= top; ++i) {
        if (lua_type(co, i) != LUA_TSTRING) {
            const char* text = lua_tostring(co, i);
            vantry::os::Printer::logf(vantry::ELL_WARNING, "unexpected parameter type %s for arg %d ",
                                      text != nullptr ? text : luaL_typename(co, i), i);
            continue;
        }
        const char* name = lua_tostring(co, i);
        bool matched = false;
        for (int n = 0; n < 2 && !matched; ++n) {
            if (std::strcmp(name, WaitNames[n].name) == 0) {
                attach(WaitNames[n].type);
                matched = true;
            }
        }
        if (matched)
            continue;
        if (std::strncmp(name, SpawnEndPrefix, SpawnEndPrefixLength) == 0) {
            m_spawnId = ScriptTextInt(name + SpawnEndPrefixLength);
            attach(EvObjectId::SPAWN_END);
            continue;
        }
        if (std::strcmp(name, "WaitForEnemiesDead") == 0) {
            // A target's death comes as an EvObjectId of type 43 (its only payload is the dead
            // object's id, so it has no class of its own); so does "TargetableDied" below.
            attach(EvObjectId::TARGET_DEAD);
            m_awaitedIds.clear();
            for (int k = i + 1; k <= top; ++k)
                m_awaitedIds.push_back(int(lua_tointeger(co, k)));
            break;
        }
        for (const SWaitName& w : WaitNames) {
            if (std::strcmp(name, w.name) == 0) {
                attach(w.type);
                break;
            }
        }
    }
}

void LuaThread::DetachAll()
{
    GlobalEventManager* bus = GlobalEventManager::Singleton;
    if (bus != nullptr) {
        for (int type : m_attachedTypes)
            bus->withdraw(unsigned(type), this);
    }
    m_attachedTypes.clear();
}

void LuaThread::RestoreThis()
{
    lua_pushstring(m_mainState, "this");
    lua_pushlightuserdata(m_mainState, m_savedThis);
    lua_rawset(m_mainState, LUA_GLOBALSINDEX);
}

void LuaThread::Update(int ms, bool mayResume)
{
    if (m_status == SLEEPING || m_status == ENABLE_PENDING) {
        // Saturates: a delay near INT_MIN must still count as elapsed, not wrap to a huge one.
        const long long left = static_cast<long long>(m_countdown) - ms;
        m_countdown = int(std::clamp<long long>(left, INT_MIN, INT_MAX));
        if (m_countdown <= 0 && mayResume) {
            RestoreThis();
            if (m_status == ENABLE_PENDING && m_object != nullptr)
                m_object->Enable(true);
            m_object = nullptr;
            Resume(0);
        }
        if (m_previousStatus == WAITING && m_status != WAITING) {
            DetachAll();
            m_previousStatus = FREE;
        }
    } else if (m_status == FREE && m_previousStatus == WAITING) {
        DetachAll();
        m_previousStatus = FREE;
    }
}

void LuaThread::Stop()
{
    if (m_status == WAITING || m_previousStatus == WAITING)
        DetachAll();
    if (m_status != FREE) {
        m_countdown = 0;
        if (m_threadRef >= 0 && m_mainState != nullptr)
            luaL_unref(m_mainState, LUA_REGISTRYINDEX, m_threadRef);
        m_threadRef = -1;
        m_status = FREE;
        m_object = nullptr;
        if (m_manager != nullptr)
            m_manager->TakeEnableHandle(m_coroutine, nullptr);
        ++m_generation;
    }
    m_previousStatus = FREE;
}

void LuaThread::onEvent(const IEvent* event, const EventManager* /*manager*/)
{
    if (m_status != WAITING || event == nullptr)
        return;
    const unsigned int type = event->m_type;
    if (ResumeName(type) == nullptr)
        return;
    // Deaths, spawn ends and thrown objects carry the instance id of the object concerned.
    const int instanceId = (type == 43 || type == 44 || type == 56)
                               ? static_cast<const EvObjectId*>(event)->m_instanceId
                               : 0;
    if (type == 44 && instanceId != m_spawnId)
        return;
    if (type == 43 && !m_awaitedIds.empty()) {
        bool found = false;
        for (auto it = m_awaitedIds.begin(); it != m_awaitedIds.end(); ++it) {
            if (*it == instanceId) {
                m_awaitedIds.erase(it);
                found = true;
                break;
            }
        }
        if (!found || !m_awaitedIds.empty())
            return;
    }
    LuaThread* self = this;
    CLuaScriptManager* manager = m_manager;
    const int top = lua_gettop(m_mainState);
    manager->Protected([self, manager, type, instanceId](lua_State*) {
        manager->BeginBookkeeping();
        self->ResumeFromEvent(type, instanceId);
        manager->EndBookkeeping();
    });
    lua_settop(m_mainState, top);
    m_manager->RecoverMemory();
}

void LuaThread::ResumeFromEvent(unsigned int type, int instanceId)
{
    RestoreThis();
    DetachAll();
    lua_pushstring(m_coroutine, ResumeName(type));
    int count = 1;
    if (type == 56) {
        lua_pushinteger(m_coroutine, instanceId);
        count = 2;
    }
    Resume(count);
}
