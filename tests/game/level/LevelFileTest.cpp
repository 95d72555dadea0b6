// Reading level files: the header, each record kind, zone blocks skipped by the level
// variant, damaged files (cut anywhere, unknown records, repeated properties) and the segment
// map. Fixtures are typed by hand from the record layouts where the layout itself is under
// test, and made by the level writer otherwise.
#include "game/app/CMemoryStream.h"
#include "game/app/Platform.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/LevelRecords.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CNullDriver.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

namespace {

using levelfile::Bytes;

// Big-endian bytes typed field by field.
struct SBytes
{
    Bytes b;
    // Shifts of 24, 16, 8 and 0 put the highest byte first, so 62 becomes 00 00 00 3E. The
    // unsigned cast keeps negative values well defined: -1 becomes four FF bytes.
    SBytes& i32(std::int32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> s));
        return *this;
    }
    SBytes& u16(std::uint16_t v)
    {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    // The float's bits are copied, not converted, and then go out in the same byte order as an
    // integer: 1.0f becomes 3F 80 00 00.
    SBytes& f32(float f)
    {
        std::int32_t v = 0;
        std::memcpy(&v, &f, 4);
        return i32(v);
    }
    SBytes& u8(std::uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    // A 16-bit length and then the characters without a terminating zero, so an empty string is
    // just two zero bytes.
    SBytes& str(const char* s)
    {
        u16(static_cast<std::uint16_t>(std::strlen(s)));
        b.insert(b.end(), s, s + std::strlen(s));
        return *this;
    }
    SBytes& add(const Bytes& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // Nine floats, 36 bytes: position, rotation in degrees, and a scale fixed at 1.
    SBytes& transform(float x, float y, float z, float rx, float ry, float rz)
    {
        return f32(x).f32(y).f32(z).f32(rx).f32(ry).f32(rz).f32(1.0f).f32(1.0f).f32(1.0f);
    }
};

// A zone record (type included) with an empty batch file.
Bytes ZoneRecord(std::int32_t id, std::int32_t split, std::int32_t blockLength)
{
    // The block length is written as given and no block is added, so a caller can claim a length
    // that the following bytes do not bear out. With the empty name the record takes 55 bytes, its
    // type included.
    return SBytes().i32(62).i32(id).transform(0, 0, 0, 0, 0, 0).u8(1).i32(split).str("").i32(blockLength).b;
}

// The same as a record of the writer (type apart from the payload).
levelfile::SRecord ZonePayload(std::int32_t id, std::int32_t split, std::int32_t blockLength)
{
    const Bytes whole = ZoneRecord(id, split, blockLength);
    // The first four bytes are the record type, which SRecord holds on its own; leaving them in
    // would put the type in the file twice.
    return levelfile::SRecord{62, Bytes(whole.begin() + 4, whole.end())};
}

// Reads every record; returns how many LoadStep calls returned true.
int LoadAll(CLevel& level, const Bytes& file, const char* name = "test.lvc")
{
    // A refused header gives -1, which keeps it apart from a level that was accepted but holds no
    // records (0).
    if (level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), name) < 0)
        return -1;
    int records = 0;
    // The call that ends the load returns false and is not counted, whether it met the end of the
    // records or a bad one. Callers tell the two apart with LoadFailed.
    while (level.LoadStep())
        ++records;
    return records;
}

// A library with one placed-object template (500: its base record comes from the level).
std::unique_ptr<CGameObjectManager> Library()
{
    const std::vector<unsigned char> library = golfile::WriteLibrary({{500, "crate", {}, {{0, false, nullptr}}}});
    return std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr);
}

// The id is the one the tests later look up. Reading this record needs a library with template
// 500, so a level given crates needs Library() set before it loads.
levelfile::SRecord Crate(int id)
{
    CComponentBase base;
    base.m_id = id;
    base.m_scale[0] = base.m_scale[1] = base.m_scale[2] = 1.0f;
    return levelfile::Object(500, {{0, &base}});
}

