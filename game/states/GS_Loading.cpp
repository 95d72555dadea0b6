/*
 * Loads a level in steps spread over many frames, draws the progress meanwhile and hands the
 * finished level to a new GS_InGame. Update runs the current step through RunStep and moves on
 * once m_stepDone is set; m_subStep counts the work inside a step. The same state serves a full
 * load and a reload of level sections during play, told apart by m_sectionsMode. It owns m_pLevel
 * until EndTouch passes it on. EndTouch and BackToMenus delete the state, so their callers must
 * not touch members afterwards.
 */
#include "game/states/GS_Loading.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/IDevice.h"
#include "engine/core/ITimer.h"
#include "engine/core/os.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CGameSettings.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/ObjectScenes.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/render/PostEffects.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/GS_Menu.h"
#include "game/states/LevelHooks.h"
#include "game/states/StateKinds.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>


namespace {

const char* const LoadingBarSprite = "loading_bar.bsprite";
const char* const LoadingFont = "menu_font_medium.bsprite";
const char* const DescriptionFont = "menu_font_sm.bsprite";

bool LoadingInMatch()
{
    return LevelHooks::Get().InMatch();
}

// A negative result from LoadSprite counts as failure and gives null, which the drawing code tests
// before it paints.
CSprite* LoadingSprite(const char* name, const char* image)
{
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites || sprites->LoadSprite(name, image, false) < 0)
        return nullptr;
    return sprites->GetSprite(name);
}

vantry::u32 LoadingRealTime()
{
    return vantry::os::Timer::getRealTime();
}

// The text in black one pixel right and down, then in the font's own colour over it, so that
// it reads on any part of the loading picture.
void DrawShadowed(CFont& font, const char* text, int x, int y, int anchor)
{
    // The font is shared, so its colour is put back after the shadow. The shadow takes the same
    // alpha and so fades together with the text.
    const vantry::video::SColor own = font.m_color;
    font.m_color = vantry::video::SColor(0, 0, 0, own.a);
    font.DrawString(text, x + 1, y + 1, anchor);
    font.m_color = own;
    font.DrawString(text, x, y, anchor);
}

CFont* LoadingFontNamed(const char* name)
{
    CSpriteManager* sprites = CSpriteManager::Singleton;
    return sprites != nullptr && sprites->ExistsFont(name) ? sprites->GetFont(name) : nullptr;
}

} // namespace

GS_Loading::GS_Loading() = default;

// Hands the menus a function that builds this state from a level file and a section mask, so they
// need not know the class. The caller receives the new state.
void GS_Loading::RegisterWithMenus()
{
    GS_Menu::RegisterLoadingState([](const std::string& levelFile, int sections) -> vqGameState* {
        GS_Loading* loading = new GS_Loading();
        loading->m_levelName = levelFile;
        loading->m_sections = sections;
        return loading;
    });
}

GS_Loading::~GS_Loading()
{
    // The event manager holds a pointer to this state while it is attached, and would call into
    // freed memory if the state went without this.
    DetachInput();
    // A load cleared off the stack before it handed the level over still owns the level.
    delete m_pLevel;
}

bool GS_Loading::isKindOf(int kind) const
{
    return kind == GSK_LOADING;
}

