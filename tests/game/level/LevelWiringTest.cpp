// What the level hands its neighbours: the AI controller's settings from the object library,
// the message display the script functions reach, and the controller's reset and frame.
#include "engine/io/CMemoryReadFile.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/AppGlobals.h"
#include "game/ai/CCoverPoint.h"
#include "game/app/Application.h"
#include "game/app/CStrings.h"
#include "game/controls/ILevelMessage.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/script/ScriptLevelMessages.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A library with template 63 holding an AI-controller record of the given share (none when
// percent is negative) and a plain template 500.
std::unique_ptr<CGameObjectManager> WiringLibrary(int percent)
{
    std::vector<golfile::STemplate> templates;
    if (percent >= 0) {
        auto record = std::make_shared<CComponentAIController>();
        record->m_activePercent = percent;
        templates.push_back({63, "ai_settings", {}, {{19, true, record}}});
    }
    templates.push_back({500, "crate", {}, {{0, true, nullptr}}});
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(templates);
    return std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
}

struct WiringEnemies
{
    WiringEnemies()
    {
        for (int i = 0; i < 4; ++i)
            objects.push_back(std::make_unique<CGameObject>(100 + i));
    }
    void RegisterAll(CAIController* ai)
    {
        for (const auto& o : objects)
            ai->RegisterEnemy(o.get());
    }
    std::vector<std::unique_ptr<CGameObject>> objects;
};

TEST(LevelAISettings, TicketsComeFromTheLibraryRecordOnceTheObjectManagerIsSet)
{
    struct SCase { const char* what; int percent; bool setManager; int tickets; };
    const SCase cases[] = {
        {"50% of 4 enemies", 50, true, 2},
        {"75% of 4 enemies", 75, true, 3},
        {"no object manager yet: the one ticket", 50, false, 1},
        {"no template 63 in the library: the one ticket", -1, true, 1},
    };
    for (const SCase& c : cases) {
        CLevel level;
        if (c.setManager)
            level.SetObjectManager(WiringLibrary(c.percent));
        WiringEnemies enemies;
        enemies.RegisterAll(level.GetAIController());
        EXPECT_EQ(c.tickets, level.GetAIController()->GetTicketCount()) << c.what;
    }
}

TEST(LevelAISettings, ANewLibraryReplacesTheRecordAndRecomputesTheTickets)
{
    CLevel level;
    WiringEnemies enemies;
    enemies.RegisterAll(level.GetAIController());
    EXPECT_EQ(1, level.GetAIController()->GetTicketCount());
    level.SetObjectManager(WiringLibrary(50));  // enemies already registered count at once
    EXPECT_EQ(2, level.GetAIController()->GetTicketCount());
    EXPECT_NE(nullptr, level.GetAIController()->GetRecord());
    // The old library's record must not outlive it.
    level.SetObjectManager(WiringLibrary(-1));
    EXPECT_EQ(nullptr, level.GetAIController()->GetRecord());
    EXPECT_EQ(1, level.GetAIController()->GetTicketCount());
    level.SetObjectManager(nullptr);
    EXPECT_EQ(nullptr, level.GetAIController()->GetRecord());
}

TEST(LevelAISettings, PreInitStep16ResetsTheControllerAndTheFrameUpdatesItsSquads)
{
    CLevel level;
    WiringEnemies enemies;
    CAIController* ai = level.GetAIController();
    enemies.RegisterAll(ai);
    ai->SetSingleMeleeRule(false);
    for (int step = 0; step < 16; ++step)
        level.PreInit(step);
    EXPECT_EQ(4, ai->GetEnemyCount());  // nothing before step 16 empties the registry
    level.PreInit(16);
    EXPECT_EQ(0, ai->GetEnemyCount());
    EXPECT_TRUE(ai->GetSingleMeleeRule());

    // A squad whose kill objective has no living target drops it at the controller's update.
    CAIGroup* squad = ai->CreateGroup(7, false, false);
    squad->Activate(enemies.objects[0].get());
    squad->SetObjective_KillTarget(nullptr);
    ASSERT_TRUE(squad->HasObjective());

    CNPCComponent::ResetGlobalRollTimers();
    level.Update(30);
    EXPECT_FALSE(squad->HasObjective());
    level.Update(20);
    EXPECT_EQ(-51, CNPCComponent::GetGlobalRollTimer());
    CNPCComponent::ResetGlobalRollTimers();
}

// ---- Messages from the scripts ----

