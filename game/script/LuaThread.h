// LuaThread: one of the script manager's 50 coroutine slots. A started handler runs as a Lua
// coroutine in a slot until it returns; it may suspend itself by yielding a kind: 2 sleep for
// some milliseconds, 3 enable an object after a delay, 4 wait for named game events (the slot
// then listens on the global event bus). The manager advances sleeping slots once per frame;
// the bus resumes waiting ones. Owned by CLuaScriptManager. Main thread only.
#pragma once

#include "game/app/IEventRecv.h"

#include <cstdint>
#include <vector>

struct lua_State;
class CGameObject;
class CLuaScriptManager;
struct ScriptParam;

class LuaThread : public IEventRecv
{
public:
    enum EStatus { FREE = 0, RUNNING = 1, SLEEPING = 2, ENABLE_PENDING = 3, WAITING = 4 };

    explicit LuaThread(CLuaScriptManager* manager) : m_manager(manager) {}
    ~LuaThread() override;
    LuaThread(const LuaThread&) = delete;
    LuaThread& operator=(const LuaThread&) = delete;

    // Starts the function of registry reference `ref` with the arguments and runs it to its
    // first suspension or its end. Returns false (slot left free) when the reference holds
    // nil. Must be called inside a protected call on the main state `L`.
    bool Start(lua_State* L, int ref, int count, const ScriptParam* args);
    // One frame: counts sleeping and enable-pending slots down by `ms` and, with `mayResume`,
    // resumes them when their time is up; must then be called inside a protected call.
    void Update(int ms, bool mayResume);
    // Frees the slot (its coroutine is left to the collector) and leaves the event bus.
    void Stop();

    void onEvent(const IEvent* event, const EventManager* manager) override;

    int GetStatus() const { return m_status; }
    int GetFunctionRef() const { return m_functionRef; }
    int GetCountdown() const { return m_countdown; }
    const std::vector<int>& GetAwaitedIds() const { return m_awaitedIds; }
    const std::vector<int>& GetAttachedTypes() const { return m_attachedTypes; }
    lua_State* GetCoroutine() const { return m_coroutine; }

    int m_owner = -1;

private:
    friend class CLuaScriptManager;

    // Resumes the coroutine with the `count` values on its stack top and handles how it
    // stopped. Must be called inside a protected call on the main state.
    void Resume(int count);
    void HandleYield();
    void AttachWaits(int firstIndex);
    void DetachAll();
    void Finish();
    void RestoreThis();
    // Resumes from the bus: `names` values pushed after the event matched.
    void ResumeFromEvent(unsigned int type, int instanceId);

    CLuaScriptManager* m_manager = nullptr;
    int m_status = FREE;
    int m_previousStatus = FREE;
    int m_countdown = 0;
    int m_spawnId = 0;
    std::vector<int> m_awaitedIds;
    std::vector<int> m_attachedTypes;
    lua_State* m_coroutine = nullptr;
    lua_State* m_mainState = nullptr;
    int m_functionRef = -1;
    int m_threadRef = -1;
    void* m_savedThis = nullptr;
    CGameObject* m_object = nullptr;
    // Counts starts and stops: a resume notices that the script stopped or restarted its own
    // slot meanwhile (through a function that resets the scripts) and leaves the slot alone.
    std::uint32_t m_generation = 0;
    // The memory owner (the chunk) of the started function.
    int m_memoryOwner = 0;
};