int GS_Loading::Create()
{
    // All progress starts from zero here, so a state created again runs every step again.
    m_stepsDone.reset();
    m_stepDone = false;
    m_step = 0;
    m_subStep = 0;
    m_continue = false;
    m_blinkTimer = 0;
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->StopAllMusics();
    CLevelsManager* levels = CLevelsManager::Singleton;
    // Must come before the branch below that asks GetCrtLevel for the title, text and picture.
    if (levels)
        levels->SetCrtLevel(levels->GetLevelIndexByName(m_levelName.c_str()));
    // Searches for the name anywhere in the string, so a folder or an extension around it makes no
    // difference.
    bFirstLevel = m_levelName.find("JR_Beach_001_part1") != std::string::npos;
    // A sections reload shows neither bar nor picture, so it leaves before any sprite is loaded or
    // text chosen.
    if (m_sectionsMode)
        return 1;
    m_barSprite = LoadingSprite(LoadingBarSprite, "loading_bar.tga");
    std::string loadingSprite;
    if (MpManager* mp = LoadingInMatch() ? MpManager::Singleton : nullptr) {
        if (mp->IsLocal() && mp->GetComms() != nullptr)
            m_matchPlayer = mp->GetComms()->GetLocalDeviceName();
        else
            m_matchPlayer = mp->GetProfileUserName();
    }
    // Match maps are looked up by name in a numbering of their own and set no description, only a
    // title and a picture.
    if (levels && LoadingInMatch()) {
        const int map = levels->GetMPLevelIndexByName(m_levelName.c_str());
        m_titleStringId = levels->GetMPLevelTitleStr(map);
        loadingSprite = levels->GetMPLevelLoadingSprite(map);
    } else if (levels) {
        const int level = levels->GetCrtLevel();
        m_titleStringId = levels->GetLevelTitleStr(level);
        m_textStringId = levels->GetLevelLoadingStr(level);
        loadingSprite = levels->GetLevelLoadingSpr(level);
    }
    if (!loadingSprite.empty()) {
        // A picture called X is loaded from LOADING_X.tga under the name LOADING_X.bsprite. The
        // name is kept because Clear needs it to unload the sprite.
        m_pictureSpriteName = "LOADING_" + loadingSprite + ".bsprite";
        m_pictureSprite = LoadingSprite(m_pictureSpriteName.c_str(),
                                        ("LOADING_" + loadingSprite + ".tga").c_str());
    }
    return 1;
}

void GS_Loading::Update()
{
    Application* app = Application::GetInstance();
    m_blinkTimer += app->m_frameStep;
    // The timer runs from 0 to 500 and starts over. Render shows the prompt only above 250, so it
    // is visible for about half of each round.
    if (m_blinkTimer > 500)
        m_blinkTimer = 0;
    if (m_step >= STEPS)
        return;
    // Kept in a local because RunStep may delete this state, after which m_step can no longer be
    // read.
    const int step = m_step;
    RunStep();
    // Step 10 may have left the stack (EndTouch deleted this state): nothing after it.
    if (step == 10)
        return;
    // Tested before the counter moves on, because LevelFileFailed reads m_step to know which step
    // has just ended.
    if ((step == 2 || step == 3) && m_stepDone && LevelFileFailed()) {
        BackToMenus(); // deletes this state: nothing after it
        return;
    }
    // The one place where m_step advances. Clearing m_subStep here lets every step count from 0,
    // and a step that needs more frames simply leaves m_stepDone false.
    if (m_stepDone) {
        m_subStep = 0;
        m_stepDone = false;
        m_stepsDone.set(std::size_t(m_step));
        ++m_step;
    }
}