struct SWiringBox : ILevelMessageBox
{
    void Update(int) override {}
    bool Init(const std::vector<int>& ids, const std::vector<int>& k, int p) override
    {
        stringIds = ids;
        keys = k;
        param = p;
        return true;
    }
    std::vector<int> stringIds;
    std::vector<int> keys;
    int param = 0;
};

struct SWiringQueue : ILevelMessageQueue
{
    struct SEntry { int id, time, width; std::string font; };
    void Update(int) override {}
    bool AddMessage(int id, int time, int width, const char* font) override
    {
        added.push_back({id, time, width, font != nullptr ? font : ""});
        return true;
    }
    std::vector<SEntry> added;
};

std::unique_ptr<CStrings> WiringStrings(const std::vector<ov::tools::SStringTableEntry>& entries)
{
    ov::tools::SStringTableFiles files;
    EXPECT_TRUE(ov::tools::writeStringTable(entries, files));
    std::unique_ptr<CStrings> table(new CStrings());
    auto open = [](std::vector<unsigned char>& b, const char* name) {
        return vantry::intrusive_ptr<vantry::io::IReadFile>(
            vantry::io::createMemoryReadFile(b.data(), long(b.size()), name, false), false);
    };
    auto texts = open(files.texts, "texts");
    auto offsets = open(files.offsets, "offsets");
    auto names = open(files.names, "names");
    EXPECT_EQ(0, table->Load(texts.get(), offsets.get(), names.get()));
    return table;
}

// A level with a message box and queue, and a level string table STR_A (0), STR_B (1),
// STR_C (2), STR_SPEAKER (3) on a 1024 x 600 screen.
struct LevelScriptMessages : ::testing::Test
{
    void SetUp() override
    {
        m_hadApp = Application::HasInstance();
        m_app = Application::GetInstance();
        m_savedMain = m_app->m_mainStrings;
        m_savedLevel = m_app->m_levelStrings;
        m_savedCurrent = m_app->m_currentStrings;
        m_strings = WiringStrings({{"STR_A", "a"}, {"STR_B", "b"}, {"STR_C", "c"}, {"STR_SPEAKER", "s"}});
        m_app->m_levelStrings = m_strings.get();
        m_savedW = g_ScreenW;
        m_savedH = g_ScreenH;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        level = std::make_unique<CLevel>();
        level->m_levelMessage = &box;
        level->m_levelMessageQueue = &queue;
    }
    void TearDown() override
    {
        level.reset();
        g_ScreenW = m_savedW;
        g_ScreenH = m_savedH;
        m_app->m_mainStrings = m_savedMain;
        m_app->m_levelStrings = m_savedLevel;
        m_app->m_currentStrings = m_savedCurrent;
        if (!m_hadApp)
            Application::SelfDestroy();
    }
    ILevelMessages* Messages() const { return GetLevelMessages(); }

    std::unique_ptr<CLevel> level;
    SWiringBox box;
    SWiringQueue queue;
    Application* m_app = nullptr;
    bool m_hadApp = false;
    std::unique_ptr<CStrings> m_strings;
    CStrings* m_savedMain = nullptr;
    CStrings* m_savedLevel = nullptr;
    CStrings* m_savedCurrent = nullptr;
    int m_savedW = 0;
    int m_savedH = 0;
};

TEST_F(LevelScriptMessages, TheLevelRegistersItsDisplayOnlyWhileItExists)
{
    ASSERT_NE(nullptr, Messages());
    {
        // A newer level takes over; the older one going does not take the newer one's away.
        CLevel newer;
        ILevelMessages* newerDisplay = Messages();
        EXPECT_NE(nullptr, newerDisplay);
        level.reset();
        EXPECT_EQ(newerDisplay, Messages());
    }
    EXPECT_EQ(nullptr, Messages());
}

TEST_F(LevelScriptMessages, PagedMessageNamesKeysSpeakerAndParameter)
{
    Messages()->ShowMessage({"STR_B", "STR_NONE", "STR_A"}, {4, 4, 6}, "STR_SPEAKER", 9);
    EXPECT_EQ((std::vector<int>{1, -1, 0}), box.stringIds);
    EXPECT_EQ((std::vector<int>{4, 4, 6}), box.keys);
    EXPECT_EQ(9, box.param);
    EXPECT_EQ(3, level->m_speakerStringId);
    EXPECT_EQ(2u, level->m_messageLog.size());
}

