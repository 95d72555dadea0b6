/*
 * Keeps the derived geometry of a vehicle body in step with its position, rotation and extents.
 * Callers change those fields and set dirty bits; ComputeCollisionBody then rebuilds the axes
 * first and from them the box, contact points and floor probes. The closest-point query reads the
 * stored points, so it is only as fresh as the last rebuild.
 */
#include "game/player/CCollidable.h"

#include <algorithm>
#include <cmath>

using vantry::core::vector3df;

CCollidable::CCollidable()
    : m_box(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f), m_forward(0.0f, 0.0f, -1.0f), m_side(1.0f, 0.0f, 0.0f),
      m_up(0.0f, 1.0f, 0.0f)
{
    for (vector3df& v : m_floorVector)
        v.set(1.0f, 1.0f, 1.0f);
}

// Works from a copy of the flags. The axes must come first, because the box and both sets of
// points are built from them.
void CCollidable::ComputeCollisionBody()
{
    const std::uint32_t f = m_flags;
    if (f & DIRTY_ROTATED)
        ComputeAxes();
    if (f & (DIRTY_BOX | DIRTY_MOVED | DIRTY_ROTATED))
        ComputeBox();
    if (f & (DIRTY_CONTACTS | DIRTY_MOVED | DIRTY_ROTATED)) {
        ComputeContactPoints();
        // Overwrites the previous corners with the new ones, so the body shows no horizontal
        // corner movement for this step, for instance on its first computation.
        if (f & DIRTY_SNAP_PREVIOUS) {
            for (int i = 0; i < 4; ++i) {
                m_prevContactPoints[i].X = m_contactPoints[i].X;
                m_prevContactPoints[i].Z = m_contactPoints[i].Z;
            }
        }
    }
    if (f & DIRTY_BOX) {
        // Takes the longer end and the wider side: 220, 90 and a height of 140 give about 276. It
        // depends on extents alone, so moving or turning leaves it valid.
        const float a = std::max(m_front, m_back);
        const float b = std::max(m_sidePos, m_sideNeg);
        m_radius = std::sqrt(a * a + b * b + m_height * m_height);
    }
    m_flags = 0;
}

// The images of the unit axes under the engine's rotation from Euler angles (radians).
void CCollidable::ComputeAxes()
{
    const float cx = std::cos(m_rotation.X), sx = std::sin(m_rotation.X);
    const float cy = std::cos(m_rotation.Y), sy = std::sin(m_rotation.Y);
    const float cz = std::cos(m_rotation.Z), sz = std::sin(m_rotation.Z);
    m_side.set(cy * cz, cy * sz, -sy);
    m_up.set(sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy);
    m_forward.set(cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy);
}

// Encloses the eight corners of the turned body. The position lies at the bottom: the height runs
// from 0 upwards along the up axis.
void CCollidable::ComputeBox()
{
    m_box.reset(m_position);
    const float along[2] = {m_front, -m_back};
    const float across[2] = {m_sidePos, -m_sideNeg};
    const float up[2] = {0.0f, m_height};
    for (float a : along) {
        for (float b : across) {
            for (float c : up)
                m_box.addInternalPoint(m_position + m_forward * a + m_side * b + m_up * c);
        }
    }
}

void CCollidable::ComputeContactPoints()
{
    const vector3df& p = m_position;
    // The old corners must be saved before they are overwritten below. They take the present
    // height, so old and new corners differ only horizontally.
    for (int i = 0; i < 4; ++i) {
        m_prevContactPoints[i].X = m_contactPoints[i].X;
        m_prevContactPoints[i].Z = m_contactPoints[i].Z;
        m_prevContactPoints[i].Y = p.Y;
    }
    // Footprint corners in the horizontal plane: only x and z of the axes count.
    const float along[4] = {m_front, m_front, -m_back, -m_back};
    const float across[4] = {m_sidePos, -m_sideNeg, m_sidePos, -m_sideNeg};
    for (int i = 0; i < 4; ++i) {
        m_contactPoints[i].set(p.X + along[i] * m_forward.X + across[i] * m_side.X, p.Y,
                               p.Z + along[i] * m_forward.Z + across[i] * m_side.Z);
    }
    // Unlike the corners, the probes use the full axes and therefore follow the car's pitch and
    // roll in height.
    const float probeAlong[4] = {m_probeFront, m_probeFront, -m_probeBack, -m_probeBack};
    const float probeAcross[4] = {m_probeSidePos, -m_probeSideNeg, m_probeSidePos, -m_probeSideNeg};
    for (int i = 0; i < 4; ++i)
        m_floorPoints[i] = p + m_forward * probeAlong[i] + m_side * probeAcross[i];
}

int CCollidable::GetClosestContactPoint(const vector3df& p) const
{
    int best = 0;
    float bestDistance = m_contactPoints[0].getDistanceFromSQ(p);
    for (int i = 1; i < 4; ++i) {
        const float d = m_contactPoints[i].getDistanceFromSQ(p);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