void GS_Loading::RunStep()
{
    Application* app = Application::GetInstance();
    switch (m_step) {
    case 0:
        app->LoadFonts(true);
        m_font = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont(LoadingFont) : nullptr;
        if (!LoadingInMatch() && m_textStringId >= 0 && m_font) {
            const char* text = app->GetString(m_textStringId);
            if (text) {
                // Wrapping only replaces separators and adds line breaks: twice the text's
                // length always holds it, so a long description is never cut.
                std::vector<char> wrapped(std::strlen(text) * 2 + 2, '\0');
                m_font->SplitText(text, wrapped.data(), int(wrapped.size()), g_ScreenW, ' ');
                m_text = wrapped.data();
            }
        }
        m_stepDone = true;
        break;
    case 1:
        // A sections reload happens during play and keeps the sounds that are already loaded.
        if (!m_sectionsMode && AuvoSoundManager::Singleton)
            AuvoSoundManager::Singleton->ReleaseSounds();
        m_stepDone = true;
        break;
    case 2:
        StepCreateLevel();
        break;
    case 3:
        StepLoadObjects();
        break;
    case 4:
        // Loads nothing and only lets the bar run on over the records that step 3 left uncounted.
        // With 60 left, the sub-step goes 25, 50, 75 and the third frame ends it; with none left,
        // or a negative count, the first frame does.
        m_subStep += 25;
        m_stepDone = m_subStep > m_loadTotal;
        break;
    case 5:
        StepCreatePools();
        break;
    case 6:
        m_stepDone = FinishLoadingStep1();
        break;
    case 7:
        // PreInit receives 0, 1, 2 and so on, one number per frame, until it returns true. Without
        // a level the step is over at once.
        m_stepDone = !m_pLevel || m_pLevel->PreInit(m_subStep);
        ++m_subStep;
        break;
    case 8:
        m_stepDone = FinishLoadingStep2();
        break;
    case 9:
        StepMatchSync();
        break;
    case 10:
        // Waits here frame after frame until m_continue is set, by onEvent or by StepMatchSync. A
        // sections reload goes on without waiting. m_stepDone stays false because EndTouch ends
        // the state itself.
        if (m_continue || m_sectionsMode)
            EndTouch();
        break;
    default:
        break;
    }
}

// Makes sure a scene builder is installed without replacing one that is already there. The setter
// returns the builder it replaces, so the current one is read by setting null and is then put
// back; the default is used only when there was none.
void GS_Loading::InstallObjectSceneBuilder()
{
    ObjectSceneBuilder previous = SetObjectSceneBuilder(nullptr);
    if (!previous) {
        previous = [](const char* file) -> vantry::scene::ISceneNode* {
            vantry::video::IVideoDriver* driver = g_device != nullptr ? g_device->getVideoDriver() : nullptr;
            if (driver == nullptr)
                return nullptr;
            return vantry::collada::CColladaDatabase::constructScene(driver, file, CCustomColladaFactory::GetInstance());
        };
    }
    SetObjectSceneBuilder(std::move(previous));
}

// Creates the level and opens its file, all in one frame. The scene, spawn point and section mask
// are set before InitLoading, and the scene is emptied before it too, so nothing that InitLoading
// adds is swept away.
void GS_Loading::StepCreateLevel()
{
    Application* app = Application::GetInstance();
    InstallObjectSceneBuilder();
    m_pLevel = new CLevel();
    // The level draws through the application's scene: its objects hang their nodes there and
    // its camera becomes the scene's active camera when the players are made.
    m_pLevel->SetSceneManager(g_sceneManager);
    m_pLevel->SetCurrentSpawnPointId(m_startPoint);
    // A mask of 0 means that no sections were asked for and becomes 1.
    m_pLevel->m_splitMask = m_sections == 0 ? 1 : m_sections;
    if (m_startPoint != -1)
        CSpawnPointObject::startPointSet = true;
    if (vantry::scene::CSceneManager* scene = m_pLevel->GetSceneManager())
        scene->clear();
    if (!m_sectionsMode && CGameTrophy::Singleton)
        CGameTrophy::Singleton->Init(false);
    // Used only as a measure of progress; whether the file opened is decided by LevelFileFailed.
    m_loadTotal = m_pLevel->InitLoading(m_levelName.c_str());
    if (app->m_mainStrings)
        app->m_currentStrings = app->m_mainStrings;
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->StopAllSounds();
    // Raised so that the frame limit does not slow the load. FinishLoadingStep2 and Clear both
    // bring it back to 20.
    app->SetTargetFPS(1000);
    m_stepDone = true;
}

// Loads as many records as fit into the frame's time and goes on in the next frame, since
// m_subStep keeps its count until the step is done.
void GS_Loading::StepLoadObjects()
{
    // The first sub-step runs whatever the clock says; later ones only while the frame's
    // budget lasts.
    const vantry::u32 start = LoadingRealTime();
    int counted = 0;
    for (;;) {
        // The unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32.
        if (counted > 0 && int(LoadingRealTime() - start) > BUDGET_MS)
            break;
        if (!m_pLevel || !m_pLevel->LoadStep()) {
            // What remains is the part of the announced count that was not loaded: 120 announced
            // and 100 loaded leave 20, which step 4 then counts over.
            m_loadTotal -= m_subStep;
            m_stepDone = true;
            return;
        }
        ++m_subStep;
        ++counted;
    }
}

