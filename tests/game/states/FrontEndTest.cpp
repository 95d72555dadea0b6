#include "LevelFlowFixture.h"

#include "engine/core/IDevice.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/cMediaPlayer.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CLuaScriptManager.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/GS_InterruptLoading.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/GS_Loadout.h"
#include "game/states/GS_Logo.h"
#include "game/states/GS_Menu.h"
#include "game/states/GS_MusicBoxMenu.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_Splash.h"
#include "game/states/IMenuLoader.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "game/states/vqStateStack.h"
#include "game/weapons/CWeaponManager.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/sampledata/lib/SampleData.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace vantry;
using namespace levelflowtest;

namespace {

// A state that records every call made on it into a shared log.
class CLoggedState : public vqGameState
{
public:
    CLoggedState(std::vector<std::string>& log, const char* name, int kind, int createResult = 1)
        : m_log(log), m_name(name), m_kind(kind), m_createResult(createResult)
    {
    }
    ~CLoggedState() override { m_log.push_back(m_name + ".delete"); }
    bool isKindOf(int kind) const override { return kind == m_kind; }
    int Create() override
    {
        m_log.push_back(m_name + ".Create");
        return m_createResult;
    }
    void Release() override { m_log.push_back(m_name + ".Release"); }
    void Update() override {}
    void Render() override {}
    void Pause() override { m_log.push_back(m_name + ".Pause"); }
    void Resume() override { m_log.push_back(m_name + ".Resume"); }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    int m_kind;
    int m_createResult;
};

struct SStackFixture : ::testing::Test
{
    CLoggedState* Make(const char* name, int kind, int createResult = 1)
    {
        return new CLoggedState(log, name, kind, createResult);
    }
    std::vector<std::string> log;
    vqStateStack stack;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(SStackFixture, PushPausesTheTopAndLinksTheParent)
{
    CLoggedState* a = Make("A", 1);
    EXPECT_TRUE(stack.PushState(a));
    EXPECT_EQ(nullptr, a->m_parent);
    CLoggedState* b = Make("B", 2);
    EXPECT_TRUE(stack.PushState(b));
    EXPECT_EQ(a, b->m_parent);
    EXPECT_EQ(b, stack.CurrentState());
    EXPECT_EQ((Log{"A.Create", "A.Pause", "B.Create"}), log);
    EXPECT_EQ(a, b->GetParent(0));
    EXPECT_EQ(nullptr, b->GetParent(1));
}

TEST_F(SStackFixture, PopResumesTheStateBelowAndPoppingTheLastLeavesItEmpty)
{
    stack.PushState(Make("A", 1));
    stack.PushState(Make("B", 2));
    log.clear();
    stack.PopState();
    EXPECT_EQ((Log{"B.Release", "B.delete", "A.Resume"}), log);
    log.clear();
    stack.PopState();
    EXPECT_EQ((Log{"A.Release", "A.delete"}), log);
    EXPECT_EQ(nullptr, stack.CurrentState());
    log.clear();
    stack.PopState(); // an empty stack: nothing
    EXPECT_TRUE(log.empty());
}

TEST_F(SStackFixture, ChangeReplacesTheTopWithoutTouchingTheStateBelow)
{
    stack.PushState(Make("A", 1));
    stack.PushState(Make("B", 2));
    log.clear();
    CLoggedState* c = Make("C", 3);
    EXPECT_TRUE(stack.ChangeState(c, true));
    EXPECT_EQ((Log{"B.Release", "B.delete", "C.Create"}), log);
    EXPECT_EQ(nullptr, c->m_parent);
    EXPECT_EQ(2, stack.GetStateCount());
}

TEST_F(SStackFixture, PopToStateStopsAtTheKindWithoutResumingIt)
{
    stack.PushState(Make("Game", 2));
    stack.PushState(Make("Menu", 3));
    stack.PushState(Make("Confirm", 14));
    log.clear();
    stack.PopToState(2);
    EXPECT_EQ((Log{"Confirm.Release", "Confirm.delete", "Menu.Release", "Menu.delete"}), log);
    EXPECT_TRUE(stack.CurrentState()->isKindOf(2));
    log.clear();
    stack.PopToState(99); // not on the stack: nothing
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(stack.IsStateActive(2));
    EXPECT_FALSE(stack.IsStateActive(3));
}

TEST_F(SStackFixture, AFailedCreateClearsTheWholeStack)
{
    struct SCase
    {
        bool change;
        const char* what;
    };
    for (const SCase& c : {SCase{false, "push"}, SCase{true, "change"}}) {
        stack.PushState(Make("A", 1));
        stack.PushState(Make("B", 2));
        log.clear();
        CLoggedState* bad = Make("Bad", 3, -1);
        const bool ok = c.change ? stack.ChangeState(bad, true) : stack.PushState(bad);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(nullptr, stack.CurrentState()) << c.what;
        EXPECT_EQ(-1, stack.m_top) << c.what;
    }
    // A null state clears as well.
    stack.PushState(Make("A", 1));
    EXPECT_FALSE(stack.PushState(nullptr));
    EXPECT_EQ(nullptr, stack.CurrentState());
}

TEST_F(SStackFixture, AThirteenthStateIsRefusedAndTheStackStaysWhole)
{
    for (int i = 0; i < vqStateStack::MAX_STATES; ++i)
        ASSERT_TRUE(stack.PushState(Make("S", 100 + i)));
    log.clear();
    EXPECT_FALSE(stack.PushState(Make("Extra", 7)));
    EXPECT_EQ((Log{"Extra.delete"}), log); // not created, not pushed, the top not paused
    EXPECT_EQ(vqStateStack::MAX_STATES, stack.GetStateCount());
    EXPECT_TRUE(stack.CurrentState()->isKindOf(100 + vqStateStack::MAX_STATES - 1));
    // A change at the bound replaces the top and keeps the count.
    EXPECT_TRUE(stack.ChangeState(Make("Top", 9), true));
    EXPECT_EQ(vqStateStack::MAX_STATES, stack.GetStateCount());
    stack.ClearStateStack();
    EXPECT_EQ(0, stack.GetStateCount());
}

namespace {

class CKindState : public vqGameState
{
public:
    explicit CKindState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

// An application over the null video driver.
struct SStatesFixture : ::testing::Test
{
    void SetUp() override
    {
        app = Application::GetInstance();
        app->m_device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16, false,
                                     false, false, nullptr);
        ASSERT_NE(nullptr, app->m_device);
        new GlobalEventManager();
    }
    // Tops the manager up to `count` textures: the device already holds textures of its own
    // (the GUI's built-in font), which a context loss reloads like any other.
    void AddTextures(int count)
    {
        video::CTextureManager* manager = app->m_device->getVideoDriver()->getTextureManager();
        const int present = manager->unloadAllTexture();
        ASSERT_LE(present, count);
        for (int i = present; i < count; ++i)
            manager->addTexture(core::dimension2d<int>(2, 2), ("t" + std::to_string(i)).c_str(),
                                video::EPF_A8R8G8B8, false);
    }
    void TearDown() override { Application::SelfDestroy(); }
    Application* app = nullptr;
};

} // namespace

TEST_F(SStatesFixture, TwelveTexturesReloadInThreeBatchesAfterAContextLoss)
{
    AddTextures(12);
    app->PushState(new CKindState(GSK_MENU));
    ASSERT_TRUE(app->OnGraphicsContextLost(true));
    EXPECT_EQ(12, app->m_texturesToReload);
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_INTERRUPT_LOADING));
    GS_InterruptLoading* reload = static_cast<GS_InterruptLoading*>(app->CurrentState());
    // Frame by frame: {phase after the frame, next batch after the frame}; frame 16 pops.
    const int expected[15][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
                                 {0, 0}, {0, 0}, {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2},
                                 {3, 3}};
    for (int frame = 1; frame <= 15; ++frame) {
        app->Update();
        ASSERT_EQ(reload, app->CurrentState()) << "frame " << frame;
        EXPECT_EQ(expected[frame - 1][0], reload->m_phase) << "frame " << frame;
        EXPECT_EQ(expected[frame - 1][1], reload->m_batch) << "frame " << frame;
    }
    EXPECT_EQ(17, reload->ProgressSegments());
    EXPECT_TRUE(app->m_interrupted);
    app->Update(); // frame 16: buffers rebuilt, the reload pops
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_MENU));
    EXPECT_FALSE(app->m_interrupted);
}