TEST(LevelFile, HeaderTypedByHand)
{
    struct SHeaderCase { const char* what; Bytes file; int count; bool stream; };
    // The 7 comes straight from the header: no record follows, only the -1 that ends the list, and
    // the load still counts as good. The short header has 6 of its 8 bytes.
    const SHeaderCase Cases[] = {
        {"empty level", SBytes().u16(0x564B).u16(3).i32(7).i32(-1).b, 7, true},
        {"wrong magic", SBytes().u16(0x4B56).u16(3).i32(1).i32(-1).b, -1, false},
        {"wrong version", SBytes().u16(0x564B).u16(2).i32(1).i32(-1).b, -1, false},
        {"short header", SBytes().u16(0x564B).u16(3).u16(0).b, -1, false},
        {"no bytes", Bytes(), -1, false},
    };
    for (const SHeaderCase& c : Cases) {
        CLevel level;
        EXPECT_EQ(c.count, level.LoadRawLvlFromMemory(c.file.data(), static_cast<unsigned int>(c.file.size()), c.what))
            << c.what;
        EXPECT_EQ(c.stream, level.HasLoadStream()) << c.what;
        // A rejected file gives no records at all: the first step ends the load.
        EXPECT_FALSE(level.LoadStep()) << c.what;
        // Refusing the header does not set the failure flag, so a caller has to look at the
        // returned -1 to notice a wrong file.
        EXPECT_FALSE(level.LoadFailed()) << c.what;
        EXPECT_TRUE(level.GetZonesManager()->GetZones().empty()) << c.what;
    }
}

TEST(LevelFile, ZoneAndPortalTypedByHand)
{
    // Portal 7 between zones 1 and 2: a 4 x 3 quad at (20, 0, 1.5) turned into the plane
    // x = 20 (rotation 90 about x and 90 about z), open and navigable.
    const Bytes portal = SBytes()
                             .i32(7)
                             .transform(20.0f, 0.0f, 1.5f, 90.0f, 0.0f, 90.0f)
                             .u8(1)
                             .i32(1).i32(2).u8(1).i32(-1).i32(-1)
                             .f32(4.0f).f32(3.0f).i32(0).u8(1).u8(2).u8(3).u8(4)
                             .b;
    // Checks the typing above before the level reads it: id 4, transform 36, flag 1, the two zones
    // with their flag and two further numbers 17, sizes 8, one integer 4 and four single bytes 4,
    // which makes 74.
    ASSERT_EQ(74u, portal.size());
    const Bytes file = SBytes()
                           .u16(0x564B).u16(3).i32(4)
                           .add(ZoneRecord(1, 1, 0))
                           .add(ZoneRecord(2, 1, 0))
                           .i32(60).add(portal)
                           .i32(-1)
                           .b;
    CLevel level;
    // Three records are read although the header says 4: the -1 ends the load, not the header's
    // count.
    ASSERT_EQ(3, LoadAll(level, file));
    EXPECT_FALSE(level.LoadFailed());
    CZonesManager* zones = level.GetZonesManager();
    ASSERT_EQ(2u, zones->GetZones().size());
    EXPECT_EQ(1, level.GetRoomFromID(1)->m_id);
    EXPECT_TRUE(level.GetRoomFromID(1)->m_recordVisible);
    // Run after the whole file is read, when both zones that the portal names by id exist. The
    // zone pointers, corners and normal are checked only after it.
    zones->InitPortals();
    CZonePortal* p = zones->FindPortal(7);
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(p->m_enabled);
    EXPECT_TRUE(p->m_secondFlag);
    EXPECT_EQ(level.GetRoomFromID(1), p->m_zoneA);
    EXPECT_EQ(level.GetRoomFromID(2), p->m_zoneB);
    ASSERT_EQ(1u, level.GetRoomFromID(2)->m_portals.size());
    // Corners: local x runs along world y, local y along world z.
    EXPECT_NEAR(20.0f, p->m_corners[0].X, 1e-4f);
    // The width of 4 reaches 2 to each side of y = 0, and the height of 3 reaches 1.5 above and
    // below z = 1.5. Corner 0 is therefore at (20, 2, 3) and corner 2, diagonally opposite, at
    // (20, -2, 0).
    EXPECT_NEAR(2.0f, p->m_corners[0].Y, 1e-4f);
    EXPECT_NEAR(3.0f, p->m_corners[0].Z, 1e-4f);
    EXPECT_NEAR(-2.0f, p->m_corners[2].Y, 1e-4f);
    EXPECT_NEAR(0.0f, p->m_corners[2].Z, 1e-4f);
    // The normal points along -x, back to the side that zone 1 is entered from in the walk below.
    EXPECT_NEAR(-1.0f, p->m_normal.X, 1e-5f);
    // A walk through the doorway changes zone; one beside it does not.
    EXPECT_EQ(level.GetRoomFromID(2), level.GetRoomFromID(1)->CheckChangedZone({10, 0, 1}, {30, 0, 1}));
    // At y = 5 the walk still crosses the plane x = 20, but outside the doorway's span of -2 to 2,
    // so crossing the plane alone must not change the zone.
    EXPECT_EQ(nullptr, level.GetRoomFromID(1)->CheckChangedZone({10, 5, 1}, {30, 5, 1}));
}

