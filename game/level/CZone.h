// CZone: one cell of a level with its objects. The zone is an event manager: its objects
// subscribe on it for bus event types, and the zone listens on the program-wide bus for each
// type that has a receiver on it, passing those events on at once while it is active (an
// inactive zone drops them). Its activity count says whether it is active (objects of
// zones with a count of at least 1 are "active" for the level's lookups); becoming active or
// inactive raises object events 21 and 22 on its objects. Moving objects ask it whether a move
// passed one of its portals into another zone. It keeps the waypoints placed in it (owned) and
// the scene node under which its objects' nodes hang. The zones manager owns the zones; a zone
// does not own its objects. Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"
#include "game/app/EventManager.h"
#include "game/app/IEventRecv.h"

#include <cfloat>
#include <memory>
#include "engine/scene/SViewFrustum.h"

#include <string>
#include <vector>

namespace vantry {
namespace io {
class IFileSystem;
} // namespace io
namespace scene {
class CBatchSceneNode;
class ISceneNode;
} // namespace scene
namespace video {
class IVideoDriver;
} // namespace video
} // namespace vantry

class CCoverPoint;
class CGameObject;
class CMemoryStream;
class IComponent;
class CNavMesh;
class CSpawnPointObject;
struct CTemplateZone;
struct CTemplateMetaZone;
class CWayPointObject;
class CZonePortal;
class CZoneSceneNode;

class CZone : public EventManager, public IEventRecv
{
public:
    explicit CZone(int id = 0);
    // Withdraws the zone from the program-wide bus for every type it listens to there.
    ~CZone() override;

    // --- Relay of the program-wide bus ---
    // The first receiver of a type on the zone's bus makes the zone listen to that type on
    // the program-wide bus; the last one leaving ends it. The requests take effect at that
    // bus's next UpdateEvents.
    void OnReceiverAttached(unsigned int type, bool firstReceiver) override;
    void OnReceiverDetached(unsigned int type, bool noReceiverLeft) override;
    // A program-wide event: delivered at once on the zone's bus while the zone is active.
    void onEvent(const IEvent* event, const EventManager* manager) override;
    // Stops listening on the program-wide bus for every type the zone listens to there, at
    // once (an attachment still queued there is dropped too): the zone's destructor calls it.
    void DetachAllEventsFromGlobalEventManager();
    // The types the zone listens to on the program-wide bus, in the order first attached.
    const std::vector<unsigned int>& GetGlobalEventTypes() const { return m_globalEventTypes; }

    // Builds the zone from its level record: id, transform, visibility, batch file.
    void Create(const CTemplateZone& record);
    // A meta zone groups other zones (by id): it has no collision zone of its own.
    void CreateMetaZone(const CTemplateMetaZone& record);
    bool IsMetaZone() const { return m_isMeta; }

    // Spawn points placed in the zone (not owned; the level owns the loaded ones).
    void AddSpawnPoint(CSpawnPointObject* spawnPoint);
    CSpawnPointObject* FindSpawnPoint(int instanceId) const;
    // The first enabled spawn point that is not the level's start point, or null (a zone whose
    // only enabled point is the start point has none).
    CSpawnPointObject* FindFirstSpawnPointEnabled() const;
    const std::vector<CSpawnPointObject*>& GetSpawnPoints() const { return m_spawnPoints; }

    // The first object of the zone with that instance id, or null.
    CGameObject* FindObject(int instanceId) const;

