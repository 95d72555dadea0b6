// The upgrades manager and upgrade objects: prices, modifiers and purchases over a small table,
// the checkpoint stream, and "upgrades.dat" (a file typed byte by byte from its layout, files of
// our writer, other versions, truncated and lying files).
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/SaveFile.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CUpgradeObjectComponent.h"
#include "game/player/CUpgradesManager.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tools/upgradesfile/lib/UpgradesFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

CContainerUpgrade MakeUpgrade(int type, std::initializer_list<std::pair<int, int>> valueCost)
{
    CContainerUpgrade u;
    u.m_type = type;
    int frame = 10;
    for (const auto& vc : valueCost) {
        CContainerLevel__ l;
        l.m_modifier = vc.first;
        l.m_cost = vc.second;
        l.m_name = "l02";
        l.m_frame = frame++;
        l.m_description = "d" + std::to_string(type);
        u.m_levels.push_back(l);
    }
    return u;
}

// Types 0 (two levels, 50 % and 100 %), 8 (one level, -20 %), 10 (one level costing 0) and a type
// whose low byte is 4 (0x104).
struct SUpgradesFixture
{
    SUpgradesFixture()
    {
        table.m_upgrades = {MakeUpgrade(0, {{50, 100}, {100, 400}}), MakeUpgrade(8, {{-20, 300}}),
                            MakeUpgrade(10, {{25, 0}}), MakeUpgrade(0x104, {{30, 70}})};
        difficulty.m_upgradeCostFactor = {1.0f, 1.5f, 2.0f};
        difficulty.m_upgradeModifierFactor = {2.0f, 1.0f, 0.5f};
        difficulty.m_upgradePointsFactor = {1.0f, 1.5f, 0.5f};
        manager.SetTable(&table);
        manager.SetDifficultyRecord(&difficulty);
        CLevel::m_levelDifficulty = 1;
    }
    ~SUpgradesFixture() { CLevel::m_levelDifficulty = 0; }

    CComponentUpgradesManager table;
    CComponentDifficultyLevels difficulty;
    CUpgradesManager manager;
};

std::string UpgradesTempFolder()
{
    char pattern[] = "/tmp/ov_upgrades_XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? std::string(made) + "/" : std::string("./");
}

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The save folder of one test, with the level named "l01.lvc" running.
struct SSaveFolder
{
    SSaveFolder() : saved(strSavePath)
    {
        strSavePath = UpgradesTempFolder();
        level.InitLoading("l01.lvc");
    }
    ~SSaveFolder()
    {
        RemoveSaveFile(path());
        rmdir(strSavePath.c_str());
        strSavePath = saved;
    }
    std::string path() const { return strSavePath + "upgrades.dat"; }

    std::string saved;
    CLevel level;
};

} // namespace

TEST(Upgrades, TableQueriesByIndexAndType)
{
    SUpgradesFixture f;
    CUpgradesManager& m = f.manager;
    EXPECT_EQ(4, m.GetUpgradesCount());
    EXPECT_EQ(4, m.GetUpgradeType(3)); // low byte of 0x104
    EXPECT_EQ(255, m.GetUpgradeType(4));
    EXPECT_EQ(255, m.GetUpgradeType(-1));
    EXPECT_EQ(10, m.GetUpgradeFrameIndex(0));
    EXPECT_EQ("d8", m.GetUpgradeDescription(1));
    EXPECT_EQ(1, m.GetUpgradeIdx(8));
    EXPECT_EQ(3, m.GetUpgradeIdx(4));
    EXPECT_EQ(-1, m.GetUpgradeIdx(5));

    CUpgradesManager empty;
    EXPECT_EQ(0, empty.GetUpgradesCount());
    EXPECT_EQ(255, empty.GetUpgradeType(0));
    EXPECT_EQ(1.0f, empty.GetUpgradeModifier(0));
}