TEST_F(SStatesFixture, ASecondLossDuringTheReloadStartsAgainAndKeepsTheSplash)
{
    AddTextures(7);
    app->PushState(new CKindState(GSK_SPLASH));
    ASSERT_TRUE(app->OnGraphicsContextLost(false));
    GS_InterruptLoading* first = static_cast<GS_InterruptLoading*>(app->CurrentState());
    EXPECT_TRUE(first->m_keepSplash);
    for (int frame = 0; frame < 13; ++frame)
        app->Update();
    EXPECT_EQ(1, first->m_batch);
    ASSERT_TRUE(app->OnGraphicsContextLost(false));
    GS_InterruptLoading* second = static_cast<GS_InterruptLoading*>(app->CurrentState());
    EXPECT_EQ(0, second->m_batch);
    EXPECT_TRUE(second->m_keepSplash);
    EXPECT_EQ(2, app->GetStateCount()) << "the first reload was popped, not stacked";
    // A fresh device already holds the GUI's built-in font texture, so even with no texture of
    // the game's a loss has something to reload and pushes the reload state.
    Application::SelfDestroy();
    SetUp();
    app->PushState(new CKindState(GSK_MENU));
    EXPECT_TRUE(app->OnGraphicsContextLost(true));
    EXPECT_GE(app->m_texturesToReload, 1);
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INTERRUPT_LOADING));
}

TEST_F(SStatesFixture, LogoLeavesInItsThirdFrameOnceTheCountdownPasses)
{
    struct SCase
    {
        int step;
        int framesToLeave;
    };
    for (const SCase& c : {SCase{11, 3}, SCase{10, 4}, SCase{4, 5}}) {
        app->ClearStateStack();
        GS_Logo* logo = new GS_Logo();
        ASSERT_TRUE(app->PushState(logo));
        int frames = 0;
        while (app->CurrentState() && app->CurrentState()->isKindOf(GSK_LOGO) && frames < 10) {
            app->m_frameStep = c.step;
            app->CurrentState()->Update();
            ++frames;
        }
        EXPECT_EQ(c.framesToLeave, frames) << "step " << c.step;
        EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INTRO)) << "step " << c.step;
    }
}

TEST_F(SStatesFixture, SplashLeavesOnAReleaseOnly)
{
    struct SCase
    {
        const char* what;
        bool touch;
        int key;
        bool pressed;
        bool dismisses;
    };
    const SCase cases[] = {{"touch down", true, 0, true, false},
                           {"touch up", true, 0, false, true},
                           {"key 3 held", false, 3, true, false},
                           {"key 3 released", false, 3, false, true},
                           {"key 10 released", false, 10, false, false},
                           {"key 11 released", false, 11, false, true},
                           {"key 12 released", false, 12, false, false}};
    for (const SCase& c : cases) {
        app->ClearStateStack();
        app->PushState(new CKindState(GSK_MENU));
        app->PushState(new GS_Splash());
        GlobalEventManager::Singleton->UpdateEvents(0); // the attachments take effect
        if (c.touch)
            GlobalEventManager::Singleton->raiseAsync(EvTouchScreenPress(5, 5, 0, c.pressed, false));
        else
            GlobalEventManager::Singleton->raiseAsync(EvGamePad(c.key, c.pressed, false));
        app->m_frameStep = 16;
        app->CurrentState()->Update();
        EXPECT_EQ(c.dismisses, app->CurrentState()->isKindOf(GSK_MENU)) << c.what;
    }
    GS_Splash splash;
    const int shown[][2] = {{0, 1}, {499, 1}, {500, 0}, {999, 0}, {1000, 1}};
    for (const auto& s : shown) {
        splash.m_timer = s[0];
        EXPECT_EQ(s[1] != 0, splash.IsPromptVisible()) << s[0];
    }
}