bool GS_Loading::LevelFileFailed() const
{
    // A file that does not open or whose header does not read leaves the level no load
    // stream; a record that does not read ends the load with the level's flag set. Either way
    // the level is not the one in the file. The record count says nothing here: it only
    // measures progress, and narrowed to 16 bits a large one reads negative.
    if (m_pLevel == nullptr)
        return false;
    return (m_step == 2 && !m_pLevel->HasLoadStream()) || m_pLevel->LoadFailed();
}

void GS_Loading::BackToMenus()
{
    // Logged first, because m_levelName goes away with the state below.
    vantry::os::Printer::logf(vantry::ELL_ERROR,
                              "The level \"%s\" cannot be loaded (its file is missing or damaged); back to the "
                              "menus.", m_levelName.c_str());
    Application* app = Application::GetInstance();
    // The new state and the application pointer are held in locals, the only things still usable
    // once the stack is cleared.
    GS_LoadMenu* menus = new GS_LoadMenu(false, false);
    app->ClearStateStack(); // deletes this state and the half-built level
    app->PushState(menus);
}

// Creates the pools one by one within the frame's time budget, at least one per frame, so a slow
// pool cannot stall the load. An early return keeps m_subStep, and the next frame resumes at that
// pool. Without a level the count is 0 and the step ends at once.
void GS_Loading::StepCreatePools()
{
    LevelHooks& hooks = LevelHooks::Get();
    const int pools = m_pLevel ? hooks.GetPoolsCount(*m_pLevel) : 0;
    const vantry::u32 start = LoadingRealTime();
    int counted = 0;
    while (m_subStep < pools) {
        if (counted > 0 && int(LoadingRealTime() - start) > BUDGET_MS)
            return;
        hooks.InitPool(*m_pLevel, m_subStep);
        ++m_subStep;
        ++counted;
    }
    m_stepDone = true;
}

// Outside a match this ends in its first frame and leaves m_continue alone, so step 10 waits for
// the player. In a match m_continue is set here and the game starts without a touch.
void GS_Loading::StepMatchSync()
{
    LevelHooks& hooks = LevelHooks::Get();
    bool finished = true;
    if (hooks.InMatch()) {
        const bool host = hooks.IsHost();
        // The host never waits. A client asks again every frame until one of the two match steps
        // returns true, and the second is asked only when the first said no.
        finished = host || hooks.MatchStep("MP_ClientSync") || hooks.MatchStep("OwnIdUnassigned");
        if (!finished)
            return;
        if (host && hooks.MatchStep("ConnectionTypeIs2"))
            AddMultiPlayers();
        m_continue = true;
    }
    // Attached only now, so touches made during the earlier steps cannot skip the wait in step 10.
    AttachInput();
    m_stepDone = true;
}

// Takes ten frames, for sub-steps 0 to 9. Only 0 and 6 do any work; the others let frames pass
// between updating the scene and removing the loading camera, and after it.
bool GS_Loading::FinishLoadingStep1()
{
    if (m_pLevel) {
        if (m_subStep == 0)
            LevelHooks::Get().UpdateSceneOnce(*m_pLevel);
        else if (m_subStep == 6)
            LevelHooks::Get().RemoveLoadingCamera(*m_pLevel);
    }
    const bool finished = m_subStep >= 9;
    ++m_subStep;
    return finished;
}

