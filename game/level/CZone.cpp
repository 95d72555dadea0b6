#include "game/level/CZone.h"
#include "engine/core/os.h"
#include "game/level/CZoneSceneNode.h"

#include "engine/collada/ColladaPaths.h"
#include "engine/core/vantryMath.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/ai/CCoverPoint.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZonePortal.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/level/LevelFileRecords.h"

#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/level/CZonesManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// The object's record of the zones whose queues hold it: a zone notes itself when it queues
// the object and strikes itself off once no entry of it is left there.
void ZoneQueueNote(CZone* zone, CGameObject* object)
{
    std::vector<CZone*>& zones = object->m_queuedInZones;
    if (std::find(zones.begin(), zones.end(), zone) == zones.end())
        zones.push_back(zone);
}

void ZoneQueueStrike(const CZone* zone, CGameObject* object)
{
    std::vector<CZone*>& zones = object->m_queuedInZones;
    zones.erase(std::remove(zones.begin(), zones.end(), zone), zones.end());
}

void ZoneDropAll(std::vector<CGameObject*>& list, const CGameObject* object)
{
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

} // namespace

CZone::CZone(int id) : m_id(id) {}

CZone::~CZone()
{
    // Objects still queued here live on (a destroyed one leaves the queues at once): they
    // stop naming the zone as one that holds them.
    for (std::vector<CGameObject*>* queue : {&m_objectsToAdd, &m_objectsToRemove})
        for (CGameObject* object : *queue)
            ZoneQueueStrike(this, object);
    if (m_batchNode != nullptr) {
        m_batchNode->remove();
        m_batchNode->drop();
        m_batchNode = nullptr;
    }
    if (m_ownNode != nullptr) {
        m_ownNode->ForgetZone();
        m_ownNode->drop();
        m_ownNode = nullptr;
    }
    DetachAllEventsFromGlobalEventManager();
}

void CZone::OnReceiverAttached(unsigned int type, bool firstReceiver)
{
    if (!firstReceiver)
        return;
    if (std::find(m_globalEventTypes.begin(), m_globalEventTypes.end(), type) == m_globalEventTypes.end())
        m_globalEventTypes.push_back(type);
    if (GlobalEventManager::Singleton != nullptr)
        GlobalEventManager::Singleton->attach(type, this);
}

void CZone::OnReceiverDetached(unsigned int type, bool noReceiverLeft)
{
    if (!noReceiverLeft)
        return;
    m_globalEventTypes.erase(std::remove(m_globalEventTypes.begin(), m_globalEventTypes.end(), type),
                             m_globalEventTypes.end());
    if (GlobalEventManager::Singleton != nullptr)
        GlobalEventManager::Singleton->detach(type, this);
}

void CZone::onEvent(const IEvent* event, const EventManager* /*manager*/)
{
    // Passed on only while active, by the test every other reader of the count uses. The count
    // never goes below 0 in play (each share taken off it, being seen or an object's hold, was
    // added first and is taken off once), so this is the same as the count not being 0.
    if (IsActive() && event != nullptr)
        raiseAsync(*event);
}

void CZone::DetachAllEventsFromGlobalEventManager()
{
    // The program-wide bus keeps only the zone's address: it must forget the zone before the
    // address goes, also an attachment still queued there.
    if (GlobalEventManager::Singleton != nullptr) {
        for (unsigned int type : m_globalEventTypes)
            GlobalEventManager::Singleton->withdraw(type, this);
    }
    m_globalEventTypes.clear();
}

CGameObject* CZone::FindObject(int instanceId) const
{
    for (CGameObject* o : m_objects) {
        if (o != nullptr && o->GetID() == instanceId)
            return o;
    }
    return nullptr;
}

void CZone::AddObject(CGameObject* object)
{
    if (object == nullptr)
        return;
    m_objectsToAdd.push_back(object);
    ZoneQueueNote(this, object);
}

void CZone::RemoveObject(CGameObject* object)
{
    if (object == nullptr)
        return;
    m_objectsToRemove.push_back(object);
    ZoneQueueNote(this, object);
}

