// The level's frame and lookups: the frame order, target selection and the AI's respawn.
#include "engine/core/CMatrix4.h"
#include "engine/core/os.h"
#include "engine/scene/SViewFrustum.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CGroupComponent.h"
#include "game/app/AppGlobals.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/Platform.h"
#include "game/collision/Capsule.h"
#include "game/controls/CButton.h"
#include "game/controls/ILevelMessage.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelTutorials.h"
#include "game/level/LevelFrameHooks.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/level/ILevelInterface.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/IComponent.h"
#include "game/objects/LevelRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CLuaScriptManager.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "game/states/vqStateStack.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/TTarget.h"
#include "tests/support/TargetDummy.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

// The level's frame order and its early returns, both restarts on a state stack, the
// letterbox and the interface opacity of cinematic mode, the timed text.
namespace {

std::vector<std::string> g_frameLog;

struct LogInterface : ILevelInterface
{
    void Update(int) override { g_frameLog.push_back("interface"); }
    void EnableControls(bool on) override { controls = on; }
    bool controls = true;
};

struct LogClient : ILevelFrameClient
{
    explicit LogClient(const char* n) : name(n) {}
    void Update(int) override { g_frameLog.push_back(name); }
    std::string name;
};

struct LogMessageBox : ILevelMessageBox
{
    void Update(int) override { g_frameLog.push_back("message"); }
    bool Init(const std::vector<int>& ids, const std::vector<int>&, int) override
    {
        shown += int(ids.size());
        return accept;
    }
    void Reset() override { ++resets; }
    bool accept = true;
    int shown = 0;
    int resets = 0;
};

struct LogQueue : ILevelMessageQueue
{
    void Update(int) override { g_frameLog.push_back("queue"); }
    bool AddMessage(int id, int, int, const char*) override
    {
        added.push_back(id);
        return true;
    }
    std::vector<int> added;
};

struct LogTutorial : ILevelTutorialStep
{
    explicit LogTutorial(int k) : kind(k) {}
    void Update(int) override { g_frameLog.push_back("tutorial"); }
    void Skip() override { g_frameLog.push_back("tutorial skipped"); }
    int GetTutorialKind() const override { return kind; }
    int kind;
};

struct LogButton : CButton
{
    explicit LogButton(const char* n) : CButton(0, 0, 0, 0), name(n) {}
    void Update() override { g_frameLog.push_back(name); }
    bool Pressed() const override { return IsEnabled() && press; }
    std::string name;
    bool press = false;
};

struct LogComponent : IComponent
{
    LogComponent(CGameObject* owner, const char* n) : IComponent(owner), name(n) {}
    void Update(int) override { g_frameLog.push_back(name); }
    std::string name;
};

// A state that answers a kind and, for the in-game state, owns the level as the game's does.
struct KindState : vqGameState
{
    KindState(int k, CLevel* owned = nullptr) : kind(k), level(owned) {}
    ~KindState() override { delete level; }
    bool isKindOf(int k) const override { return k == kind; }
    void Update() override {}
    void Render() override {}
    int kind;
    CLevel* level;
};

constexpr int KIND_RESPAWN = 1001;
constexpr int KIND_MUSIC_BOX = 1002;
int g_respawnSpawnId = -99;
std::string g_loadingFile;

vqGameState* MakeRespawn(CLevel*, int spawnId)
{
    g_respawnSpawnId = spawnId;
    return new KindState(KIND_RESPAWN);
}
vqGameState* MakeLoading(const char* file)
{
    g_loadingFile = file;
    return new KindState(GSK_LOADING);
}
vqGameState* MakeMenu() { return new KindState(GSK_INGAME_MENU); }
vqGameState* MakeMusicBox() { return new KindState(KIND_MUSIC_BOX); }

struct LevelFrame : ::testing::Test
{
    LevelFrame()
    {
        g_frameLog.clear();
        CLevel::s_stateStack = &stack;
        CLevel::s_stateMakers = {&MakeRespawn, &MakeLoading, &MakeMenu, &MakeMusicBox};
        stack.PushState(new KindState(GSK_INGAME));
        level.m_currentInterface = &ui;
        level.m_levelMessage = &message;
        level.m_levelMessageQueue = &queue;
        level.m_hud = &hud;
        auto pause = std::make_unique<LogButton>("pause");
        auto music = std::make_unique<LogButton>("music box");
        pauseButton = pause.get();
        musicButton = music.get();
        level.SetHudButtons(std::move(pause), std::move(music));
        auto skipT = std::make_unique<LogButton>("skip tutorial");
        auto skipC = std::make_unique<LogButton>("skip cinematic");
        skipTutorial = skipT.get();
        skipCinematic = skipC.get();
        skipTutorial->SetEnabled(false);
        skipCinematic->SetEnabled(false);
        level.SetSkipButtons(std::move(skipT), std::move(skipC));
        zoneObject->AddComponent(std::make_unique<LogComponent>(zoneObject.get(), "zone object"));
        player.AddComponent(std::make_unique<LogComponent>(&player, "player"));
        level.SetPlayer(&player);
        level.GetZonesManager()->AddGlobalObject(std::move(zoneObject));
    }
    ~LevelFrame() override
    {
        level.SetPlayer(nullptr);
        CLevel::s_stateStack = nullptr;
        CLevel::s_stateMakers = SLevelStateMakers();
    }
    vqStateStack stack;
    CLevel level;
    LogInterface ui;
    LogMessageBox message;
    LogQueue queue;
    LogClient hud{"hud"};
    LogButton* pauseButton = nullptr;
    LogButton* musicButton = nullptr;
    LogButton* skipTutorial = nullptr;
    LogButton* skipCinematic = nullptr;
    std::unique_ptr<CGameObject> zoneObject = std::make_unique<CGameObject>(3);
    CGameObject player{1};
};

TEST_F(LevelFrame, UpdatesItsPartsInTheFrameOrder)
{
    LogTutorial tutorial(ILevelTutorialStep::MOVE);
    level.m_currentTutorial = &tutorial;
    level.m_noticeTimer = 100;
    level.Update(50);
    const std::vector<std::string> expected = {"interface", "tutorial", "message", "queue", "pause",
                                               "skip tutorial", "music box", "zone object", "player", "hud"};
    EXPECT_EQ(expected, g_frameLog);
    EXPECT_EQ(50, level.m_elapsedTime);
    EXPECT_EQ(50, level.m_noticeTimer);
    EXPECT_TRUE(skipTutorial->IsEnabled());  // a move step may be skipped
    EXPECT_EQ(1, stack.GetStateCount());
}

TEST_F(LevelFrame, AZonelessDoorRunsWhileOneOfItsTwoZonesIsSeen)
{
    CZonesManager* zones = level.GetZonesManager();
    for (int id : {1, 2, 3})
        zones->AddZone(std::make_unique<CZone>(id));
    std::list<std::string> names;
    auto makeDoor = [&](int id, int zoneA, int zoneB) {
        auto door = std::make_unique<CGameObject>(id);
        auto ai = std::make_unique<CDoorAIComponent>(door.get());
        CComponentZonesLink link;
        link.m_zoneA = zoneA;
        link.m_zoneB = zoneB;
        ai->LoadZonesLink(nullptr, &link);
        door->AddComponent(std::move(ai));
        names.push_back("door " + std::to_string(id));
        door->AddComponent(std::make_unique<LogComponent>(door.get(), names.back().c_str()));
        return zones->AddGlobalObject(std::move(door));
    };
    CGameObject* door12 = makeDoor(60, 1, 2);
    CGameObject* door39 = makeDoor(61, 3, 9);  // its second zone is not in the level
    struct SCase { bool seen1, seen2, seen3; bool runs12, runs39; };
    const SCase Cases[] = {
        {false, false, false, false, false},
        {true, false, false, true, false},
        {false, true, false, true, false},
        {false, false, true, false, true},
        {true, true, true, true, true},
    };
    for (const SCase& c : Cases) {
        zones->FindZone(1)->m_visible = c.seen1;
        zones->FindZone(2)->m_visible = c.seen2;
        zones->FindZone(3)->m_visible = c.seen3;
        g_frameLog.clear();
        level.Update(50);
        const auto ran = [](const char* name) {
            return std::find(g_frameLog.begin(), g_frameLog.end(), name) != g_frameLog.end();
        };
        const std::string row = std::to_string(c.seen1) + std::to_string(c.seen2) + std::to_string(c.seen3);
        EXPECT_EQ(c.runs12, door12->IsEnabled()) << row;
        EXPECT_EQ(c.runs12, ran("door 60")) << row;
        EXPECT_EQ(c.runs39, door39->IsEnabled()) << row;
        EXPECT_EQ(c.runs39, ran("door 61")) << row;
        EXPECT_TRUE(ran("zone object")) << row << ": an object that is no door always runs";
    }
}

// Objects of the level's pools join zones (an alien of a wave, a part of a fire trail); the
// frame runs the zones first, and the pools then run only the objects that belong to none, so
// that every pooled object runs once a frame (twice would make it play at double speed). An
// object whose zone sleeps sleeps with it, as the zone's other objects do.
TEST_F(LevelFrame, APooledObjectRunsOnceAFrameWithItsZoneOrItsPool)
{
    const std::vector<unsigned char> library = golfile::WriteLibrary({{700, "drone", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(library.data(), static_cast<unsigned int>(library.size()), nullptr);
    CComponentLevelPool record;
    record.m_pools = {{700, -1, 2, 0}};
    level.Create(&record, &manager);
    struct SPoolsGo
    {
        CLevel& level;
        ~SPoolsGo() { level.DestroyPools(); }  // before the manager that made them
    } poolsGo{level};
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(10));
    CGameObject* zoned = level.GetElementById(700);
    CGameObject* loose = level.GetElementById(700);
    ASSERT_NE(nullptr, zoned);
    ASSERT_NE(nullptr, loose);
    zoned->AddComponent(std::make_unique<LogComponent>(zoned, "zoned drone"));
    loose->AddComponent(std::make_unique<LogComponent>(loose, "loose drone"));
    zoned->SetZone(zone);

    struct SStep { const char* what; bool zoneAwake; int zonedRuns; };
    const SStep Steps[] = {
        {"zone awake, first frame", true, 1},
        {"zone awake, next frame", true, 1},
        {"zone asleep", false, 0},
    };
    zone->RegisterActive();
    for (const SStep& s : Steps) {
        if (!s.zoneAwake && zone->IsActive())
            zone->UnregisterActive();
        g_frameLog.clear();
        level.Update(50);
        EXPECT_EQ(s.zonedRuns, std::count(g_frameLog.begin(), g_frameLog.end(), "zoned drone")) << s.what;
        EXPECT_EQ(1, std::count(g_frameLog.begin(), g_frameLog.end(), "loose drone")) << s.what;
    }
    zoned->SetZone(nullptr);
    level.GetZonesManager()->Update(0);
}

TEST_F(LevelFrame, MenuButtonsEndTheFrameOnlyForALivingPlayer)
{
    struct SCase { const char* what; bool pause; bool music; bool dead; int topKind; bool frameRuns; };
    static const SCase cases[] = {
        {"pause", true, false, false, GSK_INGAME_MENU, false},
        {"music box", false, true, false, KIND_MUSIC_BOX, false},
        {"pause, player dead", true, false, true, GSK_INGAME, true},
        {"music box, player dead", false, true, true, GSK_INGAME, true},
        {"nothing pressed", false, false, false, GSK_INGAME, true},
    };
    for (const SCase& c : cases) {
        g_frameLog.clear();
        while (stack.GetStateCount() > 1)
            stack.PopState();
        level.m_controlsEnabled = true;
        ui.controls = true;
        // The music box's button as on a platform with playlists (the menu's closing would
        // enable it there; here the controls' switch leaves it off).
        musicButton->SetEnabled(true);
        pauseButton->press = c.pause;
        musicButton->press = c.music;
        player.SetDead(c.dead);
        level.Update(50);
        const bool ran = std::find(g_frameLog.begin(), g_frameLog.end(), "zone object") != g_frameLog.end();
        EXPECT_EQ(c.frameRuns, ran) << c.what;
        EXPECT_TRUE(stack.CurrentState()->isKindOf(c.topKind)) << c.what;
        EXPECT_FALSE(level.m_musicBoxOpen) << c.what;
        EXPECT_EQ(!c.pause || c.dead, ui.controls) << c.what;  // the menu turns the controls off
        EXPECT_EQ("interface", g_frameLog.front()) << c.what;  // what comes before still ran
    }
}

TEST_F(LevelFrame, SkipTutorialButtonFollowsTheStep)
{
    struct SCase { int kind; bool offered; };
    static const SCase cases[] = {
        {ILevelTutorialStep::ROTATE, true}, {ILevelTutorialStep::SHOOT, true},
        {ILevelTutorialStep::JUMP, false}, {ILevelTutorialStep::GRENADE, false},
        {ILevelTutorialStep::PARALYZE, false},
    };
    for (const SCase& c : cases) {
        LogTutorial tutorial(c.kind);
        skipTutorial->SetEnabled(false);
        level.m_currentTutorial = &tutorial;
        level.Update(10);
        EXPECT_EQ(c.offered, skipTutorial->IsEnabled()) << "kind " << c.kind;
        level.m_currentTutorial = nullptr;
        level.Update(10);
        EXPECT_FALSE(skipTutorial->IsEnabled()) << "kind " << c.kind;
    }

    // A script that starts the jump step right after a skippable one (no frame without a step
    // in between): the button offered for the earlier step goes, and a press skips nothing.
    LogTutorial rotate(ILevelTutorialStep::ROTATE);
    LogTutorial jump(ILevelTutorialStep::JUMP);
    level.m_currentTutorial = &rotate;
    level.Update(10);
    ASSERT_TRUE(skipTutorial->IsEnabled());
    level.m_currentTutorial = &jump;
    skipTutorial->press = true;
    g_frameLog.clear();
    level.Update(10);
    EXPECT_FALSE(skipTutorial->IsEnabled());
    EXPECT_EQ(g_frameLog.end(), std::find(g_frameLog.begin(), g_frameLog.end(), "tutorial skipped"));
    skipTutorial->press = false;
    level.m_currentTutorial = nullptr;
    level.Update(10);

    LogTutorial move(ILevelTutorialStep::MOVE);
    level.m_currentTutorial = &move;
    level.m_controlsEnabled = false;
    EXPECT_FALSE(level.SkipTutorial());  // the button is off: the step keeps running
    level.Update(10);
    skipTutorial->press = true;
    g_frameLog.clear();
    level.Update(10);
    EXPECT_NE(g_frameLog.end(), std::find(g_frameLog.begin(), g_frameLog.end(), "tutorial skipped"));
    EXPECT_TRUE(level.m_controlsEnabled);
    level.m_currentTutorial = nullptr;
}

TEST_F(LevelFrame, RestartFromCheckpointOrInPlacePushesTheRespawnState)
{
    // A checkpoint saved at spawn point 7 (the save moves the current spawn point there); the
    // restart from it respawns there, not at the level's start.
    level.SetStartSpawnPointId(3);
    level.SetCurrentSpawnPointId(7);
    level.m_messageLog.push_back({1, {2}});
    level.m_objectiveStringId = 12;

    level.RestartLevel(true);
    EXPECT_EQ(7, g_respawnSpawnId);
    EXPECT_TRUE(stack.CurrentState()->isKindOf(KIND_RESPAWN));
    EXPECT_TRUE(level.m_messageLog.empty());
    EXPECT_EQ(-1, level.m_objectiveStringId);
    stack.PopState();

    level.m_splitMask = 0x5;  // bit 0 set: in place, at the level's own start
    level.RestartLevel(false);
    EXPECT_EQ(3, g_respawnSpawnId);
    EXPECT_TRUE(stack.CurrentState()->isKindOf(KIND_RESPAWN));
    EXPECT_EQ(&level, CLevel::GetLevel());
}

TEST(LevelRestart, ReloadDeletesTheLevelAsItsLastAction)
{
    // The in-game state owns the level; the reload replaces that state, so the level dies
    // inside its own RestartLevel. Under AddressSanitizer any touch after that is caught.
    struct SCase { const char* what; bool menusOnTop; };
    for (const SCase& c : {SCase{"from the in-game state", false}, SCase{"from two menus over it", true}}) {
        vqStateStack stack;
        CLevel::s_stateStack = &stack;
        CLevel::s_stateMakers = {&MakeRespawn, &MakeLoading, &MakeMenu, &MakeMusicBox};
        stack.PushState(new KindState(GSK_MENU));
        CLevel* level = new CLevel();
        level->InitLoading("levels/l02_harbour.lvc");
        level->m_splitMask = 2;  // a section of the level: bit 0 clear
        stack.PushState(new KindState(GSK_INGAME, level));
        if (c.menusOnTop) {
            stack.PushState(new KindState(GSK_INGAME_MENU));
            stack.PushState(new KindState(GSK_CONFIRM));
        }
        g_loadingFile.clear();
        level->RestartLevel(false);
        EXPECT_EQ(nullptr, CLevel::GetLevel()) << c.what;
        EXPECT_EQ("l02_harbour.lvc", g_loadingFile) << c.what;
        ASSERT_EQ(2, stack.GetStateCount()) << c.what;
        EXPECT_TRUE(stack.CurrentState()->isKindOf(GSK_LOADING)) << c.what;
        EXPECT_TRUE(stack.GetState(0)->isKindOf(GSK_MENU)) << c.what;
        CLevel::s_stateStack = nullptr;
        CLevel::s_stateMakers = SLevelStateMakers();
    }
}

// The level's name is its file's base name without the last extension, then ".lvc": a '.'
// inside the base name stays.
TEST(LevelName, TheFilesBaseNameLosesOnlyItsLastExtension)
{
    struct SCase { const char* file; const char* name; };
    for (const SCase& c : {SCase{"levels/l02_harbour.lvc", "l02_harbour.lvc"}, SCase{"levels/a.b.lvl", "a.b.lvc"},
                           SCase{"d.x/level", "level.lvc"}, SCase{"plain", "plain.lvc"}}) {
        CLevel* level = new CLevel();
        level->InitLoading(c.file);
        EXPECT_EQ(c.name, level->GetLevelName()) << c.file;
        delete level;
    }
}

TEST(LevelRestart, WithoutStatesNothingChanges)
{
    vqStateStack stack;
    CLevel::s_stateStack = &stack;
    CLevel level;
    level.m_splitMask = 2;
    level.RestartLevel(false);
    level.RestartLevel(true);
    EXPECT_EQ(0, stack.GetStateCount());
    EXPECT_EQ(&level, CLevel::GetLevel());
    CLevel::s_stateStack = nullptr;
}

TEST(LevelCinematic, LetterboxAndInterfaceOpacityFollowTheTimer)
{
    CLevel level;
    EXPECT_EQ(255, level.GetCinematicAlpha());
    EXPECT_EQ(0, level.GetLetterboxHeight());

    level.StartCinematic(vantry::core::vector3df(), true);
    EXPECT_FALSE(level.m_controlsEnabled);
    EXPECT_FALSE(level.m_hudGaugesEnabled);
    EXPECT_EQ(255, level.GetCinematicAlpha());  // no time has passed yet
    level.UpdateCinematicTimer(600);
    EXPECT_EQ(int((1500.0f - 600.0f) / 1500.0f * 255.0f), level.GetCinematicAlpha());
    EXPECT_EQ(8, level.GetLetterboxHeight());

    // Ended at once at 600 ms: the bars leave from their full height, the interface comes back.
    level.EndCinematic();
    EXPECT_TRUE(level.m_controlsEnabled);
    EXPECT_EQ(0, level.GetCinematicAlpha());
    EXPECT_EQ(20, level.GetLetterboxHeight());
    struct SStep { int dt; int alpha; int bars; bool active; };
    static const SStep steps[] = {{150, 63, 15, true}, {300, 191, 5, true}, {150, 0, 0, false}};
    for (const SStep& s : steps) {
        level.UpdateCinematicTimer(s.dt);
        EXPECT_EQ(s.active, level.m_cinematicActive) << level.m_cinematicTime;
        if (s.active) {
            EXPECT_EQ(s.alpha, level.GetCinematicAlpha()) << level.m_cinematicTime;
        }
        EXPECT_EQ(s.bars, level.GetLetterboxHeight()) << level.m_cinematicTime;
    }
    EXPECT_EQ(255, level.GetCinematicAlpha());

    // The full way in and the steady state.
    level.StartCinematic(vantry::core::vector3df(), false);
    level.UpdateCinematicTimer(5000);
    EXPECT_EQ(1500, level.m_cinematicTime);
    EXPECT_EQ(0, level.GetCinematicAlpha());
    EXPECT_EQ(20, level.GetLetterboxHeight());
}

TEST(LevelCinematic, SkipsAndButtonsSwapInACinematic)
{
    CLevel level;
    auto pause = std::make_unique<LogButton>("pause");
    auto skip = std::make_unique<LogButton>("skip cinematic");
    LogButton* p = pause.get();
    LogButton* s = skip.get();
    s->SetEnabled(false);
    level.SetHudButtons(std::move(pause), nullptr);
    level.SetSkipButtons(nullptr, std::move(skip));
    EXPECT_FALSE(level.SkipCinematic());
    EXPECT_FALSE(level.m_cinematicSkipped);
    level.UpdateCinematicButtons(true);
    EXPECT_TRUE(s->IsEnabled());
    EXPECT_FALSE(p->IsEnabled());
    EXPECT_TRUE(level.SkipCinematic());
    EXPECT_TRUE(level.m_cinematicSkipped);
    level.UpdateCinematicButtons(false);
    EXPECT_FALSE(s->IsEnabled());
    EXPECT_TRUE(p->IsEnabled());
}

TEST(LevelMessages, TimedTextScalesFadesAndRevealsFromItsStart)
{
    struct SScale { int w, h, x, y, ex, ey; };
    static const SScale scales[] = {
        {1024, 600, 240, 160, 512, 300}, {1024, 768, 240, 160, 255, 170},
        {854, 480, 240, 160, 427, 240}, {800, 480, 240, 160, 400, 240}, {640, 480, 240, 160, 240, 160},
        // Script positions far past the screen are held at the int range, not wrapped.
        {1024, 600, -2147483647 - 1, 2147483647, -2147483647 - 1, 2147483647},
        {1024, 768, 2147483647, -2147483647, 2147483647, -2147483647 - 1},
    };
    for (const SScale& c : scales) {
        int x = c.x, y = c.y;
        CLevel::ScaleFrom480x320(c.w, c.h, x, y);
        EXPECT_EQ(c.ex, x) << c.w << "x" << c.h;
        EXPECT_EQ(c.ey, y) << c.w << "x" << c.h;
    }

    CLevel level;
    level.ShowMessageEx(1000, 240, 160, true, "A_VCENTER", "A_RIGHT", 400, 2.0f);
    EXPECT_EQ(16 | 2, level.m_timedTextAnchor);
    level.UpdateTextFades(500);
    EXPECT_EQ(10.0f, level.m_timedTextReveal);
    EXPECT_EQ(250.0f, level.m_timedText.alpha);
    level.UpdateTextFades(200);  // 300 ms left: below the fade-out point
    EXPECT_EQ(150.0f, level.m_timedText.alpha);
    level.ShowMessageEx(1000, 0, 0, true, "", "", 0, 0.0f);
    EXPECT_EQ(0.0f, level.m_timedTextReveal);  // a new text reveals from its first character
    level.UpdateTextFades(50);
    EXPECT_EQ(255.0f, level.m_timedText.alpha);  // no fade time: shown at once, no division by 0
}

TEST(LevelCompass, PointsFromThePlayerToTheWaypoint)
{
    struct SCase { vantry::core::vector3df to; float height; float pitch, yaw; };
    static const SCase cases[] = {
        {{0, 100, 0}, 0.0f, 0.0f, 0.0f},
        {{100, 0, 0}, 0.0f, 0.0f, -90.0f},
        {{-100, 0, 0}, 0.0f, 0.0f, 90.0f},
        {{0, -100, 0}, 0.0f, 0.0f, 180.0f},
        {{0, 100, 0}, 100.0f, 45.0f, 0.0f},
        {{0, 0, 0}, 0.0f, 0.0f, 90.0f},  // on the waypoint: no direction, no NaN
    };
    for (const SCase& c : cases) {
        const vantry::core::vector3df r = CLevel::CompassRotation({0, 0, 0}, c.to, c.height);
        EXPECT_NEAR(c.pitch, r.X, 1e-3f) << c.to.X << " " << c.to.Y << " " << c.height;
        EXPECT_NEAR(c.yaw, r.Z, 1e-3f) << c.to.X << " " << c.to.Y << " " << c.height;
    }
}

} // namespace

namespace {

TEST(LevelInit, MakesTheSkipButtonsAndShowsTheLastSkyBoxByDefault)
{
    CLevel level;
    level.m_skyBoxes = {nullptr, nullptr, nullptr};
    level.Init();
    ASSERT_NE(nullptr, level.GetSkipTutorialButton());
    ASSERT_NE(nullptr, level.GetSkipCinematicButton());
    EXPECT_FALSE(level.GetSkipCinematicButton()->IsEnabled());
    EXPECT_EQ(2, level.m_currentSkyBox);
    EXPECT_EQ(2, level.m_defaultSkyBox);

    level.m_defaultSkyBox = 0;
    level.m_currentSkyBox = 1;
    // Tutorial steps of the life before: the respawn deletes the walking, turning, shooting and
    // jumping ones and keeps the others (a reload step here).
    const int dropped[] = {ILevelTutorialStep::ROTATE, ILevelTutorialStep::MOVE, ILevelTutorialStep::SHOOT,
                           ILevelTutorialStep::JUMP};
    for (int kind : dropped)
        ASSERT_NE(nullptr, level.StartTutorialStep(kind)) << kind;
    ASSERT_NE(nullptr, level.StartTutorialStep(ILevelTutorialStep::RELOAD));
    // The low-health pulse at its height as the player died.
    level.m_lowHealthAlpha = 255;
    level.RespawnInit();
    EXPECT_EQ(0, level.m_lowHealthAlpha) << "the low-health pulse fades on over the new life";
    EXPECT_EQ(0, level.m_currentSkyBox);
    EXPECT_EQ(0, level.m_cinematicTime);
    EXPECT_EQ(nullptr, level.m_currentTutorial);
    ASSERT_NE(nullptr, level.GetTutorials());
    for (int kind : dropped)
        EXPECT_EQ(nullptr, level.GetTutorials()->Get(kind)) << "kind " << kind << " kept through the respawn";
    EXPECT_NE(nullptr, level.GetTutorials()->Get(ILevelTutorialStep::RELOAD));
}

} // namespace

namespace {

vantry::u64 g_powerUpClockUs = 0;
vantry::u64 PowerUpClock() { return g_powerUpClockUs; }

int RegenerateSecondsById(const CGameObject* object)
{
    return object->GetID() == 11 ? 20 : object->GetID() == 12 ? 5 : -1;
}

TEST(LevelPowerUps, ConsumedComeBackByTheirOwnTimeDroppedGoAfter30Seconds)
{
    vantry::os::Timer::setMicroSecondClock(&PowerUpClock);
    const auto regenerateBefore = CLevel::s_powerUpRegenerateSeconds;
    CLevel::s_powerUpRegenerateSeconds = &RegenerateSecondsById;
    g_powerUpClockUs = 1000000;  // 1 s
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CGameObject slow(11), quick(12), dropped(13);
    for (CGameObject* o : {&slow, &quick, &dropped}) {
        zone->AddObject(o);
        o->Enable(false);
    }
    zone->UpdateAddRemoveLists();  // listed, as after the level's next frame
    dropped.Enable(true);
    // Consumed in the order slow, quick: each new entry goes to the front. The entry of an
    // object that is not in the level (99) waits.
    level.m_powerUpsToRespawn = {{12, 1000}, {11, 1000}, {99, 1000}};
    level.m_powerUpsToRemove = {{13, 1000}};

    struct SStep { unsigned int nowMs; bool slowOn, quickOn, droppedOn; std::size_t respawnLeft; };
    static const SStep steps[] = {
        {6000, false, false, true, 3},   // exactly 5 s: not yet
        {6001, false, true, true, 2},
        {21000, false, true, true, 2},
        {21001, true, true, true, 1},
        {31000, true, true, true, 1},    // exactly 30 s: the dropped one stays
        {31001, true, true, false, 1},
    };
    for (const SStep& s : steps) {
        g_powerUpClockUs = vantry::u64(s.nowMs) * 1000u;
        level.RespawnPowerUps();
        level.RemovePowerUps();
        EXPECT_EQ(s.slowOn, slow.IsEnabled()) << s.nowMs;
        EXPECT_EQ(s.quickOn, quick.IsEnabled()) << s.nowMs;
        EXPECT_EQ(s.droppedOn, dropped.IsEnabled()) << s.nowMs;
        EXPECT_EQ(s.respawnLeft, level.m_powerUpsToRespawn.size()) << s.nowMs;
    }
    EXPECT_EQ(99, level.m_powerUpsToRespawn[0].m_instanceId);
    EXPECT_TRUE(level.m_powerUpsToRemove.empty());
    for (CGameObject* o : {&slow, &quick, &dropped})
        zone->RemoveObject(o);
    CLevel::s_powerUpRegenerateSeconds = regenerateBefore;
    vantry::os::Timer::setMicroSecondClock(nullptr);
}

} // namespace

namespace {

// The level's effect timeline runs on its own values; a level that may run post effects but
// has no post-effects object (no GL here) still keeps them.
struct LevelEffects : ::testing::Test
{
    LevelEffects() { level.m_hasPostEffects = true; }
    CLevel level;
};

TEST(LevelInterfaceEffect, AHitFlashEndsWithARespawnAndWithTheLoadsPreInitialisation)
{
    struct SCase { const char* what; void (*reset)(CLevel&); };
    const SCase Cases[] = {
        {"respawn", [](CLevel& l) { l.RespawnInit(); }},
        {"pre-initialisation step 17", [](CLevel& l) { l.PreInit(17); }},
    };
    for (const SCase& c : Cases) {
        CLevel level;
        level.StartInterfaceEffect(5, vantry::video::SColor(255, 0, 0, 255));
        level.UpdateInterfaceEffect(50);
        ASSERT_GT(level.m_interfaceEffectAlpha, 0) << c.what;
        c.reset(level);
        EXPECT_EQ(-1, level.m_interfaceEffectAlpha) << c.what << ": the flash is still drawn";
    }
}

TEST_F(LevelEffects, HurtCurvesStopAtTheirLength)
{
    struct SCase { int id; int stopMs; float amplitude; float lengthS; };
    for (const SCase& c : {SCase{0, 500, 0.008f, 0.5f}, SCase{1, 1500, 0.01f, 1.5f}}) {
        level.StartPostEffect(c.id);
        for (int ms = 0; ms <= c.stopMs; ms += 100) {
            ASSERT_EQ(c.id, level.m_postEffectId) << c.id << " at " << ms;
            level.UpdatePostEffect(100);
            EXPECT_NEAR(c.amplitude * std::sin(3.14159265f * float(ms) * 0.001f / c.lengthS), level.m_postEffectValue, 1e-6f)
                << c.id << " at " << ms;
        }
        EXPECT_EQ(-1, level.m_postEffectId) << c.id;  // the frame at the length stops it
        EXPECT_NEAR(0.0f, level.m_postEffectValue, 1e-6f);
    }
}

TEST_F(LevelEffects, FlashOfNoLengthStopsWithoutWritingAndGreyHolds)
{
    level.m_postEffectValue = 42.0f;
    level.StartFlash(0);
    EXPECT_EQ(2, level.m_postEffectId);
    level.UpdatePostEffect(50);
    EXPECT_EQ(-1, level.m_postEffectId);
    EXPECT_EQ(42.0f, level.m_postEffectValue);

    level.StartFlash(400);
    level.UpdatePostEffect(200);
    EXPECT_EQ(-1.0f, level.m_postEffectValue);
    level.UpdatePostEffect(200);
    EXPECT_EQ(0.0f, level.m_postEffectValue);

    level.m_grayDuration = 1000.0f;
    level.StartPostEffect(6);
    struct SStep { int dt; float ratio; };
    for (const SStep& s : {SStep{0, 1.0f}, SStep{500, 0.5f}, SStep{500, 0.0f}, SStep{5000, 0.0f}}) {
        level.m_postEffectTime += s.dt;
        level.UpdatePostEffect(0);
        EXPECT_FLOAT_EQ(s.ratio, level.m_postEffectValue) << level.m_postEffectTime;
    }
    EXPECT_EQ(6, level.m_postEffectId);  // the grey never stops by itself
    level.m_grayDuration = 0.0f;
    EXPECT_EQ(0.0f, level.GrayRatio(0.0f));  // no length: at its end, no division by 0
    level.m_grayFadeIn = true;
    EXPECT_EQ(1.0f, level.GrayRatio(0.0f));

    CLevel plain;  // without post effects: the 2D flash
    plain.StartFlash(300);
    EXPECT_EQ(300, plain.m_flashTime);
    EXPECT_EQ(255, plain.m_flashAlpha);
    EXPECT_EQ(-1, plain.m_postEffectId);
}

TEST_F(LevelEffects, FieldOfViewMovesLinearlyToItsTarget)
{
    level.SetTargetFov(60.0f, 0);
    EXPECT_EQ(60.0f, level.m_fov);
    EXPECT_EQ(60.0f, CGameCamera::FOV);
    level.SetTargetFov(80.0f, 0);
    level.SetTargetFov(60.0f, 300);
    struct SStep { int dt; float fov; };
    for (const SStep& s : {SStep{100, 73.333336f}, SStep{100, 66.666672f}, SStep{100, 60.0f}, SStep{100, 60.0f}}) {
        level.UpdateFov(s.dt);
        EXPECT_NEAR(s.fov, level.m_fov, 1e-4f) << level.m_fovTimer;
    }
    level.SetWeaponFOV(35.0f);
    EXPECT_EQ(35.0f, level.GetWeaponFOV());
    EXPECT_EQ(300, level.m_fovTimer);
    level.Reset();
    EXPECT_EQ(80.0f, CGameCamera::FOV);
    EXPECT_EQ(-1, level.m_fovTimer);
}

TEST(LevelFog, FarDistanceClampsOnlyOffOpenGLES2)
{
    const bool saved = Platform::s_isOpenGLES2;
    for (bool gles2 : {false, true}) {
        Platform::s_isOpenGLES2 = gles2;
        CLevel level;
        level.SetFogDistance(10.0f, 100000.0f);
        EXPECT_EQ(10.0f, level.m_fogNear);
        EXPECT_EQ(gles2 ? 100000.0f : 65535.0f, level.m_fogFar);
        EXPECT_EQ(100.0f, level.GetFadeNear());  // before the properties are read
    }
    Platform::s_isOpenGLES2 = saved;
}

} // namespace

namespace {

struct PointBody : CCollisionBody
{
    void Update(CGameObject*) override {}
    int GetType() const override { return 0; }
    vantry::core::vector3df GetCenter() const override { return {1.0f, 2.0f, 3.0f}; }
    float GetRadius() const override { return 1.0f; }
    float GetHeight() const override { return 1.0f; }
    bool CheckCollisionWithRay(const vantry::core::vector3df&, const vantry::core::vector3df&) const override { return false; }
    bool CheckCollisionWithRay(const Capsule&, vantry::core::vector3df&, vantry::core::vector3df&) const override
    {
        return false;
    }
    bool CheckCollisionWithFrustum(const vantry::scene::SViewFrustum&, vantry::core::vector3df&) const override
    {
        return false;
    }
};

TEST(LevelTargeting, WithoutAMarkerOnlyTheBodyAndTheSoundFlagChange)
{
    CLevel level;
    PointBody body;
    level.StartTargetingEffect(&body, 0.0f);
    EXPECT_EQ(&body, level.m_targetBody);
    level.StartTargetingLockEffect();
    EXPECT_FALSE(level.m_lockSoundPlayed);
    level.UpdateLockTarget(50);  // nothing to place
    level.m_lockSoundPlayed = true;
    level.StartCinematic(vantry::core::vector3df(), false);  // a cinematic stops the marker
    EXPECT_EQ(nullptr, level.m_targetBody);
    EXPECT_FALSE(level.m_lockSoundPlayed);
}

} // namespace

namespace {

TEST(LevelMatchFeed, LinesFromTheFeedMessageWithPeerIdsChecked)
{
    bool assigned[10] = {true, true, true, false, false, false, false, false, false, false};
    const int teams[10] = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
    const int local = 0;
    struct SCase
    {
        const char* what;
        int mode, type, a, b, param; bool headshot; int icon;
        int stringId, nameA, nameB, team, frame; bool kill, victimOnly;
    };
    static const SCase cases[] = {
        {"side event", 3, 1, 10, 10, 2, false, 0, 568, -1, -1, 2, -1, false, false},
        {"team event off freeze mode", 2, 1, 10, 10, 2, false, 0, -1, -1, -1, -1, -1, false, false},
        {"I froze b", 3, 1, 0, 1, 1, false, 0, 570, 1, -1, -1, -1, false, false},
        {"b freed me", 3, 1, 1, 0, 0, false, 0, 572, 1, -1, -1, -1, false, false},
        {"I freed b", 3, 1, 0, 2, 0, false, 0, 571, 2, -1, -1, -1, false, false},
        {"others", 3, 1, 1, 2, 1, false, 0, 567, 1, 2, -1, -1, false, false},
        {"same player", 3, 1, 1, 1, 1, false, 0, -1, -1, -1, -1, -1, false, false},
        {"unassigned peer id", 3, 1, 1, 5, 1, false, 0, -1, -1, -1, -1, -1, false, false},
        {"flag taken", 2, 2, 2, 0, 1, false, 0, 575, 2, -1, 2, -1, false, false},
        {"flag back", 2, 2, 1, 0, 0, false, 0, 574, 1, -1, 2, -1, false, false},
        {"flag, whole side", 2, 2, 10, 10, 1, false, 0, 579, -1, -1, 1, -1, false, false},
        {"flag with a negative id", 2, 2, -5, 0, 1, false, 0, -1, -1, -1, -1, -1, false, false},
        {"kill, headshot", 0, 3, 1, 2, 4, true, 1, -1, 1, 2, -1, 136, true, false},
        {"kill, icon 7", 0, 3, 1, 2, 4, false, 7, -1, 1, 2, -1, 139, true, false},
        {"kill, weapon icon", 0, 3, 1, 2, 4, false, 0, -1, 1, 2, -1, -1, true, false},
        {"suicide", 0, 3, 2, 2, 4, false, 0, -1, -1, 2, -1, 140, true, true},
        {"fall", 0, 3, -1, 1, 4, false, 0, -1, -1, 1, -1, 140, true, true},
        {"kill of id -5", 0, 3, 1, -5, 4, false, 0, -1, -1, -1, -1, -1, false, false},
        {"kill of id 10", 0, 3, 1, 10, 4, false, 0, -1, -1, -1, -1, -1, false, false},
        {"killer id 12", 0, 3, 12, 1, 4, false, 0, -1, -1, -1, -1, -1, false, false},
    };
    CLevel level;
    for (const SCase& c : cases) {
        level.ShowMessageMp(c.a, c.b, 3000, c.param, c.headshot, c.icon, c.type, 500, 2.0f);
        const CLevel::SMpFeedLine line = level.GetMpFeedLine(c.mode, local, assigned, teams);
        EXPECT_EQ(c.stringId, line.stringId) << c.what;
        EXPECT_EQ(c.nameA, line.nameA) << c.what;
        EXPECT_EQ(c.nameB, line.nameB) << c.what;
        EXPECT_EQ(c.team, line.team) << c.what;
        EXPECT_EQ(c.frame, line.iconFrame) << c.what;
        EXPECT_EQ(c.kill, line.kill) << c.what;
        EXPECT_EQ(c.victimOnly, line.victimOnly) << c.what;
    }
    level.UpdateTextFades(3000);  // the feed's time runs out: nothing shows
    EXPECT_EQ(-1, level.GetMpFeedLine(3, local, assigned, teams).stringId);

    level.ShowMessageHudXpMp(848, 50, 3, local, 500, 2.0f);  // another player's XP
    EXPECT_EQ(-1, level.m_xpMsgStringId);
    level.ShowMessageHudXpMp(848, 50, local, local, 500, 2.0f);
    EXPECT_EQ(2000, level.m_mpXPMessage.time);
}

TEST(LevelMatchOverlays, IntersectionsColoursAndMarkersAtTheEdge)
{
    using V = vantry::core::vector2df;
    EXPECT_EQ(V(-9999, -9999), CLevel::GetLinesIntersectionPoint(V(0, 0), V(10, 0), V(0, 5), V(10, 5)));  // parallel
    EXPECT_EQ(V(5, 5), CLevel::GetLinesIntersectionPoint(V(0, 0), V(10, 10), V(0, 10), V(10, 0)));
    EXPECT_EQ(V(-9999, -9999), CLevel::GetLinesIntersectionPoint(V(0, 0), V(1, 1), V(0, 10), V(10, 0)));  // beyond a1-a2

    struct SColorCase { int percent; int r, g; };
    for (const SColorCase& c : {SColorCase{-5, 255, 0}, SColorCase{0, 255, 0}, SColorCase{42, 147, 107},
                                SColorCase{100, 0, 255}, SColorCase{140, 0, 255}}) {
        const vantry::video::SColor color = CLevel::QualityColor(c.percent);
        EXPECT_EQ(c.r, color.r) << c.percent;
        EXPECT_EQ(c.g, color.g) << c.percent;
    }
    EXPECT_EQ(42, 100 * 3 / 7);  // three packets of seven in a period

    struct SMarker { V in; V out; };
    static const SMarker markers[] = {
        {V(512, 2000), V(512, 590)},   // straight behind the camera: at the bottom edge
        {V(300, 200), V(300, 200)},    // on screen: unchanged
        {V(-500, 300), V(10, 300)},
        {V(5000, -5000), V(757, 10)},  // past a corner: the top edge's crossing
    };
    for (const SMarker& m : markers) {
        const V p = CLevel::KeepMarkerOnScreen(m.in, 1024, 600);
        EXPECT_NEAR(m.out.X, p.X, 1.0f) << m.in.X << "," << m.in.Y;
        EXPECT_NEAR(m.out.Y, p.Y, 1.0f) << m.in.X << "," << m.in.Y;
    }
}

} // namespace

namespace {

TEST(LevelProjection, PointsInFrontOnTheEyePlaneAndBehind)
{
    using M = vantry::core::CMatrix4<float>;
    M identity;  // clip = world: (cx, cy) from x and y, w = 1
    M eyePlane;  // w = 0 for every point
    eyePlane[15] = 0.0f;
    M behind;    // w = -1
    behind[15] = -1.0f;
    struct SCase { const char* what; const M* m; vantry::core::vector3df p; bool allowBehind; bool ok; int x, y; };
    const SCase cases[] = {
        {"centre", &identity, {0, 0, 5}, false, true, 512, 300},
        {"right and up", &identity, {0.5f, 0.5f, 5}, false, true, 768, 150},
        {"eye plane: s = 1", &eyePlane, {0.5f, 0, 0}, false, true, 768, 300},
        {"behind, refused", &behind, {0.5f, 0.5f, 0}, false, false, -1, -1},
        {"behind, mirrored below", &behind, {0.5f, 0.5f, 0}, true, true, 768, 1050},  // cx / w lies left
    };
    for (const SCase& c : cases) {
        int x = 0, y = 0;
        EXPECT_EQ(c.ok, CLevel::ProjectToScreen(*c.m, c.p, 512, 300, 1.0f, c.allowBehind, x, y)) << c.what;
        EXPECT_EQ(c.x, x) << c.what;
        EXPECT_EQ(c.y, y) << c.what;
    }
    int x = 0, y = 0;
    CLevel level;  // no scene, no camera
    EXPECT_FALSE(level.GetScreenCoordinatesFrom3DPosition({0, 0, 0}, x, y, nullptr, true));
    EXPECT_EQ(-1, x);

    struct SNotice { int ms; int alpha; };
    for (const SNotice& n : {SNotice{800, 255}, SNotice{500, 255}, SNotice{499, 63}, SNotice{100, 12}, SNotice{0, 0}})
        EXPECT_EQ(n.alpha, CLevel::GameSavedAlpha(n.ms)) << n.ms;
}

} // namespace

namespace {

TEST(LevelMessages, PagedMessagesJoinTheLogByRunsOfKeys)
{
    CLevel level;
    LogMessageBox box;
    LogQueue queue;
    level.m_levelMessage = &box;
    level.m_levelMessageQueue = &queue;
    level.ShowMessage({"a", "b", "c", "d", "e"}, {5, 5, 7, 7, 7}, "", 0);
    level.ShowMessage({"f", "g"}, {7, 7}, "", 0);
    ASSERT_EQ(3u, level.m_messageLog.size());
    struct SEntry { int key; std::size_t count; };
    const SEntry expected[] = {{5, 2}, {7, 3}, {7, 2}};  // a new call starts a new entry
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i].key, level.m_messageLog[i].key) << i;
        EXPECT_EQ(expected[i].count, level.m_messageLog[i].values.size()) << i;
    }
    box.accept = false;  // a box that cannot show them: nothing joins the log
    level.ShowMessage({"h"}, {9}, "", 0);
    EXPECT_EQ(3u, level.m_messageLog.size());
    EXPECT_EQ(8, box.shown);

