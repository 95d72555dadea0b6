// The level's files in the save folder: the control layout "interface.dat" (140 bytes, typed
// here byte by byte) and the level list's lock flags "levels_save.dat".
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "tools/golfile/lib/GolWriter.h"
#include "game/objects/CGameObjectManager.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "game/level/CLevelsManager.h"
#include "game/level/InterfaceLayout.h"
#include "game/objects/CGameObject.h"
#include "game/objects/LevelRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// SInterfaceLayout::Write() is pinned to fixed offsets first, and only then is its output used to
// test CLevel. A round trip alone would also pass if writer and reader shared the same wrong
// order.
TEST(InterfaceLayoutFile, ByteExactRoundTripAndRejectedFiles)
{
    SInterfaceLayout layout;
    for (int slot = 0; slot < SInterfaceLayout::SLOT_COUNT; ++slot) {
        // x and y take a different value in each slot, so two swapped slots or a swapped x and y
        // show up. The low slots give negative x values, which also tests the sign.
        layout.entries[slot].x = static_cast<std::int16_t>(slot * 10 - 100);
        layout.entries[slot].y = static_cast<std::int16_t>(slot + 300);
        // The flag is set for position slots too, but the file has room for it only where IsFlag()
        // is true. There a slot is one byte, elsewhere it is four.
        layout.entries[slot].flag = slot % 2 == 0;
    }
    const std::vector<std::uint8_t> file = layout.Write();
    ASSERT_EQ(140u, file.size());
    // Typed from the layout: version 19, then the skip-cinematic button (slot 0: -100, 300).
    const std::vector<std::uint8_t> head = {19, 0, 0, 0, 0x9C, 0xFF, 0x2C, 0x01};
    EXPECT_EQ(head, std::vector<std::uint8_t>(file.begin(), file.begin() + 8));
    struct SOffset { int slot; std::size_t offset; };
    // Offsets follow from the slot sizes after the 4-byte version. The flag at 44 takes one byte,
    // so the fire button starts at 45. The last position listed starts at 136 and ends at 140, the
    // file size.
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
            // Low byte first. The cast back to 16 bits restores the sign: 0x9C and 0xFF give
            // 0xFF9C, which is -100.
            const std::int16_t x = static_cast<std::int16_t>(file[o.offset] | file[o.offset + 1] << 8);
            const std::int16_t y = static_cast<std::int16_t>(file[o.offset + 2] | file[o.offset + 3] << 8);
            EXPECT_EQ(layout.entries[o.slot].x, x) << o.slot;
            EXPECT_EQ(layout.entries[o.slot].y, y) << o.slot;
        }
    }

    // Init() is not called on this level, so the bytes pass through LoadInterface() and
    // SaveInterface() alone.
    CLevel level;
    ASSERT_TRUE(level.LoadInterface(file.data(), file.size()));
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(level.SaveInterface(again));
    EXPECT_EQ(file, again);

    std::vector<std::uint8_t> version18 = file;
    // The version is stored low byte first, so changing byte 0 turns 19 into 18 and leaves the
    // rest of the file valid.
    version18[0] = 18;
    std::vector<std::uint8_t> longer = file;
    longer.push_back(0);
    // The size has to be exactly 140: one byte short, the bare version, nothing at all and one
    // byte too many are each refused. The empty vector may hand over a null pointer with size 0,
    // so the size must be checked before any byte is read.
    const std::vector<std::vector<std::uint8_t>> rejected = {
        version18, std::vector<std::uint8_t>(file.begin(), file.begin() + 139), std::vector<std::uint8_t>(file.begin(), file.begin() + 4),
        {}, longer};
    for (const std::vector<std::uint8_t>& bad : rejected) {
        CLevel other;
        // 7 is a marker. Slot 0 of the file holds -100, so a loader that copied entries before it
        // had finished checking would overwrite it.
        other.m_interfaceLayout.entries[0].x = 7;
        EXPECT_FALSE(other.LoadInterface(bad.data(), bad.size())) << bad.size();
        EXPECT_EQ(7, other.m_interfaceLayout.entries[0].x) << "a rejected file changes nothing";
    }
}

