#include "engine/collada/CColladaResFileManager.h"
#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/io/CFileSystem.h"
#include "game/app/AppGlobals.h"
#include "game/app/AppPlaybook.h"
#include "game/app/Application.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/CSongListView.h"
#include "game/app/CStrings.h"
#include "game/app/EvGeneric.h"
#include "game/app/EventHandler.h"
#include "game/app/EventManager.h"
#include "game/app/GameUtils.h"
#include "game/app/HeapManager.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/ILevelProgress.h"
#include "game/app/OVGame.h"
#include "game/app/Platform.h"
#include "game/app/SaveFile.h"
#include "game/app/Screen.h"
#include "game/app/VideoPlayer.h"
#include "game/app/cMediaPlayer.h"
#include "game/controls/TouchScreenBase.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/menus/Sprite.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_FaneMinigame.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/IMenuLoader.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "online/QorvexLeaderBoard.h"
#include "platform/EventPump.h"
#include "platform/MediaRenderer.h"
#include "platform/ScriptRunner.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/WindowInput.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using onlinetestsupport::ConfiguredService;

namespace {

class CKindState : public vqGameState
{
public:
    explicit CKindState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override { ++updates; }
    void Render() override { ++renders; }
    int m_kind;
    int updates = 0;
    int renders = 0;
};

// An application over a scratch save folder, destroyed after each test.
struct SAppFixture : ::testing::Test
{
    void SetUp() override
    {
        char templ[] = "/tmp/ovapp-XXXXXX";
        folder = mkdtemp(templ);
        strSavePath = folder + "/";
        app = Application::GetInstance();
    }
    void TearDown() override
    {
        Application::SelfDestroy();
        chmod(folder.c_str(), 0700);
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(0, std::system(command.c_str()));
    }
    std::vector<unsigned char> Read(const char* name)
    {
        std::vector<unsigned char> bytes;
        ReadSaveFile(SavePathOf(name), bytes);
        return bytes;
    }
    std::string folder;
    Application* app = nullptr;
};

} // namespace

// --- Start-up ---------------------------------------------------------------------------

// The start-up installs the game's model-texture factory (with automatic unloading), keeps
// static model buffers only on an OpenGL ES 2 driver, and hooks the hacking minigame to the
// interactive objects; the teardown takes the hook back. It does so even when it then stops
// for a missing "strings.ova".
TEST_F(SAppFixture, StartUpInstallsTheGameFactoriesAndTheMinigameHook)
{
    const bool wasES2 = Platform::s_isOpenGLES2;
    for (bool es2 : {false, true}) {
        Application::SelfDestroy();
        app = Application::GetInstance();
        Platform::s_isOpenGLES2 = es2;
        g_customColladaFactory.m_staticBuffers = true;
        vantry::IDevice* device = vantry::createDevice(
            vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16, false, false,
            false, nullptr);
        ASSERT_NE(nullptr, device);
        vantry::collada::CResFileManager* models = vantry::collada::CResFileManager::Inst;
        ASSERT_NE(nullptr, models);
        models->m_autoUnload = false;
        EXPECT_NE(&g_customResFactory, models->m_resFactory) << "the engine's own at first";
        testing::internal::CaptureStdout();
        EXPECT_FALSE(app->Init(device)) << "no \"strings.ova\" here";
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(&g_customResFactory, models->m_resFactory) << es2;
        EXPECT_TRUE(models->m_autoUnload) << es2;
        EXPECT_EQ(es2, g_customColladaFactory.m_staticBuffers) << es2;
        EXPECT_EQ(&GS_FaneMinigame::Start, CInteractiveComponent::s_startMinigame) << es2;
        Application::SelfDestroy(); // releases the device too
        EXPECT_EQ(nullptr, CInteractiveComponent::s_startMinigame) << es2;
    }
    Platform::s_isOpenGLES2 = wasES2;
    g_customColladaFactory.m_staticBuffers = true;
    app = Application::GetInstance();
}

// A clip left by whatever drew before the start (a video, a reload screen) would cut every
// sprite of the game: the late start-up resets it to the whole screen.
TEST_F(SAppFixture, PostInitResetsTheSpriteClipToTheWholeScreen)
{
    CSprite::SetClip(10, 20, 30, 40, true);
    app->PostInit();
    EXPECT_EQ(vantry::core::rect<int>(0, 0, g_ScreenW, g_ScreenH), CSprite::s_clipRect);
}

// --- Frame step ---------------------------------------------------------------------------

TEST_F(SAppFixture, FrameStepsFollowTheClampsTimeFactorAndBulletTime)
{
    struct SCase
    {
        bool inGame;
        unsigned elapsed;
        float timeFactor;
        float bullet;
        int bulletLeft;
        int step;
        int bulletLeftAfter;
        float bulletAfter;
    };
    const SCase cases[] = {
        {false, 101, 1.0f, 1.0f, 0, 10, 0, 1.0f},   // a stall counts as 10 ms
        {false, 100, 1.0f, 1.0f, 0, 100, 0, 1.0f},
        {false, 0, 1.0f, 1.0f, 0, 1, 0, 1.0f},      // never 0
        {false, 40, 0.5f, 0.25f, 300, 20, 300, 0.25f}, // outside the game: no bullet time
        {true, 40, 1.0f, 0.25f, 300, 10, 260, 0.25f},
        {true, 40, 1.0f, 0.25f, 30, 40, 0, 1.0f},   // bullet time runs out: the full step
        {true, 250, 0.5f, 1.0f, 0, 10, 0, 1.0f},    // 125 ms is still a stall
    };
    for (const SCase& c : cases) {
        app->ClearStateStack();
        if (c.inGame)
            app->PushState(new CKindState(2));
        CGameSettings::Singleton->m_timeFactor = c.timeFactor;
        app->m_bulletTimeFactor = c.bullet;
        app->m_bulletTimeLeft = c.bulletLeft;
        EXPECT_EQ(c.step, app->ComputeFrameStep(c.elapsed)) << c.elapsed << " ms";
        EXPECT_EQ(c.bulletLeftAfter, app->m_bulletTimeLeft) << c.elapsed << " ms";
        EXPECT_EQ(c.bulletAfter, app->m_bulletTimeFactor) << c.elapsed << " ms";
    }
}

// Factors from scripts and a clock that jumps back give values no int holds: the step and the
// bullet time left saturate instead (NaN counts as 0), then the usual clamps apply.
TEST_F(SAppFixture, FrameStepsStayDefinedForFactorsAndTimesPastTheIntRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SCase
    {
        const char* what;
        bool inGame;
        unsigned elapsed;
        float timeFactor;
        float bullet;
        int bulletLeft;
        int step;
        int bulletLeftAfter;
    };
    const SCase cases[] = {
        {"clock jumped back", false, 0xFFFFFFFFu, 1.0f, 1.0f, 0, 10, 0},
        {"clock jumped back in game", true, 0xFFFFFFFFu, 1.0f, 1.0f, 0, 10, 0},
        {"infinite bullet factor", true, 40, 1.0f, inf, 300, 10, 260},
        {"huge bullet factor", true, 40, 1.0f, 1e30f, 300, 10, 260},
        {"negative infinite bullet factor", true, 40, 1.0f, -inf, 300, 1, 260},
        {"NaN bullet factor", true, 40, 1.0f, nan, 300, 1, 260},
        {"NaN time factor", true, 40, nan, 1.0f, 300, 1, 0},
        {"longest bullet time", true, 40, 1.0f, 0.25f, 2147483647, 10, 2147483647},
    };
    for (const SCase& c : cases) {
        app->ClearStateStack();
        if (c.inGame)
            app->PushState(new CKindState(2));
        CGameSettings::Singleton->m_timeFactor = c.timeFactor;
        app->m_bulletTimeFactor = c.bullet;
        app->m_bulletTimeLeft = c.bulletLeft;
        EXPECT_EQ(c.step, app->ComputeFrameStep(c.elapsed)) << c.what;
        EXPECT_EQ(c.bulletLeftAfter, app->m_bulletTimeLeft) << c.what;
    }
    // The hold-to-activate key counts a saturated step without overflowing.
    app->PushState(new CKindState(2));
    CGameSettings::Singleton->m_timeFactor = 1.0f;
    app->m_bulletTimeFactor = inf;
    bIsLKeyOnHold = true;
    nLTimeKeyTimeOnHold = 1000;
    EXPECT_EQ(10, app->ComputeFrameStep(40));
    EXPECT_FALSE(bIsLKeyOnHold);
    EXPECT_EQ(2147483647, nLTimeKeyTimeOnHold);
    nLTimeKeyTimeOnHold = 0;
}

TEST_F(SAppFixture, ResumeRunsOneInterruptPhasePerFrame)
{
    struct SCase
    {
        int kind;
        int framesToEnd; // the frame in which the phase returns to 0
    };
    for (const SCase& c : {SCase{2, 20}, SCase{37, 19}}) {
        app->ClearStateStack();
        CKindState* top = new CKindState(c.kind);
        app->PushState(top);
        app->OnInterruptPause();
        app->Update();
        EXPECT_EQ(0, top->updates) << "suspended frames run nothing";
        app->OnInterruptResume(true);
        EXPECT_EQ(1, app->m_interruptPhase);
        int frame = 0;
        while (app->m_interruptPhase != 0 && frame < 40) {
            app->Update();
            ++frame;
            if (frame == 1) {
                EXPECT_EQ(c.kind == 2 ? 2 : 3, app->m_interruptPhase) << "kind " << c.kind;
            }
        }
        EXPECT_EQ(c.framesToEnd, frame) << "kind " << c.kind;
        EXPECT_EQ(frame, top->updates);
    }
}

TEST_F(SAppFixture, AStateChangeDuringUpdateSkipsTheDraw)
{
    class CChanger : public CKindState
    {
    public:
        CChanger() : CKindState(9) {}
        void Update() override { Application::GetInstance()->ChangeState(new CKindState(8), true); }
    };
    app->PushState(new CChanger());
    app->Update();
    EXPECT_TRUE(app->m_topChanged);
    EXPECT_TRUE(app->CurrentState()->isKindOf(8));
}

