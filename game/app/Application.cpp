/*
 * Owns the game's managers and runs its main loop. Init and PostInit build the managers and push
 * the first state, GoInit fills the catalogues from the object library, and Quit takes everything
 * down in a fixed order, with the device last. Each Update turns real time into a game step, feeds
 * input, events and network, lets the top state run and then draws it. An interrupt stops Update
 * through bSuspendOnInterrupt; after the resume, m_interruptPhase counts frames and brings back
 * the clock, the sounds and the menu in turn. A change of state within a frame ends that frame
 * without drawing.
 */
#include "game/app/Application.h"

#include "engine/core/os.h"
#include "extern/AUVO/src/auvo.h"
#include "engine/core/IDevice.h"
#include "engine/core/ITimer.h"
#include "engine/core/ResumeManager.h"
#include "engine/core/vantryMath.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/CCustomFileSystem.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/ILevelProgress.h"
#include "game/app/CSongListView.h"
#include "game/app/CStrings.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/HeapManager.h"
#include "game/app/Platform.h"
#include "game/app/cMediaPlayer.h"
#include "game/controls/AccelerometerAndroid.h"
#include "game/controls/TouchScreenWin32.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuManager.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/scene/CSceneManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/LevelHooks.h"
#include "game/states/GS_FaneMinigame.h"
#include "game/states/GS_InterruptLoading.h"
#include "game/states/GS_Loading.h"
#include "game/states/MpMenuScreens.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/GS_Logo.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "online/IOnlineGame.h"
#include "online/QorvexManager.h"
#include "platform/DeviceServices.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

Application* Application::s_instance = nullptr;
char Application::DeviceID[50] = {};
// Indexed by E_APP_LANG, so the order must follow that enum: LanguageCodes[APP_LANG_GERMAN] is
// "DE".
const char* const Application::LanguageCodes[APP_LANG_COUNT] = {"EN", "FR", "DE", "SP", "IT",
                                                   "JP", "KR", "CH", "BR"};
bool bIsLKeyOnHold = false;
int nLTimeKeyTimeOnHold = 0;
bool bSuspendOnInterrupt = false;

