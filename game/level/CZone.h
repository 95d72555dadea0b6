// CZone: one cell of a level with its objects. This holds the zone id, its objects and its
// activity count (objects of zones with a count of at least 1 are "active" for the level's
// lookups); visibility, points and batches come with the zones' own work. The zones manager
// owns the zones; a zone does not own its objects here.
#pragma once

#include "engine/scene/SViewFrustum.h"

#include <vector>

class CGameObject;

class CZone
{
public:
    explicit CZone(int id = 0) : m_id(id) {}

    // The first object of the zone with that instance id, or null.
    CGameObject* FindObject(int instanceId) const;
    void AddObject(CGameObject* object) { m_objects.push_back(object); }
    bool IsActive() const { return m_activeCount >= 1; }

    int m_id = 0;
    std::vector<CGameObject*> m_objects;
    int m_activeCount = 0;
    // The frusta through which the zone is seen this frame, filled by the zones manager's
    // visibility pass; the zone's scene node makes them the scene manager's current frusta.
    std::vector<vantry::scene::SViewFrustum> m_frusta;
};