// Builds a three-level campaign record. Levels are chained by m_name, not by file name: "one"
// leads to "two", "two" to "three", and the empty next name ends the chain. All three start
// locked.
CComponentGameLevels Campaign()
{
    CComponentGameLevels record;
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        CContainerLevel level;
        level.m_name = names[i];
        // Gives "lone", "ltwo" and "lthree", without an extension. The saved entries carry
        // "lone.lvc", so the extension is added on the way through CLevelsManager.
        level.m_fileName = std::string("l") + names[i];
        level.m_nextLevel = i < 2 ? names[i + 1] : "";
        level.m_locked = true;
        level.m_enabled = true;
        record.m_levels.push_back(level);
    }
    return record;
}

// Loads a campaign and one map, unlocks the second level, saves, and applies the bytes to a second
// manager loaded from the same records. Load() has to come before ApplySaveData(), as the save
// holds names and flags and not the levels themselves.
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
    // The map is kept in a list of its own and is not counted here.
    ASSERT_EQ(3, levels.GetLevelsCount());
    EXPECT_FALSE(levels.IsLevelLocked(0));  // the first campaign level is always open
    EXPECT_TRUE(levels.IsLevelLocked(1));
    EXPECT_TRUE(levels.IsMPLevelLocked(0));

    ASSERT_TRUE(levels.SetCrtLevel(0));
    // The step from level 0 goes to level 1, so UnlockCrtLevel() opens level 1. With level 0,
    // which is open from the start, that makes two unlocked levels, and level 2 stays locked.
    EXPECT_TRUE(levels.GoToNextLevel());
    EXPECT_TRUE(levels.UnlockCrtLevel());
    EXPECT_EQ(2, levels.GetUnlockedLevelsCount());
    // A bit other than the lock, set to check that the save carries the whole flag word. Level 2
    // is still locked, so its flags become 0x40 | 1 = 0x41, the value expected after loading.
    levels.m_levels[2].otherFlags = 0x40;
    const std::vector<unsigned char> file = levels.BuildSaveData();
    // Version 1 in native order, then big-endian: 3 entries, "lone.lvc" unlocked...
    const std::vector<unsigned char> head = {1, 0, 0, 0, 0, 0, 0, 3, 0, 8, 'l', 'o', 'n', 'e', '.', 'l', 'v', 'c', 0, 0, 0, 0};
    // Compares the first 22 bytes: version 4, count 4, name length 2, name 8, flags 4. The flags
    // are zero although the record has m_enabled set, so that setting is not part of them.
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
    // This is the high byte of the big-endian count, so 3 becomes 0x7F000003 entries. The reader
    // must notice that the data ends long before that.
    huge[4] = 0x7F;
    std::vector<std::vector<unsigned char>> bad = {version2, huge, {}};
    // The bound leaves out the whole file, which would be accepted. Steps of 3 place the cuts
    // inside different fields as well as between entries.
    for (std::size_t cut = 0; cut + 1 < file.size(); cut += 3)
        bad.emplace_back(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    for (const std::vector<unsigned char>& b : bad) {
        CLevelsManager other;
        other.Load(&campaign, &maps);
        EXPECT_FALSE(other.ApplySaveData(b.data(), b.size())) << b.size();
        // Level 1 is unlocked in the saved file, so a partly applied file would show here. The cut
        // at 36 bytes holds the header (8) and the first two entries (14 each) complete, yet level
        // 1 must stay locked. The data therefore has to be checked to its end before any flag
        // changes.
        EXPECT_TRUE(other.IsLevelLocked(1)) << b.size();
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
    // Init() sets the zones' power-up counts to zero, so it has to run before a test changes a
    // zone or loads a checkpoint into the level.
    level->GetZonesManager()->Init();
    return level;
}

// Copies the bytes out so that they outlive the stream. m_size is the number of bytes written, not
// the capacity given to the constructor.
std::vector<unsigned char> SharedStreamBytes(const CMemoryStream& stream)
{
    return std::vector<unsigned char>(stream.m_buffer, stream.m_buffer + stream.m_size);
}

// Saves a level with changed fields, zones and portals, then loads the bytes into a second level
// built from the same file. The second level still has its loaded values, so what matches
// afterwards came from the checkpoint.
TEST(LevelCheckpoint, RoundTripIntoAFreshlyLoadedLevel)
{
    std::vector<unsigned char> share;
    {
        std::unique_ptr<CLevel> level = LoadedRooms();
        level->m_elapsedTime = 12345;
        // Four different parts make the order visible: the last argument, 4, is the first colour
        // byte in the saved data.
        level->SetFogColor(vantry::video::SColor(1, 2, 3, 4));
        level->SetFogDistance(5.5f, 600.0f);
        level->SetCurrentTerrainType(4);
        // Must be below the number of sky boxes. LoadedRooms() adds two, so 1 is the highest index
        // that Load() accepts.
        level->m_currentSkyBox = 1;
        level->m_objectiveStringId = 77;
        level->m_musicName = "music_action";
        level->m_musicFlag = true;
        // One message with values and one without, so that an empty value list is written and read
        // too.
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
    // Load() must use up exactly what Save() wrote. A field missing on one side would leave the
    // position short of the end or make the read fail.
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
    // -1 stands for no text. In the first row the status line shows the objective (5 and 5), so
    // after loading it shows the restored objective, 77. In the second it shows 9, which is not
    // the objective, so it stays empty although the objective is again 77.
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
        // The restart clears the status line in every row, so Load() can no longer compare it with
        // the objective. Whether the line was showing the objective has to be remembered here,
        // before the clearing, and carried over to Load().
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
    // Adds up to 28, the offset of the music name. It must be changed together with the fields
    // that Save() writes ahead of the name.
    const std::size_t musicAt = 4 + 4 + 8 + 4 + 4 + 4;  // after time, colour, fog, terrain, sky box, objective

    std::vector<unsigned char> longName(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(musicAt));
    // The added letters go in front of the saved name's own bytes and make it 128 characters long,
    // one more than the longest name accepted.
    longName.insert(longName.end(), 128, 'm');
    longName.insert(longName.end(), good.begin() + static_cast<std::ptrdiff_t>(musicAt), good.end());
    std::vector<unsigned char> badSky = good;
    // The sky box index takes bytes 20 to 23, high byte first. Only 0 and 1 are valid in this
    // level.
    badSky[musicAt - 8] = badSky[musicAt - 7] = badSky[musicAt - 6] = 0;
    badSky[musicAt - 5] = 5;  // sky box 5 of 2
    std::vector<unsigned char> hugeLog = good;
    // Relies on the music name being empty in this level: the name and the flag then take one byte
    // each, and the count starts at 28 + 2 = 30. Setting its high byte asks for more than a
    // billion messages.
    hugeLog[musicAt + 2] = 0x40;  // message count
    std::vector<std::vector<unsigned char>> bad = {longName, badSky, hugeLog};
    for (std::size_t cut = 0; cut < good.size(); cut += 5)
        bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    for (const std::vector<unsigned char>& b : bad) {
        // Each damaged share gets a level of its own, as only the refusal is checked here and not
        // what the level holds after it.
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
    // The lists are filled directly instead of through Load(), so the file names already carry
    // their extension.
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
        // An empty expected file name marks the rows whose index lies outside the list.
        const bool valid = *c.file != 0;
        EXPECT_EQ(valid, levels.IsLevelValid(c.index)) << c.index;
        // The std::string operand makes EXPECT_EQ compare the characters and not two pointers.
        EXPECT_EQ(valid ? std::string(c.picture) + ".bsprite" : "", levels.GetLevelSprite(c.index)) << c.index;
        EXPECT_EQ(valid ? std::string(c.picture) + ".tga" : "", levels.GetLevelSpriteImage(c.index)) << c.index;
    }
    // The loading state sets the current level by its file name; an unknown name gives the first.
    EXPECT_TRUE(levels.SetCrtLevel(std::string("ltwo.lvc")));
    EXPECT_EQ(1, levels.GetCrtLevel());
    // An unknown name still returns true. The current level was 1 before the call, so the fall
    // back to 0 is visible.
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
        // The index found by name feeds the look-ups below, so a failed search ends up with the
        // first map's title and pictures.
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
    // The fallback index is 0 even when there is no map at all, so a result of
    // GetMPLevelIndexByName() is not proof of a valid map. The look-ups have to check the range
    // themselves.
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
        // Zone ids start at 1, so zone 1 covers x from 0 to 20 and zone 3 from 40 to 60. The
        // carried place at x = 45 therefore lies in zone 3, while the spawn at x = 5 lies in zone
        // 1.
        const float x0 = 20.0f * float(zone->m_id - 1);
        zone->m_box = vantry::core::aabbox3df(x0, -10.0f, -1.0f, x0 + 20.0f, 10.0f, 5.0f);
    }
    CGameObject player(1);
    player.SetPosition(vantry::core::vector3df(5.0f, 0.0f, 2.0f));
    level->SetPlayer(&player);

    level->UpdateMCSavedData();
    EXPECT_EQ(5.0f, player.GetPosition().X) << "no carried state: nothing moves";

    // Sets by hand what a reload would carry over. The flag decides whether the position and
    // rotation are used at all.
    level->m_hasCarriedState = true;
    level->m_carriedPosition.set(45.0f, 0.0f, 2.0f);
    // A quarter turn about the z axis: z and w are the sine and cosine of half the angle, 45
    // degrees.
    level->m_carriedRotation = vantry::core::quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    level->UpdateMCSavedData();
    EXPECT_EQ(45.0f, player.GetPosition().X);
    EXPECT_EQ(45.0f, player.m_oldPosition.X) << "no sweep from the spawn to the carried place";
    vantry::core::quaternion turn;
    player.GetQuaternionRotation(turn);
    // A quaternion and its negative describe the same rotation, so only the sizes of the parts are
    // compared.
    EXPECT_NEAR(0.70710677f, std::fabs(turn.Z), 1e-4f);
    EXPECT_NEAR(0.70710677f, std::fabs(turn.W), 1e-4f);
    ASSERT_NE(nullptr, player.GetZone());
    EXPECT_EQ(3, player.GetZone()->m_id);
    // The zone manager's current zone has to follow the player, or the two would disagree about
    // the room.
    EXPECT_EQ(player.GetZone(), level->GetZonesManager()->GetCurrentZone());
    // The player is a local declared after the level and is destroyed first, so the level must let
    // go of its pointer before that.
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
        // The level is given pointers to the record and the manager, both members of this struct.
        // Keep the struct in scope for as long as the level's pools are in use.
        level.Create(&record, manager.get());
        level.RequestElementById(CZone::SAVED_POOLED_TEMPLATE);
        level.InitPools(0, 1);
    }
    std::unique_ptr<CGameObjectManager> manager;
    CComponentLevelPool record;
};

// Takes both objects from the pool and puts them in room 2, but gives only one the id that the
// checkpoint keeps. After loading into a second level, that object must be found in the same room.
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
        // Brings the room's object list up to date before Save() goes through it. The same call is
        // needed after Load(), before FindObject() can see the restored object.
        level->GetRoomFromID(2)->UpdateAddRemoveLists();
        CMemoryStream stream(64);
        ASSERT_TRUE(level->Save(&stream));
        share = SharedStreamBytes(stream);
        // Locals are destroyed in reverse order, so the pool goes before the level. The pooled
        // objects are taken back and the room's list is updated while both still exist.
        level->ResetPools();
        level->GetRoomFromID(2)->UpdateAddRemoveLists();
    }
    std::unique_ptr<CLevel> level = LoadedRooms();
    // The second level needs a pool as well, because Load() takes the kept object from it.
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
    // LoadedRooms() has already run Init() once, so this is a repeated call, and it resets the
    // count again. Calling it after a checkpoint was loaded would lose the restored count.
    level->GetZonesManager()->Init();
    EXPECT_EQ(0, level->GetRoomFromID(2)->m_powerUpCount);
}

} // namespace
