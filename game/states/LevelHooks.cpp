#include "game/states/LevelHooks.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CLevelInterfaceCommon.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/ILevelInterface.h"
#include "game/level/CZonesManager.h"
#include "game/level/CGameCamera.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/DeathCause.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/states/GS_Loading.h"
#include "game/states/GS_PlayerDead.h"
#include "game/states/MatchFrameSteps.h"

#include <cstring>
#include <string>

namespace {

LevelHooks g_defaultLevelHooks;
LevelHooks* g_installedLevelHooks = nullptr;

} // namespace

LevelHooks& LevelHooks::Get()
{
    return g_installedLevelHooks ? *g_installedLevelHooks : g_defaultLevelHooks;
}

void LevelHooks::Install(LevelHooks* hooks)
{
    g_installedLevelHooks = hooks;
}

namespace {

// Puts the level's player on its current spawn point (its start, or the checkpoint a restart
// names) and runs that point's room.
void LevelHooksPlaceOnSpawnPoint(CLevel& level)
{
    CGameObject* player = level.GetPlayer();
    CSpawnPointObject* spawn = level.FindSpawnPointInRooms(level.GetCurrentSpawnPointId());
    if (spawn == nullptr)
        return;
    // Its room is the one the level is seen from and kept running.
    if (CZonesManager* zones = level.GetZonesManager())
        zones->TeleportInZone(spawn->GetZone());
    if (player != nullptr) {
        player->SetPosition(spawn->GetPosition());
        player->m_oldPosition = spawn->GetPosition();
        player->SetZone(spawn->GetZone());
    }
}

} // namespace

void LevelHooks::InitLevel(CLevel& level)
{
    level.Init();
    if (level.FindSpawnPointInRooms(level.GetCurrentSpawnPointId()) == nullptr)
        return;
    LevelHooksPlaceOnSpawnPoint(level);
    // The player takes the controls' events.
    if (PlayerComponent* control = level.GetPlayerComponent())
        control->EnablePlayerControl(true);
}

void LevelHooks::UpdateLevel(CLevel& level, int ms)
{
    level.Update(ms);
}

void LevelHooks::RenderLevel(CLevel& level)
{
    level.Render();
    // The current interface (its sticks, buttons and counters) over the level's frame, unless
    // the level hides it.
    CLevelInterfaceCommon* hud = dynamic_cast<CLevelInterfaceCommon*>(level.m_currentInterface);
    Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    vantry::video::IVideoDriver* driver = app != nullptr ? app->GetVideoDriver() : nullptr;
    if (hud == nullptr || driver == nullptr || CLevel::s_bHideInterface)
        return;
    driver->beginScene2D();
    hud->Draw();
    driver->endScene2D();
}

void LevelHooks::EnableControls(CLevel& level, bool enable)
{
    // The interface's controls and the player's hold on their events go together (off while
    // a menu lies over the level).
    level.EnableControls(enable);
    if (PlayerComponent* control = level.GetPlayerComponent())
        control->EnablePlayerControl(enable);
}

bool LevelHooks::OpenInGameMenu(CLevel& level)
{
    return level.openIGM();
}

void LevelHooks::ApplyControlScheme(CLevel& level, int scheme, bool onFoot)
{
    CLevelInterfaces* interfaces = level.GetInterfaces();
    if (!interfaces)
        return;
    if (onFoot) {
        CLevelInterfaceNormal* normal = interfaces->Normal();
        if (!normal)
            return;
        // Layout 8 plays by the keys (only the look drag stays on the screen): going into it
        // takes the touch controls and the power carousel off the screen, leaving it brings
        // them back.
        const bool keysBefore = normal->GetControlSchemeIndexField() == 8;
        normal->SetControlSchemeByIndex(scheme);
        if (keysBefore != (scheme == 8))
            level.HudKeyInterface(scheme != 8);
        level.RefreshTimedTextForLayout();
        return;
    }
    for (CLevelInterfaceCommon* other : {interfaces->MachineGun(), interfaces->Mech(), interfaces->Bike()})
        if (other)
            other->SetControlSchemeByIndex(scheme);
}

// The customisation page moves what the player sees: the skip-cinematic button and the current
// interface with its layout. The interfaces of the other modes keep their places until the
// player customises them while they are current.
void LevelHooks::EnableCustomizeMode(CLevel& level, bool on)
{
    if (CButton* skip = level.GetSkipCinematicButton())
        skip->EnableCustomizeMode(on);
    if (auto* current = dynamic_cast<CLevelInterfaceCommon*>(level.m_currentInterface))
        current->EnableCustomizeMode(on);
}

// The skip buttons go back to their places at the right edge, and the current interface's
// controls to their defaults (mirrored for a left-handed layout).
void LevelHooks::ResetCustomization(CLevel& level)
{
    const short right = short(g_ScreenW - 69);
    if (CButton* skip = level.GetSkipCinematicButton()) {
        skip->SetPosX(right);
        skip->SetPosY(77);
    }
    if (CButton* skip = level.GetSkipTutorialButton()) {
        skip->SetPosX(right);
        skip->SetPosY(short(g_ScreenH / 4 + 32));
    }
    if (auto* current = dynamic_cast<CLevelInterfaceCommon*>(level.m_currentInterface))
        current->ResetCustomization();
}