TEST_F(SStatesFixture, MenuDataMustBeVersion3WithItsMagic)
{
    char templ[] = "/tmp/ovmenu-XXXXXX";
    const std::string folder = mkdtemp(templ);
    struct SCase
    {
        std::string bytes;
        bool accepted;
    };
    const SCase cases[] = {{std::string("VK\0\3rest", 8), true},
                           {std::string("VK\0\2", 4), false},
                           {std::string("KV\0\3", 4), false},
                           {std::string("V", 1), false},
                           {std::string(), false}};
    for (const SCase& c : cases) {
        const std::string path = folder + "/menus.lvc";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
        CMemoryStream* stream = GS_LoadMenu::LoadData(path.c_str());
        EXPECT_EQ(c.accepted, stream != nullptr) << c.bytes.size();
        delete stream;
    }
    EXPECT_EQ(nullptr, GS_LoadMenu::LoadData((folder + "/missing.lvc").c_str()));
    std::remove((folder + "/menus.lvc").c_str());
    rmdir(folder.c_str());
}

// The intro's start-up step reads the level catalogue, the player's skin records and the
// multiplayer tables out of the game-objects library, each from its template and record type,
// and keeps copies after the temporary object manager is gone. Tables whose template holds a
// record of another type stay empty.
TEST_F(SStatesFixture, GoInitCopiesTheCataloguesAndTablesOutOfTheLibrary)
{
    using golfile::MakeRecord;
    auto levels = std::static_pointer_cast<CComponentGameLevels>(MakeRecord(67));
    levels->m_firstLevel = 0;
    levels->m_levels.resize(2);
    levels->m_levels[0].m_name = "level1";
    levels->m_levels[0].m_fileName = "level1";
    levels->m_levels[0].m_nextLevel = "level2";
    levels->m_levels[1].m_name = "level2";
    levels->m_levels[1].m_fileName = "level2";
    levels->m_levels[0].m_enabled = levels->m_levels[1].m_enabled = true;
    auto xp = std::static_pointer_cast<CComponentMPXPGain>(MakeRecord(93));
    xp->m_xp[0] = 50;
    auto perks = std::static_pointer_cast<CComponentMPPerks>(MakeRecord(44));
    perks->m_perkValues[18] = 2.5f;
    auto skins = std::static_pointer_cast<CComponentSkin_Config>(MakeRecord(35));
    skins->m_textureParameter = "DiffuseMap";
    // The item table: a flash grenade (its weapon record names normal power 5), an item
    // without a weapon record, and one whose weapon names none.
    auto items = std::static_pointer_cast<CComponentMPUnlockTableItems>(MakeRecord(100));
    items->m_entries.resize(3);
    items->m_entries[0].m_id = 2507;
    items->m_entries[1].m_id = 2508;
    items->m_entries[2].m_id = 2509;
    auto flash = std::static_pointer_cast<CComponentWeapon>(MakeRecord(58));
    flash->m_weaponKind = 5;
    std::vector<golfile::STemplate> templates(8);
    templates[0].id = 1040;
    templates[0].components = {{67, true, levels}};
    templates[1].id = 1002;
    templates[1].components = {{1, true, MakeRecord(1)}, {8, true, MakeRecord(8)}, {35, true, skins}};
    templates[2].id = 2538;
    templates[2].components = {{93, true, xp}};
    templates[3].id = 1003;
    templates[3].components = {{44, true, perks}};
    templates[4].id = 2578; // a weapon table's template holding a record of another type
    templates[4].components = {{100, true, MakeRecord(100)}};
    templates[5].id = 2580;
    templates[5].components = {{100, true, items}};
    templates[6].id = 2507;
    templates[6].components = {{58, true, flash}};
    templates[7].id = 2509;
    templates[7].components = {{58, true, MakeRecord(58)}};
    const std::vector<unsigned char> library = golfile::WriteLibrary(templates);
    FILE* f = std::fopen("gol.bin", "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(library.size(), std::fwrite(library.data(), 1, library.size(), f));
    std::fclose(f);

    app->PostInit();
    new MpManager();
    app->GoInit();
    std::remove("gol.bin");

    ASSERT_NE(nullptr, CLevelsManager::Singleton);
    ASSERT_EQ(2u, CLevelsManager::Singleton->m_levels.size());
    EXPECT_EQ("level2.lvc", CLevelsManager::Singleton->m_levels[1].fileName);
    EXPECT_TRUE(CLevelsManager::Singleton->m_mpLevels.empty());
    ASSERT_NE(nullptr, CLevelsManager::Singleton->GetSkins());
    EXPECT_EQ("DiffuseMap", CLevelsManager::Singleton->GetSkins()->m_textureParameter);
    EXPECT_NE(nullptr, CLevelsManager::Singleton->GetSkinMesh());
    EXPECT_NE(nullptr, CLevelsManager::Singleton->GetSkinAnimation());
    MpManager* mp = MpManager::Singleton;
    ASSERT_NE(nullptr, mp);
    ASSERT_NE(nullptr, mp->GetXPData());
    EXPECT_EQ(50, mp->GetXPData()->m_xp[0]);
    ASSERT_NE(nullptr, mp->GetPerksData());
    EXPECT_EQ(2.5f, mp->GetPerksData()->m_perkValues[18]);
    EXPECT_EQ(nullptr, mp->GetWeaponUnlocks(0)); // template 2578 holds no type-99 record
    ASSERT_NE(nullptr, mp->GetItemUnlocks());
    EXPECT_EQ(3u, mp->GetItemUnlocks()->m_entries.size());
    // Each item brings the normal power its weapon record names into a match.
    struct SItemCase { int id, power; };
    static const SItemCase Items[] = {{2507, 5}, {2508, 0}, {2509, 0}, {2506, 0}};
    for (const SItemCase& c : Items)
        EXPECT_EQ(c.power, mp->GetItemPowerType(c.id)) << c.id;
    EXPECT_EQ(nullptr, mp->GetLevelXPData());
}

// Each multiplayer table comes from its own template: the four weapon tables, the perks and
// the items (told apart by their slot levels), the level XP and the rank tables.
TEST_F(SStatesFixture, GoInitTakesEachMultiplayerTableFromItsOwnTemplate)
{
    using golfile::MakeRecord;
    struct STable { int templateId, type, mark; };
    static const STable Tables[] = {{2578, 99, 10}, {2583, 99, 11}, {2581, 99, 12}, {2582, 99, 13},
                                    {2579, 101, 14}, {2580, 100, 15}, {2584, 102, 16}, {2585, 103, 17}};
    std::vector<golfile::STemplate> templates;
    for (const STable& t : Tables) {
        std::shared_ptr<IComponentBase> record = MakeRecord(t.type);
        if (t.type == 99)
            std::static_pointer_cast<CComponentMPUnlockTableWeapons>(record)->m_slotLevel = t.mark;
        else if (t.type == 101)
            std::static_pointer_cast<CComponentMPUnlockTablePerks>(record)->m_slotLevel = t.mark;
        else if (t.type == 100)
            std::static_pointer_cast<CComponentMPUnlockTableItems>(record)->m_slotLevel = t.mark;
        else if (t.type == 102)
            std::static_pointer_cast<CComponentMPLevelXPTable>(record)->m_levelXp = {t.mark};
        else
            std::static_pointer_cast<CComponentMPRankLevel>(record)->m_ranks.resize(std::size_t(t.mark));
        golfile::STemplate templ;
        templ.id = t.templateId;
        templ.components = {{t.type, true, record}};
        templates.push_back(templ);
    }
    const std::vector<unsigned char> library = golfile::WriteLibrary(templates);
    FILE* f = std::fopen("gol.bin", "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(library.size(), std::fwrite(library.data(), 1, library.size(), f));
    std::fclose(f);

    app->PostInit();
    new MpManager();
    app->GoInit();
    std::remove("gol.bin");

    const MpManager* mp = MpManager::Singleton;
    ASSERT_NE(nullptr, mp);
    for (int kind = 0; kind < 4; ++kind) {
        ASSERT_NE(nullptr, mp->GetWeaponUnlocks(kind)) << kind;
        EXPECT_EQ(10 + kind, mp->GetWeaponUnlocks(kind)->m_slotLevel) << "weapon table " << kind;
    }
    ASSERT_NE(nullptr, mp->GetPerkUnlocks());
    EXPECT_EQ(14, mp->GetPerkUnlocks()->m_slotLevel);
    ASSERT_NE(nullptr, mp->GetItemUnlocks());
    EXPECT_EQ(15, mp->GetItemUnlocks()->m_slotLevel);
    ASSERT_NE(nullptr, mp->GetLevelXPData());
    EXPECT_EQ(std::vector<int32_t>{16}, mp->GetLevelXPData()->m_levelXp);
    ASSERT_NE(nullptr, mp->GetRankLevelData());
    EXPECT_EQ(17u, mp->GetRankLevelData()->m_ranks.size());
}

// The sample set's library gives the loadout a table for each of its six slots. At the first
// rank every entry its sweeps step through is open, the primary, heavy, perk and item slots are
// open and the secondary and sidearm slots locked until their rank; every weapon an entry names
// is one the match's weapon table carries (else choosing it would leave the player unarmed), and
// every perk an entry names is a perk.
TEST_F(SStatesFixture, TheSampleLibraryOpensTheLoadoutsEntriesAtTheFirstRank)
{
    const std::vector<golfile::STemplate> templates = sampledata::SampleObjectTemplates();
    const CComponentWeaponManager* matchArms = nullptr;
    for (const golfile::STemplate& t : templates)
        if (t.id == CWeaponManager::RECORD_OBJECT_MP)
            for (const auto& c : t.components)
                if (c.type == 57)
                    matchArms = dynamic_cast<const CComponentWeaponManager*>(c.record.get());
    ASSERT_NE(nullptr, matchArms);
    const std::vector<unsigned char> library = golfile::WriteLibrary(templates);
    FILE* f = std::fopen("gol.bin", "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(library.size(), std::fwrite(library.data(), 1, library.size(), f));
    std::fclose(f);

    app->PostInit();
    new MpManager();
    app->GoInit();
    std::remove("gol.bin");

    const MpManager* mp = MpManager::Singleton;
    ASSERT_NE(nullptr, mp);
    ASSERT_EQ(0, mp->m_rankLevel) << "a fresh profile";
    struct SSlot { int entries; bool open; };
    static const SSlot Slots[6] = {{sampledata::SampleLoadoutEntries, true}, {sampledata::SampleLoadoutEntries, false},
                                   {sampledata::SampleLoadoutEntries, true}, {sampledata::SampleLoadoutEntries, false},
                                   {sampledata::SampleLoadoutEntries, true}, {2, true}};
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(Slots[slot].open, mp->IsSlotUnlock(slot, 0)) << "slot " << slot;
        if (!Slots[slot].open) {
            ASSERT_NE(nullptr, mp->GetWeaponUnlocks(slot)) << "slot " << slot;
            EXPECT_GT(mp->GetWeaponUnlocks(slot)->m_slotLevel, 0) << "slot " << slot << ": its rank is shown";
        }
        for (int n = 0; n < Slots[slot].entries; ++n) {
            EXPECT_TRUE(mp->IsSelectionUnlock(slot, n)) << "slot " << slot << " entry " << n;
            const int id = GS_Loadout::RowId(*mp, slot, n);
            if (slot < 4) {
                bool carried = false;
                for (const CContainerWeaponEntry& w : matchArms->m_weapons)
                    carried = carried || w.m_weaponId == id;
                EXPECT_TRUE(carried) << "slot " << slot << " entry " << n << " names weapon " << id;
            } else if (slot == 4) {
                EXPECT_TRUE(MPPerksComponent::IsPerkValid(id)) << "entry " << n << " names perk " << id;
            } else {
                EXPECT_NE(-1, id) << "item " << n;
            }
        }
    }
    EXPECT_FALSE(mp->IsSelectionUnlock(5, 2)) << "the items' sweep has two entries";
}

// Without the library the catalogues and tables stay empty and nothing fails.
TEST_F(SStatesFixture, GoInitWithoutALibraryLeavesEverythingEmpty)
{
    std::remove("gol.bin");
    app->PostInit();
    new MpManager();
    app->GoInit();
    ASSERT_NE(nullptr, CLevelsManager::Singleton);
    EXPECT_TRUE(CLevelsManager::Singleton->m_levels.empty());
    EXPECT_EQ(nullptr, CLevelsManager::Singleton->GetSkins());
    EXPECT_EQ(nullptr, MpManager::Singleton->GetXPData());
}

// The main menu's walk over the events menu scripts send: flags go on, state changes end the
// walk and drop later events, names must match whole; states of later parts come through the
// registry, and a missing one leaves the main menu on top; the online screens' lobby check.
namespace {

const int KIND_SKINS = 1001;
const int KIND_LOADOUT = 1002;
const int KIND_LOST = 1003;

struct MainMenuFixture : ::testing::Test
{
    void SetUp() override
    {
        app = Application::GetInstance();
        new GlobalEventManager();
        new CLevelsManager();
        CLevelsManager::SLevelInfo level;
        level.fileName = "level_one.lvc";
        CLevelsManager::Singleton->m_levels.push_back(level);
        GS_Menu::RegisterState(GS_Menu::STATE_SELECT_SKIN, [] { return new CKindState(KIND_SKINS); });
        GS_Menu::RegisterState(GS_Menu::STATE_LOADOUT, [] { return new CKindState(KIND_LOADOUT); });
        GS_Menu::RegisterLoadingState([this](const std::string& file, int section) {
            loadedFile = file;
            loadedSection = section;
            return new CKindState(GSK_LOADING);
        });
        menu = new GS_Menu();
        ASSERT_TRUE(app->PushState(menu));
    }
    void TearDown() override
    {
        GS_Menu::ClearRegistry();
        delete CLevelsManager::Singleton;
        Application::SelfDestroy();
    }
    void Send(std::initializer_list<const char*> events)
    {
        for (const char* e : events)
            app->CurrentState()->OnEvent(vqGameState::EngineString(e));
        app->CurrentState()->Update();
    }
    Application* app = nullptr;
    GS_Menu* menu = nullptr;
    std::string loadedFile;
    int loadedSection = -1;
};

TEST_F(MainMenuFixture, IsTheMenuKind)
{
    EXPECT_TRUE(menu->isKindOf(GSK_MENU));
    EXPECT_FALSE(menu->isKindOf(GSK_LOADING));
}

TEST_F(MainMenuFixture, AStateChangeDropsTheEventsAfterIt)
{
    Send({"SelectSkin", "ChangeState: Loadout"});
    EXPECT_EQ(app->GetStateCount(), 2);
    EXPECT_TRUE(app->CurrentState()->isKindOf(KIND_SKINS));
    app->PopState();
    EXPECT_TRUE(menu->m_events.empty());
    Send({"NewGame ", "unknown"});
    EXPECT_EQ(app->GetStateCount(), 1) << "names match whole";
}

TEST_F(MainMenuFixture, NoSaveThenNewGameStartsTheMissionWithSavesInMemory)
{
    app->m_noSaveToDisk = false;
    Send({"NoSave", "NewGame", "SelectSkin"});
    EXPECT_TRUE(app->m_noSaveToDisk);
    ASSERT_EQ(app->GetStateCount(), 1);
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING)) << "the main menu is gone";
    EXPECT_EQ(loadedFile, "level_one.lvc");
    EXPECT_EQ(loadedSection, 1);
}

TEST_F(MainMenuFixture, StartingAMissionGivesTheNextLevelTheMenusDifficulty)
{
    struct SDifficultyCase
    {
        const char* event;
        int before, chosen;
    };
    static const SDifficultyCase Cases[] = {
        {"NewGame", 0, 2}, {"NewGame", 3, 0}, {"ContinueGame", 1, 3}};
    for (const SDifficultyCase& c : Cases) {
        while (app->GetStateCount() > 0)
            app->PopState();
        menu = new GS_Menu();
        ASSERT_TRUE(app->PushState(menu));
        std::unique_ptr<CMenuManager> menus(new CMenuManager());
        menus->SetDifficulty(c.chosen);
        CLevel::m_levelDifficulty = c.before;
        Send({c.event});
        EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING)) << c.event;
        EXPECT_EQ(c.chosen, CLevel::m_levelDifficulty) << c.event << " " << c.chosen;
    }
    CLevel::m_levelDifficulty = 0;
}

