// CDamageEmitterComponent (type 81): a timed area of damage (a fire, a gas leak). The script
// event "activate" (any letter case) starts an emission of the record's duration; while it
// lasts, every frame queues an explosion at the object carrying that frame's damage.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

class CDamageEmitterComponent : public IComponent
{
public:
    static constexpr int TYPE = 81;
    // The team the emitter's object takes: no player's, enemy's or ally's (0, 1 and 2).
    static constexpr int HAZARD_TEAM = -1;

    explicit CDamageEmitterComponent(CGameObject* owner);
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void OnEvent(int type, const void* data) override;
    void Update(int dt) override;

    bool m_active = false;
    int32_t m_timeLeft = -1;

private:
    TComponentRecord<CComponentDamageEmitter> m_record;
};
