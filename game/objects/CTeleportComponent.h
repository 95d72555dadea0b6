// CTeleportComponent (type 77): moves the player to a destination object when the player comes
// within range: turned to the destination's yaw plus 180, set back from it along its forward
// axis, and in its zone. It fires once until the player leaves its range again. Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

class CTeleportComponent : public IComponent
{
public:
    static constexpr int TYPE = 77;

    explicit CTeleportComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override { ReInit(); }
    void ReInit() override;
    void Update(int dt) override;

    bool m_triggered = false;
    CGameObject* GetTarget() const { return m_target; }

private:
    TComponentRecord<CComponentTeleport> m_record;
    CGameObject* m_target = nullptr;
};