TEST_F(LevelScriptMessages, QueuedMessagesTakeNamesTimesWidthAndFontInOrder)
{
    const std::string names[4] = {"STR_C", "STR_NONE", "STR_A", "STR_SPEAKER"};
    const int values[4] = {1000, 2000, 3000, 220};
    Messages()->ShowMessage2(names, values, "menu_font_sm.bsprite");
    ASSERT_EQ(2u, queue.added.size());  // the unknown second name is left out
    EXPECT_EQ(2, queue.added[0].id);
    EXPECT_EQ(1000, queue.added[0].time);
    EXPECT_EQ(0, queue.added[1].id);
    EXPECT_EQ(3000, queue.added[1].time);
    for (const SWiringQueue::SEntry& e : queue.added) {
        EXPECT_EQ(220, e.width);
        EXPECT_EQ("menu_font_sm.bsprite", e.font);
    }
    EXPECT_EQ(3, level->m_speakerStringId);
}

TEST_F(LevelScriptMessages, TimedTextTakesDurationPlaceAlignmentAndFade)
{
    const int values[4] = {1500, 240, 160, 300};
    Messages()->ShowMessageEx("STR_A", values, "font_small.bsprite", true, "A_BOTTOM", "A_HCENTER", 2000, 8.0f, true);
    EXPECT_EQ(1500, level->m_timedText.time);
    EXPECT_EQ(512, level->m_timedTextX);  // 480 x 320 layout scaled to 1024 x 600
    EXPECT_EQ(300, level->m_timedTextY);
    EXPECT_EQ(32 | 1, level->m_timedTextAnchor);
    EXPECT_TRUE(level->m_timedTextTypewriter);
    EXPECT_EQ(2000, level->m_timedText.fadeOutAt);
    EXPECT_EQ(8.0f, level->m_timedText.fadeMs);
}

TEST_F(LevelScriptMessages, StatusLineSetKeptAndRemoved)
{
    Messages()->ShowStatusMessage("STR_C");
    EXPECT_EQ(2, level->m_statusStringId);
    Messages()->ShowStatusMessage("STR_NONE");
    EXPECT_EQ(2, level->m_statusStringId);
    Messages()->ShowStatusMessage("");
    EXPECT_EQ(-1, level->m_statusStringId);
}

} // namespace

// The zones' cover points, which the NPCs choose among: made at Init2 from the objects'
// covers, facing along their headings, low or vaultable as the objects' covers say, and kept (the same points, freed) across a second Init2.
TEST(LevelZoneCovers, ObjectCoversBecomeTheZonesCoverPoints)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CGameObject wall(7);
    CGameObject::SCover front;
    front.position = vantry::core::vector3df(10.0f, 20.0f, 0.0f);
    front.heading = 90.0f;
    CGameObject::SCover back;
    back.position = vantry::core::vector3df(-5.0f, 0.0f, 0.0f);
    back.heading = 0.0f;
    back.enabled = false;
    back.low = true;
    back.vault = true;
    wall.m_covers = {front, back};
    CGameObject bare(8);
    wall.SetZone(zone);
    bare.SetZone(zone);
    zone->UpdateAddRemoveLists();  // as the zones' Init1 does before Init2
    zone->Init2();

    std::vector<CCoverPoint*> covers = zone->GetCoverObjects();
    ASSERT_EQ(2u, covers.size());
    EXPECT_EQ(&wall, covers[0]->m_owner);
    EXPECT_EQ(front.position, covers[0]->m_position);
    EXPECT_NEAR(-1.0f, covers[0]->m_direction.X, 1e-6f);
    EXPECT_NEAR(0.0f, covers[0]->m_direction.Y, 1e-6f);
    EXPECT_TRUE(covers[0]->m_enabled);
    EXPECT_FALSE(covers[1]->m_enabled);
    EXPECT_NEAR(1.0f, covers[1]->m_direction.Y, 1e-6f);
    // A low cover (a crate a soldier crouches behind) and one to vault over keep their kinds.
    EXPECT_EQ(0, covers[0]->m_flags);
    EXPECT_EQ(CCoverPoint::FLAG_LOW | CCoverPoint::FLAG_VAULT, covers[1]->m_flags);

    // A reservation is freed by the zone's reset; a second Init2 places the same points again.
    covers[0]->m_reserver = &bare;
    zone->Reset();
    EXPECT_EQ(nullptr, covers[0]->m_reserver);
    covers[1]->m_reserver = &bare;
    zone->Init2();
    EXPECT_EQ(covers, zone->GetCoverObjects());
    EXPECT_EQ(nullptr, covers[1]->m_reserver);
    wall.SetZone(nullptr);
    bare.SetZone(nullptr);
}