void CZone::UpdateAddRemoveLists()
{
    // Taken out of the members first, which also releases their storage.
    std::vector<CGameObject*> toAdd;
    std::vector<CGameObject*> toRemove;
    toAdd.swap(m_objectsToAdd);
    toRemove.swap(m_objectsToRemove);
    for (CGameObject* object : toAdd) {
        ZoneQueueStrike(this, object);
        auto leave = std::find(toRemove.begin(), toRemove.end(), object);
        if (leave != toRemove.end()) {
            toRemove.erase(leave);  // joined and left within one frame: as if neither
            continue;
        }
        m_objects.push_back(object);
        AddObjectCollision(object);
    }
    for (CGameObject* object : toRemove) {
        ZoneQueueStrike(this, object);
        auto listed = std::find(m_objects.begin(), m_objects.end(), object);
        if (listed != m_objects.end()) {
            RemoveObjectCollision(object);
            EraseObjectAt(static_cast<std::size_t>(listed - m_objects.begin()));
        }
        m_machineGuns.erase(std::remove_if(m_machineGuns.begin(), m_machineGuns.end(),
                                           [object](const TMachineGun& g) { return g.object == object; }),
                            m_machineGuns.end());
    }
}

void CZone::ForgetObject(CGameObject* object)
{
    if (object == nullptr)
        return;
    ZoneDropAll(m_objectsToAdd, object);
    ZoneDropAll(m_objectsToRemove, object);
    ZoneQueueStrike(this, object);
    bool listed = false;
    for (std::size_t i = m_objects.size(); i-- > 0;) {
        if (m_objects[i] != object)
            continue;
        if (!listed)
            RemoveObjectCollision(object);
        listed = true;
        EraseObjectAt(i);
    }
    m_machineGuns.erase(std::remove_if(m_machineGuns.begin(), m_machineGuns.end(),
                                       [object](const TMachineGun& g) { return g.object == object; }),
                        m_machineGuns.end());
}

void CZone::EraseObjectAt(std::size_t index)
{
    m_objects.erase(m_objects.begin() + static_cast<std::ptrdiff_t>(index));
    // The entries after `index` moved down by one: a walk past them follows. A forward walk
    // whose current entry went visits the one now in its place next (its index wraps through
    // the maximum and its increment brings it back).
    for (SObjectWalk* walk : m_walks) {
        if (walk->forward) {
            if (index < walk->end)
                --walk->end;
            if (index <= walk->index)
                --walk->index;
        } else if (index < walk->index) {
            --walk->index;
        }
    }
}

void CZone::AddPowerUp(CGameObject* object)
{
    m_objects.push_back(object);
}

void CZone::RegisterMachineGun(CGameObject* object)
{
    if (object == nullptr)
        return;
    for (const TMachineGun& g : m_machineGuns)
        if (g.object == object)
            return;
    TMachineGun entry;
    entry.object = object;
    entry.gun = object->GetComponent(55);
    m_machineGuns.push_back(entry);
}

namespace {

CCollisionComponent* CollisionOf(CGameObject* object)
{
    return object ? dynamic_cast<CCollisionComponent*>(object->GetComponent(CCollisionComponent::TYPE)) : nullptr;
}

CCollisionManager* CollisionWorld()
{
    return CLevel::GetLevel() ? CLevel::GetLevel()->GetCollisionManager() : nullptr;
}

} // namespace

void CZone::AddObjectCollision(CGameObject* object)
{
    CCollisionComponent* component = CollisionOf(object);
    CCollisionManager* world = CollisionWorld();
    if (component && world && m_collisionZoneIndex >= 0)
        world->AddCollisionObject(m_collisionZoneIndex, component);
}

void CZone::RemoveObjectCollision(CGameObject* object)
{
    CCollisionComponent* component = CollisionOf(object);
    CCollisionManager* world = CollisionWorld();
    if (component && world && m_collisionZoneIndex >= 0)
        world->RemoveCollisionObject(m_collisionZoneIndex, component);
}

