// The readable level description: what a good text becomes (records and their bytes as the
// level writer makes them, catalogue entries, texts, the script), and the faults it reports
// with their line numbers instead of writing a level the game would reject.
#include "game/ai/CNPCComponent.h"
#include "game/app/CCustomFileSystem.h"
#include "game/app/CCustomPakReader.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/BossRecords.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/NPCRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/SceneRecords.h"
#include "game/objects/WorldRecords.h"
#include "game/player/CPlayerBikeComponent.h"
#include "tests/e2e/E2EFixture.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelSource.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using levelfile::ReadLevelSource;
using levelfile::SLevelSource;
using levelfile::SSourceError;

const char* const SourceRooms = R"(# two rooms
level rooms01
archive levels.ova
title STR_ROOMS
loadingtext STR_ROOMS_LOADING
text STR_ROOMS=Two rooms
text STR_ROOMS_LOADING=Walk from one   to the other.
properties id=7 fog=10,20,30,255 fognear=5 fogfar=50 far=100 lods=10,20
zone 1 pos=10,0,0
  spawnpoint 100 pos=1,2,3 rot=0,0,-90 start
end
zone 2 split=3 batch=rooms_b.bin
  waypoint 5 pos=30,0,0 next=-1
  waypoint 6 pos=31,0,2 jump
end
portal 1 zones=1,2 pos=20,0,1.5 rot=90,0,90 size=4,3 closed
script
function Obj7_OnEnter()
    local n = #"a"  -- '#' inside the script is Lua's, not a comment
end
endscript
)";

TEST(LevelSourceTest, ReadsTheCatalogueTextsRecordsAndScript)
{
    SLevelSource source;
    SSourceError error;
    ASSERT_TRUE(ReadLevelSource(SourceRooms, source, error)) << error.Describe();
    EXPECT_EQ("rooms01", source.fileName);
    EXPECT_FALSE(source.multiplayer);
    EXPECT_EQ("levels.ova", source.archive);
    EXPECT_EQ("STR_ROOMS", source.title);
    EXPECT_EQ("STR_ROOMS_LOADING", source.loadingText);
    ASSERT_EQ(2u, source.texts.size());
    EXPECT_EQ("Walk from one   to the other.", source.texts[1].second) << "spaces kept";
    EXPECT_EQ("function Obj7_OnEnter()\n    local n = #\"a\"  -- '#' inside the script is Lua's, not a "
              "comment\nend\n",
              source.script);

    // The same level built with the writer directly gives the same bytes.
    levelfile::SLevel expected;
    CComponentLevelProperties p;
    p.m_levelObjectId = 7;
    const std::uint8_t fog[4] = {10, 20, 30, 255};
    std::copy(fog, fog + 4, p.m_fogColor);
    p.m_fogStart = 5.0f;
    p.m_fogEnd = 50.0f;
    p.m_farClip = 100.0f;
    p.m_fadeNear = 100.0f;
    p.m_fadeFar = 1000.0f;
    p.m_lodDistances.resize(2);
    p.m_lodDistances[0].m_distance = 10.0f;
    p.m_lodDistances[1].m_distance = 20.0f;
    p.m_script = source.script;
    expected.Add(levelfile::Properties(p));
    levelfile::SZone& one = expected.AddZone(1);
    one.zone.m_base.m_position[0] = 10.0f;
    CTemplateSpawnpoint spawn;
    spawn.m_id = 100;
    spawn.m_position[0] = 1.0f;
    spawn.m_position[1] = 2.0f;
    spawn.m_position[2] = 3.0f;
    // Its facing: a player placed there looks along +x.
    spawn.m_rotation[2] = -90.0f;
    spawn.m_scale[0] = spawn.m_scale[1] = spawn.m_scale[2] = 1.0f;
    spawn.m_levelStart = true;
    spawn.m_spawnEnabled = true;
    one.block.push_back(levelfile::SpawnPoint(spawn));
    levelfile::SZone& two = expected.AddZone(2, 3);
    two.zone.m_batchFile = "rooms_b.bin";
    CComponentWaypoint waypoint;
    waypoint.m_id = 5;
    waypoint.m_position[0] = 30.0f;
    waypoint.m_nextId = -1;
    two.block.push_back(levelfile::WayPoint(waypoint));
    // A jump point: enabled from the start, as the zone hands out only enabled ones.
    CComponentWaypoint jump;
    jump.m_id = 6;
    jump.m_position[0] = 31.0f;
    jump.m_position[2] = 2.0f;
    jump.m_nextId = -1;
    jump.m_pointFlags[3] = true;
    jump.m_startEnabled = true;
    two.block.push_back(levelfile::WayPoint(jump));
    expected.Add(levelfile::Portal(levelfile::MakePortal(1, 1, 2, {20.0f, 0.0f, 1.5f}, {90.0f, 0.0f, 90.0f}, 4.0f,
                                                         3.0f, false)));
    EXPECT_EQ(levelfile::WriteLevel(expected), levelfile::WriteLevel(source.level));
}

