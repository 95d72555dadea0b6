#include "engine/core/IDevice.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/TouchEvents.h"
#include "game/states/GS_InterruptLoading.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/GS_Logo.h"
#include "game/states/GS_Splash.h"
#include "game/states/StateKinds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace vantry;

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
