#include "game/script/CLuaScriptManager.h"

#include "engine/core/os.h"
#include "game/app/SaveFile.h"
#include "game/script/LuaApi.h"
#include "game/script/LuaSandbox.h"
#include "game/script/ScriptBridge.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>

CLuaScriptManager* CLuaScriptManager::Singleton = nullptr;

// Instructions between two visits of the budget hook: small enough that a runaway call stops
// soon after its budget, large enough to cost nothing measurable.
static const int BUDGET_HOOK_STEP = 1000;

static void PrintStackTop(lua_State* L, const char* what)
{
    // Only a text is printed as it is: converting a number would allocate.
    const char* msg = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : luaL_typename(L, -1);
    vantry::os::Printer::logf(vantry::ELL_WARNING, "%s%s", what, msg);
}

namespace {
struct SCpcallArgs
{
    const SProtectedCall* call;
};
int CallThrough(lua_State* L)
{
    const SProtectedCall* call = static_cast<const SProtectedCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    call->run(L, call->self);
    return 0;
}
}  // namespace

int LuaProtectedCall(lua_State* L, const SProtectedCall& call)
{
    // An error skips the rest of the call: its bookkeeping bracket is closed here.
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    CLuaScriptManager::SLimits* limits = static_cast<CLuaScriptManager::SLimits*>(ud);
    const int bookkeeping = limits->bookkeeping;
    const int status = lua_cpcall(L, &CallThrough, const_cast<SProtectedCall*>(&call));
    limits->bookkeeping = bookkeeping;
    if (status != 0) {
        PrintStackTop(L, "Script error: ");
        lua_pop(L, 1);
    }
    return status;
}

CLuaScriptManager::CLuaScriptManager() : m_limits(std::make_unique<SLimits>())
{
    Singleton = this;
    OpenState();
}

CLuaScriptManager::~CLuaScriptManager()
{
    CloseState();
    if (Singleton == this)
        Singleton = nullptr;
}

void CLuaScriptManager::OpenState()
{
    m_limits->used = 0;
    m_state = lua_newstate(&LuaAllocator, m_limits.get());
    if (m_state == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_ERROR, "Script state cannot be created");
        return;
    }
    lua_atpanic(m_state, &funcPanic);
    for (int i = 0; i < THREAD_COUNT; ++i)
        m_threads.push_back(std::make_unique<LuaThread>(this));
    Protected([](lua_State* L) { OpenSandboxLibraries(L); });
    RegisterScriptFunctions(*this);
    lua_settop(m_state, 0);
}

void CLuaScriptManager::CloseState()
{
    if (m_state == nullptr)
        return;
    StopThreads();
    while (!m_threads.empty())
        m_threads.pop_back();
    m_enableHandles.clear();
    lua_close(m_state);
    m_chunkOwners.clear();
    m_state = nullptr;
}

void CLuaScriptManager::Reset()
{
    CloseState();
    OpenState();
}

namespace {
// Every block starts with a header naming the owner that allocated it, so the bytes an owner
// holds go down when the block is freed; it keeps the blocks' alignment.
struct alignas(std::max_align_t) SBlockHeader
{
    int owner;
};
}  // namespace

void* CLuaScriptManager::LuaAllocator(void* ud, void* ptr, std::size_t oldSize, std::size_t newSize)
{
    SLimits* limits = static_cast<SLimits*>(ud);
    SBlockHeader* block = ptr != nullptr ? static_cast<SBlockHeader*>(ptr) - 1 : nullptr;
    const std::size_t held = ptr != nullptr ? oldSize : 0;
    const int owner = block != nullptr ? block->owner : limits->owner;
    if (newSize == 0) {
        std::free(block);
        limits->used -= held;
        limits->ownerUsed[owner] -= held;
        return nullptr;
    }
    // Only growth can be refused: Lua relies on shrinking and freeing never failing.
    if (newSize > held && limits->bookkeeping == 0) {
        const std::size_t growth = newSize - held;
        OvLuaMeter& meter = limits->meter;
        if (meter.active) {
            // Filling the block is work the instruction count does not see. The allocator cannot
            // raise the error: the next instruction or charged call does (long strings are
            // charged before they are made, so a spent script copies no more of them).
            meter.charged += static_cast<long long>(growth / OV_LUA_BYTES_PER_STEP);
            if (meter.charged > meter.budget)
                meter.exhausted = 1;
        }
        const bool overShare = owner != 0 && limits->ownerUsed[owner] + growth > CHUNK_MEMORY_SHARE;
        if (overShare || limits->used + growth > limits->cap) {
            limits->refused = true;
            return nullptr;
        }
    }
    SBlockHeader* grown = static_cast<SBlockHeader*>(std::realloc(block, sizeof(SBlockHeader) + newSize));
    if (grown == nullptr)
        return newSize > held ? nullptr : ptr;  // a failed shrink keeps the larger block
    grown->owner = owner;
    limits->used = limits->used - held + newSize;
    limits->ownerUsed[owner] = limits->ownerUsed[owner] - held + newSize;
    return grown + 1;
}

