#include "game/objects/CGameObject.h"

void CGameObject::Enable(bool enable)
{
    m_visible = enable;
    for (const std::unique_ptr<IComponent>& c : m_components)
        c->Enable(enable);
}

IComponent* CGameObject::AddComponent(std::unique_ptr<IComponent> component)
{
    m_components.push_back(std::move(component));
    return m_components.back().get();
}

IComponent* CGameObject::GetComponent(int type) const
{
    for (const std::unique_ptr<IComponent>& c : m_components) {
        if (c->GetType() == type)
            return c.get();
    }
    return nullptr;
}

void CGameObject::OnEvent(int eventId, const IC_Event_Script_Event* event)
{
    if (eventId != 16 || event == nullptr)
        return;
    for (const std::unique_ptr<IComponent>& c : m_components)
        c->OnScriptEvent(*event);
}
