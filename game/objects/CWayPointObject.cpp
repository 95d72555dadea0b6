/*
 * Resolves a waypoint's next id into a pointer and resets its stamp and enabled state.
 */
#include "game/objects/CWayPointObject.h"

#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"

void CWayPointObject::Init(CZone* zone)
{
    // Cleared first, so a repeated Init with a negative or unknown id leaves no old link.
    m_next = nullptr;
    if (m_nextId >= 0) {
        if (zone != nullptr)
            m_next = zone->GetWayPoint(m_nextId);
        if (m_next == nullptr && CZonesManager::Singleton != nullptr) {
            for (const std::unique_ptr<CZone>& z : CZonesManager::Singleton->GetZones()) {
                m_next = z->GetWayPoint(m_nextId);
                if (m_next != nullptr)
                    break;
            }
        }
    }
    m_stamp = 0;
    m_enabled = m_startEnabled;
}
