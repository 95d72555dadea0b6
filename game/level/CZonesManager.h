// CZonesManager: the registry of a level's zones, portals and zone-less objects (a singleton:
// the constructor sets Singleton, the destructor clears it). The level creates it and deletes
// it with itself. This holds the lookups that scripts use; visibility passes and loading come
// with the zones' own work. Owns its zones, portals and global objects. Main thread only.
#pragma once

#include "engine/scene/SViewFrustum.h"

#include <memory>
#include <utility>
#include <vector>

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video
} // namespace vantry

class CDoorAIComponent;
class CGameObject;
class CMemoryStream;
class CZone;
class CZonePortal;
class CWayPointObject;

class CZonesManager
{
public:
    CZonesManager();
    ~CZonesManager();
    CZonesManager(const CZonesManager&) = delete;
    CZonesManager& operator=(const CZonesManager&) = delete;

    // Each takes ownership and returns what it was given.
    CZone* AddZone(std::unique_ptr<CZone> zone);
    CZonePortal* AddPortal(std::unique_ptr<CZonePortal> portal);
    CGameObject* AddGlobalObject(std::unique_ptr<CGameObject> object);

    // First zone with that id, or null.
    // CZone::UpdateNavMeshVisibility on every zone.
    void UpdateNavMeshVisibility();
    CZone* FindZone(int id) const;
    // First portal with that id, or null.
    CZonePortal* FindPortal(int id) const;
    // First zone-less object with that instance id, or null.
    CGameObject* FindGlobalObject(int instanceId) const;
    // Calls f with every zone-less object: the owned ones, then those handed over.
    template <class F>
    void ForEachGlobalObject(F f) const
    {
        for (const std::unique_ptr<CGameObject>& o : m_globalObjects)
            f(o.get());
        for (CGameObject* o : m_foreignGlobalObjects)
            f(o);
    }
    // CZone::FindObject over every zone in order (zone-less objects are not searched), or null.
    CGameObject* FindObject(int instanceId) const;
    // Empties `out`, then lists every zone's objects of that library (template) id, zones in
    // order and each zone's objects in order; zone-less objects are not searched.
    void GetObjectsOfType(int templateId, std::vector<CGameObject*>& out) const;

    const std::vector<std::unique_ptr<CZone>>& GetZones() const { return m_zones; }

    // Waypoints of no zone (owned).
    void AddWayPoint(CWayPointObject* waypoint);
    // The waypoint with that id in the zones in order, then among the zone-less ones, or null.
    CWayPointObject* FindWayPoint(int id) const;
    // Hands an object that already lives elsewhere to the zone-less list without owning it
    // (doors that join two zones).
    void AddGlobalObject(CGameObject* object) { m_foreignGlobalObjects.push_back(object); }
    // The visibility pass of a frame: every zone shown by the last pass turns invisible; the
    // camera's zone is followed through the portals of the zone it stood in (at most one zone
    // per pass) or, with none yet, looked for by position; then the zones seen from it through
    // open portals turn visible, each with the frusta through which it is seen.
    void UpdateVisibility(const vantry::scene::SViewFrustum& cameraFrustum);
    // Makes `zone` the camera's zone, visible, and trusts it for the next two passes. A null
    // zone (an unknown zone, a target in no zone) clears the current zone: the next pass looks
    // for it by position.
    void TeleportInZone(CZone* zone);
    // The first zone whose box holds the point (faces included), or null.
    CZone* GetZoneFromPos(const vantry::core::vector3df& position) const;
    CZone* GetCurrentZone() const { return m_currentZone; }
    // Makes `zone` the camera's zone without a teleport's visibility reset, trusted for the next
    // pass only (a teleport trusts it for two); the application sets the player's zone so after
    // a skipped cinematic was played out at once.
    void SetCurrentZone(CZone* zone)
    {
        m_currentZone = zone;
        m_zoneCheckDelay = 0;
    }
    // After the load (and again after a respawn): portals bound, occluders filled, the zones'
    // two-phase initialisation, the zone-less objects' Init.
    void Init();
    // Before a respawn's Init: the camera's zone is looked for again by position.
    void Reset();
    // One frame: every zone, then every zone-less object; a zone-less door is first enabled
    // while one of its two zones is visible and disabled otherwise.
    void Update(int dt);
    // The level's debug drawing: every zone's, every portal's quad, every zone-less object's.
    void Draw(vantry::video::IVideoDriver* driver) const;
    // Every zone applies its membership queues (CZone::UpdateAddRemoveLists), in zone order.
    void UpdateAddRemoveLists();

    // Two portals (by id) that hide each other; Init turns the pairs into occluder sets.
    void AddOcclusion(int portalIdA, int portalIdB) { m_occlusions.push_back({portalIdA, portalIdB}); }
    const std::vector<std::pair<int, int>>& GetOcclusions() const { return m_occlusions; }
    // After the load: binds every portal to its zones (a portal whose zone is missing is
    // dropped, logged) and fills the occluder sets from the pairs.
    void InitPortals();
    const std::vector<std::unique_ptr<CZonePortal>>& GetPortals() const { return m_portals; }

    // The zones' checkpoint section: zones, portals' open flags and zone-less objects, each
    // under its id in a block of its own; entries whose id matches nothing are skipped. Load
    // is false when the data does not read (counts beyond the data included).
    bool SaveSave(CMemoryStream* stream) const;
    bool SaveLoad(CMemoryStream* stream);

    static CZonesManager* Singleton;

private:
    bool IsDoorSeen(const CDoorAIComponent& door) const;

    std::vector<std::unique_ptr<CZone>> m_zones;
    std::vector<std::unique_ptr<CZonePortal>> m_portals;
    std::vector<std::unique_ptr<CGameObject>> m_globalObjects;
    std::vector<CGameObject*> m_foreignGlobalObjects;
    std::vector<std::unique_ptr<CWayPointObject>> m_wayPoints;
    std::vector<std::pair<int, int>> m_occlusions;
    CZone* m_currentZone = nullptr;
    vantry::core::vector3df m_cameraPos{0.0f, 0.0f, 0.0f};
    int m_zoneCheckDelay = 0;
};