void CLuaScriptManager::BudgetHook(lua_State* L, lua_Debug* /*ar*/)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    OvLuaMeter& meter = static_cast<SLimits*>(ud)->meter;
    meter.charged += lua_gethookcount(L);
    if (meter.charged > meter.budget)
        meter.exhausted = 1;
    if (meter.exhausted) {
        // From now on every instruction of this coroutine fails, so no pcall inside the script
        // can catch the error and go on (the sandbox's xpcall runs no handler for it either).
        lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, 1);
        luaL_error(L, OV_LUA_BUDGET_MESSAGE);
    }
}

void CLuaScriptManager::RecoverMemory()
{
    if (!m_limits->refused)
        return;
    m_limits->refused = false;
    // Not through a protected call: at the cap even the protected call's own closure may not
    // fit. The collection cannot fail: no script can make userdata with finalisers, and the cap
    // is lifted while the collector resizes its tables.
    const std::size_t cap = m_limits->cap;
    const int owner = m_limits->owner;
    m_limits->cap = ~std::size_t(0);
    m_limits->owner = 0;  // nor is the collector held to the running chunk's share
    lua_gc(m_state, LUA_GCCOLLECT, 0);
    m_limits->cap = cap;
    m_limits->owner = owner;
}

int CLuaScriptManager::BeginRun(lua_State* L, int owner)
{
    OvLuaMeter& meter = m_limits->meter;
    if (m_runDepth == 0) {
        meter.charged = 0;
        meter.exhausted = 0;
        meter.budget = m_nextRunBudget;
    }
    ++m_runDepth;
    meter.active = 1;
    lua_sethook(L, &BudgetHook, LUA_MASKCOUNT, meter.exhausted ? 1 : BUDGET_HOOK_STEP);
    const int previous = m_limits->owner;
    if (owner != 0)
        m_limits->owner = owner;
    return previous;
}

void CLuaScriptManager::EndRun(int previousOwner)
{
    m_limits->owner = previousOwner;
    if (--m_runDepth == 0) {
        m_limits->meter.active = 0;
        m_frameWork += m_limits->meter.charged;
    }
}

int CLuaScriptManager::ChunkOwner(lua_State* L, int index)
{
    if (!lua_isfunction(L, index) || lua_iscfunction(L, index))
        return 0;
    lua_Debug ar;
    lua_pushvalue(L, index);
    lua_getinfo(L, ">S", &ar);
    const std::string source = ar.source != nullptr ? ar.source : "";
    for (std::size_t i = 0; i < m_chunkOwners.size(); ++i) {
        if (m_chunkOwners[i] == source)
            return int(i) + 1;
    }
    if (int(m_chunkOwners.size()) + 1 >= MAX_MEMORY_OWNERS)
        return 0;
    m_chunkOwners.push_back(source);
    return int(m_chunkOwners.size());
}

int CLuaScriptManager::funcPanic(lua_State* L)
{
    // Nothing here allocates: the panic may come from an exhausted allocator.
    PrintStackTop(L, "");
    lua_pop(L, 1);
    return 0;
}

void CLuaScriptManager::StopThreads()
{
    const int top = lua_gettop(m_state);
    for (std::unique_ptr<LuaThread>& t : m_threads)
        t->Stop();
    lua_settop(m_state, top);
}

