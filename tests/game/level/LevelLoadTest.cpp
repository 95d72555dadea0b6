// The level's files and its load: the stepped load, the level files, the save folder's files
// and the pooled meshes.
#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CNullDriver.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/CScNodesPool.h"
#include "game/app/GameUtils.h"
#include "game/app/Platform.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/level/CSpawnTable.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/level/InterfaceLayout.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/IComponent.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/render/CColladaLODSceneNode.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/modelfile/lib/SampleScenes.h"
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mf = ov::modelfile;

// The level's files in the save folder: the control layout "interface.dat" (140 bytes, typed
// here byte by byte) and the level list's lock flags "levels_save.dat".
namespace {

TEST(InterfaceLayoutFile, ByteExactRoundTripAndRejectedFiles)
{
    SInterfaceLayout layout;
    for (int slot = 0; slot < SInterfaceLayout::SLOT_COUNT; ++slot) {
        layout.entries[slot].x = static_cast<std::int16_t>(slot * 10 - 100);
        layout.entries[slot].y = static_cast<std::int16_t>(slot + 300);
        layout.entries[slot].flag = slot % 2 == 0;
    }
    const std::vector<std::uint8_t> file = layout.Write();
    ASSERT_EQ(140u, file.size());
    // Typed from the layout: version 19, then the skip-cinematic button (slot 0: -100, 300).
    const std::vector<std::uint8_t> head = {19, 0, 0, 0, 0x9C, 0xFF, 0x2C, 0x01};
    EXPECT_EQ(head, std::vector<std::uint8_t>(file.begin(), file.begin() + 8));
    struct SOffset { int slot; std::size_t offset; };
    static const SOffset Offsets[] = {
        {SInterfaceLayout::SCHEME0_FIRE, 28},     {SInterfaceLayout::SCHEME2_LEFT_HANDED, 44},
        {SInterfaceLayout::SCHEME2_FIRE, 45},     {SInterfaceLayout::SCHEME3_FIRE, 65},
        {SInterfaceLayout::SCHEME4_LEFT_HANDED, 81}, {SInterfaceLayout::SCHEME5_WALK, 102},
        {SInterfaceLayout::SCHEME7_LEFT_HANDED, 106}, {SInterfaceLayout::SCHEME7_MOVE, 107},
        {SInterfaceLayout::SCHEME8_LEFT_HANDED, 123}, {SInterfaceLayout::SCHEME8_JUMP, 136},
    };
    for (const SOffset& o : Offsets) {
        if (SInterfaceLayout::IsFlag(o.slot)) {
            EXPECT_EQ(layout.entries[o.slot].flag ? 1 : 0, file[o.offset]) << o.slot;
        } else {
            const std::int16_t x = static_cast<std::int16_t>(file[o.offset] | file[o.offset + 1] << 8);
            const std::int16_t y = static_cast<std::int16_t>(file[o.offset + 2] | file[o.offset + 3] << 8);
            EXPECT_EQ(layout.entries[o.slot].x, x) << o.slot;
            EXPECT_EQ(layout.entries[o.slot].y, y) << o.slot;
        }
    }

    CLevel level;
    ASSERT_TRUE(level.LoadInterface(file.data(), file.size()));
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(level.SaveInterface(again));
    EXPECT_EQ(file, again);

    std::vector<std::uint8_t> version18 = file;
    version18[0] = 18;
    std::vector<std::uint8_t> longer = file;
    longer.push_back(0);
    const std::vector<std::vector<std::uint8_t>> rejected = {
        version18, std::vector<std::uint8_t>(file.begin(), file.begin() + 139), std::vector<std::uint8_t>(file.begin(), file.begin() + 4),
        {}, longer};
    for (const std::vector<std::uint8_t>& bad : rejected) {
        CLevel other;
        other.m_interfaceLayout.entries[0].x = 7;
        EXPECT_FALSE(other.LoadInterface(bad.data(), bad.size())) << bad.size();
        EXPECT_EQ(7, other.m_interfaceLayout.entries[0].x) << "a rejected file changes nothing";
    }
}

CComponentGameLevels Campaign()
{
    CComponentGameLevels record;
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        CContainerLevel level;
        level.m_name = names[i];
        level.m_fileName = std::string("l") + names[i];
        level.m_nextLevel = i < 2 ? names[i + 1] : "";
        level.m_locked = true;
        level.m_enabled = true;
        record.m_levels.push_back(level);
    }
    return record;
}

TEST(LevelsSave, FlagsRoundTripAndDamagedFilesChangeNothing)
{
    CLevelsManager levels;
    CComponentGameLevels campaign = Campaign();
    CComponentMPLevels maps;
    maps.m_levels.resize(1);
    maps.m_levels[0].m_fileName = "arena";
    maps.m_levels[0].m_enabled = true;
    maps.m_levels[0].m_locked = true;
    levels.Load(&campaign, &maps);
    ASSERT_EQ(3, levels.GetLevelsCount());
    EXPECT_FALSE(levels.IsLevelLocked(0));  // the first campaign level is always open
    EXPECT_TRUE(levels.IsLevelLocked(1));
    EXPECT_TRUE(levels.IsMPLevelLocked(0));

    ASSERT_TRUE(levels.SetCrtLevel(0));
    EXPECT_TRUE(levels.GoToNextLevel());
    EXPECT_TRUE(levels.UnlockCrtLevel());
    EXPECT_EQ(2, levels.GetUnlockedLevelsCount());
    levels.m_levels[2].otherFlags = 0x40;
    const std::vector<unsigned char> file = levels.BuildSaveData();
    // Version 1 in native order, then big-endian: 3 entries, "lone.lvc" unlocked...
    const std::vector<unsigned char> head = {1, 0, 0, 0, 0, 0, 0, 3, 0, 8, 'l', 'o', 'n', 'e', '.', 'l', 'v', 'c', 0, 0, 0, 0};
    EXPECT_EQ(head, std::vector<unsigned char>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(head.size())));

    CLevelsManager fresh;
    fresh.Load(&campaign, &maps);
    ASSERT_TRUE(fresh.ApplySaveData(file.data(), file.size()));
    EXPECT_FALSE(fresh.IsLevelLocked(1));
    EXPECT_TRUE(fresh.IsLevelLocked(2));
    EXPECT_EQ(0x41, fresh.m_levels[2].Flags());

    // Another version, a cut file, a count larger than the data: nothing changes.
    std::vector<unsigned char> version2 = file;
    version2[0] = 2;
    std::vector<unsigned char> huge = file;
    huge[4] = 0x7F;
    std::vector<std::vector<unsigned char>> bad = {version2, huge, {}};
    for (std::size_t cut = 0; cut + 1 < file.size(); cut += 3)
        bad.emplace_back(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    for (const std::vector<unsigned char>& b : bad) {
        CLevelsManager other;
        other.Load(&campaign, &maps);
        EXPECT_FALSE(other.ApplySaveData(b.data(), b.size())) << b.size();
        EXPECT_TRUE(other.IsLevelLocked(1)) << b.size();
    }
}