namespace {

// What the online client needs of the game: the folders and the version; and what the
// leaderboard's replies give back: the player's multiplayer progression (the multiplayer
// manager's total XP, evolve count and level) and the first-game reward (the manager's flag and
// the local achievement, saved).
class OnlineGameSide : public IOnlineGame
{
public:
    std::string GetDataFolder() const override { return m_gAppPath; }
    std::string GetSaveFolder() const override { return strSavePath; }
    std::string GetVersion() const override
    {
        char version[32] = {};
        Application::GetInstance()->GetVersion(version, sizeof(version));
        return version;
    }
    int32_t GetMaxLevelXp() const override { return MpManager::Singleton ? MpManager::Singleton->GetMaxXP() : 0; }
    void SetProgression(int32_t totalXp, int32_t evolveCount) override
    {
        if (MpManager* mp = MpManager::Singleton) {
            // The evolve count is stored before SetTotalXp, which uses it to work out the rank
            // level; the other way round the level would come from the old count.
            mp->m_evolveCount = evolveCount;
            SetTotalXp(totalXp);
        }
    }
    void SetTotalXp(int32_t totalXp) override
    {
        if (MpManager* mp = MpManager::Singleton) {
            mp->m_totalXp = totalXp;
            mp->m_rankLevel = mp->GetLevel(totalXp, mp->m_evolveCount);
        }
    }
    void GrantAchievementBonus(int achievementId) override
    {
        // The reward flag is set for any achievement id, but the local trophy is given only for
        // the one id that matches its row.
        if (MpManager::Singleton)
            MpManager::Singleton->m_firstGameReward = true;
        if (achievementId == CGameTrophy::ONLINE_REWARD_ROW && CGameTrophy::Singleton)
            CGameTrophy::Singleton->GiveOnlineReward();
    }
};
OnlineGameSide s_onlineGameSide;

// False for a null state, so callers can test an empty stack without a check of their own.
bool TopIs(const vqGameState* state, int kind)
{
    return state && state->isKindOf(kind);
}

// Deleting null does nothing, so Quit can use this for managers that were never made.
template <class T>
void DeleteSingleton(T*& singleton)
{
    delete singleton; // the destructor clears the pointer
    singleton = nullptr;
}

// Null when there is no device or its file system is of another class. Init then stops at the
// strings archive, which it cannot open without this class.
CCustomFileSystem* GameFileSystem(vantry::IDevice* device)
{
    return device ? dynamic_cast<CCustomFileSystem*>(device->getFileSystem()) : nullptr;
}

// The sum is formed in 64 bits and limited here, because an int overflow would be undefined:
// INT_MAX plus a step of 10 stays INT_MAX.
int ClampToInt(std::int64_t value)
{
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

} // namespace

Application* Application::GetInstance()
{
    // s_instance is set only once the constructor has returned. Code run from the constructor must
    // not call GetInstance, as it would still see null and start another application.
    if (!s_instance)
        s_instance = new Application();
    return s_instance;
}

bool Application::HasInstance()
{
    return s_instance != nullptr;
}

Application::Application()
{
    bSuspendOnInterrupt = false;  // a new application is not paused
    setCurrentDevice("PLAYBOOK");
    CreateHeapManager();
    m_checkpoint = new CMemoryStream(16384);
    // The results are not kept here: Quit deletes these objects through their Singleton pointers.
    new CGameSettings();
    new CGameTrophy();
    new CUpgradesManager();
}

Application::~Application()
{
    delete[] m_onlineStartHost;
    m_onlineStartHost = nullptr;
    // SelfDestroy has run Quit by now, so the managers are deleted before the heap manager goes.
    DestroyHeapManager();
    if (s_instance == this)
        s_instance = nullptr;
}

bool Application::Init(vantry::IDevice* device)
{
    m_device = device;
    new TouchScreenWin32(vantry::core::rect<short>(0, 0, short(g_ScreenW), short(g_ScreenH)));
    new AccelerometerAndroid();
    new GyroscopeWin32();
    // Model files find their textures by plain name, with the game's filters.
    if (!CCustomResFactory::Install())
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "The engine has no model-file manager: model textures use its default factory");
    m_top = -1;
    m_mainStrings = new CStrings();
    m_levelStrings = new CStrings();
    // Only an alias of one of the two tables, never a third object to delete.
    m_currentStrings = m_mainStrings;
    // Starts the clock at the present, so the first frame does not take the timer's whole running
    // time as elapsed.
    m_lastRealTime = device && device->getTimer() ? device->getTimer()->getRealTime() : 0;
    // Static buffers uploaded at creation suit the OpenGL ES 2 driver only.
    if (!Platform::s_isOpenGLES2)
        g_customColladaFactory.m_staticBuffers = false;
    // Interactive objects start the hacking minigame through this hook.
    CInteractiveComponent::s_startMinigame = &GS_FaneMinigame::Start;
    // The main menu starts missions with the level-loading state.
    GS_Loading::RegisterWithMenus();
    // The level and the main menu make the in-game menu and the music box.
    GS_InGameMenu::RegisterStates();
    // The multiplayer screens come with their own registrations.
    MpMenuScreens::RegisterWithMenus();
    new GlobalEventManager();
    // The effects library; "effects.bin" is read once the game archives are registered.
    new CEffectsManager();
    new MpManager();
    // Installed before the online manager is made and removed in Quit only after that manager is
    // deleted, so it has the game's side for its whole life.
    OnlineGame::Install(&s_onlineGameSide);
    new QorvexManager();
    new CSpriteManager();
    // The menu manager loads the menus unless a loader was installed before (tests do).
    if (!GS_LoadMenu::GetMenuLoader())
        GS_LoadMenu::SetMenuLoader(new CMenuManager());
    SetTargetFPS(30);

    CCustomFileSystem* fs = GameFileSystem(device);
    if (fs) {
        fs->setGraphicsDeviceInfo(this);
        // Without the archive the sprites may still lie loose in the data folder; a damaged one
        // leaves the splash and the menus nothing to draw.
        const bool present = fs->existFile("sprites.ova");
        if (!fs->addCustomPakArchive("sprites.ova", true, true) && present) {
            vantry::os::Printer::logf(vantry::ELL_ERROR,
                                      "Cannot read \"sprites.ova\" in the data folder (damaged): the game has "
                                      "no pictures to draw and cannot start.");
            return false;
        }
    }
    if (!fs || !fs->addCustomPakArchive("strings.ova", true, true)) {
        vantry::os::Printer::logf(vantry::ELL_ERROR,
                                  "Cannot open \"strings.ova\" in the data folder (missing or damaged): the "
                                  "game has no texts and cannot start.");
        return false;
    }
    // The result is not checked: unlike the strings, a missing effects archive does not stop the
    // start.
    fs->addCustomPakArchive("effects.ova", true, true);
    PushState(new GS_Logo());
    CGameSettings::Singleton->Load();
    return true;
}

