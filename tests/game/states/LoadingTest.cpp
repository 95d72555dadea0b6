// The level-loading state frame by frame over a level file written by the level writer: one
// step per frame, object loading within the budget of the platform clock, the remainder of an
// overstated record count counted down by 25, the wait for a released touch or key, sections
// mode, and the progress bar's segments.
#include "LevelFlowFixture.h"

#include "game/controls/TouchEvents.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_Loading.h"
#include "game/states/StateKinds.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/player/CUpgradesManager.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tools/upgradesfile/lib/UpgradesFileWriter.h"

#include <map>
#include <memory>

using namespace levelflowtest;

namespace {

struct SLoadingFixture : SLevelFlowFixture
{
    // "rooms.lvc": the four-room sample (13 records), its header counting `extra` more.
    void WriteRooms(int extra)
    {
        levelfile::SLevel level = levelfile::FourRooms();
        level.recordCount = 13 + extra;
        const levelfile::Bytes bytes = levelfile::WriteLevel(level);
        Write("rooms.lvc", bytes.data(), bytes.size());
    }
    GS_Loading* Start(bool sections = false)
    {
        GS_Loading* loading = new GS_Loading();
        loading->m_levelName = "rooms.lvc";
        loading->m_sectionsMode = sections;
        app->PushState(loading);
        return loading;
    }
    // Frames until the state reaches step 10 (or leaves); per step the frames it took.
    std::map<int, int> RunToWait(GS_Loading* loading, int limit = 200)
    {
        std::map<int, int> frames;
        for (int i = 0; i < limit && app->CurrentState() == loading && loading->m_step < 10; ++i) {
            const int step = loading->m_step;
            Frame();
            ++frames[step];
        }
        return frames;
    }
};

} // namespace

TEST_F(SLoadingFixture, OneStepPerFrameAndTheRemainderCountedDownBy25)
{
    struct SCase { int clockStepMs; int extra; int pools; int step3Frames; int step4Frames; int step5Frames; };
    const SCase Cases[] = {
        {0, 0, 0, 1, 1, 1},      // every record in one frame; an exact count: step 4 at once
        {0, 50, 0, 1, 3, 1},     // 50 records too many: 25, 50, 75 > 50
        {0, 24, 3, 1, 1, 1},     // 25 > 24; three pools in one frame
        {100, 0, 0, 3, 1, 1},    // five records per 499 ms: 5, 5, 3 and the end
        {600, 0, 4, 14, 1, 4},   // one record (one pool) per frame: the first always runs
    };
    for (const SCase& c : Cases) {
        WriteRooms(c.extra);
        hooks.pools = c.pools;
        hooks.calls.clear();
        ClockStepUs() = vantry::u64(c.clockStepMs) * 1000u;
        GS_Loading* loading = Start();
        const std::map<int, int> frames = RunToWait(loading);
        ClockStepUs() = 0;
        const std::map<int, int> expected = {{0, 1}, {1, 1}, {2, 1}, {3, c.step3Frames}, {4, c.step4Frames},
                                             {5, c.step5Frames}, {6, 10}, {7, 22}, {8, 4}, {9, 1}};
        EXPECT_EQ(expected, frames) << "clock " << c.clockStepMs << " extra " << c.extra;
        ASSERT_EQ(loading, app->CurrentState());
        EXPECT_EQ(10, loading->m_step);
        EXPECT_EQ(c.extra, loading->m_loadTotal) << "the remainder after object loading";
        EXPECT_EQ(std::size_t(c.pools), hooks.Named("InitPool").size());
        ASSERT_NE(nullptr, CLevel::GetLevel());
        EXPECT_EQ(4u, CLevel::GetLevel()->GetZonesManager()->GetZones().size());
        app->ClearStateStack();
    }
}

