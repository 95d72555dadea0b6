/*
 * Drives a level's zones through their life: zones, portals and zone-less objects are added first,
 * Init then ties them together, and Update, UpdateVisibility and Draw work on the result. The
 * visibility pass follows the camera from zone to zone using m_currentZone, m_cameraPos and
 * m_zoneCheckDelay, which TeleportInZone and Reset also write. Update reads the visible flags of
 * the zones to decide which zone-less doors run. The lookups are linear scans in the order of
 * adding, so the first of two equal ids wins.
 */
#include "game/level/CZonesManager.h"

#include <cstdio>

#include "engine/core/os.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/AppGlobals.h"
#include "game/render/CVeskSceneManager.h"

#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"

CZonesManager* CZonesManager::Singleton = nullptr;

CZonesManager::CZonesManager()
{
    // The manager built last becomes the global one, even while an older one still exists.
    Singleton = this;
}

CZonesManager::~CZonesManager()
{
    // Moves still queued take effect, so the objects' collision leaves the zones that go.
    UpdateAddRemoveLists();
    // The game scene manager may still name a zone's frusta: they go with the zones.
    if (CVeskSceneManager* manager = dynamic_cast<CVeskSceneManager*>(g_sceneManager))
        manager->clearCurrentFrusta();
    // The test keeps a newer manager registered when an older one is destroyed after it.
    if (Singleton == this)
        Singleton = nullptr;
}

void CZonesManager::UpdateVisibility(const vantry::scene::SViewFrustum& cameraFrustum)
{
    if (m_currentZone != nullptr) {
        // Hiding must come before the zone may change below, because the zones shown last time are
        // reached from the zone the camera stood in then.
        m_currentZone->SetInvisible();
        // The delay counts passes that skip the portal check. From 1 (a teleport) two passes are
        // skipped, 1 to 0 and 0 to -1, and the third checks again; from 0 one pass is skipped.
        if (m_zoneCheckDelay >= 0) {
            --m_zoneCheckDelay;
        } else if (CZone* next = m_currentZone->CheckChangedZone(m_cameraPos, cameraFrustum.CameraPosition)) {
            m_currentZone = next;
        }
    } else {
        // A position inside no zone's box leaves this null, so nothing is shown and the next pass
        // searches again.
        m_currentZone = GetZoneFromPos(cameraFrustum.CameraPosition);
    }
    // Stored even in passes that skip the check, so the next check tests only the camera's move
    // since the previous pass and not an old jump across the level.
    m_cameraPos = cameraFrustum.CameraPosition;
    if (m_currentZone != nullptr)
        m_currentZone->SetVisibleSafe(cameraFrustum, nullptr);
}

void CZonesManager::TeleportInZone(CZone* zone)
{
    // All zones are hidden, not just the current one, since the next pass starts hiding from the
    // new zone and would not reach those seen from the old one.
    for (const std::unique_ptr<CZone>& z : m_zones)
        z->SetInvisible();
    m_currentZone = zone;
    if (zone == nullptr) {
        // With no zone there is nothing to trust: once a pass has found one by position, the pass
        // after it already checks the portals.
        m_zoneCheckDelay = -1;
        return;
    }
    m_zoneCheckDelay = 1;
    zone->ForceVisible();
}

CZone* CZonesManager::GetZoneFromPos(const vantry::core::vector3df& position) const
{
    // Where boxes overlap, the zone added first is taken.
    for (const std::unique_ptr<CZone>& zone : m_zones) {
        if (zone->m_box.isPointInside(position))
            return zone.get();
    }
    return nullptr;
}

void CZonesManager::Init()
{
    // A roll begun in the last level (or life) must not hold back the first roll of this one.
    CNPCComponent::ResetGlobalRollTimers();
    // Portals are bound before any zone initialises, and Init1 has run on every zone before the
    // first Init2, so the second phase can rely on the first being complete everywhere.
    InitPortals();
    for (const std::unique_ptr<CZone>& zone : m_zones)
        zone->Init1();
    for (const std::unique_ptr<CZone>& zone : m_zones)
        zone->Init2();
    // An object that a later zone's initialisation moved into an earlier zone is listed now.
    UpdateAddRemoveLists();
    // Walked by index because an Init that adds a global object may reallocate the vector; an
    // object added that way is initialised by this same loop. The null argument stands for the
    // zone these objects lack.
    for (std::size_t i = 0; i < m_globalObjects.size(); ++i)
        m_globalObjects[i]->Init(nullptr);
}

void CZonesManager::Draw(vantry::video::IVideoDriver* driver) const
{
    for (const std::unique_ptr<CZone>& zone : m_zones)
        zone->Draw();
    for (const std::unique_ptr<CZonePortal>& portal : m_portals)
        portal->Draw(driver);
    for (const std::unique_ptr<CGameObject>& object : m_globalObjects)
        object->Draw();
}

void CZonesManager::Reset()
{
    // At -1 the portal check resumes right after the zone has been found by position, without a
    // skipped pass.
    m_zoneCheckDelay = -1;
    m_currentZone = nullptr;
}