void CZone::SetNavMesh(std::unique_ptr<CNavMesh> mesh)
{
    m_navMesh = std::move(mesh);
}

void CZone::UpdateNavMeshVisibility()
{
    if (m_navMesh)
        m_navMesh->SetVisible(CLevel::s_bDebugNavMesh);
}

// An object's hold counts like the zone being seen: the zone tells its objects at its next
// Update, once its queues are applied. An object that moves with its hold is then told by the
// zone it joins, never put to sleep by the zone it leaves (which still lists it until then).
void CZone::RegisterActive()
{
    ++m_activeCount;
}

void CZone::UnregisterActive()
{
    --m_activeCount;
}

// Every object listed gets the wake, also one already awake: an object that holds its zone
// and steps into a sleeping one wakes it and is listed there by the time the zone updates, so
// it is told again. The object's side takes the repeat as a no-op (an awake object does not
// activate again, the AI does not register a known enemy twice), so the zone keeps no record
// of who was awake before.
void CZone::OnBecomeActive()
{
    ZoneSendToAll(CGameObject::EVENT_ACTIVATE);
}

void CZone::OnBecomeInactive()
{
    ZoneSendToAll(CGameObject::EVENT_DEACTIVATE);
}

// The objects listed when the walk starts, first to last. Moves wait in the queues; an object
// destroyed by another's reaction leaves the list at once and the walk goes on past it.
void CZone::ZoneSendToAll(int event)
{
    SObjectWalk walk;
    walk.forward = true;
    walk.end = m_objects.size();
    m_walks.push_back(&walk);
    for (walk.index = 0; walk.index < walk.end; ++walk.index)
        m_objects[walk.index]->OnEvent(event, nullptr);
    m_walks.pop_back();
}

CZone* CZone::CheckChangedZone(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const
{
    for (const CZonePortal* portal : m_portals) {
        CZone* other = portal->GetOtherZone(this);
        if (other != nullptr && portal->IsCrossedBy(from, to))
            return other;
    }
    return nullptr;
}

void CZone::AddWayPoint(CWayPointObject* waypoint)
{
    m_wayPoints.emplace_back(waypoint);
    if (waypoint == nullptr)
        return;
    if (waypoint->m_pointFlags[0])
        m_coverPoints.push_back(TWayPoint{waypoint, FLT_MAX, false});
    if (waypoint->m_pointFlags[3])
        m_jumpPoints.push_back(TWayPoint{waypoint, FLT_MAX, false});
    if (waypoint->m_pointFlags[2])
        m_attackPoints.push_back(TWayPoint{waypoint, FLT_MAX, false});
}

namespace {

// The nearest free point of the list to `position` (x, y and z) that is enabled, is not
// `exclude` and lies nearer than `maxDistanceSquared`, reserved; the list stays sorted by that
// distance (a stable sort). Null when none passes.
CWayPointObject* ZoneTakeClosestPoint(std::vector<CZone::TWayPoint>& points, const vantry::core::vector3df& position,
                                      const CWayPointObject* exclude, float maxDistanceSquared)
{
    for (CZone::TWayPoint& p : points) {
        const vantry::core::vector3df at(p.waypoint->m_position[0], p.waypoint->m_position[1], p.waypoint->m_position[2]);
        p.scratch = at.getDistanceFromSQ(position);
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const CZone::TWayPoint& a, const CZone::TWayPoint& b) { return a.scratch < b.scratch; });
    for (CZone::TWayPoint& p : points) {
        if (!p.waypoint->m_enabled || p.waypoint == exclude || p.taken || !(p.scratch < maxDistanceSquared))
            continue;
        p.taken = true;
        return p.waypoint;
    }
    return nullptr;
}

void ZoneFreePoint(std::vector<CZone::TWayPoint>& points, const CWayPointObject* waypoint)
{
    if (waypoint == nullptr)
        return;
    for (CZone::TWayPoint& p : points)
        if (p.waypoint == waypoint)
            p.taken = false;
}

} // namespace

