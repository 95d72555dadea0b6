// A level's baked static geometry as the loading state builds it: the four-room level with a
// batch file named by room 1 (two quads in one batch, written by the batch-file writer), a
// missing one named by room 2 and none by the others, loaded frame by frame over the null
// driver; an object listed in the level's segment map draws through its segment of room 1's
// batches, so disabling it hides that segment.
#include "LevelFlowFixture.h"

#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SRenderPass.h"
#include "game/app/AppGlobals.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/states/GS_Loading.h"
#include "tools/batchfile/lib/BatchFileWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <cstring>

using namespace levelflowtest;
using namespace vantry;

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
    // Loads "rooms.lvc" (room 1 naming `batch1`, room 2 "missing.bat") to the wait for a touch.
    CLevel* Load(const char* batch1)
    {
        levelfile::SLevel level = levelfile::FourRooms();
        int room = 0;
        for (levelfile::SItem& item : level.items)
            if (item.isZone && ++room <= 2)
                item.zone.zone.m_batchFile = room == 1 ? batch1 : "missing.bat";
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
        ::testing::internal::CaptureStdout();
        CLevel* level = Load(name.c_str());
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, level) << name;
        EXPECT_EQ(nullptr, level->GetRoomFromID(1)->m_batchNode) << name;
        EXPECT_NE(std::string::npos, out.find("leaves the data folder")) << name;
    }
}
