#include "game/states/GS_InGame.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/states/GS_PlayerDead.h"
#include "game/states/LevelHooks.h"
#include "game/states/StateKinds.h"

GS_InGame::~GS_InGame()
{
    // A loading state that was never taken up goes with this state.
    delete m_pPendingLoading;
    if (m_attached && GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->ClearRemovals();
    }
}

GS_InGame* GS_InGame::Find()
{
    if (!Application::HasInstance())
        return nullptr;
    Application* app = Application::GetInstance();
    for (int i = app->GetStateCount() - 1; i >= 0; --i) {
        vqGameState* state = app->GetState(i);
        if (state && state->isKindOf(GSK_INGAME))
            return static_cast<GS_InGame*>(state);
    }
    return nullptr;
}

bool GS_InGame::SetPendingLoading(vqGameState* loading)
{
    GS_InGame* inGame = Find();
    if (!inGame || inGame->m_pPendingLoading) {
        delete loading;
        return false;
    }
    inGame->m_pPendingLoading = loading;
    return true;
}

bool GS_InGame::isKindOf(int kind) const
{
    return kind == GSK_INGAME;
}

int GS_InGame::Create()
{
    if (GlobalEventManager::Singleton && !m_attached) {
        GlobalEventManager::Singleton->attach(EvGamePad::TYPE, this);
        m_attached = true;
    }
    ResetControls();
    if (m_pLevel) {
        LevelHooks::Get().InitLevel(*m_pLevel);
        // After a sections reload the player stands where it stood.
        m_pLevel->UpdateMCSavedData();
    }
    return 0;
}

void GS_InGame::Release()
{
    if (m_attached && GlobalEventManager::Singleton) {
        GlobalEventManager::Singleton->withdraw(EvGamePad::TYPE, this);
        GlobalEventManager::Singleton->ClearRemovals();
        m_attached = false;
    }
    delete CLevel::GetLevel();
    m_pLevel = nullptr;
    // The stack's own destructor releases its states after the application has gone.
    if (!Application::HasInstance())
        return;
    if (vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver())
        driver->removeUnused();
}

void GS_InGame::Pause()
{
    if (CLevel* level = CLevel::GetLevel())
        LevelHooks::Get().EnableControls(*level, false);
}

void GS_InGame::Resume()
{
    if (CLevel* level = CLevel::GetLevel())
        LevelHooks::Get().EnableControls(*level, true);
}

void GS_InGame::Update()
{
    Application* app = Application::GetInstance();
    // A pending load is taken up only from the top: an overlay that updates this state from
    // its own Update (a match goes on under a menu) must not see itself replaced.
    if (m_pPendingLoading && app->CurrentState() == this) {
        vqGameState* loading = m_pPendingLoading;
        m_pPendingLoading = nullptr;
        app->ChangeState(loading, true); // releases this state (the level goes): nothing after
        return;
    }
    LevelHooks& hooks = LevelHooks::Get();
    CLevel* level = CLevel::GetLevel();
    const bool match = hooks.InMatch();
    if (match)
        UpdateMatchBefore();
    if (!match && level && hooks.IsPlayerDead(*level) && hooks.IsDeathAnimationOver(*level)) {
        level->StopPostEffect(true);
        app->PushState(new GS_PlayerDead());
        return;
    }
    if (level)
        hooks.UpdateLevel(*level, app->m_frameStep);
    if (match)
        UpdateMatchAfter();
}

void GS_InGame::UpdateMatchBefore()
{
    LevelHooks& hooks = LevelHooks::Get();
    hooks.MatchStep("MP_InitPositionsMessage");
    hooks.MatchStep("MP_HandleIncomingMessages");
    hooks.MatchStep("UpdateLobbyConnectionStatus");
    hooks.MatchStep("UploadXp");
    if (hooks.IsHost())
        hooks.MatchStep("MP_ServerSyncPlayers");
}

void GS_InGame::UpdateMatchAfter()
{
    LevelHooks& hooks = LevelHooks::Get();
    const bool host = hooks.IsHost();
    hooks.MatchStep("UpdateEnablePlayerControl");
    if (host) {
        // Multi-kill XP for every player, then multi-freeze XP for every player: a kill of
        // another and a freeze never happen in one game type (a freeze game freezes where the
        // others kill), so at most one of the two writes XP messages in a frame and their order
        // is the same as taking both per player.
        hooks.MatchStep("UpdatePlayerXpMultiKill");
        hooks.MatchStep("UpdatePlayerXpMultiFreeze");
        // The end of the match is marked the moment it is decided, before the teams' balance
        // and the freeze round are looked at in the same frame.
        if (hooks.MatchStep("MP_CheckEndGame"))
            hooks.MatchStep("SetEndOfMatch");
        hooks.MatchStep("UpdateAutoBallanceTeams");
        hooks.MatchStep("MP_ServerUpdateFreezedPlayers");
        hooks.MatchStep("MP_ServerSendPositionsMessage");
    } else {
        hooks.MatchStep("UpdateClientEnablePlayers");
        hooks.MatchStep("MP_ClientSendPositionsMessage");
    }
    hooks.MatchStep("MP_SendCommandsMessage");
    hooks.MatchStep("MP_InitCommandsMessage");
    if (host) {
        hooks.MatchStep("MP_ServerSendForwardedMessages");
        hooks.MatchStep("MP_InitForwardedMessages");
    }
    if (!hooks.MatchStep("EndOfMatchFlag"))
        hooks.MatchStep("UpdateConnectivity");
    else
        hooks.MatchStep("ShowMatchResults"); // pauses the sounds, shows the results, clears the flag
}

void GS_InGame::Render()
{
    CLevel* level = CLevel::GetLevel();
    if (!level)
        return;
    LevelHooks& hooks = LevelHooks::Get();
    // The application clears only the depth of an in-game frame: the colour starts as the
    // level's fog, so what no geometry covers shows the level's air and not the last frame.
    if (vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver()) {
        driver->setClearColor(level->m_fogColor);
        driver->clearBuffers(1);
    }
    hooks.RenderLevel(*level);
    if (!hooks.IsPlayerDead(*level) || !hooks.IsPlayerHitFlagSet(*level))
        return;
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    CSprite* sprite = CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite(CLevel::DEAD_OVERLAY_SPRITE) : nullptr;
    if (!driver || !sprite)
        return;
    driver->beginScene2D();
    sprite->PaintFrame(0, 0, 0, 0, 0, 0, 255);
    driver->endScene2D();
}

void GS_InGame::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    if (event->m_type != EvGamePad::TYPE)
        return;
    const EvGamePad* pad = static_cast<const EvGamePad*>(event);
    if (pad->m_pressed)
        return;
    CLevel* level = CLevel::GetLevel();
    if (!level)
        return;
    if (pad->m_key == 11 || pad->m_key == 12 || pad->m_key == 13) {
        if (Application::GetInstance()->CurrentState() == this)
            LevelHooks::Get().OpenInGameMenu(*level);
    } else if (pad->m_key == 8) {
        // The player sees a release of this key as a whole press.
        LevelHooks::Get().SendPlayerPad(*level, EvGamePad(8, true, false));
        LevelHooks::Get().SendPlayerPad(*level, EvGamePad(8, false, false));
    }
}
