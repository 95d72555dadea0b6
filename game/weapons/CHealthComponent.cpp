#include "game/weapons/CHealthComponent.h"

#include "game/objects/CombatRecords.h"

struct CHealthComponent::SRecordHolder
{
    TComponentRecord<CComponentHealth> record;
};

CHealthComponent::CHealthComponent(CGameObject* owner) : IComponent(owner), m_record(new SRecordHolder) {}

CHealthComponent::~CHealthComponent()
{
    delete m_record;
}

const CComponentHealth* CHealthComponent::GetRecord() const
{
    return m_record->record.Get();
}

bool CHealthComponent::Load(CMemoryStream* stream)
{
    return m_record->record.Load(stream, m_template);
}

void CHealthComponent::Init() {}
void CHealthComponent::ReInit() {}
void CHealthComponent::Update(int) {}
void CHealthComponent::OnEvent(int, const void*) {}
void CHealthComponent::OnObjActivate() {}
void CHealthComponent::OnObjDeactivate() {}
void CHealthComponent::SaveSave(CMemoryStream*) {}
void CHealthComponent::SaveLoad(CMemoryStream*) {}

void CHealthComponent::ResetComponent()
{
    m_health = GetMaxHealth();
    m_dead = false;
}

bool CHealthComponent::IsDead() const
{
    return m_dead;
}

void CHealthComponent::SetMaxHealth(float maxHealth)
{
    m_maxHealth = maxHealth > 0.0f ? maxHealth : 0.0f;
    if (m_health > GetMaxHealth())
        m_health = GetMaxHealth();
}

void CHealthComponent::SetHealth(float health)
{
    // NaN compares false both ways: it reads as 0, never as a living value.
    if (!(health > 0.0f))
        health = 0.0f;
    m_health = health < GetMaxHealth() ? health : GetMaxHealth();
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