// The online screens ask to go online (request 1): the frame switches to the online mode
// (the menus reload) unless a loading, intro, logo or online-service screen is on top, which
// keeps the request for a later frame.
TEST_F(SAppFixture, AnOnlineRequestReloadsTheMenusUnlessTheTopIsBusy)
{
    struct SCase
    {
        int kind;
        bool goesOnline;
    };
    for (const SCase& c : {SCase{60, true}, SCase{2, true}, SCase{8, false}, SCase{42, false},
                           SCase{1, false}, SCase{23, false}, SCase{34, false}}) {
        app->ClearStateStack();
        app->PushState(new CKindState(c.kind));
        app->m_onlineStartRequest = 1;
        app->Update();
        ASSERT_EQ(1, app->GetStateCount()) << "kind " << c.kind;
        EXPECT_EQ(c.goesOnline, app->CurrentState()->isKindOf(44)) << "kind " << c.kind;
        EXPECT_EQ(c.goesOnline ? 2 : 1, app->m_onlineStartRequest) << "kind " << c.kind;
    }
    app->ClearStateStack();
}

// A skipped cinematic is played out in the frame of the skip: the in-game state runs in 200 ms
// steps until the player is out of the cinematic (or the game left the level, or ten minutes
// of steps ran), then the zones follow the player and the skip is settled.
TEST_F(SAppFixture, ASkippedCinematicIsPlayedOutInOneFrame)
{
    class CCinematicGame : public CKindState
    {
    public:
        CCinematicGame(PlayerComponent& player, int endsAfter, bool leaves)
            : CKindState(2), m_player(player), m_endsAfter(endsAfter), m_leaves(leaves)
        {
        }
        void Update() override
        {
            steps.push_back(Application::GetInstance()->m_frameStep);
            if (int(steps.size()) == m_endsAfter) {
                if (m_leaves)
                    Application::GetInstance()->PushState(new CKindState(3));
                else
                    m_player.SetState(PlayerComponent::STATE_ON_GROUND);
            }
        }
        std::vector<int> steps;

    private:
        PlayerComponent& m_player;
        int m_endsAfter;
        bool m_leaves;
    };
    struct SCase
    {
        const char* what;
        int endsAfter;
        bool leaves;
        int fastSteps;
    };
    const SCase cases[] = {
        {"ends after 4 steps", 4, false, 4},
        {"the game leaves the level", 3, true, 3},
        {"never ends", -1, false, Application::MAX_SKIP_STEPS},
    };
    for (const SCase& c : cases) {
        CLevel level;
        CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(5));
        CGameObject player(1);
        PlayerComponent* body = new PlayerComponent(&player);
        player.AddComponent(body);
        player.SetZone(zone);
        level.SetPlayer(&player);
        body->SetState(PlayerComponent::STATE_CINEMATIC);
        CCinematicGame* game = new CCinematicGame(*body, c.endsAfter, c.leaves);
        app->PushState(game);
        level.m_cinematicSkipped = true;  // what the skip button does
        app->Update();
        // The fast steps, then the frame's own update while the game is still on top.
        const size_t updates = size_t(c.fastSteps) + (c.leaves ? 0 : 1);
        ASSERT_EQ(updates, game->steps.size()) << c.what;
        EXPECT_EQ(200, game->steps.front()) << c.what;
        EXPECT_FALSE(level.m_cinematicSkipped) << c.what;
        EXPECT_EQ(zone, level.GetZonesManager()->GetCurrentZone()) << c.what;
        app->Update();
        EXPECT_EQ(updates + (c.leaves ? 0 : 1), game->steps.size()) << "a normal frame after: " << c.what;
        app->ClearStateStack();
        level.SetPlayer(nullptr);
        player.SetZone(nullptr);
    }
}

// A lookup scope makes the table it asks for current, when it is there, and leaves the main
// table current afterwards, or the one it found without a main table.
TEST_F(SAppFixture, AStringTableScopeLendsItsTableAndGivesTheMainTableBack)
{
    CStrings main, level, other;
    struct SCase
    {
        const char* what;
        CStrings* mainTable;
        CStrings* levelTable;
        CStringTableScope::ETable asked;
        CStrings* inside;
        CStrings* after;
    };
    const SCase cases[] = {
        {"level table", &main, &level, CStringTableScope::LEVEL, &level, &main},
        {"no level table", &main, nullptr, CStringTableScope::LEVEL, &other, &main},
        {"main table", &main, &level, CStringTableScope::MAIN, &main, &main},
        {"no main table", nullptr, &level, CStringTableScope::LEVEL, &level, &other},
    };
    for (const SCase& c : cases) {
        app->m_mainStrings = c.mainTable;
        app->m_levelStrings = c.levelTable;
        app->m_currentStrings = &other;
        {
            const CStringTableScope scope(c.asked);
            EXPECT_EQ(app, scope.App()) << c.what;
            EXPECT_EQ(c.inside, app->m_currentStrings) << c.what;
        }
        EXPECT_EQ(c.after, app->m_currentStrings) << c.what;
    }
    app->m_mainStrings = app->m_levelStrings = app->m_currentStrings = nullptr;  // not the application's
}

