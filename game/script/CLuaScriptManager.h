// CLuaScriptManager: the game's one Lua 5.1 state and its 50 coroutine slots (LuaThread).
// Level, object and menu owners compile their script text as named chunks that define global
// handlers ("Obj%d_OnEnter"...), keep registry references to them and start them as
// coroutines; the manager advances sleeping slots once per frame (Update).
//
// Scripts come from data (levels, the game-objects library, menus), so the state is a
// sandbox: only the base (without dofile, loadfile, load, loadstring), string, table, math and
// coroutine libraries exist; precompiled chunks are refused; the allocator stops at
// MEMORY_CAP bytes and every call or resume at INSTRUCTION_BUDGET instructions (shared with
// the handlers it starts or calls), ending the script with an error; every entry into Lua is
// protected, so no script error reaches the panic handler. A delayed enable (yield kind 3)
// names its object by a handle the bridge issued to that coroutine, never by an address the
// script could supply.
// Starting, calling, stopping, loading and clearing may run inside a script function; they
// leave the main state's stack as they found it, since it then holds that function's arguments.
//
// A singleton (Singleton, set by the constructor, cleared by the destructor), created by the
// level or the menu manager, whichever needs it first. Main thread only.
#pragma once

#include "game/script/LuaApi.h"
#include "game/script/LuaThread.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class CGameObject;

// One argument handed to a started or called function: an integer or a float.
struct ScriptParam
{
    enum EType : std::uint8_t { INTEGER = 0, NUMBER = 1 };
    std::uint8_t type = INTEGER;
    union {
        std::int32_t intValue = 0;
        float floatValue;
    };

    static ScriptParam Int(std::int32_t v)
    {
        ScriptParam p;
        p.type = INTEGER;
        p.intValue = v;
        return p;
    }
    static ScriptParam Float(float v)
    {
        ScriptParam p;
        p.type = NUMBER;
        p.floatValue = v;
        return p;
    }
};

class CLuaScriptManager
{
public:
    static constexpr int THREAD_COUNT = 50;
    // Bytes the whole script state may hold; an allocation beyond fails as "out of memory".
    static constexpr std::size_t MEMORY_CAP = std::size_t(32) << 20;
    // Lua instructions one call or one resume may run before it ends with a script error. The
    // library's work in C (matching, copying, comparing, allocating) is charged in the same
    // units.
    static constexpr int INSTRUCTION_BUDGET = 20000000;
    // All script work of one frame (from one Update to the next). Update resumes a due slot
    // only while at least half of it is left, and with no more than what is left: fifty busy
    // slots cost one budget's time per frame, not fifty. A slot left out stays due and is the
    // first resumed next frame.
    static constexpr long long FRAME_BUDGET = INSTRUCTION_BUDGET;
    // Memory the functions of one chunk (level, menu, object library...) may hold, garbage they
    // made included: a chunk that fills its share gets the memory errors, and a quarter of the
    // memory stays for the other chunks' scripts.
    static constexpr std::size_t CHUNK_MEMORY_SHARE = MEMORY_CAP / 4 * 3;
    // Chunk names that get a share of their own; further ones share owner 0 (no share).
    static constexpr int MAX_MEMORY_OWNERS = 64;

    // Handlers started from inside running handlers (through script functions that start
    // others) may nest this deep; deeper starts are refused like a start without a free slot.
    static constexpr int MAX_NESTED_RESUMES = 32;

    // StartFunction's results.
    enum { START_STARTED = 1, START_BUSY = 2, START_NO_SLOT = 3 };

    CLuaScriptManager();
    ~CLuaScriptManager();
    CLuaScriptManager(const CLuaScriptManager&) = delete;
    CLuaScriptManager& operator=(const CLuaScriptManager&) = delete;

    // Stops every slot (the level calls it after its start handler, on respawn, the menus
    // while loading).
    void Init() { StopThreads(); }
    void StopThreads();
    // Advances slots 0 to 49 by the frame's milliseconds.
    void Update(int ms);

    // Compiles `length` bytes of text under the chunk name; returns Lua's status (0 success, 3
    // syntax error or refused precompiled chunk, 4 out of memory). With run false, or when
    // compiling fails, the chunk or the error message stays on the stack; otherwise the
    // chunk runs and the result is its call status (the stack is left as it was found).
    int LoadFromBuffer(const char* text, int length, const char* chunkName, bool run);
    // Registry reference to the global of that name; -1 when it is undefined. References are
    // never released.
    int GetFuncRef(const char* name);
    // Starts the referenced function as a coroutine: START_STARTED (also when the reference
    // holds nil: nothing runs), START_BUSY when it runs already, START_NO_SLOT.
    int StartFunction(int ref, int count, const ScriptParam* args, int owner);
    bool IsFunctionRunning(int ref) const;
    // Calls the global synchronously; returns its numeric result truncated to an integer
    // (saturated to the int range), else 0 (undefined name, error, other result).
    int CallFunction(const char* name, int count, const ScriptParam* args);

    void SetGlobal(const char* name, void* value);
    void SetGlobal(const char* name, const char* value);
    void SetGlobal(const char* name, double value);
    void SetGlobal(const char* name, float value);
    void SetGlobal(const char* name, int value);
    void SetGlobal(const char* name, bool value);

