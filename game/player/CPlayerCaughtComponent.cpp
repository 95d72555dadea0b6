#include "game/player/CPlayerCaughtComponent.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/ILevelInterface.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/player/PlayerVehicleSeams.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

CPlayerCaughtComponent::CPlayerCaughtComponent(CGameObject* owner)
    : IComponent(owner), CPlayerControl(owner != nullptr ? &owner->m_rotation.Z : nullptr,
                                        owner != nullptr ? &owner->m_rotation.X : nullptr)
{
}

void CPlayerCaughtComponent::Init()
{
    if (m_owner != nullptr)
        m_player = dynamic_cast<PlayerComponent*>(m_owner->GetComponent(PlayerComponent::TYPE));
    CPlayerBaseComponent::ListenToHealth(m_owner, this);
    m_enabled = false;
}

namespace {

// The level's weapon selector, gauges and normal power: hidden while the player is held.
void CaughtShowHud(CLevel& level, bool on)
{
    level.m_weaponSelectorEnabled = on;
    level.m_hudGaugesEnabled = on;
    level.m_normalPowerEnabled = on;
}

} // namespace

void CPlayerCaughtComponent::Enable(bool on)
{
    ResetControls();
    CLevel* level = CLevel::GetLevel();
    if (m_camera == nullptr)
        m_camera = PlayerLevelCamera();
    if (on) {
        // Held: no walking, no jumping, only the block; the view is the catcher's.
        if (level != nullptr) {
            CaughtShowHud(*level, false);
            if (CBaseControlScheme* scheme = level->GetCurrentControlScheme()) {
                scheme->EnableMoveControl(false);
                scheme->EnableJumpControl(false);
            }
            level->EnableControls(true);
        }
        if (m_player != nullptr && m_player->GetWeaponManager() != nullptr)
            m_player->GetWeaponManager()->FireButtonRelease(0);
        m_blocking = false;
        if (m_camera != nullptr && m_catcherCamera != nullptr) {
            // A grab of a player already held (the catcher grabbing again) keeps the view the
            // player had before the first: taken now, it would be the catcher's own, and the
            // release would leave the player looking through it.
            if (m_camera->GetCamera() != m_catcherCamera)
                m_previousCamera = m_camera->GetCamera();
            m_camera->SetVantryCamera(m_catcherCamera);
            // The catcher's model turns the view as it pleases, up included.
            if (auto* custom = dynamic_cast<CCustomCameraSceneNode*>(m_catcherCamera))
                custom->m_bFixedUpVector = false;
            // Five centimetres of the level: in a level in metres, five units would cut away
            // the catcher itself.
            if (m_camera->GetCamera() != nullptr)
                m_camera->GetCamera()->setNearValue(CATCHER_CAMERA_NEAR * m_camera->UnitsPerCentimetre());
        }
    } else {
        EndBlock();
        // The HUD comes back whether or not the level has a control layout, as it went.
        if (level != nullptr) {
            CaughtShowHud(*level, true);
            if (CBaseControlScheme* scheme = level->GetCurrentControlScheme()) {
                scheme->EnableMoveControl(true);
                scheme->EnableJumpControl(true);
            }
            level->EnableControls(true);
        }
        m_blocking = false;
        if (m_camera != nullptr && m_previousCamera != nullptr) {
            m_camera->SetVantryCamera(m_previousCamera);
            m_previousCamera = nullptr;
        }
    }
    EnablePlayerControl(on);
    m_enabled = on;
}

void CPlayerCaughtComponent::ReceiveDamage(const CDamage& damage)
{
    CPlayerBaseComponent::PassDamageToBase(m_owner, damage);
}

void CPlayerCaughtComponent::OnEvent(int event, const void* data)
{
    if (const CDamage* damage = CPlayerBaseComponent::DamageOfHealthEvent(event, data))
        ReceiveDamage(*damage);
}

void CPlayerCaughtComponent::SendBlockEvent(const char* name, const int* parameter)
{
    CWeaponManager* weapons = CWeaponManager::GetInstance();
    CWeaponComponent* weapon = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
    if (weapon == nullptr || weapons->GetCurrentWeaponType() != BLOCK_WEAPON_ID)
        return;
    IC_Event_Script_Event e;
    e.name = name;
    if (parameter != nullptr) {
        SScriptEventValue v;
        v.number = *parameter;
        e.values.push_back(v);
    }
    weapon->OnEvent(CGameObject::EVENT_SCRIPT, &e);
    m_sentEvents.push_back(name);
}

void CPlayerCaughtComponent::StartBlock(int parameter)
{
    CWeaponManager* weapons = CWeaponManager::GetInstance();
    const int index = weapons != nullptr ? weapons->GetWeaponIndexById(BLOCK_WEAPON_ID) : -1;
    if (index < 0 || weapons->GetWeapon(index) == nullptr)
        return;
    weapons->ForceChangeWeapon(index);
    SendBlockEvent("block", &parameter);
}

void CPlayerCaughtComponent::EndBlock()
{
    SendBlockEvent("block_end", nullptr);
}

void CPlayerCaughtComponent::Update(int frameMs)
{
    if (m_owner == nullptr)
        return;
    if (m_owner->IsDead()) {
        Enable(false);
        if (m_player != nullptr)
            m_player->Enable(true);
        return;
    }
    if (m_firePressed) {
        m_firePressed = false;
        m_blocking = true;
        SendBlockEvent("block_fire", nullptr);
    }
    // The base update (regeneration) does not run while caught.
    FollowActiveCamera();
    if (m_player != nullptr)
        m_player->UpdateWeaponManager(frameMs);
}

void CPlayerCaughtComponent::FollowActiveCamera()
{
    // The body hangs under the view the catcher's model moves: it looks where the camera looks
    // and stands its height below it.
    CLevel* level = CLevel::GetLevel();
    vantry::scene::CSceneManager* scene = level != nullptr ? level->GetSceneManager() : nullptr;
    vantry::scene::ICameraSceneNode* camera = scene != nullptr ? scene->getActiveCamera() : nullptr;
    if (camera == nullptr)
        return;
    camera->updateAbsolutePosition(false);
    const vantry::core::vector3df eye = camera->getAbsolutePosition();
    if (vantry::scene::ISceneNode* target = camera->getTargetNode()) {
        target->updateAbsolutePosition(false);
        vantry::core::vector3df look = target->getAbsolutePosition() - eye;
        if (look.getLengthSQ() > 0.0f) {
            look.normalize();
            vantry::core::quaternion turn;
            PlayerComponent::GetQuatFromDir(turn, look, vantry::core::vector3df(0.0f, 0.0f, 1.0f));
            m_owner->SetRotationQauternion(turn);
        }
    }
    m_owner->SetPosition(eye - vantry::core::vector3df(0.0f, 0.0f, m_owner->GetHeight()));
}