void Application::PostInit()
{
    CSongListView::Initialize();
    (new CSongListView())->Init();
    CSprite::ResetClip();
    new CLevelsManager();
}

void Application::GoInit()
{
    // A temporary object manager over the library, without the data patch: the catalogues and
    // tables are copied out of it before it goes. A missing library leaves them empty (the
    // manager says so).
    CGameObjectManager library(false);
    // Finds a component's template by the object's template id and the component type. Where the
    // caller casts the result, a missing record or one of another class becomes null.
    const auto record = [&library](int templateId, int type) {
        return library.GetComponentTemplateFromObject(templateId, type);
    };
    if (CLevelsManager::Singleton) {
        CLevelsManager::Singleton->Load(
            dynamic_cast<const CComponentGameLevels*>(record(1040, 67)),
            dynamic_cast<const CComponentMPLevels*>(record(1040, 68)));
        CLevelsManager::Singleton->LoadSkin(record(1002, 1), record(1002, 8), record(1002, 35));
    }
    if (MpManager::Singleton) {
        MpManager& mp = *MpManager::Singleton;
        mp.LoadXPData(record(2538, 93));
        // The position in the list is the table kind passed on, so the order matters: kind 1 reads
        // template 2583. Kinds 4 and 5 follow below with record types of their own.
        const int weaponTables[] = {2578, 2583, 2581, 2582};
        for (int kind = 0; kind < 4; ++kind)
            mp.LoadUnlockTableData(record(weaponTables[kind], 99), kind);
        mp.LoadUnlockTableData(record(2579, 101), 4);
        mp.LoadUnlockTableData(record(2580, 100), 5);
        // An item is a weapon of the library: the power type of its weapon record is the
        // normal power it brings into a match.
        if (const CComponentMPUnlockTableItems* items = mp.GetItemUnlocks())
            for (const CContainerItem& item : items->m_entries) {
                // An item whose weapon record is missing gets power type 0. This must happen while
                // the temporary library is alive, because the record is read straight from it.
                const auto* weapon = dynamic_cast<const CComponentWeapon*>(record(item.m_id, 58));
                mp.SetItemPowerType(item.m_id, weapon != nullptr ? weapon->m_weaponKind : 0);
            }
        mp.LoadLevelXPData(record(2584, 102));
        mp.LoadRankLevelData(record(2585, 103));
        mp.LoadPerksData(record(1003, 44));
    }
}

void Application::Quit()
{
    // The receiver is detached first, so the device sends no more input to objects that are about
    // to be deleted.
    if (m_device)
        m_device->setEventReceiver(nullptr);
    // Cleared only while it still holds the function set in Init; a hook put there by someone else
    // stays.
    if (CInteractiveComponent::s_startMinigame == &GS_FaneMinigame::Start)
        CInteractiveComponent::s_startMinigame = nullptr;
    cMediaPlayer::ShutDown();
    CSongListView::ShutDown();
    delete m_checkpoint;
    m_checkpoint = nullptr;
    // The states go while the menu, level, event, sprite and sound managers still exist, so
    // whatever they call on leaving can still reach them.
    ClearStateStack();
    DeleteSingleton(CGameSettings::Singleton);
    DeleteSingleton(CGameTrophy::Singleton);
    DeleteSingleton(CUpgradesManager::Singleton);
    // The menu manager goes before the last event update, so that its detach requests from
    // the bus are settled there.
    if (CMenuManager::Singleton && GS_LoadMenu::GetMenuLoader() == CMenuManager::Singleton)
        GS_LoadMenu::SetMenuLoader(nullptr);
    DeleteSingleton(CMenuManager::Singleton);
    DeleteSingleton(CLevelsManager::Singleton);
    if (GlobalEventManager::Singleton)
        GlobalEventManager::Singleton->UpdateEvents(0);
    DeleteSingleton(TouchScreenWin32::Singleton);
    DeleteSingleton(AccelerometerAndroid::Singleton);
    DeleteSingleton(GyroscopeWin32::Singleton);
    delete m_mainStrings;
    delete m_levelStrings;
    // m_currentStrings pointed at one of the two tables just deleted, so it is cleared with them.
    m_mainStrings = m_levelStrings = m_currentStrings = nullptr;
    DeleteSingleton(CSpriteManager::Singleton);
    DeleteSingleton(AuvoSoundManager::Singleton);
    DeleteSingleton(cMediaPlayer::Singleton);
    DeleteSingleton(GlobalEventManager::Singleton);
    DeleteSingleton(CSongListView::Singleton);
    DeleteSingleton(CEffectsManager::Singleton);
    DeleteSingleton(MpManager::Singleton);
    DeleteSingleton(QorvexManager::Singleton);
    OnlineGame::Install(nullptr);
    if (m_device) {
        // Dropped last, after the objects that may still hold resources made through it.
        m_device->drop();
        m_device = nullptr;
    }
}

