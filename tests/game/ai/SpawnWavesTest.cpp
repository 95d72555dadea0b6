// The spawn manager's wave timeline: thresholds, the -260 start clock, delays, object ids,
// short waves, the end notice and "reset".
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CGroupComponent.h"
#include "game/app/GlobalEventManager.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/ObjectEvents.h"
#include "tests/game/ai/AITestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Hands out objects it makes itself (team 2, so the controller counts them as aliens once
// registered) and no teleport effects.
class CTestSpawner : public CSpawnManager
{
public:
    using CSpawnManager::CSpawnManager;
    // Owns each actor handed out. TakeFromPool returns raw pointers into this list; when the
    // vector grows only the unique_ptrs move, so pointers given out earlier stay valid.
    std::vector<std::unique_ptr<CGameObject>> made;
    // Counts requests per template, not actors made: the count goes up before the null answers, so
    // a refused template is counted too.
    std::map<int, int> taken;

protected:
    CGameObject* TakeFromPool(int templateId) override
    {
        ++taken[templateId];
        if (templateId == TELEPORT_EFFECT_TEMPLATE || templateId == 404)
            return nullptr;  // no effects in the pool; 404 is a template the pool lacks
        made.push_back(MakeActor(-1, 0, 0, 0, 2));
        made.back()->m_templateId = templateId;
        return made.back().get();
    }
};

// An entry's position in its wave picks the spawn location, so a template of -1 is how the tests
// leave a location empty without shifting the entries after it.
CContainerEnemy Enemy(int templateId, int delay, int scriptArg = -1)
{
    CContainerEnemy e;
    e.m_templateId = templateId;
    e.m_delay = delay;
    e.m_scriptArg = scriptArg;
    return e;
}

// startBelow is compared with the number of living aliens the controller knows: with 1, the wave
// starts only when none is left.
CContainerWave Wave(std::vector<CContainerEnemy> enemies, int startBelow, int group = 0)
{
    CContainerWave w;
    w.m_enemies = std::move(enemies);
    w.m_startBelow = startBelow;
    w.m_group = group;
    return w;
}

struct SBusRecorder : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override
    {
        // The cast has no type check; it holds because the fixture attaches this recorder to
        // SPAWN_END alone.
        ids.push_back(static_cast<const EvObjectId*>(e)->m_instanceId);
    }
    std::vector<int> ids;
};

struct SSpawnFixture
{
    explicit SSpawnFixture(const CComponentSpawnManager& r) : record(r)
    {
        bus.attach(EvObjectId::SPAWN_END, &recv);
        bus.UpdateEvents(0);
        spawner = new CTestSpawner(&owner);
        owner.AddComponent(spawner);
        spawner->SetTemplate(&record);
        spawner->Load(nullptr);
        spawner->Init();
    }
    GlobalEventManager bus;
    SBusRecorder recv;
    // The spawner is never handed this controller. Tests change the alien count through it to hold
    // a wave back or let it go.
    CAIController ai{nullptr};
    // A copy of the test's record. The spawner gets its address, so it is declared before the
    // owner and is destroyed after it.
    CComponentSpawnManager record;
    CGameObject owner{5};
    CTestSpawner* spawner = nullptr;
};

} // namespace

TEST(SpawnManager, DelayZeroSpawnsTheFrameAfterTheWaveStartsAndShowsOnceTheClockPassesIt)
{
    CComponentSpawnManager r;
    r.m_spawnPointIds = {1};
    r.m_waves = {Wave({Enemy(300, 0, 7)}, 1)};
    SSpawnFixture f(r);

    f.spawner->Update(50);  // wave 0 starts: clock -260, the entry waits (0 - 259 > -260)
    EXPECT_EQ(0, f.spawner->GetCurrentWave());
    // The clock moves on after the entries were checked: this update checked them at -260 and
    // leaves -210 for the next one.
    EXPECT_EQ(CSpawnManager::WAVE_START_TIME + 50, f.spawner->GetWaveTime());
    EXPECT_EQ(0, f.spawner->GetSpawns()[0].m_state);
    f.spawner->Update(50);  // clock -210: spawned, hidden
    ASSERT_EQ(1, f.spawner->GetSpawns()[0].m_state);
    CGameObject* enemy = f.spawner->GetSpawns()[0].m_object;
    ASSERT_NE(nullptr, enemy);
    EXPECT_FALSE(enemy->IsEnabled());
    // The id is 9999 + 100 x wave + location, here 9999 + 0 + 0.
    EXPECT_EQ(9999, enemy->GetID());
    for (int i = 0; i < 3; ++i)
        f.spawner->Update(50);  // -160, -110, -60: not yet past 0
    EXPECT_EQ(1, f.spawner->GetSpawns()[0].m_state);
    f.spawner->Update(50);  // -10
    // Counted from the wave's start this is the seventh update, so an entry without delay needs
    // seven frames of 50 ms to be shown.
    f.spawner->Update(50);  // 40 > 0: shown
    EXPECT_EQ(2, f.spawner->GetSpawns()[0].m_state);
    EXPECT_TRUE(enemy->IsEnabled());
    EXPECT_TRUE(f.spawner->IsWaveDone());
}