    // Names the string table does not hold are left out of the queue.
    level.ShowMessage2("missing_a", "missing_b", nullptr, "", 100, 200, 300, 200, "menu_font_sm.bsprite");
    EXPECT_TRUE(queue.added.empty());
    level.ShowStatusMessage("missing");
    EXPECT_EQ(-1, level.m_statusStringId);
    level.m_statusStringId = 12;
    level.ShowStatusMessage("missing");  // an unknown name keeps the line
    EXPECT_EQ(12, level.m_statusStringId);
    level.ShowStatusMessage("");
    EXPECT_EQ(-1, level.m_statusStringId);
}

} // namespace

namespace {

// Counts the resets its object gives it.
struct SResetCounter : IComponent
{
    explicit SResetCounter(CGameObject* owner) : IComponent(9001, owner) {}
    void ResetComponent() override { ++resets; }
    int resets = 0;
};

TEST(LevelRespawn, EveryZonesObjectStartsOverInItsHomeZone)
{
    CLevel level;
    CZonesManager& zones = *level.GetZonesManager();
    CZone* home = zones.AddZone(std::make_unique<CZone>(1));
    CZone* other = zones.AddZone(std::make_unique<CZone>(2));
    CGameObject crate{40};
    auto* counter = new SResetCounter(&crate);
    crate.AddComponent(counter);
    crate.SetZone(home);
    zones.Init();  // the crate's home is the zone it initialised in
    crate.SetZone(other);  // pushed through the door during play
    zones.Update(0);
    ASSERT_EQ(other, crate.GetZone());
    counter->resets = 0;

    level.RespawnInit();
    EXPECT_EQ(1, counter->resets) << "its components were not reset";
    EXPECT_EQ(home, crate.GetZone());
    EXPECT_NE(nullptr, home->FindObject(40)) << "listed in its home zone again";
    EXPECT_EQ(nullptr, other->FindObject(40));
    crate.SetZone(nullptr);
    zones.Update(0);
}

} // namespace