// Starting a mission drops the menu fonts (the loading screen loads what it draws), and only a
// new game clears the upgrade points of the last level.
TEST_F(MainMenuFixture, StartingAMissionDropsTheFontsAndANewGameTheLevelsPoints)
{
    for (const char* event : {"NewGame", "ContinueGame", "StartLevel"}) {
        while (app->GetStateCount() > 0)
            app->PopState();
        menu = new GS_Menu();
        ASSERT_TRUE(app->PushState(menu));
        menutest::CMemoryResources resources;
        CSpriteManager sprites(&resources);
        ASSERT_EQ(1, menutest::LoadTestFont(sprites, resources, "menu_font_medium.bsprite"));
        CUpgradesManager upgrades;
        upgrades.m_levelPoints = 80;
        Send({event});
        EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING)) << event;
        EXPECT_FALSE(sprites.ExistsFont("menu_font_medium.bsprite")) << event;
        EXPECT_EQ(std::string(event) == "NewGame" ? 0 : 80, upgrades.GetLevelUpgradePoints()) << event;
    }
}

// A menu script that chooses a level and calls Menu_StartLevel starts that mission at the
// main menu's next update, as the "StartLevel" event does.
TEST_F(MainMenuFixture, AMenuScriptsStartLevelStartsTheChosenMission)
{
    CLevelsManager::SLevelInfo second;
    second.fileName = "level_two.lvc";
    CLevelsManager::Singleton->m_levels.push_back(second);
    std::unique_ptr<CMenuManager> menus(new CMenuManager());
    CLuaScriptManager scripts;
    const std::string chunk = "Menu_SetLevel(1) Menu_StartLevel()";
    ASSERT_EQ(0, scripts.LoadFromString(chunk.c_str()));
    ASSERT_EQ(app->CurrentState(), menu) << "nothing starts before the menu's update";
    Send({});
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING));
    EXPECT_EQ("level_two.lvc", loadedFile);
    EXPECT_EQ(1, loadedSection);
    EXPECT_FALSE(menus->m_startLevel) << "the request is taken once";
}

