// The level-loading state frame by frame over a level file written by the level writer: one
// step per frame, object loading within the budget of the platform clock, the remainder of an
// overstated record count counted down by 25, the wait for a released touch or key, sections
// mode, and the progress bar's segments.
#include "LevelFlowFixture.h"

#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"
#include "game/app/AppGlobals.h"
#include "game/app/AppLanguage.h"
#include "game/app/CStrings.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/ObjectEvents.h"
#include "game/objects/ObjectRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_Loading.h"
#include "game/states/StateKinds.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/IoFixtures.h"
#include "tools/batchfile/lib/BatchFileWriter.h"
#include "tools/hudmodel/lib/HudModel.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tools/ova/lib/StringTableWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"
#include "tools/upgradesfile/lib/UpgradesFileWriter.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

using namespace levelflowtest;
using namespace vantry;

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

// What a level holds while it lives, as the loading and in-game states make and delete it: the
// interface, the HUD's digit sprite and the dead overlay's picture are loaded when the loading
// state creates the level, and they go with the level's texts when the level is deleted; the
// menu fonts stay for the screens that follow.
namespace {

struct SLevelResources : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        // Every sprite the level names, over plain pictures; the application deletes the
        // manager when it goes.
        const std::vector<uint8_t> sprite = spritefile::Write(ov::hudmodel::Hud3dSprite());
        for (const char* name : {"interface.bsprite", "hud3d.bsprite", "endgame.bsprite", "menu_font_big.bsprite",
                                 "menu_font_medium.bsprite", "menu_font_sm.bsprite"})
            resources.Files[name] = sprite;
        for (const char* name : {"interface.tga", "sniper_01.tga", "hud.tga", "endgame.tga", "menu_font_big.tga",
                                 "menu_font_medium.tga", "menu_font_sm.tga"})
            resources.AddTexture(name);
        sprites = new CSpriteManager(&resources);
        app->m_languageIndex = APP_LANG_ENGLISH;
        if (app->m_levelStrings == nullptr)
            app->m_levelStrings = new CStrings();
        // The level's texts as its string file gives them.
        ov::tools::SStringTableFiles files;
        ASSERT_TRUE(ov::tools::writeStringTable({{"STR_DOOR", "The door is locked"}}, files));
        vantry::io::IReadFile* t = ov::test::memoryFile(files.texts, "LEVEL_EN.bin");
        vantry::io::IReadFile* o = ov::test::memoryFile(files.offsets, "LEVEL_EN.off");
        vantry::io::IReadFile* n = ov::test::memoryFile(files.names, "LEVEL_map.bin");
        EXPECT_EQ(0, app->m_levelStrings->Load(t, o, n));
        t->drop();
        o->drop();
        n->drop();
        const levelfile::Bytes bytes = levelfile::WriteLevel(levelfile::FourRooms());
        Write("rooms.lvc", bytes.data(), bytes.size());
    }
    bool Loaded(const char* name) const { return sprites->GetSprite(name) != nullptr; }

    menutest::CMemoryResources resources;
    CSpriteManager* sprites = nullptr;
};

} // namespace

TEST_F(SLevelResources, TheLevelHoldsItsInterfaceDigitsAndDeadOverlayAndLetsThemGoWithItsTexts)
{
    GS_Loading* loading = new GS_Loading();
    loading->m_levelName = "rooms.lvc";
    app->PushState(loading);
    for (int i = 0; i < 200 && app->CurrentState() == loading && loading->m_step < 10; ++i)
        Frame();
    ASSERT_NE(nullptr, loading->m_pLevel);
    for (const char* name : {"interface.bsprite", "hud3d.bsprite", "endgame.bsprite", "menu_font_sm.bsprite"})
        EXPECT_TRUE(Loaded(name)) << name << " while the level lives";
    EXPECT_EQ(1, app->m_levelStrings->GetStringCount());

    app->ClearStateStack();  // the half-handed level goes with its loading state
    for (const char* name : {"interface.bsprite", "hud3d.bsprite", "endgame.bsprite"})
        EXPECT_FALSE(Loaded(name)) << name << " after the level";
    for (const char* name : {"menu_font_big.bsprite", "menu_font_medium.bsprite", "menu_font_sm.bsprite"})
        EXPECT_TRUE(Loaded(name)) << name << ": the menus draw with it";
    EXPECT_EQ(0, app->m_levelStrings->GetStringCount());
}

