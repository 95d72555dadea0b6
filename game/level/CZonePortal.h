// CZonePortal: the opening through which two zones touch. This holds its id and its enabled
// flag (scripts open and close portals; sight, zone changes and paths pass only open ones);
// the geometry and visibility come with the zones' own work. Owned by the zones manager.
#pragma once

class CZonePortal
{
public:
    explicit CZonePortal(int id = 0) : m_id(id) {}

    int m_id = 0;
    bool m_enabled = true;
};