TEST_F(MainMenuFixture, MissingStatesLeaveTheMainMenuOnTop)
{
    vantry::test::CCapturingLogger logged;
    Send({"ChangeState: Login", "SelectSkin"});
    Send({"ChangeState: Login"});
    const std::string out = logged.text();
    EXPECT_EQ(app->CurrentState(), menu);
    EXPECT_EQ(out.find("GS_OnlineLogin"), out.rfind("GS_OnlineLogin")) << "said once";
    EXPECT_NE(out.find("GS_OnlineLogin"), std::string::npos);
    Send({"StartMPLevelServer"});
    EXPECT_EQ(app->CurrentState(), menu) << "hosting is not built: nothing starts";
}

TEST_F(MainMenuFixture, WebEventsOpenConfiguredAddresses)
{
    Send({"Twitter"});
    EXPECT_EQ(menu->m_lastWebAddress.rfind("https://", 0), 0u);
    EXPECT_NE(menu->m_lastWebAddress.find("/redir/?"), std::string::npos);
    EXPECT_NE(menu->m_lastWebAddress.find("t=twitter"), std::string::npos);
    Send({"StartQPX"});
    EXPECT_NE(menu->m_lastWebAddress.find("lg=EN&emb=1"), std::string::npos);
    EXPECT_EQ(app->CurrentState(), menu);
}