// Prepares a reload of the running level with other sections. The player's place, turn and weapon
// are copied out as plain values now and reach the new level much later, in FinishLoadingStep2.
// Without a player or a weapon manager the matching fields keep their initial values. The state is
// not pushed here but left with GS_InGame as pending, and the result is that call's answer.
bool GS_Loading::ReloadWithSections(CLevel& level, std::uint32_t sections)
{
    GS_Loading* loading = new GS_Loading();
    loading->m_levelName = level.GetLevelName();
    loading->m_sections = static_cast<int>(sections);
    loading->m_sectionsMode = true;
    if (CGameObject* player = level.GetPlayer()) {
        const vantry::core::vector3df& at = player->GetPosition();
        loading->m_restorePosition[0] = at.X;
        loading->m_restorePosition[1] = at.Y;
        loading->m_restorePosition[2] = at.Z;
        vantry::core::quaternion turn;
        player->GetQuaternionRotation(turn);
        loading->m_restoreRotation[0] = turn.X;
        loading->m_restoreRotation[1] = turn.Y;
        loading->m_restoreRotation[2] = turn.Z;
        loading->m_restoreRotation[3] = turn.W;
    }
    PlayerComponent* control = level.GetPlayerComponent();
    if (CWeaponManager* weapons = control != nullptr ? control->GetWeaponManager() : nullptr)
        loading->m_restoreWeapon = weapons->GetCurrentWeaponIndex();
    if (Application::HasInstance())
        Application::GetInstance()->SaveLevelSection(static_cast<int>(sections));
    level.StartLoadingEffect();
    return GS_InGame::SetPendingLoading(loading);
}

// Takes four frames, for sub-steps 0 to 3. The first tells the level whether to restore the
// player's place, and the third brings back the normal frame rate.
bool GS_Loading::FinishLoadingStep2()
{
    Application* app = Application::GetInstance();
    if (m_subStep == 0) {
        if (m_pLevel) {
            // A sections reload gives the level the player's place back; any other load
            // starts the player on its spawn point.
            m_pLevel->m_hasCarriedState = m_sectionsMode;
            if (m_sectionsMode) {
                m_pLevel->m_carriedPosition.set(m_restorePosition[0], m_restorePosition[1], m_restorePosition[2]);
                m_pLevel->m_carriedRotation = vantry::core::quaternion(m_restoreRotation[0], m_restoreRotation[1],
                                                                       m_restoreRotation[2], m_restoreRotation[3]);
                m_pLevel->m_carriedWeaponSlot = m_restoreWeapon;
            }
        }
    } else if (m_subStep == 2) {
        app->SetTargetFPS(20);
        // Sets the last frame time to now, so the time spent loading is not measured as part of
        // the next frame.
        app->m_lastRealTime = app->m_device && app->m_device->getTimer()
                                  ? app->m_device->getTimer()->getRealTime()
                                  : LoadingRealTime();
    }
    const bool finished = m_subStep >= 3;
    ++m_subStep;
    return finished;
}

void GS_Loading::AddMultiPlayers()
{
    // Every connected device becomes a player and is told to load.
    LevelHooks::Get().MatchStep("AddMultiPlayers");
}

void GS_Loading::AttachInput()
{
    // The flag keeps the state from being attached twice. Without an event manager it stays false,
    // so DetachInput has nothing to undo.
    if (m_attached || !GlobalEventManager::Singleton)
        return;
    GlobalEventManager::Singleton->attach(EvTouchScreenPress::TYPE, this);
    GlobalEventManager::Singleton->attach(EvGamePad::TYPE, this);
    m_attached = true;
}

void GS_Loading::DetachInput()
{
    if (!m_attached || !GlobalEventManager::Singleton)
        return;
    GlobalEventManager::Singleton->withdraw(EvTouchScreenPress::TYPE, this);
    GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
    m_attached = false;
}

// Acts on the release of a touch or a pad key, not on the press. Of the pad keys only 0 to 9 and
// 11 count, so 10 is ignored.
void GS_Loading::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    if (event->m_type == EvTouchScreenPress::TYPE) {
        if (!static_cast<const EvTouchScreenPress*>(event)->m_pressed)
            m_continue = true;
    } else if (event->m_type == EvGamePad::TYPE) {
        const EvGamePad* pad = static_cast<const EvGamePad*>(event);
        if (!pad->m_pressed && ((pad->m_key >= 0 && pad->m_key <= 9) || pad->m_key == 11))
            m_continue = true;
    }
}