TEST(LevelFile, FourRoomsLoadStepByStep)
{
    CLevel level;
    const Bytes file = levelfile::WriteLevel(levelfile::FourRooms());
    // The header's count covers every record of the file.
    EXPECT_EQ(13, level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "rooms.lvc"));
    int steps = 0;
    while (level.LoadStep())
        ++steps;
    EXPECT_EQ(13, steps);
    EXPECT_FALSE(level.LoadFailed());
    // Reaching the end gives up the stream, just as a failed load does, so a missing stream does
    // not tell whether the load went well.
    EXPECT_FALSE(level.HasLoadStream());
    ASSERT_NE(nullptr, level.GetProperties());
    EXPECT_EQ(400.0f, level.m_fogFar);
    EXPECT_EQ(4u, level.GetZonesManager()->GetZones().size());
    EXPECT_EQ(100, level.GetStartSpawnPointId());
    // The player starts there (and in the vehicle it names) until a checkpoint moves it.
    EXPECT_EQ(100, level.GetCurrentSpawnPointId());
    CSpawnPointObject* start = level.FindSpawnPointInRooms(100);
    ASSERT_NE(nullptr, start);
    // Marked by the file, not claimed as its room initialised: still never its room's checkpoint.
    EXPECT_FALSE(start->IsStartPoint());
    start->Enable(true);
    EXPECT_EQ(nullptr, level.GetRoomFromID(1)->FindFirstSpawnPointEnabled());
    EXPECT_EQ(level.GetRoomFromID(1), level.GetRoomFromIndex(0));
    EXPECT_EQ(start, level.GetRoomFromID(1)->FindSpawnPoint(100));
    for (int room = 1; room <= 4; ++room)
        EXPECT_NE(nullptr, level.GetRoomFromID(room)->GetWayPoint(200 + room)) << room;
    level.GetZonesManager()->InitPortals();
    EXPECT_EQ(3u, level.GetZonesManager()->GetPortals().size());
    // Portal 3 is closed in the sample level, and setting up the portals must not open it.
    EXPECT_FALSE(level.GetZonesManager()->FindPortal(3)->m_enabled);
}

