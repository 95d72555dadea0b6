#include "game/player/PlayerComponent.h"

#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/level/CZone.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/CSpawnPointObject.h"
#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/CPowerManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "platform/Rand.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

float* PlayerYawOf(CGameObject* owner)
{
    return owner != nullptr ? &owner->m_rotation.Z : nullptr;
}

float* PlayerPitchOf(CGameObject* owner)
{
    return owner != nullptr ? &owner->m_rotation.X : nullptr;
}

SoundId PlayerSoundId(const std::string& name)
{
    if (name.empty() || AuvoSoundManager::Singleton == nullptr)
        return nullptr;
    return AuvoSoundManager::Singleton->GetSoundIdFromName(name.c_str());
}

// Puts back the weapon manager's state saved in `before` (its own block) and its current weapon.
void PlayerRestoreWeapons(CWeaponManager& weapons, const CMemoryStream& before, int current)
{
    CMemoryStream in(before.m_buffer, static_cast<unsigned int>(before.m_size), false);
    weapons.SaveLoad(&in);
    if (current >= 0)
        weapons.ForceChangeWeapon(current);
}

} // namespace

PlayerComponent::PlayerComponent(CGameObject* owner)
    : IComponent(TYPE, owner), CPlayerControl(PlayerYawOf(owner), PlayerPitchOf(owner)),
      m_weaponManager(new CWeaponManager(owner)), m_powerManager(new CPowerManager(owner))
{
    m_powerManager->SetPlayer(this);
    if (owner != nullptr)
        owner->AddListener(this);
    m_weaponManager->Init();
    ResetComponent();
}

PlayerComponent::~PlayerComponent()
{
    // The owner deletes its components together and clears its listeners after them; asking it
    // for the health component here could reach one already deleted, so nothing is undone here.
    if (CUpgradesManager::Singleton != nullptr && CUpgradesManager::Singleton->GetReceiver() == this)
        CUpgradesManager::Singleton->SetReceiver(nullptr);
}

void PlayerComponent::ApplyUpgrade(unsigned char type, float modifier)
{
    // Types 0, 1 and 3: the reserve of weapons 1008, 4505 and 1009 scales with the modifier.
    static const int reserveWeapons[4] = {1008, 4505, -1, 1009};
    if (type <= 3 && reserveWeapons[type] >= 0) {
        CWeaponManager* weapons = m_weaponManager.get();
        const int index = weapons->GetWeaponIndexById(reserveWeapons[type]);
        if (CWeaponComponent* weapon = index >= 0 ? weapons->GetWeapon(index) : nullptr)
            weapon->SetMaxAmmoFactor(modifier);
    } else if (type == 2) {
        m_powerManager->SetNormalPowerAmmoFactor(CPowerManager::POWER_GRENADE, modifier);
    } else if (type == 10 && m_owner != nullptr) {
        if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE)))
            health->SetMaxHelthFactor(modifier);
    }
}

CPlayerBaseComponent* PlayerComponent::GetBaseComponent() const
{
    return m_owner != nullptr ? dynamic_cast<CPlayerBaseComponent*>(m_owner->GetComponent(CPlayerBaseComponent::TYPE))
                              : nullptr;
}

void PlayerComponent::Init()
{
    // The running level's camera and footstep lists, unless a caller handed others in.
    if (m_camera == nullptr)
        m_camera = PlayerLevelCamera();
    if (m_stepSounds == nullptr)
        m_stepSounds = PlayerLevelStepSounds();
    m_powerManager->Init();
    if (CUpgradesManager::Singleton != nullptr)
        CUpgradesManager::Singleton->SetReceiver(this);
    if (m_owner != nullptr) {
        m_owner->m_team = PLAYER_TEAM;
        if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))) {
            health->AddHurtListener(this);
            health->AddDeadListener(this);
        }
    }
    if (!(Application::HasInstance() && Application::GetInstance()->ExistsCheckPointSave()))
        SpawnPlayer();
    m_weaponManager->Init();
    // The game camera is initialised on this player once, by the level as it creates the
    // players; Init runs again at every respawn, and the camera's own Init would hang its node
    // under the scene's root again and re-run its object's set-up. ResetComponent makes it the
    // active camera again instead.
    // In a match the arms wear the skin the match gave the player (the team's in a team game).
    if (MpManager* match = RunningMatch()) {
        const MpPlayer* self = match->GetPlayer(match->m_nPlayerIdx);
        SetSkin(self != nullptr ? self->m_skin : match->m_skinChoice);
    }
    ResetGravityAmplitude();
    ResetInitialJumpVelocityZ();
    m_safeJump = false;
    // A match player starts each life briefly invulnerable (with that perk).
    if (auto* perks = m_owner != nullptr ? dynamic_cast<MPPerksComponent*>(m_owner->GetComponent(MPPerksComponent::TYPE))
                                         : nullptr)
        perks->StartSpawnInvulnerabilities();
    const CComponentPlayerComponent* r = m_record.Get();
    m_jumpSound = r ? PlayerSoundId(r->m_jumpSound) : nullptr;
    m_hardLandingSound = r ? PlayerSoundId(r->m_landSound) : nullptr;
    m_fallDamageSound = r ? PlayerSoundId(r->m_fallDamageSound) : nullptr;
    // The fourth name is the deep dive sound, the fifth the dive sound.
    m_deepDiveSound = r ? PlayerSoundId(r->m_waterHighSound) : nullptr;
    m_diveSound = r ? PlayerSoundId(r->m_waterSound) : nullptr;
    m_surfaceSound = r ? PlayerSoundId(r->m_waterExitSound) : nullptr;
    Enable(true);
    m_stepTimer = r ? r->m_firstStepTime : 0;
    m_lastStepSound = -1;
    m_meleeHitSounds.clear();
    if (r != nullptr)
        for (const auto& entry : r->m_meleeHitSounds)
            if (SoundId id = PlayerSoundId(entry.m_name))
                m_meleeHitSounds.push_back(id);
}