    // --- Membership ---
    // Objects join and leave through two queues that the zone applies at the start of its
    // Update (and in Init1, Init2, Reset, at the end of the level's record load, and when the
    // zones manager goes), so the list never changes under a walk of it. Until then readers
    // see the list as it was: a queued object is not yet listed (nor in the collision zone),
    // a leaving one still is. The object itself names its new zone at once (GetZone).
    // Queues the object to join: listed, and its collision component (type 9) in the zone's
    // collision zone, at the next application.
    void AddObject(CGameObject* object);
    // Queues the object to leave; an object that is not listed then is left alone.
    void RemoveObject(CGameObject* object);
    // Applies the queues, in order: each queued addition joins, unless the object also
    // waits to leave (the two cancel out, one leave entry per addition); then each queued
    // removal takes the object's first entry out of the list (the others keep their order)
    // and its collision component out of the collision zone.
    void UpdateAddRemoveLists();
    // An object that is being destroyed: it goes at once from the list, the queues, the
    // collision zone and the mounted guns, so nothing reaches the freed object. Called by
    // the object's destructor for every zone it is queued in or belongs to.
    void ForgetObject(CGameObject* object);
    const std::vector<CGameObject*>& GetObjectsToAdd() const { return m_objectsToAdd; }
    const std::vector<CGameObject*>& GetObjectsToRemove() const { return m_objectsToRemove; }
    // A pick-up put back into the zone: listed at once, without joining the collision zone.
    // One appended while the zone walks its objects waits for the next frame's update.
    void AddPowerUp(CGameObject* object);
    // Zones always take part in collisions; their collision zone decides what collides.
    bool IsCollisionActive() const { return true; }
    bool IsActive() const { return m_activeCount >= 1; }

    // --- Visibility (driven by the zones manager's pass each frame) ---
    // A new pass stamp, then SetVisible. The stamp is never 0.
    void SetVisibleSafe(const vantry::scene::SViewFrustum& frustum, const CZonePortal* from);
    // The zone is seen through `frustum` (narrowed to `from`, the portal the pass came
    // through; null for the camera's zone, which also shows its linked zones): it keeps the
    // frustum and goes on through every portal seen through it, never twice along one path.
    void SetVisible(const vantry::scene::SViewFrustum& frustum, const CZonePortal* from);
    // Back to invisible with every zone reached from it (through any portal, open or closed).
    void SetInvisible();
    // Visible without a frustum (teleports).
    void ForceVisible();
    static unsigned int m_stamp;

    // After the load and Init1 of every zone: a meta zone joins the linked lists of the zones
    // it names; the spawn points and objects initialise and the zone's box takes their nodes'.
    void Init2();
    // One frame: the membership queues are applied; queued activity changes raise events 21
    // and 22 once; an active zone updates its objects, the last first (an object that joins
    // during the walk is updated from the next frame on).
    void Update(int dt);
    // Before a respawn: invisible, queues applied, without portals until the manager's Init;
    // inactive once its objects have reset, unless an object it does not reset (the player,
    // reset after the zones) still holds it: that hold stays counted until released.
    void Reset();
    // Level restart in place: the queues applied, then every spawn point takes its enabled flag
    // from its record again and every object re-initialises its components.
    void ReInit();

    // The zone's checkpoint block: its power-up count, its objects (each under its instance
    // id in a block of its own; of pooled objects only the one with SAVED_POOLED_ID) and its
    // spawn points. SaveLoad finds each saved object here, elsewhere (it is moved back) or
    // skips its block; false when the data does not read.
    bool SaveSave(CMemoryStream* stream) const;
    bool SaveLoad(CMemoryStream* stream);
    static constexpr int SAVED_POOLED_ID = 37373737;
    // The level pool (library template) that gives that object back when a checkpoint loads.
    static constexpr int SAVED_POOLED_TEMPLATE = 2013;
    int m_powerUpCount = 0;
    // One more (less) holder of the zone's activity. Only the count changes: the zone's next
    // Update raises event 21 (22) on every listed object when the count left (reached) 0.
    void RegisterActive();
    void UnregisterActive();
    void OnBecomeActive();
    void OnBecomeInactive();

    // Collision: the object's collision component (type 9), if any, joins (leaves) this
    // zone's collision zone when the zone takes the object in (lets it go). Nothing while the
    // zone has no collision zone (index -1).
    void AddObjectCollision(CGameObject* object);
    void RemoveObjectCollision(CGameObject* object);

    // The zone's navigation mesh (owned; null when the level gives none).
    CNavMesh* GetNavMesh() const { return m_navMesh.get(); }
    void SetNavMesh(std::unique_ptr<CNavMesh> mesh);
    // Shows or hides the mesh's debug node by the level's nav-mesh debug flag.
    void UpdateNavMeshVisibility();