TEST(LevelFile, AZoneOfAnotherVariantIsSkippedWithItsBlock)
{
    levelfile::SLevel file;
    levelfile::SZone& kept = file.AddZone(1, 1);
    kept.block.push_back(Crate(11));
    levelfile::SZone& other = file.AddZone(2, 2);  // variant 2 only
    CTemplateSpawnpoint spawn;
    spawn.m_id = 21;
    spawn.m_levelStart = true;
    // Both records sit inside the skipped block. If the block were read, the start point would set
    // the current spawn point to 21 and the crate would be found as object 22.
    other.block.push_back(levelfile::SpawnPoint(spawn));
    other.block.push_back(Crate(22));
    // After the skipped block and before the next zone: records of no zone.
    CComponentWaypoint waypoint;
    waypoint.m_id = 31;
    file.Add(levelfile::WayPoint(waypoint));
    file.Add(Crate(32));
    CTemplateSpawnpoint stray;
    stray.m_id = 33;
    file.Add(levelfile::SpawnPoint(stray));
    // An empty mesh outside any zone. It is here to be read past: the next zone can be found only
    // if exactly this record's bytes are consumed.
    navfile::SNavMesh mesh;
    file.Add(levelfile::NavMesh(mesh));
    levelfile::SZone& last = file.AddZone(3, 3);
    last.block.push_back(Crate(41));

    CLevel level;
    level.SetObjectManager(Library());
    // Zones are chosen by shared bits: with mask 1, zone 1 (1 & 1) and zone 3 (3 & 1) are kept,
    // while zone 2 (2 & 1 = 0) is left out. Set before loading, since the choice is made as each
    // zone record is read.
    level.m_splitMask = 1;
    LoadAll(level, levelfile::WriteLevel(file));
    EXPECT_FALSE(level.LoadFailed());
    EXPECT_NE(nullptr, level.GetRoomFromID(1));
    EXPECT_EQ(nullptr, level.GetRoomFromID(2));
    ASSERT_NE(nullptr, level.GetRoomFromID(3));
    EXPECT_NE(nullptr, level.GetRoomFromID(1)->FindObject(11));
    EXPECT_EQ(nullptr, level.FindObjectInRooms(22));
    EXPECT_EQ(-1, level.GetCurrentSpawnPointId());  // the skipped block's start point never read
    EXPECT_EQ(nullptr, level.FindSpawnPointInRooms(33));  // in no zone: dropped
    // Outside a zone the kinds are treated differently: the waypoint and the crate go to the zones
    // manager, while the spawn point above is dropped. None of them may end up in zone 1, the last
    // one kept.
    EXPECT_NE(nullptr, level.GetZonesManager()->FindWayPoint(31));
    EXPECT_NE(nullptr, level.GetZonesManager()->FindGlobalObject(32));
    EXPECT_NE(nullptr, level.GetRoomFromID(3)->FindObject(41));
}

TEST(LevelFile, ASecondPropertiesRecordIsReadPastAndIgnored)
{
    levelfile::SLevel file;
    CComponentLevelProperties first, second;
    first.m_fogEnd = 111.0f;
    second.m_fogEnd = 222.0f;
    // The script and the three achievements give the ignored record parts of variable length. If
    // they were not read past in full, the zone after it would be read from the wrong place.
    second.m_script = "x = 1";
    second.m_achievements.resize(3);
    file.Add(levelfile::Properties(first));
    file.Add(levelfile::Properties(second));
    file.AddZone(5);
    CLevel level;
    // The ignored record still counts as a step: two properties records and one zone make 3.
    EXPECT_EQ(3, LoadAll(level, levelfile::WriteLevel(file)));
    EXPECT_FALSE(level.LoadFailed());
    EXPECT_EQ(111.0f, level.GetProperties()->m_fogEnd);
    EXPECT_NE(nullptr, level.GetRoomFromID(5));
}

TEST(LevelFile, RecordsThatCannotBeReadEndTheLoad)
{
    // Only the crate case goes without a library, as the missing template is its point. The others
    // have one, so their failure comes from the record itself.
    struct SBadCase { const char* what; levelfile::SRecord record; bool withLibrary; };
    const SBadCase Cases[] = {
        {"template the library lacks", Crate(1), false},
        {"unknown record type", levelfile::SRecord{4242, Bytes(8, 0)}, true},
        {"zone block past the end", ZonePayload(9, 2, 1000), true},
        {"zone block of negative length", ZonePayload(9, 2, -4), true},
    };
    for (const SBadCase& c : Cases) {
        levelfile::SLevel file;
        file.AddZone(1);
        file.Add(c.record);
        file.AddZone(2);  // never reached
        CLevel level;
        if (c.withLibrary)
            level.SetObjectManager(Library());
        // The number of steps is not checked here; what matters is the failure flag and which
        // zones exist afterwards.
        LoadAll(level, levelfile::WriteLevel(file));
        EXPECT_TRUE(level.LoadFailed()) << c.what;
        EXPECT_FALSE(level.HasLoadStream()) << c.what;
        // What was read before the bad record stays in the level, so a failed load leaves it
        // partly filled: zone 1 is there and zone 2 is not.
        EXPECT_NE(nullptr, level.GetRoomFromID(1)) << c.what;
        EXPECT_EQ(nullptr, level.GetRoomFromID(2)) << c.what;
    }
}