void Application::SelfDestroy()
{
    if (!s_instance)
        return;
    // Quit runs with s_instance still set, so code it calls can use GetInstance without creating a
    // second application. The destructor clears the pointer afterwards.
    s_instance->Quit();
    delete s_instance;
}

void Application::SetTargetFPS(int fps)
{
    // Zero would divide by zero below, and a negative rate has no meaning; either leaves the
    // earlier rate in force.
    if (fps <= 0)
        return;
    m_targetFPS = fps;
    // Whole milliseconds, rounded down: 30 gives 33 and 60 gives 16.
    m_targetFrameTime = 1000 / fps;
}

// Turns elapsed real milliseconds into the game step, always between 1 and 100. In the game state
// both the settings' time factor and the bullet-time factor apply: 33 ms at factors 1.0 and 0.5 is
// 16.5, cut to 16. In other states only the first one counts.
int Application::ComputeFrameStep(std::uint32_t elapsed)
{
    const float timeFactor = CGameSettings::Singleton ? CGameSettings::Singleton->m_timeFactor
                                                      : 1.0f;
    int step = 0;
    if (TopIs(CurrentState(), GSK_INGAME)) {
        // Factors come from scripts and the elapsed time from a clock that may jump: the
        // conversions saturate (not a number gives 0).
        m_bulletTimeLeft =
            vantry::core::truncateToS32(float(m_bulletTimeLeft) - float(elapsed) * timeFactor);
        // The time left runs down without the bullet-time factor, so slow motion does not prolong
        // itself. With 20 ms left and 33 elapsed it reaches -13, and the factor returns to 1
        // already for this frame's step. At exactly 0 it lasts one more frame.
        if (m_bulletTimeLeft < 0) {
            m_bulletTimeLeft = 0;
            m_bulletTimeFactor = 1.0f;
        }
        step = vantry::core::truncateToS32(float(elapsed) * timeFactor * m_bulletTimeFactor);
        if (bIsLKeyOnHold) {
            // The hold is measured in game time, so slow motion lengthens it. From 0, steps of 33
            // ms pass the limit on the 31st frame, at 1023.
            if (nLTimeKeyTimeOnHold <= 1000)
                nLTimeKeyTimeOnHold = ClampToInt(std::int64_t(nLTimeKeyTimeOnHold) + step);
            if (nLTimeKeyTimeOnHold > 1000) {
                if (GlobalEventManager::Singleton)
                    GlobalEventManager::Singleton->raiseSync(EvGamePad(4, true, true));
                // Ends the hold after one event; otherwise the event would be raised again on each
                // frame while the counter stays above 1000.
                bIsLKeyOnHold = false;
            }
        }
        // The pitch follows both factors, so sounds slow down together with the game.
        if (AuvoSoundManager::Singleton)
            AuvoSoundManager::Singleton->SetGlobalPitch(timeFactor * m_bulletTimeFactor);
    } else {
        step = vantry::core::truncateToS32(float(elapsed) * timeFactor);
        if (AuvoSoundManager::Singleton)
            AuvoSoundManager::Singleton->SetGlobalPitch(1.0f);
    }
    // A long gap, such as a slow load, becomes a short step of 10 instead of a big jump: 250 gives
    // 10, while 100 is kept. Zero or less becomes 1, so time always moves forward.
    if (step > 100)
        step = 10;
    else if (step <= 0)
        step = 1;
    return step;
}

