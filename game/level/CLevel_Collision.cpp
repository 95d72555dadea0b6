// The level's collision world: its queries for the rest of the game and the loading steps
// that give zones their collision zones and navigation meshes.
#include "game/app/CMemoryStream.h"
#include "game/collision/CCollisionManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"

bool CLevel::s_bDebugNavMesh = false;
bool CLevel::s_bDebugEntities = false;
int CLevel::s_iDebugInfoCollTris = 0;

bool CLevel::RayCollision(const vantry::core::vector3df& start, const vantry::core::vector3df& ray,
                          vantry::core::vector3df& hit, vantry::core::triangle3df& triangle, int* hitObjectId)
{
    return m_collisionManager->CollideRayWithWorld(start, start + ray, hit, triangle, hitObjectId) != 0;
}

bool CLevel::SegmentCollision(const vantry::core::vector3df& a, const vantry::core::vector3df& b)
{
    vantry::core::vector3df hit;
    vantry::core::triangle3df triangle;
    return m_collisionManager->CollideRayWithWorld(a, b, hit, triangle, nullptr) != 0;
}

void CLevel::AddZoneCollision(CZone* zone)
{
    if (zone)
        zone->m_collisionZoneIndex = m_collisionManager->AddCollisionZone(zone);
}

bool CLevel::LoadNavMeshRecord(CMemoryStream* stream, CZone* zone)
{
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    if (!mesh->Create(stream))
        return false; // Create logged why
    if (zone)
        zone->SetNavMesh(std::move(mesh));
    return true;
}