TEST(LevelFile, AFileCutAnywhereEndsTheLoadWithoutReadingPastIt)
{
    // The sample is extended with a sky box, an occlusion pair and an AI group so that the cuts
    // also fall inside those records.
    levelfile::SLevel sample = levelfile::FourRooms();
    CTemplateSkyBox sky;
    sky.m_modelFile = "sky.bdae";
    sample.Add(levelfile::SkyBox(sky));
    sample.Add(levelfile::Occlusion(1, 2));
    sample.Add(levelfile::AIGroup(CTemplateAIGroup()));
    const Bytes whole = levelfile::WriteLevel(sample);
    // Starts at 8, the full header (2 + 2 + 4 bytes), because a shorter file is refused outright
    // and leaves the failure flag unset. The last cut loses a single byte, and even that must
    // count as a failure.
    for (std::size_t cut = 8; cut < whole.size(); ++cut) {
        // A copy of exactly this length, not a smaller size over the whole file: a read past the
        // end then leaves the buffer instead of quietly finding the bytes that were cut off.
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        CLevel level;
        LoadAll(level, part);
        EXPECT_TRUE(level.LoadFailed()) << "cut at " << cut;
    }
    CLevel level;
    // The uncut file has to load, or the failures above would prove nothing about the cuts.
    LoadAll(level, whole);
    EXPECT_FALSE(level.LoadFailed());
}

TEST(LevelFile, SkyBoxesAIGroupsAndOcclusionPairs)
{
    levelfile::SLevel file;
    const char* names[] = {"a.bdae", "b.bdae", "c.bdae"};
    // Two boxes carry the flag, so the expected index 1 shows that a later one does not replace
    // the first.
    const bool defaults[] = {false, true, true};
    for (int i = 0; i < 3; ++i) {
        CTemplateSkyBox sky;
        sky.m_modelFile = names[i];
        sky.m_nodeId = 30 + i;
        sky.m_default = defaults[i];
        file.Add(levelfile::SkyBox(sky));
    }
    CTemplateAIGroup group;
    group.m_groupId = 4;
    // Only this flag is set, so the two checks on the squad below would fail if the flags were
    // mixed up.
    group.m_maySearch = true;
    file.Add(levelfile::AIGroup(group));
    file.Add(levelfile::Occlusion(8, 9));
    CLevel level;
    LoadAll(level, levelfile::WriteLevel(file));
    EXPECT_FALSE(level.LoadFailed());
    EXPECT_EQ(3u, level.m_skyBoxes.size());
    EXPECT_EQ(1, level.m_defaultSkyBox);  // the first with the flag
    EXPECT_EQ((std::vector<int>{30, 31, 32}), level.m_skyBoxIds);
    // The group record makes the AI controller's squad.
    ASSERT_EQ(1, level.GetAIController()->GetGroupCount());
    const CAIGroup* squad = level.GetAIController()->GetGroupById(4);
    ASSERT_NE(nullptr, squad);
    EXPECT_FALSE(squad->GivesTargetToNearest());
    EXPECT_TRUE(squad->CanSearchTarget());
    ASSERT_EQ(1u, level.GetZonesManager()->GetOcclusions().size());
    // The pair keeps the order in which the file gives its two ids.
    EXPECT_EQ(std::make_pair(8, 9), level.GetZonesManager()->GetOcclusions()[0]);
}