TEST(LevelSourceTest, ReportsEachFaultWithItsLine)
{
    struct SCase
    {
        const char* text;
        int line;
        const char* message;
    };
    const SCase Cases[] = {
        {"level a\nzone 1\nspawnpoint 1 pos=1,2\nend\n", 3, "pos= takes 3 values, not 2"},
        {"level a\nzone 1\nspawnpoint 1\nend\n", 3, "pos= is missing"},
        {"level a\nzone 1\nspawnpoint 1 pos=1,2,3 rot=0,90\nend\n", 3, "rot= takes 3 values, not 2"},
        {"level a\nwaypoint 1 pos=1,2,x\n", 2, "\"x\" is not a number"},
        {"level a\nwaypoint 1 pos=1,2,1e99\n", 2, "\"1e99\" is not a number"},
        {"level a\nwaypoint 1 pos=1,2,nan\n", 2, "\"nan\" is not a number"},
        {"level a\nwaypoint 99999999999 pos=1,2,3\n", 2, "is not a whole number"},
        {"level a\nwaypoint 1 pos=1,2,3 nxt=4\n", 2, "waypoint takes no nxt="},
        {"level a\nwaypoint 1 pos=1,2,3 pos=4,5,6\n", 2, "pos= is given twice"},
        {"level a\nzone 1\nspawnpoint 1 pos=1,2,3 begin\n", 3, "\"begin\" is not a word spawnpoint takes"},
        {"level a\nroom 1\n", 2, "\"room\" is not a record this description knows"},
        {"level a\nspawnpoint 1 pos=1,2,3 start\n", 2, "spawnpoint outside a zone"},
        {"level a\nzone 1\nzone 2\n", 3, "zone inside zone of line 2"},
        {"level a\n\nzone 1\nspawnpoint 1 pos=1,2,3\n", 3, "the zone has no \"end\""},
        {"level a\nend\n", 2, "\"end\" without a zone"},
        {"level a\nproperties id=1\nscript\nx = 1\n", 3, "the script has no \"endscript\""},
        {"level a\nscript\nx = 1\nendscript\n", 2, "a script needs a properties line"},
        {"level a\nproperties id=1\nproperties id=2\n", 3, "a second properties line"},
        {"level a\nproperties fog=1,2,3,300\n", 2, "fog: colour values run from 0 to 255"},
        {"level ..x\n", 1, "is not a plain name"},
        {"level a/b\n", 1, "may hold letters, digits"},
        {"level a\nzone 1 batch=/etc/passwd\nend\n", 2, "may hold letters, digits"},
        {"level a\nportal 1 zones=1,2 pos=0,0,0 rot=0,0,0 size=0,3\n", 2, "size= must be positive"},
        {"level a\ntext STR_A=x\ntext STR_A=y\n", 3, "text STR_A is given twice"},
        {"level a\nobject -1 id=1 pos=0,0,0\n", 2, "-1 is not a template id"},
        {"level a\nobject 62 id=1 pos=0,0,0\n", 2, "62 is not a template id"},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1\n", 2, "a trigger needs calls=FUNCTION"},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1 calls=a()b\n", 2, "calls= takes a Lua function name"},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1 calls=1a\n", 2, "calls= takes a Lua function name"},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,0,1 calls=f\n", 2, "trigger= takes sizes above 0"},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1 calls=f\n", 2, "trigger= takes 3 values, not 2"},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1 calls=f mesh=a.bdae\n", 2, "a trigger takes no mesh="},
        {"level a\nobject 301 id=1 pos=0,0,0 calls=f\n", 2, "calls= belongs to a trigger"},
        {"level a\nzone 1\nspawnpoint 1 pos=1,2,3 calls=f()\nend\n", 3, "calls= takes a Lua function name"},
        {"level a\nzone 1\nspawnpoint 1 pos=1,2,3 calls=\nend\n", 3, "calls= takes a Lua function name"},
        {"level a\nobject 301 id=1 pos=0,0,0 watch=2\n", 2, "watch= belongs to a trigger"},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1 calls=f watch=0\n", 2, "watch= takes the id of a placed object"},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1 calls=f watch=x\n", 2, "\"x\" is not a whole number"},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1 calls=f interact=g\n", 2, "a trigger takes no interact="},
        {"level a\nobject 330 id=1 pos=0,0,0 interact=\n", 2, "interact= needs a function name"},
        {"level a\nobject 330 id=1 pos=0,0,0 interact=f.g\n", 2, "interact= takes a Lua function name"},
        {"level a\nobject 301 id=1 pos=0,0,0 floor=-2,2\n", 2, "floor= takes sizes above 0"},
        {"level a\nobject 301 id=1 pos=0,0,0 floor=2,2,2\n", 2, "floor= takes 2 values, not 3"},
        {"level a\nobject 301 id=1 pos=0,0,0 box=1,0,1\n", 2, "box= takes sizes above 0"},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1 calls=f box=1,1,1\n", 2, "a trigger takes no mesh=, floor=, box="},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1 calls=f rot=0,0,90\n", 2, "a trigger takes no rot="},
        {"level a\nobject 342 id=1 pos=0,0,0 weapon=9\n", 2, "weapon= takes a kind of 0 to 5"},
        {"level a\nobject 396 id=1 pos=0,0,0 moving\n", 2, "moving belongs to an object with floor= or box="},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1 calls=f moving\n", 2, "a trigger takes no mesh=, floor=, box="},
        {"level a\nobject 300 id=1 pos=0,0,0 trigger=1,1,1 calls=f hidden\n", 2, "a trigger takes no mesh=, floor=, box="},
        {"level a\nobject 301 id=1 pos=0,0,0 box=1,1,1 still\n", 2, "\"still\" is not a word object takes"},
        {"level a\nobject 399 id=1 pos=0,0,0 box=1,1,1 follows=door\n", 2, "follows= belongs to a moving collision"},
        {"level a proving unlisted\n", 1, "a proving level is neither a multiplayer nor an unlisted one"},
        {"level a multiplayer proving\n", 1, "a proving level is neither a multiplayer nor an unlisted one"},
        {"level a\nobject 399 id=1 pos=0,0,0 box=1,1,1 moving follows=a/b\n", 2, "may hold letters, digits"},
        {"level a\nobject 342 id=1 pos=0,0,0 weapon=1 box=1,1,1\n", 2, "a soldier (weapon=) takes no floor= or box="},
        {"level a\nnavmesh pos=0,0,0 size=4,4\n", 2, "navmesh outside a zone"},
        {"level a\nzone 1\nnavmesh pos=0,0,0 size=4,4 cells=0\nend\n", 3, "cells= takes 1 to 16"},
        {"level a\nzone 1\nnavmesh pos=0,0,0 size=4,4 cells=17\nend\n", 3, "cells= takes 1 to 16"},
        {"level a\nzone 1\nnavmesh pos=0,0,0 size=4,0\nend\n", 3, "size= takes sizes above 0"},
        {"level a\nzone 1\nnavmesh pos=0,0 size=4,4\nend\n", 3, "pos= takes 3 values, not 2"},
        {"level a\ntext STR_A=\n", 2, "the text is empty"},
        {"level a\nmetazone 1 zones=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,"
         "31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60,61,62,63,64,65\n",
         2, "more than 64 values"},
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.text);
        SLevelSource source;
        SSourceError error;
        const bool read = ReadLevelSource(c.text, source, error);
        ASSERT_FALSE(read);
        EXPECT_EQ(c.line, error.line);
        EXPECT_NE(std::string::npos, error.message.find(c.message)) << error.message;
        EXPECT_EQ(0u, source.level.items.size()) << "nothing of a failed read is kept";
    }
}