void PlayerComponent::SetSkin(int index)
{
    if (m_skinConfig == nullptr || index < 0 || index >= int(m_skinConfig->m_skins.size()))
        return;
    const char* parameter = m_skinConfig->m_textureParameter.c_str();
    const char* texture = m_skinConfig->m_skins[std::size_t(index)].m_textureName.c_str();
    std::vector<CGameObject*> objects{m_powerManager->GetPowerObject()};
    for (int i = 0; i < m_weaponManager->GetWeaponCount(); ++i)
        objects.push_back(m_weaponManager->GetEntry(i).object);
    for (CGameObject* object : objects)
        if (object != nullptr)
            object->ChangeTextureSkin(object->GetSceneNode(), parameter, texture);
}

void PlayerComponent::ResetComponent()
{
    m_state = STATE_IN_AIR;
    m_maxSlope = 60.0f;
    m_minGroundNormalZ = 0.5f;
    m_weaponManager->Reset();
    ResetControls();
    m_groundNormal.set(0.0f, 0.0f, 1.0f);
    m_objectInReach = nullptr;
    m_controlVelocity.set(0.0f, 0.0f, 0.0f);
    m_fallVelocity.set(0.0f, 0.0f, 0.0f);
    m_impulse.set(0.0f, 0.0f, 0.0f);
    m_fallTop = -FLT_MAX;
    m_cinematicLookAt = false;
    m_lookAtTimeLeft = -1;
    m_deadSince = 0;
    m_deadSinceSet = false;
    // Back to the player's camera (a vehicle or a cinematic may have left another node
    // active), which plays its waking-up animation once.
    if (m_camera != nullptr) {
        m_camera->ActivateFromCurrentCamera();
        m_camera->PlayCameraAnimation(15, false);
    }
}

void PlayerComponent::ReInit()
{
    m_weaponManager->ReInit();
}

void PlayerComponent::Enable(bool on)
{
    ResetControls();
    if (on)
        m_weaponManager->Show();
    else
        m_weaponManager->Hide();
    m_weaponManager->SetWeaponVisible(on);
    // A player who leaves the on-foot mode mid-stride moves no more on foot: the weapons of the
    // other modes that follow the moved flag (the mounted gun's, the caught mode's) must not
    // keep walking on the last step. The mech sets the flag itself each frame.
    if (!on)
        m_moved = false;
    EnablePlayerControl(on);
    // Back on foot, the HUD's second fire button is there exactly when the weapon has a second
    // fire mode (a vehicle's interface may have left it either way).
    if (on) {
        const CLevel* level = CLevel::GetLevel();
        if (CBaseControlScheme* scheme = level != nullptr ? level->GetCurrentControlScheme() : nullptr)
            scheme->EnableShootSecondControl(m_weaponManager->HasSecondaryFire());
    }
    m_enabled = on;
}

