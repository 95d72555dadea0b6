// The stepped load: records within the frame budget on the platform clock, the numbered
// pre-initialisation steps, the level pools and the multiplayer spawn table.
#include "engine/core/os.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "game/app/Platform.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CSpawnTable.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/IComponent.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/app/GameUtils.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <set>

namespace {

// A clock that moves on by a fixed step every time it is read.
vantry::u64 g_clockUs = 0;
vantry::u64 g_clockStepUs = 0;
vantry::u64 SteppingClock()
{
    g_clockUs += g_clockStepUs;
    return g_clockUs;
}

struct SClockScope
{
    explicit SClockScope(int stepMs)
    {
        g_clockStepUs = static_cast<vantry::u64>(stepMs) * 1000u;
        vantry::os::Timer::setMicroSecondClock(&SteppingClock);
    }
    ~SClockScope() { vantry::os::Timer::setMicroSecondClock(nullptr); }
};

TEST(LevelLoad, RecordsPerFrameFollowTheBudget)
{
    // 13 records in the four-room level. The first record of a frame is free; the clock is
    // read before each further one: with 100 ms per read, five records fit in 499 ms; with
    // 600 ms one record per frame still completes.
    struct SBudgetCase { int stepMs; std::vector<bool> frames; };
    const SBudgetCase Cases[] = {
        {0, {false}},
        {100, {true, true, false}},
        {600, std::vector<bool>(13, true)},
    };
    const levelfile::Bytes file = levelfile::WriteLevel(levelfile::FourRooms());
    for (const SBudgetCase& c : Cases) {
        SClockScope clock(c.stepMs);
        CLevel level;
        ASSERT_EQ(13, level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "rooms.lvc"));
        std::vector<bool> frames;
        bool more = true;
        while (more && frames.size() < 20) {
            more = level.LoadStepsWithin(CLevel::LOAD_BUDGET_MS);
            frames.push_back(more);
        }
        if (c.stepMs == 600)
            frames.pop_back();  // the 14th frame meets the end record
        EXPECT_EQ(c.frames, frames) << "clock step " << c.stepMs;
        EXPECT_EQ(4u, level.GetZonesManager()->GetZones().size()) << "clock step " << c.stepMs;
    }
}

TEST(LevelLoad, PreInitStepsAndTheirEffects)
{
    CLevel level;
    const levelfile::Bytes file = levelfile::WriteLevel(levelfile::FourRooms());
    level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "rooms.lvc");
    while (level.LoadStep()) {
    }
    level.m_flashTime = 70;
    int first = -1;
    for (int step = 0; step < 30 && first < 0; ++step) {
        if (level.PreInit(step))
            first = step;
    }
    EXPECT_EQ(21, first);
    EXPECT_EQ(0, level.m_flashTime);
    EXPECT_EQ(80.0f, level.m_fov);
    EXPECT_EQ(-1, level.m_fovTimer);
    // Step 18 bound the portals: each room lists the doorways it has.
    EXPECT_EQ(1u, level.GetRoomFromID(1)->m_portals.size());
    EXPECT_EQ(2u, level.GetRoomFromID(2)->m_portals.size());
}

TEST(LevelLoad, LevelOfDetailDistancesFillAtMostNineBands)
{
    const bool savedGLES2 = Platform::s_isOpenGLES2;
    Platform::s_isOpenGLES2 = true;
    for (int count : {0, 2, 9, 10, 40}) {
        CComponentLevelProperties properties;
        properties.m_lodBlend = 1.0f;
        for (int i = 0; i < count; ++i) {
            CContainerLodLevel lod;
            lod.m_distance = 10.0f * float(i + 1);
            properties.m_lodDistances.push_back(lod);
        }
        levelfile::SLevel file;
        file.Add(levelfile::Properties(properties));
        const levelfile::Bytes bytes = levelfile::WriteLevel(file);
        CLevel level;
        level.LoadRawLvlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), "lod.lvc");
        while (level.LoadStep()) {
        }
        level.PreInit(8);
        const int used = std::min(count, CLevel::LOD_BANDS);
        for (int i = 0; i < CLevel::LOD_BANDS; ++i) {
            const float d = 10.0f * float(i + 1);
            EXPECT_EQ(i < used ? (d - 1.0f) * (d - 1.0f) : FLT_MAX, level.m_lodTable[i + 1]) << count << " band " << i;
            EXPECT_EQ(i < used ? (d + 1.0f) * (d + 1.0f) : FLT_MAX, level.m_lodTable[i + 10]) << count << " band " << i;
        }
        EXPECT_EQ(0.0f, level.m_lodTable[0]);
        EXPECT_EQ(FLT_MAX, level.m_lodTable[19]) << count;
    }
    Platform::s_isOpenGLES2 = savedGLES2;
}