// Runs one phase per frame after a resume. Phase 1 restores the clock and sounds, phase 2 opens
// the in-game menu, 3 to 19 only wait, and 20 restarts the title music and ends the sequence.
void Application::RunInterruptStep()
{
    vqGameState* top = CurrentState();
    switch (m_interruptPhase) {
    case 1:
        // Forgets the time spent interrupted, so that the step computed later in this frame does
        // not include it.
        if (m_device && m_device->getTimer())
            m_lastRealTime = m_device->getTimer()->getRealTime();
        if (AuvoSoundManager::Singleton) {
            // Over the in-game menu only its audio page wants the sounds back.
            const GS_InGameMenu* menu = TopIs(top, GSK_INGAME_MENU) ? dynamic_cast<const GS_InGameMenu*>(top) : nullptr;
            if (!menu || menu->NeedResumeSoundsFromInterrupt())
                AuvoSoundManager::Singleton->ResumeAllSounds();
        }
        // Outside the game the menu phase is skipped: this adds one and the line at the end
        // another, so 1 becomes 3.
        if (!TopIs(top, GSK_INGAME))
            ++m_interruptPhase;
        break;
    case 2:
        if (TopIs(top, GSK_INGAME) && CLevel::GetLevel())
            CLevel::GetLevel()->OpenIngameMenu();
        break;
    case 20:
        platform::PrintInfo("Application::PostInterruptActions\n");
        if (TopIs(top, GSK_SPLASH))
            PlayTitleMusic();
        // The addition below wraps 255 to 0 in eight bits, and 0 means that no sequence is
        // running.
        m_interruptPhase = 255;
        break;
    default:
        break;
    }
    m_interruptPhase = std::uint8_t(m_interruptPhase + 1);
}

void Application::Update()
{
    // Leaves before the clock is read, so while suspended neither game time nor the frame counter
    // advances.
    if (bSuspendOnInterrupt)
        return;
    m_topChanged = false;
    ++m_frameCounter;
    // The phases stand still while the textures are being reloaded and go on once that state has
    // left the top.
    if (m_interruptPhase != 0 && !TopIs(CurrentState(), GSK_INTERRUPT_LOADING))
        RunInterruptStep();
    // Without a timer the elapsed time is 0, which ComputeFrameStep turns into a step of 1.
    const std::uint32_t now =
        m_device && m_device->getTimer() ? m_device->getTimer()->getRealTime() : m_lastRealTime;
    // The unsigned difference stays right when the timer wraps: from 4294967290 to 5 is 11 ms.
    const int step = ComputeFrameStep(now - m_lastRealTime);
    m_lastRealTime = now;
    m_gameTime += step;
    m_frameStep = step;
    // Input, events and network come before the state's own update, so the state sees this frame's
    // input.
    _Update(step);
    vqGameState* top = CurrentState();
    // A request to go online waits until none of these states is on top, then replaces the whole
    // stack.
    if (m_onlineStartRequest == 1 && !TopIs(top, GSK_OVLIVE) && !TopIs(top, GSK_LOADING) &&
        !TopIs(top, 34) && !TopIs(top, GSK_INTRO) && !TopIs(top, GSK_LOGO))
        OVLGoOnline();
    // Read again because going online destroys the old states; the earlier pointer would be
    // dangling.
    top = CurrentState();
    if (!top)
        return;
    // Particle systems run only in the game itself.
    CFpsParticleSystemSceneNode::m_bInterrupt = !top->isKindOf(GSK_INGAME);
    if (top->isKindOf(GSK_INGAME) && CLevel::GetLevel() && CLevel::GetLevel()->m_cinematicSkipped) {
        // The fast-forward runs state updates that may change the stack, so the top is fetched
        // again afterwards.
        FastForwardSkippedCinematic();
        top = CurrentState();
        if (!top)
            return;
    }
    UpdateCurrentState();
    // If the update replaced the top state, the old pointer may no longer be valid. It is only
    // compared, never used, and the new state is first drawn in a later frame.
    if (CurrentState() != top) {
        m_topChanged = true;
        return;
    }
    if (!top->isKindOf(GSK_OVLIVE))
        _Draw();
}

