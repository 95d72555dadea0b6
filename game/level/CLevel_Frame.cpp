// The running level: its frame order, its last set-up, its resets and both restarts.
#include "game/level/CLevel.h"

#include "engine/core/os.h"
#include "game/controls/ILevelMessage.h"

#include "engine/core/vector3d.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButton.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/menus/SpriteManager.h"
#include "game/level/CGameCamera.h"
#include "game/collision/CCollisionManager.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevelTutorials.h"
#include "game/level/LevelFrameHooks.h"
#include "game/level/ILevelInterface.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/LevelRecords.h"
#include "game/player/CCollisionManagerCar.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/player/CUpgradesManager.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CHud.h"
#include "game/script/CLuaScriptManager.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "game/states/vqStateStack.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

SLevelStateMakers CLevel::s_stateMakers;
vqStateStack* CLevel::s_stateStack = nullptr;

namespace {

bool LevelFrameIsMatch()
{
    return MpManager::Singleton != nullptr && MpManager::Singleton->IsMultiplayerGame();
}

Application* LevelFrameApp()
{
    return Application::HasInstance() ? Application::GetInstance() : nullptr;
}

} // namespace

vqStateStack* CLevel::GetStateStack()
{
    if (s_stateStack != nullptr)
        return s_stateStack;
    return LevelFrameApp();
}

void CLevel::SetHudButtons(std::unique_ptr<CButton> pause, std::unique_ptr<CButton> musicBox)
{
    m_pauseButton = std::move(pause);
    m_musicBoxButton = std::move(musicBox);
}

void CLevel::SetSkipButtons(std::unique_ptr<CButton> skipTutorial, std::unique_ptr<CButton> skipCinematic)
{
    m_skipTutorialButton = std::move(skipTutorial);
    m_skipCinematicButton = std::move(skipCinematic);
}

void CLevel::EnableControls(bool enable)
{
    m_controlsEnabled = enable;
    if (m_compass != nullptr)
        m_compass->SetVisible(enable && (CGameSettings::Singleton == nullptr || CGameSettings::Singleton->m_compass));
    // The music box opens only where the platform has playlists; elsewhere its button stays
    // off whatever the controls are.
    if (m_musicBoxButton) {
        Application* app = LevelFrameApp();
        m_musicBoxButton->SetEnabled(enable && app != nullptr && app->isPlaylistSupported());
    }
    if (m_currentInterface != nullptr)
        m_currentInterface->EnableControls(enable);
}

