/*
 * Turns a cover record into a position and facing, then moves the position onto the zone's
 * navigation mesh. Init snaps whatever position is already set, so the point must be placed first.
 */
#include "game/ai/CCoverPoint.h"

#include "engine/core/vantryMath.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CZone.h"
#include "game/objects/ObjectRecords.h"

#include <cmath>

using vantry::core::vector3df;

void CCoverPoint::InitFrom(const CContainerCoverPoint* record, const vantry::core::CMatrix4<float>& transform,
                           const vantry::core::CMatrix4<float>& rotation)
{
    if (record == nullptr)
        return;
    const float* m = transform.pointer();
    const float x = record->m_position[0];
    const float y = record->m_position[1];
    const float z = record->m_position[2];
    m_position.set(x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                   x * m[2] + y * m[6] + z * m[10] + m[14]);
    // Heading 0 faces +Y and 90 faces -X, before the owner's rotation is applied.
    const float a = record->m_heading * vantry::core::DEGTORAD;
    const vector3df d(-std::sin(a), std::cos(a), 0.0f);
    const float* r = rotation.pointer();
    m_direction.set(d.X * r[0] + d.Y * r[4] + d.Z * r[8], d.X * r[1] + d.Y * r[5] + d.Z * r[9],
                    d.X * r[2] + d.Y * r[6] + d.Z * r[10]);
    m_flags = (record->m_flagA ? FLAG_LOW : 0) | (record->m_flagB ? FLAG_VAULT : 0);
}

bool CCoverPoint::Init(CZone* zone)
{
    m_reserver = nullptr;
    const CNavMesh* mesh = zone != nullptr ? zone->GetNavMesh() : nullptr;
    const vector3df onMesh = mesh != nullptr ? mesh->GetClosestPointOnMesh(m_position) : m_position;
    const float dx = onMesh.X - m_position.X;
    const float dy = onMesh.Y - m_position.Y;
    // Height is not compared: offsets of 60 and 50 give 6100, within 6400, whatever the height
    // difference. Without a mesh both offsets are 0, so the point passes unchanged.
    if (dx * dx + dy * dy <= MAX_SNAP_DISTANCE * MAX_SNAP_DISTANCE) {
        m_position = onMesh;
        return true;
    }
    // The position stays unsnapped.
    m_valid = false;
    return false;
}
