#include "game/objects/CRunScriptComponent.h"

#include "game/objects/CGameObject.h"
#include "game/script/CLuaScriptManager.h"
#include "game/weapons/CHealthComponent.h"

#include <cstdint>
#include <cstdio>

CRunScriptComponent::CRunScriptComponent(CGameObject* owner) : IComponent(owner)
{
    owner->AddListener(this);
}

bool CRunScriptComponent::Load(CMemoryStream* stream)
{
    if (!m_record.Load(stream, m_template))
        return false;
    CLuaScriptManager* scripts = CLuaScriptManager::Singleton;
    if (scripts != nullptr && m_record && !m_record->m_script.empty())
        scripts->LoadFromBuffer(m_record->m_script.data(), static_cast<int>(m_record->m_script.size()), "runScript",
                                true);
    return true;
}

void CRunScriptComponent::ReInit()
{
    // Death arrives from the health component when the object has one, and as object event 12
    // (the component is also an object listener) when it has none.
    CHealthComponent* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE));
    if (m_funcOnDead >= 0 && health != nullptr)
        health->RemoveDeadListener(this);
    CLuaScriptManager* scripts = CLuaScriptManager::Singleton;
    if (scripts != nullptr) {
        const bool library = !m_record.IsPrivate();
        const char* prefix = library ? "Templ" : "Obj";
        const int id = library ? m_owner->GetTemplateID() : m_owner->GetID();
        char name[64];
        std::snprintf(name, sizeof(name), "%s%d_OnDead", prefix, id);
        m_funcOnDead = scripts->GetFuncRef(name);
        std::snprintf(name, sizeof(name), "%s%d_OnTimer", prefix, id);
        m_funcOnTimer = scripts->GetFuncRef(name);
        std::snprintf(name, sizeof(name), "%s%d_OnAware", prefix, id);
        m_funcOnAware = scripts->GetFuncRef(name);
        if (m_funcOnDead >= 0 && health != nullptr)
            health->AddDeadListener(this);
    }
    m_timeLeft = 0;
}

void CRunScriptComponent::ResetComponent()
{
    m_funcOnDead = m_funcOnAware = m_funcOnTimer = -1;
}

void CRunScriptComponent::Start(int ref, bool withId)
{
    if (ref < 0 || CLuaScriptManager::Singleton == nullptr)
        return;
    const ScriptParam param = ScriptParam::Int(m_owner->GetID());
    CLuaScriptManager::Singleton->StartFunction(ref, withId ? 1 : 0, withId ? &param : nullptr, -1);
}

void CRunScriptComponent::OnEvent(int type, const void* /*data*/)
{
    if (type == CGameObject::EVENT_DIED)
        Start(m_funcOnDead, true);
    else if (type == 19)
        Start(m_funcOnAware, true);
}

void CRunScriptComponent::Update(int dt)
{
    if (!m_record || m_record->m_timerPeriod == 0)
        return;
    // The period comes from a record and may be any int32 (a negative one runs the handler
    // every update): the subtraction must not wrap round to a long wait.
    const int64_t left = static_cast<int64_t>(m_timeLeft) - dt;
    if (left < 0) {
        m_timeLeft = m_record->m_timerPeriod;
        Start(m_funcOnTimer, false);
    } else {
        m_timeLeft = left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
    }
}