void GS_Loading::Clear()
{
    if (m_pLevel && m_pLevel->GetPostEffects())
        m_pLevel->GetPostEffects()->DesactivateEffect();
    // A sections reload loaded no sprites of its own. The others are unloaded only if their load
    // succeeded, which their pointers show.
    if (!m_sectionsMode && CSpriteManager::Singleton) {
        if (m_barSprite)
            CSpriteManager::Singleton->UnloadSprite(LoadingBarSprite);
        if (m_pictureSprite)
            CSpriteManager::Singleton->UnloadSprite(m_pictureSpriteName.c_str());
    }
    m_barSprite = nullptr;
    m_pictureSprite = nullptr;
    Application* app = Application::GetInstance();
    // Comes after the unloading, so that the driver can also drop what the sprites no longer use.
    if (vantry::video::IVideoDriver* driver = app->GetVideoDriver())
        driver->removeUnused();
    app->SetTargetFPS(20);
}

// Ends the load and starts the game. Input is detached and the sprites are released first, while
// the members can still be used.
void GS_Loading::EndTouch()
{
    DetachInput();
    Clear();
    if (m_pLevel && m_pLevel->GetPostEffects())
        m_pLevel->GetPostEffects()->DesactivateEffect();
    GS_InGame* inGame = new GS_InGame();
    // The pointer is cleared before ChangeState because the destructor deletes m_pLevel; otherwise
    // GS_InGame would be left with a freed level.
    inGame->m_pLevel = m_pLevel;
    m_pLevel = nullptr;
    Application::GetInstance()->ChangeState(inGame, true); // deletes this state: no members after
    // The upgrades as last saved: what was bought or picked up since then is not kept.
    if (CUpgradesManager::Singleton != nullptr)
        CUpgradesManager::Singleton->Load();
}

// Each step is worth five parts and each full 100 sub-steps one more, up to five, so 45 parts fill
// the 18 segments. Step 3 at sub-step 250 gives 2 + 15 = 17 parts, and 17 * 18 / 45 = 6 segments.
// Step 10 would give 20 and is held at 18.
int GS_Loading::BarSegments(int step, int subStep)
{
    const int c = std::min(std::max(subStep / 100, 0), 5);
    return std::min(((c + 5 * step) * 18) / 45, 18);
}

void GS_Loading::RenderBar() const
{
    if (!m_barSprite)
        return;
    // Centres a bar 372 pixels wide: a screen width of 1024 puts its left edge at 326.
    const int x0 = (g_ScreenW - 372) / 2;
    const int y = g_ScreenH - 50;
    m_barSprite->PaintFrame(0, x0, y, 0, 0, 0, 255);
    const int n = BarSegments(m_step, m_subStep);
    int x = x0;
    for (int i = 0; i < n - 1; ++i, x += 20)
        m_barSprite->PaintFrame(1, x, y, 0, 0, 0, 255);
    // The end piece stands in for the last segment. With n = 6, five segments run from x0 in
    // strides of 20 and the end piece goes at x0 + 98, overlapping the fifth by 2 pixels; with n =
    // 1 it sits at x0 itself.
    m_barSprite->PaintFrame(2, n == 1 ? x : x - 2, y, 0, 0, 0, 255);
}

