// The written arena with a spawner: the player shoots the enemies down one by one, the waves
// come each time fewer than two enemies live, the spawner runs to its end notice (EvSpawnEnd),
// and a level script that waits for that end and then for "AllEnemiesDead" is woken by the
// last death, in the frame it happens. Headless and seeded; two runs give the same trace.
#include "game/ai/CAIController.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/ObjectEvents.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/weapons/CDamage.h"
#include "platform/Rand.h"
#include "tests/game/ai/AITestSupport.h"
#include "tools/arenafile/lib/ArenaLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Counts the bus events of one type and the frame of the first.
struct SArenaBusCount : IEventRecv
{
    // The frame is read through a pointer to the run's own counter, so the frame kept is the one
    // being played when the event arrives. The pointer starts null and must be set before the
    // recorder is attached.
    void onEvent(const IEvent*, const EventManager*) override
    {
        if (count++ == 0)
            firstFrame = *frame;
    }
    const int* frame = nullptr;
    int count = 0;
    int firstFrame = -1;
};

// What one run leaves behind for the checks. A frame or wave of -1 means that the thing never
// happened, which keeps it apart from frame 0.
struct SWavesRun
{
    std::string trace;
    int spawnEnds = 0;
    int spawnEndFrame = -1;
    int allDead = 0;
    int allDeadFrame = -1;
    // Overwritten each time the controller's enemy count falls, so after the loop it names the
    // last such frame.
    int lastDeathFrame = -1;
    int scriptEndedFrame = -1;
    int scriptClearedFrame = -1;
    int spawned = 0;
    int lastWave = -1;
};

// A global the script has not set yet is nil and reads as 0, the same as a flag that is down. The
// push, the read and the pop leave the Lua stack as it was, which matters because this runs every
// frame.
int ArenaScriptGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const int v = lua_isnil(L, -1) ? 0 : static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return v;
}

