// CDoorAIComponent (type 73): an automatic door between two zones. It opens when the player,
// or a registered enemy, standing in one of its two zones comes within its opening distance,
// closes when nobody is near, stays shut while the level still has registered enemies (unless
// a script forces it open), shows a sign for passable and one for locked, and owns the portal
// through which its two zones see each other: the portal is open exactly while the door opens
// or is open, so a closed door hides the zone behind it. Its motion is a states-set animation.
// Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/ObjectRecords.h"

#include <memory>

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CCollisionComponent;
class CStatesSetComponent;
class CZone;
class CZonePortal;

class CDoorAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 73;
    // State types of the states-set data: at rest open, at rest closed, and moving (the
    // collision follows the animation).
    enum : int { STATE_TYPE_OPEN = 0, STATE_TYPE_CLOSED = 1, STATE_TYPE_MOVING = 20 };

    explicit CDoorAIComponent(CGameObject* owner);
    ~CDoorAIComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    // The zones link of the door's object (a level stream's record, or a copy of the library's
    // when `stream` is null). With both zone ids set it builds the portal from the owner's
    // node, hands it to the level's zones manager and closes it. False when the stream's
    // record does not read.
    bool LoadZonesLink(CMemoryStream* stream, const CComponentZonesLink* library = nullptr);
    void Init() override;
    void ReInit() override;
    void Update(int ms) override;
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    void SetDoorLocked(bool enemiesPresent);
    bool CheckEntitiesOpenDoor(int distanceSQ) const;

    // Script requests: true forces the door open (closed) and lifts the opposite force.
    void ForceOpen(bool on);
    void ForceClose(bool on);
    void Lock(bool on) { m_locked = on; }
    bool IsForcedOpen() const { return m_forcedOpen; }
    bool IsForcedClosed() const { return m_forcedClosed; }
    bool IsLocked() const { return m_locked; }
    bool AreEnemiesPresent() const { return m_enemiesPresent; }
    CZonePortal* GetPortal() const { return m_portal; }
    // A portal made elsewhere (tests; a level that builds its door portals itself).
    void SetPortal(CZonePortal* portal) { m_portal = portal; }
    void SetZones(CZone* a, CZone* b)
    {
        m_zoneA = a;
        m_zoneB = b;
    }
    const CComponentZonesLink* GetZonesLink() const { return m_zonesLink.get(); }
    bool IsOpenSignVisible() const { return m_openSignVisible; }
    bool IsLockedSignVisible() const { return m_lockedSignVisible; }
    CComponentDoorAI* MutableRecord() { return m_record.Mutable(); }

private:
    void SetSigns(bool open, bool locked);
    void SetPortalOpen(bool open);
    void RefreshCollision();
    // Whether an object in `zone` takes part (either link id -1 lets everybody).
    bool CountsZone(const CZone* zone) const;

    TComponentRecord<CComponentDoorAI> m_record;
    CStatesSetComponent* m_states = nullptr;
    CCollisionComponent* m_collision = nullptr;
    std::unique_ptr<CComponentZonesLink> m_zonesLink;
    int m_closingState = -1;
    int m_openingState = -1;
    CZonePortal* m_portal = nullptr;
    CZone* m_zoneA = nullptr;
    CZone* m_zoneB = nullptr;
    int m_openDistanceSQ = 0;
    vantry::scene::ISceneNode* m_openSign = nullptr;
    vantry::scene::ISceneNode* m_lockedSign = nullptr;
    bool m_enemiesPresent = false;
    bool m_forcedOpen = false;
    bool m_forcedClosed = false;
    bool m_locked = false;
    bool m_refreshCollision = false;
    // The signs' state, kept also for objects without sign nodes.
    bool m_openSignVisible = true;
    bool m_lockedSignVisible = false;
};