void CLuaScriptManager::Update(int ms)
{
    int leftOut = -1;
    for (int k = 0; k < THREAD_COUNT; ++k) {
        const int index = (m_firstSlot + k) % THREAD_COUNT;
        LuaThread* thread = m_threads[index].get();
        if (thread->m_status != LuaThread::SLEEPING && thread->m_status != LuaThread::ENABLE_PENDING) {
            thread->Update(ms, false);  // at most a detachment from the bus: no Lua involved
            continue;
        }
        const long long left = FRAME_BUDGET - m_frameWork;
        if (left < FRAME_BUDGET / 2) {
            // The frame's script time is spent: count down only; a due slot waits a frame.
            thread->Update(ms, false);
            if (leftOut < 0 && thread->m_countdown <= 0)
                leftOut = index;
            continue;
        }
        m_nextRunBudget = std::min<long long>(INSTRUCTION_BUDGET, left);
        Protected([this, thread, ms](lua_State*) {
            BeginBookkeeping();
            thread->Update(ms, true);
            EndBookkeeping();
        });
        m_nextRunBudget = INSTRUCTION_BUDGET;
        RecoverMemory();
    }
    if (m_runDepth > 0)
        return;  // an update from inside a script (a menu push): the frame goes on
    m_firstSlot = leftOut >= 0 ? leftOut : 0;
    m_lastFrameWork = m_frameWork;
    m_frameWork = 0;
    lua_settop(m_state, 0);
}

int CLuaScriptManager::LoadFromBuffer(const char* text, int length, const char* chunkName, bool run)
{
    if (text == nullptr || length < 0)
        length = 0;
    if (chunkName == nullptr)
        chunkName = "?";
    const int top = lua_gettop(m_state);
    int status = 0;
    if (IsPrecompiledChunk(text, std::size_t(length))) {
        // Compiled as text behind a blank, the chunk fails in Lua's own protected parser with a
        // syntax error on its first byte; nothing here allocates outside protection.
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Script \"%s\": precompiled chunks are not accepted", chunkName);
        const std::string asText = " " + std::string(text, std::size_t(length));
        status = luaL_loadbuffer(m_state, asText.data(), asText.size(), chunkName);
        return status != 0 ? status : (lua_pop(m_state, 1), LUA_ERRSYNTAX);
    }
    status = luaL_loadbuffer(m_state, text != nullptr ? text : "", std::size_t(length), chunkName);
    if (status != 0 || !run)
        return status;
    const int owner = BeginRun(m_state, ChunkOwner(m_state, -1));
    status = lua_pcall(m_state, 0, 0, 0);
    EndRun(owner);
    if (status != 0)
        PrintStackTop(m_state, "Script error: ");
    lua_settop(m_state, top);
    RecoverMemory();
    return status;
}

int CLuaScriptManager::GetFuncRef(const char* name)
{
    const int top = lua_gettop(m_state);
    int ref = LUA_REFNIL;
    Protected([&ref, name](lua_State* L) {
        lua_getfield(L, LUA_GLOBALSINDEX, name != nullptr ? name : "");
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    });
    lua_settop(m_state, top);
    return ref;
}

int CLuaScriptManager::StartFunction(int ref, int count, const ScriptParam* args, int owner)
{
    const int top = lua_gettop(m_state);
    LuaThread* freeSlot = nullptr;
    for (std::unique_ptr<LuaThread>& t : m_threads) {
        if (t->m_status != LuaThread::FREE) {
            if (t->m_functionRef == ref)
                return START_BUSY;
        } else if (freeSlot == nullptr) {
            freeSlot = t.get();
        }
    }
    if (freeSlot == nullptr || m_resumeDepth >= MAX_NESTED_RESUMES) {
        if (freeSlot != nullptr)
            vantry::os::Printer::logf(vantry::ELL_WARNING,
                                      "Script handler not started: handlers start one another too deeply");
        lua_settop(m_state, top);
        return START_NO_SLOT;
    }
    if (args == nullptr || count < 0)
        count = 0;
    Protected([this, freeSlot, ref, count, args](lua_State* L) {
        BeginBookkeeping();
        freeSlot->Start(L, ref, count, args);
        EndBookkeeping();
    });
    freeSlot->m_owner = owner;
    lua_settop(m_state, top);
    RecoverMemory();
    return START_STARTED;
}

bool CLuaScriptManager::IsFunctionRunning(int ref) const
{
    for (const std::unique_ptr<LuaThread>& t : m_threads) {
        if (t->m_status != LuaThread::FREE && t->m_functionRef == ref)
            return true;
    }
    return false;
}