TEST(FrameSleep, SleepsTheRestOfTheFrameTime)
{
    struct SCase
    {
        int fps;
        long long elapsed;
        int sleep;
    };
    const SCase cases[] = {{30, 0, 33}, {30, 10, 23}, {30, 33, 0}, {30, 50, 0},
                           {20, 12, 38}, {1000, 0, 1}, {1000, 1, 0}, {0, 0, 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.sleep, OVGame::FrameSleepMs(c.fps, c.elapsed)) << c.fps << " " << c.elapsed;
}

// --- Settings -----------------------------------------------------------------------------

TEST_F(SAppFixture, DefaultSettingsAre62BytesFromVersion26)
{
    ASSERT_TRUE(CGameSettings::Singleton->Save());
    const std::vector<unsigned char> bytes = Read("settings.dat");
    ASSERT_EQ(62u, bytes.size());
    const unsigned char head[] = {0x1A, 0, 0, 0,  0, 0, 0, 0,  0, 4, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(head, bytes.data(), sizeof(head)));
    // Effects 0.75 at 17, master 1.0 at 25, auto levelling at 29, sensitivity 1.4 at 45,
    // language 255 at 54, compass at 58.
    const unsigned char effects[] = {0x00, 0x00, 0x40, 0x3F};
    EXPECT_EQ(0, std::memcmp(effects, &bytes[17], 4));
    const unsigned char master[] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(0, std::memcmp(master, &bytes[25], 4));
    EXPECT_EQ(1, bytes[29]);
    const unsigned char sensitivity[] = {0x33, 0x33, 0xB3, 0x3F};
    EXPECT_EQ(0, std::memcmp(sensitivity, &bytes[45], 4));
    EXPECT_EQ(255, bytes[54]);
    EXPECT_EQ(1, bytes[58]);
}

TEST_F(SAppFixture, BadSettingsFilesAreDeletedAndGiveDefaults)
{
    CGameSettings* s = CGameSettings::Singleton;
    s->m_aimAssist = 1;
    s->m_musicVolume = 0.2f;
    app->m_languageIndex = 2;
    ASSERT_TRUE(s->Save());
    const std::vector<unsigned char> good = Read("settings.dat");
    struct SCase
    {
        const char* what;
        std::size_t at;
        unsigned char value;
        std::size_t size;
    };
    const SCase cases[] = {
        {"version 25", 0, 25, 62},       {"scheme -1", 12, 0xFF, 62},
        {"aim assist 3", 13, 3, 62},     {"bool 2", 8, 2, 62},
        {"language 200", 54, 200, 62},   {"music volume NaN", 24, 0x7F, 62},
        {"short file", 0, 0x1A, 40},     {"long file", 0, 0x1A, 63},
    };
    for (const SCase& c : cases) {
        std::vector<unsigned char> bad = good;
        bad.resize(c.size, 0);
        bad[c.at] = c.value;
        if (std::string(c.what) == "music volume NaN")
            bad[23] = 0xFF, bad[22] = 0xC0;
        ASSERT_TRUE(WriteSaveFile(SavePathOf("settings.dat"), bad.data(), bad.size()));
        s->m_aimAssist = 2;
        s->m_musicVolume = 0.45f;
        app->m_languageIndex = 255;
        EXPECT_FALSE(s->Load()) << c.what;
        EXPECT_EQ(2, s->m_aimAssist) << c.what;
        EXPECT_EQ(0.45f, s->m_musicVolume) << c.what;
        EXPECT_EQ(255, app->m_languageIndex) << c.what;
        EXPECT_FALSE(ExistsSaveFile(SavePathOf("settings.dat"))) << c.what;
    }
    ASSERT_TRUE(WriteSaveFile(SavePathOf("settings.dat"), good.data(), good.size()));
    EXPECT_TRUE(s->Load());
    EXPECT_EQ(1, s->m_aimAssist);
    EXPECT_EQ(0.2f, s->m_musicVolume);
    EXPECT_EQ(2, app->m_languageIndex);
}

// The file's collision-debug byte is the level's switch for drawing collision shapes: saved
// as it stands and set again when the file is loaded.
TEST_F(SAppFixture, TheSettingsCarryTheLevelsCollisionDrawingSwitch)
{
    CGameSettings* s = CGameSettings::Singleton;
    for (bool on : {true, false}) {
        CLevel::s_bDebugCol = on;
        ASSERT_TRUE(s->Save());
        EXPECT_EQ(on ? 1 : 0, Read("settings.dat").at(61)) << on;
        CLevel::s_bDebugCol = !on;
        EXPECT_TRUE(s->Load()) << on;
        EXPECT_EQ(on, CLevel::s_bDebugCol) << on;
    }
}

// Reading an image into another settings object leaves the game's settings object in place.
TEST_F(SAppFixture, DeserializingAnotherSettingsObjectKeepsTheSingleton)
{
    CGameSettings* const game = CGameSettings::Singleton;
    ASSERT_NE(nullptr, game);
    const std::vector<std::uint8_t> good = game->Serialize(255, false);
    std::vector<std::uint8_t> otherVersion = good;
    otherVersion[0] = 25;
    for (bool valid : {true, false}) {
        const std::vector<std::uint8_t>& image = valid ? good : otherVersion;
        CGameSettings* other = new CGameSettings();
        CGameSettings::Singleton = game; // as if the other object were made first
        int language = 0;
        bool debug = false;
        EXPECT_EQ(valid, other->Deserialize(image.data(), image.size(), language, debug));
        EXPECT_EQ(game, CGameSettings::Singleton) << valid;
        delete other;
        EXPECT_EQ(game, CGameSettings::Singleton) << valid;
    }
}

TEST_F(SAppFixture, TimeFactorFromTheSlider)
{
    const float cases[][2] = {{5.0f, 1.0f}, {0.0f, 0.1f}, {10.0f, 10.0f}, {2.5f, 0.55f},
                              {7.5f, 5.5f}};
    for (const auto& c : cases) {
        CGameSettings::Singleton->m_timeSlider = c[0];
        CGameSettings::Singleton->CalculateTimeFactorFromSliderValue();
        EXPECT_NEAR(c[1], CGameSettings::Singleton->m_timeFactor, 1e-6) << c[0];
    }
}

TEST_F(SAppFixture, SoundVolumeGroupsShareTheStoredFields)
{
    CGameSettings* s = CGameSettings::Singleton;
    s->SetSoundVolume(3, 0.3f, 0);
    EXPECT_EQ(0.3f, s->m_effectsVolume);
    s->SetSoundVolume(2, 0.6f, 0);
    EXPECT_EQ(0.6f, s->m_musicVolume);
    s->SetSoundVolume(0, 0.9f, 0);
    EXPECT_EQ(0.3f, s->m_effectsVolume);
    EXPECT_EQ(0.6f, s->m_musicVolume);
}

// --- Saves --------------------------------------------------------------------------------

TEST_F(SAppFixture, HeaderOnlyLevelSaveIsByteExact)
{
    ASSERT_TRUE(app->SaveLevel("L1", 2, true));
    const std::vector<unsigned char> expected = {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2,
                                                 0,  2, 'L', '1'};
    EXPECT_EQ(expected, Read("level_save.dat"));
    ASSERT_TRUE(app->SaveLevelSection(3));
    std::vector<unsigned char> changed = expected;
    changed[11] = 3;
    EXPECT_EQ(changed, Read("level_save.dat"));
    std::string name;
    int section = 0;
    app->GetSavedLevelName(name, section);
    EXPECT_EQ("L1", name);
    EXPECT_EQ(3, section);
    EXPECT_TRUE(app->LoadLevelSave());
}

TEST_F(SAppFixture, AFailedSaveReturnsFalseAndKeepsTheOldFile)
{
    ASSERT_TRUE(app->SaveLevel("L1", 2, true));
    ASSERT_TRUE(CGameSettings::Singleton->Save());
    const std::vector<unsigned char> oldLevel = Read("level_save.dat");
    const std::vector<unsigned char> oldSettings = Read("settings.dat");
    const auto expectOldFilesKept = [&](const char* how) {
        EXPECT_FALSE(app->SaveLevel("L2", 5, true)) << how;
        CGameSettings::Singleton->m_difficulty = 2;
        EXPECT_FALSE(CGameSettings::Singleton->Save()) << how;
        EXPECT_FALSE(app->SaveCheckPoint()) << how;
        EXPECT_EQ(oldLevel, Read("level_save.dat")) << how;
        EXPECT_EQ(oldSettings, Read("settings.dat")) << how;
    };
    // A read-only folder. Root ignores the folder's rights: then the saves are tried in a child
    // process that has given up root for an unprivileged user.
    ASSERT_EQ(0, chmod(folder.c_str(), 0555));
    if (access(folder.c_str(), W_OK) != 0) {
        expectOldFilesKept("read-only folder");
    } else if (geteuid() == 0) {
        EXPECT_EXIT(
            {
                int refused = setgid(65534) == 0 && setuid(65534) == 0 ? 0 : 8;
                refused |= app->SaveLevel("L2", 5, true) ? 1 : 0;
                CGameSettings::Singleton->m_difficulty = 2;
                refused |= CGameSettings::Singleton->Save() ? 2 : 0;
                refused |= app->SaveCheckPoint() ? 4 : 0;
                std::_Exit(refused);
            },
            ::testing::ExitedWithCode(0), "")
            << "exit code: 8 could not leave root; 1, 2, 4: a save reported success";
        EXPECT_EQ(oldLevel, Read("level_save.dat"));
        EXPECT_EQ(oldSettings, Read("settings.dat"));
    }
    ASSERT_EQ(0, chmod(folder.c_str(), 0700));
    // A temporary file that cannot be made.
    for (const char* name : {"level_save.dat.tmp", "settings.dat.tmp", "game_save.dat.tmp"})
        ASSERT_EQ(0, mkdir(SavePathOf(name).c_str(), 0700));
    expectOldFilesKept("temporary file blocked");
}

TEST_F(SAppFixture, SavesOfAnotherVersionOrCutShortAreDeleted)
{
    struct SCase
    {
        const char* file;
        std::vector<unsigned char> bytes;
    };
    const SCase cases[] = {
        {"game_save.dat", {34, 0, 0, 0}},
        {"game_save.dat", {35, 0, 0, 0, 0, 0}},               // statistics cut short
        {"level_save.dat", {11, 0, 0, 0, 0, 0, 0, 0}},
        {"level_save.dat", {12, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // section cut short
        {"level_save.dat", {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 9, 'L'}}, // name too long
        {"level_save.dat", {12, 0, 0, 0, 0, 0, 0, 99, 0, 0, 0, 1, 0, 1, 'L'}}, // bad offset
    };
    for (const SCase& c : cases) {
        ASSERT_TRUE(WriteSaveFile(SavePathOf(c.file), c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(app->Load()) << c.file << " " << c.bytes.size();
        EXPECT_FALSE(ExistsSaveFile(SavePathOf(c.file))) << c.file << " " << c.bytes.size();
    }
}

TEST_F(SAppFixture, CheckpointRoundTripAndNoDiskMode)
{
    ASSERT_TRUE(app->SaveCheckPoint());
    EXPECT_TRUE(app->ExistsCheckPointSave());
    EXPECT_TRUE(app->LoadCheckPoint());
    EXPECT_TRUE(app->DeleteSaveGame());
    EXPECT_FALSE(app->ExistsCheckPointSave());

    app->m_noSaveToDisk = true;
    EXPECT_TRUE(app->SaveCheckPoint());
    EXPECT_TRUE(app->ExistsCheckPointSave());
    EXPECT_FALSE(ExistsSaveFile(SavePathOf("game_save.dat")));
    EXPECT_TRUE(app->LoadCheckPoint());
    EXPECT_TRUE(app->DeleteSaveGame());
    EXPECT_FALSE(app->ExistsCheckPointSave());
}

namespace {

// A level whose equipment is one int; it carries the old save's equipment over when asked.
class CFakeLevel : public ILevelProgress
{
public:
    bool SaveCheckpoint(CMemoryStream*) override { return true; }
    bool LoadCheckpoint(CMemoryStream*) override { return true; }
    bool CarriesEquipmentOver() const override { return carryOver; }
    bool SaveEquipment(CMemoryStream* s) override
    {
        s->WriteInt(equipment);
        return true;
    }
    bool LoadEquipment(CMemoryStream* s) override
    {
        equipment = s->ReadInt();
        ++loads;
        return !s->HasError();
    }
    bool SaveInterface(std::vector<std::uint8_t>&) override { return false; }
    bool LoadInterface(const std::uint8_t*, std::size_t) override { return false; }
    bool carryOver = false;
    int equipment = 0;
    int loads = 0;
};

} // namespace

// A level that carries the equipment over (its own weapons are not saved) passes on the
// equipment of the old level save, and nothing when the old save holds none: the next level
// then starts with its own equipment, never with the carry-over level's.
TEST_F(SAppFixture, CarryOverPassesOnOnlyTheOldSavesEquipment)
{
    CFakeLevel level;
    app->SetLevelProgress(&level);
    struct SCase
    {
        const char* what;
        int oldSave;  // 0 none, 1 header only, 2 with equipment 7, 3 with equipment but version 11
        int carried;  // the equipment the next level gets, or -1 for none
    };
    const SCase cases[] = {{"no old save", 0, -1},
                           {"header-only old save", 1, -1},
                           {"old save with equipment", 2, 7},
                           {"old save of another version", 3, -1}};
    for (const SCase& c : cases) {
        app->DeleteLevelSaveGame();
        level.carryOver = false;
        level.equipment = 7;
        if (c.oldSave == 1) {
            ASSERT_TRUE(app->SaveLevel("A", 1, true));
        }
        if (c.oldSave == 2 || c.oldSave == 3) {
            ASSERT_TRUE(app->SaveLevel("A", 1, false));
        }
        if (c.oldSave == 3) {
            std::vector<unsigned char> bytes = Read("level_save.dat");
            bytes[0] = 11;
            ASSERT_TRUE(WriteSaveFile(SavePathOf("level_save.dat"), bytes.data(), bytes.size()));
        }
        // The carry-over level ends with its own equipment 5.
        level.carryOver = true;
        level.equipment = 5;
        ASSERT_TRUE(app->SaveLevel("B", 2, false)) << c.what;
        const std::vector<unsigned char> bytes = Read("level_save.dat");
        if (c.carried < 0) {
            ASSERT_EQ(15u, bytes.size()) << c.what; // the header alone
            EXPECT_EQ(0, bytes[7]) << c.what;       // data offset 0: nothing to restore
        } else {
            ASSERT_EQ(19u, bytes.size()) << c.what; // 15-byte header + one int of equipment
            EXPECT_EQ(15, bytes[7]) << c.what;      // the data offset points past the header
            EXPECT_EQ(c.carried, bytes[18]) << c.what;
        }
        // The next level (no carry-over) starts from that save.
        level.carryOver = false;
        level.equipment = 99;
        EXPECT_TRUE(app->LoadLevelSave()) << c.what;
        EXPECT_EQ(c.carried < 0 ? 99 : c.carried, level.equipment) << c.what;
    }
    app->SetLevelProgress(nullptr);
}

// --- Small platform answers ---------------------------------------------------------------

TEST_F(SAppFixture, DeviceMakerLanguageAndVersion)
{
    app->setCurrentDevice("playbook_qnx");
    EXPECT_STREQ("PLAYBOOK_QNX", Application::DeviceID);
    EXPECT_TRUE(app->isDeviceMaker(EDMF_SAMSUNG_PLAYBOOK));
    app->setCurrentDevice("lge_nexus");
    EXPECT_TRUE(app->isDeviceMaker(EDMF_LG));
    EXPECT_FALSE(app->isDeviceMaker(EDMF_SAMSUNG_PLAYBOOK));
    app->setCurrentDevice(std::string(80, 'x').c_str()); // longer than the buffer
    EXPECT_EQ(49u, std::strlen(Application::DeviceID));

    const struct
    {
        const char* text;
        int index;
    } languages[] = {{"en", 0}, {"DE", 2}, {"fr", 1}, {"it", 4}, {"es", 3}, {"ja", 5},
                     {"ko_KR", 6}, {"zh", 7}, {"pt_BR", 8}, {"sv", 0}, {"", 0}, {"esp", 0}};
    for (const auto& l : languages)
        EXPECT_EQ(l.index, Application::LanguageFromDeviceText(l.text)) << l.text;

    char version[8];
    app->GetVersion(version, sizeof(version));
    EXPECT_STREQ("1.0.5", version);
    app->m_languageIndex = 6;
    EXPECT_NE(std::string::npos, app->GetOGLiveURL().find("?lg=KO&OGI="));
}

TEST_F(SAppFixture, EachLanguageNumberHasItsCodesAndAsianFlag)
{
    struct SLanguageCase
    {
        E_APP_LANG language;
        int number; // the value settings files and string packs store
        const char* code;
        const char* webCode;
        bool asian;
    };
    static const SLanguageCase Cases[] = {
        {APP_LANG_ENGLISH, 0, "EN", "EN", false},
        {APP_LANG_FRENCH, 1, "FR", "FR", false},
        {APP_LANG_GERMAN, 2, "DE", "DE", false},
        {APP_LANG_SPANISH, 3, "SP", "ES", false},
        {APP_LANG_ITALIAN, 4, "IT", "IT", false},
        {APP_LANG_JAPANESE, 5, "JP", "JP", true},
        {APP_LANG_KOREAN, 6, "KR", "KO", true},
        {APP_LANG_CHINESE, 7, "CH", "CN", true},
        {APP_LANG_BRAZILIAN_PORTUGUESE, 8, "BR", "BR", false},
    };
    static_assert(std::size(Cases) == APP_LANG_COUNT, "one case per language");
    for (const SLanguageCase& c : Cases) {
        EXPECT_EQ(c.number, int(c.language)) << c.code;
        EXPECT_STREQ(c.code, Application::LanguageCodes[c.language]) << c.code;
        EXPECT_EQ(c.asian, IsAsianLanguage(c.language)) << c.code;
        app->m_languageIndex = c.language;
        EXPECT_NE(std::string::npos, app->GetOGLiveURL().find(std::string("?lg=") + c.webCode + "&"))
            << c.code;
    }
    EXPECT_FALSE(IsAsianLanguage(Application::LANGUAGE_NONE));
}

TEST(PlatformStubs, SongListRowsAndMediaPlayerAnswers)
{
    g_ScreenH = 600;
    CSongListView view;
    view.UpdateOffXY(0, 10, 0);
    EXPECT_EQ(257, m_pLabelList_y[0]);
    EXPECT_EQ(294, m_pLabelList_y[1]);
    const std::wstring longText(400, L'a');
    view.SetText(8, longText.c_str());
    EXPECT_EQ(255u, std::wcslen(m_pLabelList[8]));
    view.SetText(9, L"ignored"); // no tenth label
    view.SetVisible(true);
    EXPECT_FALSE(m_pClipView_hidden);

    EXPECT_FALSE(cMediaPlayer::IsEnabled());
    cMediaPlayer player;
    player.SetTitleName(L"a\nb");
    EXPECT_STREQ(L"a b", player.GetTitleName());
    wchar_t name[128];
    player.GetGroupName(3, name);
    EXPECT_STREQ(L"TestAuthor------Song 3----RightSideTest---OVERLAP", name);
    EXPECT_EQ(30, player.GetNumberOfGroups());
}

// The application reserves its heap manager when it is made and gives it back when it goes.
TEST_F(SAppFixture, TheApplicationHoldsTheHeapManagerForItsLife)
{
    ASSERT_NE(nullptr, s_HeapManager);
    void* block = MICRO_ALLOCATOR::heap_malloc(s_HeapManager, 40);
    EXPECT_NE(nullptr, block);
    MICRO_ALLOCATOR::heap_free(s_HeapManager, block);
    Application::SelfDestroy();
    EXPECT_EQ(nullptr, s_HeapManager);
}

TEST_F(SAppFixture, DeviceMenuKeyClosesTheInGameMenu)
{
    app->PushState(new CKindState(2));
    app->PushState(new CKindState(3));
    app->OnDeviceKeyPressed(158); // back over the in-game menu: nothing
    EXPECT_TRUE(app->CurrentState()->isKindOf(3));
    app->OnDeviceKeyPressed(139);
    EXPECT_TRUE(app->CurrentState()->isKindOf(2));
    app->OnDeviceKeyPressed(139); // the in-game menu opens through the level
    EXPECT_EQ(1, app->GetStateCount());
}

namespace {

typedef std::vector<std::string> Log;

// An event with pointers in it: larger than 64 bytes on a 64-bit host, as several game events.
class EvWide : public IEvent
{
public:
    explicit EvWide(unsigned int type, int value) : IEvent(type), m_value(value) {}
    int GetSize() const override { return sizeof(*this); }

    int m_value = 0;
    const void* m_pointers[13] = {};
};
EVENT_FITS_SLOT(EvWide);
static_assert(sizeof(EvWide) > 64, "the test needs an event past 64 bytes");

// Reports a size larger than a slot: the bus must refuse it without copying.
class EvOversized : public IEvent
{
public:
    EvOversized() : IEvent(1) {}
    int GetSize() const override { return int(EVENT_SLOT_SIZE) + 1; }
};

struct CRecorder : IEventRecv
{
    void onEvent(const IEvent* event, const EventManager*) override
    {
        std::string entry = name + ":" + std::to_string(event->m_type);
        if (const EvWide* wide = dynamic_cast<const EvWide*>(event))
            entry += "=" + std::to_string(wide->m_value);
        log->push_back(entry);
        if (action)
            action(event);
    }

    std::string name;
    Log* log = nullptr;
    std::function<void(const IEvent*)> action;
};

// Receivers in one array: their addresses ascend with their index.
struct SReceivers
{
    explicit SReceivers(Log* log)
    {
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            r[i].name = names[i];
            r[i].log = log;
        }
    }
    CRecorder r[3];
};

// Records the hooks, as a zone or game object would use them.
struct CHookedManager : EventManager
{
    void OnReceiverAttached(unsigned int type, bool first) override
    {
        hooks.push_back("attached " + std::to_string(type) + (first ? " first" : ""));
    }
    void OnReceiverDetached(unsigned int type, bool none) override
    {
        hooks.push_back("detached " + std::to_string(type) + (none ? " none left" : ""));
    }
    Log hooks;
};

TEST(EventManager, AttachTakesEffectAtTheNextUpdate)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(1, &rs.r[0]);
    bus.raiseAsync(EvGeneric(1));
    bus.raiseSync(EvGeneric(1));
    EXPECT_TRUE(log.empty()) << "nobody is attached before UpdateEvents";
    bus.UpdateEvents(33);
    EXPECT_EQ((Log{"a:1"}), log) << "the queued event reaches the receiver attached in step 2";
    log.clear();
    bus.raiseAsync(EvGeneric(1));
    bus.raiseAsync(EvGeneric(2));
    EXPECT_EQ((Log{"a:1"}), log);
}

// The order must not follow addresses: "c", "a", "b" are attached against their address order.
TEST(EventManager, ReceiversOfATypeAreCalledInAttachOrder)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(4, &rs.r[2]);
    bus.attach(4, &rs.r[0]);
    bus.attach(4, &rs.r[1]);
    bus.attach(4, &rs.r[0]);  // twice in one frame: held once, at its first place
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(4));
    EXPECT_EQ((Log{"c:4", "a:4", "b:4"}), log);

    log.clear();
    bus.attach(4, &rs.r[2]);  // again in a later frame: keeps its place
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(4));
    EXPECT_EQ((Log{"c:4", "a:4", "b:4"}), log);

    log.clear();
    bus.detach(4, &rs.r[2]);
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(4));
    EXPECT_EQ((Log{"a:4", "b:4"}), log);

    log.clear();
    bus.attach(4, &rs.r[2]);  // detached, then attached again: goes last
    bus.detach(4, &rs.r[0]);  // detach and attach in one frame: re-listed last
    bus.attach(4, &rs.r[0]);
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(4));
    EXPECT_EQ((Log{"b:4", "c:4", "a:4"}), log);
}