// One element of a level-list record: its name, the name of the level after it, whether it is
// enabled. Its file is "lvl" and its place in the record, so the built list shows which
// elements it took, in which order.
struct SChainElement
{
    const char* name;
    const char* next;
    bool enabled;
};

template <class TElement>
std::vector<TElement> ChainElements(const std::vector<SChainElement>& chain)
{
    std::vector<TElement> out;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        TElement e;
        e.m_name = chain[i].name;
        e.m_fileName = "lvl" + std::to_string(i);
        e.m_nextLevel = chain[i].next;
        e.m_enabled = chain[i].enabled;
        e.m_locked = true;
        out.push_back(e);
    }
    return out;
}

// The catalogue follows each record's chain of next-level names from its start index, taking
// the enabled elements it passes; the chain ends at a name no element has or at an element
// naming itself, and a chain that comes back to an element already passed (the records are
// data) ends there instead of growing the list without end. Both lists are built the same
// way; only the campaign opens its first level.
TEST(LevelsCatalogue, BuildsEachListAlongItsChainOfNextLevelNames)
{
    struct SCase
    {
        const char* what;
        int first;
        std::vector<SChainElement> elements;
        std::vector<int> taken; // the record places of the built list, in its order
    };
    const std::vector<SCase> cases = {
        {"a straight chain", 0, {{"a", "b", true}, {"b", "c", true}, {"c", "", true}}, {0, 1, 2}},
        {"the chain's order, not the record's", 1, {{"c", "", true}, {"a", "b", true}, {"b", "c", true}}, {1, 2, 0}},
        {"a disabled first level", 0, {{"a", "b", false}, {"b", "c", true}, {"c", "", true}}, {1, 2}},
        {"disabled levels along the chain", 0,
         {{"a", "b", true}, {"b", "c", false}, {"c", "d", false}, {"d", "", true}}, {0, 3}},
        {"a level naming itself ends the list", 0, {{"a", "b", true}, {"b", "b", true}, {"c", "", true}}, {0, 1}},
        {"a disabled first level naming itself", 0, {{"a", "a", false}, {"b", "", true}}, {}},
        {"an unknown next name ends the list", 0, {{"a", "zz", true}, {"b", "", true}}, {0}},
        {"next names match whole and exactly", 0, {{"a", "b ", true}, {"b", "", true}, {"B", "", true}}, {0}},
        {"the first element of a repeated name", 0, {{"a", "b", true}, {"b", "", true}, {"b", "", true}}, {0, 1}},
        {"a chain looping back to its start", 0, {{"a", "b", true}, {"b", "c", true}, {"c", "a", true}}, {0, 1, 2}},
        {"a chain looping back into its middle", 2,
         {{"b", "c", true}, {"c", "b", true}, {"a", "b", true}}, {2, 0, 1}},
        {"a loop through disabled levels only", 0,
         {{"a", "b", true}, {"b", "c", false}, {"c", "b", false}, {"d", "", true}}, {0}},
        {"start index -1", -1, {{"a", "", true}}, {}},
        {"start index past the record", 2, {{"a", "b", true}, {"b", "", true}}, {}},
        {"start index below -1", -2, {{"a", "", true}}, {}},
        {"an empty record", 0, {}, {}},
    };
    for (const SCase& c : cases) {
        CComponentGameLevels campaign;
        campaign.m_firstLevel = c.first;
        campaign.m_levels = ChainElements<CContainerLevel>(c.elements);
        CComponentMPLevels maps;
        maps.m_firstLevel = c.first;
        maps.m_levels = ChainElements<CContainerLevel_>(c.elements);
        CLevelsManager levels;
        levels.Load(&campaign, &maps);

        ASSERT_EQ(int(c.taken.size()), levels.GetLevelsCount()) << c.what;
        ASSERT_EQ(int(c.taken.size()), levels.GetMPLevelsCount()) << c.what;
        for (std::size_t k = 0; k < c.taken.size(); ++k) {
            const std::string file = "lvl" + std::to_string(c.taken[k]) + ".lvc";
            const int index = int(k);
            EXPECT_EQ(file, levels.GetLevelFileName(index)) << c.what << ", entry " << k;
            EXPECT_EQ(file, levels.GetMPLevelFileName(index)) << c.what << ", map " << k;
            // Every element is locked in the record: the campaign opens its first entry (the
            // first enabled one along the chain), the maps keep theirs.
            EXPECT_EQ(k != 0, levels.IsLevelLocked(index)) << c.what << ", entry " << k;
            EXPECT_TRUE(levels.IsMPLevelLocked(index)) << c.what << ", map " << k;
        }
        // The end of a level moves along the built list: from the first entry to the second,
        // which it opens.
        if (c.taken.size() >= 2) {
            ASSERT_TRUE(levels.SetCrtLevel(0)) << c.what;
            ASSERT_TRUE(levels.GoToNextLevel()) << c.what;
            ASSERT_TRUE(levels.UnlockCrtLevel()) << c.what;
            EXPECT_EQ("lvl" + std::to_string(c.taken[1]) + ".lvc", levels.GetLevelFileName(levels.GetCrtLevel())) << c.what;
            EXPECT_EQ(2, levels.GetUnlockedLevelsCount()) << c.what;
        }
    }
}

} // namespace