namespace {

// The player is in a cinematic: its mech when it has an enabled one, else its on-foot body.
bool PlayerInCinematic(const CLevel& level)
{
    if (const CPlayerMechComponent* mech = level.GetPlayerMechComponent(); mech && mech->IsEnabled())
        return mech->GetState() == CPlayerMechComponent::STATE_CINEMATIC;
    const PlayerComponent* player = level.GetPlayerComponent();
    return player && player->GetState() == PlayerComponent::STATE_CINEMATIC;
}

} // namespace

// The skip button was pressed: the rest of the cinematic runs at once, in 200 ms steps of the
// in-game state and the scene, until the player is out of it or the game left the level. The
// camera and the zones are then brought to where the player stands, and the controls forget
// what they held when the cinematic began.
void Application::FastForwardSkippedCinematic()
{
    // The state's Update takes no argument, so its step is set here; the scene below is given the
    // same 200 ms to keep the two together.
    m_frameStep = 200;
    // The limit ends the loop even if a cinematic never finishes.
    for (int i = 0; i < MAX_SKIP_STEPS; ++i) {
        // Level and state are fetched again on each pass, because the previous step may have left
        // the level or changed the state.
        const CLevel* level = CLevel::GetLevel();
        vqGameState* top = CurrentState();
        if (!level || !TopIs(top, GSK_INGAME) || !PlayerInCinematic(*level))
            break;
        top->Update();
        if (g_sceneManager)
            g_sceneManager->update(200.0f, false);
    }
    CLevel* level = CLevel::GetLevel();
    if (!level)
        return;
    if (CGameCamera* camera = level->GetCamera())
        camera->Update(0);
    if (CZonesManager* zones = level->GetZonesManager())
        zones->SetCurrentZone(level->GetPlayer() ? level->GetPlayer()->GetZone() : nullptr);
    // Without this, Update would fast-forward again on the next frame.
    level->m_cinematicSkipped = false;
    if (vqGameState* top = CurrentState())
        top->ResetControls();
    ResetTouch();
}

void OVLGoOnline()
{
    if (!Application::HasInstance())
        return;
    Application* app = Application::GetInstance();
    // Update acts only on 1, so moving to 2 keeps the same request from clearing the stack a
    // second time.
    app->m_onlineStartRequest = 2;
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->Unload();
    app->ClearStateStack();
    app->PushState(new GS_LoadMenu(false, false));
}

// Sensors and touch are updated before the event bus. The multiplayer link is polled only while
// its transport is active.
void Application::_Update(int step)
{
    if (AccelerometerAndroid::Singleton)
        AccelerometerAndroid::Singleton->update(step);
    if (GyroscopeWin32::Singleton)
        GyroscopeWin32::Singleton->update(step);
    if (TouchScreenWin32::Singleton)
        TouchScreenWin32::Singleton->update(step);
    if (GlobalEventManager::Singleton)
        GlobalEventManager::Singleton->UpdateEvents(step);
    if (MpManager::Singleton && MpManager::Singleton->IsTransportActive())
        MpManager::Singleton->GetComms()->update();
    if (QorvexManager::Singleton)
        QorvexManager::Singleton->Update();
}

void Application::_Draw()
{
    vantry::video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    if (!driver)
        return;
    // The game state is drawn without setting a clear colour here; the other states start from
    // opaque black and clear with a different buffer mask.
    vqGameState* top = CurrentState();
    if (TopIs(top, GSK_INGAME)) {
        driver->beginScene();
        driver->clearBuffers(2);
        top->Render();
    } else {
        driver->setClearColor(vantry::video::SColor(0, 0, 0, 255)); // opaque black
        driver->beginScene();
        driver->clearBuffers(3);
        if (top)
            top->Render();
    }
    if (CLevel::s_bDebugInfo)
        DrawFrameRate(*driver);
    // The GUI environment gets the input the game does not take, so its elements are drawn
    // over the frame.
    if (vantry::gui::IGUIEnvironment* gui = m_device->getGUIEnvironment()) {
        driver->beginScene2D();
        gui->drawAll();
        driver->endScene2D();
    }
    driver->endScene(true);
    driver->swapBuffers(0);
}