    // Stores the function as the global of that name. Each call of it is charged to the running
    // budget by the size of its text and table arguments, as the string library's functions are:
    // a native function may copy or read them whole.
    void RegisterCFunction(const char* name, lua_CFunction function);
    // The text on top of the stack, popped; empty when the top is no text.
    std::string GetErrorMsg();
    void GarbageCollect();
    // Sets every global whose key is a text and whose value is a boolean or number to nil.
    void ClearGlobals();
    // Loads and runs a script file of the data folder (a relative path without ".."); 1 on any
    // failure, else 0.
    int LoadFromFile(const char* path);
    // Compiles and runs the text; 1 on any failure, else 0.
    int LoadFromString(const char* text);
    // Runs the function on top of the stack; returns the call status (2 when the top is not a
    // function).
    int Start();
    // Closes the state and opens a new one, set up as by the constructor.
    void Reset();

    lua_State* GetState() const { return m_state; }
    LuaThread& GetThread(int index) { return *m_threads[index]; }
    const LuaThread& GetThread(int index) const { return *m_threads[index]; }

    // Delayed enables: a suspending script function asks for a handle naming `object` for its
    // coroutine and yields it; the slot takes it back when the coroutine yields kind 3. A
    // coroutine holds at most one pending handle; any yield clears it. Null (no handle) for a
    // coroutine that is not a busy slot's.
    void* IssueEnableHandle(lua_State* coroutine, CGameObject* object);
    // The object of the handle when `handle` is the one issued to `coroutine`, else null.
    CGameObject* TakeEnableHandle(lua_State* coroutine, const void* handle);

    // After a refused allocation, collects the garbage that the failed script left, so the
    // next script finds the memory free again.
    void RecoverMemory();
    // Brackets the manager's own work around a script (see SLimits::bookkeeping).
    void BeginBookkeeping() { ++m_limits->bookkeeping; }
    void EndBookkeeping() { --m_limits->bookkeeping; }

    // Counts the resumes running inside one another (LuaThread keeps it around lua_resume).
    void EnterResume() { ++m_resumeDepth; }
    void LeaveResume() { --m_resumeDepth; }

    // Brackets each call or resume that runs script code on `L`. Only an outermost run starts
    // a fresh budget (of NextRunBudget instructions): one entered from inside a running script
    // (a script function that starts or calls a handler) shares the running one's, so a script
    // that loops over such starts still ends. While it runs, memory the state allocates counts
    // against `owner`'s share (a chunk id from ChunkOwner). BeginRun returns what EndRun needs.
    int BeginRun(lua_State* L, int owner);
    void EndRun(int previousOwner);
    // The memory owner of the function at `index` of `L`: one per chunk name, 0 for none.
    int ChunkOwner(lua_State* L, int index);
    // Instructions and equivalent work charged in the last frame (up to the end of the last
    // Update).
    long long GetLastFrameWork() const { return m_lastFrameWork; }

    // Runs fn(L) inside lua_cpcall on the main state; prints and pops any error. Returns the
    // status (0 success).
    template <class F>
    int Protected(F&& fn);

    // Prints the message on top of the stack; Lua then ends the program. Every entry into Lua
    // is protected, so this is a last resort.
    static int funcPanic(lua_State* L);

    static CLuaScriptManager* Singleton;

    // Memory and instruction accounting of the state (the allocator's user data; the library's
    // charge function finds the meter at its start).
    struct SLimits
    {
        OvLuaMeter meter = {0, INSTRUCTION_BUDGET, 0, 0};
        std::size_t used = 0;
        std::size_t cap = MEMORY_CAP;
        // Bytes held per owner (blocks are tagged with the owner that allocated them) and the
        // owner of the running script.
        std::size_t ownerUsed[MAX_MEMORY_OWNERS] = {};
        int owner = 0;
        // An allocation was refused since the last collection.
        bool refused = false;
        // While above 0 the manager does its own bookkeeping around a script (references,
        // resume values, error reports), which the cap does not stop: a script that filled
        // the memory must not keep its slot from being freed.
        int bookkeeping = 0;
    };

private:
    void OpenState();
    void CloseState();
    static void* LuaAllocator(void* ud, void* ptr, std::size_t oldSize, std::size_t newSize);
    static void BudgetHook(lua_State* L, lua_Debug* ar);

    struct SEnableHandle
    {
        lua_State* coroutine;
        void* handle;
        CGameObject* object;
    };

    std::unique_ptr<SLimits> m_limits;
    lua_State* m_state = nullptr;
    std::vector<std::unique_ptr<LuaThread>> m_threads;
    std::vector<SEnableHandle> m_enableHandles;
    int m_resumeDepth = 0;
    int m_runDepth = 0;
    long long m_frameWork = 0;
    long long m_lastFrameWork = 0;
    // Budget of the next outermost run (Update lowers it to what the frame has left).
    long long m_nextRunBudget = INSTRUCTION_BUDGET;
    // The first slot Update visits: the one a spent frame budget left out last time.
    int m_firstSlot = 0;
    std::vector<std::string> m_chunkOwners;
    std::uintptr_t m_nextHandle = 0;
};

// Prints the stack of `L` from the bottom: "total in stack %d", then each entry.
void lua_stackDump(lua_State* L);

// Runs call.run(L, call.self) inside lua_cpcall on `L`; prints and pops an error. Returns the
// status (0 success).
struct SProtectedCall
{
    void (*run)(lua_State* L, void* self);
    void* self;
};
int LuaProtectedCall(lua_State* L, const SProtectedCall& call);

template <class F>
int CLuaScriptManager::Protected(F&& fn)
{
    using TFn = std::remove_reference_t<F>;
    SProtectedCall call{[](lua_State* L, void* self) { (*static_cast<TFn*>(self))(L); },
                        const_cast<void*>(static_cast<const void*>(&fn))};
    return LuaProtectedCall(m_state, call);
}
