#include "engine/collada/CColladaResFileManager.h"
#include "engine/core/IDevice.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/Platform.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/states/GS_FaneMinigame.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/CStrings.h"
#include "game/app/CSongListView.h"
#include "game/app/ILevelProgress.h"
#include "game/app/OVGame.h"
#include "game/app/SaveFile.h"
#include "game/app/cMediaPlayer.h"
#include "game/menus/Sprite.h"
#include "game/states/vqGameState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

TEST_F(SAppFixture, CarryOverUsesOnlyAnOldSaveThatHoldsEquipment)
{
    CFakeLevel level;
    app->SetLevelProgress(&level);
    struct SCase
    {
        const char* what;
        int oldSave; // 0 none, 1 header only, 2 with equipment 7, 3 version 11
        int expected;
    };
    const SCase cases[] = {{"no old save", 0, 5},
                           {"header-only old save", 1, 5},
                           {"old save with equipment", 2, 7},
                           {"old save of another version", 3, 5}};
    for (const SCase& c : cases) {
        app->DeleteLevelSaveGame();
        level.carryOver = false;
        level.equipment = 7;
        if (c.oldSave == 1 || c.oldSave == 3) {
            ASSERT_TRUE(app->SaveLevel("A", 1, true));
        }
        if (c.oldSave == 2) {
            ASSERT_TRUE(app->SaveLevel("A", 1, false));
        }
        if (c.oldSave == 3) {
            std::vector<unsigned char> bytes = Read("level_save.dat");
            bytes[0] = 11;
            ASSERT_TRUE(WriteSaveFile(SavePathOf("level_save.dat"), bytes.data(), bytes.size()));
        }
        level.carryOver = true;
        level.equipment = 5;
        ASSERT_TRUE(app->SaveLevel("B", 2, false)) << c.what;
        const std::vector<unsigned char> bytes = Read("level_save.dat");
        ASSERT_EQ(19u, bytes.size()) << c.what; // 15-byte header + one int of equipment
        EXPECT_EQ(15, bytes[7]) << c.what;      // the data offset points past the header
        EXPECT_EQ(c.expected, bytes[18]) << c.what;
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