void Application::DrawFrameRate(vantry::video::IVideoDriver& driver)
{
    CFont* font = CSpriteManager::Singleton
                      ? CSpriteManager::Singleton->GetFont("menu_font_sm.bsprite")
                      : nullptr;
    // The display is optional: without the font nothing is drawn and no 2D scene is opened.
    if (!font)
        return;
    driver.beginScene2D();
    const int fps = driver.getFPS();
    // Red when the frame rate falls to 15 or below.
    CSprite::DrawRectangle(fps <= 15 ? vantry::video::SColor(255, 0, 0, 100)
                                     : vantry::video::SColor(0, 0, 0, 10),
                           vantry::core::rect<int>(0, 0, 80, 12));
    // Large enough for any int: 5 characters of label, at most 11 for the number and the
    // terminator make 17.
    char text[20];
    std::snprintf(text, sizeof(text), "FPS: %d", fps);
    font->DrawString(text, 1, 1, 0, 255, 0, 0x10000, nullptr);
    driver.endScene2D();
}

// Key 139 works as a switch, opening the in-game menu or closing it again. Key 158 opens the menu
// from the game, and in the listed start and loading states it silences the sounds.
void Application::OnDeviceKeyPressed(int key)
{
    vqGameState* top = CurrentState();
    if (key == 139) {
        if (TopIs(top, GSK_INGAME) && CLevel::GetLevel()) {
            LevelHooks::Get().OpenInGameMenu(*CLevel::GetLevel());
        } else if (TopIs(top, GSK_INGAME_MENU)) {
            PopState(); // the in-game state's Resume gives the level its controls back
        }
    } else if (key == 158) {
        if (TopIs(top, GSK_INGAME) && CLevel::GetLevel())
            LevelHooks::Get().OpenInGameMenu(*CLevel::GetLevel());
        else if ((TopIs(top, GSK_LOGO) || TopIs(top, 4) || TopIs(top, GSK_SPLASH) ||
             TopIs(top, GSK_LOADING)) &&
            AuvoSoundManager::Singleton)
            AuvoSoundManager::Singleton->StopAllSounds();
    } else {
        platform::PrintInfo("Invalid Key\n");
    }
}

void Application::OnInterruptPause()
{
    // A second pause in a row does nothing, so sounds and engine are suspended once per interrupt.
    if (m_interrupted)
        return;
    m_interrupted = true;
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->PauseAllSounds();
    if (auvo::AuvoEngine* engine = auvo::AuvoEngine::GetAuvoEngine())
        engine->SuspendEngine();
    // From here on Update returns at once, until OnInterruptResume clears the flag.
    bSuspendOnInterrupt = true;
}

void Application::OnInterruptResume(bool draw)
{
    (void)draw;
    if (!m_interrupted)
        return;
    platform::PrintInfo("Application::OnInterruptResume\n");
    platform::PrintInfo("Application::OnInterruptResume 2\n");
    // Starts the sequence of RunInterruptStep. The sound engine wakes here, but the paused sounds
    // are resumed only in phase 1, on a later Update.
    m_interruptPhase = 1;
    m_interrupted = false;
    bSuspendOnInterrupt = false;
    if (auvo::AuvoEngine* engine = auvo::AuvoEngine::GetAuvoEngine())
        engine->ResumeEngine();
}

// Rebuilds the driver, drops the textures and pushes a state that loads them again. False when
// there is no driver or texture manager, or when no texture was unloaded, as then there is nothing
// to reload.
bool Application::OnGraphicsContextLost(bool draw)
{
    vantry::video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    if (!driver || !driver->getTextureManager())
        return false;
    m_device->reinitDriver();
    m_texturesToReload = driver->getTextureManager()->unloadAllTexture();
    if (m_texturesToReload <= 0)
        return false;
    vqGameState* top = CurrentState();
    bool keepSplash = TopIs(top, GSK_SPLASH);
    if (TopIs(top, GSK_INTERRUPT_LOADING)) {
        // The loss may strike during an earlier reload. That state is replaced, and its splash
        // choice is read before being overwritten, so the new one inherits it.
        GS_InterruptLoading* reload = static_cast<GS_InterruptLoading*>(top);
        keepSplash = reload->m_keepSplash;
        reload->m_keepSplash = true;
        PopState();
    } else if (TopIs(top, GSK_QPX) || TopIs(top, GSK_OVLIVE)) {
        PopState();
    }
    // Marks the application as interrupted even if no pause was reported, because
    // OnInterruptResume does nothing while this is false.
    m_interrupted = true;
    return PushState(new GS_InterruptLoading(m_texturesToReload, draw, keepSplash));
}