namespace {

// A restart from a checkpoint starts the player's life again as the level's start did: the
// dialog of the life before is closed, and the spawn point the checkpoint names runs its
// script for the player it places there.
TEST(LevelRespawn, ClosesTheLastLifesDialogAndGreetsThePlayerAtItsSpawnPoint)
{
    CLevel level;
    levelfile::SLevel file;
    CTemplateSpawnpoint spawn;
    spawn.m_id = 100;
    spawn.m_scale[0] = spawn.m_scale[1] = spawn.m_scale[2] = 1.0f;
    spawn.m_spawnEnabled = true;
    spawn.m_carId = spawn.m_carWaypointId = spawn.m_machineGunId = spawn.m_bikeId = spawn.m_mechId = -1;
    spawn.m_script = "greeted = 0 function Obj100_Default() greeted = greeted + 1 end "
                     "function Greeted() return greeted end";
    file.AddZone(1).block.push_back(levelfile::SpawnPoint(spawn));
    const levelfile::Bytes bytes = levelfile::WriteLevel(file);
    ASSERT_GT(level.LoadRawLvlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), "greet.lvc"), 0);
    while (level.LoadStep()) {
    }
    level.GetZonesManager()->Init();
    ASSERT_NE(nullptr, level.FindSpawnPointInRooms(100));

    CGameObject player{1, 15};
    player.AddComponent(new PlayerComponent(&player));
    level.SetPlayer(&player);
    LogMessageBox box;
    level.m_levelMessage = &box;
    level.SetCurrentSpawnPointId(100);  // the checkpoint's spawn point

    level.RespawnInit();
    EXPECT_EQ(1, box.resets) << "the dialog of the life before stays open";
    ASSERT_NE(nullptr, CLuaScriptManager::Singleton);
    EXPECT_EQ(1, CLuaScriptManager::Singleton->CallFunction("Greeted", 0, nullptr))
        << "the spawn point's script did not greet the respawned player";

    level.m_levelMessage = nullptr;
    level.SetPlayer(nullptr);
}

} // namespace

