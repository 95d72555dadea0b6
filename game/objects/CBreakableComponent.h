// CBreakableComponent (type 15): simple collision bodies (spheres and capsules on the object or
// on named nodes of its model) for light objects such as crates and barrels, and a drift
// velocity. The player's movement tests the bodies when the object has no actors-collision
// component, and knocks the object away by writing m_velocity. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/app/IEventRecv.h"
#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

#include <vector>

class CCollisionBody;

class CBreakableComponent : public IComponent, public IEventRecv
{
public:
    static constexpr int TYPE = 15;

    explicit CBreakableComponent(CGameObject* owner) : IComponent(owner), IEventRecv() {}
    ~CBreakableComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    // Builds the bodies once (later calls only enable the component).
    void Init() override;
    // Applies the record's entries to the bodies again; bodies are neither added nor removed.
    void ReInit() override;
    void ResetComponent() override { m_velocity.set(0.0f, 0.0f, 0.0f); }
    // Moves the owner by m_velocity x dt, then places every body.
    void Update(int dt) override;
    void OnEvent(int, const void*) override {}
    void onEvent(const IEvent*, const EventManager*) override {}

    const std::vector<CCollisionBody*>& GetBodies() const { return m_bodies; }

    // Units per millisecond; written by the player when it flies into the object.
    vantry::core::vector3df m_velocity{0.0f, 0.0f, 0.0f};

private:
    TComponentRecord<CComponentBreakable> m_record;
    std::vector<CCollisionBody*> m_bodies;
};
