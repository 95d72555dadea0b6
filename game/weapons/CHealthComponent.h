// CHealthComponent (type 13): the object's health and the components told of its death.
// Used by CGameObject's health queries, the sound emitter and the run-script component (both
// listen for the death). Main thread only.
//
// This is the part the game objects need: health, maximum health, death and the death
// listeners. Its record, damage handling, effects and paralysis complete with the weapons.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/TListenerSet.h"

class CHealthComponent : public IComponent
{
public:
    static constexpr int TYPE = 13;
    // The event a death listener receives through OnEvent, with null data.
    static constexpr int EVENT_DEAD = 12;

    explicit CHealthComponent(CGameObject* owner);

    int GetType() const override { return TYPE; }
    // Back to full health, alive.
    void ResetComponent() override;

    bool IsDead() const { return m_dead; }
    float GetMaxHealth() const { return m_maxHealth; }
    float GetHealth() const { return m_health; }
    // Health is kept within [0, maximum]. Reaching 0 while alive is the death: every death
    // listener gets OnEvent(12, null), once. A dead object stays dead until a reset.
    void SetHealth(float health);
    // A maximum below 0 reads as 0; the health is clamped to the new maximum.
    void SetMaxHealth(float maxHealth);

    // At most 8, one per component type; a second of a type or a ninth is ignored. The
    // component does not own them; a listener removes itself before it goes away.
    void AddDeadListener(IComponent* c) { m_deadListeners.Add(c); }
    void RemoveDeadListener(IComponent* c) { m_deadListeners.Remove(c); }
    int GetDeadListenerCount() const { return m_deadListeners.m_count; }

private:
    void Die();

    float m_maxHealth = 0.0f;
    float m_health = 0.0f;
    bool m_dead = false;
    TListenerSet m_deadListeners;
};