// Pools over templates 600 (alternative 601), 601, 602 and 603; the camera at the origin.
struct SPools : ILevelPool
{
    SPools()
    {
        const std::vector<unsigned char> bytes = golfile::WriteLibrary(
            {{600, "far", {}, {{0, true, nullptr}}}, {601, "near", {}, {{0, true, nullptr}}},
             {602, "other", {}, {{0, true, nullptr}}}, {603, "unused", {}, {{0, true, nullptr}}}});
        manager = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        record.m_pools = {{600, 601, 3, 0}, {601, -1, 2, 0}, {602, -1, 1, 0}, {603, -1, 4, 0}};
        Create(&record, manager.get());
    }
    bool GetPoolCameraPosition(vantry::core::vector3df& position) const override
    {
        position.set(0.0f, 0.0f, 0.0f);
        return hasCamera;
    }
    std::unique_ptr<CGameObjectManager> manager;
    CComponentLevelPool record;
    bool hasCamera = true;
};

TEST(LevelPools, RequestsDecideWhichPoolsFill)
{
    SPools pools;
    pools.RequestElementById(602);
    // Every pool that serves as an alternative is counted on each request, whatever was asked.
    EXPECT_EQ(0, pools.GetRequestCount(0));
    EXPECT_EQ(1, pools.GetRequestCount(1));
    EXPECT_EQ(1, pools.GetRequestCount(2));
    EXPECT_EQ(0, pools.GetRequestCount(3));
    pools.InitPools(0, pools.GetPoolsCount());
    EXPECT_EQ(0u, pools.GetPoolForTemplateID(600)->Capacity());
    EXPECT_EQ(2u, pools.GetPoolForTemplateID(601)->Capacity());
    EXPECT_EQ(1u, pools.GetPoolForTemplateID(602)->Capacity());
    EXPECT_EQ(0u, pools.GetPoolForTemplateID(603)->Capacity());
    // An empty pool grows by two on the spot.
    CGameObject* o = pools.GetElementById(603);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(2u, pools.GetPoolForTemplateID(603)->Capacity());
    EXPECT_EQ(603, o->GetTemplateID());
    EXPECT_EQ(nullptr, pools.GetElementById(999));
    EXPECT_EQ(nullptr, pools.GetElementByIndex(4));
    EXPECT_EQ(nullptr, pools.GetElementByIndex(-1));
    // A pooled object hands itself back.
    o->ReqInvalidate();
    EXPECT_EQ(0u, pools.GetPoolForTemplateID(603)->Used());
}