TEST(SpawnManager, ObjectIdsCountWavesByHundredsAndTheEndIsAnnouncedOnce)
{
    CComponentSpawnManager r;
    r.m_spawnPointIds = {1, 2, 3, 4};
    // Waves without enemies finish in the update that starts them, which brings the wave index to
    // 2 quickly.
    CContainerWave none = Wave({Enemy(-1, 0), Enemy(-1, 0), Enemy(-1, 0), Enemy(-1, 0)}, 1);
    r.m_waves = {none, none, Wave({Enemy(-1, 0), Enemy(404, 0), Enemy(-1, 0), Enemy(300, 0)}, 1)};
    SSpawnFixture f(r);
    f.spawner->Update(50);  // wave 0: all -1, done after one pass
    EXPECT_EQ(0, f.spawner->GetCurrentWave());
    EXPECT_TRUE(f.spawner->IsWaveDone());
    f.spawner->Update(50);  // wave 1, likewise
    f.spawner->Update(50);  // wave 2 starts
    EXPECT_EQ(2, f.spawner->GetCurrentWave());
    // The bound turns a timeline that never ends into a failed check instead of a hang.
    for (int i = 0; i < 20 && !f.spawner->IsEnded(); ++i)
        f.spawner->Update(50);
    // Location 1 asked for a template the pool lacks: no enemy, still done.
    EXPECT_EQ(nullptr, f.spawner->GetSpawns()[1].m_object);
    // State 2 does not promise an object: code that walks the spawns must check m_object for null
    // first.
    EXPECT_EQ(2, f.spawner->GetSpawns()[1].m_state);
    ASSERT_NE(nullptr, f.spawner->GetSpawns()[3].m_object);
    // Wave 2, location 3: 9999 + 200 + 3 = 10202. The empty locations before it still count.
    EXPECT_EQ(10202, f.spawner->GetSpawns()[3].m_object->GetID());
    EXPECT_TRUE(f.spawner->IsEnded());

    f.bus.UpdateEvents(0);
    // IsEnded is already true here, but the notice has not gone out; it takes a further update of
    // the spawner.
    EXPECT_TRUE(f.recv.ids.empty());
    f.spawner->Update(50);
    f.spawner->Update(50);
    f.bus.UpdateEvents(0);
    // The notice carries the owner's id, not an enemy's. Two updates ran since the last check, yet
    // there is one entry.
    EXPECT_EQ(std::vector<int>{5}, f.recv.ids);
    EXPECT_FALSE(f.owner.IsEnabled());
}

TEST(SpawnManager, WavesWaitForTheirThresholdAndShortWavesHaveNoEnemyAtTheRest)
{
    CComponentSpawnManager r;
    r.m_spawnPointIds = {1, 2, 3};
    r.m_waves = {Wave({Enemy(300, 0)}, 1), Wave({Enemy(300, 0), Enemy(301, 0)}, 1)};  // shorter than 3
    SSpawnFixture f(r);
    auto alive = MakeActor(40, 0, 0, 0, 2);
    f.ai.RegisterEnemy(alive.get());
    f.spawner->Update(50);
    EXPECT_EQ(-1, f.spawner->GetCurrentWave());  // one alien alive, the wave waits for < 1
    f.ai.UnregisterEnemy(alive.get());
    // Room for both waves at seven updates each. The enemy of wave 0 is never killed, but nothing
    // registers it with the controller, so the count stays 0 and wave 1 may start.
    for (int i = 0; i < 30; ++i)
        f.spawner->Update(50);
    EXPECT_EQ(1, f.spawner->GetCurrentWave());
    EXPECT_EQ(2, f.spawner->GetSpawns()[1].m_state);
    EXPECT_EQ(0, f.spawner->GetSpawns()[2].m_state);  // no entry: never spawned
    EXPECT_EQ(nullptr, f.spawner->GetSpawns()[2].m_object);
    // Reading a missing key through the map's operator[] inserts 0, so a template never asked for
    // compares equal to 0.
    EXPECT_EQ(0, f.spawner->taken[302]);
}