// The level's lookups, view values and fades, and the AI controller's registries.
namespace {

// Zone 1 active with object 5; zone 2 inactive with objects 5 (a second one) and 7; object 9
// belongs to no zone.
struct LevelFixture : ::testing::Test
{
    LevelFixture()
    {
        CZonesManager* zm = level.GetZonesManager();
        CZone* active = zm->AddZone(std::make_unique<CZone>(1));
        active->m_activeCount = 1;
        CZone* idle = zm->AddZone(std::make_unique<CZone>(2));
        active->AddObject(&a5);
        idle->AddObject(&b5);
        idle->AddObject(&b7);
        zm->AddGlobalObject(std::make_unique<CGameObject>(9));
        zm->UpdateAddRemoveLists();  // listed, as after the level's next frame
    }
    CLevel level;
    CGameObject a5{5}, b5{5}, b7{7};
};

TEST_F(LevelFixture, LookupsSearchActiveZonesAllZonesOrZonelessObjects)
{
    EXPECT_EQ(&level, CLevel::GetLevel());
    EXPECT_EQ(&a5, level.FindObject(5));
    EXPECT_EQ(nullptr, level.FindObject(7));          // only in an inactive zone
    EXPECT_EQ(&b7, level.FindObjectInRooms(7));
    EXPECT_EQ(nullptr, level.FindObjectInRooms(9));   // zone-less objects are not searched
    ASSERT_NE(nullptr, level.GetZonesManager()->FindGlobalObject(9));
    EXPECT_EQ(9, level.GetZonesManager()->FindGlobalObject(9)->GetID());
}

TEST(Level, ObjectsOfALibraryIdInZoneAndListOrder)
{
    CLevel level;
    CZonesManager* zm = level.GetZonesManager();
    CZone* first = zm->AddZone(std::make_unique<CZone>(1));
    CZone* second = zm->AddZone(std::make_unique<CZone>(2));
    CGameObject a{1, 300}, b{2, 301}, c{3, 300}, d{4, 300};
    second->AddObject(&c);
    first->AddObject(&a);
    first->AddObject(&b);
    second->AddObject(&d);
    zm->AddGlobalObject(std::make_unique<CGameObject>(5, 300)); // zone-less: not searched
    zm->UpdateAddRemoveLists();

    struct SCase { int templateId; std::vector<CGameObject*> found; };
    const SCase cases[] = {{300, {&a, &c, &d}}, {301, {&b}}, {999, {}}};
    for (const SCase& k : cases) {
        std::vector<CGameObject*> out{&b};  // whatever the list held before goes
        zm->GetObjectsOfType(k.templateId, out);
        EXPECT_EQ(k.found, out) << k.templateId;
    }
}

TEST(Level, GetLevelIsNullOutsideALevel)
{
    {
        CLevel level;
        EXPECT_NE(nullptr, CZonesManager::Singleton);
        EXPECT_NE(nullptr, CAIController::Singleton);
    }
    EXPECT_EQ(nullptr, CLevel::GetLevel());
    EXPECT_EQ(nullptr, CZonesManager::Singleton);
    EXPECT_EQ(nullptr, CAIController::Singleton);
}

TEST(Level, LodBandsOutsideTheTableAreIgnored)
{
    CLevel level;
    level.m_lodRadius = 10.0f;
    const bool savedGLES2 = Platform::s_isOpenGLES2;
    Platform::s_isOpenGLES2 = true;
    level.SetLodsDist(0, 100.0f);
    EXPECT_FLOAT_EQ(90.0f * 90.0f, level.m_lodTable[1]);
    EXPECT_FLOAT_EQ(110.0f * 110.0f, level.m_lodTable[10]);
    level.SetLodsDist(8, 50.0f);
    EXPECT_FLOAT_EQ(40.0f * 40.0f, level.m_lodTable[9]);
    EXPECT_FLOAT_EQ(60.0f * 60.0f, level.m_lodTable[18]);

    std::vector<float> before(std::begin(level.m_lodTable), std::end(level.m_lodTable));
    for (int band : {-1, 9, 1000}) {
        level.SetLodsDist(band, 1.0f);
        EXPECT_EQ(before, std::vector<float>(std::begin(level.m_lodTable), std::end(level.m_lodTable)))
            << "band " << band;
    }
    Platform::s_isOpenGLES2 = savedGLES2;
    EXPECT_EQ(0.0f, level.m_lodTable[0]);
    EXPECT_EQ(FLT_MAX, level.m_lodTable[19]);
}

TEST(Level, FadeOpacityOverTimeAndInstantFades)
{
    struct SFadeCase { int kind; int ms; int elapsed; int opacity; };
    static const SFadeCase Cases[] = {
        {2, 1000, 0, 0},   {2, 1000, 500, 127}, {2, 1000, 1000, 255}, {2, 1000, 5000, 255},
        {1, 1000, 0, 255}, {1, 1000, 250, 191}, {1, 1000, 1000, 0},
        {2, 0, 0, 255},    {1, 0, 0, 0},        {2, -5, 0, 255},      // no length: instant
    };
    for (const SFadeCase& c : Cases) {
        CLevel level;
        level.StartFade(c.kind, c.ms, 0xFF112233u);
        level.UpdateFade(c.elapsed);
        EXPECT_EQ(c.opacity, level.GetFadeOpacity()) << "kind " << c.kind << " ms " << c.ms
                                                     << " after " << c.elapsed;
        EXPECT_EQ(0x112233u, level.m_fadeColor);
    }
}

TEST(Level, SkyBoxAndFogReset)
{
    CLevel level;
    level.m_skyBoxIds = {30, 40};
    level.SetCurrentSkybox(40);
    EXPECT_EQ(1, level.m_currentSkyBox);
    level.SetCurrentSkybox(99);
    EXPECT_EQ(1, level.m_currentSkyBox);

    level.SetFogDistance(10.0f, 20.0f);
    level.ResetFog();   // no properties: nothing to return to
    EXPECT_EQ(20.0f, level.m_fogFar);
    level.m_hasProperties = true;
    level.m_defaultFogFar = 300.0f;
    level.ResetFog();
    EXPECT_EQ(300.0f, level.m_fogFar);
}

TEST(ZonePortal, AStepCrossesOnlyBetweenTheSidesOfThePlane)
{
    // The plane x = 100; the portal's box is 1 thick across it. A point on the plane lies on
    // the negative side.
    CZone a(1), b(2);
    CZonePortal portal(5);
    portal.m_zoneA = &a;
    portal.m_zoneB = &b;
    portal.m_normal.set(1.0f, 0.0f, 0.0f);
    portal.m_distance = 100.0f;
    portal.m_box = vantry::core::aabbox3df(99.5f, -50.0f, 0.0f, 100.5f, 50.0f, 100.0f);
    // The quad: y from -50 to 50, z from 0 to 100.
    portal.m_corners[0].set(100.0f, 50.0f, 100.0f);
    portal.m_corners[1].set(100.0f, -50.0f, 100.0f);
    portal.m_corners[2].set(100.0f, -50.0f, 0.0f);
    portal.m_corners[3].set(100.0f, 50.0f, 0.0f);
    a.AddPortal(&portal);
    struct SStepCase { float fromX; float toX; float y; bool crosses; };
    static const SStepCase Cases[] = {
        {90.0f, 110.0f, 0.0f, true},   {110.0f, 90.0f, 0.0f, true},
        {100.0f, 110.0f, 0.0f, true},  // from the plane to the positive side
        {110.0f, 100.0f, 0.0f, true},  // from the positive side onto the plane
        {90.0f, 100.0f, 0.0f, false},  // onto the plane from the negative side
        {100.0f, 90.0f, 0.0f, false},  // back from the plane to where it came from
        {100.0f, 100.0f, 0.0f, false}, {90.0f, 95.0f, 0.0f, false},
        {90.0f, 110.0f, 80.0f, false}, // beside the portal
    };
    for (const SStepCase& c : Cases) {
        const vantry::core::vector3df from(c.fromX, c.y, 10.0f), to(c.toX, c.y, 10.0f);
        EXPECT_EQ(c.crosses, portal.IsCrossedBy(from, to)) << c.fromX << " -> " << c.toX << " y " << c.y;
        EXPECT_EQ(c.crosses ? &b : nullptr, a.CheckChangedZone(from, to)) << c.fromX << " -> " << c.toX;
    }
}

struct SCountingReceiver : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override { types.push_back(e->m_type); }
    std::vector<unsigned int> types;
};