TEST(LevelPools, TheAlternativeServesNearTheCamera)
{
    struct SDistanceCase { float x; bool camera; int templateId; };
    static const SDistanceCase Cases[] = {
        {999.0f, true, 601},   {999.99f, true, 601}, {1000.0f, true, 600},
        {3000.0f, true, 600},  {5000.0f, false, 601},  // no camera: the alternative first
    };
    for (const SDistanceCase& c : Cases) {
        SPools pools;
        pools.hasCamera = c.camera;
        CGameObject* o = pools.GetElementById(600, vantry::core::vector3df(c.x, 0.0f, 0.0f));
        ASSERT_NE(nullptr, o) << c.x;
        EXPECT_EQ(c.templateId, o->GetTemplateID()) << c.x << (c.camera ? " camera" : " no camera");
        CGameObject* byIndex = pools.GetElementByIndex(0, vantry::core::vector3df(c.x, 0.0f, 0.0f));
        ASSERT_NE(nullptr, byIndex);
        EXPECT_EQ(c.templateId, byIndex->GetTemplateID()) << c.x;
    }
    SPools pools;
    CGameObject* a = pools.GetElementById(602);
    pools.ResetPools();
    EXPECT_EQ(0u, pools.GetPoolForTemplateID(602)->Used());
    EXPECT_EQ(a, pools.GetElementById(602));  // the same object handed out again
    pools.DestroyPools();
    EXPECT_EQ(nullptr, pools.GetElementById(602));
}