namespace {

// The four-room level loaded, with two sky boxes and the zones initialised.
std::unique_ptr<CLevel> LoadedRooms()
{
    levelfile::SLevel sample = levelfile::FourRooms();
    for (int i = 0; i < 2; ++i) {
        CTemplateSkyBox sky;
        sky.m_nodeId = 40 + i;
        sample.Add(levelfile::SkyBox(sky));
    }
    const levelfile::Bytes file = levelfile::WriteLevel(sample);
    std::unique_ptr<CLevel> level(new CLevel());
    level->LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "rooms.lvc");
    while (level->LoadStep()) {
    }
    level->GetZonesManager()->Init();
    return level;
}

std::vector<unsigned char> SharedStreamBytes(const CMemoryStream& stream)
{
    return std::vector<unsigned char>(stream.m_buffer, stream.m_buffer + stream.m_size);
}

TEST(LevelCheckpoint, RoundTripIntoAFreshlyLoadedLevel)
{
    std::vector<unsigned char> share;
    {
        std::unique_ptr<CLevel> level = LoadedRooms();
        level->m_elapsedTime = 12345;
        level->SetFogColor(vantry::video::SColor(1, 2, 3, 4));
        level->SetFogDistance(5.5f, 600.0f);
        level->SetCurrentTerrainType(4);
        level->m_currentSkyBox = 1;
        level->m_objectiveStringId = 77;
        level->m_musicName = "music_action";
        level->m_musicFlag = true;
        level->m_messageLog = {{3, {1, 2, 3}}, {9, {}}};
        level->m_lodRadius = 2.0f;
        level->m_lodTable[5] = 123.0f;
        level->GetZonesManager()->FindPortal(3)->m_enabled = true;
        level->GetRoomFromID(2)->m_powerUpCount = 2;
        CMemoryStream stream(64);
        ASSERT_TRUE(level->Save(&stream));
        share = SharedStreamBytes(stream);
    }
    // Elapsed time, then the fog colour alpha first.
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0x30, 0x39, 4, 1, 2, 3}), std::vector<unsigned char>(share.begin(), share.begin() + 8));

    std::unique_ptr<CLevel> level = LoadedRooms();
    CMemoryStream in(share.data(), static_cast<unsigned int>(share.size()), false);
    ASSERT_TRUE(level->Load(&in));
    EXPECT_EQ(share.size(), in.m_position);
    EXPECT_EQ(12345, level->m_elapsedTime);
    EXPECT_EQ(vantry::video::SColor(1, 2, 3, 4), level->m_fogColor);
    EXPECT_EQ(600.0f, level->m_fogFar);
    EXPECT_EQ(4, level->m_currentTerrain);
    EXPECT_EQ(1, level->m_currentSkyBox);
    EXPECT_EQ(77, level->m_objectiveStringId);
    EXPECT_EQ("music_action", level->m_musicName);
    ASSERT_EQ(2u, level->m_messageLog.size());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), level->m_messageLog[0].values);
    EXPECT_EQ(123.0f, level->m_lodTable[5]);
    EXPECT_TRUE(level->GetZonesManager()->FindPortal(3)->m_enabled);
    EXPECT_EQ(2, level->GetRoomFromID(2)->m_powerUpCount);
}

TEST(LevelCheckpoint, ARestartTakesTheStatusLineAwayAndTheCheckpointBringsBackItsObjective)
{
    // The checkpoint was saved while objective 77 was set. Later the script set objective 5 and
    // a status line; then the player died and the level restarted from the checkpoint.
    std::vector<unsigned char> share;
    {
        std::unique_ptr<CLevel> level = LoadedRooms();
        level->m_objectiveStringId = 77;
        CMemoryStream stream(64);
        ASSERT_TRUE(level->Save(&stream));
        share = SharedStreamBytes(stream);
    }
    struct SCase
    {
        const char* what;
        int objective, status;  // before the restart
        int statusAfterLoad;
    };
    const SCase cases[] = {
        {"the objective on the status line", 5, 5, 77},
        {"another text on the status line", 5, 9, -1},
        {"a status line and no objective", -1, 9, -1},
        {"no status line", 5, -1, -1},
    };
    for (const SCase& c : cases) {
        std::unique_ptr<CLevel> level = LoadedRooms();
        level->m_objectiveStringId = c.objective;
        level->m_statusStringId = c.status;
        level->RestartLevel(true);  // no state stack here: the level's own share of the restart
        EXPECT_EQ(-1, level->m_statusStringId) << c.what << ": shown on through the restart";
        CMemoryStream in(share.data(), static_cast<unsigned int>(share.size()), false);
        ASSERT_TRUE(level->Load(&in)) << c.what;
        EXPECT_EQ(77, level->m_objectiveStringId) << c.what;
        EXPECT_EQ(c.statusAfterLoad, level->m_statusStringId) << c.what;
    }
}

