#include "game/player/CPlayerControlledFlyComponent.h"

#include "game/objects/CGameObject.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CWeaponManager.h"

using vantry::core::vector3df;

CPlayerControlledFlyComponent::CPlayerControlledFlyComponent(CGameObject* owner)
    : IComponent(owner), CPlayerControl(owner != nullptr ? &owner->m_rotation.Z : nullptr,
                                        owner != nullptr ? &owner->m_rotation.X : nullptr)
{
}

void CPlayerControlledFlyComponent::Init()
{
    if (m_owner != nullptr)
        m_player = dynamic_cast<PlayerComponent*>(m_owner->GetComponent(PlayerComponent::TYPE));
    CPlayerBaseComponent::ListenToHealth(m_owner, this);
    m_enabled = false;
}

void CPlayerControlledFlyComponent::ResetComponent()
{
    m_steerVelocity.set(0.0f, 0.0f, 0.0f);
    m_fallVelocity.set(0.0f, 0.0f, 0.0f);
}

void CPlayerControlledFlyComponent::Enable(bool on)
{
    ResetControls();
    // The on-foot weapon lets go of a fire held as the fall began: hiding it with the on-foot
    // mode stops its shots but leaves the press held, and back on foot the first press would
    // then do nothing.
    if (on) {
        PlayerComponent* onFoot = m_player;
        if (onFoot == nullptr && m_owner != nullptr)
            onFoot = dynamic_cast<PlayerComponent*>(m_owner->GetComponent(PlayerComponent::TYPE));
        if (onFoot != nullptr && onFoot->GetWeaponManager() != nullptr)
            onFoot->GetWeaponManager()->FireButtonRelease(0);
        TakeHeldMoveStick();
    }
    EnablePlayerControl(on);
    m_enabled = on;
}

void CPlayerControlledFlyComponent::ReceiveDamage(const CDamage& damage)
{
    CPlayerBaseComponent::PassDamageToBase(m_owner, damage);
}

void CPlayerControlledFlyComponent::OnEvent(int event, const void* data)
{
    if (const CDamage* damage = CPlayerBaseComponent::DamageOfHealthEvent(event, data))
        ReceiveDamage(*damage);
}

void CPlayerControlledFlyComponent::ComputeControlVelocity()
{
    if (m_owner == nullptr)
        return;
    const float scale = PlayerComponent::MoveSpeedPerUnit(m_owner);
    m_steerVelocity = m_owner->m_axisX * (m_moveX * scale) + m_owner->m_axisZ * (m_moveY * scale);
}

void CPlayerControlledFlyComponent::UpdateFromInput(int frameMs)
{
    CPlayerControl::UpdateFromInput(frameMs);
    m_targetPitch = DOWN_PITCH;
    m_pitchStep = PITCH_STEP;
    TurnOwner(m_owner, frameMs);
    ComputeControlVelocity();
}

void CPlayerControlledFlyComponent::Update(int frameMs)
{
    if (m_owner == nullptr)
        return;
    if (auto* base = dynamic_cast<CPlayerBaseComponent*>(m_owner->GetComponent(CPlayerBaseComponent::TYPE)))
        base->UpdateBase(frameMs);
    if (m_owner->IsDead()) {
        Enable(false);
        if (m_player != nullptr)
            m_player->Enable(true);
        return;
    }
    if (m_player == nullptr)
        return;
    UpdateFromInput(frameMs);
    const vector3df before = m_owner->GetPosition();
    vector3df target = before + (m_steerVelocity + m_fallVelocity) * static_cast<float>(frameMs);
    const float g = m_player->GetRecord() != nullptr ? 0.0001f * m_player->GetRecord()->m_gravity : 0.0f;
    // The collision world's settling pull (9.8 units a 50 ms frame) suits a level in
    // centimetres; in a level in metres it would drop the player ten metres a frame whatever
    // the flight's speed, so there the fall is swept at its own speed, as on foot.
    const bool pull = !PlayerComponent::IsMetreLevelBody(m_owner);
    // Without the pull, a move of nothing (the flight's start from rest, unsteered) would be
    // reported as a contact and the fall would never start: the move then reaches a centimetre
    // down, which the sweep stops on any ground under the player.
    if (!pull && target == before)
        target.Z -= 0.01f;
    if (m_fallVelocity.Z > 0.0f) {
        m_player->MoveTo(target, pull, false, true);
        if (m_owner->GetPosition().Z - before.Z < 0.01f)
            m_fallVelocity.Z = 0.0f;
        m_fallVelocity.Z -= g * static_cast<float>(frameMs);
        return;
    }
    if (m_player->MoveTo(target, pull, false, true)) {
        m_fallVelocity.Z -= g * static_cast<float>(frameMs);
        const float terminal = m_record ? m_record->m_minVerticalSpeed : 0.0f;
        if (m_fallVelocity.Z < terminal)
            m_fallVelocity.Z = terminal;
    }
}