void CZonesManager::Update(int dt)
{
    // Zones go first, then the owned zone-less objects. Objects in m_foreignGlobalObjects are not
    // updated here, as they live elsewhere.
    for (const std::unique_ptr<CZone>& zone : m_zones)
        zone->Update(dt);
    // The list may grow while objects update: its length is read at every step.
    for (std::size_t i = 0; i < m_globalObjects.size(); ++i) {
        // The raw pointer stays good if the list grows during the update: the vector moves its
        // unique_ptrs, not the objects they own.
        CGameObject* object = m_globalObjects[i].get();
        // A door that belongs to no zone runs only while one of the two rooms it joins is seen.
        if (const auto* door = static_cast<const CDoorAIComponent*>(object->GetComponent(CDoorAIComponent::TYPE)))
            object->Enable(IsDoorSeen(*door));
        object->Update(dt);
    }
}

bool CZonesManager::IsDoorSeen(const CDoorAIComponent& door) const
{
    // A door without a link counts as unseen, so Update disables it.
    const CComponentZonesLink* link = door.GetZonesLink();
    if (link == nullptr)
        return false;
    // An id that matches no zone is passed over. For a link of zones 3 and 7 with only 7 visible,
    // the first turn finds nothing and the second returns true.
    for (int id : {link->m_zoneA, link->m_zoneB}) {
        const CZone* zone = FindZone(id);
        if (zone != nullptr && zone->m_visible)
            return true;
    }
    return false;
}

void CZonesManager::UpdateAddRemoveLists()
{
    for (const std::unique_ptr<CZone>& zone : m_zones)
        zone->UpdateAddRemoveLists();
}

CZone* CZonesManager::AddZone(std::unique_ptr<CZone> zone)
{
    m_zones.push_back(std::move(zone));
    // The parameter is empty after the move, so the pointer is read back from the list. It stays
    // valid while the list grows, because the zone itself does not move.
    return m_zones.back().get();
}

CZonePortal* CZonesManager::AddPortal(std::unique_ptr<CZonePortal> portal)
{
    m_portals.push_back(std::move(portal));
    return m_portals.back().get();
}

CGameObject* CZonesManager::AddGlobalObject(std::unique_ptr<CGameObject> object)
{
    m_globalObjects.push_back(std::move(object));
    return m_globalObjects.back().get();
}

CZone* CZonesManager::FindZone(int id) const
{
    for (const std::unique_ptr<CZone>& z : m_zones) {
        if (z->m_id == id)
            return z.get();
    }
    return nullptr;
}

CZonePortal* CZonesManager::FindPortal(int id) const
{
    for (const std::unique_ptr<CZonePortal>& p : m_portals) {
        if (p->m_id == id)
            return p.get();
    }
    return nullptr;
}

CGameObject* CZonesManager::FindGlobalObject(int instanceId) const
{
    // Owned objects are searched before handed-over ones, so an owned object hides a foreign one
    // with the same id.
    for (const std::unique_ptr<CGameObject>& o : m_globalObjects) {
        if (o->GetID() == instanceId)
            return o.get();
    }
    for (CGameObject* o : m_foreignGlobalObjects) {
        if (o->GetID() == instanceId)
            return o;
    }
    return nullptr;
}

CGameObject* CZonesManager::FindObject(int instanceId) const
{
    for (const std::unique_ptr<CZone>& z : m_zones) {
        if (CGameObject* o = z->FindObject(instanceId))
            return o;
    }
    return nullptr;
}

void CZonesManager::GetObjectsOfType(int templateId, std::vector<CGameObject*>& out) const
{
    out.clear();
    // A zone's object list can hold null entries, hence the test before the template id is read.
    for (const std::unique_ptr<CZone>& z : m_zones)
        for (CGameObject* o : z->m_objects)
            if (o != nullptr && o->GetTemplateID() == templateId)
                out.push_back(o);
}

void CZonesManager::AddWayPoint(CWayPointObject* waypoint)
{
    // The raw pointer becomes owned here: the caller must not delete it, and adding it twice would
    // give it two owners.
    m_wayPoints.emplace_back(waypoint);
}

CWayPointObject* CZonesManager::FindWayPoint(int id) const
{
    // A waypoint inside a zone takes precedence over a zone-less one with the same id.
    for (const std::unique_ptr<CZone>& z : m_zones) {
        if (CWayPointObject* w = z->GetWayPoint(id))
            return w;
    }
    for (const std::unique_ptr<CWayPointObject>& w : m_wayPoints) {
        if (w->m_id == id)
            return w.get();
    }
    return nullptr;
}

void CZonesManager::UpdateNavMeshVisibility()
{
    for (const std::unique_ptr<CZone>& zone : m_zones)
        zone->UpdateNavMeshVisibility();
}

void CZonesManager::InitPortals()
{
    for (std::size_t i = 0; i < m_portals.size();) {
        // A portal without a template is kept and its Init is not called; with one, a false result
        // from Init means it gets dropped.
        if (m_portals[i]->GetTemplate() == nullptr || m_portals[i]->Init(*this)) {
            ++i;
            continue;
        }
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Portal %d joins a zone the level does not have; dropped",
                                  m_portals[i]->m_id);
        // The index stays put because the next portal slides into the freed place: dropping entry
        // 1 of three makes the old entry 2 the next one tested. The warning comes earlier since
        // erasing deletes the portal.
        m_portals.erase(m_portals.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Pairs are resolved after the drops, so a pair naming a dropped portal finds null and is
    // skipped. Both directions are entered, and since they go into sets, running Init again after
    // a respawn adds no duplicates.
    for (const std::pair<int, int>& pair : m_occlusions) {
        CZonePortal* a = FindPortal(pair.first);
        CZonePortal* b = FindPortal(pair.second);
        if (a == nullptr || b == nullptr || a == b)
            continue;
        a->m_occluders.insert(b);
        b->m_occluders.insert(a);
    }
}