TEST(LevelCheckpoint, DamagedSharesAreRefused)
{
    std::unique_ptr<CLevel> level = LoadedRooms();
    CMemoryStream stream(64);
    ASSERT_TRUE(level->Save(&stream));
    const std::vector<unsigned char> good = SharedStreamBytes(stream);
    const std::size_t musicAt = 4 + 4 + 8 + 4 + 4 + 4;  // after time, colour, fog, terrain, sky box, objective

    std::vector<unsigned char> longName(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(musicAt));
    longName.insert(longName.end(), 128, 'm');
    longName.insert(longName.end(), good.begin() + static_cast<std::ptrdiff_t>(musicAt), good.end());
    std::vector<unsigned char> badSky = good;
    badSky[musicAt - 8] = badSky[musicAt - 7] = badSky[musicAt - 6] = 0;
    badSky[musicAt - 5] = 5;  // sky box 5 of 2
    std::vector<unsigned char> hugeLog = good;
    hugeLog[musicAt + 2] = 0x40;  // message count
    std::vector<std::vector<unsigned char>> bad = {longName, badSky, hugeLog};
    for (std::size_t cut = 0; cut < good.size(); cut += 5)
        bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    for (const std::vector<unsigned char>& b : bad) {
        std::unique_ptr<CLevel> target = LoadedRooms();
        CMemoryStream in(b.data(), static_cast<unsigned int>(b.size()), false);
        EXPECT_FALSE(target->Load(&in)) << b.size();
    }
    // A name of 127 bytes still reads.
    std::unique_ptr<CLevel> named = LoadedRooms();
    named->m_musicName.assign(127, 'n');
    CMemoryStream out(64);
    ASSERT_TRUE(named->Save(&out));
    const std::vector<unsigned char> ok = SharedStreamBytes(out);
    std::unique_ptr<CLevel> target = LoadedRooms();
    CMemoryStream in(ok.data(), static_cast<unsigned int>(ok.size()), false);
    EXPECT_TRUE(target->Load(&in));
    EXPECT_EQ(127u, target->m_musicName.size());
}

} // namespace

// The menus' and loading screen's look-ups: campaign levels by index, maps by file name; an
// unknown map name falls back to the first map, an index outside a list is not valid and has no
// title, text, file nor picture.
TEST(LevelsCatalogue, LoadingScreenLookUpsOfLevelsAndMaps)
{
    CLevelsManager levels;
    const auto info = [](const char* file, const char* picture, int title, int text) {
        CLevelsManager::SLevelInfo level;
        level.fileName = file;
        level.loadingSprite = picture;
        level.sprite = std::string(picture) + ".bsprite";
        level.spriteImage = std::string(picture) + ".tga";
        level.titleId = title;
        level.loadingTextId = text;
        return level;
    };
    levels.m_levels = {info("lone.lvc", "beach", 10, 20), info("ltwo.lvc", "base", 11, 21)};
    levels.m_mpLevels = {info("arena.lvc", "arena_pic", 30, -1), info("docks.lvc", "docks_pic", 31, -1)};

    struct SCase { int index; int title, text; const char* picture; const char* file; };
    static const SCase campaign[] = {
        {0, 10, 20, "beach", "lone.lvc"}, {1, 11, 21, "base", "ltwo.lvc"}, {2, -1, -1, "", ""}, {-1, -1, -1, "", ""}};
    for (const SCase& c : campaign) {
        EXPECT_STREQ(c.file, levels.GetLevelFileName(c.index)) << c.index;
        EXPECT_EQ(c.title, levels.GetLevelTitleStr(c.index)) << c.index;
        EXPECT_EQ(c.text, levels.GetLevelLoadingStr(c.index)) << c.index;
        EXPECT_STREQ(c.picture, levels.GetLevelLoadingSpr(c.index)) << c.index;
        const bool valid = *c.file != 0;
        EXPECT_EQ(valid, levels.IsLevelValid(c.index)) << c.index;
        EXPECT_EQ(valid ? std::string(c.picture) + ".bsprite" : "", levels.GetLevelSprite(c.index)) << c.index;
        EXPECT_EQ(valid ? std::string(c.picture) + ".tga" : "", levels.GetLevelSpriteImage(c.index)) << c.index;
    }
    // The loading state sets the current level by its file name; an unknown name gives the first.
    EXPECT_TRUE(levels.SetCrtLevel(std::string("ltwo.lvc")));
    EXPECT_EQ(1, levels.GetCrtLevel());
    EXPECT_TRUE(levels.SetCrtLevel(std::string("nowhere.lvc")));
    EXPECT_EQ(0, levels.GetCrtLevel());

    struct SMapCase { const char* name; int index; int title; const char* picture; };
    static const SMapCase maps[] = {
        {"docks.lvc", 1, 31, "docks_pic"},
        {"arena.lvc", 0, 30, "arena_pic"},
        {"docks", 0, 30, "arena_pic"},  // the whole name must match
        {nullptr, 0, 30, "arena_pic"},
    };
    for (const SMapCase& c : maps) {
        const int index = levels.GetMPLevelIndexByName(c.name);
        EXPECT_EQ(c.index, index) << (c.name ? c.name : "null");
        EXPECT_EQ(c.title, levels.GetMPLevelTitleStr(index)) << index;
        EXPECT_STREQ(c.picture, levels.GetMPLevelLoadingSprite(index)) << index;
        EXPECT_EQ(std::string(c.picture) + ".bsprite", levels.GetMPLevelSprite(index)) << index;
        EXPECT_EQ(std::string(c.picture) + ".tga", levels.GetMPLevelSpriteImage(index)) << index;
        EXPECT_TRUE(levels.IsMPLevelValid(index));
    }
    EXPECT_STREQ("docks.lvc", levels.GetMPLevelFileName(1));
    for (const int outside : {2, -1}) {
        EXPECT_FALSE(levels.IsMPLevelValid(outside));
        EXPECT_EQ(-1, levels.GetMPLevelTitleStr(outside));
        EXPECT_STREQ("", levels.GetMPLevelLoadingSprite(outside));
        EXPECT_STREQ("", levels.GetMPLevelFileName(outside));
        EXPECT_STREQ("", levels.GetMPLevelSprite(outside));
        EXPECT_STREQ("", levels.GetMPLevelSpriteImage(outside));
    }

    CLevelsManager empty;
    EXPECT_EQ(0, empty.GetMPLevelIndexByName("arena.lvc"));
    EXPECT_EQ(-1, empty.GetMPLevelTitleStr(0)) << "index 0 of an empty list is outside it";
    EXPECT_STREQ("", empty.GetMPLevelLoadingSprite(0));
}