CWayPointObject* CZone::GetClosestCoverPoint(const vantry::core::vector3df& position, const CWayPointObject* exclude,
                                             float maxDistanceSquared)
{
    return ZoneTakeClosestPoint(m_coverPoints, position, exclude, maxDistanceSquared);
}

CWayPointObject* CZone::GetClosestAttackPoint(const vantry::core::vector3df& position, const CWayPointObject* exclude)
{
    return ZoneTakeClosestPoint(m_attackPoints, position, exclude, FLT_MAX);
}

void CZone::ResetCoverPoint(const CWayPointObject* waypoint)
{
    ZoneFreePoint(m_coverPoints, waypoint);
}

void CZone::ResetAttackPoint(const CWayPointObject* waypoint)
{
    ZoneFreePoint(m_attackPoints, waypoint);
}

bool CZone::GetClosestJumpPoint(const vantry::core::vector3df& position, std::vector<CWayPointObject*>& out,
                                const CWayPointObject* exclude, float maxDistanceSquared)
{
    // The walk test needs the mesh; without one no point can be told from a walkable one.
    if (m_navMesh == nullptr)
        return false;
    for (TWayPoint& p : m_jumpPoints) {
        const float dx = p.waypoint->m_position[0] - position.X, dy = p.waypoint->m_position[1] - position.Y;
        p.scratch = dx * dx + dy * dy;
    }
    std::stable_sort(m_jumpPoints.begin(), m_jumpPoints.end(),
                     [](const TWayPoint& a, const TWayPoint& b) { return a.scratch < b.scratch; });
    for (TWayPoint& p : m_jumpPoints) {
        CWayPointObject* w = p.waypoint;
        if (!w->m_enabled || w == exclude || p.taken || !(p.scratch < maxDistanceSquared))
            continue;
        const vantry::core::vector3df at(w->m_position[0], w->m_position[1], w->m_position[2]);
        if (m_navMesh->HasMovePath(position, at))
            continue;
        p.taken = true;
        out.push_back(w);
        if (out.size() == 2)
            return true;
    }
    return false;
}

void CZone::ResetJumpPoint(const CWayPointObject* waypoint)
{
    ZoneFreePoint(m_jumpPoints, waypoint);
}

CWayPointObject* CZone::GetWayPoint(int id) const
{
    for (const std::unique_ptr<CWayPointObject>& w : m_wayPoints) {
        if (w->m_id == id)
            return w.get();
    }
    return nullptr;
}

// A scan for the nearest enabled point: it finds the point a sort by distance would put first,
// and leaves the zone's list in its loaded order (a query changes nothing).
CWayPointObject* CZone::GetClosestWayPoint(const vantry::core::vector3df& position,
                                           const CWayPointObject* exclude) const
{
    CWayPointObject* best = nullptr;
    float bestDistance = 0.0f;
    for (const std::unique_ptr<CWayPointObject>& w : m_wayPoints) {
        if (!w->m_enabled || w.get() == exclude)
            continue;
        const vantry::core::vector3df p(w->m_position[0], w->m_position[1], w->m_position[2]);
        const float d = p.getDistanceFromSQ(position);
        if (best == nullptr || d < bestDistance) {
            best = w.get();
            bestDistance = d;
        }
    }
    return best;
}

void CZone::Init1()
{
    m_powerUpCount = 0;
    UpdateAddRemoveLists();
    for (const std::unique_ptr<CWayPointObject>& w : m_wayPoints)
        w->Init(this);
    // No enemy holds a point when the zones start (again).
    for (std::vector<TWayPoint>* points : {&m_jumpPoints, &m_coverPoints, &m_attackPoints})
        for (TWayPoint& p : *points)
            p.taken = false;
    m_stamp = 1;
    std::vector<CZone*>().swap(m_linkedZones);
}