TEST(Upgrades, PricesPurchasesAndModifiers)
{
    SUpgradesFixture f;
    CUpgradesManager& m = f.manager;
    // Cost factor 1.5 on difficulty 1: 100 -> 150; 70 -> 105.
    EXPECT_EQ(150, m.GetUpgradeCost(0));
    EXPECT_EQ(105, m.GetUpgradeCost(3));
    EXPECT_EQ(1.0f, m.GetUpgradeModifier(0)); // not owned

    m.m_points = 400;
    EXPECT_FALSE(m.CanUpgrade(2)); // a price of 0 is never sold
    EXPECT_FALSE(m.BuyUpgrade(2));
    ASSERT_TRUE(m.BuyUpgrade(0));
    EXPECT_EQ(250, m.m_points);
    EXPECT_EQ(1, m.GetUpgradeLevelOwned(0));
    EXPECT_FLOAT_EQ(1.5f, m.GetUpgradeModifier(0)); // 1 + 50 x 1.0 / 100

    // Level 2 costs what level 1 cost.
    ASSERT_TRUE(m.BuyUpgrade(0));
    EXPECT_EQ(100, m.m_points);
    EXPECT_EQ(2, m.GetUpgradeLevelOwned(0));
    EXPECT_FLOAT_EQ(2.0f, m.GetUpgradeModifier(0));
    // At its last level it is not sold even with enough points.
    m.m_points = 100000;
    EXPECT_FALSE(m.CanUpgrade(0));
    EXPECT_FALSE(m.BuyUpgrade(0));
    // Not enough points.
    m.m_points = 449;
    EXPECT_FALSE(m.CanUpgrade(1)); // 300 x 1.5 = 450
    m.m_points = 450;
    EXPECT_TRUE(m.BuyUpgrade(1));
    EXPECT_EQ(0, m.m_points);

    // The effect factor of the difficulty scales the value: -20 % x 0.5 on difficulty 2.
    CLevel::m_levelDifficulty = 2;
    EXPECT_FLOAT_EQ(0.9f, m.GetUpgradeModifier(8));
    // A difficulty without a factor entry counts as 1.
    CLevel::m_levelDifficulty = 7;
    EXPECT_FLOAT_EQ(0.8f, m.GetUpgradeModifier(8));
    EXPECT_EQ(100, m.GetUpgradeCost(0));
}

TEST(Upgrades, PointsStayWithinZeroAndTheIntRange)
{
    CUpgradesManager m;
    m.m_points = 300;
    EXPECT_EQ(0, m.GiveUpgradePoints(-500));
    EXPECT_EQ(0, m.GetLevelUpgradePoints());
    EXPECT_EQ(80, m.GiveUpgradePoints(80));
    EXPECT_EQ(80, m.GetLevelUpgradePoints());
}

TEST(Upgrades, ApplyPushesOnlyTheGameSideTypesInTableOrder)
{
    struct SRecorder : IUpgradeReceiver
    {
        void ApplyUpgrade(unsigned char type, float modifier) override { calls.push_back({type, modifier}); }
        std::vector<std::pair<int, float>> calls;
    } recorder;
    SUpgradesFixture f;
    f.manager.SetReceiver(&recorder);
    f.manager.m_points = 1000;
    f.manager.BuyUpgrade(0);
    f.manager.ApplyUpgrades(8); // read by the player, not pushed
    EXPECT_TRUE(recorder.calls.empty());
    f.manager.ApplyUpgrades(255);
    ASSERT_EQ(2u, recorder.calls.size());
    EXPECT_EQ(0, recorder.calls[0].first);
    EXPECT_FLOAT_EQ(1.5f, recorder.calls[0].second);
    EXPECT_EQ(10, recorder.calls[1].first);
    EXPECT_FLOAT_EQ(1.0f, recorder.calls[1].second);
}

// "upgrades.dat" typed from the layout: version 4 and length 40 little-endian, then the stream
// big-endian: total 300, level points 20, third 7; one owned upgrade (type 8, level 1); one
// level record "l01.lvc" with object 1001 flags 5.
static const unsigned char kUpgradesFixture[] = {
    0x04, 0x00,             // version
    0x28, 0x00, 0x00, 0x00, // length 40
    0x00, 0x00, 0x01, 0x2C, // total 300
    0x00, 0x00, 0x00, 0x14, // level points 20
    0x00, 0x00, 0x00, 0x07, // third counter
    0x00, 0x00, 0x00, 0x01, // one owned upgrade
    0x08, 0x01,             // type 8, level 1
    0x00, 0x00, 0x00, 0x01, // one level record
    0x00, 0x07, 'l', '0', '1', '.', 'l', 'v', 'c',
    0x00, 0x00, 0x00, 0x01, // one object
    0x00, 0x00, 0x03, 0xE9, // id 1001
    0x05,                   // flags
};