// Builds a whole arena from nothing, plays it and returns the record. It returns a value, so it
// cannot use ASSERT macros: a failed setup is reported by EXPECT and then left by an early return.
SWavesRun RunArenaWaves()
{
    SWavesRun run;
    // The seeds and the roll timers are shared by the whole process and outlive a run. Without
    // these resets the second run would start where the first stopped and its trace could differ.
    g_nRandomSeed = 91;
    platform::SRand(91);
    CNPCComponent::ResetGlobalRollTimers();
    arenafile::SArenaOptions options;
    options.soldiers = 2;
    options.grunts = 1;
    options.guns = 0;
    options.waves = 2;
    options.waveSize = 2;
    const arenafile::SArena arena = arenafile::WriteArena(options);
    GlobalEventManager bus;
    int frame = 0;
    SArenaBusCount spawnEnd, allDead;
    // Both recorders watch the loop's counter by address, so it must stay the same variable
    // throughout the run.
    spawnEnd.frame = allDead.frame = &frame;
    bus.attach(EvObjectId::SPAWN_END, &spawnEnd);
    bus.attach(CAIController::EVENT_ALL_ENEMIES_DEAD, &allDead);
    auto player = MakeActor(1, 0, 0, 0, 1);
    player->m_bodyHeight = 180.0f;
    arenafile::SLoadedArena loaded = arenafile::LoadArena(arena, player.get());
    EXPECT_NE(nullptr, loaded.level);
    if (loaded.level == nullptr)
        return run;
    CLevel& level = *loaded.level;
    CAIController* ai = level.GetAIController();
    // A missing object and an object without a spawner component both end as a null spawner, so
    // one check covers the two cases.
    CGameObject* spawnerObject = loaded.zone->FindObject(arenafile::SPAWNER_ID);
    auto* spawner = spawnerObject != nullptr ? dynamic_cast<CSpawnManager*>(spawnerObject->GetComponent(CSpawnManager::TYPE)) : nullptr;
    EXPECT_NE(nullptr, spawner);
    if (spawner == nullptr)
        return run;

    CLuaScriptManager* scripts = CLuaScriptManager::Singleton;
    // The waits run one after the other, so "cleared" can be set only after "ended".
    const std::string text = "function ArenaEnd()\n"
                             "  WaitForEvent('SpawnEnd_5000') ended = 1\n"
                             "  WaitForEvent('AllEnemiesDead') cleared = 1\n"
                             "end\n";
    EXPECT_EQ(0, scripts->LoadFromBuffer(text.data(), static_cast<int>(text.size()), "arena", true));
    scripts->StartFunction(scripts->GetFuncRef("ArenaEnd"), 0, nullptr, -1);
    bus.UpdateEvents(0);

    std::ostringstream trace;
    // At 50 ms a frame, 1600 frames are 80 seconds of game time. The limit ends a run whose script
    // is never woken; its cleared frame then stays -1.
    for (frame = 0; frame < 1600 && run.scriptClearedFrame < 0; ++frame) {
        // Every 200 ms the player wounds the first enemy, in the order the controller
        // registered them, that still lives and shows.
        const int before = ai->GetEnemyCount();
        if (frame % 4 == 0) {
            CGameObject* victim = nullptr;
            // The visit goes on after a match, so the null test is what keeps the first enemy
            // found.
            ai->ForEachEnemy([&](CGameObject* o) {
                if (victim == nullptr && !o->IsDead() && o->IsEnabled())
                    victim = o;
            });
            // The shot is fired after the visit and not inside it, because a death can take the
            // enemy out of the list being walked.
            if (victim != nullptr) {
                CDamage shot;
                shot.m_amount = 40.0f;
                shot.m_type = DAMAGE_SHOT;
                shot.m_attacker = player.get();
                victim->ReceiveDamage(shot, false);
                trace << frame << " hits " << victim->GetID() << '\n';
            }
        }
        // The order matters: the bus runs after the simulation steps and the scripts after the
        // bus, so a death in this frame can be announced and wake the script before the frame
        // ends.
        ai->Update(50);
        level.GetZonesManager()->Update(50);
        level.UpdatePools(50);
        arenafile::PlayBodyKeys(loaded, 50);
        bus.UpdateEvents(50);
        scripts->Update(50);
        CNPCComponent::UpdateRollTimers(50);
        // This compares the count with the one taken before the shot, so it sees the net change:
        // one death and one arrival in the same frame cancel out.
        if (ai->GetEnemyCount() != before) {
            trace << frame << " enemies " << before << " -> " << ai->GetEnemyCount() << '\n';
            if (ai->GetEnemyCount() < before)
                run.lastDeathFrame = frame;
        }
        if (spawner->GetCurrentWave() != run.lastWave) {
            run.lastWave = spawner->GetCurrentWave();
            trace << frame << " wave " << run.lastWave << " with " << ai->GetEnemyCount() << " enemies\n";
        }
        // "ended" stays 1 once set, so the guard keeps its first frame. "cleared" needs none,
        // since setting its frame ends the loop.
        if (run.scriptEndedFrame < 0 && ArenaScriptGlobal(scripts->GetState(), "ended") == 1)
            run.scriptEndedFrame = frame;
        if (ArenaScriptGlobal(scripts->GetState(), "cleared") == 1)
            run.scriptClearedFrame = frame;
    }
    for (const CSpawnManager::TEnemySpawn& s : spawner->GetSpawns())
        run.spawned += s.m_object != nullptr ? 1 : 0;
    run.spawnEnds = spawnEnd.count;
    run.spawnEndFrame = spawnEnd.firstFrame;
    run.allDead = allDead.count;
    run.allDeadFrame = allDead.firstFrame;
    // The closing line puts the notice and script frames into the trace, so comparing two traces
    // compares these as well.
    trace << "spawn end " << run.spawnEndFrame << ", all dead " << run.allDeadFrame << " (" << run.allDead
          << "), script " << run.scriptEndedFrame << '/' << run.scriptClearedFrame << '\n';
    run.trace = trace.str();
    bus.detach(EvObjectId::SPAWN_END, &spawnEnd);
    bus.detach(CAIController::EVENT_ALL_ENEMIES_DEAD, &allDead);
    return run;
}

} // namespace

TEST(ArenaWaves, WavesRunToTheirEndAndTheLastDeathWakesTheWaitingScript)
{
    const SWavesRun a = RunArenaWaves();
    if (std::getenv("OV_AI_TRACE") != nullptr)
        std::printf("%s", a.trace.c_str());
    EXPECT_EQ(1, a.lastWave) << "both waves came";
    EXPECT_EQ(2, a.spawned) << "the last wave's two enemies";
    EXPECT_EQ(1, a.spawnEnds);
    // The script may pass its first wait later than the notice, but not before it.
    EXPECT_GE(a.scriptEndedFrame, a.spawnEndFrame);
    EXPECT_EQ(1, a.allDead) << "the level ran out of enemies once, at the end";
    EXPECT_EQ(a.lastDeathFrame, a.allDeadFrame);
    EXPECT_EQ(a.lastDeathFrame, a.scriptClearedFrame) << "woken in the frame of the last death";
    const SWavesRun b = RunArenaWaves();
    EXPECT_EQ(a.trace, b.trace);
}