namespace {

void CopyBase(CZone& zone, const CComponentBase& base)
{
    zone.m_id = base.m_id;
    zone.m_position.set(base.m_position[0], base.m_position[1], base.m_position[2]);
    zone.m_rotation.set(base.m_rotation[0], base.m_rotation[1], base.m_rotation[2]);
    zone.m_scale.set(base.m_scale[0], base.m_scale[1], base.m_scale[2]);
    zone.m_recordVisible = base.m_visible;
}

} // namespace

void CZone::Create(const CTemplateZone& record)
{
    CopyBase(*this, record.m_base);
    m_isMeta = false;
    m_batchFile = record.m_batchFile;
}

void CZone::CreateMetaZone(const CTemplateMetaZone& record)
{
    CopyBase(*this, record.m_base);
    m_isMeta = true;
    m_batchFile = record.m_batchFile;
    m_linkedZoneIds.assign(record.m_meta.m_zones.begin(), record.m_meta.m_zones.end());
}

void CZone::Draw() const
{
    if (m_activeCount == 0)
        return;
    for (CGameObject* object : m_objects)
        object->Draw();
    for (const CCoverPoint* cover : m_coverObjects) {
        const vantry::core::vector3df& at = cover->m_position;
        const vantry::video::SColor colour = cover->m_reserver != nullptr ? vantry::video::SColor(255, 0, 0, 255)
                                                                           : vantry::video::SColor(0, 0, 255, 255);
        DebugRenderLine(vantry::core::line3df(at, at + vantry::core::vector3df(0.0f, 0.0f, 600.0f)), colour, true);
    }
}

void CZone::CreateBatchNode(vantry::io::IFileSystem* fileSystem, vantry::video::IVideoDriver* driver)
{
    if (m_batchFile.empty() || m_sceneNode == nullptr || fileSystem == nullptr || m_batchNode != nullptr)
        return;
    // The name comes from the level file: it must stay inside the data folder.
    if (vantry::collada::JoinInsideDataFolder(".", m_batchFile.c_str()).empty()) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "zone %d: batch file \"%s\" leaves the data folder", m_id,
                                  m_batchFile.c_str());
        return;
    }
    vantry::io::IReadFile* file = fileSystem->createAndOpenFile(m_batchFile.c_str());
    if (file == nullptr)
        return;
    m_batchNode = new vantry::scene::CBatchSceneNode(-1);
    m_sceneNode->addChild(m_batchNode);
    m_batchNode->getBatchMesh()->load(file, driver, fileSystem, nullptr, &g_customColladaFactory);
    m_batchNode->setup(false, driver);
    file->drop();
}

void CZone::SetBatchVisibility(const std::vector<int>* segments, bool visible)
{
    if (m_batchNode == nullptr || segments == nullptr)
        return;
    vantry::scene::CBatchMesh& mesh = *m_batchNode->getBatchMesh();
    const vantry::u32 count = mesh.getSegmentCount();
    for (int index : *segments) {
        if (index >= 0 && static_cast<vantry::u32>(index) < count)
            mesh.getSegment(static_cast<vantry::u32>(index))->Visible = visible ? 1 : 0;
    }
}

// A spawn point is listed once: the test is the list itself rather than the zone the point
// names, which its loader may set before or after adding it.
void CZone::AddSpawnPoint(CSpawnPointObject* spawnPoint)
{
    if (spawnPoint == nullptr || std::find(m_spawnPoints.begin(), m_spawnPoints.end(), spawnPoint) != m_spawnPoints.end())
        return;
    m_spawnPoints.push_back(spawnPoint);
}

CSpawnPointObject* CZone::FindFirstSpawnPointEnabled() const
{
    for (CSpawnPointObject* s : m_spawnPoints) {
        // The level's start point, whether the level file marked it or it claimed the start
        // as it initialised, is never a checkpoint.
        if (s->IsEnabled() && !s->IsStartPoint() && !s->IsLevelStartPoint())
            return s;
    }
    return nullptr;
}

CSpawnPointObject* CZone::FindSpawnPoint(int instanceId) const
{
    for (CSpawnPointObject* s : m_spawnPoints) {
        if (s->GetID() == instanceId)
            return s;
    }
    return nullptr;
}

