// The level going while the program's bus still holds requests and events of the level's
// objects: an object made in the level's last frame (its states set asks the program's bus for
// paralysis events, which are queued until the next frame) and a paralysis queued in that same
// frame. Whether the program quits there or leaves the level and goes on, nothing reaches the
// freed object and the level's queued events die with it. A run that calls freed memory crashes
// (a pure virtual call, or the sanitizer's report), so each run is made in a child process,
// which ends without the program's exit handlers (the parent still owns the fixture).
#include "LevelFlowFixture.h"

#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/ObjectEvents.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_Loading.h"
#include "game/states/StateKinds.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <cstdlib>
#include <memory>

using namespace levelflowtest;

namespace {

// In the frame it is armed, the level's update makes a zone-less object with a states set and
// queues a paralysis for it, as a spawn and a hit in one frame would.
struct SSpawningHooks : SRecordingHooks
{
    void UpdateLevel(CLevel& level, int ms) override
    {
        SRecordingHooks::UpdateLevel(level, ms);
        if (!armed || level.GetZonesManager() == nullptr)
            return;
        armed = false;
        auto object = std::make_unique<CGameObject>(77);
        object->AddComponent(new CStatesSetComponent(object.get()));
        level.GetZonesManager()->AddGlobalObject(std::move(object));
        GlobalEventManager::Singleton->raiseSync(EvObjectId(EvObjectId::PARALYZE, 77));
    }
    bool armed = false;
};

// Counts the paralysis events that reach it; it outlives every level.
struct SParalysisListener : IEventRecv
{
    void onEvent(const IEvent*, const EventManager*) override { ++heard; }
    int heard = 0;
};

struct SLevelTeardown : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        LevelHooks::Install(&spawning);
        const levelfile::Bytes bytes = levelfile::WriteLevel(levelfile::FourRooms());
        Write("rooms.lvc", bytes.data(), bytes.size());
    }
    // The rooms level loaded and running in the in-game state; false if it did not get there.
    bool RunLevel()
    {
        GS_Loading* loading = new GS_Loading();
        loading->m_levelName = "rooms.lvc";
        app->PushState(loading);
        for (int i = 0; i < 200 && app->CurrentState() == loading && loading->m_step < 10; ++i)
            Frame();
        Release(0);
        Frame();
        Frame();
        return app->CurrentState() != nullptr && app->CurrentState()->isKindOf(GSK_INGAME) &&
               CLevel::GetLevel() != nullptr;
    }
    // One level frame that makes the object and queues its paralysis.
    void SpawningFrame()
    {
        spawning.armed = true;
        Frame();
    }

    SSpawningHooks spawning;
};

} // namespace

TEST_F(SLevelTeardown, QuittingRightAfterAFrameThatMadeAnObjectCallsNothingFreed)
{
    ASSERT_TRUE(RunLevel());
    EXPECT_EXIT(
        {
            SpawningFrame();
            // The program's teardown: the states (and the level) go, then the bus settles.
            Application::SelfDestroy();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SLevelTeardown, ALevelLeftAfterAFrameThatMadeAnObjectLeavesNothingOnTheBus)
{
    ASSERT_TRUE(RunLevel());
    EXPECT_EXIT(
        {
            SParalysisListener listener;
            GlobalEventManager::Singleton->attach(EvObjectId::PARALYZE, &listener);
            Frame();
            SpawningFrame();
            app->ClearStateStack();
            if (CLevel::GetLevel() != nullptr)
                std::_Exit(2);
            // The program goes on: the bus settles, then a later paralysis (of a next level's
            // object) is delivered to whoever still listens.
            GlobalEventManager::Singleton->UpdateEvents(0);
            if (listener.heard != 0)
                std::_Exit(3);  // the gone level's queued event was delivered after it
            GlobalEventManager::Singleton->raiseAsync(EvObjectId(EvObjectId::PARALYZE, 78));
            if (listener.heard != 1)
                std::_Exit(4);
            GlobalEventManager::Singleton->withdraw(EvObjectId::PARALYZE, &listener);
            GlobalEventManager::Singleton->ClearRemovals();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