void PlayerComponent::SetState(int state)
{
    m_previousState = m_state;
    // A cinematic that may be skipped swaps the pause button for its skip button while the
    // player is in it.
    CLevel* level = CLevel::GetLevel();
    const bool skippable = level != nullptr && level->m_cinematicSkippable;
    if (m_state == STATE_CINEMATIC && skippable)
        level->UpdateCinematicButtons(false);
    if (m_state == STATE_CINEMATIC && m_owner != nullptr)
        m_fallTop = m_owner->GetPosition().Z;
    if (m_state == STATE_IN_AIR) {
        m_doubleJumped = false;
        m_jumpKeyReleasedInAir = false;
    }
    m_state = state;
    if (state == STATE_CINEMATIC) {
        ResetControls();
        m_weaponManager->FireButtonRelease(0);
        m_controlVelocity.set(0.0f, 0.0f, 0.0f);
        m_fallVelocity.set(0.0f, 0.0f, 0.0f);
        if (skippable)
            level->UpdateCinematicButtons(true);
    }
}

bool PlayerComponent::IsRunning() const
{
    const CComponentPlayerControl* t = GetTuning();
    const CComponentPlayerComponent* r = m_record.Get();
    if (t == nullptr || r == nullptr)
        return false;
    const float threshold = static_cast<float>(r->m_runThreshold) / 100.0f;
    return std::fabs(m_moveY) >= static_cast<float>(t->m_strafeFactor) * threshold ||
           std::fabs(m_moveX) >= static_cast<float>(t->m_moveFactor) * threshold;
}

void PlayerComponent::UpdateFire(int frameMs)
{
    // A release before a press, so that a tap within one frame ends the old burst and starts a
    // new one; each edge is taken once.
    if (m_fireReleased) {
        m_fireReleased = false;
        m_weaponManager->FireButtonRelease(0);
    }
    if (m_firePressed) {
        m_firePressed = false;
        m_weaponManager->FireButtonPress(frameMs, 0);
    }
    if (m_fire2Released) {
        m_fire2Released = false;
        m_weaponManager->FireButtonRelease(1);
    }
    if (m_fire2Pressed) {
        m_fire2Pressed = false;
        m_weaponManager->FireButtonPress(frameMs, 1);
    }
}

void PlayerComponent::UpdateWeaponManager(int frameMs)
{
    vantry::core::vector3df turnPoint;
    int turnTime = 0;
    if (m_owner != nullptr) {
        const vantry::core::vector3df eye = m_owner->GetPosition() + vantry::core::vector3df(0.0f, 0.0f, m_owner->GetHeight());
        vantry::core::quaternion look;
        m_owner->GetQuaternionRotation(look);
        m_weaponManager->Update(frameMs, eye, look, turnPoint, turnTime);
    }
    m_powerManager->Update(frameMs);
    if (turnTime != 0 && !m_cinematicLookAt)
        LookAt(turnPoint, turnTime, CWeaponManager::GetCamFollowTargetDelay());
}

void PlayerComponent::UsePower(bool special)
{
    if (!m_powerManager->CanUsePower(special))
        return;
    if (special)
        m_powerManager->UseSpecialPower();
    else
        m_powerManager->UseNormalPower();
}

void PlayerComponent::EndUsePower()
{
    m_weaponManager->Show();
}

void PlayerComponent::SetPower(int power, bool special)
{
    if (special)
        m_powerManager->SetSpecialPower(power);
    else
        m_powerManager->SetNormalPower(power);
}

