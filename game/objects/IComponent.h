// IComponent: the behaviour part of a game object (doors, spawners, states, AI...). An object
// owns its components; each is found by its type id through CGameObject::GetComponent. This is
// the least part of the component model that the scripts need; the object model completes it.
// Main thread only.
#pragma once

class CGameObject;
struct IC_Event_Script_Event;

class IComponent
{
public:
    IComponent(int type, CGameObject* owner) : m_type(type), m_owner(owner) {}
    virtual ~IComponent() = default;
    IComponent(const IComponent&) = delete;
    IComponent& operator=(const IComponent&) = delete;

    int GetType() const { return m_type; }
    CGameObject* GetOwner() const { return m_owner; }

    // Switches the component on or off.
    virtual void Enable(bool enable) { m_enabled = enable; }
    bool IsEnabled() const { return m_enabled; }

    // A named event delivered by CGameObject::OnEvent; the event lives only during the call.
    // Components react to the names they know and ignore the rest.
    virtual void OnScriptEvent(const IC_Event_Script_Event& /*event*/) {}

protected:
    int m_type = 0;
    CGameObject* m_owner = nullptr;
    bool m_enabled = true;
};