TEST(LevelFile, SegmentMap)
{
    // Typed by hand: object 5 with segments 1 and 65535, object 6 with none, object 5 again.
    const Bytes map = SBytes().i32(3).i32(5).u16(2).u16(1).u16(65535).i32(6).u16(0).i32(5).u16(1).u16(9).b;
    // Compares the writer with the hand-typed bytes, so that the writer and the reader cannot
    // share the same mistake about the layout. 65535 is the largest 16-bit number and would come
    // back as -1 if read as signed.
    EXPECT_EQ(map, levelfile::WriteSegmentMap({{5, {1, 65535}}, {6, {}}, {5, {9}}}));
    CLevel level;
    ASSERT_TRUE(level.LoadBatchSegsMapFromMemory(map.data(), static_cast<unsigned int>(map.size())));
    ASSERT_NE(nullptr, level.GetBatchSegs(5));
    EXPECT_EQ((std::vector<int>{1, 65535}), *level.GetBatchSegs(5));  // the first entry stays
    EXPECT_EQ(nullptr, level.GetBatchSegs(6));  // no segments: the object draws its own mesh
    EXPECT_EQ(nullptr, level.GetBatchSegs(7));

    // From byte 14 on, the cut file holds the whole first entry for object 5, yet the lookup must
    // still find nothing: a damaged map is dropped entirely, not kept up to the damage.
    for (std::size_t cut = 0; cut < map.size(); ++cut) {
        CLevel damaged;
        EXPECT_FALSE(damaged.LoadBatchSegsMapFromMemory(map.data(), static_cast<unsigned int>(cut))) << cut;
        EXPECT_EQ(nullptr, damaged.GetBatchSegs(5)) << cut;
    }
    // The count claims over two billion entries and no bytes follow. The reader must report
    // failure when the data runs out instead of relying on the count.
    const Bytes huge = SBytes().i32(0x7FFFFFFF).b;
    EXPECT_FALSE(level.LoadBatchSegsMapFromMemory(huge.data(), static_cast<unsigned int>(huge.size())));
}

} // namespace

namespace {

// The fog a level asks for (its properties, its scripts, a checkpoint) is the fog its
// materials draw with: the driver's first fog colour and start-end pair follow the level's.
TEST(LevelFile, TheLevelsFogIsTheDriversFog)
{
    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene(
        new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    vantry::video::CGlobalMaterialParameterManager* parameters = driver->getGlobalMaterialParameterManager();
    const unsigned short colourId = driver->getFogColorID(0);
    // Checked first because the id of the start-end pair is worked out from this one, and a
    // missing parameter would make that sum meaningless.
    ASSERT_NE(0xFFFF, colourId);
    const auto driverFog = [&](vantry::video::SColor& colour, vantry::core::vector2d<float>& range) {
        parameters->getParameter(colourId, 0, colour);
        // The start-end pair is the parameter two ids after the colour, with the start in X and
        // the end in Y.
        parameters->getParameter(static_cast<unsigned short>(colourId + 2), 0, range);
    };

    CLevel level;
    // Attached before the load, so the properties record's fog can reach the driver while the file
    // is read. The first step changes nothing and checks just that.
    level.SetSceneManager(scene.get());
    const Bytes file = levelfile::WriteLevel(levelfile::FourRooms());
    level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "rooms.lvc");
    while (level.LoadStep()) {
    }
    // The change is a plain function pointer, so the lambdas in the table capture nothing and work
    // only on the level they are given.
    struct SStep { const char* what; void (*change)(CLevel&); vantry::video::SColor colour; float fogNear, fogFar; };
    const SStep Steps[] = {
        {"the properties record", [](CLevel&) {}, vantry::video::SColor(40, 50, 60, 255), 50.0f, 400.0f},
        {"a script's fog",
         [](CLevel& l) {
             l.SetFogColor(vantry::video::SColor(1, 2, 3, 255));
             l.SetFogDistance(10.0f, 20.0f);
         },
         vantry::video::SColor(1, 2, 3, 255), 10.0f, 20.0f},
        {"the level's own fog again", [](CLevel& l) { l.ResetFog(); }, vantry::video::SColor(40, 50, 60, 255), 50.0f,
         400.0f},
    };
    // The steps share one level and depend on their order: the reset in the last one shows
    // something only because the script's fog replaced 50 and 400 with 10 and 20 before it.
    for (const SStep& step : Steps) {
        step.change(level);
        vantry::video::SColor colour;
        vantry::core::vector2d<float> range;
        driverFog(colour, range);
        EXPECT_EQ(step.colour, colour) << step.what;
        EXPECT_EQ(step.fogNear, range.X) << step.what;
        EXPECT_EQ(step.fogFar, range.Y) << step.what;
    }
    // The level lets go of the scene while the scene still exists.
    level.SetSceneManager(nullptr);
}

} // namespace