// A level reloaded with more sections puts the player back where it stood, turned as it was,
// in the room of that place; without a carried state the player stays on its spawn.
TEST(LevelCarriedState, PutsThePlayerBackWhereTheReloadFoundIt)
{
    std::unique_ptr<CLevel> level = LoadedRooms();
    // The written rooms have no meshes: each gets the box of its 20 units along x.
    for (const std::unique_ptr<CZone>& zone : level->GetZonesManager()->GetZones()) {
        const float x0 = 20.0f * float(zone->m_id - 1);
        zone->m_box = vantry::core::aabbox3df(x0, -10.0f, -1.0f, x0 + 20.0f, 10.0f, 5.0f);
    }
    CGameObject player(1);
    player.SetPosition(vantry::core::vector3df(5.0f, 0.0f, 2.0f));
    level->SetPlayer(&player);

    level->UpdateMCSavedData();
    EXPECT_EQ(5.0f, player.GetPosition().X) << "no carried state: nothing moves";

    level->m_hasCarriedState = true;
    level->m_carriedPosition.set(45.0f, 0.0f, 2.0f);
    level->m_carriedRotation = vantry::core::quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    level->UpdateMCSavedData();
    EXPECT_EQ(45.0f, player.GetPosition().X);
    EXPECT_EQ(45.0f, player.m_oldPosition.X) << "no sweep from the spawn to the carried place";
    vantry::core::quaternion turn;
    player.GetQuaternionRotation(turn);
    EXPECT_NEAR(0.70710677f, std::fabs(turn.Z), 1e-4f);
    EXPECT_NEAR(0.70710677f, std::fabs(turn.W), 1e-4f);
    ASSERT_NE(nullptr, player.GetZone());
    EXPECT_EQ(3, player.GetZone()->m_id);
    EXPECT_EQ(player.GetZone(), level->GetZonesManager()->GetCurrentZone());
    level->SetPlayer(nullptr);
}

namespace {

// A pool of two objects of library template 2013 (the pool a checkpoint's kept object comes from).
struct SKeptPool
{
    explicit SKeptPool(CLevel& level)
    {
        const std::vector<unsigned char> bytes = golfile::WriteLibrary({{CZone::SAVED_POOLED_TEMPLATE, "kept", {}, {{0, true, nullptr}}}});
        manager = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        record.m_pools = {{CZone::SAVED_POOLED_TEMPLATE, -1, 2, 0}};
        level.Create(&record, manager.get());
        level.RequestElementById(CZone::SAVED_POOLED_TEMPLATE);
        level.InitPools(0, 1);
    }
    std::unique_ptr<CGameObjectManager> manager;
    CComponentLevelPool record;
};

TEST(LevelCheckpoint, TheKeptPooledObjectComesBackFromItsPoolIntoItsZone)
{
    std::vector<unsigned char> share;
    {
        std::unique_ptr<CLevel> level = LoadedRooms();
        SKeptPool pool(*level);
        CGameObject* kept = level->GetElementById(CZone::SAVED_POOLED_TEMPLATE);
        ASSERT_NE(nullptr, kept);
        kept->SetZone(level->GetRoomFromID(2));
        kept->SetID(CZone::SAVED_POOLED_ID);
        CGameObject* other = level->GetElementById(CZone::SAVED_POOLED_TEMPLATE);
        ASSERT_NE(nullptr, other);
        other->SetZone(level->GetRoomFromID(2));  // pooled, another id: not kept
        level->GetRoomFromID(2)->UpdateAddRemoveLists();
        CMemoryStream stream(64);
        ASSERT_TRUE(level->Save(&stream));
        share = SharedStreamBytes(stream);
        level->ResetPools();
        level->GetRoomFromID(2)->UpdateAddRemoveLists();
    }
    std::unique_ptr<CLevel> level = LoadedRooms();
    SKeptPool pool(*level);
    CMemoryStream in(share.data(), static_cast<unsigned int>(share.size()), false);
    ASSERT_TRUE(level->Load(&in));
    level->GetRoomFromID(2)->UpdateAddRemoveLists();
    CGameObject* back = level->GetRoomFromID(2)->FindObject(CZone::SAVED_POOLED_ID);
    ASSERT_NE(nullptr, back) << "the kept object's block was skipped";
    EXPECT_NE(nullptr, back->m_pool) << "it came from its pool";
    level->ResetPools();
    level->GetRoomFromID(2)->UpdateAddRemoveLists();
}

TEST(LevelCheckpoint, AZonesDroppedPowerUpCountStartsAtZeroWhenItInitialises)
{
    std::unique_ptr<CLevel> level = LoadedRooms();
    level->GetRoomFromID(2)->m_powerUpCount = 3;
    level->GetZonesManager()->Init();
    EXPECT_EQ(0, level->GetRoomFromID(2)->m_powerUpCount);
}

} // namespace

// The stepped load: records within the frame budget on the platform clock, the numbered
// pre-initialisation steps, the level pools and the multiplayer spawn table.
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
    EXPECT_EQ((std::set<int>{1, 2, 3}), seen);  // every point of the shared list but its last
    {
        // A shared list of two starts the host on its first; a team's list of two on either.
        SSpawnLevel two;
        two.Add(1, 5, 1, 0.0f);
        two.Add(1, 6, 1, 0.0f);
        CSpawnTable pair;
        for (const bool teams : {false, true}) {
            pair.Build(two.level.GetZonesManager()->GetZones(), teams);
            std::set<int> starts;
            for (int i = 0; i < 100; ++i)
                starts.insert(pair.PickHostSpawn(1));
            EXPECT_EQ(teams ? (std::set<int>{5, 6}) : (std::set<int>{5}), starts) << (teams ? "team" : "shared");
        }
    }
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