SoundId PlayerComponent::PlayMeleeHitSound()
{
    if (m_meleeHitSounds.empty())
        return nullptr;
    const SoundId sound = m_meleeHitSounds[static_cast<std::size_t>(platform::Rand()) % m_meleeHitSounds.size()];
    if (AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play(sound, false, 0, 0, false);
    return sound;
}

bool PlayerComponent::collisionTo(const vantry::core::vector3df& point, int) const
{
    CLevel* level = CLevel::GetLevel();
    const CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    if (player == nullptr || m_owner == nullptr)
        return false;
    const vantry::core::vector3df& at = player->GetPosition();
    const float dx = point.X - at.X;
    const float dy = point.Y - at.Y;
    const float reach = 2.0f * m_owner->GetRadius();
    return std::fabs(point.Z - at.Z) <= m_owner->GetHeight() && dx * dx + dy * dy <= reach * reach;
}

void PlayerComponent::Draw()
{
    // The body's boxes are drawn only while the level's player-debug switch is on; it is a
    // constant off in this game, so the view has no drawing of its own.
    if (!CLevel::s_bDebugPlayer)
        return;
}

void PlayerComponent::StopHealthRegeneration()
{
    if (CPlayerBaseComponent* base = GetBaseComponent())
        base->StopHealthRegeneration();
}

void PlayerComponent::Update(int frameMs)
{
    CPlayerBaseComponent* base = GetBaseComponent();
    if (base != nullptr)
        base->UpdateBase(frameMs);
    m_moved = false;
    if (m_owner == nullptr)
        return;
    if (m_owner->IsDead()) {
        m_weaponManager->SetWeaponVisible(false);
        return;
    }
    UpdateLookAt(frameMs);
    UpdateFromInput(frameMs);
    MpManager* match = RunningMatch();
    MpPlayer* self = match != nullptr ? match->GetPlayer(match->m_nPlayerIdx) : nullptr;
    if (self != nullptr)
        self->UpdateTimers(frameMs, std::uint32_t(vantry::os::Timer::getRealTime()));
    UpdateMovement(frameMs);
    UpdateWeaponManager(frameMs);
    if (self != nullptr) {
        // The match places this player's shots and hits in its own past by this history.
        PlayerPosition now;
        const vantry::core::vector3df& p = m_owner->GetPosition();
        now.x = p.X;
        now.y = p.Y;
        now.z = p.Z;
        now.time = match->GetMatchTime();
        self->AddShownPosition(now);
    }
}

void PlayerComponent::UpdateMovement(int frameMs)
{
    switch (m_state) {
    case STATE_IN_AIR:
        // Off the ground nothing is in reach: the prompt goes with the object, or a USE button
        // would stay on screen after a jump away from it, doing nothing when tapped.
        if (m_objectInReach != nullptr) {
            if (auto* interactive = dynamic_cast<CInteractiveComponent*>(m_objectInReach->GetComponent(CInteractiveComponent::TYPE)))
                interactive->ShowInteractInterface(false);
            m_objectInReach = nullptr;
        }
        m_moved = true;
        UpdateInAir(frameMs);
        break;
    case STATE_JUMP_PAD:
        UpdateJumpPad(frameMs);
        break;
    case STATE_ON_GROUND:
        UpdateOnGround(frameMs);
        break;
    default:
        break; // cinematic and quick turn: no movement, no firing
    }
}

void PlayerComponent::UpdateFromInput(int frameMs)
{
    CPlayerControl::UpdateFromInput(frameMs);
    if (m_jumpRequest) {
        m_jumpRequest = false;
        Jump();
    }
    if (m_jumpKeyReleased && m_state == STATE_IN_AIR && !m_jumpKeyReleasedInAir) {
        m_jumpKeyReleasedInAir = true;
        m_jumpKeyReleased = false;
    }
    const bool doubleTap = m_doubleTap;
    m_doubleTap = false;
    if (doubleTap)
        QuickTurn();
    if (!m_cinematicLookAt)
        TurnOwner(m_owner, frameMs);
    ComputeControlVelocity();
}

MpManager* PlayerComponent::RunningMatch()
{
    MpManager* match = MpManager::Singleton;
    return match != nullptr && match->IsMultiplayerGame() ? match : nullptr;
}

bool PlayerComponent::CountsDead(const CGameObject* owner)
{
    MpManager* match = RunningMatch();
    if (match != nullptr && !match->IsServer()) {
        const MpPlayer* record = match->GetPlayer(match->m_nPlayerIdx);
        return record != nullptr && record->m_dead;
    }
    return owner != nullptr && owner->IsDead();
}

namespace {

bool IsMeleeDamage(const CDamage& damage)
{
    return damage.m_type == DAMAGE_MELEE_LIGHT || damage.m_type == DAMAGE_MELEE_HEAVY;
}

// The point a "hit" event gives: its first three values, each a whole number or a float.
bool PlayerEventPoint(const IC_Event_Script_Event& event, vantry::core::vector3df& out)
{
    if (event.values.size() < 3)
        return false;
    float v[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const SScriptEventValue& value = event.values[i];
        if (value.kind == SScriptEventValue::Integer)
            v[i] = static_cast<float>(value.number);
        else if (value.kind == SScriptEventValue::Real)
            v[i] = value.real;
        else
            return false;
    }
    out.set(v[0], v[1], v[2]);
    return true;
}

} // namespace

void PlayerComponent::ReceiveDamage(const CDamage& damage)
{
    const bool god = CombatSinglePlayerGodMode();
    const MpManager* match = RunningMatch();
    if (!god && m_owner != nullptr && m_owner->IsDead()) {
        // A melee blow on a dead player: the blow's sound, hands off everything and the fall.
        if (IsMeleeDamage(damage)) {
            PlayMeleeHitSound();
            UnInteract();
            m_weaponManager->FireButtonRelease(0);
            if (m_camera != nullptr) {
                if (match == nullptr)
                    m_camera->PlayCameraAnimation(platform::Rand() % 2 == 0 ? 5 : 6, false);
                else if (match->IsServer())
                    m_camera->PlayCameraAnimation(6, false);
            }
        }
        return;
    }
    if (m_state == STATE_CINEMATIC)
        return;
    if (CPlayerBaseComponent* base = GetBaseComponent())
        base->ReceiveDamage(damage);
    if (m_owner != nullptr && m_owner->IsDead()) {
        if (IsMeleeDamage(damage))
            PlayMeleeHitSound();
        return;
    }
    ReactToDamage(damage, match == nullptr);
}

void PlayerComponent::ReactToDamage(const CDamage& damage, bool singlePlayer)
{
    CLevel* level = CLevel::GetLevel();
    const auto* health = m_owner != nullptr ? dynamic_cast<const CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))
                                            : nullptr;
    if (singlePlayer && health != nullptr) {
        // The blow that takes the health below 30 % starts the slow power's effect, with the
        // upgrade that lowers the modifier 8 below 0.9 owned.
        const float modifier = CUpgradesManager::Singleton != nullptr ? CUpgradesManager::Singleton->GetUpgradeModifier(8) : 1.0f;
        const float threshold = modifier < 0.9f ? 0.3f * health->GetMaxHealth() : 0.0f;
        const float h = health->GetHealth();
        if (h <= threshold && threshold < h + damage.m_amount)
            m_powerManager->UseSpecialPowerEffect(4, false);
    }
    switch (damage.m_type) {
    case DAMAGE_REPEL:
        if (level != nullptr)
            level->StartPostEffect(5);
        break;
    case 1:
        if (m_camera != nullptr)
            m_camera->ShakeCamera(damage.m_direction, 2.0f);
        break;
    case DAMAGE_MELEE_LIGHT:
    case DAMAGE_MELEE_HEAVY:
        if (m_camera != nullptr && m_camera->IsCurrentAnimFinished())
            m_camera->PlayCameraAnimation(damage.m_type == DAMAGE_MELEE_LIGHT ? 14 : 13, false);
        if (level != nullptr)
            level->StartPostEffect(0);
        PlayMeleeHitSound();
        break;
    default:
        break;
    }
}