// The frame. The two menu buttons may put a state on the stack: the frame ends there, so a
// paused level does not move on the frame the menu opens.
void CLevel::Update(int dt)
{
    m_elapsedTime += dt;
    if (m_hudGaugesEnabled && m_gaugeCountdown > 0)
        m_gaugeCountdown -= dt;
    UpdateFade(dt);
    if (m_noticeTimer > 0)
        m_noticeTimer -= dt;

    if (m_currentInterface != nullptr)
        m_currentInterface->Update(dt);

    if (m_currentTutorial != nullptr) {
        m_currentTutorial->Update(dt);
        const int kind = m_currentTutorial != nullptr ? m_currentTutorial->GetTutorialKind() : -1;
        // Jump, grenade and paralyze steps cannot be skipped: the player must do them once.
        const bool skippable = kind != ILevelTutorialStep::JUMP && kind != ILevelTutorialStep::GRENADE &&
                               kind != ILevelTutorialStep::PARALYZE;
        if (m_skipTutorialButton && !m_skipTutorialButton->IsEnabled() && skippable && m_currentTutorial != nullptr)
            m_skipTutorialButton->SetEnabled(true);
        // A step that cannot be skipped may follow a skippable one without a frame between
        // them: the button offered for the earlier step goes with it.
        else if (m_skipTutorialButton && m_skipTutorialButton->IsEnabled() && !skippable)
            m_skipTutorialButton->SetEnabled(false);
    } else if (m_skipTutorialButton && m_skipTutorialButton->IsEnabled()) {
        m_skipTutorialButton->SetEnabled(false);
    }

    if (m_levelMessage != nullptr)
        m_levelMessage->Update(dt);
    if (m_levelMessageQueue != nullptr)
        m_levelMessageQueue->Update(dt);
    if (m_pauseButton)
        m_pauseButton->Update();

    if (m_skipTutorialButton && m_skipTutorialButton->IsEnabled()) {
        m_skipTutorialButton->Update();
        if (m_skipTutorialButton->Pressed()) {
            if (m_currentTutorial != nullptr)
                m_currentTutorial->Skip();
            m_controlsEnabled = true;
        }
    }
    if (m_skipCinematicButton && m_skipCinematicButton->IsEnabled()) {
        m_skipCinematicButton->Update();
        if (m_skipCinematicButton->Pressed()) {
            m_cinematicSkipped = true;
            if (Application* app = LevelFrameApp())
                app->m_bulletTimeLeft = 0;
        }
    }

    if (UpdateMenuButtons())
        return;  // a menu is on top now; the level may already be paused under it

    CNPCComponent::UpdateRollTimers(dt);
    m_aiController->Update(dt);
    m_zonesManager->Update(dt);
    UpdatePools(dt);
    if (m_player != nullptr)
        m_player->Update(dt);
    // A match's pick-ups are the host's to announce; they come with the match's messages.
    if (!LevelFrameIsMatch()) {
        RespawnPowerUps();
        RemovePowerUps();
    } else {
        // A dead local player waits, then comes back (the host) or asks its host (a client).
        if (PlayerComponent* player = GetPlayerComponent())
            player->MpUpdateDeadState();
        if (MpManager::Singleton != nullptr && MpManager::Singleton->IsServer()) {
            MP_RespawnPowerUps();
            MP_RemovePowerUps();
        }
        UpdateMatchPowerUps();
    }
    if (m_camera != nullptr) {
        // The game camera's own step (an object's Update is not virtual): it follows the player.
        m_camera->Update(dt);
        m_camera->UpdateShake(dt);
    } else if (m_ownedCamera != nullptr) {
        m_ownedCamera->Update(dt);
    }
    if (CCollisionManagerCar::s_pInstance != nullptr)
        CCollisionManagerCar::s_pInstance->Update(dt);
    UpdateCompass();
    UpdateCinematicTimer(dt);
    UpdateTextFades(dt);
    if (CLuaScriptManager::Singleton != nullptr)
        CLuaScriptManager::Singleton->Update(dt);
    UpdatePostEffect(dt);
    UpdateFov(dt);
    UpdateLockTarget(dt);
    if (m_gameHud)
        m_gameHud->Update(dt);
    if (m_hud != nullptr)
        m_hud->Update(dt);
    // Achievements wait while a cinematic (or its closing bars) runs.
    if (!m_cinematicActive && CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->Update(dt);
}

// True when a menu was put on the stack (the frame ends).
bool CLevel::UpdateMenuButtons()
{
    const bool playerAlive = m_player != nullptr && !m_player->IsDead();
    const bool mayOpen = LevelFrameIsMatch() || playerAlive;
    if (m_musicBoxButton) {
        m_musicBoxButton->Update();
        if (m_musicBoxButton->Pressed() && mayOpen && s_stateMakers.musicBoxMenu != nullptr) {
            vqStateStack* stack = GetStateStack();
            vqGameState* menu = s_stateMakers.musicBoxMenu();
            if (stack != nullptr && menu != nullptr) {
                m_musicBoxOpen = true;
                stack->PushState(menu);
                m_musicBoxOpen = false;
                return true;
            }
            delete menu;
        }
    }
    if (m_pauseButton && m_pauseButton->Pressed() && mayOpen)
        return OpenIngameMenu();
    return false;
}

// The camera follows the transition only while one runs; its last step sets the target.
void CLevel::UpdateFov(int dt)
{
    if (m_fovTimer < 0)
        return;
    m_fovTimer -= dt;
    if (m_fovTimer >= 0)
        m_fov = m_fovTarget + (m_fovStart - m_fovTarget) * float(m_fovTimer) * m_fovFactor;
    else
        m_fov = m_fovTarget;
    if (m_sceneManager != nullptr && m_sceneManager->getActiveCamera() != nullptr)
        m_sceneManager->getActiveCamera()->setFOV(CGameCamera::FovToRadians(m_fov));
}

vantry::core::vector3df CLevel::CompassRotation(const vantry::core::vector3df& from,
                                                const vantry::core::vector3df& to, float height)
{
    vantry::core::vector3df u(to.X - from.X, to.Y - from.Y, to.Z + height - from.Z);
    if (u.getLength() > 0.0f)
        u.normalize();
    float hx = u.X;
    float hy = u.Y;
    const float hl = std::sqrt(hx * hx + hy * hy);
    if (hl > 0.0f) {
        hx /= hl;
        hy /= hl;
    }
    const float pi = 3.14159265358979f;
    const float pitch = pi / 2.0f - std::acos(std::clamp(u.Z, -1.0f, 1.0f));
    float yaw = std::acos(std::clamp(hy, -1.0f, 1.0f));
    if (hx > 0.0f)
        yaw = -yaw;
    const float toDegrees = 180.0f / pi;
    return vantry::core::vector3df(pitch * toDegrees, 0.0f, yaw * toDegrees);
}

// The compass hangs ahead of the camera and points at the player's guide waypoint. It is
// hidden while the controls are off, without a waypoint to point at, in the player's cinematic
// state and on the machine gun; otherwise the settings' option shows it.
void CLevel::UpdateCompass()
{
    if (m_compass == nullptr)
        return;
    const CPlayerBaseComponent* base = GetPlayerBaseComponent();
    const PlayerComponent* player = GetPlayerComponent();
    const IComponent* machineGun = m_player != nullptr ? m_player->GetComponent(CPlayerMachineGunComponent::TYPE) : nullptr;
    const CWayPointObject* waypoint = base != nullptr ? base->m_currentWayPoint : nullptr;
    if (!m_controlsEnabled || waypoint == nullptr || (player != nullptr && player->GetState() == PlayerComponent::STATE_CINEMATIC) ||
        (machineGun != nullptr && machineGun->IsEnabled())) {
        m_compass->SetVisible(false);
        return;
    }
    // The camera node's chain from the root down: its transformation must be this frame's.
    vantry::scene::ICameraSceneNode* camera = m_sceneManager != nullptr ? m_sceneManager->getActiveCamera() : nullptr;
    FastNodeUpdate(camera);
    m_compass->SetVisible(CGameSettings::Singleton == nullptr || CGameSettings::Singleton->m_compass);
    if (m_properties && camera != nullptr) {
        const vantry::core::matrix4& m = camera->getAbsoluteTransformation();
        const vantry::core::vector3df ahead(m[8], m[9], m[10]);
        const vantry::core::vector3df up(m[4], m[5], m[6]);
        m_compass->SetPosition(camera->getAbsolutePosition() - ahead * m_properties->m_value14 + up * m_properties->m_value15);
    }
    if (m_player != nullptr) {
        const vantry::core::vector3df to(waypoint->m_position[0], waypoint->m_position[1], waypoint->m_position[2]);
        m_compass->SetRotation(CompassRotation(m_player->GetPosition(), to, m_player->GetHeight()));
    }
}

void CLevel::Init()
{
    // Skip buttons, the upgrades' level start, players, far plane, the HUD with its pause and
    // music-box buttons (unless handed over), the interfaces (unless handed over), the game
    // save, compass, targeting effect, sky box, and last the upgrades applied. The message
    // box and queue are the level's own unless handed over before.
    const int w = g_ScreenW > 0 ? g_ScreenW : 1024;
    const int h = g_ScreenH > 0 ? g_ScreenH : 600;
    CSprite* sprite = CSpriteManager::Singleton != nullptr ? CSpriteManager::Singleton->GetSprite("interface.bsprite") : nullptr;
    if (!m_skipTutorialButton)
        m_skipTutorialButton = std::make_unique<CButtonSpr>(w - 69, h / 4 + 32, sprite, 25, 26, 133, 1, 17, 0, 0);
    if (!m_skipCinematicButton) {
        m_skipCinematicButton = std::make_unique<CButtonSpr>(w - 69, int(float(h) / 7.1f) + 32, sprite, 25, 26, 133, 1, 17, 0, 0);
        m_skipCinematicButton->SetEnabled(false);
    }
    m_powerUpsToRespawn.clear();
    m_powerUpsToRemove.clear();
    if (CUpgradesManager::Singleton != nullptr)
        CUpgradesManager::Singleton->StartLevel(false);
    if (m_matchManager != nullptr)
        m_matchManager->MP_InitPositionBoundings(m_collisionManager.get());
    AssignMatchSpawnPoints();
    StartClientMatch();
    for (int i = 0; i < GetNoPlayers(); ++i) {
        CGameObject* player = GetPlayerWithIndex(i);
        if (player == nullptr)
            continue;
        player->Init(nullptr);
        player->OnObjActivate();
        // A match shows the players it has: a free slot's object waits disabled, and a client
        // shows the others once its host announces them.
        if (m_matchManager != nullptr && !(m_matchManager->MP_IsPlayerAssigned(i) &&
                                          (m_matchManager->IsServer() || i == m_matchManager->m_nPlayerIdx)))
            player->Enable(false);
    }
    // A match's player starts in the zone of its spawn point, which the camera has not found
    // yet: that zone wakes now, or the first step falls through a floor that is not there
    // (after loading, the first step of a real clock can be long).
    if (m_matchManager != nullptr && m_zonesManager != nullptr && m_player != nullptr &&
        m_player->GetZone() != nullptr && m_zonesManager->GetCurrentZone() == nullptr)
        m_zonesManager->TeleportInZone(m_player->GetZone());
    if (m_properties) {
        CGameCamera::ZFAR = m_properties->m_farClip;
        if (m_camera != nullptr && m_camera->GetCamera() != nullptr)
            m_camera->GetCamera()->setFarValue(CGameCamera::ZFAR);
    }
    CreateHud();
    InstallCombatHooks(true);
    CreateMessages();
    // The saved layout is read as the interfaces are made; the game save after them, so that
    // a checkpoint finds the level's controls in place.
    if (m_normalInterface == nullptr)
        CreateInterface();
    if (Application* app = LevelFrameApp()) {
        if (!LevelFrameIsMatch())
            app->Load();
    }
    // A start point may name a vehicle: each player starts in it once the save had its say.
    for (int i = 0; i < GetNoPlayers(); ++i) {
        CGameObject* player = GetPlayerWithIndex(i);
        if (auto* pc = player != nullptr ? dynamic_cast<PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE)) : nullptr)
            pc->InitSpawn();
    }
    vantry::scene::ISceneNode* root = m_sceneManager != nullptr ? m_sceneManager->getRootSceneNode() : nullptr;
    if (m_compass != nullptr) {
        if (root != nullptr && m_compass->GetSceneNode() != nullptr)
            root->addChild(m_compass->GetSceneNode());
        m_compass->Init(nullptr);
        // Its own layer, drawn after the level's geometry.
        SetRenderingLayer(m_compass->GetSceneNode(), COMPASS_LAYER);
    }
    if (m_objectManager && !m_ownedTargetingEffect) {
        m_ownedTargetingEffect.reset(m_objectManager->CreateObjectFromLibrary(TARGETING_EFFECT_TEMPLATE, nullptr));
        m_targetingEffect = m_ownedTargetingEffect.get();
        if (m_targetingEffect != nullptr) {
            if (root != nullptr && m_targetingEffect->GetSceneNode() != nullptr)
                root->addChild(m_targetingEffect->GetSceneNode());
            m_targetingEffect->Init(nullptr);
            // Hidden as stopping hides it (disabled), so that the first lock's enabling shows it.
            m_targetingEffect->Enable(false);
        }
    }
    if (m_defaultSkyBox < 0)
        m_defaultSkyBox = static_cast<int>(m_skyBoxes.size()) - 1;
    ShowDefaultSkyBox();
    // A match's music starts with the match, not under its loading screen.
    if (m_matchManager != nullptr)
        StartMatchMusic();
    if (CUpgradesManager::Singleton != nullptr)
        CUpgradesManager::Singleton->ApplyUpgrades(255);
}