// The level's explosion at a place comes from its pool's alternative near the camera and from
// the pool itself at ten metres or more: 1000 units in a level in centimetres, 10 in a level in
// metres (judged by the player's body, under 160 units high). Without a player the level counts
// in centimetres.
TEST(LevelPools, TheLevelsNearDistanceIsTenMetresInItsUnits)
{
    constexpr int NearBlast = 901;
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{CLevel::EXPLOSION_TEMPLATE, "blast", {}, {{0, true, nullptr}}},
                               {NearBlast, "near blast", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool record;
    record.m_pools = {{CLevel::EXPLOSION_TEMPLATE, NearBlast, 2, 0}, {NearBlast, -1, 2, 0}};

    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene(
        new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    auto* camera = new vantry::scene::CCameraSceneNode(-1, vantry::core::vector3df(0, 0, 0),
                                                       vantry::core::vector3df(0, 1, 0), false);
    scene->getRootSceneNode()->addChild(camera);
    camera->drop();
    scene->setActiveCamera(camera);
    scene->getRootSceneNode()->updateAbsolutePosition(true);

    struct SCase
    {
        float bodyHeight;  // 0: no player
        float distance;    // from the camera
        int templateId;
    };
    constexpr int Blast = CLevel::EXPLOSION_TEMPLATE;
    static const SCase Cases[] = {
        {1.8f, 9.9f, NearBlast},     {1.8f, 10.0f, Blast},    {1.8f, 200.0f, Blast},
        {180.0f, 999.0f, NearBlast}, {180.0f, 1000.0f, Blast},
        {0.0f, 999.0f, NearBlast},   {0.0f, 1000.0f, Blast},
    };
    CGameObject player(1);
    CLevel level;
    level.Create(&record, &manager);
    level.SetSceneManager(scene.get());
    for (const SCase& c : Cases) {
        player.m_bodyHeight = c.bodyHeight;
        level.SetPlayer(c.bodyHeight > 0.0f ? &player : nullptr);
        // Along a slant, so that no single axis decides.
        const vantry::core::vector3df at = vantry::core::vector3df(3.0f, 4.0f, 0.0f) * (c.distance / 5.0f);
        CGameObject* blast = level.GetExplosionEffect(at);
        ASSERT_NE(nullptr, blast) << c.bodyHeight << " " << c.distance;
        EXPECT_EQ(c.templateId, blast->GetTemplateID()) << "body " << c.bodyHeight << ", at " << c.distance;
    }
    level.SetPlayer(nullptr);
    level.SetSceneManager(nullptr);
}

// Zones with spawn points: zone 1 holds ids 1..n1, zone 2 ids 101..; team ids given per point.
struct SSpawnLevel
{
    void Add(int zoneId, int id, int team, float x, bool enabled = false)
    {
        CZone* zone = level.GetRoomFromID(zoneId);
        if (zone == nullptr)
            zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(zoneId));
        std::unique_ptr<CSpawnPointObject> spawn(new CSpawnPointObject());
        CTemplateSpawnpoint record;
        record.m_id = id;
        record.m_teamId = team;
        record.m_spawnEnabled = enabled;
        record.m_position[0] = x;
        record.m_scale[0] = record.m_scale[1] = record.m_scale[2] = 1.0f;
        const levelfile::SRecord bytes = levelfile::SpawnPoint(record);
        CMemoryStream stream(bytes.payload.data(), static_cast<unsigned int>(bytes.payload.size()), false);
        EXPECT_TRUE(spawn->Create(&stream));
        zone->AddSpawnPoint(spawn.get());
        points.push_back(std::move(spawn));
    }
    CLevel level;
    std::vector<std::unique_ptr<CSpawnPointObject>> points;
};

TEST(SpawnTable, StartPicksReachEveryPointAndRemoteSlotsGoRound)
{
    SSpawnLevel s;
    s.Add(1, 1, 0, 0.0f);
    s.Add(1, 2, 1, 0.0f);
    s.Add(2, 3, 2, 0.0f);
    s.Add(2, 4, 7, 0.0f);  // a team no list has
    CSpawnTable table;
    table.Build(s.level.GetZonesManager()->GetZones(), false);
    EXPECT_EQ(4, table.GetCount(0));
    g_nRandomSeed = 7;
    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(table.PickHostSpawn(0));
    EXPECT_EQ((std::set<int>{1, 2, 3, 4}), seen);  // the last point too
    const int expected[] = {1, 2, 3, 4, 1, 2, 3, 4, 1};
    for (int id : expected)
        EXPECT_EQ(id, table.NextRemoteSpawn(0));  // more slots than points: round again

    table.Build(s.level.GetZonesManager()->GetZones(), true);
    EXPECT_EQ(1, table.GetCount(0));
    EXPECT_EQ(1, table.GetCount(1));
    EXPECT_EQ(1, table.GetCount(2));
    EXPECT_EQ(2, table.PickHostSpawn(1));
    EXPECT_EQ(3, table.NextRemoteSpawn(2));

    CSpawnTable empty;
    SSpawnLevel none;
    empty.Build(none.level.GetZonesManager()->GetZones(), false);
    EXPECT_EQ(-1, empty.PickHostSpawn(0));
    EXPECT_EQ(-1, empty.NextRemoteSpawn(0));
    EXPECT_EQ(-1, CSpawnTable::PickRespawn(none.level.GetZonesManager()->GetZones(), {CSpawnTable::SPlayer()}, 0,
                                           false, false));
}

TEST(SpawnTable, SeededRespawnPicks)
{
    // Zone 1: points 1 (x 0), 2 (x 2000), 3 (x 4000); zone 2: 11 points at x 10000.
    SSpawnLevel s;
    s.Add(1, 1, 1, 0.0f);
    s.Add(1, 2, 1, 2000.0f);
    s.Add(1, 3, 2, 4000.0f);
    for (int i = 0; i < 11; ++i)
        s.Add(2, 100 + i, 2, 10000.0f);
    const auto& zones = s.level.GetZonesManager()->GetZones();
    std::vector<CSpawnTable::SPlayer> players(3);
    players[0].remote = true;
    players[0].lastSpawnId = 2;
    players[0].team = 1;
    players[1].assigned = true;
    players[1].position.set(100.0f, 0.0f, 0.0f);  // blocks point 1
    players[1].team = 2;
    players[2].assigned = false;

    // Free for all: never the last spawn point, never one within 1000 units of another player.
    g_nRandomSeed = 11;
    std::set<int> seen;
    for (int i = 0; i < 300; ++i)
        seen.insert(CSpawnTable::PickRespawn(zones, players, 0, false, false));
    EXPECT_EQ(0u, seen.count(1));
    EXPECT_EQ(0u, seen.count(2));
    EXPECT_EQ(1u, seen.count(3));
    EXPECT_EQ(12u, seen.size());

    // Team spawn points, team 1: point 1 blocked, 2 was the last: the fallback list (the first
    // ten points in zone order, then one per later zone) ignores distances and teams.
    seen.clear();
    for (int i = 0; i < 300; ++i)
        seen.insert(CSpawnTable::PickRespawn(zones, players, 0, true, false));
    EXPECT_EQ(10u, seen.size());
    EXPECT_EQ(1u, seen.count(1));
    EXPECT_EQ(0u, seen.count(107));

    // A team match: next to the team mate (player 1 on team 2, for player 2 now on team 2).
    players[2].team = 2;
    players[2].remote = false;
    for (int i = 0; i < 20; ++i) {
        const int id = CSpawnTable::PickRespawn(zones, players, 2, true, true);
        EXPECT_TRUE(id == 3 || id >= 100) << id;
    }
    // Two runs of one seed give the same picks.
    std::vector<int> first, second;
    g_nRandomSeed = 5;
    for (int i = 0; i < 10; ++i)
        first.push_back(CSpawnTable::PickRespawn(zones, players, 0, false, false));
    g_nRandomSeed = 5;
    for (int i = 0; i < 10; ++i)
        second.push_back(CSpawnTable::PickRespawn(zones, players, 0, false, false));
    EXPECT_EQ(first, second);
}

// Counts the re-initialisations its object passes on.
struct SReInitCounter : IComponent
{
    explicit SReInitCounter(CGameObject* owner) : IComponent(9002, owner) {}
    void ReInit() override { ++reinits; }
    int reinits = 0;
};

TEST(LevelRestart, ReInitRestoresEverySpawnPointAndReInitialisesEveryZonesObjects)
{
    SSpawnLevel s;
    s.Add(1, 1, 0, 0.0f, true);
    s.Add(2, 2, 0, 0.0f, false);
    CZonesManager& zones = *s.level.GetZonesManager();
    CZone* first = s.level.GetRoomFromID(1);
    CZone* second = s.level.GetRoomFromID(2);
    CGameObject crate{40};
    auto* crateCounter = new SReInitCounter(&crate);
    crate.AddComponent(crateCounter);
    crate.SetZone(first);
    zones.Init();
    // During play: a script switched both spawn points, and a second object joined the second
    // zone (still in its queue when the restart comes).
    s.points[0]->Enable(false);
    s.points[1]->Enable(true);
    CGameObject barrel{41};
    auto* barrelCounter = new SReInitCounter(&barrel);
    barrel.AddComponent(barrelCounter);
    barrel.SetZone(second);
    crateCounter->reinits = 0;

    s.level.ReInit();
    EXPECT_TRUE(s.points[0]->IsEnabled()) << "the first spawn point takes its record's flag again";
    EXPECT_FALSE(s.points[1]->IsEnabled()) << "the second spawn point takes its record's flag again";
    EXPECT_EQ(1, crateCounter->reinits);
    EXPECT_EQ(1, barrelCounter->reinits) << "the queued object joins before the objects re-initialise";
    EXPECT_NE(nullptr, second->FindObject(41));
    crate.SetZone(nullptr);
    barrel.SetZone(nullptr);
    zones.Update(0);
}

TEST(LevelMeshPools, ObjectsShareAPoolByTheModelsNameWhateverItsFolderOrSeparator)
{
    // Objects whose mesh asks for a pool: the level keys its pools by the model's name after
    // the last folder separator, backslash or slash.
    CLevel level;
    struct SCase { const char* file; int pool; };
    const SCase cases[] = {
        {"props\\crates\\crate.bdae", 0},
        {"other/crate.bdae", 0},  // same name, another folder and separator
        {"crate.bdae", 0},
        {"props\\barrel.bdae", 1},
        {"props/crates\\barrel.bdae", 1},  // the last separator of either kind counts
        {"crate.bdae\\lamp.bdae", 2},
    };
    std::vector<std::unique_ptr<CGameObject>> objects;
    for (const SCase& c : cases) {
        objects.push_back(std::make_unique<CGameObject>(int(objects.size()) + 1));
        auto* mesh = new CComponentMesh();
        mesh->m_fileName = c.file;
        mesh->m_useMeshPool = true;
        objects.back()->InitComponentMesh(mesh, true);
        EXPECT_EQ(c.pool, objects.back()->m_meshPoolIndex) << c.file;
    }
}

} // namespace
