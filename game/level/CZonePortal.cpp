#include "game/level/CZonePortal.h"

#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/level/LevelFileRecords.h"
#include "engine/core/CMatrix4.h"
#include "game/objects/CWayPointObject.h"

bool CZonePortal::IsCrossedBy(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const
{
    const float a = m_normal.dotProduct(from) - m_distance;
    const float b = m_normal.dotProduct(to) - m_distance;
    // A point on the plane counts as lying on its negative side, so a step crosses only when
    // its ends lie on different sides: an object that touches the plane and goes back keeps
    // its zone, and one resting on the plane does not flip zones every frame.
    if ((a > 0.0f) == (b > 0.0f))
        return false;
    const float t = a / (a - b);
    const vantry::core::vector3df hit = from + (to - from) * t;
    return m_box.isPointInside(hit);
}

void CZonePortal::InitCrossing(const CZonesManager& zones)
{
    m_centre = (m_corners[0] + m_corners[1] + m_corners[2] + m_corners[3]) / 4.0f;
    const CWayPointObject* first = zones.FindWayPoint(m_wayPointIds[0]);
    const CWayPointObject* second = zones.FindWayPoint(m_wayPointIds[1]);
    if (first && second) {
        m_crossStart.set(first->m_position[0], first->m_position[1], first->m_position[2]);
        m_crossEnd.set(second->m_position[0], second->m_position[1], second->m_position[2]);
    } else {
        m_crossStart = m_corners[2];
        m_crossEnd = m_corners[3];
    }
}

CZonePortal::CZonePortal(int id) : m_id(id) {}

CZonePortal::~CZonePortal() = default;

bool CZonePortal::Create(CMemoryStream* stream)
{
    std::unique_ptr<CTemplatePortal> record(new CTemplatePortal());
    if (!ReadRecordFields(*record, stream))
        return false;
    m_template = std::move(record);
    return true;
}

void CZonePortal::Create(std::unique_ptr<CTemplatePortal> record)
{
    m_template = std::move(record);
}

bool CZonePortal::Init(const CZonesManager& zones)
{
    m_zoneA = m_zoneB = nullptr;
    m_occluders.clear();
    if (!m_template)
        return false;
    const CComponentBase& base = m_template->m_base;
    m_id = base.m_id;
    m_zoneAId = m_template->m_link.m_zoneA;
    m_zoneBId = m_template->m_link.m_zoneB;
    m_enabled = base.m_visible;
    m_secondFlag = m_template->m_link.m_portalFlag;
    m_wayPointIds[0] = m_template->m_link.m_reserved1;
    m_wayPointIds[1] = m_template->m_link.m_reserved2;
    m_zoneA = zones.FindZone(m_zoneAId);
    m_zoneB = zones.FindZone(m_zoneBId);
    if (m_zoneA == nullptr || m_zoneB == nullptr)
        return false;
    m_zoneA->AddPortal(this);
    m_zoneB->AddPortal(this);

    // The quad lies at z = 0 of the record's transform (translate, rotate in degrees, scale).
    const float w = m_template->m_plane.m_planeFloat1 * 0.5f;
    const float h = m_template->m_plane.m_planeFloat2 * 0.5f;
    vantry::core::matrix4 transform;
    transform.setRotationDegrees(vantry::core::vector3df(base.m_rotation[0], base.m_rotation[1], base.m_rotation[2]));
    transform.setTranslation(vantry::core::vector3df(base.m_position[0], base.m_position[1], base.m_position[2]));
    vantry::core::matrix4 scale;
    scale.setScale(vantry::core::vector3df(base.m_scale[0], base.m_scale[1], base.m_scale[2]));
    transform = transform * scale;
    const vantry::core::vector3df local[4] = {{w, h, 0.0f}, {-w, h, 0.0f}, {-w, -h, 0.0f}, {w, -h, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        m_corners[i] = local[i];
        transform.transformVect(m_corners[i]);
    }
    m_centre = (m_corners[0] + m_corners[1] + m_corners[2] + m_corners[3]) * 0.25f;
    vantry::core::vector3df normal = (m_corners[2] - m_corners[0]).crossProduct(m_corners[1] - m_corners[0]);
    if (normal.getLengthSQ() != 0.0f)
        normal.normalize();
    m_normal = normal;
    m_distance = normal.dotProduct(m_corners[0]);
    // The crossing test's box: the quad, slightly thick so that a crossing point computed in
    // single precision on the plane still lies inside.
    m_box.reset(m_corners[0]);
    for (int i = 1; i < 4; ++i)
        m_box.addInternalPoint(m_corners[i]);
    const vantry::core::vector3df pad(0.01f, 0.01f, 0.01f);
    m_box.MinEdge -= pad;
    m_box.MaxEdge += pad;
    InitCrossing(zones);
    return true;
}