TEST(AIController, LastEnemyGoneRaisesOneNoticeAndTeamsAreCounted)
{
    GlobalEventManager bus;
    SCountingReceiver recv;
    bus.attach(CAIController::EVENT_ALL_ENEMIES_DEAD, &recv);
    bus.UpdateEvents(0);

    CAIController ai(nullptr);
    CGameObject alien(1), old1(2), old2(3), stranger(4);
    alien.m_team = 2;
    old1.m_team = old2.m_team = 3;
    for (CGameObject* o : {&alien, &old1, &old2, &old1})
        ai.RegisterEnemy(o);
    EXPECT_EQ(3, ai.GetEnemyCount());
    EXPECT_EQ(1, ai.GetNoAliens());
    EXPECT_EQ(2, ai.GetNoOldAliens());

    ai.UnregisterEnemy(&stranger);
    ai.UnregisterEnemy(&alien);
    ai.UnregisterEnemy(&old1);
    bus.UpdateEvents(0);
    EXPECT_TRUE(recv.types.empty());
    ai.UnregisterEnemy(&old2);
    ai.UnregisterEnemy(&old2);
    bus.UpdateEvents(0);
    EXPECT_EQ(std::vector<unsigned int>{42}, recv.types);
}

}  // namespace

namespace {

// Sound ids are addresses of sound-table entries; any distinct addresses do here.
int g_soundEntries[8];
SoundId Snd(int i) { return &g_soundEntries[i]; }

CLevel::StepsSounds Steps(int terrain, int first)
{
    CLevel::StepsSounds s;
    s.m_terrain = terrain;
    s.m_walkSteps = {Snd(first)};
    s.m_runSteps = {Snd(first), Snd(first + 1)};
    s.m_rolls = {Snd(first + 1)};
    return s;
}

TEST(LevelStepSounds, QueriesFallBackToTheCurrentThenTheDefaultTerrain)
{
    CLevel level;
    level.m_stepsSounds = {Steps(0, 0), Steps(3, 4)};
    level.m_defaultTerrainIndex = 0;
    level.m_currentTerrainIndex = 0;

    struct SCase { int setTerrain; int query; SoundId walk; int runCount; };
    static const SCase cases[] = {
        {-2, 5, Snd(0), 2},   // unknown terrain: the current entry (terrain 0 after loading)
        {-2, 3, Snd(4), 2},   // a known terrain answers for itself
        {3, 5, Snd(4), 2},    // after SetCurrentTerrainType(3)
        {3, -1, Snd(4), 2},
        {9, 5, Snd(0), 2},    // an unknown type goes back to the default
    };
    for (const SCase& c : cases) {
        if (c.setTerrain != -2)
            level.SetCurrentTerrainType(c.setTerrain);
        EXPECT_EQ(c.walk, level.GetStepSound(false, 0, c.query)) << c.setTerrain << " " << c.query;
        EXPECT_EQ(c.runCount, level.GetStepsSoundsCount(true, c.query)) << c.setTerrain << " " << c.query;
        EXPECT_EQ(level.GetStepSound(true, 1, c.query), level.GetRollSound(0, c.query));
        EXPECT_EQ(1, level.GetRollSoundsCount(c.query));
        EXPECT_EQ(0, level.GetJumpSoundsCount(c.query));
        EXPECT_EQ(nullptr, level.GetJumpSound(0, c.query));
        EXPECT_EQ(nullptr, level.GetStepSound(false, 5, c.query));  // past the list
        EXPECT_EQ(nullptr, level.GetStepSound(false, -1, c.query));
    }
    EXPECT_EQ(9, level.m_currentTerrain);  // the checkpoint keeps the type id

    // Without a terrain-0 entry nothing answers until a known terrain is named.
    CLevel bare;
    bare.m_stepsSounds = {Steps(3, 4)};
    EXPECT_EQ(0, bare.GetStepsSoundsCount(false, 5));
    EXPECT_EQ(nullptr, bare.GetStepSound(false, 0, 5));
    bare.SetCurrentTerrainType(3);
    EXPECT_EQ(Snd(4), bare.GetStepSound(false, 0, 5));
}

TEST(LevelStepSounds, TheTableFollowsThePropertiesSets)
{
    CLevel level;
    level.BuildStepsSounds();  // no properties: an empty table answers 0
    EXPECT_TRUE(level.m_stepsSounds.empty());
    EXPECT_EQ(-1, level.m_currentTerrainIndex);
    EXPECT_EQ(0, level.GetLandSoundsCount(0));
}

} // namespace