TEST(UpgradesSave, ReadsTheFileTypedFromTheLayout)
{
    SSaveFolder folder;
    ASSERT_TRUE(upgradesfile::WriteFileBytes(folder.path(), std::vector<unsigned char>(std::begin(kUpgradesFixture),
                                                                                       std::end(kUpgradesFixture))));
    CUpgradesManager m;
    ASSERT_TRUE(m.Load());
    EXPECT_EQ(300, m.m_points);
    EXPECT_EQ(20, m.GetLevelUpgradePoints());
    EXPECT_EQ(7, m.m_thirdCounter);
    ASSERT_EQ(1u, m.GetOwnedUpgrades().size());
    EXPECT_EQ(8, m.GetOwnedUpgrades()[0].type);
    EXPECT_EQ(1, m.GetOwnedUpgrades()[0].level);
    ASSERT_EQ(1u, m.GetLevelRecords().size());
    EXPECT_EQ("l01.lvc", m.GetLevelRecords()[0].levelName);
    ASSERT_EQ(1u, m.GetLevelRecords()[0].ids.size());
    EXPECT_EQ(1001, m.GetLevelRecords()[0].ids[0]);
    EXPECT_EQ(5, m.GetLevelRecords()[0].flags[0]);

    // The writer makes the same bytes from the same values.
    upgradesfile::SUpgradesSave s;
    s.total = 300;
    s.levelPoints = 20;
    s.third = 7;
    s.owned = {{8, 1}};
    s.levels = {{"l01.lvc", {{1001, 5}}}};
    EXPECT_EQ(std::vector<unsigned char>(std::begin(kUpgradesFixture), std::end(kUpgradesFixture)),
              upgradesfile::WriteUpgradesFile(s));
}

TEST(UpgradesSave, RoundTripRestoresPointsLevelsAndObjectFlagsByteForByte)
{
    SSaveFolder folder;
    const std::vector<unsigned char> written = upgradesfile::WriteUpgradesFile(upgradesfile::SampleSave());
    ASSERT_TRUE(upgradesfile::WriteFileBytes(folder.path(), written));
    CUpgradesManager m;
    ASSERT_TRUE(m.Load());
    EXPECT_EQ(1250, m.m_points);
    // The running level "l01.lvc" has no upgrade objects: its record is kept as read.
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(written, ReadAll(folder.path()));

    CUpgradesManager again;
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(m.GetOwnedUpgrades().size(), again.GetOwnedUpgrades().size());
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(written, ReadAll(folder.path()));
}

TEST(UpgradesSave, ObjectsOfTheRunningLevelAreRecordedAndRestored)
{
    SSaveFolder folder;
    CLevel::m_levelDifficulty = 1;
    CGameObject a(1001, 4511), b(1002, 4511);
    auto* ca = new CUpgradeObjectComponent(&a);
    auto* cb = new CUpgradeObjectComponent(&b);
    a.AddComponent(ca);
    b.AddComponent(cb);
    CUpgradesManager m;
    m.AddUpgradeObject(&a);
    m.AddUpgradeObject(&b);
    m.AddUpgradeObject(&a); // listed once
    ASSERT_EQ(2u, m.GetUpgradeObjects().size());
    ca->ResetFlags(5); // collected on difficulty 1
    cb->ResetFlags(7);
    m.m_points = 55;
    ASSERT_TRUE(m.Save());

    upgradesfile::SUpgradesSave expected;
    expected.total = 55;
    expected.levels = {{"l01.lvc", {{1001, 5}, {1002, 7}}}};
    EXPECT_EQ(upgradesfile::WriteUpgradesFile(expected), ReadAll(folder.path()));

    // A fresh start of the level shows both; the save hides the collected one again.
    ca->ResetFlags(7);
    EXPECT_TRUE(a.IsEnabled());
    m.m_points = 0;
    ASSERT_TRUE(m.Load());
    EXPECT_EQ(55, m.m_points);
    EXPECT_EQ(5, ca->GetFlags());
    EXPECT_FALSE(a.IsEnabled());
    EXPECT_TRUE(b.IsEnabled());
    CLevel::m_levelDifficulty = 0;
}