// --- Visibility ---

unsigned int CZone::m_stamp = 1;

void CZone::SetVisibleSafe(const vantry::scene::SViewFrustum& frustum, const CZonePortal* from)
{
    if (++m_stamp == 0)
        m_stamp = 1;
    SetVisible(frustum, from);
}

void CZone::SetVisible(const vantry::scene::SViewFrustum& frustum, const CZonePortal* from)
{
    vantry::scene::SViewFrustum own = frustum;
    if (from == nullptr) {
        // The camera's zone shows its linked zones with the camera's own frustum, once per
        // pass even when meta zones name each other.
        if (m_linkStamp != m_stamp) {
            m_linkStamp = m_stamp;
            for (CZone* linked : m_linkedZones) {
                if (linked->m_linkStamp != m_stamp)
                    linked->SetVisible(frustum, nullptr);
            }
        }
    } else {
        from->IntersectsFrustum(own);  // narrowing is best effort: its result is not needed
    }
    m_frusta.push_back(own);
    for (CZonePortal* portal : m_portals) {
        if (portal == from || portal->m_pathStamp == m_stamp)
            continue;
        if (from != nullptr && !portal->NotOccluded(from))
            continue;
        if (!portal->IntersectsWithFrustum(own))
            continue;
        CZone* next = portal->m_zoneA == this ? portal->m_zoneB : portal->m_zoneA;
        if (next == nullptr)
            continue;
        portal->m_pathStamp = m_stamp;
        next->SetVisible(own, portal);
        portal->m_pathStamp = 0;
    }
    ForceVisible();
}

void CZone::SetInvisible()
{
    if (!m_visible)
        return;
    m_visible = false;
    --m_activeCount;
    if (m_sceneNode != nullptr)
        m_sceneNode->setVisible(false);
    std::vector<vantry::scene::SViewFrustum>().swap(m_frusta);
    for (CZonePortal* portal : m_portals) {
        if (CZone* other = portal->GetOtherZone(this))
            other->SetInvisible();
    }
    for (CZone* linked : m_linkedZones)
        linked->SetInvisible();
}

void CZone::ForceVisible()
{
    if (m_visible)
        return;
    ++m_activeCount;
    if (m_sceneNode != nullptr)
        m_sceneNode->setVisible(true);
    m_visible = true;
}

void CZone::Init2()
{
    // The mounted guns register again as their objects initialise below.
    m_machineGuns.clear();
    if (CZonesManager* zones = CZonesManager::Singleton) {
        for (int id : m_linkedZoneIds) {
            if (CZone* zone = zones->FindZone(id))
                zone->m_linkedZones.push_back(this);
        }
    }
    for (CSpawnPointObject* spawn : m_spawnPoints)
        spawn->Init(this);
    const float big = FLT_MAX;
    m_box = vantry::core::aabbox3df(big, big, big, -big, -big, -big);
    m_coverObjects.clear();
    m_coverPointsUsed = 0;
    const std::vector<CGameObject*> objects = m_objects;
    for (CGameObject* object : objects) {
        object->Init(this);
        AddCoverPoints(object);
        if (vantry::scene::ISceneNode* node = object->GetSceneNode()) {
            node->updateAbsolutePosition(true);
            const vantry::core::aabbox3df box = node->getTransformedBoundingBox();
            m_box.addInternalPoint(box.MaxEdge);
            m_box.addInternalPoint(box.MinEdge);
        }
    }
    // What the objects' Init moved in or out (spawn points joining, objects re-homed).
    UpdateAddRemoveLists();
}

void CZone::Update(int dt)
{
    UpdateAddRemoveLists();
    if (m_activeCount == 0) {
        if (m_prevActiveCount != 0) {
            OnBecomeInactive();
            m_prevActiveCount = m_activeCount;
        }
        return;
    }
    if (m_prevActiveCount == 0) {
        OnBecomeActive();
        m_prevActiveCount = m_activeCount;
    }
    UpdateEvents(dt);
    // The count is taken once: a pick-up appended during the walk waits for the next frame.
    SObjectWalk walk;
    m_walks.push_back(&walk);
    for (walk.index = m_objects.size(); walk.index-- > 0;) {
        if (walk.index < m_objects.size())
            m_objects[walk.index]->Update(dt);
    }
    m_walks.pop_back();
}