void LevelHooks::UpdateCurrentInterface(CLevel& level, int ms)
{
    if (level.m_currentInterface)
        level.m_currentInterface->Update(ms);
}

void LevelHooks::LockCustomizeControls(CLevel& level)
{
    CLevelInterfaces* interfaces = level.GetInterfaces();
    CLevelInterfaceNormal* normal = interfaces ? interfaces->Normal() : nullptr;
    if (!normal)
        return;
    if (CButton* selector = normal->GetWeaponSelector())
        selector->SetEnabled(false);
    if (CButton* first = normal->GetGrenadeButton())
        first->SetEnabled(false);
}

void LevelHooks::InitAimCoefs(CLevel& level)
{
    PlayerComponent* player = level.GetPlayerComponent();
    if (CWeaponManager* weapons = player ? player->GetWeaponManager() : nullptr)
        weapons->InitAimCoefs();
}

int LevelHooks::GetPoolsCount(CLevel& level)
{
    return level.GetPoolsCount();
}

void LevelHooks::InitPool(CLevel& level, int index)
{
    level.InitPools(index, index + 1);
}

void LevelHooks::UpdateSceneOnce(CLevel& level)
{
    // Time 0: the loaded nodes are animated once where they stand (their absolute places
    // computed) before the pre-initialisation steps look at them.
    if (vantry::scene::CSceneManager* scene = level.GetSceneManager())
        scene->update(0.0f, false);
}

void LevelHooks::RemoveLoadingCamera(CLevel& level)
{
    level.RemoveLoadingCamera();
}

void LevelHooks::CountCheckpointRestart()
{
    if (CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->OnRespawnAtCheckpoint();
}

void LevelHooks::RestartLevel(CLevel& level, bool fromCheckpoint)
{
    Application* app = Application::GetInstance();
    if (fromCheckpoint) {
        GS_Respawn* respawn = new GS_Respawn();
        respawn->m_pLevel = &level;
        respawn->m_startPoint = level.GetCurrentSpawnPointId();
        app->PushState(respawn);
        return;
    }
    // From the start: the checkpoint save goes first, or the new level would load it and come
    // back as it was at the checkpoint (the pick-ups taken before it gone, their weapons owned).
    app->DeleteSaveGame();
    if (CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->Save();
    // The old level goes with the in-game state before the new one is made.
    const std::string name = level.GetLevelName();
    app->ClearStateStack();
    GS_Loading* loading = new GS_Loading();
    loading->m_levelName = name;
    app->PushState(loading);
}

void LevelHooks::RestoreCheckpointUpgrades()
{
    if (CUpgradesManager::Singleton != nullptr)
        CUpgradesManager::Singleton->LoadCheckPoint();
}

void LevelHooks::InitRespawnStep(CLevel& level)
{
    level.InitRespawnStep();
}

bool LevelHooks::RespawnStep(CLevel& level)
{
    // The level resets itself in one step.
    (void)level;
    return false;
}

void LevelHooks::RespawnInit(CLevel& level)
{
    // The player lives again: on foot, with the on-foot interface and its controls, the
    // interact button and the hurt flash of the life before gone. It comes back before the level
    // reads the checkpoint, because its reset puts its weapons back to the record's and its
    // interface on foot: after the load it would take the checkpoint's weapons away and pull the
    // player out of the vehicle the checkpoint put it in.
    if (PlayerComponent* player = level.GetPlayerComponent())
        player->Respawn();
    // The level resets its rooms, script and player and reads the checkpoint back; the player
    // then stands on the checkpoint's spawn point, alive, and takes the controls again.
    level.RespawnInit();
    LevelHooksPlaceOnSpawnPoint(level);
    EnableControls(level, true);
}

bool LevelHooks::IsPlayerDead(const CLevel& level)
{
    const CGameObject* player = level.GetPlayer();
    return player && player->IsDead();
}

int LevelHooks::PlayerDeathCause(const CLevel& level)
{
    const CGameObject* player = level.GetPlayer();
    const auto* health =
        player != nullptr ? dynamic_cast<const CHealthComponent*>(player->GetComponent(CHealthComponent::TYPE)) : nullptr;
    return health != nullptr && health->IsDead() ? health->GetDeathCause() : DEATH_CAUSE_NONE;
}

bool LevelHooks::IsDeathAnimationOver(const CLevel& level)
{
    // A camera without animations counts every animation as finished.
    const CGameCamera* camera = level.GetCamera();
    return camera == nullptr || camera->IsCurrentAnimFinished() || camera->IsCurrentAnimationLooping();
}

bool LevelHooks::IsPlayerHitFlagSet(const CLevel& level)
{
    const CPlayerBaseComponent* base = level.GetPlayerBaseComponent();
    return base != nullptr && base->m_damaged;
}

void LevelHooks::SendPlayerPad(CLevel& level, const EvGamePad& event)
{
    if (PlayerComponent* control = level.GetPlayerComponent())
        control->onEvent(&event, nullptr);
}

bool LevelHooks::InMatch()
{
    return MpManager::Singleton && MpManager::Singleton->IsMultiplayerGame();
}

bool LevelHooks::IsHost()
{
    return MatchFrameSteps::IsHost();
}

bool LevelHooks::MatchStep(const char* name)
{
    return MatchFrameSteps::Run(name);
}