static void PushParams(lua_State* L, int count, const ScriptParam* args)
{
    luaL_checkstack(L, count, "too many arguments");
    for (int i = 0; i < count; ++i) {
        if (args[i].type == ScriptParam::INTEGER)
            lua_pushinteger(L, args[i].intValue);
        else
            lua_pushnumber(L, args[i].floatValue);
    }
}

int CLuaScriptManager::CallFunction(const char* name, int count, const ScriptParam* args)
{
    if (args == nullptr || count < 0)
        count = 0;
    const int top = lua_gettop(m_state);
    int result = 0;
    Protected([this, &result, name, count, args](lua_State* L) {
        lua_getfield(L, LUA_GLOBALSINDEX, name != nullptr ? name : "");
        if (lua_isnil(L, -1))
            return;
        const int chunk = ChunkOwner(L, -1);
        PushParams(L, count, args);
        const int owner = BeginRun(L, chunk);
        const int status = lua_pcall(L, count, 1, 0);
        EndRun(owner);
        if (status != 0) {
            PrintStackTop(L, "Script error: ");
            return;
        }
        if (lua_type(L, -1) == LUA_TNUMBER)
            result = ScriptArgInt(L, -1);  // saturates past the int range instead of wrapping
    });
    lua_settop(m_state, top);
    RecoverMemory();
    return result;
}

template <class TPush>
static void SetGlobalWith(CLuaScriptManager& manager, const char* name, TPush push)
{
    if (name == nullptr)
        return;
    manager.Protected([name, &push](lua_State* L) {
        lua_pushstring(L, name);
        push(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
    });
}

void CLuaScriptManager::SetGlobal(const char* name, void* value)
{
    SetGlobalWith(*this, name, [value](lua_State* L) { lua_pushlightuserdata(L, value); });
}

void CLuaScriptManager::SetGlobal(const char* name, const char* value)
{
    SetGlobalWith(*this, name, [value](lua_State* L) { lua_pushstring(L, value != nullptr ? value : ""); });
}

void CLuaScriptManager::SetGlobal(const char* name, double value)
{
    SetGlobalWith(*this, name, [value](lua_State* L) { lua_pushnumber(L, lua_Number(value)); });
}

void CLuaScriptManager::SetGlobal(const char* name, float value)
{
    SetGlobalWith(*this, name, [value](lua_State* L) { lua_pushnumber(L, value); });
}

void CLuaScriptManager::SetGlobal(const char* name, int value)
{
    SetGlobalWith(*this, name, [value](lua_State* L) { lua_pushinteger(L, value); });
}

void CLuaScriptManager::SetGlobal(const char* name, bool value)
{
    SetGlobalWith(*this, name, [value](lua_State* L) { lua_pushboolean(L, value ? 1 : 0); });
}

// Every registered native function is called through this, with the function as its upvalue:
// a megabyte of text handed to a native function a hundred thousand times costs the budget what
// its copying costs the frame. Only the charge may raise an error here, before anything of the
// native function has run.
static int ChargedNativeCall(lua_State* L)
{
    std::size_t units = 1;
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        const int type = lua_type(L, i);
        if (type == LUA_TSTRING)
            units += lua_objlen(L, i) / OV_LUA_BYTES_PER_STEP;
        else if (type == LUA_TTABLE)
            units += lua_objlen(L, i);
    }
    ov_lua_charge(L, units);
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

void CLuaScriptManager::RegisterCFunction(const char* name, lua_CFunction function)
{
    SetGlobalWith(*this, name, [function](lua_State* L) {
        lua_pushcfunction(L, function);
        lua_pushcclosure(L, ChargedNativeCall, 1);
    });
}

std::string CLuaScriptManager::GetErrorMsg()
{
    std::string msg;
    if (lua_gettop(m_state) == 0)
        return msg;
    std::size_t len = 0;
    if (lua_type(m_state, -1) == LUA_TSTRING) {
        const char* text = lua_tolstring(m_state, -1, &len);
        msg.assign(text, len);
    }
    lua_pop(m_state, 1);
    return msg;
}

void CLuaScriptManager::GarbageCollect()
{
    Protected([](lua_State* L) { lua_gc(L, LUA_GCCOLLECT, 0); });
}

void CLuaScriptManager::ClearGlobals()
{
    const int top = lua_gettop(m_state);
    Protected([](lua_State* L) {
        lua_pushnil(L);
        while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
            const int type = lua_type(L, -1);
            lua_pop(L, 1);
            if (lua_type(L, -1) == LUA_TSTRING && (type == LUA_TBOOLEAN || type == LUA_TNUMBER)) {
                // Assigning nil to an existing field is allowed while walking the table.
                lua_pushvalue(L, -1);
                lua_pushnil(L);
                lua_rawset(L, LUA_GLOBALSINDEX);
            }
        }
    });
    lua_settop(m_state, top);
}