// A derived manager (a zone, a game object) may change its lists at once while it delivers.
struct CDirectManager : EventManager
{
    using EventManager::internal_attach;
    using EventManager::internal_detach;
};

TEST(EventManager, WalkKeepsAttachOrderWhenTheListsChangeDuringDelivery)
{
    Log log;
    SReceivers rs(&log);
    CRecorder d;
    d.name = "d";
    d.log = &log;
    CDirectManager bus;
    bus.attach(6, &rs.r[2]);
    bus.attach(6, &rs.r[1]);
    bus.attach(6, &rs.r[0]);
    bus.UpdateEvents(0);
    // "c" removes itself and lists "d"; "b" removes "a", which was not called yet. The walk
    // goes on after "c", skips "a" and reaches "d", attached last.
    rs.r[2].action = [&](const IEvent*) {
        bus.internal_detach(6, &rs.r[2]);
        bus.internal_attach(6, &d);
    };
    rs.r[1].action = [&](const IEvent*) { bus.internal_detach(6, &rs.r[0]); };
    bus.raiseAsync(EvGeneric(6));
    EXPECT_EQ((Log{"c:6", "b:6", "d:6"}), log);

    log.clear();
    rs.r[1].action = nullptr;
    bus.raiseAsync(EvGeneric(6));
    EXPECT_EQ((Log{"b:6", "d:6"}), log);
}

// Requests made in one frame, the receiver's state after UpdateEvents: detachments apply
// before attachments, so attach + detach in either order ends attached.
struct SRequestCase
{
    const char* requests;  // 'a' attach, 'd' detach, 'u' UpdateEvents
    bool attached;
};
const SRequestCase RequestCases[] = {
    {"au", true},   {"du", false},  {"adu", true}, {"dau", true},
    {"audu", false}, {"auadu", true}, {"audau", true}, {"auddu", false},
};

TEST(EventManager, PendingDetachmentsApplyBeforeAttachments)
{
    for (const SRequestCase& c : RequestCases) {
        Log log;
        SReceivers rs(&log);
        EventManager bus;
        for (const char* p = c.requests; *p; ++p) {
            if (*p == 'a')
                bus.attach(7, &rs.r[0]);
            else if (*p == 'd')
                bus.detach(7, &rs.r[0]);
            else
                bus.UpdateEvents(0);
        }
        bus.raiseAsync(EvGeneric(7));
        EXPECT_EQ(c.attached, log.size() == 1) << c.requests;
    }
}