TEST(SpawnTable, AJoinInAMetreLevelNeverLandsOnAnotherPlayersPoint)
{
    // A yard 80 units long, its bases at each end: every point lies within the safety radius
    // of any player, so every pick comes from the fallback list.
    SSpawnLevel s;
    s.Add(1, 110, 1, 6.0f);
    s.Add(1, 111, 1, 10.0f);
    s.Add(3, 120, 2, 70.0f);
    s.Add(3, 121, 2, 74.0f);
    const auto& zones = s.level.GetZonesManager()->GetZones();
    std::vector<CSpawnTable::SPlayer> players(4);
    players[0].assigned = true;  // the host, a step off the point it started on
    players[0].position.set(7.0f, 0.0f, 0.0f);
    players[0].lastSpawnId = 110;
    players[1].assigned = true;  // joined a moment ago: placed on 121, its body not there yet
    players[1].remote = true;
    players[1].lastSpawnId = 121;
    players[2].assigned = true;  // joining now
    players[2].remote = true;
    players[3].position.set(70.0f, 0.0f, 0.0f);  // an empty slot blocks nothing
    struct SCase
    {
        const char* name;
        bool teamSpawns, teamMatch;
        std::set<int> expected;
    };
    const SCase cases[] = {{"free for all", false, false, {111, 120}}, {"team spawn points", true, false, {111, 120}}};
    for (const SCase& c : cases) {
        g_nRandomSeed = 3;
        std::set<int> seen;
        for (int i = 0; i < 200; ++i)
            seen.insert(CSpawnTable::PickRespawn(zones, players, 2, c.teamSpawns, c.teamMatch));
        EXPECT_EQ(c.expected, seen) << c.name;
    }
    // Points held by position or by placement are left out while any is free.
    players[3].assigned = true;
    players[3].lastSpawnId = 111;
    players[3].position.set(40.0f, 0.0f, 0.0f);
    players[2].position.set(70.0f, 0.0f, 0.0f);  // on 120 itself: its own place blocks nothing
    players[1].position.set(40.0f, 0.0f, 0.0f);
    players[0].lastSpawnId = -1;
    players[0].position.set(74.0f, 0.0f, 0.0f);  // on 121
    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(CSpawnTable::PickRespawn(zones, players, 2, false, false));
    EXPECT_EQ((std::set<int>{110, 120}), seen) << "the points no other player holds";
    players[0].lastSpawnId = 110;
    seen.clear();
    for (int i = 0; i < 200; ++i)
        seen.insert(CSpawnTable::PickRespawn(zones, players, 2, false, false));
    EXPECT_EQ((std::set<int>{120}), seen) << "its own place is no other player's";
    players[2].position.set(40.0f, 0.0f, 0.0f);
    players[3].position.set(70.0f, 0.0f, 0.0f);
    seen.clear();
    for (int i = 0; i < 200; ++i)
        seen.insert(CSpawnTable::PickRespawn(zones, players, 2, false, false));
    EXPECT_EQ((std::set<int>{110, 111, 120, 121}), seen) << "every point held: the whole fallback list";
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

// Reading level files: the header, each record kind, zone blocks skipped by the level
// variant, damaged files (cut anywhere, unknown records, repeated properties) and the segment
// map. Fixtures are typed by hand from the record layouts where the layout itself is under
// test, and made by the level writer otherwise.
namespace {

using levelfile::Bytes;

// Big-endian bytes typed field by field.
struct SBytes
{
    Bytes b;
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
    SBytes& transform(float x, float y, float z, float rx, float ry, float rz)
    {
        return f32(x).f32(y).f32(z).f32(rx).f32(ry).f32(rz).f32(1.0f).f32(1.0f).f32(1.0f);
    }
};

// A zone record (type included) with an empty batch file.
Bytes ZoneRecord(std::int32_t id, std::int32_t split, std::int32_t blockLength)
{
    return SBytes().i32(62).i32(id).transform(0, 0, 0, 0, 0, 0).u8(1).i32(split).str("").i32(blockLength).b;
}

// The same as a record of the writer (type apart from the payload).
levelfile::SRecord ZonePayload(std::int32_t id, std::int32_t split, std::int32_t blockLength)
{
    const Bytes whole = ZoneRecord(id, split, blockLength);
    return levelfile::SRecord{62, Bytes(whole.begin() + 4, whole.end())};
}

// Reads every record; returns how many LoadStep calls returned true.
int LoadAll(CLevel& level, const Bytes& file, const char* name = "test.lvc")
{
    if (level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), name) < 0)
        return -1;
    int records = 0;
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
    ASSERT_EQ(74u, portal.size());
    const Bytes file = SBytes()
                           .u16(0x564B).u16(3).i32(4)
                           .add(ZoneRecord(1, 1, 0))
                           .add(ZoneRecord(2, 1, 0))
                           .i32(60).add(portal)
                           .i32(-1)
                           .b;
    CLevel level;
    ASSERT_EQ(3, LoadAll(level, file));
    EXPECT_FALSE(level.LoadFailed());
    CZonesManager* zones = level.GetZonesManager();
    ASSERT_EQ(2u, zones->GetZones().size());
    EXPECT_EQ(1, level.GetRoomFromID(1)->m_id);
    EXPECT_TRUE(level.GetRoomFromID(1)->m_recordVisible);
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
    EXPECT_NEAR(2.0f, p->m_corners[0].Y, 1e-4f);
    EXPECT_NEAR(3.0f, p->m_corners[0].Z, 1e-4f);
    EXPECT_NEAR(-2.0f, p->m_corners[2].Y, 1e-4f);
    EXPECT_NEAR(0.0f, p->m_corners[2].Z, 1e-4f);
    EXPECT_NEAR(-1.0f, p->m_normal.X, 1e-5f);
    // A walk through the doorway changes zone; one beside it does not.
    EXPECT_EQ(level.GetRoomFromID(2), level.GetRoomFromID(1)->CheckChangedZone({10, 0, 1}, {30, 0, 1}));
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
    navfile::SNavMesh mesh;
    file.Add(levelfile::NavMesh(mesh));
    levelfile::SZone& last = file.AddZone(3, 3);
    last.block.push_back(Crate(41));

    CLevel level;
    level.SetObjectManager(Library());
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
    second.m_script = "x = 1";
    second.m_achievements.resize(3);
    file.Add(levelfile::Properties(first));
    file.Add(levelfile::Properties(second));
    file.AddZone(5);
    CLevel level;
    EXPECT_EQ(3, LoadAll(level, levelfile::WriteLevel(file)));
    EXPECT_FALSE(level.LoadFailed());
    EXPECT_EQ(111.0f, level.GetProperties()->m_fogEnd);
    EXPECT_NE(nullptr, level.GetRoomFromID(5));
}