void GS_Loading::Render()
{
    Application* app = Application::GetInstance();
    vantry::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    // With no picture to show, a sections reload draws through the level's post effects and puts
    // the loading word on top. It returns early and therefore has to close the 2D scene itself.
    if (m_sectionsMode) {
        if (m_pLevel && m_pLevel->GetPostEffects()) {
            m_pLevel->GetPostEffects()->PreDraw();
            m_pLevel->GetPostEffects()->PostDraw(false);
        }
        CFont* font = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont(LoadingFont) : nullptr;
        const char* word = app->GetString(3);
        if (font && word) {
            static const char* const Dots[] = {"", ".", "..", "..."};
            int width = 0;
            int height = 0;
            font->GetStringSize(word, &width, &height, nullptr);
            const std::string text = std::string(word) + Dots[m_dots & 3];
            font->DrawString(text.c_str(), g_ScreenW - 20 - width, g_ScreenH, 0x20);
        }
        // Moves on by one for each drawn frame, cycling through 0 to 3 dots. The word's width is
        // measured without them, so it does not shift.
        m_dots = (m_dots + 1) % 4;
        driver->endScene2D();
        return;
    }
    if (m_pictureSprite)
        m_pictureSprite->PaintFrame(0, 0, 0, 0, 0, 0, 255);
    if (m_font && m_titleStringId >= 0 && app->GetString(m_titleStringId))
        DrawShadowed(*m_font, app->GetString(m_titleStringId), g_ScreenW / 2, 30, CFont::ANCHOR_HCENTER);
    // The text is filled in step 0 and only outside a match, so nothing is drawn here before that
    // or in a match.
    if (m_font && !m_text.empty()) {
        if (CFont* small = LoadingFontNamed(DescriptionFont))
            DrawShadowed(*small, m_text.c_str(), g_ScreenW / 2, g_ScreenH * 3 / 4,
                         CFont::ANCHOR_HCENTER | CFont::ANCHOR_BOTTOM);
    }
    // Steps 0 to 9 make ten; once they are done the load is over and the blinking prompt takes the
    // bar's place. A match shows no prompt, since it does not wait for a touch.
    if (m_stepsDone.count() < 10)
        RenderBar();
    else if (!LoadingInMatch() && m_blinkTimer > 250 && m_font) {
        const bool scheme8 = CGameSettings::Singleton && CGameSettings::Singleton->m_controlScheme == 8;
        if (const char* prompt = app->GetString(scheme8 ? 874 : 866))
            DrawShadowed(*m_font, prompt, g_ScreenW / 2, g_ScreenH - 15, CFont::ANCHOR_HCENTER | CFont::ANCHOR_BOTTOM);
    }
    if (LoadingInMatch())
        RenderMatchLines();
    driver->endScene2D();
}

// The match as the player joins it: who plays, the game mode and the three rules that the
// host chose (aim assist, weapons stay, friendly fire), the first text of each pair when off.
void GS_Loading::RenderMatchLines() const
{
    Application* app = Application::GetInstance();
    MpManager* mp = MpManager::Singleton;
    CFont* font = LoadingFontNamed(LoadingFont);
    if (mp == nullptr || font == nullptr)
        return;
    const MpManager::SGameDetails& match = mp->m_gameDetails;
    // The mode indexes a table, so a value out of range becomes -1, which the lambda below turns
    // into an empty text.
    const int mode = match.gameMode >= 0 && match.gameMode < CLevelsManager::GAME_MODES
                         ? CLevelsManager::gameMods[match.gameMode]
                         : -1;
    auto text = [app](int id) -> std::string {
        const char* s = id >= 0 ? app->GetString(id) : nullptr;
        return s != nullptr ? s : "";
    };
    const std::string lines[] = {
        text(138) + " " + m_matchPlayer,
        text(313) + " " + text(mode),
        text(match.aimAssist ? 803 : 802),
        text(match.weaponsStay ? 93 : 94),
        text(match.friendlyFire ? 91 : 92),
    };
    // A 1024 by 768 screen puts the five lines at 180, 204, 228, 252 and 276; any other size
    // starts at 150 in strides of 20. The loop's limit must match the number of entries in lines.
    const bool tall = g_ScreenW == 1024 && g_ScreenH == 768;
    for (int i = 0; i < 5; ++i) {
        const int y = tall ? 180 + 24 * i : 150 + 20 * i;
        font->DrawString(lines[i].c_str(), 30, y, CFont::ANCHOR_BOTTOM);
    }
}