// The level's target selection over its zones: the nearest hit wins, an equal distance keeps
// the earlier zone and then the earlier object, and dead, hidden, ignored, untargetable or
// inactive-zone objects are never returned; the frustum form also takes objects not marked
// visible as targets, the capsule forms never.
namespace {

// A living target of one sphere body (radius 10) at a position.
struct SLevelTarget : testsupport::STargetDummy
{
    SLevelTarget(int id, vector3df at) : STargetDummy(id, at, 10.0f) {}
};

// Zones 1 and 2, both active; targets placed into them by the cases.
struct LevelTargetSelection : ::testing::Test
{
    LevelTargetSelection()
    {
        g_BodyCoreSizeCoef = 0.2f;
        savedW = g_ScreenW;
        savedH = g_ScreenH;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        for (int id : {1, 2}) {
            CZone* z = level.GetZonesManager()->AddZone(std::make_unique<CZone>(id));
            z->RegisterActive();
            zones.push_back(z);
        }
    }
    ~LevelTargetSelection() override
    {
        for (CZone* z : zones) {
            for (CGameObject* o : std::vector<CGameObject*>(z->m_objects))
                z->RemoveObject(o);
            z->UpdateAddRemoveLists();
        }
        g_ScreenW = savedW;
        g_ScreenH = savedH;
    }
    SLevelTarget& Add(int zoneIndex, int id, vector3df at)
    {
        targets.push_back(std::make_unique<SLevelTarget>(id, at));
        zones[std::size_t(zoneIndex)]->AddObject(&targets.back()->object);
        zones[std::size_t(zoneIndex)]->UpdateAddRemoveLists();  // listed from the next frame on
        return *targets.back();
    }
    // A shot along +x from the origin, and a box-shaped frustum around everything ahead of it.
    static Capsule Shot()
    {
        Capsule c;
        c.a = vector3df(0, 0, 0);
        c.b = vector3df(1000, 0, 0);
        c.radius = 1.0f;
        return c;
    }
    static vantry::scene::SViewFrustum Ahead()
    {
        vantry::scene::SViewFrustum f;
        f.CameraPosition = vector3df(0, 0, 0);
        // Outward normals: far x > 1000, near x < 0, and |y|, |z| > 500.
        f.Planes[0] = vantry::core::plane3df(1, 0, 0, -1000);
        f.Planes[1] = vantry::core::plane3df(-1, 0, 0, 0);
        f.Planes[2] = vantry::core::plane3df(0, 1, 0, -500);
        f.Planes[3] = vantry::core::plane3df(0, -1, 0, -500);
        f.Planes[4] = vantry::core::plane3df(0, 0, 1, -500);
        f.Planes[5] = vantry::core::plane3df(0, 0, -1, -500);
        return f;
    }
    int CapsulePick(const CGameObject* ignore = nullptr)
    {
        TTarget t;
        const bool found = level.GetClosestTarget(t, Shot(), ignore);
        EXPECT_EQ(found, t.m_target != nullptr);
        TTarget same;
        EXPECT_EQ(found, level.GetTargetHitByRay(same, Shot(), ignore));
        EXPECT_EQ(t.m_target, same.m_target);
        return t.m_target != nullptr ? t.m_target->GetID() : -1;
    }
    int FrustumPick(const CGameObject* ignore = nullptr)
    {
        TTarget t;
        const bool found = level.GetClosestTarget(t, Ahead(), ignore);
        EXPECT_EQ(found, t.m_target != nullptr);
        return t.m_target != nullptr ? t.m_target->GetID() : -1;
    }

