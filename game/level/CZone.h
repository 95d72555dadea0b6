// CZone: one cell of a level with its objects. The zone is an event manager: its objects
// subscribe on it for bus event types. Its activity count says whether it is active (objects of
// zones with a count of at least 1 are "active" for the level's lookups); becoming active or
// inactive raises object events 21 and 22 on its objects. Moving objects ask it whether a move
// passed one of its portals into another zone. It keeps the waypoints placed in it (owned) and
// the scene node under which its objects' nodes hang. The zones manager owns the zones; a zone
// does not own its objects. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/app/EventManager.h"

#include <memory>
#include "engine/scene/SViewFrustum.h"

#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CGameObject;
class CWayPointObject;
class CZonePortal;

class CZone : public EventManager
{
public:
    explicit CZone(int id = 0);
    ~CZone() override;

    // The first object of the zone with that instance id, or null.
    CGameObject* FindObject(int instanceId) const;
    void AddObject(CGameObject* object) { m_objects.push_back(object); }
    // Drops every entry of the object from the list.
    void RemoveObject(CGameObject* object);
    bool IsActive() const { return m_activeCount >= 1; }

    // One more (less) holder of the zone's activity; crossing 0 and 1 raises event 21 (22) on
    // every object.
    void RegisterActive();
    void UnregisterActive();
    void OnBecomeActive();
    void OnBecomeInactive();

    // Portals of the zone (owned by the zones manager).
    void AddPortal(CZonePortal* portal) { m_portals.push_back(portal); }
    // The zone on the other side of the first portal the segment passes through, else null.
    CZone* CheckChangedZone(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const;

    // Waypoints: the zone owns them.
    void AddWayPoint(CWayPointObject* waypoint);
    CWayPointObject* GetWayPoint(int id) const;
    CWayPointObject* GetClosestWayPoint(const vantry::core::vector3df& position,
                                        const CWayPointObject* exclude) const;
    // Init of every waypoint with this zone.
    void Init1();

    // The zone's pre-baked batches are not built: an object with batch segments has none here.
    void SetBatchVisibility(const void* /*segments*/, bool /*visible*/) {}

    int m_id = 0;
    std::vector<CGameObject*> m_objects;
    int m_activeCount = 0;
    vantry::scene::ISceneNode* m_sceneNode = nullptr;
    std::vector<CZonePortal*> m_portals;
    std::vector<std::unique_ptr<CWayPointObject>> m_wayPoints;
    // The frusta through which the zone is seen this frame, filled by the zones manager's
    // visibility pass; the zone's scene node makes them the scene manager's current frusta.
    std::vector<vantry::scene::SViewFrustum> m_frusta;
};
