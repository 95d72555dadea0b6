// CGameObject: a placed or spawned object of a level (enemy, door, spawner, trigger...), made
// of components found by type id. This holds what the level's lookups and the scripts read:
// instance and template ids, team, the enabled (visible) and dead flags, and the components it
// owns; the object model (building from records, scene nodes, damage) completes it.
// Main thread only.
#pragma once

#include "game/objects/IComponent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One value of a named object event. On the device each was a 32-bit word that could also hold
// a text's address; here a tag says what it holds, so nothing pointer-sized is squeezed into 32
// bits. `text` points into the raiser's storage and is valid only during the delivery.
struct SScriptEventValue
{
    enum EKind : std::uint8_t { Integer, Text, Byte };
    EKind kind = Integer;
    std::int32_t number = 0;
    const char* text = nullptr;
};

// A named event sent to an object's components (event id 16), for example "activate", or
// "targetable" with the text "enable" or "disable".
struct IC_Event_Script_Event
{
    std::string name;
    std::vector<SScriptEventValue> values;
};

class CGameObject
{
public:
    explicit CGameObject(int instanceId, int templateId = 0)
        : m_instanceId(instanceId), m_templateId(templateId)
    {
    }
    CGameObject(const CGameObject&) = delete;
    CGameObject& operator=(const CGameObject&) = delete;

    int GetID() const { return m_instanceId; }
    int GetTemplateID() const { return m_templateId; }

    // Shows and activates (or hides and deactivates) the object and switches its components.
    void Enable(bool enable);
    bool IsEnabled() const { return m_visible; }
    bool IsDead() const { return m_dead; }
    void SetDead(bool dead) { m_dead = dead; }

    // Takes ownership of the component; returns it.
    IComponent* AddComponent(std::unique_ptr<IComponent> component);
    // The first component of that type id, or null.
    IComponent* GetComponent(int type) const;

    // Delivers an event at once to every component. Only id 16 (named script event) is known.
    void OnEvent(int eventId, const IC_Event_Script_Event* event);

    int m_instanceId = 0;
    int m_templateId = 0;
    // 1 the player's team, 2 aliens, 3 old aliens.
    int m_team = 0;
    bool m_visible = false;
    bool m_dead = false;

private:
    std::vector<std::unique_ptr<IComponent>> m_components;
};