    CLevel level;
    std::vector<CZone*> zones;
    std::vector<std::unique_ptr<SLevelTarget>> targets;
    int savedW = 0;
    int savedH = 0;
};

TEST_F(LevelTargetSelection, NothingToFindEmptiesTheRecord)
{
    CGameObject stale(99);
    TTarget t;
    t.m_target = &stale;
    t.m_distance = 5.0f;
    t.m_screenX = 1;
    EXPECT_FALSE(level.GetClosestTarget(t, Shot(), nullptr));
    EXPECT_EQ(nullptr, t.m_target);
    EXPECT_EQ(FLT_MAX, t.m_distance);
    EXPECT_EQ(512, t.m_screenX);
    EXPECT_EQ(300, t.m_screenY);
    EXPECT_EQ(1.0f, t.m_damageFactor);
    EXPECT_EQ(-1.0f, t.m_lockValue);
    EXPECT_EQ(nullptr, t.m_body);
    EXPECT_FALSE(level.GetClosestTarget(t, Ahead(), nullptr));
    EXPECT_EQ(FLT_MAX, t.m_distance);
}

TEST_F(LevelTargetSelection, TheNearestWinsAndEqualDistancesKeepTheEarlier)
{
    Add(0, 10, vector3df(300, 0, 0));
    Add(1, 20, vector3df(100, 0, 0));
    EXPECT_EQ(20, CapsulePick());
    EXPECT_EQ(20, FrustumPick());

    // At one place: the earlier zone, then the earlier object of a zone.
    Add(1, 21, vector3df(50, 0, 0));
    Add(0, 11, vector3df(50, 0, 0));
    Add(0, 12, vector3df(50, 0, 0));
    EXPECT_EQ(11, CapsulePick());
    EXPECT_EQ(11, FrustumPick());
    TTarget t;
    ASSERT_TRUE(level.GetClosestTarget(t, Ahead(), nullptr));
    EXPECT_FLOAT_EQ(2500.0f, t.m_distance);  // from the frustum's eye to the body
}

TEST_F(LevelTargetSelection, ObjectsThatMayNotBeChosenArePassedOver)
{
    // The nearer target (2, in zone 2) is made unchoosable in each row; the farther one
    // (1, in zone 1) is the answer then, unless the row says the nearer stays.
    struct SCase
    {
        const char* what;
        void (*apply)(LevelTargetSelection&, SLevelTarget& nearer);
        bool ignoreNearer;
        int capsule;
        int frustum;
    };
    static const SCase Cases[] = {
        {"nothing done", [](LevelTargetSelection&, SLevelTarget&) {}, false, 2, 2},
        {"ignored", [](LevelTargetSelection&, SLevelTarget&) {}, true, 1, 1},
        {"dead", [](LevelTargetSelection&, SLevelTarget& n) { n.health->SetHealth(0.0f); }, false, 1, 1},
        {"hidden", [](LevelTargetSelection&, SLevelTarget& n) { n.object.SetVisible(false); }, false, 1, 1},
        {"not targetable", [](LevelTargetSelection&, SLevelTarget& n) { n.target->SetTargetable(false); }, false, 1, 1},
        {"not a visible target", [](LevelTargetSelection&, SLevelTarget& n) { n.target->SetTargetVisible(false); }, false, 1, 2},
        {"zone without holders", [](LevelTargetSelection& f, SLevelTarget&) { f.zones[1]->m_activeCount = 0; }, false, 1, 1},
    };
    for (const SCase& c : Cases) {
        for (CZone* z : zones) {
            for (CGameObject* o : std::vector<CGameObject*>(z->m_objects))
                z->RemoveObject(o);
            z->UpdateAddRemoveLists();
            z->m_activeCount = 1;
        }
        targets.clear();
        Add(0, 1, vector3df(400, 0, 0));
        SLevelTarget& nearer = Add(1, 2, vector3df(100, 0, 0));
        c.apply(*this, nearer);
        const CGameObject* ignore = c.ignoreNearer ? &nearer.object : nullptr;
        EXPECT_EQ(c.capsule, CapsulePick(ignore)) << c.what;
        EXPECT_EQ(c.frustum, FrustumPick(ignore)) << c.what;
    }
}

} // namespace