TEST(UpgradesSave, OtherVersionsAndDamagedFilesAreDeletedAndChangeNothing)
{
    struct SCase
    {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const upgradesfile::SUpgradesSave sample = upgradesfile::SampleSave();
    const std::vector<unsigned char> good = upgradesfile::WriteUpgradesFile(sample);
    std::vector<SCase> cases = {
        {"version 3", upgradesfile::WriteUpgradesFile(sample, 3)},
        {"version 5", upgradesfile::WriteUpgradesFile(sample, 5)},
        {"one byte", {0x04}},
        {"header only, length 0", upgradesfile::WriteUpgradesFile(upgradesfile::SUpgradesSave(), 4, 0)},
        {"length past the file", upgradesfile::WriteUpgradesFile(sample, 4, static_cast<int64_t>(good.size()))},
        {"length 4 GB", upgradesfile::WriteUpgradesFile(sample, 4, 0xFFFFFFFFll)},
        {"truncated in the owned list", std::vector<unsigned char>(good.begin(), good.begin() + 24)},
        {"truncated in a name", std::vector<unsigned char>(good.begin(), good.begin() + 30)},
        {"truncated at the last flag", std::vector<unsigned char>(good.begin(), good.end() - 1)},
    };
    // Counts larger than the bytes that follow.
    upgradesfile::SUpgradesSave huge = sample;
    std::vector<unsigned char> hugeCount = upgradesfile::WriteUpgradesFile(huge);
    hugeCount[6 + 12] = 0x7F; // owned count 0x7F000003
    cases.push_back({"owned count past the data", hugeCount});
    std::vector<unsigned char> negative = good;
    negative[6] = 0x80; // total points negative
    cases.push_back({"negative total", negative});
    // The truncated files keep a consistent header: only the body is short.
    for (SCase& c : cases) {
        if (std::string(c.what).rfind("truncated", 0) == 0) {
            const uint32_t length = static_cast<uint32_t>(c.bytes.size() - 6);
            for (int b = 0; b < 4; ++b)
                c.bytes[2 + b] = static_cast<unsigned char>(length >> (8 * b));
        }
    }

    SSaveFolder folder;
    for (const SCase& c : cases) {
        ASSERT_TRUE(upgradesfile::WriteFileBytes(folder.path(), c.bytes)) << c.what;
        CUpgradesManager m;
        m.m_points = 77;
        EXPECT_FALSE(m.Load()) << c.what;
        EXPECT_EQ(77, m.m_points) << c.what;
        EXPECT_TRUE(m.GetOwnedUpgrades().empty()) << c.what;
        EXPECT_FALSE(ExistsSaveFile(folder.path())) << c.what;
        // The checkpoint stream holds nothing of the bad file.
        EXPECT_TRUE(m.LoadCheckPoint()) << c.what;
        EXPECT_EQ(77, m.m_points) << c.what;
    }
}

TEST(UpgradesSave, MissingFileAndUnwritableFolder)
{
    SSaveFolder folder;
    CUpgradesManager m;
    m.m_points = 12;
    EXPECT_FALSE(m.Load());
    EXPECT_EQ(12, m.m_points);
    m.NewGame(); // no save: the total goes
    EXPECT_EQ(0, m.m_points);

    ASSERT_TRUE(m.Save());
    m.m_points = 12;
    m.NewGame(); // a save exists: the total stays
    EXPECT_EQ(12, m.m_points);

    // A folder that does not exist: false, nothing written.
    const std::string saved = strSavePath;
    strSavePath = "/nonexistent_ov_folder/";
    EXPECT_FALSE(m.Save());
    strSavePath = saved;
}

TEST(UpgradeObjects, FlagsPerDifficultyAndPoints)
{
    struct SCase
    {
        int collectOn;
        unsigned char flagsAfter;
        bool shownOn[3];
    };
    static const SCase cases[] = {
        {0, 6, {false, true, true}},
        {1, 5, {true, false, true}},
        {2, 3, {true, true, false}},
        {5, 7, {true, true, true}}, // a difficulty outside 0-2 clears no bit
    };
    CComponentUpgradeObject record;
    record.m_points = 7;
    record.m_radius = 50;
    CComponentDifficultyLevels difficulty;
    difficulty.m_upgradePointsFactor = {1.0f, 1.5f, 0.5f};
    for (const SCase& c : cases) {
        CLevel level;
        CGameObject player(1, 15);
        level.SetPlayer(&player);
        CUpgradesManager manager;
        manager.SetDifficultyRecord(&difficulty);
        CGameObject object(500, 4511);
        auto* u = new CUpgradeObjectComponent(&object);
        u->SetTemplate(&record);
        u->Load(nullptr);
        object.AddComponent(u);
        CLevel::m_levelDifficulty = c.collectOn;
        u->ReInit();
        object.Enable(true);
        u->Update(50);
        EXPECT_EQ(c.flagsAfter, u->GetFlags()) << c.collectOn;
        for (int d = 0; d < 3; ++d) {
            CLevel::m_levelDifficulty = d;
            u->ResetFlags(u->GetFlags());
            EXPECT_EQ(c.shownOn[d], object.IsEnabled()) << c.collectOn << " on " << d;
        }
        level.SetPlayer(nullptr);
    }
    CLevel::m_levelDifficulty = 0;

    // 7 points with a factor of 1.5 give 10 (truncated).
    CUpgradesManager manager;
    manager.SetDifficultyRecord(&difficulty);
    CGameObject object(501, 4511);
    CUpgradeObjectComponent u(&object);
    u.SetTemplate(&record);
    u.Load(nullptr);
    EXPECT_EQ(10, u.GetUpgradePoints(1));
    EXPECT_EQ(3, u.GetUpgradePoints(2));
}

TEST(UpgradeObjects, CollectingGivesPointsOnceAndOnlyWithinTheRadius)
{
    CComponentUpgradeObject record;
    record.m_points = 40;
    record.m_radius = 50; // + the player's radius 0: strictly below 50 units
    CLevel level;
    CGameObject player(1, 15);
    level.SetPlayer(&player);
    CUpgradesManager manager;
    CGameObject object(600, 4511);
    auto* u = new CUpgradeObjectComponent(&object);
    u->SetTemplate(&record);
    u->Load(nullptr);
    object.AddComponent(u);
    u->Init(); // empty sound name: no sound, collection still works
    object.SetPosition(vantry::core::vector3df(50.0f, 0.0f, 0.0f));
    u->Update(50);
    EXPECT_EQ(0, manager.m_points);
    object.SetPosition(vantry::core::vector3df(49.5f, 0.0f, 0.0f));
    u->Update(50);
    EXPECT_EQ(40, manager.m_points);
    EXPECT_FALSE(object.IsEnabled());
    u->Update(50);
    EXPECT_EQ(40, manager.m_points);
    level.SetPlayer(nullptr);
}

TEST(UpgradeObjects, CollectingOneShowsThePointsOnTheHud)
{
    SModeRoom room;
    room.world.level.Init();  // the HUD
    CLevelInterfaceNormal* hud = room.world.level.GetInterfaces()->Normal();
    ASSERT_EQ(-1, hud->GetPointsTime());
    CComponentUpgradeObject record;
    record.m_points = 40;
    record.m_radius = 50;
    CUpgradesManager manager;
    CGameObject object(600, 4511);
    auto* u = new CUpgradeObjectComponent(&object);
    u->SetTemplate(&record);
    u->Load(nullptr);
    object.AddComponent(u);
    u->Init();
    object.SetPosition(room.player.GetPosition() + vantry::core::vector3df(40.0f, 0.0f, 0.0f));
    u->Update(kModeFrameMs);
    EXPECT_EQ(40, manager.m_points);
    EXPECT_EQ(2000, hud->GetPointsTime());
}