TEST_F(SLoadingFixture, WaitsForAReleasedTouchOrKeyAndHandsTheLevelOver)
{
    WriteRooms(0);
    struct SInput { const char* what; bool touch; int key; bool pressed; bool continues; };
    const SInput Inputs[] = {
        {"key 10 released", false, 10, false, false},
        {"key 12 released", false, 12, false, false},
        {"key 3 pressed", false, 3, true, false},
        {"touch pressed", true, 0, true, false},
        {"key 0 released", false, 0, false, true},
        {"key 9 released", false, 9, false, true},
        {"key 11 released", false, 11, false, true},
        {"touch released", true, 0, false, true},
    };
    for (const SInput& in : Inputs) {
        GS_Loading* loading = Start();
        // An input before step 9 is not heard: the state is not on the bus yet.
        GlobalEventManager::Singleton->raiseSync(EvGamePad(0, false, false));
        RunToWait(loading);
        ASSERT_EQ(loading, app->CurrentState()) << in.what;
        Frame();
        Frame();
        ASSERT_EQ(loading, app->CurrentState()) << in.what << ": nothing released yet";
        CLevel* level = loading->m_pLevel;
        if (in.touch)
            GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(10, 10, 1, in.pressed, false));
        else
            GlobalEventManager::Singleton->raiseSync(EvGamePad(in.key, in.pressed, false));
        Frame();
        vqGameState* top = app->CurrentState();
        ASSERT_NE(nullptr, top) << in.what;
        EXPECT_EQ(in.continues, top->isKindOf(GSK_INGAME)) << in.what;
        if (in.continues) {
            EXPECT_EQ(level, static_cast<GS_InGame*>(top)->m_pLevel) << in.what;
            EXPECT_EQ(level, CLevel::GetLevel()) << in.what;
            EXPECT_EQ(1, app->GetStateCount()) << in.what;
            EXPECT_EQ(20, app->m_targetFPS) << in.what;
        }
        app->ClearStateStack();
        EXPECT_EQ(nullptr, CLevel::GetLevel()) << in.what << ": the level goes with its state";
    }
}

TEST_F(SLoadingFixture, OnlyAFileThatDoesNotReadSendsThePlayerBackToTheMenus)
{
    // The header's record count only measures progress: narrowed to 16 bits a large count
    // reads negative, and a file may state any count; the level still loads. A header that
    // does not read goes back to the menus.
    struct SCase { const char* what; int extra; std::uint32_t count; bool badMagic; bool loads; };
    const SCase Cases[] = {
        {"count 13", 0, 0, false, true},
        {"count 32768 narrows to -32768", 32768 - 13, 0, false, true},
        {"count -1 in the header", 0, 0xFFFFFFFFu, false, true},
        {"wrong magic", 0, 0, true, false},
    };
    for (const SCase& c : Cases) {
        levelfile::SLevel rooms = levelfile::FourRooms();
        rooms.recordCount = 13 + c.extra;
        levelfile::Bytes bytes = levelfile::WriteLevel(rooms);
        for (int i = 0; i < 4 && c.count != 0; ++i)
            bytes[std::size_t(4 + i)] = static_cast<std::uint8_t>(c.count >> (24 - 8 * i));
        if (c.badMagic)
            bytes[0] = 'X';
        Write("rooms.lvc", bytes.data(), bytes.size());
        GS_Loading* loading = Start();
        RunToWait(loading);
        vqGameState* top = app->CurrentState();
        ASSERT_NE(nullptr, top) << c.what;
        EXPECT_EQ(c.loads, top == loading && loading->m_step == 10) << c.what;
        EXPECT_EQ(!c.loads, top->isKindOf(GSK_LOAD_MENU)) << c.what;
        if (c.loads) {
            ASSERT_NE(nullptr, CLevel::GetLevel()) << c.what;
            EXPECT_EQ(4u, CLevel::GetLevel()->GetZonesManager()->GetZones().size()) << c.what;
        }
        app->ClearStateStack();
    }
}