// The level script's entry handler switches objects off and on for the level's start: what it
// set is what the level starts with. The objects initialise during the pre-initialisation,
// each taking its placed state, so a handler run before them would be undone.
TEST(LevelLoad, TheEntryHandlersSwitchingOfObjectsOutlastsThePreInitialisation)
{
    levelfile::SLevel file;
    CComponentLevelProperties properties;
    properties.m_levelObjectId = 1;
    properties.m_script = "function Obj1_OnEnter() Disable(11) Enable(12) end";
    file.Add(levelfile::Properties(properties));
    levelfile::SZone& zone = file.AddZone(1);
    // Crate 11 placed shown, crate 12 placed hidden.
    for (const auto& [id, visible] : {std::make_pair(11, true), std::make_pair(12, false)}) {
        CComponentBase base;
        base.m_id = id;
        base.m_scale[0] = base.m_scale[1] = base.m_scale[2] = 1.0f;
        base.m_visible = visible;
        zone.block.push_back(levelfile::Object(500, {{0, &base}}));
    }
    CLevel level;
    level.SetObjectManager(Library());
    LoadAll(level, levelfile::WriteLevel(file));
    ASSERT_FALSE(level.LoadFailed());
    for (int step = 0; !level.PreInit(step); ++step)
        ASSERT_LT(step, 30);
    CGameObject* off = level.FindObjectInRooms(11);
    CGameObject* on = level.FindObjectInRooms(12);
    ASSERT_NE(nullptr, off);
    ASSERT_NE(nullptr, on);
    EXPECT_FALSE(off->IsEnabled()) << "the placed object the handler switched off is on again";
    EXPECT_TRUE(on->IsEnabled()) << "the hidden object the handler switched on is off again";
}

TEST(LevelFile, RecordsThatCannotBeReadEndTheLoad)
{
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
        LoadAll(level, levelfile::WriteLevel(file));
        EXPECT_TRUE(level.LoadFailed()) << c.what;
        EXPECT_FALSE(level.HasLoadStream()) << c.what;
        EXPECT_NE(nullptr, level.GetRoomFromID(1)) << c.what;
        EXPECT_EQ(nullptr, level.GetRoomFromID(2)) << c.what;
    }
}

TEST(LevelFile, AFileCutAnywhereEndsTheLoadWithoutReadingPastIt)
{
    levelfile::SLevel sample = levelfile::FourRooms();
    CTemplateSkyBox sky;
    sky.m_modelFile = "sky.bdae";
    sample.Add(levelfile::SkyBox(sky));
    sample.Add(levelfile::Occlusion(1, 2));
    sample.Add(levelfile::AIGroup(CTemplateAIGroup()));
    const Bytes whole = levelfile::WriteLevel(sample);
    for (std::size_t cut = 8; cut < whole.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        CLevel level;
        LoadAll(level, part);
        EXPECT_TRUE(level.LoadFailed()) << "cut at " << cut;
    }
    CLevel level;
    LoadAll(level, whole);
    EXPECT_FALSE(level.LoadFailed());
}

TEST(LevelFile, SkyBoxesAIGroupsAndOcclusionPairs)
{
    levelfile::SLevel file;
    const char* names[] = {"a.bdae", "b.bdae", "c.bdae"};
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
    EXPECT_EQ(std::make_pair(8, 9), level.GetZonesManager()->GetOcclusions()[0]);
}

TEST(LevelFile, SegmentMap)
{
    // Typed by hand: object 5 with segments 1 and 65535, object 6 with none, object 5 again.
    const Bytes map = SBytes().i32(3).i32(5).u16(2).u16(1).u16(65535).i32(6).u16(0).i32(5).u16(1).u16(9).b;
    EXPECT_EQ(map, levelfile::WriteSegmentMap({{5, {1, 65535}}, {6, {}}, {5, {9}}}));
    CLevel level;
    ASSERT_TRUE(level.LoadBatchSegsMapFromMemory(map.data(), static_cast<unsigned int>(map.size())));
    ASSERT_NE(nullptr, level.GetBatchSegs(5));
    EXPECT_EQ((std::vector<int>{1, 65535}), *level.GetBatchSegs(5));  // the first entry stays
    EXPECT_EQ(nullptr, level.GetBatchSegs(6));  // no segments: the object draws its own mesh
    EXPECT_EQ(nullptr, level.GetBatchSegs(7));

    for (std::size_t cut = 0; cut < map.size(); ++cut) {
        CLevel damaged;
        EXPECT_FALSE(damaged.LoadBatchSegsMapFromMemory(map.data(), static_cast<unsigned int>(cut))) << cut;
        EXPECT_EQ(nullptr, damaged.GetBatchSegs(5)) << cut;
    }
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
    ASSERT_NE(0xFFFF, colourId);
    const auto driverFog = [&](vantry::video::SColor& colour, vantry::core::vector2d<float>& range) {
        parameters->getParameter(colourId, 0, colour);
        parameters->getParameter(static_cast<unsigned short>(colourId + 2), 0, range);
    };

    CLevel level;
    level.SetSceneManager(scene.get());
    const Bytes file = levelfile::WriteLevel(levelfile::FourRooms());
    level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "rooms.lvc");
    while (level.LoadStep()) {
    }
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
    for (const SStep& step : Steps) {
        step.change(level);
        vantry::video::SColor colour;
        vantry::core::vector2d<float> range;
        driverFog(colour, range);
        EXPECT_EQ(step.colour, colour) << step.what;
        EXPECT_EQ(step.fogNear, range.X) << step.what;
        EXPECT_EQ(step.fogFar, range.Y) << step.what;
    }
    level.SetSceneManager(nullptr);
}

} // namespace