TEST(EventManager, HooksReportFirstAndLastReceivers)
{
    Log log;
    SReceivers rs(&log);
    CHookedManager bus;
    bus.detach(3, &rs.r[0]);  // never attached: no hook
    bus.attach(3, &rs.r[0]);
    bus.attach(3, &rs.r[0]);
    bus.attach(3, &rs.r[1]);
    bus.UpdateEvents(0);
    bus.detach(3, &rs.r[1]);
    bus.detach(3, &rs.r[2]);  // attached type, absent receiver: hook still called
    bus.detach(3, &rs.r[0]);
    bus.UpdateEvents(0);
    bus.attach(3, &rs.r[2]);  // the entry stayed, empty: first again
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"attached 3 first", "attached 3", "attached 3", "detached 3",
                   "detached 3", "detached 3 none left", "attached 3 first"}),
              bus.hooks);
}

TEST(EventManager, DetachDuringDeliverySkipsTheReceiverAtOnce)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    for (CRecorder& r : rs.r)
        bus.attach(5, &r);
    bus.UpdateEvents(0);
    // "a" detaches "c" (later in the walk) and itself; the walk goes on with "b" only.
    rs.r[0].action = [&](const IEvent*) {
        bus.detach(5, &rs.r[2]);
        bus.detach(5, &rs.r[0]);
    };
    bus.raiseAsync(EvGeneric(5));
    EXPECT_EQ((Log{"a:5", "b:5"}), log);
    log.clear();
    bus.raiseAsync(EvGeneric(5));
    EXPECT_EQ((Log{"b:5"}), log) << "skipped until the detachment is applied";
    log.clear();
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(5));
    EXPECT_EQ((Log{"b:5"}), log);
}

TEST(EventManager, EventsRaisedDuringDeliveryKeepTheirOrderAcrossFrames)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(1, &rs.r[0]);
    bus.attach(2, &rs.r[1]);
    bus.attach(3, &rs.r[2]);
    bus.UpdateEvents(0);
    // On 1, "a" queues a 3 and raises a 2 at once (delivered inside its call).
    rs.r[0].action = [&](const IEvent*) {
        bus.raiseSync(EvWide(3, 30));
        bus.raiseAsync(EvGeneric(2));
    };
    bus.raiseSync(EvWide(1, 10));
    bus.raiseSync(EvWide(3, 31));
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"a:1=10", "b:2", "c:3=31"}), log);
    log.clear();
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"c:3=30"}), log) << "queued during delivery: delivered at the next update";
    log.clear();
    bus.UpdateEvents(0);
    EXPECT_TRUE(log.empty());
}

TEST(EventManager, QueuedCopiesKeepClassTypeAndPayload)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(9, &rs.r[0]);
    bus.attach(9, &rs.r[1]);
    bus.UpdateEvents(0);

    const IEvent* seen = nullptr;
    const void* pointer = nullptr;
    rs.r[1].action = [&](const IEvent* e) {
        seen = e;
        pointer = static_cast<const EvWide*>(e)->m_pointers[12];
    };
    EvWide wide(9, 77);
    wide.m_pointers[12] = &log;
    bus.raiseSync(wide);
    wide.m_value = 0;  // the queue holds its own copy
    // Many events queued while the first is delivered move the queue's storage; the receivers
    // after "a" must still read the event intact.
    rs.r[0].action = [&](const IEvent*) {
        for (int i = 0; i < 100; ++i)
            bus.raiseSync(EvGeneric(50));
    };
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"a:9=77", "b:9=77"}), log);
    EXPECT_NE(static_cast<const IEvent*>(&wide), seen);
    EXPECT_EQ(static_cast<const void*>(&log), pointer);

    log.clear();
    bus.raiseSync(EvGeneric(9));
    rs.r[0].action = nullptr;
    rs.r[1].action = [&](const IEvent* e) {
        EXPECT_NE(nullptr, dynamic_cast<const EvGeneric*>(e));
        EXPECT_EQ(int(sizeof(EvGeneric)), e->GetSize());
    };
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"a:9", "b:9"}), log);
}

TEST(EventManager, RefusesEventsThatDoNotFitASlot)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(1, &rs.r[0]);
    bus.UpdateEvents(0);
    bus.raiseSync(EvOversized());
    bus.UpdateEvents(0);
    EXPECT_TRUE(log.empty());
    bus.raiseAsync(EvOversized());  // at once nothing is copied: delivered
    EXPECT_EQ((Log{"a:1"}), log);
}

TEST(EventManager, ClearingTheQueueDuringDeliveryStopsThePass)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(1, &rs.r[0]);
    bus.attach(2, &rs.r[1]);
    bus.UpdateEvents(0);
    rs.r[0].action = [&](const IEvent*) {
        bus.ClearEventsFromQueue();
        bus.raiseSync(EvGeneric(2));  // queued after the drop: kept for the next update
    };
    bus.raiseSync(EvGeneric(1));
    bus.raiseSync(EvGeneric(2));
    bus.raiseSync(EvGeneric(2));
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"a:1"}), log);
    log.clear();
    rs.r[0].action = nullptr;
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"b:2"}), log);
}

TEST(EventManager, ClearRemovalsAndResetEmptyTheBus)
{
    Log log;
    SReceivers rs(&log);
    CHookedManager bus;
    bus.attach(1, &rs.r[0]);
    bus.attach(2, &rs.r[1]);
    bus.UpdateEvents(0);
    bus.detach(1, &rs.r[0]);
    bus.ClearRemovals();
    EXPECT_EQ("detached 1 none left", bus.hooks.back());
    bus.raiseSync(EvGeneric(2));
    bus.attach(1, &rs.r[0]);
    bus.detach(2, &rs.r[1]);
    const size_t hooks = bus.hooks.size();
    bus.Reset();
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(1));
    bus.raiseAsync(EvGeneric(2));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(hooks, bus.hooks.size()) << "Reset calls no hook";
}

TEST(EventManager, GlobalSingletonLivesWithItsManager)
{
    EXPECT_EQ(nullptr, GlobalEventManager::Singleton);
    {
        GlobalEventManager global;
        EXPECT_EQ(&global, GlobalEventManager::Singleton);
    }
    EXPECT_EQ(nullptr, GlobalEventManager::Singleton);
}

} // namespace

namespace {

std::uint64_t s_mediaNow = 0;
std::uint64_t MediaClock()
{
    return s_mediaNow;
}
vantry::u64 s_realMicros = 0;
vantry::u64 RealClock()
{
    return s_realMicros;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A scratch root with the data and save folders, the current folder while the test runs.
struct SShellFixture : ::testing::Test
{
    void SetUp() override
    {
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        previous = cwd;
        char templ[] = "/tmp/ovshell-XXXXXX";
        root = mkdtemp(templ);
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/app/native").c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/app/native/data").c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/data").c_str(), 0700));
        data = root + "/app/native/data/";
        // The built-in effects every drawing needs: without them the start stops.
        std::string why;
        ASSERT_TRUE(ov::modelfile::WriteBuiltInEffects(data, why)) << why;
        ASSERT_EQ(0, chdir(root.c_str()));
        ASSERT_TRUE(AppPlaybook::GetInstance().initFolders());
        platform::SetPpsRoot(root + "/pps");
        platform::SetMediaClock(&MediaClock);
        platform::SetMediaPlayTime(3000);
        platform::ClearScriptedEvents();
        vantry::os::Timer::setMicroSecondClock(&RealClock);
        s_realMicros = 1000000;
        TouchScreenBase::ResetQueue();
    }
    void TearDown() override
    {
        vantry::os::Timer::setMicroSecondClock(nullptr);
        platform::SetMediaClock(nullptr);
        platform::SetPpsRoot("");
        platform::ClearScriptedEvents();
        GS_LoadMenu::SetMenuLoader(nullptr);
        // The game moved the engine's working directory (shared by every file system) into
        // the data folder; a new file system clears it again for the tests that follow.
        vantry::intrusive_ptr<vantry::io::IFileSystem> clear(new vantry::io::CFileSystem());
        ASSERT_EQ(0, chdir(previous.c_str()));
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(0, std::system(command.c_str()));
    }
    // "strings.ova" with the main texts in English, and the menu data.
    void WriteGameData()
    {
        std::vector<ov::tools::SStringTableEntry> entries = {
            {"STR_PRESS", "Touch the screen"}, {"STR_LOADING", "Loading"}};
        ov::tools::SStringTableFiles files;
        ASSERT_TRUE(ov::tools::writeStringTable(entries, files));
        ov::tools::OvaWriter ova;
        const auto text = [](const std::vector<unsigned char>& b) {
            return std::string(b.begin(), b.end());
        };
        ova.addPlain(ov::tools::stringTextsFileName("MAIN", "EN"), text(files.texts));
        ova.addPlain(ov::tools::stringOffsetsFileName("MAIN", "EN"), text(files.offsets));
        ova.addPlain(ov::tools::stringNamesFileName("MAIN"), text(files.names));
        ASSERT_TRUE(ova.writeFile(data + "strings.ova"));
        WriteFile(data + "menus.lvc", std::string("VK\0\3", 4));
        WriteFile(data + "ovlogo.mp4", "logo");
        WriteFile(data + "k4intro.mp4", "intro");
    }
    SOVGameOptions HeadlessOptions()
    {
        SOVGameOptions o;
        o.Surface.AllowWindow = false;
        o.ClockMs = [] { return std::int64_t(s_realMicros / 1000); };
        o.SleepMs = [](int) {};
        o.DuringVideo = [](int) { s_mediaNow += 100; };
        return o;
    }
    std::string previous;
    std::string root;
    std::string data;
};

class CMainMenu : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == GSK_MENU; }
    void Update() override {}
    void Render() override {}
};

// The menu manager's part of the boot: loads in three units, then gives a main menu.
class CFakeMenus : public IMenuLoader
{
public:
    void LoadInit() override { ++inits; }
    bool Load(CMemoryStream* data) override { return data && ++units == 3; }
    void OnEnter() override {}
    vqGameState* CreateMainMenu() override { return new CMainMenu(); }
    int inits = 0;
    int units = 0;
};

int TopKind()
{
    if (!Application::HasInstance() || !Application::GetInstance()->CurrentState())
        return 0;
    for (int kind : {GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU})
        if (Application::GetInstance()->CurrentState()->isKindOf(kind))
            return kind;
    return -1;
}