TEST(LevelSourceTest, KeepsToItsLimits)
{
    SLevelSource source;
    SSourceError error;
    EXPECT_FALSE(ReadLevelSource(std::string(levelfile::SOURCE_MAX_BYTES + 1, '#'), source, error));
    EXPECT_EQ(0, error.line);
    EXPECT_FALSE(ReadLevelSource("level a\n# " + std::string(levelfile::SOURCE_MAX_LINE, 'x') + "\n", source, error));
    EXPECT_EQ(2, error.line);
    EXPECT_FALSE(ReadLevelSource(std::string("level a\nwaypoint 1 pos=1,2,3\n") + '\0' + "x", source, error));
    EXPECT_EQ(3, error.line);
    EXPECT_NE(std::string::npos, error.message.find("zero byte"));

    std::string many = "level a\n";
    for (std::size_t i = 0; i < levelfile::SOURCE_MAX_RECORDS; ++i)
        many += "aigroup 1\n";
    EXPECT_FALSE(ReadLevelSource(many, source, error));
    EXPECT_EQ(int(levelfile::SOURCE_MAX_RECORDS) + 1, error.line);

    std::string script = "level a\nproperties id=1\nscript\n";
    for (std::size_t i = 0; i < levelfile::SOURCE_MAX_SCRIPT / 15 + 2; ++i)
        script += "-- a long line\n";
    EXPECT_FALSE(ReadLevelSource(script + "endscript\n", source, error));
    EXPECT_NE(std::string::npos, error.message.find("the script is longer than 65535 bytes"));
}

// The match level of the sample set: three zones joined by two doorways, two bases of two
// spawn points per team, walled by room objects; it loads whole in the game's level reader.
TEST(LevelSourceTest, TheMatchLevelHasTwoBasesOfTwoSpawnPointsAndLoadsWhole)
{
    std::ifstream in(e2e::SourceDataDir() + "/levels/match01.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    SLevelSource source;
    SSourceError error;
    ASSERT_TRUE(ReadLevelSource(text.str(), source, error)) << error.Describe();
    EXPECT_TRUE(source.multiplayer);
    const levelfile::Bytes file = levelfile::WriteLevel(source.level);
    CLevel level;
    // Its walls are the mission's room objects: the sample set's library knows their template.
    const std::vector<unsigned char> library = golfile::WriteLibrary(sampledata::MissionTemplates());
    level.SetObjectManager(
        std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr));
    ASSERT_GE(level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "match01.lvc"), 0);
    while (level.LoadStep()) {
    }
    ASSERT_FALSE(level.LoadFailed());
    EXPECT_EQ(3u, level.GetZonesManager()->GetZones().size());
    std::map<int, int> perTeam;
    for (int id : {110, 111, 120, 121}) {
        CSpawnPointObject* spawn = level.FindSpawnPointInRooms(id);
        ASSERT_NE(nullptr, spawn) << id;
        ++perTeam[spawn->GetRecord().m_teamId];
        EXPECT_EQ(spawn, level.GetRoomFromID(id < 120 ? 1 : 3)->FindSpawnPoint(id)) << "in its base";
    }
    EXPECT_EQ((std::map<int, int>{{1, 2}, {2, 2}}), perTeam);
    EXPECT_NE(nullptr, level.GetZonesManager()->FindPortal(1));
    EXPECT_NE(nullptr, level.GetZonesManager()->FindPortal(2));
    for (int id : {501, 502, 503, 504})
        EXPECT_NE(nullptr, level.GetZonesManager()->FindObject(id)) << "room " << id;
}

} // namespace

namespace {

// A trigger line becomes its trigger record alone (the volume a scale of the template's unit
// box, the handler called from the trigger's own chunk, one run); a floor line the base, a
// static collision record and its two triangles, which read back whole.
TEST(LevelSourceTest, TriggerAndFloorLinesBecomeTheirRecords)
{
    SLevelSource source;
    SSourceError error;
    ASSERT_TRUE(ReadLevelSource("level a\nzone 1\n"
                                "object 300 id=30 pos=1,2,3 trigger=4,5,6 calls=Obj1_Go\n"
                                "object 301 id=31 pos=7,8,0 floor=10,20\n"
                                "end\n",
                                source, error))
        << error.Describe();
    ASSERT_EQ(1u, source.level.items.size());
    const std::vector<levelfile::SRecord>& block = source.level.items[0].zone.block;
    ASSERT_EQ(2u, block.size());

    CComponentTrigger trigger;
    trigger.m_objectId = 30;
    const float pos[3] = {1, 2, 3}, size[3] = {4, 5, 6};
    std::copy(pos, pos + 3, trigger.m_position);
    std::copy(size, size + 3, trigger.m_scale);
    trigger.m_runCount = 1;
    trigger.m_startEnabled = true;
    trigger.m_script = "function Obj30_OnEnter() Obj1_Go() end";
    trigger.m_targetId = -1;
    const levelfile::SRecord expected = levelfile::Object(300, {{5, &trigger}});
    EXPECT_EQ(300, block[0].type);
    EXPECT_EQ(expected.payload, block[0].payload);

    EXPECT_EQ(301, block[1].type);
    CMemoryStream in(block[1].payload.data(), unsigned(block[1].payload.size()), false);
    CComponentBase base;
    ASSERT_TRUE(base.Load(&in));
    EXPECT_EQ(31, base.m_id);
    EXPECT_EQ(7.0f, base.m_position[0]);
    EXPECT_TRUE(base.m_visible);
    CComponentCollision collision;
    ASSERT_TRUE(collision.Load(&in));
    EXPECT_TRUE(collision.m_static);
    EXPECT_TRUE(collision.m_enabled);
    ASSERT_EQ(2, collision.m_triangleCount);
    float corners[2][9];
    for (auto& t : corners) {
        for (float& v : t)
            v = in.ReadFloat();
        EXPECT_EQ(0, in.ReadChar());
    }
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(in.m_size, in.m_position) << "nothing follows the triangles";
    // Two triangles covering -5..5 x -10..10 at the object's height, facing up as the
    // collision world sees faces ((C - A) x (B - A) points up).
    const float first[9] = {-5, -10, 0, 5, 10, 0, 5, -10, 0};
    const float second[9] = {-5, -10, 0, -5, 10, 0, 5, 10, 0};
    EXPECT_TRUE(std::equal(first, first + 9, corners[0]));
    EXPECT_TRUE(std::equal(second, second + 9, corners[1]));
}

// A spawn point's calls= is the point's own chunk: its Obj<id>_Default, which the game runs as it
// places a player there, calls the level script's function.
TEST(LevelSourceTest, ASpawnPointsCallsBecomesTheFunctionItsPlayerStartsWith)
{
    SLevelSource source;
    SSourceError error;
    ASSERT_TRUE(ReadLevelSource("level a\nzone 1\nspawnpoint 101 pos=1,2,3 calls=Obj1_FromHere\n"
                                "spawnpoint 102 pos=4,5,6\nend\n",
                                source, error))
        << error.Describe();
    ASSERT_EQ(1u, source.level.items.size());
    const std::vector<levelfile::SRecord>& block = source.level.items[0].zone.block;
    ASSERT_EQ(2u, block.size());
    for (const auto& [index, script] : {std::make_pair(0, "function Obj101_Default() Obj1_FromHere() end"),
                                        std::make_pair(1, "")}) {
        CMemoryStream in(block[std::size_t(index)].payload.data(), unsigned(block[std::size_t(index)].payload.size()),
                         false);
        CTemplateSpawnpoint point;
        ASSERT_TRUE(point.Load(&in)) << index;
        EXPECT_EQ(std::string(script), point.m_script) << index;
    }
}

// A hidden object's base is not shown, so the object starts disabled until the script shows it.
TEST(LevelSourceTest, AHiddenObjectsBaseIsNotShown)
{
    SLevelSource source;
    SSourceError error;
    ASSERT_TRUE(ReadLevelSource("level a\nzone 1\nobject 440 id=32 pos=1,2,0 hidden\nend\n", source, error))
        << error.Describe();
    const std::vector<levelfile::SRecord>& block = source.level.items[0].zone.block;
    ASSERT_EQ(1u, block.size());
    CMemoryStream in(block[0].payload.data(), unsigned(block[0].payload.size()), false);
    CComponentBase base;
    ASSERT_TRUE(base.Load(&in));
    EXPECT_EQ(32, base.m_id);
    EXPECT_FALSE(base.m_visible);
}

} // namespace

