#include "game/weapons/CHealthComponent.h"

CHealthComponent::CHealthComponent(CGameObject* owner) : IComponent(owner) {}

void CHealthComponent::ResetComponent()
{
    m_health = m_maxHealth;
    m_dead = false;
}

void CHealthComponent::SetMaxHealth(float maxHealth)
{
    m_maxHealth = maxHealth > 0.0f ? maxHealth : 0.0f;
    if (m_health > m_maxHealth)
        m_health = m_maxHealth;
}

void CHealthComponent::SetHealth(float health)
{
    // NaN compares false both ways: it reads as 0, never as a living value.
    if (!(health > 0.0f))
        health = 0.0f;
    m_health = health < m_maxHealth ? health : m_maxHealth;
    if (m_health <= 0.0f && !m_dead)
        Die();
}

void CHealthComponent::Die()
{
    m_dead = true;
    // Every listener hears of the death, a disabled (paralysed) one too: a sound must stop
    // and a death handler run whatever state the listener is in. The count is read again after
    // each call, so a listener may remove itself.
    for (int i = 0; i < m_deadListeners.m_count; ++i) {
        IComponent* c = m_deadListeners.m_items[i];
        if (c != nullptr)
            c->OnEvent(EVENT_DEAD, nullptr);
    }
}