TEST(LobbyConnection, ReasonsByWifiAndLobbyError)
{
    struct SCase
    {
        bool wlan;
        int error;
        int reason;
    };
    const SCase cases[] = {{false, -1, 0}, {false, 16464, 0}, {true, 16464, 5}, {true, 41, 0},
                           {true, 40, 0},  {true, 50, 0},     {true, -2, 0},    {true, -1, -1},
                           {true, 0, -1},  {true, 42, -1}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.reason, GS_NewBaseMenu::LobbyConnectionLostReason(c.wlan, c.error))
            << c.wlan << " " << c.error;
}

TEST_F(MainMenuFixture, ALostLobbyReplacesTheScreenAndClearsTheOnlineMarks)
{
    // The application's managers when it made them, else ours.
    std::unique_ptr<QorvexManager> ownOnline(QorvexManager::Singleton ? nullptr : new QorvexManager());
    std::unique_ptr<MpManager> ownMp(MpManager::Singleton ? nullptr : new MpManager());
    QorvexManager& online = *QorvexManager::Singleton;
    MpManager& mp = *MpManager::Singleton;
    mp.m_returnMarks[MpManager::RETURN_ONLINE_GAME] = true;
    mp.m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = true;
    EXPECT_FALSE(menu->UpdateLobbyConnectionStatus()) << "no lobby session: nothing lost";

    online.SetLobbySkin(std::unique_ptr<CLobbySkin>(new CLobbySkin()));
    online.GetLobbySkin()->m_errorCode = 16464;
    vantry::test::CCapturingLogger logged;
    EXPECT_FALSE(menu->UpdateLobbyConnectionStatus()) << "no lost-connection screen registered";
    EXPECT_NE(logged.text().find("GS_ConnectionLostMM"), std::string::npos);
    EXPECT_EQ(app->CurrentState(), menu);
    EXPECT_TRUE(mp.m_returnMarks[MpManager::RETURN_ONLINE_GAME]) << "nothing changed";

    int shownReason = -1;
    GS_NewBaseMenu::RegisterConnectionLostState([&](int reason) {
        shownReason = reason;
        return new CKindState(KIND_LOST);
    });
    EXPECT_TRUE(menu->UpdateLobbyConnectionStatus());
    menu = nullptr; // deleted by the change
    EXPECT_EQ(5, shownReason);
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_TRUE(app->CurrentState()->isKindOf(KIND_LOST));
    EXPECT_FALSE(mp.m_returnMarks[MpManager::RETURN_ONLINE_GAME]);
    EXPECT_FALSE(mp.m_returnMarks[MpManager::RETURN_ONLINE_ROOM]);
    online.SetLobbySkin(nullptr);
}

} // namespace

// The music box: the list's scrolling frame by frame (speed from the drag, held to 40 pixels,
// coasting at 19/20 a frame, easing back past either end, no scrolling with five entries or
// fewer), the tap test's rows where the list draws them, and a run over a media player: a
// release while the list coasts selects nothing, a playlist opens with the old list sliding out, a song plays
// and pauses, back returns from the playlist and then leaves, the tabs and key 12.
namespace {

struct SScrollStep
{
    int dy;
    bool dragging;
    int offset, target, velocity; // after the step
};

struct SScrollRun
{
    const char* name;
    int entryCount;
    int offset, target, velocity; // before the first step
    std::vector<SScrollStep> steps;
};

} // namespace

TEST(MusicBoxScroll, FrameByFrame)
{
    const SScrollRun runs[] = {
        {"a drag, the speed held to 40, then coasting at 19/20",
         20, 0, 0, 0,
         {{-30, true, -30, -30, -30}, {-50, true, -70, -70, -40}, {0, false, -108, -108, -38}, {0, false, -144, -144, -36}}},
        {"three entries: pulled up, the list eases back to the top",
         3, 0, 0, 0,
         {{-12, true, -12, 0, 0}, {0, false, -8, 0, 0}, {0, false, -5, 0, 0}, {0, false, -3, 0, 0},
          {0, false, -2, 0, 0}, {0, false, -1, 0, 0}, {0, false, 0, 0, 0}}},
        {"pulled down past the top: held while the finger stays, then eased back",
         20, 0, 0, 0,
         {{20, true, 20, 0, 0}, {0, true, 20, 0, 0}, {0, false, 14, 0, 0}, {0, false, 9, 0, 0}}},
        {"past the last page: held under the finger, then eased onto it",
         8, -100, -100, 0,
         {{-30, true, -130, -111, 0}, {0, true, -130, -111, 0}, {0, false, -124, -111, 0}, {0, false, -120, -111, 0},
          {0, false, -117, -111, 0}, {0, false, -115, -111, 0}, {0, false, -113, -111, 0}, {0, false, -112, -111, 0},
          {0, false, -111, -111, 0}, {0, false, -111, -111, 0}}},
    };
    for (const SScrollRun& run : runs) {
        int offset = run.offset, target = run.target, velocity = run.velocity;
        for (std::size_t i = 0; i < run.steps.size(); ++i) {
            const SScrollStep& s = run.steps[i];
            GS_MusicBoxMenu::StepScroll(s.dy, s.dragging, run.entryCount, offset, target, velocity);
            EXPECT_EQ(s.offset, offset) << run.name << ", step " << i;
            EXPECT_EQ(s.target, target) << run.name << ", step " << i;
            EXPECT_EQ(s.velocity, velocity) << run.name << ", step " << i;
        }
    }
}