namespace {

// A box line becomes the base and a static collision record of twelve triangles that close the
// box standing on the object's position, every one facing out ((C - A) x (B - A) away from the
// box's middle, as the collision world sees faces); beside a floor it adds to the floor's two.
// A soldier's line carries its facing and, after the base, its configuration record.
TEST(LevelSourceTest, BoxAndSoldierLinesBecomeTheirRecords)
{
    SLevelSource source;
    SSourceError error;
    ASSERT_TRUE(ReadLevelSource("level a\nzone 1\n"
                                "object 301 id=31 pos=7,8,0 box=2,4,3\n"
                                "object 301 id=32 pos=0,0,0 floor=10,20 box=1,1,1\n"
                                "object 342 id=33 pos=1,2,0 rot=0,0,90 weapon=1\n"
                                "object 396 id=34 pos=0,0,0 box=2,6,0.2 moving\n"
                                "object 399 id=35 pos=0,0,0 box=4,0.2,3 moving follows=door\n"
                                "end\n",
                                source, error))
        << error.Describe();
    const std::vector<levelfile::SRecord>& block = source.level.items[0].zone.block;
    ASSERT_EQ(5u, block.size());

    CMemoryStream in(block[0].payload.data(), unsigned(block[0].payload.size()), false);
    CComponentBase base;
    ASSERT_TRUE(base.Load(&in));
    EXPECT_EQ(31, base.m_id);
    CComponentCollision collision;
    ASSERT_TRUE(collision.Load(&in));
    EXPECT_TRUE(collision.m_static);
    EXPECT_TRUE(collision.m_enabled);
    ASSERT_EQ(12, collision.m_triangleCount);
    int facing[6] = {0, 0, 0, 0, 0, 0};  // triangles facing -x, +x, -y, +y, -z, +z
    for (int t = 0; t < 12; ++t) {
        vantry::core::vector3df c[3];
        for (auto& corner : c) {
            corner.X = in.ReadFloat();
            corner.Y = in.ReadFloat();
            corner.Z = in.ReadFloat();
            EXPECT_LE(std::fabs(corner.X), 1.0f);
            EXPECT_LE(std::fabs(corner.Y), 2.0f);
            EXPECT_TRUE(corner.Z == 0.0f || corner.Z == 3.0f) << corner.Z;
        }
        const int tag = in.ReadChar();
        const vantry::core::vector3df face = (c[2] - c[0]).crossProduct(c[1] - c[0]);
        // The sides are walls to the cars (tag 5), the top and bottom floor (0).
        EXPECT_EQ(face.Z == 0.0f ? 5 : 0, tag) << "triangle " << t;
        const vantry::core::vector3df middle = (c[0] + c[1] + c[2]) / 3.0f - vantry::core::vector3df(0, 0, 1.5f);
        EXPECT_GT(face.dotProduct(middle), 0.0f) << "triangle " << t << " faces into the box";
        const float axes[3] = {face.X, face.Y, face.Z};
        for (int a = 0; a < 3; ++a)
            if (axes[a] != 0.0f)
                ++facing[2 * a + (axes[a] > 0.0f ? 1 : 0)];
    }
    for (int side = 0; side < 6; ++side)
        EXPECT_EQ(2, facing[side]) << "side " << side;
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(in.m_size, in.m_position) << "nothing follows the triangles";

    CMemoryStream both(block[1].payload.data(), unsigned(block[1].payload.size()), false);
    ASSERT_TRUE(base.Load(&both));
    ASSERT_TRUE(collision.Load(&both));
    EXPECT_EQ(14, collision.m_triangleCount) << "the floor's two and the box's twelve";
    EXPECT_EQ(both.m_position + 14u * (9 * 4 + 1), both.m_size);

    CMemoryStream soldier(block[2].payload.data(), unsigned(block[2].payload.size()), false);
    ASSERT_TRUE(base.Load(&soldier));
    EXPECT_EQ(33, base.m_id);
    EXPECT_EQ(90.0f, base.m_rotation[2]);
    CComponentNPC_Config config;
    ASSERT_TRUE(config.Load(&soldier));
    EXPECT_EQ(1, config.m_weaponKind);
    EXPECT_EQ(soldier.m_size, soldier.m_position);

    // A moving box (an elevator's platform): its collision follows the object.
    CMemoryStream platform(block[3].payload.data(), unsigned(block[3].payload.size()), false);
    ASSERT_TRUE(base.Load(&platform));
    ASSERT_TRUE(collision.Load(&platform));
    EXPECT_FALSE(collision.m_static);
    EXPECT_TRUE(collision.m_links.empty());
    EXPECT_EQ(12, collision.m_triangleCount);
    EXPECT_EQ(platform.m_position + 12u * (9 * 4 + 1), platform.m_size);
    // Its tags stay 0 (a moving collision's tags name the nodes its triangles follow).
    for (int t = 0; t < 12; ++t) {
        for (int f = 0; f < 9; ++f)
            platform.ReadFloat();
        EXPECT_EQ(0, platform.ReadChar()) << "triangle " << t;
    }

    // A moving box that follows a node of the model (a door's panel): its triangles' tag 0 is
    // linked to that node.
    CMemoryStream panel(block[4].payload.data(), unsigned(block[4].payload.size()), false);
    ASSERT_TRUE(base.Load(&panel));
    CComponentCollision follows;
    ASSERT_TRUE(follows.Load(&panel));
    EXPECT_FALSE(follows.m_static);
    ASSERT_EQ(1u, follows.m_links.size());
    EXPECT_EQ("door", follows.m_links[0].m_nodeName);
    EXPECT_EQ(0, follows.m_links[0].m_key);
    EXPECT_EQ(12, follows.m_triangleCount);
    EXPECT_EQ(panel.m_position + 12u * (9 * 4 + 1), panel.m_size);
}

} // namespace