// A respawn starts the AI over: what the enemies of the life before held in the AI controller
// (a grenade in flight, the melee slot, the turrets, the single-melee rule of a player who died
// in a mounted gun) is given back, and a squad stops counting the enemies that the respawn took
// away, so that an objective of the squad reaches no enemy that is not back in play.
namespace {

TEST(RespawnAI, TheRespawnGivesBackWhatTheEnemiesHeldAndTheSquadStopsCountingThem)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    ASSERT_NE(nullptr, ai);
    CZone* room = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CGameObject enemy{51}, turret{52}, grenade{53}, objectiveTarget{54};
    auto* squad = new CGroupComponent(&enemy);
    enemy.AddComponent(squad);
    squad->SetGroup(7);
    squad->ReInit();
    CAIGroup* group = ai->GetGroupById(7);
    ASSERT_NE(nullptr, group);
    enemy.SetZone(room);
    level.GetZonesManager()->Init();

    // The life before: the enemy fights (registered, active in its squad, in melee), its
    // grenade flies, a turret shoots, and the player sits in a mounted gun.
    ai->RegisterEnemy(&enemy);
    ai->SetMeleeEnemy(&enemy);
    ai->SetGrenadeActive(&grenade);
    ai->RegisterTurret(&turret);
    ai->SetSingleMeleeRule(false);
    ASSERT_EQ(1u, group->GetMembers().size());
    ASSERT_NE(0u, group->GetMembers()[0].flags & CAIGroup::MEMBER_ACTIVE);

    level.RespawnInit();

    EXPECT_FALSE(ai->IsGrenadeActive()) << "the next enemy may throw again";
    EXPECT_FALSE(ai->IsMeleeEnemy()) << "the melee slot is free";
    EXPECT_EQ(0, ai->GetTurretCount());
    EXPECT_TRUE(ai->GetSingleMeleeRule()) << "the player starts on foot";
    EXPECT_FALSE(ai->IsEnemyRegistered(&enemy)) << "its room sleeps until it is seen";
    ASSERT_EQ(1u, group->GetMembers().size()) << "the squad keeps its member";
    EXPECT_EQ(0u, group->GetMembers()[0].flags & CAIGroup::MEMBER_ACTIVE) << "but does not count it";
    EXPECT_FALSE(group->IsActive());

    // Back in play, the enemy counts again.
    ai->RegisterEnemy(&enemy);
    EXPECT_NE(0u, group->GetMembers()[0].flags & CAIGroup::MEMBER_ACTIVE);
    ai->UnregisterEnemy(&enemy);
    enemy.SetZone(nullptr);
    level.GetZonesManager()->UpdateAddRemoveLists();
}

} // namespace