void CZone::Reset()
{
    // The zone drops its own share (being seen) and its objects drop theirs as they reset
    // below; an object reset later (the player) or not at all still holds the zone and
    // releases it itself, so the count is never set to 0 from here. With the recorded count
    // cleared the zone tells no deactivation, and a hold that remains wakes the zone again at
    // its next Update.
    if (m_visible)
        --m_activeCount;
    m_prevActiveCount = 0;
    m_visible = false;
    if (m_sceneNode != nullptr)
        m_sceneNode->setVisible(false);
    std::vector<vantry::scene::SViewFrustum>().swap(m_frusta);
    std::vector<CZonePortal*>().swap(m_portals);
    // Every object starts over: its components reset and it goes back to its home zone (the
    // queues carry the move; a copy of the list is walked since a reset may queue changes).
    const std::vector<CGameObject*> objects = m_objects;
    for (CGameObject* object : objects)
        object->ResetObject();
    for (CCoverPoint* cover : m_coverObjects)
        cover->m_reserver = nullptr;
    for (std::vector<TWayPoint>* points : {&m_jumpPoints, &m_coverPoints, &m_attackPoints})
        for (TWayPoint& p : *points)
            p.taken = false;
    UpdateAddRemoveLists();
}

void CZone::ReInit()
{
    UpdateAddRemoveLists();
    for (CSpawnPointObject* spawn : m_spawnPoints)
        spawn->ReInit(this);
    // A copy: a component's re-initialisation may move its object between zones.
    const std::vector<CGameObject*> objects = m_objects;
    for (CGameObject* object : objects)
        object->ReInit(this);
}

// The zone builds and keeps the cover points of its objects here, from the covers each object
// resolved to world space when it was made (a position and a world heading, see
// CGameObject::InitComponentCover), rather than the object owning points it placed itself
// (CCoverPoint::InitFrom). The place is the same: scale, turn and move. The direction is the
// horizontal unit vector of the world heading, where InitFrom keeps the turned vector itself:
// the two agree for every object turned about the vertical axis only; for a tilted object the
// turned vector leans and is shorter across the floor, and every use of a cover's direction is
// a test across the floor (the vault cone, the side of a tall cover, where the soldier faces),
// which a shortened vector would narrow. The store is the zone's so that a level restart lays
// the points anew in the same places in memory, where a soldier's remembered cover still points.
void CZone::AddCoverPoints(CGameObject* object)
{
    if (object == nullptr)
        return;
    for (const CGameObject::SCover& cover : object->m_covers) {
        if (m_coverPointsUsed == m_coverPointStore.size())
            m_coverPointStore.push_back(std::make_unique<CCoverPoint>(object));
        CCoverPoint& point = *m_coverPointStore[m_coverPointsUsed++];
        point = CCoverPoint(object);
        point.m_position = cover.position;
        // The cover faces along its heading (degrees about the vertical axis; 0 faces +y).
        const float a = cover.heading * vantry::core::DEGTORAD;
        point.m_direction.set(-std::sin(a), std::cos(a), 0.0f);
        point.m_enabled = cover.enabled;
        // A low cover hides a crouched body: the soldier taking it gets down behind it.
        point.m_flags = (cover.low ? CCoverPoint::FLAG_LOW : 0) | (cover.vault ? CCoverPoint::FLAG_VAULT : 0);
        if (point.Init(this))
            m_coverObjects.push_back(&point);
    }
}

void CZone::AdoptSceneNode(CZoneSceneNode* node)
{
    if (node != nullptr)
        node->grab();
    if (m_ownNode != nullptr) {
        m_ownNode->ForgetZone();
        m_ownNode->drop();
    }
    m_ownNode = node;
    m_sceneNode = node;
}