vantry::video::IVideoDriver* Application::GetVideoDriver() const
{
    return m_device ? m_device->getVideoDriver() : nullptr;
}

// Stores the name in capitals and sets at most one maker flag from the part before the first
// underscore: "playbook_7" is kept as "PLAYBOOK_7" and its maker is "PLAYBOOK". An unknown maker
// or a null name leaves all flags false.
void Application::setCurrentDevice(const char* name)
{
    for (bool& flag : m_deviceMaker)
        flag = false;
    if (!name)
        name = "";
    std::size_t n = 0;
    // Stops at 49 characters to leave room for the terminator. The cast matters because toupper is
    // undefined for negative char values.
    for (; name[n] && n + 1 < sizeof(DeviceID); ++n)
        DeviceID[n] = char(std::toupper(static_cast<unsigned char>(name[n])));
    DeviceID[n] = '\0';
    const char* cut = std::strchr(DeviceID, '_');
    const std::string maker(DeviceID, cut ? std::size_t(cut - DeviceID) : std::strlen(DeviceID));
    if (maker == "SAMSUNG" || maker == "PLAYBOOK")
        m_deviceMaker[EDMF_SAMSUNG_PLAYBOOK] = true;
    else if (maker == "HTC")
        m_deviceMaker[EDMF_HTC] = true;
    else if (maker == "MOTOROLA")
        m_deviceMaker[EDMF_MOTOROLA] = true;
    else if (maker == "SHARP")
        m_deviceMaker[EDMF_SHARP] = true;
    else if (maker == "LG" || maker == "LGE")
        m_deviceMaker[EDMF_LG] = true;
}

bool Application::isDeviceMaker(E_DEVICE_MAKER_FLAG flag) const
{
    // The range is tested before the array is read, so an invalid flag gives false.
    return flag >= 0 && flag < EDMF_COUNT && m_deviceMaker[flag];
}

bool Application::isOpenGLES2() const
{
    return Platform::s_isOpenGLES2;
}

void Application::SetOrientation(int orientation)
{
    // The settings keep the number as given, while the driver gets only its lowest two bits: 5 is
    // stored as 5 but sets orientation 1.
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_orientation = orientation;
    if (m_device && m_device->getVideoDriver())
        m_device->getVideoDriver()->setOrientation(
            vantry::video::E_ORIENTATION(orientation & 3));
}

void Application::UpdateLeftHanded()
{
    // The controls belong to the level: without one there is nothing to mirror.
    if (m_level)
        m_level->UpdateLeftHanded();
}

void Application::PlayTitleMusic()
{
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    // The check lets callers ask again at any time without starting a second copy of the music.
    if (sound && !sound->IsPlaying("m_title.wav"))
        sound->Play("m_title.wav", true, 0, 1, false);
}

void Application::GetVersion(char* out, std::size_t outSize) const
{
    if (out && outSize)
        std::snprintf(out, outSize, "%d.%d.%d", VERSION_NUMBER_1, VERSION_NUMBER_2,
                      VERSION_NUMBER_3);
}

// Reads all of "gol.bin" into a new stream, which the caller receives. Null when the file is
// missing, empty or cannot be read in full.
CMemoryStream* Application::GetGolMemStream()
{
    if (!m_device || !m_device->getFileSystem())
        return nullptr;
    vantry::io::IReadFile* file = m_device->getFileSystem()->createAndOpenFile("gol.bin");
    if (!file)
        return nullptr;
    const long size = file->getSize();
    unsigned char* data = size > 0 ? new unsigned char[std::size_t(size)] : nullptr;
    // A short read counts as a failure, so a stream is never made over a partly filled buffer.
    const bool ok = size > 0 && file->read(data, unsigned(size)) == size;
    file->drop();
    if (!ok) {
        delete[] data;
        return nullptr;
    }
    // The buffer is not deleted on this path; it goes to the stream, which reads from it.
    return new CMemoryStream(data, unsigned(size), true);
}

void Application::GetDeviceLanguage(char* out, std::size_t outSize) const
{
    if (!out || !outSize)
        return;
    std::string language;
    std::string region;
    platform::LocaleGet(language, region);
    // Only the language is reported; the region is fetched because the call returns both. Text
    // that does not fit is cut and still terminated.
    std::snprintf(out, outSize, "%s", language.c_str());
}
