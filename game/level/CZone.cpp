#include "game/level/CZone.h"

#include "game/collision/CCollisionComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZonePortal.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/level/LevelFileRecords.h"

#include <algorithm>

CZone::CZone(int id) : m_id(id) {}

CZone::~CZone() = default;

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
    m_objects.push_back(object);
    AddObjectCollision(object);
}

void CZone::RemoveObject(CGameObject* object)
{
    RemoveObjectCollision(object);
    m_objects.erase(std::remove(m_objects.begin(), m_objects.end(), object), m_objects.end());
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

void CZone::RegisterActive()
{
    ++m_activeCount;
    if (m_activeCount == 1)
        OnBecomeActive();
}

void CZone::UnregisterActive()
{
    --m_activeCount;
    if (m_activeCount == 0)
        OnBecomeInactive();
}

void CZone::OnBecomeActive()
{
    // A copy: an object reacting to its activation may leave the zone.
    const std::vector<CGameObject*> objects = m_objects;
    for (CGameObject* o : objects)
        o->OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
}

void CZone::OnBecomeInactive()
{
    const std::vector<CGameObject*> objects = m_objects;
    for (CGameObject* o : objects)
        o->OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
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
}

CWayPointObject* CZone::GetWayPoint(int id) const
{
    for (const std::unique_ptr<CWayPointObject>& w : m_wayPoints) {
        if (w->m_id == id)
            return w.get();
    }
    return nullptr;
}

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
    for (const std::unique_ptr<CWayPointObject>& w : m_wayPoints)
        w->Init(this);
}

namespace {

void CopyBase(CZone& zone, const CComponentBase& base)
{
    zone.m_id = base.m_id;
    zone.m_position.set(base.m_position[0], base.m_position[1], base.m_position[2]);
    zone.m_rotation.set(base.m_rotation[0], base.m_rotation[1], base.m_rotation[2]);
    zone.m_scale.set(base.m_scale[0], base.m_scale[1], base.m_scale[2]);
    zone.m_visible = base.m_visible;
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

void CZone::AddSpawnPoint(CSpawnPointObject* spawnPoint)
{
    if (spawnPoint == nullptr || std::find(m_spawnPoints.begin(), m_spawnPoints.end(), spawnPoint) != m_spawnPoints.end())
        return;
    m_spawnPoints.push_back(spawnPoint);
}

CSpawnPointObject* CZone::FindSpawnPoint(int instanceId) const
{
    for (CSpawnPointObject* s : m_spawnPoints) {
        if (s->GetID() == instanceId)
            return s;
    }
    return nullptr;
}
