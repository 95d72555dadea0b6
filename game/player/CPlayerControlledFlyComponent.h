// CPlayerControlledFlyComponent (type 42): the player mode of a steered fall. The view is driven
// down to nearly straight below (5 degrees a frame to -89.5), the player drops under the on-foot
// gravity capped at the record's terminal speed, and the move value steers it along the screen.
// It borrows the on-foot component's collision move. The scripts switch it in and out; death
// returns the player to the on-foot mode. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerControl.h"

class PlayerComponent;
class CPlayerBaseComponent;
struct CDamage;

class CPlayerControlledFlyComponent : public IComponent, public CPlayerControl
{
public:
    static constexpr int TYPE = 42;
    static constexpr float DOWN_PITCH = -89.5f;
    static constexpr float PITCH_STEP = -5.0f;

    explicit CPlayerControlledFlyComponent(CGameObject* owner);
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void ResetComponent() override;
    void Enable(bool on) override;
    void Update(int frameMs) override;
    void OnEvent(int event, const void* data) override;

    void UpdateFromInput(int frameMs) override;
    void ComputeControlVelocity();
    void ReceiveDamage(const CDamage& damage);
    void SetRecord(const CComponentPlayerControlledFlyComponent* record)
    {
        m_template = record;
        m_record.Load(nullptr, record);
    }

    vantry::core::vector3df m_steerVelocity;
    vantry::core::vector3df m_fallVelocity;

private:
    TComponentRecord<CComponentPlayerControlledFlyComponent> m_record;
    PlayerComponent* m_player = nullptr;
};