namespace {

// The control room's pieces load whole in the game's level reader with the sample set's library:
// a soldier's configuration record read by its body (nothing left over for the next record), a
// crate's and a door's solid boxes, and walkable grids of the most and the fewest cells, each
// bringing a point from outside back onto its rectangle.
TEST(LevelSourceTest, SoldiersCratesDoorsAndWalkableGridsLoadWhole)
{
    SLevelSource source;
    SSourceError error;
    ASSERT_TRUE(ReadLevelSource("level a\n"
                                "zone 1\n"
                                "navmesh pos=0,0,0 size=100,60 cells=16\n"
                                "object 341 id=41 pos=3,4,0 box=1.4,2.4,0.95\n"
                                "object 342 id=42 pos=6,4,0 rot=0,0,90 weapon=1\n"
                                "object 340 id=43 pos=9,0,0 box=0.2,4,3\n"
                                "end\n"
                                "zone 2 pos=200,0,0\n"
                                "navmesh pos=200,0,1 size=2,4\n"
                                "end\n",
                                source, error))
        << error.Describe();
    const levelfile::Bytes file = levelfile::WriteLevel(source.level);
    CLevel level;
    const std::vector<unsigned char> library = golfile::WriteLibrary(sampledata::MissionTemplates());
    level.SetObjectManager(
        std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr));
    ASSERT_GE(level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "a.lvc"), 0);
    while (level.LoadStep()) {
    }
    ASSERT_FALSE(level.LoadFailed());
    for (int id : {41, 42, 43})
        EXPECT_NE(nullptr, level.GetZonesManager()->FindObject(id)) << id;
    struct SCase
    {
        int zone;
        vantry::core::vector3df outside, onGrid;
    };
    const SCase Cases[] = {
        {1, {1000, 1000, 0}, {50, 30, 0}},
        {1, {-1000, 10, 0}, {-50, 10, 0}},
        {2, {0, -100, 0}, {199, -2, 1}},
    };
    for (const SCase& c : Cases) {
        CZone* zone = level.GetRoomFromID(c.zone);
        ASSERT_NE(nullptr, zone);
        CNavMesh* grid = zone->GetNavMesh();
        ASSERT_NE(nullptr, grid) << "zone " << c.zone;
        const vantry::core::vector3df p = grid->GetClosestPointOnMesh(c.outside);
        EXPECT_NEAR(c.onGrid.X, p.X, 1e-3f) << "zone " << c.zone;
        EXPECT_NEAR(c.onGrid.Y, p.Y, 1e-3f) << "zone " << c.zone;
        EXPECT_NEAR(c.onGrid.Z, p.Z, 1e-3f) << "zone " << c.zone;
    }
}

} // namespace