    // Portals of the zone (owned by the zones manager).
    void AddPortal(CZonePortal* portal) { m_portals.push_back(portal); }
    // The zone on the other side of the first portal the segment passes through, else null.
    CZone* CheckChangedZone(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const;

    // Waypoints: the zone owns them.
    void AddWayPoint(CWayPointObject* waypoint);
    CWayPointObject* GetWayPoint(int id) const;
    CWayPointObject* GetClosestWayPoint(const vantry::core::vector3df& position,
                                        const CWayPointObject* exclude) const;
    // The queues applied (the load's objects are listed), then Init of every waypoint.
    void Init1();

    // --- Jump points (waypoints whose fourth flag is set): where jumping enemies land when
    // walking cannot take them there ---
    // An entry of a point list: the waypoint, the squared distance from the position of the
    // last query on the list (scratch), and whether an enemy holds it.
    struct TWayPoint
    {
        CWayPointObject* waypoint = nullptr;
        float scratch = FLT_MAX;
        bool taken = false;
    };
    std::vector<TWayPoint>& GetJumpPoints() { return m_jumpPoints; }
    // Sorts the jump points by horizontal squared distance to `position` (stable; the list
    // keeps that order) and appends to `out` each one that is enabled, is not `exclude`, is
    // free, lies nearer than `maxDistanceSquared` and cannot be reached from `position` by a
    // walk on the zone's mesh, taking it. True as soon as `out` holds two waypoints; false when
    // the points run out first (those collected stay taken). A zone without a mesh offers none.
    bool GetClosestJumpPoint(const vantry::core::vector3df& position, std::vector<CWayPointObject*>& out,
                             const CWayPointObject* exclude, float maxDistanceSquared);
    // Frees every entry that holds the waypoint (null: nothing).
    void ResetJumpPoint(const CWayPointObject* waypoint);

    // --- Cover and attack points (waypoints whose first or third flag is set) ---
    // Each sorts its list by squared distance (x, y and z) to `position` (stable; the list keeps
    // that order) and takes the first entry that is enabled, is not `exclude`, is free and (for
    // cover) lies nearer than `maxDistanceSquared`: it is reserved and returned; null when none.
    CWayPointObject* GetClosestCoverPoint(const vantry::core::vector3df& position, const CWayPointObject* exclude,
                                          float maxDistanceSquared);
    CWayPointObject* GetClosestAttackPoint(const vantry::core::vector3df& position, const CWayPointObject* exclude);
    // Free every entry of the list that holds the waypoint (null: nothing).
    void ResetCoverPoint(const CWayPointObject* waypoint);
    void ResetAttackPoint(const CWayPointObject* waypoint);
    std::vector<TWayPoint>& GetCoverPoints() { return m_coverPoints; }
    std::vector<TWayPoint>& GetAttackPoints() { return m_attackPoints; }

    // --- Cover points (the NPCs' cover choice reads them) ---
    // The cover points of the zone's objects, made at Init2 from each object's covers and
    // snapped onto the zone's navigation mesh; points too far from it are left out. The zone
    // owns them, and keeps every point it ever made until it goes, so a point an NPC reserved
    // stays valid across a respawn's Init2 (which places the points again and frees them).
    std::vector<CCoverPoint*>& GetCoverObjects() { return m_coverObjects; }
    // Appends the object's covers (none: nothing).
    void AddCoverPoints(CGameObject* object);
    // The zone chooses no cover object for anyone (its NPCs choose among GetCoverObjects
    // themselves): always null.
    CCoverPoint* GetClosestCoverObject(const vantry::core::vector3df& /*position*/, CGameObject* /*asker*/) const
    {
        return nullptr;
    }

    // --- Mounted guns (the NPCs' gun search reads them) ---
    // A gun object, its mounted-gun component (type 55) and a sort key the search fills.
    struct TMachineGun
    {
        CGameObject* object = nullptr;
        IComponent* gun = nullptr;
        float key = 0.0f;
    };
    // Appends the object with its type-55 component (a gun registers itself at Init; an
    // object already listed is not added again). RemoveObject drops it.
    void RegisterMachineGun(CGameObject* object);
    std::vector<TMachineGun>& GetMachineGuns() { return m_machineGuns; }

    // Debug drawing, only while the zone is active: its objects' own, then a vertical line
    // 600 high at each cover point, red while an NPC holds it and blue otherwise.
    void Draw() const;

    // --- Pre-baked static geometry ---
    // Builds the batch node from the zone's batch file (m_batchFile) under the zone's scene
    // node: the node is made once the file opens, whatever its mesh holds (a damaged file
    // leaves the mesh empty, and the loader says why). No file name, no file or no scene node:
    // no batch node, silently; a name that is absolute or climbs out of the data folder: none,
    // logged.
    void CreateBatchNode(vantry::io::IFileSystem* fileSystem, vantry::video::IVideoDriver* driver);
    // Shows or hides the listed segments of the batch node's mesh (an object drawn by batch
    // segments instead of a node of its own); indices the mesh lacks are ignored (the lists come
    // from the level's segment file). Without a batch node it does nothing.
    void SetBatchVisibility(const std::vector<int>* segments, bool visible);
    vantry::scene::CBatchSceneNode* m_batchNode = nullptr;  // held; null without a batch file

    int m_id = 0;
    int m_prevActiveCount = 0;
    // Union of the zone's objects' boxes: the camera is looked for in it.
    vantry::core::aabbox3df m_box{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    // Zones shown with this one while the camera stands in it (meta zones).
    std::vector<CZone*> m_linkedZones;
    // The pass that last showed this zone's linked zones (a meta zone naming a zone that names
    // it back is shown once, not endlessly).
    unsigned int m_linkStamp = 0;
    bool m_isMeta = false;
    // Seen in the current frame (the visibility pass keeps it).
    bool m_visible = false;
    // The zone record's own visible flag (kept; visibility comes from the pass).
    bool m_recordVisible = false;
    vantry::core::vector3df m_position{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_rotation{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_scale{1.0f, 1.0f, 1.0f};
    std::string m_batchFile;
    // Ids of the zones a meta zone groups.
    std::vector<int> m_linkedZoneIds;
    std::vector<CSpawnPointObject*> m_spawnPoints;
    std::vector<CGameObject*> m_objects;
    int m_activeCount = 0;
    vantry::scene::ISceneNode* m_sceneNode = nullptr;
    // Makes `node` the zone's scene node and holds a reference to it: the scene tree keeps the
    // node after the level, so the zone, when it goes, hides it and unlinks it from itself
    // (a later walk of the scene never reaches the zone through it).
    void AdoptSceneNode(CZoneSceneNode* node);
    std::vector<CZonePortal*> m_portals;
    // Index of the zone's collision zone in the level's collision world, -1 for none.
    int m_collisionZoneIndex = -1;
    std::unique_ptr<CNavMesh> m_navMesh;
    std::vector<std::unique_ptr<CWayPointObject>> m_wayPoints;
    std::vector<TWayPoint> m_jumpPoints;
    std::vector<TWayPoint> m_coverPoints;
    std::vector<TWayPoint> m_attackPoints;
    std::vector<std::unique_ptr<CCoverPoint>> m_coverPointStore;
    std::size_t m_coverPointsUsed = 0;  // of the store, by the last Init2
    std::vector<CCoverPoint*> m_coverObjects;
    std::vector<TMachineGun> m_machineGuns;
    // The frusta through which the zone is seen this frame, filled by the zones manager's
    // visibility pass; the zone's scene node makes them the scene manager's current frusta.
    std::vector<vantry::scene::SViewFrustum> m_frusta;

private:
    // An object of the pool SAVED_POOLED_TEMPLATE, put in this zone, initialised and given the
    // id SAVED_POOLED_ID; null when the pool gives none.
    CGameObject* TakeSavedPooledObject();
    // Takes the entry at `index` out of m_objects; walks in progress keep their place.
    void EraseObjectAt(std::size_t index);
    // Raises the object event on every listed object, first to last.
    void ZoneSendToAll(int event);

    std::vector<CGameObject*> m_objectsToAdd;
    std::vector<CGameObject*> m_objectsToRemove;
    // A walk over m_objects (Update, the activation events): the index being visited and the
    // direction, so that an object destroyed during the walk does not make it skip or repeat.
    struct SObjectWalk
    {
        std::size_t index = 0;
        std::size_t end = 0;  // forward walks: one past the last entry to visit
        bool forward = false;
    };
    std::vector<SObjectWalk*> m_walks;
    std::vector<unsigned int> m_globalEventTypes;
    CZoneSceneNode* m_ownNode = nullptr;  // held (grabbed) by AdoptSceneNode
};