void CLevel::CreateHud()
{
    if (m_gameHud)
        return;
    // The HUD model (library object 1041) and, in a tutorial level, the tutorial HUD (1044);
    // without an object library the HUD has no model and registers no buttons.
    CGameObject* hudObject = nullptr;
    CGameObject* tutorialObject = nullptr;
    if (m_objectManager) {
        hudObject = m_objectManager->CreateObjectFromLibrary(HUD_TEMPLATE, nullptr);
        if (m_properties && m_properties->m_tutorial)
            tutorialObject = m_objectManager->CreateObjectFromLibrary(TUTORIAL_HUD_TEMPLATE, nullptr);
    }
    m_gameHud = std::make_unique<CHud>();
    m_gameHud->Init(hudObject, tutorialObject);
    if (!m_pauseButton) {
        auto pause = std::make_unique<CButtonHud>(0, 0, 0);
        m_gameHud->InitButton(pause.get(), CHud::BTN_PAUSE, true, 1.0f, 0.0f);
        m_pauseButton = std::move(pause);
    }
    if (!m_musicBoxButton) {
        auto music = std::make_unique<CButtonHud>();
        m_gameHud->InitButton(music.get(), CHud::BTN_PLAYLIST, false, 0.0f, 0.0f);
        m_musicBoxButton = std::move(music);
    }
}

