// CTargetableComponent (type 14): whether the object can be aimed at and whether it shows as
// a target. Used by CGameObject's targeting queries. Main thread only.
//
// This is the part the game objects need: the two flags and the height value. Its record,
// collision bodies and hit effects complete with the weapons.
#pragma once

#include "game/objects/IComponent.h"

class CTargetableComponent : public IComponent
{
public:
    static constexpr int TYPE = 14;

    explicit CTargetableComponent(CGameObject* owner) : IComponent(owner) {}

    int GetType() const override { return TYPE; }

    bool IsTargetable() const { return m_targetable; }
    // The component is enabled exactly while the object is targetable.
    void SetTargetable(bool targetable)
    {
        m_targetable = targetable;
        Enable(targetable);
    }
    bool IsTargetVisible() const { return m_targetVisible; }
    void SetTargetVisible(bool visible) { m_targetVisible = visible; }
    float GetHeight() const { return m_height; }
    void SetHeight(float height) { m_height = height; }

private:
    bool m_targetable = false;
    bool m_targetVisible = false;
    float m_height = 0.0f;
};