// A level's baked static geometry as the loading state builds it: the four-room level with a
// batch file named by room 1 (two quads in one batch, written by the batch-file writer), a
// missing one named by room 2 and none by the others, loaded frame by frame over the null
// driver; an object listed in the level's segment map draws through its segment of room 1's
// batches, so disabling it hides that segment.
namespace {

// Two quads of one solid material, side by side, as one batch of two segments.
intrusive_ptr<scene::CBatchMesh> TwoQuads(video::IVideoDriver* driver)
{
    static_cast<video::CNullShaderManager*>(driver->getShaderManager())->createShader("zone/shader");
    video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
    m->beginMaterialRenderer("zone/solid", true);
    m->beginTechnique("main", true);
    m->addRenderPass("zone/shader", video::detail::renderpass::SRenderState(),
                     video::detail::material::SRenderState());
    m->endTechnique(true, 0);
    m->endMaterialRenderer();
    const float xyz[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 3, 1, 0, 2, 1, 0};
    const u16 indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    u8* vb = new u8[sizeof(xyz)];
    std::memcpy(vb, xyz, sizeof(xyz));
    u8* ib = new u8[sizeof(indices)];
    std::memcpy(ib, indices, sizeof(indices));
    intrusive_ptr<video::CVertexStreams> s = video::CVertexStreams::allocate(u32(video::EVAM_POSITION));
    s->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, sizeof(xyz), vb, true),
                    video::EVAM_POSITION);
    s->setVertexCount(8);
    video::CPrimitiveStream p(driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, sizeof(indices), ib, true),
                              video::EPT_TRIANGLES, 0, 12, 0, 8, video::EIT_16BIT);
    intrusive_ptr<scene::CBatchMesh> mesh(new scene::CBatchMesh());
    mesh->addBatch();
    mesh->addSegment(4, 6, 0);
    mesh->addSegment(4, 6, 0);
    mesh->setBuffer(0, intrusive_ptr<scene::CMeshBuffer>(new scene::CMeshBuffer(s, p, 0)),
                    video::CMaterial::allocate(m->get(m->getId("zone/solid")), "zone", 0));
    mesh->sort(driver);
    mesh->updateBoundingBox();
    mesh->initStaticSegmentBoundingBoxes();
    return mesh;
}

struct SZoneBatches : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        savedManager = g_sceneManager;
        g_sceneManager = app->m_device->getSceneManager();
    }
    void TearDown() override
    {
        app->ClearStateStack();
        g_sceneManager = savedManager;
        SLevelFlowFixture::TearDown();
    }
    // Loads "rooms.lvc" (room 1 naming `batch1`, room 2 "missing.bat") to the wait for a touch;
    // with `metaBatch`, the level also has meta zone 10 over rooms 1 and 2 naming that file.
    CLevel* Load(const char* batch1, const char* metaBatch = nullptr)
    {
        levelfile::SLevel level = levelfile::FourRooms();
        int room = 0;
        for (levelfile::SItem& item : level.items)
            if (item.isZone && ++room <= 2)
                item.zone.zone.m_batchFile = room == 1 ? batch1 : "missing.bat";
        if (metaBatch != nullptr)
            level.AddMetaZone(10, {1, 2}).metaZone.m_batchFile = metaBatch;
        const levelfile::Bytes bytes = levelfile::WriteLevel(level);
        Write("rooms.lvc", bytes.data(), bytes.size());
        const levelfile::Bytes segments = levelfile::WriteSegmentMap({{77, {1}}});
        Write("rooms.btsegs", segments.data(), segments.size());
        GS_Loading* loading = new GS_Loading();
        loading->m_levelName = "rooms.lvc";
        app->PushState(loading);
        for (int i = 0; i < 200 && app->CurrentState() == loading && loading->m_step < 10; ++i)
            Frame();
        return loading->m_pLevel;
    }
    // The segments room 1's batch node lists for drawing in one frame of the scene.
    u32 ListedSegments(CZone* zone)
    {
        ++os::Timer::TickCount;
        zone->m_batchNode->onRegisterSceneNode();
        return zone->m_batchNode->getVisibility(0).Count;
    }
    scene::CSceneManager* savedManager = nullptr;
};

} // namespace

TEST_F(SZoneBatches, ARoomsBatchFileHangsItsGeometryUnderTheRoomsNode)
{
    video::IVideoDriver* driver = app->m_device->getVideoDriver();
    const std::vector<u8> file = ov::batchfile::WriteBatchFile(*TwoQuads(driver), driver, os::EE_LITTLE, false);
    ASSERT_FALSE(file.empty());
    Write("room1.bat", file.data(), file.size());
    CLevel* level = Load("room1.bat");
    ASSERT_NE(nullptr, level);
    CZone* room1 = level->GetRoomFromID(1);
    ASSERT_NE(nullptr, room1->m_batchNode);
    EXPECT_EQ(room1->m_sceneNode, room1->m_batchNode->getParent());
    EXPECT_EQ(2u, room1->m_batchNode->getBatchMesh()->getSegmentCount());
    for (int id : {2, 3, 4})
        EXPECT_EQ(nullptr, level->GetRoomFromID(id)->m_batchNode) << "room " << id << ": missing file or none";

    // Both segments are drawn while the room is seen; a batched object that is disabled hides
    // its own segment, and shows it again when enabled.
    room1->ForceVisible();
    EXPECT_EQ(2u, ListedSegments(room1));
    CGameObject object(77);
    object.InitComponentMesh(new CComponentMesh(), true);
    object.SetZone(room1);
    object.Enable(true);
    object.Enable(false);
    EXPECT_EQ(1u, ListedSegments(room1));
    object.Enable(true);
    EXPECT_EQ(2u, ListedSegments(room1));
    object.SetZone(nullptr);
}