TEST(SpawnManager, ResetKeyStartsOverAndALoopNeverEnds)
{
    CComponentSpawnManager r;
    r.m_spawnPointIds = {1};
    r.m_waves = {Wave({Enemy(300, 0)}, 1)};
    SSpawnFixture f(r);
    // Seven updates show the enemy; the other three leave time for the end to be noticed.
    for (int i = 0; i < 10; ++i)
        f.spawner->Update(50);
    ASSERT_TRUE(f.spawner->IsEnded());
    IC_Event_Script_Event key;
    key.name = "reset";
    // The key goes to the owner object, which passes it on to its spawner component.
    f.owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_EQ(-1, f.spawner->GetCurrentWave());
    EXPECT_FALSE(f.spawner->IsEnded());
    // The location keeps its slot after a reset, but no longer points at the enemy of the earlier
    // run.
    EXPECT_EQ(nullptr, f.spawner->GetSpawns()[0].m_object);

    CComponentSpawnManager empty;
    // With no waves at all, looping is the one thing that keeps this manager from ending: it sends
    // no notice and its owner stays enabled.
    empty.m_loop = true;
    SSpawnFixture g(empty);
    for (int i = 0; i < 5; ++i)
        g.spawner->Update(50);
    g.bus.UpdateEvents(0);
    EXPECT_TRUE(g.recv.ids.empty());
    EXPECT_TRUE(g.owner.IsEnabled());
}

TEST(SpawnManager, SpawnedEnemiesJoinTheWavesSquadWithoutChangingTheSharedRecord)
{
    CComponentEnemyGroup shared;
    shared.m_groupId = 1;
    // Hands out actors with a group component, all reading one shared record, as objects of the
    // same template would.
    class CGroupSpawner : public CSpawnManager
    {
    public:
        CGroupSpawner(CGameObject* o, const CComponentEnemyGroup* g) : CSpawnManager(o), m_group(g) {}
        std::vector<std::unique_ptr<CGameObject>> made;

    protected:
        CGameObject* TakeFromPool(int templateId) override
        {
            if (templateId == TELEPORT_EFFECT_TEMPLATE)
                return nullptr;
            made.push_back(MakeActor(-1, 0, 0, 0, 2));
            auto* g = new CGroupComponent(made.back().get());
            made.back()->AddComponent(g);
            g->SetTemplate(m_group);
            // Init is not called here, so the actor leaves the pool without a squad and joins one
            // only while it is being spawned.
            g->Load(nullptr);
            return made.back().get();
        }
        const CComponentEnemyGroup* m_group;
    };
    CAIController ai(nullptr);
    CComponentSpawnManager r;
    r.m_spawnPointIds = {1};
    // Group 9 differs from the record's id 1, so the checks can tell which of the two decided the
    // squad.
    r.m_waves = {Wave({Enemy(300, 0)}, 1, 9)};
    CGameObject owner(5);
    auto* spawner = new CGroupSpawner(&owner, &shared);
    owner.AddComponent(spawner);
    spawner->SetTemplate(&r);
    spawner->Load(nullptr);
    spawner->Init();
    spawner->Update(50);
    spawner->Update(50);
    ASSERT_EQ(1u, spawner->made.size());
    EXPECT_EQ(ai.GetGroupById(9), CAIGroup::GetGroupOf(spawner->made[0].get()));
    // Needed beside the check above, which would also pass if both sides were null.
    EXPECT_NE(nullptr, ai.GetGroupById(9));
    // Had the wave's group been written into the shared record, each later object using it would
    // end up in squad 9 as well.
    EXPECT_EQ(1, shared.m_groupId);
}
