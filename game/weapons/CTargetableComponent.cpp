#include "game/weapons/CTargetableComponent.h"

#include "game/objects/CombatRecords.h"
#include "game/weapons/CCollisionBody.h"

struct CTargetableComponent::SRecordHolder
{
    TComponentRecord<CComponentTargetable> record;
};

CTargetableComponent::CTargetableComponent(CGameObject* owner) : IComponent(owner), m_record(new SRecordHolder) {}

CTargetableComponent::~CTargetableComponent()
{
    for (CCollisionBody* body : m_bodies)
        delete body;
    delete m_record;
}

const CComponentTargetable* CTargetableComponent::GetRecord() const
{
    return m_record->record.Get();
}

bool CTargetableComponent::Load(CMemoryStream* stream)
{
    return m_record->record.Load(stream, m_template);
}

void CTargetableComponent::Init() {}
void CTargetableComponent::ReInit() {}
void CTargetableComponent::ResetComponent() {}
void CTargetableComponent::Update(int) {}
void CTargetableComponent::OnEvent(int, const void*) {}
void CTargetableComponent::OnObjActivate() {}
void CTargetableComponent::onEvent(const IEvent*, const EventManager*) {}