void CLevel::CreateInterface()
{
    if (m_interfaces)
        return;
    m_interfaces = std::make_unique<CLevelInterfaces>(*this);
    SetInterfaces(m_interfaces->Normal(), m_interfaces->Sniper());
    // The saved layout goes through the application (which deletes a file the level refuses);
    // without a layout, or for a level that is not the application's, the handedness alone is
    // brought up to date.
    Application* app = LevelFrameApp();
    if (app == nullptr || app->GetLevelProgress() != this || !app->LoadInterfaceData())
        UpdateLeftHanded();

    CLevelInterfaceNormal* normal = m_interfaces->Normal();
    m_currentInterface = normal;
    normal->EnableControls(true);
    if (CBaseControlScheme* scheme = normal->GetControlScheme()) {
        const PlayerComponent* player = GetPlayerComponent();
        const CWeaponManager* weapons = player != nullptr ? player->GetWeaponManager() : nullptr;
        scheme->EnableMoveControl(true);
        scheme->EnableRotateControl(true);
        scheme->EnableShootControl(true);
        scheme->EnableShootSecondControl(weapons != nullptr && weapons->HasSecondaryFire());
        scheme->EnableJumpControl(true);
    }
}

void CLevel::ShowDefaultSkyBox()
{
    m_currentSkyBox = m_defaultSkyBox;
    for (std::size_t i = 0; i < m_skyBoxes.size(); ++i) {
        if (m_skyBoxes[i] != nullptr)
            m_skyBoxes[i]->setVisible(static_cast<int>(i) == m_currentSkyBox);
    }
}