TEST(MusicBoxScroll, CoastingStopsAndTheLowestOffsetShowsTheLastFullPage)
{
    int offset = 0, target = 0, velocity = 0;
    GS_MusicBoxMenu::StepScroll(-40, false, 200, offset, target, velocity);
    int frames = 0;
    while (velocity != 0 && frames < 1000) {
        GS_MusicBoxMenu::StepScroll(0, false, 200, offset, target, velocity);
        ++frames;
    }
    EXPECT_EQ(0, velocity);
    EXPECT_LT(frames, 100);
    EXPECT_EQ(offset, target) << "the list rests where it coasted to";
    EXPECT_EQ(0, GS_MusicBoxMenu::LowestOffset(5));
    EXPECT_EQ(-37, GS_MusicBoxMenu::LowestOffset(6));
    EXPECT_EQ(-37 * 25, GS_MusicBoxMenu::LowestOffset(30));
}

TEST(MusicBoxScroll, TheTapTestFindsTheRowUnderTheRelease)
{
    struct SCase
    {
        int x, y, offset, count, entry;
    };
    // The list drawn on 1024 x 600: panel at (153, 228), list area from (296, 290) to (727, 563),
    // entry i drawn from 290 + offset + 37 i.
    const vantry::core::rect<short> list(296, 290, 727, 563);
    static const SCase cases[] = {
        {300, 290, 0, 30, 0},    {300, 289, 0, 30, -1},  {300, 326, 0, 30, 0},    {300, 327, 0, 30, 1},
        {300, 400, 0, 30, 2},    {295, 300, 0, 30, -1},  {296, 300, 0, 30, 0},    {726, 300, 0, 30, 0},
        {727, 300, 0, 30, -1},   {600, 300, -74, 30, 2}, {300, 370, 0, 2, -1},    {300, 562, -370, 30, 17},
        {300, 563, -370, 30, -1}, {300, 300, 20, 30, -1}, {300, 330, 20, 30, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.entry, GS_MusicBoxMenu::HitEntry(c.x, c.y, list, c.offset, 0, c.count))
            << c.x << "," << c.y << " scrolled " << c.offset;
    EXPECT_EQ(12, GS_MusicBoxMenu::HitEntry(300, 300, list, 0, 12, 18)) << "counted from the first entry";
}

namespace {

struct SMusicBoxFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        ClockStepUs() = 33000;
        GS_InGameMenu::ResetStatics();
        // The application deletes the player when it goes (SelfDestroy).
        player = new cMediaPlayer();
        player->SetMainQueryType(4); // the playlists
        box = new GS_MusicBoxMenu(false);
        app->PushState(box);
        Frame();
    }
    void TearDown() override
    {
        SLevelFlowFixture::TearDown();
        GS_InGameMenu::ResetStatics();
    }
    void Release(int x, int y)
    {
        GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(short(x), short(y), 0, false, false));
        Frame();
    }
    static void Tap(CButton* c)
    {
        const vantry::core::position2d<short> centre(
            short((c->m_rect.UpperLeftCorner.X + c->m_rect.LowerRightCorner.X) / 2),
            short((c->m_rect.UpperLeftCorner.Y + c->m_rect.LowerRightCorner.Y) / 2));
        c->touchBegan(centre, 0);
        c->touchEnded(centre, 0);
    }
    bool BoxOnTop() const { return app->CurrentState() && app->CurrentState()->isKindOf(22); }
    // The middle of entry i's row as the list draws it on 1024 x 600 (unscrolled: from y 290,
    // 37 pixels a row, x from 296 to 727).
    static int RowY(int i) { return 290 + 37 * i + 18; }

    cMediaPlayer* player = nullptr;
    GS_MusicBoxMenu* box = nullptr;
};

} // namespace

TEST_F(SMusicBoxFixture, APlaylistOpensSlidingAndItsSongPlaysAndPauses)
{
    ASSERT_TRUE(BoxOnTop());
    EXPECT_EQ(30, box->m_entryCount);
    EXPECT_EQ(-1, box->m_openGroup);
    // A release while the list coasts selects nothing.
    box->m_scrollVelocity = 6;
    Release(500, RowY(0));
    EXPECT_EQ(-1, box->m_openGroup);
    box->m_scrollVelocity = 0;
    box->m_scrollOffset = box->m_scrollTarget = 0;
    Release(700, RowY(2));
    EXPECT_EQ(2, box->m_openGroup) << "the playlist drawn under the finger opens";
    EXPECT_EQ(-1, box->m_selectedEntry);
    // The old list slides out to the left: a tenth of the way each frame, then it rests.
    EXPECT_NEAR((1024.0f / 6.0f - 1024.0f) * 0.1f, box->m_slideX, 0.01f);
    for (int i = 0; i < 200 && box->m_slideTarget != 0.0f; ++i)
        Frame();
    EXPECT_EQ(0.0f, box->m_slideTarget);
    EXPECT_EQ(0.0f, box->m_slideX);
    EXPECT_EQ(0, box->m_scrollOffset) << "the songs show from the top";

    // A song of the playlist plays.
    Release(320, RowY(3));
    EXPECT_EQ(3, box->m_selectedEntry);
    EXPECT_EQ(3, player->GetNowPlayingItem());
    EXPECT_EQ(1, player->GetPlayState());
    EXPECT_EQ(1, box->m_shownPlayState);
    EXPECT_EQ(111, box->m_playButton->m_frame) << "the pause picture";
    Frame();
    Tap(box->m_playButton);
    Frame();
    Frame();
    EXPECT_EQ(2, player->GetPlayState());
    EXPECT_EQ(2, box->m_shownPlayState);
    EXPECT_EQ(109, box->m_playButton->m_frame);

    // Back: the list of playlists, then the box leaves; the music goes on.
    Tap(box->m_backButton);
    Frame();
    Frame();
    ASSERT_TRUE(BoxOnTop());
    EXPECT_EQ(-1, box->m_openGroup);
    Tap(box->m_backButton);
    Frame();
    Frame();
    EXPECT_FALSE(BoxOnTop());
    EXPECT_EQ(2, player->GetPlayState());
}

