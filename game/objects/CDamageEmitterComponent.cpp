#include "game/objects/CDamageEmitterComponent.h"

#include "game/app/GlobalEventManager.h"
#include "game/app/IntRange.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/EvGrenadeExplode.h"

#include <cstdint>
#include <strings.h>

CDamageEmitterComponent::CDamageEmitterComponent(CGameObject* owner) : IComponent(owner)
{
    owner->AddListener(this);
}

void CDamageEmitterComponent::Init()
{
    m_timeLeft = -1;
    m_active = false;
    // A fire or a gas leak sides with nobody: the explosions it raises name it as their
    // attacker, and an attacker of the target's own team is spared. Left in the default team,
    // which the player shares, it could never hurt the player.
    m_owner->m_team = HAZARD_TEAM;
}

void CDamageEmitterComponent::OnEvent(int type, const void* data)
{
    if (type != CGameObject::EVENT_SCRIPT || data == nullptr || !m_record)
        return;
    const auto* event = static_cast<const IC_Event_Script_Event*>(data);
    if (strcasecmp(event->name.c_str(), "activate") != 0)
        return;
    m_active = true;
    m_timeLeft = m_record->m_duration;
}

void CDamageEmitterComponent::Update(int dt)
{
    if (!m_active || !m_record)
        return;
    // The duration comes from a record and may be any int32: a negative one ends the emission
    // at once rather than wrapping round to a long one.
    m_timeLeft = IntFromWide(static_cast<int64_t>(m_timeLeft) - dt);
    if (m_timeLeft < 0) {
        m_active = false;
        return;
    }
    if (GlobalEventManager::Singleton == nullptr)
        return;
    EvGrenadeExplode e;
    e.m_centre = m_owner->GetPosition();
    // The whole product of damage per second and milliseconds, in thousandths.
    e.m_damage = static_cast<float>(static_cast<long long>(m_record->m_damagePerSecond) * dt) * 0.001f;
    e.m_radius = static_cast<float>(m_record->m_radius);
    e.m_flash = 0;
    e.m_flashDuration = -1;
    e.m_source = nullptr;
    e.m_attacker = m_owner;
    e.m_weaponId = -1;
    e.m_playerIndex = -1;
    e.m_damageType = m_record->m_eventSign ? 1 : -1;
    GlobalEventManager::Singleton->raiseSync(e);
}
