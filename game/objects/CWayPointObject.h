// CWayPointObject: a numbered point of a level's paths (vehicles, bikes, enemies, cameras and
// scripts move along their chains). Not a game object: its record with a link to the next
// waypoint, resolved by Init. The level loader makes one per waypoint record and gives it to
// its zone (or to the zones manager when it lies in no zone). Main thread only.
#pragma once

#include "game/objects/WorldRecords.h"

class CZone;

class CWayPointObject : public CComponentWaypoint
{
public:
    explicit CWayPointObject(CZone* zone) : m_zone(zone) {}

    // Reads the record fields from the level stream; false when the stream ends inside them.
    bool Create(CMemoryStream* stream) { return Load(stream); }
    // Links the next waypoint: first in `zone` (null for a waypoint in no zone), then in the
    // zones of the zones manager in their order; the zone-less waypoints are not searched.
    // Then the waypoint takes its start state.
    virtual void Init(CZone* zone);
    virtual void Update(int /*dt*/) {}

    CWayPointObject* m_next = nullptr;
    CZone* m_zone = nullptr;
    bool m_enabled = true;
    int32_t m_stamp = 0;
};