TEST_F(SLoadingFixture, TheLevelStartsWithTheUpgradesAsLastSaved)
{
    // Points bought or picked up since the last save are not carried into a new level.
    WriteRooms(0);
    const std::string savedPath = strSavePath;
    strSavePath = folder + "/";
    upgradesfile::SUpgradesSave save;
    save.total = 300;
    save.owned = {{8, 1}};
    ASSERT_TRUE(upgradesfile::WriteFileBytes(folder + "/upgrades.dat", upgradesfile::WriteUpgradesFile(save)));
    std::unique_ptr<CUpgradesManager> owned(CUpgradesManager::Singleton ? nullptr : new CUpgradesManager());
    CUpgradesManager::Singleton->m_points = 5;
    GS_Loading* loading = Start();
    RunToWait(loading);
    EXPECT_EQ(5, CUpgradesManager::Singleton->m_points) << "read before the level is handed over";
    Release(0);
    Frame();
    ASSERT_TRUE(app->CurrentState() != nullptr && app->CurrentState()->isKindOf(GSK_INGAME));
    EXPECT_EQ(300, CUpgradesManager::Singleton->m_points);
    ASSERT_EQ(1u, CUpgradesManager::Singleton->GetOwnedUpgrades().size());
    EXPECT_EQ(8, CUpgradesManager::Singleton->GetOwnedUpgrades()[0].type);
    app->ClearStateStack();
    strSavePath = savedPath;
}

TEST_F(SLoadingFixture, TheLoadLooksThroughALoadingCameraUntilItsFinishingSteps)
{
    // The level hangs its nodes in the application's scene, as in the game.
    WriteRooms(0);
    vantry::scene::CSceneManager* const saved = g_sceneManager;
    g_sceneManager = app->m_device->getSceneManager();
    GS_Loading* loading = Start();
    while (loading->m_step < 3)
        Frame();
    CLevel* level = loading->m_pLevel;
    ASSERT_NE(nullptr, level);
    vantry::scene::ICameraSceneNode* camera = level->GetLoadingCamera();
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(camera, g_sceneManager->getActiveCamera());
    EXPECT_EQ(g_sceneManager->getRootSceneNode(), camera->getParent());
    EXPECT_EQ(-1, camera->getID());
    EXPECT_EQ(vantry::core::vector3df(0, 0, 100), camera->getTarget());
    // A node placed during the load has its place in the scene once the finishing steps
    // have updated the scene at time 0.
    vantry::scene::CEmptySceneNode* placed = new vantry::scene::CEmptySceneNode(5);
    g_sceneManager->getRootSceneNode()->addChild(placed);
    placed->setPosition(vantry::core::vector3df(7, 0, 0));
    placed->drop();
    while (loading->m_step < 6)
        Frame();
    EXPECT_EQ(vantry::core::vector3df(0, 0, 0), placed->getAbsolutePosition());
    Frame();  // sub-step 0
    EXPECT_EQ(vantry::core::vector3df(7, 0, 0), placed->getAbsolutePosition());
    while (loading->m_step == 6 && loading->m_subStep <= 6) {
        EXPECT_EQ(camera, g_sceneManager->getActiveCamera()) << "sub-step " << loading->m_subStep;
        Frame();
    }
    EXPECT_EQ(nullptr, level->GetLoadingCamera());
    EXPECT_EQ(nullptr, g_sceneManager->getActiveCamera());
    for (const vantry::scene::ISceneNode& child : g_sceneManager->getRootSceneNode()->getChildren())
        EXPECT_NE(vantry::scene::ESNT_CAMERA, child.getType()) << "a camera left in the scene";
    app->ClearStateStack();
    g_sceneManager = saved;
}