void PlayerComponent::OnEvent(int event, const void* data)
{
    switch (event) {
    case CHealthComponent::EVENT_HURT:
    case CHealthComponent::EVENT_HURT_COOLDOWN:
        if (data != nullptr)
            ReceiveDamage(*static_cast<const CDamage*>(data));
        if (CPlayerBaseComponent* base = GetBaseComponent())
            base->PlayHurtSound();
        break;
    case CHealthComponent::EVENT_DEAD:
        OnDeath(static_cast<const CDamage*>(data));
        break;
    case CHealthComponent::EVENT_DEATH_OVER:
        // God mode keeps the player alive: the health component's may-die flag is cleared.
        if (data != nullptr && CombatSinglePlayerGodMode())
            *static_cast<bool*>(const_cast<void*>(data)) = false;
        break;
    case CGameObject::EVENT_SCRIPT: {
        // A blow an attacker's animation lands: the player is knocked away from its point.
        vantry::core::vector3df from;
        const auto* named = static_cast<const IC_Event_Script_Event*>(data);
        if (named != nullptr && named->name == "hit" && PlayerEventPoint(*named, from))
            ApplyExplosionImpulseFrom(from, 0.75f);
        else
            IComponent::OnEvent(event, data);
        break;
    }
    default:
        IComponent::OnEvent(event, data);
        break;
    }
}

void PlayerComponent::OnDeath(const CDamage* damage)
{
    // A match client hears of its player's death from its host.
    const MpManager* match = RunningMatch();
    if (match != nullptr && !match->IsServer())
        return;
    if (damage != nullptr)
        ReceiveDamage(*damage);
    CPlayerBaseComponent* base = GetBaseComponent();
    if (!CombatSinglePlayerGodMode()) {
        if (CLevel* level = CLevel::GetLevel())
            level->WeaponUnAim();
        EnablePlayerControl(false);
        m_weaponManager->ReInit();
        m_weaponManager->Hide();
        if (match != nullptr)
            m_weaponManager->ForceUnAim();
    }
    if (base != nullptr)
        base->PlayDeathSound();
}

// --- Spawning and checkpoints ---

