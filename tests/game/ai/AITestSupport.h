// Small pieces the AI tests share: a component that records the object events it hears, an
// enemy object placed at a point with a team and a body radius, and a strip of navigation mesh.
#pragma once

#include "game/app/CMemoryStream.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/IComponent.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <memory>
#include <utility>
#include <vector>

// Answers type id `type` and keeps every (event, data) it receives.
class CEventRecorder : public IComponent
{
public:
    CEventRecorder(int type, CGameObject* owner) : IComponent(type, owner) {}
    void OnEvent(int id, const void* data) override { events.emplace_back(id, data); }
    int Count(int id) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.first == id ? 1 : 0;
        return n;
    }
    std::vector<std::pair<int, const void*>> events;
};

inline std::unique_ptr<CGameObject> MakeActor(int id, float x, float y, float z, int team = 2, float radius = 0.0f)
{
    std::unique_ptr<CGameObject> o(new CGameObject(id));
    o->SetPosition(vantry::core::vector3df(x, y, z));
    o->m_team = team;
    o->m_bodyRadius = radius;
    return o;
}

// The navigation mesh of a strip x 0..2000, y 0..100 at z 0 (eight cells), read from the bytes
// our writer makes; null if it does not read.
inline std::unique_ptr<CNavMesh> StripNavMesh()
{
    navfile::SNavMesh strip = navfile::SampleStrip(0.0f, 2000.0f, 8);
    navfile::BuildNavMesh(strip);
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(strip);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    if (!mesh->Create(&stream))
        mesh.reset();
    return mesh;
}

// Zone 1 over that strip.
inline std::unique_ptr<CZone> StripZone()
{
    std::unique_ptr<CNavMesh> mesh = StripNavMesh();
    EXPECT_TRUE(mesh != nullptr);
    std::unique_ptr<CZone> zone(new CZone(1));
    zone->SetNavMesh(std::move(mesh));
    return zone;
}