TEST_F(SLoadingFixture, SectionsModeNeedsNoTouchAndGivesThePlayerBack)
{
    WriteRooms(0);
    GS_Loading* loading = new GS_Loading();
    loading->m_levelName = "rooms.lvc";
    loading->m_sectionsMode = true;
    loading->m_sections = 0;
    loading->m_startPoint = 7;
    loading->m_restorePosition[0] = 1.5f;
    loading->m_restoreRotation[3] = 0.5f;
    loading->m_restoreWeapon = 3;
    app->PushState(loading);
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_EQ(3, loading->m_step);
    EXPECT_EQ(1, loading->m_pLevel->m_splitMask) << "no sections asked: section 1";
    EXPECT_EQ(7, loading->m_pLevel->GetCurrentSpawnPointId());
    EXPECT_TRUE(CSpawnPointObject::startPointSet);
    RunToWait(loading);
    ASSERT_EQ(loading, app->CurrentState());
    CLevel* level = loading->m_pLevel;
    EXPECT_TRUE(level->m_hasCarriedState);
    EXPECT_EQ(1.5f, level->m_carriedPosition.X);
    EXPECT_EQ(0.5f, level->m_carriedRotation.W);
    EXPECT_EQ(3, level->m_carriedWeaponSlot);
    Frame();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME)) << "step 10 goes on without a touch";
}

// A script's reload of more sections: the in-game state takes the load up on its next frame,
// the new level loads in sections mode without a touch and puts the player back where it was.
TEST_F(SLoadingFixture, ASectionsReloadKeepsThePlayersPlace)
{
    WriteRooms(0);
    GS_Loading* first = Start();
    RunToWait(first);
    GlobalEventManager::Singleton->raiseSync(EvGamePad(0, false, false));
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME));
    CLevel* level = CLevel::GetLevel();
    ASSERT_NE(nullptr, level);
    EXPECT_FALSE(level->m_hasCarriedState) << "a plain load starts the player on its spawn";
    CGameObject player(1);
    player.SetPosition(vantry::core::vector3df(45.0f, 0.0f, 2.0f));
    level->SetPlayer(&player);

    ASSERT_TRUE(GS_Loading::ReloadWithSections(*level, 0x3));
    EXPECT_FALSE(GS_Loading::ReloadWithSections(*level, 0x5)) << "one load waits at a time";
    level->SetPlayer(nullptr);
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING));
    GS_Loading* reload = static_cast<GS_Loading*>(app->CurrentState());
    EXPECT_TRUE(reload->m_sectionsMode);
    EXPECT_EQ(3, reload->m_sections);
    EXPECT_EQ("rooms.lvc", reload->m_levelName);
    RunToWait(reload);
    ASSERT_EQ(reload, app->CurrentState());
    EXPECT_EQ(3, reload->m_pLevel->m_splitMask);
    EXPECT_TRUE(reload->m_pLevel->m_hasCarriedState);
    EXPECT_EQ(45.0f, reload->m_pLevel->m_carriedPosition.X);
    Frame();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME)) << "no touch needed";
}

TEST_F(SLoadingFixture, AMatchGoesOnAtStep9OnceTheClientIsInSync)
{
    WriteRooms(0);
    hooks.match = true;
    hooks.host = false;
    GS_Loading* loading = Start();
    for (int i = 0; i < 60 && loading->m_step < 9; ++i)
        Frame();
    ASSERT_EQ(9, loading->m_step);
    hooks.answers = {};
    // The least manager's default answers an unassigned id: here the client waits for sync.
    Frame();
    Frame();
    EXPECT_EQ(9, loading->m_step) << "a client waits for its sync";
    hooks.answers = {"MP_ClientSync"};
    Frame();
    EXPECT_EQ(10, loading->m_step);
    EXPECT_TRUE(loading->m_continue);
    Frame();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME)) << "no touch needed in a match";
}

// n = ((min(max(subStep / 100, 0), 5) + 5 * step) * 18) / 45, at most 18.
TEST(LoadingBar, SegmentsFollowStepAndSubStep)
{
    struct SBar { int step; int subStep; int segments; };
    const SBar Bars[] = {
        {0, 0, 0}, {0, 99, 0}, {0, 300, 1}, {1, 0, 2}, {3, 250, 6},
        {2, 600, 6}, {2, -50, 4}, {9, 500, 18}, {10, 0, 18}, {8, 200, 16},
    };
    for (const SBar& b : Bars)
        EXPECT_EQ(b.segments, GS_Loading::BarSegments(b.step, b.subStep)) << b.step << "/" << b.subStep;
}