void PlayerComponent::Respawn()
{
    ResetComponent();
    Init();
    m_deadSinceSet = false;
    m_respawnRequested = false;
    MpManager* match = RunningMatch();
    if (match != nullptr && m_owner != nullptr) {
        // A match has no checkpoint to load: the player lives again here, whole.
        m_owner->Enable(true);
        if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE))) {
            health->ResetComponent();
            health->MP_SetMaxHealth();
        }
        if (IComponent* targetable = m_owner->GetComponent(CTargetableComponent::TYPE))
            targetable->ReInit();
        // The perk chosen for the match again, its changes to the weapons and the jump, and
        // the spawn's short invulnerability.
        if (auto* perks = dynamic_cast<MPPerksComponent*>(m_owner->GetComponent(MPPerksComponent::TYPE))) {
            perks->ResetPerks();
            perks->SetPerk(match->m_perkChoice, true);
            CheckPerksAfterInit();
            perks->StartSpawnInvulnerabilities();
        }
        ResetInitialJumpVelocityZ();
        SpawnPlayer();
        if (match->IsServer())
            if (MpPlayer* record = match->GetPlayer(match->m_nPlayerIdx))
                record->m_dead = false;
    }
    // Back on foot: the on-foot interface with all its controls, whatever vehicle the player
    // died in.
    CLevel* level = CLevel::GetLevel();
    // The hurt flash of the life before does not outlive it.
    if (level != nullptr)
        level->ResetInterfaceEffect();
    // The weapon selector, the HUD gauges and the normal power come back too: whatever hid them
    // in the life before (a script's tutorial, the caught mode, a frozen match player) does not
    // outlive it. A player respawned frozen loses them again below.
    if (level != nullptr) {
        level->m_weaponSelectorEnabled = true;
        level->m_hudGaugesEnabled = true;
        level->m_normalPowerEnabled = true;
    }
    if (level != nullptr)
        level->ResetInterfacesForRespawn(m_weaponManager != nullptr && m_weaponManager->HasSecondaryFire(),
                                         IsInGameTopState());
    // Back frozen in a freeze match: it may look round, nothing else.
    const MpPlayer* record = match != nullptr && match->IsMultiplayerGame() && match->m_freezeGame
                                 ? match->GetPlayer(match->m_nPlayerIdx)
                                 : nullptr;
    if (record != nullptr && record->m_frozen) {
        ResetControl();
        if (level != nullptr) {
            level->MP_EnableControls(false);
            if (CBaseControlScheme* scheme = level->GetCurrentControlScheme())
                scheme->EnableRotateControl(true);
        }
    }
}

void PlayerComponent::CheckPerksAfterInit()
{
    if (RunningMatch() != nullptr && m_weaponManager != nullptr)
        m_weaponManager->PerksModifyWeapons();
}

void PlayerComponent::MpUpdateDeadState()
{
    MpManager* match = RunningMatch();
    if (match == nullptr || m_owner == nullptr)
        return;
    const int id = match->m_nPlayerIdx;
    if (!CountsDead(m_owner)) {
        m_deadSinceSet = false;
        m_respawnRequested = false;
        return;
    }
    if (m_respawnRequested)
        return;
    const auto now = std::uint32_t(vantry::os::Timer::getRealTime());
    if (!m_deadSinceSet) {
        m_deadSince = now;
        m_deadSinceSet = true;
    }
    if (std::uint32_t(now - m_deadSince) <= RESPAWN_WAIT_MS)
        return;
    if (match->IsServer()) {
        const int spawn = match->MP_PickRespawnPoint(id);
        Respawn();
        match->MP_ServerAddRespawnMessage(m_owner, spawn);
    } else {
        match->MP_ClientAddRequestRespawnMessage();
        m_respawnRequested = true;
    }
}

void PlayerComponent::SpawnPlayer()
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || m_owner == nullptr)
        return;
    const int id = level->GetCurrentSpawnPointId();
    CSpawnPointObject* point = level->FindSpawnPointInRooms(id);
    if (point == nullptr)
        return;
    m_owner->SetPosition(point->GetPosition());
    // Placed, not moved: nothing lies between where it was and where it stands now.
    m_owner->ResetOldPosition();
    m_owner->m_rotation = point->GetRotation();
    m_owner->SetZone(point->GetZone());
    // A match player comes back wherever the host placed it, maybe far from the zone the level
    // shows: that zone wakes now, or the player stands in a zone that is not drawn.
    if (RunningMatch() != nullptr && level->GetZonesManager() != nullptr)
        level->GetZonesManager()->TeleportInZone(point->GetZone());
}

bool PlayerComponent::SaveGame(CSpawnPointObject* point)
{
    m_checkpointZone = point != nullptr ? point->GetZone() : (m_owner != nullptr ? m_owner->GetZone() : nullptr);
    ++m_checkpointCount;
    if (point == nullptr && m_checkpointZone != nullptr)
        point = m_checkpointZone->FindFirstSpawnPointEnabled();
    CLevel* level = CLevel::GetLevel();
    if (point == nullptr || point->GetID() == -1 || level == nullptr)
        return false;
    level->SetCurrentSpawnPointId(point->GetID());
    point->Enable(false);
    if (!Application::HasInstance() || !Application::GetInstance()->Save(nullptr, 1))
        return false;
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "GAME SAVED SPAWNPOINT ID %d", point->GetID());
    level->ShowGameSavedNotice();
    return true;
}

