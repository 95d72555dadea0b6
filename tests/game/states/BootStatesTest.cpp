/*
 * Steps the application's start-up and interruption states over a null video driver, and checks
 * the menu data loader and the tables that GoInit fills. States are mostly watched through the
 * stack: a CKindState lies below, and its kind coming back to the top shows that the state above
 * has popped. Time is moved by hand, through whole application updates or through m_frameStep and
 * the state's own Update. The library tests write or remove gol.bin in the working directory, then
 * call PostInit, make an MpManager and call GoInit, in that order, and read the results from the
 * singletons.
 */
#include "engine/core/IDevice.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevelsManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/states/GS_InterruptLoading.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/GS_Logo.h"
#include "game/states/GS_Splash.h"
#include "game/states/StateKinds.h"

#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace vantry;

namespace {

// Matches one kind and does nothing in a frame, so it stays on the stack until a test or another
// state removes it.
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
        // The number the unload returns is taken as the count of textures already held. With 1
        // present and a count of 12 the loop runs from 1 to 11 and adds eleven, t1 to t11, so the
        // manager ends at 12.
        const int present = manager->unloadAllTexture();
        ASSERT_LE(present, count);
        for (int i = present; i < count; ++i)
            manager->addTexture(core::dimension2d<int>(2, 2), ("t" + std::to_string(i)).c_str(),
                                video::EPF_A8R8G8B8, false);
    }
    // After SelfDestroy the app pointer is stale, so a test that destroys the application itself
    // must call SetUp before it uses app again.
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
    // Frames count from 1 and the table from 0, hence frame - 1. The first ten frames leave the
    // state at phase 0, frames 11 and 12 each move it one phase on, frames 13 to 15 each advance
    // the batch by one, and frame 15 also enters phase 3.
    for (int frame = 1; frame <= 15; ++frame) {
        app->Update();
        // The state must still be on top before its fields are read; a popped one may already be
        // gone.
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
    // Batch 0 shows a new reload state. Comparing the two pointers would not, since a new object
    // can land at the address of a freed one.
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

// The three cases agree with a countdown of 10 that starts in the third frame and has to be
// passed, not just reached. A step of 11 passes at once, in frame 3. A step of 10 stands at 10 in
// frame 3 and passes at 20 in frame 4. A step of 4 goes 4, 8, 12 and passes in frame 5.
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
        // The limit of 10 frames ends the loop if the logo stays, so the test fails on the count
        // instead of hanging.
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
        // A case that does not dismiss leaves its splash on top, so the stack is cleared and built
        // again for the next one.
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
    // Not pushed; setting m_timer is enough to ask about the prompt. It shows in the first half of
    // a period of 1000: 499 is shown, 500 and 999 are hidden, 1000 is shown again.
    GS_Splash splash;
    const int shown[][2] = {{0, 1}, {499, 1}, {500, 0}, {999, 0}, {1000, 1}};
    for (const auto& s : shown) {
        splash.m_timer = s[0];
        EXPECT_EQ(s[1] != 0, splash.IsPromptVisible()) << s[0];
    }
}

TEST_F(SStatesFixture, MenuDataMustBeVersion3WithItsMagic)
{
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
    // array.
    char templ[] = "/tmp/ovmenu-XXXXXX";
    const std::string folder = mkdtemp(templ);
    struct SCase
    {
        std::string bytes;
        bool accepted;
    };
    // The lengths are given because the data holds a zero byte, at which a plain literal would
    // end: the first case would be 2 characters long instead of 8. The refused cases have another
    // version byte, a swapped magic, or fewer bytes than the four of magic and version.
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
        // The caller owns the stream; for the refused cases it is null, and deleting null does
        // nothing.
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
    // MakeRecord returns a base pointer and the number picks the record type, so each cast in this
    // test must name the class that belongs to its number; static_pointer_cast does not check it
    // at run time.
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
    // An item's id is also the template id under which its weapon record is looked up. 2507 and
    // 2509 get templates below, 2508 gets none.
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
    // Made between the two calls, so that the manager exists when GoInit reads the tables for it.
    new MpManager();
    app->GoInit();
    // Removed before the first check on the results, because a failed ASSERT leaves the test at
    // once and would leave the file behind.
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
    // 2507 finds a weapon record with kind 5. 2508 has no template, 2509 has a weapon record whose
    // kind was not set, and 2506 is not in the item table at all; these three give 0.
    static const SItemCase Items[] = {{2507, 5}, {2508, 0}, {2509, 0}, {2506, 0}};
    for (const SItemCase& c : Items)
        EXPECT_EQ(c.power, mp->GetItemPowerType(c.id)) << c.id;
    EXPECT_EQ(nullptr, mp->GetLevelXPData());
}

// Without the library the catalogues and tables stay empty and nothing fails.
TEST_F(SStatesFixture, GoInitWithoutALibraryLeavesEverythingEmpty)
{
    // An earlier run that stopped midway may have left a library here. If there is none, remove
    // just fails and the result is ignored.
    std::remove("gol.bin");
    app->PostInit();
    new MpManager();
    app->GoInit();
    ASSERT_NE(nullptr, CLevelsManager::Singleton);
    EXPECT_TRUE(CLevelsManager::Singleton->m_levels.empty());
    EXPECT_EQ(nullptr, CLevelsManager::Singleton->GetSkins());
    EXPECT_EQ(nullptr, MpManager::Singleton->GetXPData());
}
