// The shootable grenade trap of match maps: CGrenadeTriggerComponent (type 97) on the trap,
// with an armed-marker node, and CGrenadeDataComponent (type 96) on each launch-data object,
// naming the grenade to throw and the waypoint to throw it at. A hit on the host fires the
// trap for the shooter; it re-arms after its cool-down. Main thread only.
#pragma once

#include "game/objects/IComponent.h"

#include <cstdint>

class CComponentGrenadeData;
class CComponentGrenadeTrigger;
class CWayPointObject;
namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CGrenadeDataComponent : public IComponent
{
public:
    static constexpr int TYPE = 96;
    explicit CGrenadeDataComponent(CGameObject* owner);
    ~CGrenadeDataComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    void Init() override { ReInit(); }
    // Finds the target waypoint by id.
    void ReInit() override;
    const CComponentGrenadeData* GetRecord() const;
    CWayPointObject* GetTarget() const { return m_target; }

private:
    struct SRecordHolder;
    SRecordHolder* m_record = nullptr;
    CWayPointObject* m_target = nullptr;
};

class CGrenadeTriggerComponent : public IComponent
{
public:
    static constexpr int TYPE = 97;
    explicit CGrenadeTriggerComponent(CGameObject* owner);
    ~CGrenadeTriggerComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    void Init() override { ReInit(); }
    // Finds the marker node below the object's scene node.
    void ReInit() override;
    // Shows the marker again once the cool-down has passed.
    void Update(int dt) override;
    // Fires the trap for the player object (match host): every launch-data object throws its
    // grenade towards its waypoint. Nothing within the cool-down. Returns the grenades thrown.
    int LaunchGrenades(CGameObject* player);
    // A client's copy of the host's activation.
    void SetActivated();
    const CComponentGrenadeTrigger* GetRecord() const;
    // Real time of the clock the trap reads (ms); tests replace it.
    static void SetClock(std::uint32_t (*now)());

private:
    bool CooledDown() const;

    struct SRecordHolder;
    SRecordHolder* m_record = nullptr;
    std::uint32_t m_activated = 0;
    bool m_everActivated = false;
    vantry::scene::ISceneNode* m_marker = nullptr;
};