// A meta zone is drawn with the zone the camera stands in: it has its own node in the scene,
// its baked geometry hangs under it, and the visibility pass that starts in one of its zones
// shows both (and hides them again when the camera's zone is elsewhere).
TEST_F(SZoneBatches, AMetaZonesBatchFileIsDrawnWhileTheCameraStandsInOneOfItsZones)
{
    video::IVideoDriver* driver = app->m_device->getVideoDriver();
    const std::vector<u8> file = ov::batchfile::WriteBatchFile(*TwoQuads(driver), driver, os::EE_LITTLE, false);
    ASSERT_FALSE(file.empty());
    Write("shared.bat", file.data(), file.size());
    CLevel* level = Load("", "shared.bat");
    ASSERT_NE(nullptr, level);
    CZonesManager* zones = level->GetZonesManager();
    CZone* meta = zones->FindZone(10);
    ASSERT_NE(nullptr, meta);
    ASSERT_TRUE(meta->IsMetaZone());
    ASSERT_NE(nullptr, meta->m_sceneNode) << "a meta zone has a node of its own";
    EXPECT_EQ(level->GetSceneManager()->getRootSceneNode(), meta->m_sceneNode->getParent());
    ASSERT_NE(nullptr, meta->m_batchNode) << "its batch file is loaded";
    EXPECT_EQ(meta->m_sceneNode, meta->m_batchNode->getParent());
    EXPECT_EQ(2u, meta->m_batchNode->getBatchMesh()->getSegmentCount());
    EXPECT_FALSE(meta->m_sceneNode->isVisible()) << "hidden until the visibility pass shows it";

    // The camera in room 2, then in room 4: the pass shows the meta zone only in the first case.
    const struct { int room; bool shown; } Cases[] = {{2, true}, {4, false}, {1, true}};
    for (const auto& c : Cases) {
        zones->TeleportInZone(level->GetRoomFromID(c.room));
        vantry::scene::SViewFrustum frustum;
        zones->UpdateVisibility(frustum);
        EXPECT_EQ(c.shown, meta->m_visible) << "camera in room " << c.room;
        EXPECT_EQ(c.shown, meta->m_sceneNode->isVisible()) << "camera in room " << c.room;
        if (c.shown) {
            EXPECT_EQ(2u, ListedSegments(meta)) << "camera in room " << c.room;
        }
    }
}

TEST_F(SZoneBatches, ADamagedBatchFileGivesAnEmptyBatchNodeAndTheLevelStillLoads)
{
    const char junk[] = "not a batch file";
    Write("room1.bat", junk, sizeof(junk));
    ::testing::internal::CaptureStdout();
    CLevel* level = Load("room1.bat");
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, level);
    CZone* room1 = level->GetRoomFromID(1);
    ASSERT_NE(nullptr, room1->m_batchNode);
    EXPECT_EQ(0u, room1->m_batchNode->getBatchMesh()->getSegmentCount());
    room1->ForceVisible();
    ++os::Timer::TickCount;
    EXPECT_TRUE(room1->m_batchNode->onRegisterSceneNode());
}

// The batch file's name comes from the level file: a name that is absolute or climbs out of the
// data folder is refused (said so), even when the file it points at is a good batch file.
TEST_F(SZoneBatches, ABatchFileNameOutsideTheDataFolderIsRefused)
{
    video::IVideoDriver* driver = app->m_device->getVideoDriver();
    const std::vector<u8> file = ov::batchfile::WriteBatchFile(*TwoQuads(driver), driver, os::EE_LITTLE, false);
    ASSERT_FALSE(file.empty());
    Write("room1.bat", file.data(), file.size());
    const std::string base = folder.substr(folder.find_last_of('/') + 1);
    for (const std::string& name : {folder + "/room1.bat", "../" + base + "/room1.bat"}) {
        app->ClearStateStack();
        vantry::test::CCapturingLogger logged;
        CLevel* level = Load(name.c_str());
        const std::string out = logged.text();
        ASSERT_NE(nullptr, level) << name;
        EXPECT_EQ(nullptr, level->GetRoomFromID(1)->m_batchNode) << name;
        EXPECT_NE(std::string::npos, out.find("leaves the data folder")) << name;
    }
}

// The level going while the program's bus still holds requests and events of the level's
// objects: an object made in the level's last frame (its states set asks the program's bus for
// paralysis events, which are queued until the next frame) and a paralysis queued in that same
// frame. Whether the program quits there or leaves the level and goes on, nothing reaches the
// freed object and the level's queued events die with it. A run that calls freed memory crashes
// (a pure virtual call, or the sanitizer's report), so each run is made in a child process,
// which ends without the program's exit handlers (the parent still owns the fixture).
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