TEST_F(SMusicBoxFixture, TabsSwitchTheListAndKey12GoesBack)
{
    EXPECT_EQ(116, box->m_playlistsButton->m_frame) << "the current list's tab shows pressed";
    Tap(box->m_artistsButton);
    Frame();
    Frame();
    EXPECT_EQ(2, player->GetMainQueryType());
    EXPECT_EQ(103, box->m_artistsButton->m_frame);
    EXPECT_EQ(115, box->m_playlistsButton->m_frame);
    // A song from the list of all songs plays without opening anything.
    Tap(box->m_songsButton);
    Frame();
    Frame();
    EXPECT_EQ(3, player->GetMainQueryType());
    Release(300, RowY(0));
    EXPECT_EQ(-1, box->m_openGroup);
    EXPECT_EQ(0, box->m_selectedEntry);
    EXPECT_EQ(1, player->GetPlayState());
    GS_InGameMenu::s_IGMCurrentMenuid = 3;
    GlobalEventManager::Singleton->raiseSync(EvGamePad(12, true, false));
    Frame();
    GlobalEventManager::Singleton->raiseSync(EvGamePad(12, false, false));
    Frame();
    Frame();
    EXPECT_FALSE(BoxOnTop());
    EXPECT_EQ(-2, GS_InGameMenu::s_IGMCurrentMenuid);
}

// The menu loader's last step: after the campaign's last level (end screens asked) the loader
// opens its closing screens over the new main menu, once; with the splash asked too only the
// splash follows; with neither, the multiplayer screens are reopened as before. Going online
// from the menus reloads them through the loader and opens the online login over them.
namespace {

class CEndScreensLoader : public IMenuLoader
{
public:
    void LoadInit() override {}
    bool Load(CMemoryStream* data) override { return data != nullptr; }
    void OnEnter() override {}
    vqGameState* CreateMainMenu() override { return new CCoverState(GSK_MENU); }
    void OpenEndScreens() override
    {
        // The main menu stands when the screens open.
        const vqGameState* top = Application::GetInstance()->CurrentState();
        opened.push_back(top && top->isKindOf(GSK_MENU));
    }
    std::vector<bool> opened;
};

struct SEndScreensFixture : SLevelFlowFixture
{
    void SetUp() override
    {
        SLevelFlowFixture::SetUp();
        const unsigned char header[] = {0x56, 0x4B, 0x00, 0x03};
        Write("menus.lvc", header, sizeof(header));
        GS_LoadMenu::SetMenuLoader(&loader);
        ClockStepUs() = 33000;
    }
    void TearDown() override
    {
        GS_LoadMenu::SetMenuLoader(nullptr);
        SLevelFlowFixture::TearDown();
    }
    // Frames until the loading state is gone; the kinds on top afterwards, bottom first.
    std::vector<int> Run(bool withSplash, bool withEndScreens)
    {
        app->PushState(new GS_LoadMenu(withSplash, withEndScreens));
        for (int i = 0; i < 40 && app->IsStateActive(GSK_LOAD_MENU); ++i)
            Frame();
        std::vector<int> kinds;
        for (int i = 0; i < app->GetStateCount(); ++i)
            for (int kind : {GSK_MENU, GSK_SPLASH, GSK_LOAD_MENU})
                if (app->GetState(i)->isKindOf(kind))
                    kinds.push_back(kind);
        return kinds;
    }
    CEndScreensLoader loader;
};

} // namespace

TEST_F(SEndScreensFixture, TheEndScreensOpenOverTheMainMenuOnce)
{
    EXPECT_EQ(std::vector<int>{GSK_MENU}, Run(false, true));
    EXPECT_EQ(std::vector<bool>{true}, loader.opened);
    Frame();
    EXPECT_EQ(1u, loader.opened.size());
}

TEST_F(SEndScreensFixture, TheSplashTakesPrecedenceAndNeitherOpensNothing)
{
    EXPECT_EQ((std::vector<int>{GSK_MENU, GSK_SPLASH}), Run(true, true));
    EXPECT_TRUE(loader.opened.empty());
    app->ClearStateStack();
    EXPECT_EQ(std::vector<int>{GSK_MENU}, Run(false, false));
    EXPECT_TRUE(loader.opened.empty());
}

// The online screens ask to go online (request 1) over the main menu: the next frame reloads
// the menus, and once they stand the online login opens over the main menu; a later reload of
// the menus (after a level) opens nothing more.
TEST_F(SEndScreensFixture, GoingOnlineReloadsTheMenusAndOpensTheLoginOnce)
{
    app->PushState(new CCoverState(GSK_MENU));
    app->m_onlineStartRequest = 1;
    Frame();
    ASSERT_EQ(1, app->GetStateCount());
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOAD_MENU));
    EXPECT_EQ(2, app->m_onlineStartRequest);
    for (int i = 0; i < 40 && app->IsStateActive(GSK_LOAD_MENU); ++i)
        Frame();
    ASSERT_EQ(2, app->GetStateCount());
    EXPECT_TRUE(app->GetState(0)->isKindOf(GSK_MENU));
    EXPECT_NE(nullptr, dynamic_cast<GS_OnlineLogin*>(app->CurrentState()));
    EXPECT_EQ(0, app->m_onlineStartRequest);
    app->ClearStateStack();
    EXPECT_EQ(std::vector<int>{GSK_MENU}, Run(false, false));
    EXPECT_EQ(1, app->GetStateCount());
}