// The level's pooled meshes: objects whose mesh asks for a pool share scene copies of the model
// that the level builds while the objects initialise (seven per model), so showing a pooled
// object in play instantiates nothing; a pool with no free copy grows by five, a copy comes
// back hidden and unlinked, and only the pool's own copies are taken back.
namespace {

struct LevelMeshPoolFixture : ::testing::Test
{
    void SetUp() override
    {
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        previous = cwd;
        ASSERT_EQ(0, std::system("rm -rf levelpool && mkdir -p levelpool/props"));
        ASSERT_EQ(0, chdir("levelpool"));
        ASSERT_TRUE(mf::WriteBytes("props/crate.bdae", mf::WriteModelFile(mf::RoomScene())));
        g_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16,
                                        false, false, false, nullptr);
        ASSERT_NE(nullptr, g_device);
    }
    void TearDown() override
    {
        if (g_device)
            g_device->drop();
        g_device = nullptr;
        vantry::intrusive_ptr<vantry::io::IFileSystem> clear(new vantry::io::CFileSystem());
        ASSERT_EQ(0, chdir(previous.c_str()));
    }
    // An object whose mesh record asks for a pooled copy of `file`, initialised in the level.
    CGameObject& PooledObject(const char* file)
    {
        objects.push_back(std::make_unique<CGameObject>(int(objects.size()) + 1));
        auto* mesh = new CComponentMesh();
        mesh->m_fileName = file;
        mesh->m_useMeshPool = true;
        objects.back()->InitComponentMesh(mesh, true);
        return *objects.back();
    }
    std::string previous;
    std::vector<std::unique_ptr<CGameObject>> objects;
};

TEST_F(LevelMeshPoolFixture, PooledModelsAreBuiltAsObjectsInitialiseAndShownWithoutLoadingInPlay)
{
    CLevel level;
    for (int i = 0; i < 8; ++i)
        PooledObject("props/crate.bdae");
    const int index = objects[0]->m_meshPoolIndex;
    ASSERT_EQ(0, index);
    const CScNodesPool* pool = level.GetMeshPool(index);
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(7u, pool->Capacity()) << "one pool for the model, its first seven copies built at once";
    EXPECT_EQ(0u, pool->Used());

    // The model file goes: the copies built at load still serve the first seven objects.
    ASSERT_EQ(0, std::remove("props/crate.bdae"));
    std::set<vantry::scene::ISceneNode*> nodes;
    for (int i = 0; i < 7; ++i) {
        objects[std::size_t(i)]->OnObjActivate();
        vantry::scene::ISceneNode* node = objects[std::size_t(i)]->GetSceneNode();
        ASSERT_NE(nullptr, node) << "object " << i << " shows a copy made while the level loaded";
        EXPECT_TRUE(node->isVisible()) << i;
        EXPECT_NE(nullptr, dynamic_cast<CColladaRootLODSceneNode*>(node)) << "built by the game's factory";
        nodes.insert(node);
    }
    EXPECT_EQ(7u, nodes.size()) << "each object its own copy";
    EXPECT_EQ(7u, pool->Capacity()) << "nothing built in play";

    // The eighth grows the pool by five, from the file.
    ASSERT_TRUE(mf::WriteBytes("props/crate.bdae", mf::WriteModelFile(mf::RoomScene())));
    objects[7]->OnObjActivate();
    ASSERT_NE(nullptr, objects[7]->GetSceneNode());
    EXPECT_EQ(12u, pool->Capacity());
    EXPECT_EQ(8u, pool->Used());

    // A copy given back is hidden and unlinked, and the next object takes it again.
    vantry::scene::CEmptySceneNode parent(-1);
    vantry::scene::ISceneNode* given = objects[2]->GetSceneNode();
    parent.addChild(given);
    objects[2]->OnObjDeactivate();
    EXPECT_EQ(nullptr, objects[2]->GetSceneNode());
    EXPECT_FALSE(given->isVisible());
    EXPECT_EQ(nullptr, given->getParent());
    EXPECT_EQ(7u, pool->Used());
    objects[2]->OnObjActivate();
    EXPECT_EQ(given, objects[2]->GetSceneNode()) << "the free copy is handed out again, not a new one";

    // A node of no pool is not taken.
    vantry::scene::CEmptySceneNode* stranger = new vantry::scene::CEmptySceneNode(-1);
    parent.addChild(stranger);
    level.FreePooledMesh(index, stranger);
    EXPECT_EQ(&parent, stranger->getParent());
    EXPECT_EQ(8u, pool->Used());
    stranger->drop();

    // Another folder, same model name: the same pool; a name leaving the data folder builds nothing.
    EXPECT_EQ(index, PooledObject("other\\crate.bdae").m_meshPoolIndex);
    const int outside = PooledObject("../props/lamp.bdae").m_meshPoolIndex;
    ASSERT_EQ(1, outside);
    EXPECT_EQ(nullptr, level.GetPooledMesh(outside));
    for (std::unique_ptr<CGameObject>& o : objects)
        o->OnObjDeactivate();
    parent.removeAll();
}

} // namespace