void CLevel::ReInit()
{
    for (const std::unique_ptr<CZone>& zone : m_zonesManager->GetZones())
        zone->ReInit();
    if (PlayerComponent* player = GetPlayerComponent())
        player->ReInit();
    m_lowHealthAlpha = 0;
    m_lowHealthSpeed = 0.3f;
    StopPostEffect(true);
}

void CLevel::Reset()
{
    ResetPools();
    for (const std::unique_ptr<CZone>& zone : m_zonesManager->GetZones())
        zone->Reset();
    m_fovTimer = -1;
    m_fov = 80.0f;
    m_fovTarget = 80.0f;
    CGameCamera::FOV = 80.0f;
    m_grayFadeIn = false;
    m_grayDuration = 5000.0f;
    std::fill(std::begin(m_grayColor), std::end(m_grayColor), 1.0f);
    StopPostEffect(true);
    // The low-health pulse of the life before does not fade on over the next one.
    m_lowHealthAlpha = 0;
    m_lowHealthSpeed = 0.3f;
    ShowInteractButton(false);
    if (m_currentInterface != nullptr)
        m_currentInterface->Reset();
}

void CLevel::RestartLevel(bool fromCheckpoint)
{
    Application* app = LevelFrameApp();
    if (app != nullptr)
        app->m_bulletTimeFactor = 1.0f;
    // The status line said what the play the restart undoes was about: it goes with the
    // objective. When it showed the objective, the checkpoint's objective comes back on it as
    // the checkpoint loads; any other text a script put there is not shown again.
    m_statusFollowsObjective = m_objectiveStringId != -1 && m_statusStringId == m_objectiveStringId;
    m_statusStringId = -1;
    m_objectiveStringId = -1;
    // The path the player was guided along goes with the life it belonged to: a checkpoint
    // brings back the one it saved, a restart without one starts with none.
    if (auto* base = m_player != nullptr ? dynamic_cast<CPlayerBaseComponent*>(
                                              m_player->GetComponent(CPlayerBaseComponent::TYPE))
                                        : nullptr)
        base->m_currentWayPoint = nullptr;
    m_messageLog.clear();
    m_noticeTimer = 0;
    if (GlobalEventManager::Singleton != nullptr)
        GlobalEventManager::Singleton->ClearEventsFromQueue();

    vqStateStack* stack = GetStateStack();
    if (stack == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Level \"%s\": no state stack to restart on",
                                  m_levelName.c_str());
        return;
    }
    if (!fromCheckpoint) {
        if (app != nullptr)
            app->DeleteSaveGame();
        if (CGameTrophy::Singleton != nullptr)
            CGameTrophy::Singleton->Save();
    }
    if (fromCheckpoint || (m_splitMask & 1) != 0) {
        // In place: the respawn state puts the player at the spawn point and calls back.
        const int spawnId = fromCheckpoint ? m_currentSpawnPointId : m_startSpawnPointId;
        if (!fromCheckpoint && CGameTrophy::Singleton != nullptr)
            CGameTrophy::Singleton->Init(true);
        if (CUpgradesManager::Singleton != nullptr) {
            if (fromCheckpoint)
                CUpgradesManager::Singleton->LoadCheckPoint();
            else
                CUpgradesManager::Singleton->RestartLevel();
        }
        vqGameState* respawn = s_stateMakers.respawn != nullptr ? s_stateMakers.respawn(this, spawnId) : nullptr;
        if (respawn == nullptr) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Level \"%s\": no respawn state, the level is not restarted",
                                      m_levelName.c_str());
            return;
        }
        stack->PushState(respawn);
        return;
    }

    // The whole level again. The loading state and the section save are made while the level
    // still exists; popping and changing states may delete it (its in-game state owns it), so
    // after the first stack operation nothing of the level is touched.
    vqGameState* loading = s_stateMakers.loading != nullptr ? s_stateMakers.loading(m_levelName.c_str()) : nullptr;
    if (loading == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Level \"%s\": no loading state, the level is not reloaded",
                                  m_levelName.c_str());
        return;
    }
    if (app != nullptr)
        app->SaveLevelSection(1);
    vqGameState* top = stack->CurrentState();
    if (top == nullptr || !top->isKindOf(GSK_INGAME)) {
        stack->PopState();
        stack->PopState();
    }
    stack->ChangeState(loading, true);
}