namespace {

std::shared_ptr<IComponentBase> Npc(int weapon, int grenades, bool immobile, bool guns)
{
    auto r = std::make_shared<CComponentNPC_Config>();
    r->m_weaponKind = weapon;
    r->m_grenades = grenades;
    r->m_immobile = immobile;
    r->m_canUseMachineGuns = guns;
    return r;
}

std::shared_ptr<IComponentBase> Grunt(bool holdFacing, bool jump, int grenades)
{
    auto r = std::make_shared<CComponentGruntAI_Config>();
    r->m_holdFacing = holdFacing;
    r->m_canJump = jump;
    r->m_grenades = grenades;
    return r;
}

std::shared_ptr<IComponentBase> Commander(bool cloaked, bool noEvasion)
{
    auto r = std::make_shared<CComponentAlienCommanderAI_Config>();
    r->m_startInvisible = cloaked;
    r->m_noPauseMoves = noEvasion;
    return r;
}

std::shared_ptr<IComponentBase> ZonesLink(int a, int b)
{
    auto r = std::make_shared<CComponentZonesLink>();
    r->m_zoneA = a;
    r->m_zoneB = b;
    r->m_portalFlag = true;
    r->m_reserved1 = r->m_reserved2 = -1;
    return r;
}

std::shared_ptr<IComponentBase> CarAI(int road, bool armed)
{
    auto r = std::make_shared<CComponentCarAI_Config>();
    r->m_startWaypoint = road;
    r->m_armed = armed;
    return r;
}

// A library's list of records for the cases below: a wall, a soldier, a grunt, an alien
// commander, an AI car, a grunt with a soldier's body, a trigger, a door and a figure with a
// skin choice.
const levelfile::TTemplateRecordTypes SettingsLibrary = {
    {301, {0, 9}},      {342, {0, 62, 63}}, {398, {0, 21, 22}}, {450, {0, 23, 24}},      {472, {0, 70, 71}},
    {460, {0, 21, 22, 62, 63}}, {300, {5}}, {399, {0, 9, 73, 90}}, {470, {0, 1, 35}},
};

// The settings the game reads from every placement of a template that lists them. With the
// library's list at hand, a line writes each one its template lists, from its keys and flags
// (the fields it leaves out zero or off), a line without keys included, so that no placement
// lacks their bytes; on its own, the reader writes one only when the line gives one of that
// record's own keys or flags.
TEST(LevelSourceTest, PlacementsCarryTheSettingsTheirTemplateLists)
{
    struct SCase
    {
        const char* object;  // the line after "object TEMPLATE id=1 pos=0,0,0"
        int templateId;
        bool library;
        std::vector<std::pair<int, std::shared_ptr<IComponentBase>>> settings;
    };
    const SCase Cases[] = {
        {"", 342, true, {{63, Npc(0, 0, false, false)}}},
        {" weapon=1 grenades=2 immobile guns", 342, true, {{63, Npc(1, 2, true, true)}}},
        {" weapon=1", 342, false, {{63, Npc(1, 0, false, false)}}},
        {" guns", 342, false, {{63, Npc(0, 0, false, true)}}},
        {"", 342, false, {}},
        {"", 398, true, {{22, Grunt(false, false, 0)}}},
        {" holdfacing jump grenades=3", 398, true, {{22, Grunt(true, true, 3)}}},
        {"", 450, true, {{24, Commander(false, false)}}},
        {" cloaked noevade", 450, true, {{24, Commander(true, true)}}},
        {"", 472, true, {{71, CarAI(-1, false)}}},
        {" road=5 armed", 472, true, {{71, CarAI(5, true)}}},
        {" road=5", 472, false, {{71, CarAI(5, false)}}},
        {" grenades=2", 460, true, {{22, Grunt(false, false, 2)}, {63, Npc(0, 2, false, false)}}},
        {"", 301, true, {}},
        {" link=3,4", 399, true, {{90, ZonesLink(3, 4)}}},
        {"", 399, true, {{90, ZonesLink(-1, -1)}}},
        {" link=3,4", 399, false, {{90, ZonesLink(3, 4)}}},
        {"", 470, true, {{35, std::make_shared<CComponentSkin_Config>()}}},
    };
    for (const SCase& c : Cases) {
        const std::string line = "object " + std::to_string(c.templateId) + " id=1 pos=0,0,0" + c.object;
        SCOPED_TRACE(line + (c.library ? " (with the library)" : " (on its own)"));
        SLevelSource source;
        SSourceError error;
        ASSERT_TRUE(ReadLevelSource("level a\nzone 1\n" + line + "\nend\n", source, error,
                                    c.library ? &SettingsLibrary : nullptr))
            << error.Describe();
        CComponentBase base;
        base.m_id = 1;
        base.m_scale[0] = base.m_scale[1] = base.m_scale[2] = 1.0f;
        base.m_visible = true;
        std::vector<std::pair<int, IComponentBase*>> records{{0, &base}};
        for (const auto& r : c.settings)
            records.push_back({r.first, r.second.get()});
        const levelfile::SRecord expected = levelfile::Object(c.templateId, records);
        const std::vector<levelfile::SRecord>& block = source.level.items[0].zone.block;
        ASSERT_EQ(1u, block.size());
        EXPECT_EQ(c.templateId, block[0].type);
        EXPECT_EQ(expected.payload, block[0].payload);
    }
}

// A door with a solid panel: its collision record's triangles come right after that record, as
// the game reads them with it, and its zones link after them.
TEST(LevelSourceTest, ADoorsZonesLinkFollowsItsPanelsTriangles)
{
    SLevelSource source;
    SSourceError error;
    ASSERT_TRUE(ReadLevelSource("level a\nobject 399 id=35 pos=0,0,0 box=4,0.2,3 moving follows=door link=3,4\n",
                                source, error, &SettingsLibrary))
        << error.Describe();
    ASSERT_EQ(1u, source.level.items.size());
    const levelfile::SRecord& door = source.level.items[0].record;
    CMemoryStream in(door.payload.data(), unsigned(door.payload.size()), false);
    CComponentBase base;
    ASSERT_TRUE(base.Load(&in));
    CComponentCollision collision;
    ASSERT_TRUE(collision.Load(&in));
    ASSERT_EQ(12, collision.m_triangleCount);
    in.m_position += 12u * (9 * 4 + 1);
    CComponentZonesLink link;
    ASSERT_TRUE(link.Load(&in));
    EXPECT_EQ(3, link.m_zoneA);
    EXPECT_EQ(4, link.m_zoneB);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(in.m_size, in.m_position);
}

TEST(LevelSourceTest, SettingsThePlacementCannotCarryAreRefused)
{
    struct SCase
    {
        const char* text;
        bool library;
        const char* message;
    };
    const SCase Cases[] = {
        {"object 77 id=1 pos=0,0,0", true, "the library has no template 77"},
        {"object 301 id=1 pos=0,0,0 weapon=1", true, "template 301 keeps no settings that take weapon"},
        {"object 342 id=1 pos=0,0,0 jump", true, "template 342 keeps no settings that take jump"},
        {"object 472 id=1 pos=0,0,0 grenades=1", true, "template 472 keeps no settings that take grenades"},
        {"object 398 id=1 pos=0,0,0 road=3", true, "template 398 keeps no settings that take road"},
        {"object 342 id=1 pos=0,0,0 grenades=100", true, "grenades= takes 0 to 99"},
        {"object 342 id=1 pos=0,0,0 grenades=-1", true, "grenades= takes 0 to 99"},
        {"object 342 id=1 pos=0,0,0 weapon=6", true, "weapon= takes a kind of 0 to 5"},
        {"object 342 id=1 pos=0,0,0 box=1,1,1", true, "a soldier (weapon=) takes no floor= or box="},
        {"object 300 id=1 pos=0,0,0 trigger=1,1,1 calls=f guns", true, "a trigger takes no soldier's"},
        {"object 342 id=1 pos=0,0,0 link=1,2", true, "template 342 keeps no settings that take link"},
        {"object 399 id=1 pos=0,0,0 link=3", true, "link= takes 2 zone ids, not 1"},
        {"object 399 id=1 pos=0,0,0 link=3,x", true, "\"x\" is not a whole number"},
        {"object 342 id=1 pos=0,0,0 grenades=2", false, "grenades needs the settings it belongs to"},
    };
    for (const SCase& c : Cases) {
        SCOPED_TRACE(c.text);
        SLevelSource source;
        SSourceError error;
        ASSERT_FALSE(ReadLevelSource(std::string("level a\nzone 1\n") + c.text + "\nend\n", source, error,
                                     c.library ? &SettingsLibrary : nullptr));
        EXPECT_EQ(3, error.line);
        EXPECT_NE(std::string::npos, error.message.find(c.message)) << error.message;
    }
}

// The lists of records the library file gives back as the game reads it are those of the
// templates it was written from, so that `levelfile` with the library writes what the sample
// set writes; a file that is no library gives none.
TEST(LevelSourceTest, TheLibraryFileGivesItsTemplatesRecordLists)
{
    const std::vector<golfile::STemplate> templates = sampledata::MissionTemplates();
    levelfile::TTemplateRecordTypes expected = levelfile::TemplateRecordTypes(templates);
    for (auto& t : expected)
        std::sort(t.second.begin(), t.second.end());
    levelfile::TTemplateRecordTypes read;
    ASSERT_TRUE(levelfile::LibraryTemplateRecordTypes(golfile::WriteLibrary(templates), read));
    EXPECT_EQ(expected, read);
    EXPECT_FALSE(levelfile::LibraryTemplateRecordTypes({'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'b'}, read));
    EXPECT_TRUE(read.empty());
}

// A soldier placed without keys loads whole in the game's level reader with the sample set's
// library: its settings are in the level (no weapon, free to move), the soldier after it reads
// its own (it stays where it stands) and the crate after both is there.
TEST(LevelSourceTest, ASoldierLineWithoutKeysLoadsWhole)
{
    const std::vector<golfile::STemplate> templates = sampledata::MissionTemplates();
    const levelfile::TTemplateRecordTypes types = levelfile::TemplateRecordTypes(templates);
    SLevelSource source;
    SSourceError error;
    ASSERT_TRUE(ReadLevelSource("level a\n"
                                "zone 1\n"
                                "navmesh pos=0,0,0 size=20,20\n"
                                "object 342 id=41 pos=3,4,0\n"
                                "object 342 id=42 pos=6,4,0 weapon=1 immobile\n"
                                "object 341 id=43 pos=9,0,0 box=1.4,2.4,0.95\n"
                                "end\n",
                                source, error, &types))
        << error.Describe();
    const levelfile::Bytes file = levelfile::WriteLevel(source.level);
    CLevel level;
    const std::vector<unsigned char> library = golfile::WriteLibrary(templates);
    level.SetObjectManager(
        std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr));
    ASSERT_GE(level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "a.lvc"), 0);
    while (level.LoadStep()) {
    }
    ASSERT_FALSE(level.LoadFailed());
    const struct
    {
        int id;
        bool immobile;
    } soldiers[] = {{41, false}, {42, true}};
    for (const auto& s : soldiers) {
        CGameObject* soldier = level.GetZonesManager()->FindObject(s.id);
        ASSERT_NE(nullptr, soldier) << s.id;
        auto* npc = dynamic_cast<CNPCComponent*>(soldier->GetComponent(CNPCComponent::TYPE));
        ASSERT_NE(nullptr, npc) << s.id;
        EXPECT_EQ(s.immobile, npc->IsImobile()) << s.id;
    }
    EXPECT_NE(nullptr, level.GetZonesManager()->FindObject(43));
}

} // namespace

// The case that writes the sample set the end-to-end shares run on: CTest runs it before them, with
// OV_E2E_SAMPLE_SET naming the folder. Run by hand without that variable it has nothing to do.

namespace {

TEST(E2ESampleSet, IsWrittenWholeForTheShares)
{
    const char* folder = std::getenv(e2e::SharedSampleSetVar);
    if (!folder || !*folder)
        GTEST_SKIP() << e2e::SharedSampleSetVar << " is not set: each run writes its own set";
    std::string error;
    ASSERT_TRUE(e2e::WriteSharedSampleSet(error)) << error;
    EXPECT_EQ(std::string(folder), e2e::SharedSampleSet());
}

} // namespace

// Every file the sample set's levels, libraries and scripts name is in the set, and so is every
// data file the game's own code opens by a fixed name for what the levels place (a bike's engine
// layers, a beam's effect library): a name that opens nothing shows in play as an object without
// its picture or sound, and nothing else says so.
//
// The names are gathered from the bytes of every file of the set's data folder and of every
// entry of its archives (levels, the objects library, effect and model libraries, menu and level
// scripts, the sound table); each is looked up as the game looks it up: through the game's file system, with its archives added and its
// texture rules (a ".tga" opens as the ".pvr" built for the device), or, for a sound, among the
// sound archive's entries.

namespace {

typedef std::vector<unsigned char> Bytes;

// The kinds of file the game opens by name from its data folder.
const char* const DataExtensions[] = {"tga", "png", "pvr", "bdae", "wav", "ogg", "bsprite",
                                      "lvc", "lua", "ova", "ovza", "fsh", "vsh", "glsl",
                                      "batch", "btsegs", "bnav"};

bool IsDataExtension(const std::string& ext)
{
    std::string lower = ext;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* e : DataExtensions)
        if (lower == e)
            return true;
    return false;
}

bool IsNameByte(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '/';
}

// The file names in `bytes`: runs of name characters that end in ".<a data extension>" (a run
// ends where a character of another kind starts, so names stored with a length before them or a
// zero byte after them are found alike). A printf pattern ("%s.pvr") is no name.
void FindNames(const Bytes& bytes, const std::string& where,
               std::map<std::string, std::string>& names)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (!IsNameByte(bytes[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < bytes.size() && IsNameByte(bytes[end]))
            ++end;
        std::string run(bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(end));
        const bool pattern = i > 0 && bytes[i - 1] == '%';
        i = end;
        const std::size_t dot = run.rfind('.');
        if (pattern || dot == std::string::npos || dot == 0 || !IsDataExtension(run.substr(dot + 1)))
            continue;
        // A run that starts with its own length byte ("\x0bsmoke.tga" reads as a name) cannot be
        // told apart here; what starts with a letter, a digit or '_' is the name.
        names.emplace(run, where);
    }
}

Bytes ReadAll(vantry::io::IReadFile* file)
{
    Bytes bytes;
    if (!file)
        return bytes;
    const long size = long(file->getSize());
    if (size > 0) {
        bytes.resize(std::size_t(size));
        const long got = long(file->read(bytes.data(), vantry::u32(size)));
        bytes.resize(std::size_t(std::max(0L, got)));
    }
    return bytes;
}

Bytes ReadDiskFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t U16(const Bytes& b, std::size_t at)
{
    return at + 2 <= b.size() ? std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 : 0;
}

std::uint32_t U32(const Bytes& b, std::size_t at)
{
    return U16(b, at) | U16(b, at + 2) << 16;
}

// The base names of a ZIP archive's entries (the sound archive is read with its paths ignored),
// with each entry's bytes when `contents` is given; empty when the archive has no end record.
std::set<std::string> ZipEntries(const Bytes& zip, std::map<std::string, Bytes>* contents)
{
    std::set<std::string> names;
    if (zip.size() < 22)
        return names;
    const std::size_t end = zip.size() - 22;
    if (U32(zip, end) != 0x06054B50u)
        return names;
    std::size_t at = U32(zip, end + 16);
    for (std::uint32_t n = U16(zip, end + 10); n > 0 && at + 46 <= zip.size(); --n) {
        const std::size_t nameLength = U16(zip, at + 28);
        const std::size_t extra = U16(zip, at + 30);
        const std::size_t comment = U16(zip, at + 32);
        const std::size_t size = U32(zip, at + 20);
        const std::size_t local = U32(zip, at + 42);
        if (at + 46 + nameLength > zip.size())
            break;
        std::string name(zip.begin() + std::ptrdiff_t(at + 46),
                         zip.begin() + std::ptrdiff_t(at + 46 + nameLength));
        name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        names.insert(name);
        if (contents && local + 30 <= zip.size()) {
            const std::size_t data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
            if (data + size <= zip.size())
                (*contents)[name] = Bytes(zip.begin() + std::ptrdiff_t(data),
                                          zip.begin() + std::ptrdiff_t(data + size));
        }
        at += 46 + nameLength + extra + comment;
    }
    return names;
}

// The game's file system over the data folder, with every ".ova" archive of it added, and its
// archives' readers open to the test.
class CSetFileSystem : public CCustomFileSystem
{
public:
    const std::vector<CCustomPakReader*>& Readers() const { return CustomPakReaders; }
};

class SampleSetNamesTest : public e2e::CRunFolderTest
{
};

TEST_F(SampleSetNamesTest, EveryFileALevelLibraryOrScriptNamesIsInTheSet)
{
    ASSERT_EQ(0, chdir(m_data.c_str()));
    vantry::intrusive_ptr<CSetFileSystem> files(new CSetFileSystem());
    std::map<std::string, std::string> named; // name -> where it was found
    std::vector<std::string> archives;
    for (const auto& e : std::filesystem::recursive_directory_iterator(
             ".", std::filesystem::directory_options::follow_directory_symlink)) {
        if (!e.is_regular_file())
            continue;
        const std::string path = e.path().lexically_relative(".").string();
        const std::string ext = e.path().extension().string();
        if (ext == ".ova") {
            ASSERT_TRUE(files->addCustomPakArchive(path.c_str(), true, true)) << path;
            archives.push_back(path);
        } else if (ext != ".ovza") {
            FindNames(ReadDiskFile(path), path, named);
        }
    }
    ASSERT_FALSE(archives.empty());
    for (std::size_t a = 0; a < files->Readers().size(); ++a) {
        CCustomPakReader* reader = files->Readers()[a];
        for (int i = 0; i < reader->getFileCount(); ++i) {
            vantry::io::IReadFile* file = reader->openFile(i);
            const std::string where = archives[a] + ":" + reader->getFileInfo(i)->name;
            FindNames(ReadAll(file), where, named);
            if (file)
                file->drop();
        }
    }
    // The sounds: the archive's entries, and the names its sound table holds.
    std::map<std::string, Bytes> soundFiles;
    const std::set<std::string> sounds = ZipEntries(ReadDiskFile("sounds_hi.ovza"), &soundFiles);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds, ZipEntries(ReadDiskFile("sounds_lo.ovza"), nullptr));
    FindNames(soundFiles["soundsInfo.dat"], "sounds_hi.ovza:soundsInfo.dat", named);
    // What the game opens by a fixed name for what the sample levels place: the track's bike
    // opens its engine's nine layers as it is ridden, and a laser beam (the pit's drones fire
    // them) takes its material from the additive effect's library.
    for (const char* name : CPlayerBikeComponent::ON_LAYERS)
        named.emplace(name, "the bike's engine");
    for (const char* name : CPlayerBikeComponent::OFF_LAYERS)
        named.emplace(name, "the bike's engine");
    named.emplace("SimpleAdditive.bdae", "a laser beam");

    std::vector<std::string> missing;
    for (const auto& [name, where] : named) {
        const std::string base = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        const bool sound = base.size() > 4 && (base.substr(base.size() - 4) == ".wav" || base.substr(base.size() - 4) == ".ogg");
        // A timed text's font is the one the level picks for the name a script passes.
        const bool font = base.rfind("font_", 0) == 0 && base.size() > 8 && base.substr(base.size() - 8) == ".bsprite";
        const std::string opened = font ? CLevel::TimedTextFontName(base.c_str()) : name;
        const bool found = sound ? sounds.count(base) > 0 : files->existFile(opened.c_str());
        if (!found)
            missing.push_back(name + " (named by " + where + ")");
    }
    std::string list;
    for (const std::string& m : missing)
        list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << named.size() << " names open nothing:" << list;
}

} // namespace