// A private X server for a window run when the environment has none: Xvfb on a free display
// number, stopped (and DISPLAY unset) when the object goes.
class CPrivateXServer
{
public:
    CPrivateXServer(const CPrivateXServer&) = delete;
    CPrivateXServer& operator=(const CPrivateXServer&) = delete;
    CPrivateXServer()
    {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0)
            return;
        for (int n = 100 + int(getpid() % 200), tries = 0; tries < 10 && m_pid <= 0; ++n, ++tries) {
            const std::string display = ":" + std::to_string(n);
            if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
                continue;
            const pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execl(xvfb, "Xvfb", display.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
                      "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0)
                return;
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            // The server is up once its socket exists; one that exits (display taken) is not.
            for (int wait = 0; wait < 200; ++wait) {
                if (access(socket.c_str(), F_OK) == 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                    m_pid = pid;
                    setenv("DISPLAY", display.c_str(), 1);
                    break;
                }
                if (waitpid(pid, nullptr, WNOHANG) == pid)
                    break;
                usleep(50000);
            }
            if (m_pid <= 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~CPrivateXServer()
    {
        if (m_pid <= 0)
            return;
        unsetenv("DISPLAY");
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

} // namespace

TEST_F(SShellFixture, IntroVideosSkipOnlyTheSecondAndPauseWithTheWindow)
{
    WriteGameData();
    VideoPlayer player("group_1");
    s_mediaNow = 0;
    // The logo: a release does not skip it.
    VideoPlayer::s_isLogo = true;
    player.play((data + "ovlogo.mp4").c_str());
    player.onTouchRelease(0, 10, 10);
    EXPECT_TRUE(player.isPlaying());
    // Minimised at 1200 ms: paused, still "playing" while time passes; resumed at 1200.
    s_mediaNow = 1200;
    EXPECT_TRUE(player.isPlaying());
    player.onMinimizedOrInvisible();
    s_mediaNow = 60000;
    EXPECT_TRUE(player.isPlaying());
    player.onFullScreen();
    s_mediaNow = 60500;
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(1700, player.m_position);
    s_mediaNow = 61800; // 3000 ms of play in all
    EXPECT_FALSE(player.isPlaying());
    player.stop();
    // The intro: a release ends it at the next poll.
    VideoPlayer::s_isLogo = false;
    player.play((data + "k4intro.mp4").c_str());
    EXPECT_TRUE(player.isPlaying());
    player.onTouchRelease(0, 10, 10);
    EXPECT_FALSE(player.isPlaying());
    // A missing video ends at once.
    player.play((data + "missing.mp4").c_str());
    EXPECT_FALSE(player.isPlaying());
    // A turn of the screen while a video plays turns the window, as in the game.
    const int rotation = Screen::GetInstance().m_rotation;
    player.onScreenRotationChanged(90);
    EXPECT_EQ(90, Screen::GetInstance().m_rotation);
    Screen::GetInstance().setRotation(rotation);
}

// What the platform's event stream does while the intro videos play, through the game's own
// start: its touches and window changes reach the player, not the game. A tap skips the intro
// but not the logo; minimising pauses the logo, which then plays on from where it stopped.
TEST_F(SShellFixture, DuringTheIntroVideosThePlatformsEventsGoToThePlayer)
{
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    int polls[2] = {0, 0};
    s_mediaNow = 0;
    options.DuringVideo = [&polls](int video) {
        const int poll = ++polls[video];
        s_mediaNow += 100;
        if (poll == 5) {
            platform::ScriptTouch(platform::ESE_TOUCH, 0, 500, 300);
            platform::ScriptTouch(platform::ESE_RELEASE, 0, 500, 300);
        }
        if (video == 0 && poll == 10)
            platform::ScriptWindowState(platform::EWS_THUMBNAIL);
        if (video == 0 && poll == 20)
            platform::ScriptWindowState(platform::EWS_FULLSCREEN);
    };
    options.AfterFrame = [](int) { platform::ScriptExit(); };
    OVGame game;
    EXPECT_EQ(0, game.start(options));
    // The logo: 3000 ms of play at 100 ms a poll, and the 1000 ms it lay minimised.
    EXPECT_EQ(40, polls[0]);
    // The intro ends at the poll after the tap.
    EXPECT_EQ(5, polls[1]);
}

// An exit from the platform while an intro video plays, playing or minimised, ends the run
// there: the rest of the videos do not play, the game never runs a frame and is torn down.
TEST_F(SShellFixture, AnExitDuringTheIntroVideosEndsTheRun)
{
    WriteGameData();
    struct SCase
    {
        const char* what;
        int video;     // the video the exit comes in
        bool minimise; // the window is minimised (the video paused) first
    };
    const SCase cases[] = {
        {"the logo playing", 0, false}, {"the logo paused", 0, true}, {"the intro playing", 1, false}};
    for (const SCase& c : cases) {
        CFakeMenus menus;
        GS_LoadMenu::SetMenuLoader(&menus);
        SOVGameOptions options = HeadlessOptions();
        int polls[2] = {0, 0};
        options.DuringVideo = [&polls, &c](int video) {
            const int poll = ++polls[video];
            s_mediaNow += 100;
            if (video == c.video && c.minimise && poll == 3)
                platform::ScriptWindowState(platform::EWS_THUMBNAIL);
            if (video == c.video && poll == 5)
                platform::ScriptExit();
            if (poll == 1000) // a lost exit would leave a paused video polled for ever
                platform::ScriptWindowState(platform::EWS_FULLSCREEN);
        };
        int frames = 0;
        options.AfterFrame = [&frames](int) {
            ++frames;
            platform::ScriptExit();
        };
        OVGame game;
        EXPECT_EQ(0, game.start(options)) << c.what;
        EXPECT_EQ(5, polls[c.video]) << c.what;
        if (c.video == 0) {
            EXPECT_EQ(0, polls[1]) << c.what << ": the intro does not play";
        }
        EXPECT_EQ(0, frames) << c.what;
        EXPECT_FALSE(Application::HasInstance()) << c.what;
        GS_LoadMenu::SetMenuLoader(nullptr);
    }
}

// Whether its video played or could not be attached (the sample set has no videos), a player
// takes its renderer context and the context's published state with it.
TEST_F(SShellFixture, AVideoPlayerLeavesNoRendererContextBehind)
{
    WriteGameData();
    const std::string contexts = root + "/pps/services/multimedia/renderer/context";
    const auto count = [&contexts] {
        int n = 0;
        if (DIR* dir = opendir(contexts.c_str())) {
            while (const dirent* e = readdir(dir))
                n += e->d_name[0] != '.';
            closedir(dir);
        }
        return n;
    };
    for (const char* video : {"ovlogo.mp4", "missing.mp4"}) {
        {
            VideoPlayer player("group_1");
            player.play((data + video).c_str());
            EXPECT_EQ(1, count()) << video;
        }
        EXPECT_EQ(0, count()) << video;
    }
}

TEST_F(SShellFixture, VideoNamesAndTheVideoMark)
{
    AppPlaybook& playbook = AppPlaybook::GetInstance();
    EXPECT_EQ(data + "ovlogo.mp4", playbook.getVideoFileName(0));
    struct stat st;
    EXPECT_NE(0, stat((root + "/data/video.sav").c_str(), &st));
    EXPECT_EQ(data + "k4intro.mp4", playbook.getVideoFileName(1));
    ASSERT_EQ(0, stat((root + "/data/video.sav").c_str(), &st));
    EXPECT_EQ(1, st.st_size);
}

TEST_F(SShellFixture, WithoutStringsArchiveTheGameStopsWithAMessage)
{
    testing::internal::CaptureStdout();
    OVGame game;
    const int status = game.start(HeadlessOptions());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, out.find("Cannot open \"strings.ova\""));
    EXPECT_FALSE(Application::HasInstance());
}

TEST_F(SShellFixture, WithoutAnEGLConfigurationTheGameStopsWithAMessage)
{
    WriteGameData();
    SOVGameOptions options = HeadlessOptions();
    options.Surface.RedBits = 64; // no configuration has that
    testing::internal::CaptureStdout();
    OVGame game;
    const int status = game.start(options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, out.find("No EGL configuration"));
}

TEST_F(SShellFixture, HeadlessBootReachesTheMainMenuUnderTheSplash)
{
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    std::vector<int> tops;
    SOVGameOptions options = HeadlessOptions();
    int splashFrames = 0;
    options.AfterFrame = [&](int frame) {
        s_realMicros += 20000; // 20 ms per frame
        const int top = TopKind();
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        if (top == GSK_SPLASH && ++splashFrames == 3) {
            platform::ScriptTouch(platform::ESE_TOUCH, 0, 500, 300);
            platform::ScriptTouch(platform::ESE_RELEASE, 0, 500, 300);
        }
        if (top == GSK_MENU || frame > 200)
            platform::ScriptExit();
    };
    OVGame game;
    const int status = game.start(options);
    EXPECT_EQ(0, status);
    EXPECT_EQ((std::vector<int>{GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU}), tops);
    EXPECT_EQ(1, menus.inits);
    EXPECT_EQ(3, menus.units);
    EXPECT_FALSE(Application::HasInstance()) << "the exit tears the game down";
}

// The game's random picks start from the clock's real time in milliseconds at the shell's
// start-up, so no two runs play alike: the time of day (past 32 bits of milliseconds, which wrap),
// any other time the clock gives, and in a scripted run (OV_SCRIPT with a frame time, read as the
// surface is made) the stepped clock's start, 0, so every run of a script plays the same. The
// seed is read as the first intro video plays, before the game has drawn anything.
TEST_F(SShellFixture, TheRandomSeedIsTheClocksRealTimeAtStartUp)
{
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    struct SCase
    {
        const char* what;
        vantry::u64 micros;   // the time of day the clock gives
        const char* script;   // OV_SCRIPT's text, or null
        std::uint32_t seed;
    };
    const std::uint64_t day = 1766000000123ull; // milliseconds of a time of day
    const SCase cases[] = {
        {"a second", 1000000, nullptr, 1000},
        {"a time of day", day * 1000 + 999, nullptr, std::uint32_t(day)},
        {"a scripted run", day * 1000, "1 frametime 33\n", 0},
    };
    for (const SCase& c : cases) {
        s_realMicros = c.micros;
        const std::string script = root + "/script.txt";
        if (c.script != nullptr) {
            WriteFile(script, c.script);
            setenv("OV_SCRIPT", script.c_str(), 1);
            // The run's clock as the program's entry point gives it: the script runner's.
            vantry::os::Timer::setMicroSecondClock(&platform::ScriptClockMicros);
        }
        // What an earlier run or test left, which the start-up must not keep.
        g_nRandomSeed = 12345;
        std::uint32_t seen = 12345;
        bool polled = false;
        SOVGameOptions options = HeadlessOptions();
        options.DuringVideo = [&](int) {
            if (!polled)
                seen = g_nRandomSeed;
            polled = true;
            platform::ScriptExit();
        };
        testing::internal::CaptureStdout();
        {
            OVGame game;
            game.start(options);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        unsetenv("OV_SCRIPT");
        platform::ClearScript();
        vantry::os::Timer::setMicroSecondClock(&RealClock);
        ASSERT_TRUE(polled) << c.what << "\n" << out;
        EXPECT_EQ(c.seed, seen) << c.what;
    }
}

// What a run prints: the messages logged at or above the setting's level (warnings and errors
// by default), each line whole and a warning's or an error's beginning with "Warning: " or
// "Error: "; never the engine's console fallback, whatever the setting.
TEST_F(SShellFixture, ARunPrintsItsLoggedWarningsAndErrorsAsWholeLinesAndNoConsoleText)
{
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    struct SCase
    {
        const char* setting; // OV_LOG, null: unset
        bool info;
        bool warning;
    };
    const SCase cases[] = {{nullptr, false, true}, {"info", true, true}, {"error", false, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting)
            setenv("OV_LOG", c.setting, 1);
        else
            unsetenv("OV_LOG");
        SOVGameOptions options = HeadlessOptions();
        options.AfterFrame = [](int frame) {
            s_realMicros += 20000;
            if (frame != 2)
                return;
            // The engine's console fallback, which writes nowhere.
            vantry::os::Printer::print("- Error - File not found   -");
            vantry::os::Printer::log("an engine note", vantry::ELL_INFORMATION);
            vantry::os::Printer::logf(vantry::ELL_WARNING, "an engine warning %d", 2);
            // Each line of a text of several lines is a line of its level.
            vantry::os::Printer::log("two lines\nof a warning", vantry::ELL_WARNING);
            vantry::os::Printer::log(L"a wide error", vantry::ELL_ERROR);
            vantry::os::Printer::log("an error", "with its hint", vantry::ELL_ERROR);
            std::printf("after");
            std::fflush(stdout);
            platform::ScriptExit();
        };
        testing::internal::CaptureStdout();
        OVGame game;
        game.start(options);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string::npos, out.find("File not found")) << out;
        EXPECT_EQ(c.info, out.find("\nan engine note\n") != std::string::npos) << out;
        EXPECT_EQ(c.warning, out.find("\nWarning: an engine warning 2\n") != std::string::npos) << out;
        EXPECT_EQ(c.warning, out.find("\nWarning: two lines\nWarning: of a warning\n") != std::string::npos) << out;
        EXPECT_NE(std::string::npos, out.find("Error: a wide error\nError: an error: with its hint\nafter")) << out;
    }
    unsetenv("OV_LOG");
}

// A run whose output goes to a file and that is killed has written every whole line before the
// kill: the program's output is line-buffered, not held until the buffer fills. The test runs
// the game in a process of its own (this program again, running the case below) and kills it
// once the game has shown that its line is out.
TEST_F(SShellFixture, AKilledRunHasWrittenItsLinesBeforeTheKill)
{
    const std::string mark = root + "/logged";
    const std::string log = root + "/output.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back("OV_SHELL_KILL_MARK=" + mark);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=SShellFixture.ARunThatIsKilled";
    char* argv[] = {&program[0], &filter[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()));
    posix_spawn_file_actions_destroy(&actions);
    // The mark comes once the line is logged (or the process ends without it; the deadline
    // only keeps a broken run from hanging the test).
    int status = 0;
    bool ended = false;
    const time_t deadline = time(nullptr) + 300;
    while (access(mark.c_str(), F_OK) != 0 && !ended && time(nullptr) < deadline) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        usleep(20000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
    }
    ASSERT_EQ(0, access(mark.c_str(), F_OK)) << "the run ended before it logged its line";
    FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_NE(nullptr, f);
    std::string out;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;)
        out.append(chunk, n);
    std::fclose(f);
    EXPECT_NE(std::string::npos, out.find("a warning before the kill\n")) << out;
    // The killed process's scratch folder, which it named in its mark.
    if (FILE* m = std::fopen(mark.c_str(), "r")) {
        char childRoot[1024] = {};
        const size_t n = std::fread(childRoot, 1, sizeof(childRoot) - 1, m);
        std::fclose(m);
        const std::string folder(childRoot, n);
        if (folder.rfind("/tmp/ovshell-", 0) == 0) {
            EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
        }
    }
}

// The run of the case above, in its own process; skipped anywhere else.
TEST_F(SShellFixture, ARunThatIsKilled)
{
    const char* mark = std::getenv("OV_SHELL_KILL_MARK");
    if (!mark)
        GTEST_SKIP() << "the process that AKilledRunHasWrittenItsLinesBeforeTheKill kills";
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    options.MaxFrames = 1000000; // the kill comes long before, but a lost parent is no reason
                                 // to run for ever
    const std::string markPath = mark;
    const std::string ownRoot = root;
    int logged = 0;
    int splashFrames = 0;
    options.AfterFrame = [markPath, ownRoot, &logged, &splashFrames](int frame) {
        s_realMicros += 20000;
        if (TopKind() == GSK_SPLASH && ++splashFrames == 3) {
            platform::ScriptTouch(platform::ESE_TOUCH, 0, 500, 300);
            platform::ScriptTouch(platform::ESE_RELEASE, 0, 500, 300);
        }
        // On the main menu, when the start-up's reports (some of which flush the output
        // themselves) are all out.
        if (logged == 0 && TopKind() == GSK_MENU) {
            vantry::os::Printer::log("a warning before the kill", vantry::ELL_WARNING);
            logged = frame;
        }
        if (logged > 0 && frame == logged + 2) {
            // The killed process leaves its folder to the killer; the mark appears whole.
            WriteFile(markPath + ".part", ownRoot);
            std::rename((markPath + ".part").c_str(), markPath.c_str());
        }
    };
    OVGame game;
    game.start(options); // runs until it is killed
}

TEST_F(SShellFixture, AMissingMenuDataFileStopsTheBootWithAMessage)
{
    WriteGameData();
    std::remove((data + "menus.lvc").c_str());
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    options.AfterFrame = [](int) { s_realMicros += 20000; };
    options.MaxFrames = 100;
    testing::internal::CaptureStdout();
    OVGame game;
    const int status = game.start(options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, out.find("\"menus.lvc\" is missing"));
    EXPECT_EQ(0, menus.inits);
}

TEST_F(SShellFixture, MinimisedWindowNeitherUpdatesNorDraws)
{
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    int updatesWhileMinimised = -1;
    int sleeps100 = 0;
    options.SleepMs = [&](int ms) { sleeps100 += ms == 100; };
    options.AfterFrame = [&](int frame) {
        s_realMicros += 20000;
        Application* app = Application::GetInstance();
        if (frame == 2) {
            platform::ScriptWindowState(platform::EWS_THUMBNAIL);
            platform::ScriptKeyboard(true); // ignored while minimised
        }
        if (frame == 3)
            updatesWhileMinimised = app->m_frameCounter;
        if (frame == 6) {
            EXPECT_EQ(updatesWhileMinimised, app->m_frameCounter);
            EXPECT_TRUE(app->m_interrupted);
            platform::ScriptWindowState(platform::EWS_FULLSCREEN);
        }
        if (frame == 8) {
            EXPECT_FALSE(app->m_interrupted);
            EXPECT_GT(app->m_frameCounter, updatesWhileMinimised);
            platform::ScriptExit();
        }
    };
    OVGame game;
    EXPECT_EQ(0, game.start(options));
    EXPECT_EQ(4, sleeps100); // frames 3 to 6
}

// The virtual keyboard pauses the game as minimising does while the window is full screen; while
// the window is a thumbnail its events are ignored, so its hiding does not resume the game.
TEST_F(SShellFixture, TheKeyboardPausesAFullScreenGameAndIsIgnoredWhileMinimised)
{
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    std::vector<bool> interrupted;
    options.AfterFrame = [&](int frame) {
        s_realMicros += 20000;
        Application* app = Application::GetInstance();
        interrupted.push_back(app->m_interrupted);
        switch (frame) {
        case 2: platform::ScriptKeyboard(true); break;   // frame 3: paused
        case 3: platform::ScriptKeyboard(false); break;  // frame 4: resumed
        case 4: platform::ScriptWindowState(platform::EWS_THUMBNAIL); break;  // 5: paused
        case 5: platform::ScriptKeyboard(false); break;  // 6: ignored, still paused
        case 6: platform::ScriptWindowState(platform::EWS_FULLSCREEN); break;  // 7: resumed
        case 7: platform::ScriptExit(); break;
        default: break;
        }
    };
    OVGame game;
    EXPECT_EQ(0, game.start(options));
    EXPECT_EQ((std::vector<bool>{false, false, true, false, true, true, false}), interrupted);
}

TEST_F(SShellFixture, AWindowRunTakesMouseClicks)
{
    // Without a display of its own the test runs a private X server (Xvfb, installed by the
    // set-up script).
    const char* display = std::getenv("DISPLAY");
    std::unique_ptr<CPrivateXServer> server;
    if (!display || !*display) {
        server.reset(new CPrivateXServer());
        if (!server->Running())
            GTEST_SKIP() << "no X display, and no Xvfb to make one";
    }
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    options.Surface.AllowWindow = true;
    int splashFrames = 0;
    bool sawMenu = false;
    options.AfterFrame = [&](int frame) {
        s_realMicros += 20000;
        const int top = TopKind();
        if (top == GSK_SPLASH && ++splashFrames == 3) {
            platform::GLSurface* surface = Screen::GetInstance().getSurface();
            ASSERT_TRUE(surface->IsWindow());
            testsupport::SendMouseButton(surface, true, 512, 300);
            testsupport::SendMouseButton(surface, false, 512, 300);
        }
        sawMenu = sawMenu || top == GSK_MENU;
        if (sawMenu || frame > 300)
            platform::ScriptExit();
    };
    OVGame game;
    EXPECT_EQ(0, game.start(options));
    EXPECT_TRUE(sawMenu) << "a click dismissed the splash";
}

// The save folder's file functions against what may stand in a file's place: a link planted
// where the temporary file goes, a temporary file left by a crash, a FIFO or a device where a
// save is read.
namespace {

std::string ReadText(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (!ReadSaveFile(path, bytes))
        return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

struct STemporaryCase
{
    const char* what;
    const char* setup;  // shell commands run in the folder "sf" before the write
};
const STemporaryCase TemporaryCases[] = {
    {"nothing in the way", ":"},
    {"a temporary file left by a crash", "printf stale > save.dat.tmp"},
    {"a link to another file", "ln -s victim.txt save.dat.tmp"},
    {"a dangling link", "ln -s missing.txt save.dat.tmp"},
};

// The write goes to a fresh temporary file and never through a link: the link's target keeps its
// bytes and the save holds the new ones.
TEST(SaveFile, TheTemporaryFileIsCreatedAfreshNeverThroughALink)
{
    for (const STemporaryCase& c : TemporaryCases) {
        const std::string prepare =
            std::string("rm -rf sf && mkdir sf && cd sf && printf victim > victim.txt && ") + c.setup;
        ASSERT_EQ(0, std::system(prepare.c_str())) << c.what;
        const std::string data = "new save";
        EXPECT_TRUE(WriteSaveFile("sf/save.dat", data.data(), data.size())) << c.what;
        EXPECT_EQ(data, ReadText("sf/save.dat")) << c.what;
        EXPECT_EQ("victim", ReadText("sf/victim.txt")) << c.what;
        EXPECT_FALSE(ExistsSaveFile("sf/missing.txt")) << c.what;
        EXPECT_NE(0, access("sf/save.dat.tmp", F_OK)) << c.what;
    }
}

// A FIFO or a device where a save is read gives a failed read at once (the caller then uses its
// defaults), never a blocked or endless read.
TEST(SaveFile, FifosAndDevicesAreNotReadAsSaves)
{
    ASSERT_EQ(0, std::system("rm -rf sf && mkdir sf && mkfifo sf/pipe.dat && ln -s /dev/zero sf/zero.dat"));
    for (const char* path : {"sf/pipe.dat", "sf/zero.dat"}) {
        const int read = ov::test::RunInChild(
            [path] {
                std::vector<unsigned char> bytes;
                return ReadSaveFile(path, bytes) ? 1 : 0;
            },
            20);
        EXPECT_EQ(0, read) << path;  // 1: read, -1: blocked
    }
}

}  // namespace

// The level's share of the saves through ILevelProgress: the checkpoint share after the
// achievements' block (read back into the level, a refused or cut share deletes the save),
// the interface image (its version checked by the level, a refused file deleted) and the
// equipment of a level save read back when the level does not carry the old one over.
namespace {

// A level whose checkpoint share is a marker and one value, whose interface image is the
// version 19 (native) and one byte, and whose equipment is one int.
class CProgressLevel : public ILevelProgress
{
public:
    bool SaveCheckpoint(CMemoryStream* s) override
    {
        s->WriteInt(0xA00B);
        s->WriteInt(value);
        return true;
    }
    bool LoadCheckpoint(CMemoryStream* s) override
    {
        const int marker = s->ReadInt();
        const int v = s->ReadInt();
        if (refuseCheckpoint || s->HasError() || marker != 0xA00B)
            return false;
        value = v;
        return true;
    }
    bool CarriesEquipmentOver() const override { return false; }
    bool SaveEquipment(CMemoryStream* s) override
    {
        s->WriteInt(equipment);
        return true;
    }
    bool LoadEquipment(CMemoryStream* s) override
    {
        equipment = s->ReadInt();
        return !s->HasError();
    }
    bool SaveInterface(std::vector<std::uint8_t>& image) override
    {
        image = {19, 0, 0, 0, layout};
        return true;
    }
    bool LoadInterface(const std::uint8_t* data, std::size_t size) override
    {
        if (size != 5 || data[0] != 19) {
            std::printf("INTERFACE save version mismatch!!!\n");
            return false;
        }
        layout = data[4];
        return true;
    }

    int value = 0;
    int equipment = 0;
    std::uint8_t layout = 0;
    bool refuseCheckpoint = false;
};

struct LevelProgress : ::testing::Test
{
    void SetUp() override
    {
        char templ[] = "/tmp/ovprogress-XXXXXX";
        folder = mkdtemp(templ);
        strSavePath = folder + "/";
        app = Application::GetInstance();
        app->SetLevelProgress(&level);
    }
    void TearDown() override
    {
        app->SetLevelProgress(nullptr);
        Application::SelfDestroy();
        EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
    }
    std::vector<unsigned char> Read(const char* name)
    {
        std::vector<unsigned char> bytes;
        ReadSaveFile(SavePathOf(name), bytes);
        return bytes;
    }

    std::string folder;
    Application* app = nullptr;
    CProgressLevel level;
};

} // namespace

TEST_F(LevelProgress, CheckpointShareFollowsTheAchievementsAndReadsBack)
{
    level.value = 4711;
    ASSERT_TRUE(app->SaveCheckPoint());
    const std::vector<unsigned char> bytes = Read("game_save.dat");
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(35, bytes[0]);  // the version, native order
    const unsigned char share[8] = {0, 0, 0xA0, 0x0B, 0, 0, 0x12, 0x67};
    EXPECT_EQ(0, std::memcmp(share, bytes.data() + bytes.size() - 8, 8)) << "the level's share comes last";
    level.value = 0;
    ASSERT_TRUE(app->LoadCheckPoint());
    EXPECT_EQ(4711, level.value);

    // A share the level refuses, or one cut short, deletes the checkpoint.
    for (int c = 0; c < 2; ++c) {
        ASSERT_TRUE(app->SaveCheckPoint());
        if (c == 0) {
            level.refuseCheckpoint = true;
        } else {
            std::vector<unsigned char> cut = Read("game_save.dat");
            cut.resize(cut.size() - 3);
            ASSERT_TRUE(WriteSaveFile(SavePathOf("game_save.dat"), cut.data(), cut.size()));
        }
        EXPECT_FALSE(app->LoadCheckPoint()) << c;
        EXPECT_FALSE(ExistsSaveFile(SavePathOf("game_save.dat"))) << c;
        level.refuseCheckpoint = false;
    }
}

TEST_F(LevelProgress, InterfaceImageIsTheLevelsOwnAndARefusedOneIsDeleted)
{
    level.layout = 7;
    ASSERT_TRUE(app->SaveInterfaceData());
    EXPECT_EQ(std::vector<unsigned char>({19, 0, 0, 0, 7}), Read("interface.dat"));
    level.layout = 0;
    ASSERT_TRUE(app->LoadInterfaceData());
    EXPECT_EQ(7, level.layout);

    const unsigned char other[5] = {18, 0, 0, 0, 9};
    ASSERT_TRUE(WriteSaveFile(SavePathOf("interface.dat"), other, sizeof other));
    vantry::test::CCapturingLogger logged;
    EXPECT_FALSE(app->LoadInterfaceData());
    EXPECT_NE(std::string::npos, logged.text().find("DELETING INTERFACE SAVE!!!"));
    EXPECT_FALSE(ExistsSaveFile(SavePathOf("interface.dat")));
    EXPECT_EQ(7, level.layout);

    app->SetLevelProgress(nullptr);
    EXPECT_FALSE(app->SaveInterfaceData());  // no level: nothing to write
    EXPECT_FALSE(ExistsSaveFile(SavePathOf("interface.dat")));
}

TEST_F(LevelProgress, LevelSaveEquipmentReadsBackIntoTheLevel)
{
    level.equipment = 42;
    ASSERT_TRUE(app->SaveLevel("l02", 3, false));
    level.equipment = 0;
    ASSERT_TRUE(app->LoadLevelSave());
    EXPECT_EQ(42, level.equipment);
    std::string name;
    int section = 0;
    app->GetSavedLevelName(name, section);
    EXPECT_EQ("l02", name);
    EXPECT_EQ(3, section);
}

// The leaderboard's replies reach the game through the application's side of the online client:
// the top ranking gives the multiplayer manager the player's XP, evolve count and level; the
// first-game bonus, once the service confirms it, sets the manager's reward flag and earns the
// local online-reward achievement, saved at once. Against our web test server.
TEST(OnlineProgression, TheLeaderboardsRepliesReachTheManagerAndTheRewardAchievement)
{
    char templ[] = "/tmp/ovreward-XXXXXX";
    const std::string folder = mkdtemp(templ);
    strSavePath = folder + "/";
    {
        ConfiguredService service;
        ASSERT_TRUE(service.configured);
        service.server.AddUser("neo", "pw", 12);
        Application* app = Application::GetInstance();
        app->Init(nullptr);  // stops without texts, after the online client's game side is in
        MpManager* mp = MpManager::Singleton;
        ASSERT_NE(nullptr, mp);
        CComponentMPLevelXPTable levels;
        levels.m_levelXp = {100, 300, 1000, 2000};
        mp->LoadLevelXPData(&levels);
        QorvexLeaderBoard board;
        board.SetUID("12");

        board.UploadScore(4, 10, 3, 70, 1500, 0, 0, 0, 0, false, 1, false, false, false);
        ASSERT_TRUE(ConfiguredService::Run(board));
        board.SendGetRankingTop(10, 0);
        ASSERT_TRUE(ConfiguredService::Run(board));
        EXPECT_EQ(1500, mp->m_totalXp);
        EXPECT_EQ(0, mp->m_evolveCount);
        EXPECT_EQ(3, mp->m_rankLevel);

        EXPECT_FALSE(CGameTrophy::Singleton->m_achievements[22].done);
        board.GiveAchievement();
        ASSERT_TRUE(ConfiguredService::Run(board));
        EXPECT_EQ(1900, mp->m_totalXp);
        EXPECT_EQ(3, mp->m_rankLevel);
        EXPECT_TRUE(mp->m_firstGameReward);
        EXPECT_TRUE(CGameTrophy::Singleton->m_achievements[22].enabled);
        EXPECT_TRUE(CGameTrophy::Singleton->m_achievements[22].done);
        std::vector<unsigned char> saved;
        ASSERT_TRUE(ReadSaveFile(SavePathOf(CGameTrophy::FILE_NAME), saved));
        ASSERT_EQ(std::size_t(4 + 8 * 48), saved.size());
        EXPECT_EQ(1, saved[4 + 8 * 22]);      // enabled
        EXPECT_EQ(1, saved[4 + 8 * 22 + 1]);  // done
        Application::SelfDestroy();
    }
    EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
}