void CLevel::InitRespawnStep()
{
    EnableControls(true);
    m_cinematicActive = false;
    m_cinematicTarget = 0;
    m_cinematicLength = m_cinematicTime;
}

void CLevel::RespawnInit()
{
    // The AI of the life before lets go first: an enemy grenade still in flight, a melee slot,
    // the turrets and the single-melee rule of a player who died in a gun or a mech. The
    // enemies register again as their rooms wake.
    if (m_aiController != nullptr)
        m_aiController->Reset();
    // A dialog of the life before does not outlive it.
    if (m_levelMessage != nullptr)
        m_levelMessage->Reset();
    ResetInterfaceEffect();
    ShowDefaultSkyBox();
    m_timedText.time = 0;
    m_cinematicTime = 0;
    m_fadeKind = 0;
    m_fadeLength = 0;
    m_fadeTime = 0;
    m_gaugeCountdown = 0;
    m_currentTutorial = nullptr;
    // The walking, turning, shooting and jumping lessons of the life before go with it.
    if (m_tutorials)
        for (int kind : {ILevelTutorialStep::ROTATE, ILevelTutorialStep::MOVE, ILevelTutorialStep::SHOOT,
                         ILevelTutorialStep::JUMP})
            m_tutorials->Drop(kind);
    m_zonesManager->Reset();
    if (CLuaScriptManager::Singleton != nullptr)
        CLuaScriptManager::Singleton->Init();
    Reset();
    m_zonesManager->Init();
    if (m_player != nullptr) {
        m_player->ResetObject();
        m_player->Init(nullptr);
        m_player->OnObjActivate();
    }
    if (Application* app = LevelFrameApp())
        app->Load();
    // As at the level's start: the spawn point the checkpoint names greets the player with its
    // script, and a level-start point puts it back into the vehicle it names.
    if (PlayerComponent* player = GetPlayerComponent())
        player->InitSpawn();
}

void CLevel::SwitchToNormalInterface()
{
    if (m_normalInterface == nullptr || m_currentInterface == m_normalInterface)
        return;
    if (m_currentInterface != nullptr)
        m_currentInterface->EnableControls(false);
    m_currentInterface = m_normalInterface;
    m_currentInterface->EnableJump(true);
    m_currentInterface->EnableControls(true);
}

void CLevel::SwitchToSniperInterface()
{
    if (m_sniperInterface == nullptr || m_currentInterface == m_sniperInterface)
        return;
    if (m_currentInterface != nullptr)
        m_currentInterface->EnableControls(false);
    m_currentInterface = m_sniperInterface;
    m_currentInterface->EnableJump(false);
    m_currentInterface->EnableControls(true);
}