void PlayerComponent::SaveSave(CMemoryStream* stream)
{
    m_weaponManager->SaveSave(stream);
    m_powerManager->SaveSave(stream);
    CLevel* level = CLevel::GetLevel();
    stream->WriteInt(level != nullptr ? level->GetCurrentSpawnPointId() : -1);
    const CGameObject* vehicle = m_owner != nullptr ? m_owner->m_parentObject : nullptr;
    stream->WriteInt(vehicle != nullptr ? vehicle->GetID() : -1);
    const IComponent* bike = m_owner != nullptr ? m_owner->GetComponent(CPlayerBikeComponent::TYPE) : nullptr;
    stream->Write(bike != nullptr && bike->IsEnabled());
    const auto* mech = m_owner != nullptr
                           ? dynamic_cast<const CPlayerMechComponent*>(m_owner->GetComponent(CPlayerMechComponent::TYPE))
                           : nullptr;
    const bool inMech = mech != nullptr && mech->IsEnabled();
    stream->Write(inMech);
    stream->WriteInt(inMech && mech->GetMech() != nullptr ? mech->GetMech()->GetID() : -1);
}

void PlayerComponent::SaveLoad(CMemoryStream* stream)
{
    // The weapon manager's block has no length and the manager keeps what it read before a
    // block ends early; its state before the load is kept aside and put back when the player's
    // block fails anywhere, so that a cut checkpoint changes nothing of the weapons.
    CMemoryStream weaponsBefore(256);
    m_weaponManager->SaveSave(&weaponsBefore);
    const int currentBefore = m_weaponManager->GetCurrentWeaponIndex();
    m_weaponManager->SaveLoad(stream);
    if (!stream->HasError())
        m_powerManager->SaveLoad(stream);
    if (stream->HasError()) {
        PlayerRestoreWeapons(*m_weaponManager, weaponsBefore, currentBefore);
        return;
    }
    const int spawnPointId = stream->ReadInt();
    const int vehicleId = stream->ReadInt();
    bool onBike = false, inMech = false;
    stream->Read(onBike);
    stream->Read(inMech);
    const int mechId = stream->ReadInt();
    // A block that fails restores nothing.
    if (stream->HasError()) {
        PlayerRestoreWeapons(*m_weaponManager, weaponsBefore, currentBefore);
        return;
    }
    if (CLevel* level = CLevel::GetLevel())
        level->SetCurrentSpawnPointId(spawnPointId);
    SpawnPlayer();
    RestoreVehicleModes(vehicleId, onBike, inMech, mechId);
}

// --- Mode switches ---

namespace {

// The vehicle a start point names takes the point's place, rotation and zone.
void PlayerPlaceAtSpawn(CGameObject* object, const CSpawnPointObject* point)
{
    object->SetPosition(point->GetPosition());
    object->ResetOldPosition();
    object->SetRotation(point->GetRotation());
    if (object->GetZone() != point->GetZone())
        object->SetZone(point->GetZone());
}

} // namespace

void PlayerComponent::InitSpawn()
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || m_owner == nullptr)
        return;
    CSpawnPointObject* point = level->FindSpawnPointInRooms(level->GetCurrentSpawnPointId());
    if (point == nullptr)
        return;
    if (point->IsLevelStartPoint())
        StartInVehicle(level, point);
    // The point's own script greets the player it placed.
    point->SpawnedHere();
}

