// CActorsCollisionComponent (component type 11): the size of an actor's collision body (a
// radius and a height, scaled by the object's y and z scale at each Init) and the damage that
// touching it deals. It keeps no geometry; the player and the mech size their ellipsoids from
// it and the AI reads it for lines of fire and melee range. Init also hands the scaled size to
// the object (its body radius and height). Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/SceneRecords.h"

class CActorsCollisionComponent : public IComponent
{
public:
    static constexpr int TYPE = 11;

    explicit CActorsCollisionComponent(CGameObject* owner) : IComponent(owner) {}

    // Without a stream the library's shared record; with one a private copy of the three
    // floats (false when it is cut short: the shared record, if any, is used).
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void Update(int /*dt*/) override {}
    int GetType() const override { return TYPE; }

    float GetRadius() const { return m_radius; }
    float GetHeight() const { return m_height; }
    // Unscaled; 0 without a record.
    float GetDamage() const { return m_record ? m_record->m_damage : 0.0f; }

private:
    TComponentRecord<CComponentActorsCollision> m_record;
    float m_radius = 0.0f;
    float m_height = 0.0f;
};