int CLuaScriptManager::LoadFromString(const char* text)
{
    if (text == nullptr)
        return 1;
    const int top = lua_gettop(m_state);
    const int status = LoadFromBuffer(text, int(std::strlen(text)), text, true);
    lua_settop(m_state, top);
    return status == 0 ? 0 : 1;
}

int CLuaScriptManager::LoadFromFile(const char* path)
{
    // Script files are data: only paths inside the data folder are opened.
    if (path == nullptr || path[0] == '\0' || path[0] == '/' || std::strstr(path, "..") != nullptr)
        return 1;
    // Read as a save is: a regular file only, without blocking on a FIFO, and a file larger
    // than the scripts' memory is refused before it is read.
    std::vector<unsigned char> bytes;
    if (!ReadSaveFile(path, bytes, MEMORY_CAP))
        return 1;
    const std::string s(bytes.begin(), bytes.end());
    const std::string chunkName = std::string("@") + path;
    const int top = lua_gettop(m_state);
    const int status = LoadFromBuffer(s.data(), int(s.size()), chunkName.c_str(), true);
    lua_settop(m_state, top);
    return status == 0 ? 0 : 1;
}

int CLuaScriptManager::Start()
{
    if (lua_gettop(m_state) == 0 || !lua_isfunction(m_state, -1)) {
        lua_settop(m_state, 0);
        return LUA_ERRRUN;
    }
    const int owner = BeginRun(m_state, ChunkOwner(m_state, -1));
    const int status = lua_pcall(m_state, 0, 0, 0);
    EndRun(owner);
    if (status != 0)
        PrintStackTop(m_state, "Script error: ");
    lua_settop(m_state, 0);
    RecoverMemory();
    return status;
}

void* CLuaScriptManager::IssueEnableHandle(lua_State* coroutine, CGameObject* object)
{
    TakeEnableHandle(coroutine, nullptr);
    // Only a slot's coroutine can hand a handle back. One a script made itself would only yield
    // the handle to the script and leave its entry behind after the coroutine is collected: the
    // list would grow without end, and a later coroutine at the same address could redeem it.
    bool slot = false;
    for (const std::unique_ptr<LuaThread>& t : m_threads)
        slot = slot || (t->m_status != LuaThread::FREE && t->m_coroutine == coroutine);
    if (!slot)
        return nullptr;
    // Any value the script cannot produce serves: scripts make no light userdata.
    void* handle = reinterpret_cast<void*>(++m_nextHandle);
    m_enableHandles.push_back(SEnableHandle{coroutine, handle, object});
    return handle;
}

CGameObject* CLuaScriptManager::TakeEnableHandle(lua_State* coroutine, const void* handle)
{
    for (auto it = m_enableHandles.begin(); it != m_enableHandles.end(); ++it) {
        if (it->coroutine != coroutine)
            continue;
        CGameObject* object = it->handle == handle ? it->object : nullptr;
        m_enableHandles.erase(it);
        return object;
    }
    return nullptr;
}

void lua_stackDump(lua_State* L)
{
    const int top = lua_gettop(L);
    vantry::os::Printer::logf("total in stack %d", top);
    for (int i = 1; i <= top; ++i) {
        switch (lua_type(L, i)) {
        case LUA_TSTRING: vantry::os::Printer::logf("string: '%s'", lua_tostring(L, i)); break;
        case LUA_TBOOLEAN: vantry::os::Printer::logf("boolean %s", lua_toboolean(L, i) ? "true" : "false"); break;
        case LUA_TNUMBER: vantry::os::Printer::logf("number: %g", double(lua_tonumber(L, i))); break;
        default: vantry::os::Printer::logf("%s", lua_typename(L, lua_type(L, i))); break;
        }
    }
}
