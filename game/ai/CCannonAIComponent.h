// CCannonAIComponent (type 52): a cannon that fires only when the level script asks. Fire
// launches one rocket of level pool template 27 from the model's "rocket" node at a point,
// optionally timed so that it lands a given time after the shot. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/MachineRecords.h"

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CCannonAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 52;
    static constexpr int ROCKET_TEMPLATE = 27;

    explicit CCannonAIComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    // The cannon takes no side (team -1): its rockets hurt whoever they meet, the player too,
    // and every side's shots hurt it. Of team 0, the player's, its rockets never hurt the player.
    void Init() override;
    void ReInit() override;
    void ResetComponent() override { m_muzzle = nullptr; }

    // One rocket at `target`; arrivalMs > 0 lands it that long after the shot when its own
    // flight would take longer (a faster flight is not slowed). Nothing without a free rocket.
    // Returns the ms of flight skipped (0 when none), or -1 when nothing was fired.
    int Fire(const vantry::core::vector3df& target, int arrivalMs);

private:
    TComponentRecord<CComponentCannonAI> m_record;
    vantry::scene::ISceneNode* m_muzzle = nullptr;
};