void PlayerComponent::StartInVehicle(CLevel* level, CSpawnPointObject* point)
{
    if (CGameObject* gun = point->GetMachineGunID() != -1 ? level->FindObjectInRooms(point->GetMachineGunID()) : nullptr) {
        auto* mode = dynamic_cast<CPlayerMachineGunComponent*>(m_owner->GetComponent(CPlayerMachineGunComponent::TYPE));
        if (mode == nullptr)
            return;
        PlayerPlaceAtSpawn(gun, point);
        mode->SetMachineGun(gun);
        SwitchToMode(mode);
        CGameObject* car = point->GetCarID() != -1 ? level->FindObjectInRooms(point->GetCarID()) : nullptr;
        auto* carAI = car != nullptr ? dynamic_cast<CCarAIComponent*>(car->GetComponent(CCarAIComponent::TYPE)) : nullptr;
        if (carAI == nullptr)
            return;
        carAI->SetStartWPID(point->GetCarWPID());
        carAI->Init();
        PlayerPlaceAtSpawn(car, point);
        if (IComponent* physics = car->GetComponent(CCarPhysicsComponent::TYPE))
            physics->Init();
        // The gun rides the car: its node hangs on the car's gun node, at that node's origin.
        gun->m_parentObject = car;
        vantry::scene::ISceneNode* mount = carAI->GetMGNode();
        if (mount != nullptr && gun->GetSceneNode() != nullptr) {
            mount->addChild(gun->GetSceneNode());
            gun->GetSceneNode()->setPosition(vantry::core::vector3df(0.0f, 0.0f, 0.0f));
            gun->GetSceneNode()->setRotation(vantry::core::quaternion(0.0f, 0.0f, 0.0f, 1.0f));
        }
    } else if (CGameObject* bike = point->GetBikeID() != -1 ? level->FindObjectInRooms(point->GetBikeID()) : nullptr) {
        auto* mode = dynamic_cast<CPlayerBikeComponent*>(m_owner->GetComponent(CPlayerBikeComponent::TYPE));
        if (mode == nullptr)
            return;
        PlayerPlaceAtSpawn(bike, point);
        if (auto* config = dynamic_cast<CPlayerBikeConfig*>(bike->GetComponent(CPlayerBikeConfig::TYPE)))
            mode->Configure(config->GetRecord());
        SwitchToMode(mode);
        bike->Enable(false);
    } else if (CGameObject* mech = point->GetMechID() != -1 ? level->FindObjectInRooms(point->GetMechID()) : nullptr) {
        auto* mode = dynamic_cast<CPlayerMechComponent*>(m_owner->GetComponent(CPlayerMechComponent::TYPE));
        if (mode == nullptr)
            return;
        PlayerPlaceAtSpawn(mech, point);
        mode->SetMech(mech);
        SwitchToMode(mode);
    }
}

void PlayerComponent::SwitchToMode(IComponent* mode)
{
    if (mode == nullptr || m_owner == nullptr)
        return;
    // One mode at a time: whichever mode runs now (on foot or a vehicle) is left first.
    static const int ModeTypes[] = {TYPE, 36, 38, 39, 40, 41, 42};
    for (int type : ModeTypes) {
        IComponent* other = m_owner->GetComponent(type);
        if (other != nullptr && other != mode && other->IsEnabled())
            other->Enable(false);
    }
    if (!mode->IsEnabled())
        mode->Enable(true);
}

void PlayerComponent::RestoreVehicleModes(int vehicleId, bool onBike, bool inMech, int mechId)
{
    CLevel* level = CLevel::GetLevel();
    if (m_owner == nullptr || level == nullptr)
        return;
    if (vehicleId != -1) {
        if (CGameObject* vehicle = level->FindObjectInRooms(vehicleId)) {
            IComponent* mode = nullptr;
            if (vehicle->GetComponent(CCarPhysicsComponent::TYPE) != nullptr) {
                if (auto* car = dynamic_cast<CPlayerCarComponent*>(m_owner->GetComponent(CPlayerCarComponent::TYPE))) {
                    car->SetCar(vehicle);
                    mode = car;
                }
            } else if (vehicle->GetComponent(CPlayerMachineGunComponent::GUN_AI_TYPE) != nullptr) {
                if (auto* gun = dynamic_cast<CPlayerMachineGunComponent*>(
                        m_owner->GetComponent(CPlayerMachineGunComponent::TYPE))) {
                    gun->SetMachineGun(vehicle);
                    mode = gun;
                }
            }
            SwitchToMode(mode);
            if (mode != nullptr) {
                m_owner->SetPosition(vehicle->GetPosition());
                m_owner->ResetOldPosition();
                if (vehicle->GetZone() != m_owner->GetZone() && m_owner->GetZone() != nullptr) {
                    vehicle->ChangeZone(m_owner->GetZone());
                    if (vehicle->m_parentObject != nullptr)
                        vehicle->m_parentObject->ChangeZone(m_owner->GetZone());
                }
            }
        }
    }
    if (onBike)
        SwitchToMode(m_owner->GetComponent(CPlayerBikeComponent::TYPE));
    if (inMech && mechId >= 0) {
        CGameObject* mechObject = level->FindObjectInRooms(mechId);
        auto* mech = dynamic_cast<CPlayerMechComponent*>(m_owner->GetComponent(CPlayerMechComponent::TYPE));
        if (mechObject != nullptr && mech != nullptr) {
            mech->SetMech(mechObject);
            SwitchToMode(mech);
        }
    }
}
