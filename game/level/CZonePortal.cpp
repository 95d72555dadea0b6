#include "game/level/CZonePortal.h"

#include "game/app/GameUtils.h"

#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/level/LevelFileRecords.h"
#include "engine/core/CMatrix4.h"

#include <algorithm>
#include "game/objects/CWayPointObject.h"

bool CZonePortal::isOnSameSide(const vantry::core::vector3df& p1, const vantry::core::vector3df& p2,
                               const vantry::core::vector3df& a, const vantry::core::vector3df& b)
{
    const vantry::core::vector3df edge = b - a;
    return edge.crossProduct(p1 - a).dotProduct(edge.crossProduct(p2 - a)) >= 0.0f;
}

bool CZonePortal::PassedByPortal(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const
{
    if (!m_enabled)
        return false;
    const float d0 = m_normal.dotProduct(from) - m_distance;
    const float d1 = m_normal.dotProduct(to) - m_distance;
    return (d0 > 0.0f) != (d1 > 0.0f);
}

bool CZonePortal::PassedTroughPortal(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const
{
    if (!m_enabled)
        return false;
    const float d0 = m_normal.dotProduct(from) - m_distance;
    const float d1 = m_normal.dotProduct(to) - m_distance;
    const float e = m_normal.dotProduct(to - from);
    // A point on the plane counts as lying on its negative side, so a step crosses only when
    // its ends lie on different sides: an object that touches the plane and goes back keeps
    // its zone, and one resting on the plane does not flip zones every frame.
    if ((d0 > 0.0f) == (d1 > 0.0f) || e == 0.0f)
        return false;
    const vantry::core::vector3df p = from + (to - from) * (-d0 / e);
    const vantry::core::vector3df* c = m_corners;
    return isOnSameSide(p, c[2], c[1], c[0]) && isOnSameSide(p, c[3], c[2], c[1]) &&
           isOnSameSide(p, c[0], c[3], c[2]) && isOnSameSide(p, c[1], c[0], c[3]);
}

namespace {

const float OUTSIDE_EPSILON = 1e-6f;

// The distances of the four corners from the plane.
void CornerDistances(const vantry::core::plane3df& plane, const vantry::core::vector3df* c, float (&d)[4])
{
    for (int k = 0; k < 4; ++k)
        d[k] = plane.Normal.dotProduct(c[k]) + plane.D;
}

bool AllAbove(const float (&d)[4], float v)
{
    return d[0] > v && d[1] > v && d[2] > v && d[3] > v;
}

// Fills `d` with the corners' distances from plane i of the frustum and tells whether the quad
// lies wholly outside it. The near plane cuts away only what lies behind the eye: a doorway
// between the eye and the near plane, or one the eye stands in, still opens onto the room
// beyond it, which lies past the near plane and is drawn. So a quad counts as outside the near
// plane only when it also lies wholly behind the plane through the eye parallel to it;
// otherwise the room ahead would drop out of sight (and, unseen, stop being solid) while the
// player steps through its doorway.
bool WhollyOutside(const vantry::scene::SViewFrustum& frustum, int i, const vantry::core::vector3df* c,
                   float (&d)[4])
{
    const vantry::core::plane3df& plane = frustum.Planes[i];
    CornerDistances(plane, c, d);
    if (!AllAbove(d, OUTSIDE_EPSILON))
        return false;
    if (i != vantry::scene::SViewFrustum::VF_NEAR_PLANE)
        return true;
    float behind[4];
    for (int k = 0; k < 4; ++k)
        behind[k] = plane.Normal.dotProduct(c[k] - frustum.CameraPosition);
    return AllAbove(behind, OUTSIDE_EPSILON);
}

} // namespace

bool CZonePortal::IntersectsWithFrustum(const vantry::scene::SViewFrustum& frustum) const
{
    if (!m_enabled)
        return false;
    for (int i = vantry::scene::SViewFrustum::VF_PLANE_COUNT - 1; i >= 0; --i) {
        float d[4];
        if (WhollyOutside(frustum, i, m_corners, d))
            return false;
    }
    return true;
}

bool CZonePortal::IntersectsFrustum(vantry::scene::SViewFrustum& frustum) const
{
    using vantry::core::vector3df;
    if (!m_enabled)
        return false;
    const vector3df far = frustum.Planes[vantry::scene::SViewFrustum::VF_FAR_PLANE].Normal;
    const vector3df cam = frustum.CameraPosition;
    const vector3df* c = m_corners;
    for (int i = vantry::scene::SViewFrustum::VF_PLANE_COUNT - 1; i >= 0; --i) {
        vantry::core::plane3df& plane = frustum.Planes[i];
        float d[4];
        if (WhollyOutside(frustum, i, c, d))
            return false;
        if (i < 2 || !(d[0] < 0.0f && d[1] < 0.0f && d[2] < 0.0f && d[3] < 0.0f))
            continue;
        // The quad lies wholly inside this side plane: the plane through the camera and the
        // quad's edge on that side replaces it.
        const vector3df a = plane.Normal.crossProduct(far).normalize();
        const vector3df b = vector3df(far).crossProduct(a).normalize();
        float p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = b.dotProduct(c[k]);
        int edge = -1;
        if (std::max(p[0], p[1]) < std::min(p[2], p[3]))
            edge = 2;
        else if (std::max(p[1], p[2]) < std::min(p[3], p[0]))
            edge = 3;
        else if (std::max(p[2], p[3]) < std::min(p[0], p[1]))
            edge = 0;
        else if (std::max(p[3], p[0]) < std::min(p[1], p[2]))
            edge = 1;
        if (edge < 0)
            return false;
        const vector3df& ca = c[edge];
        const vector3df& cb = c[(edge + 1) % 4];
        vector3df n = (cb - cam).crossProduct(ca - cam).normalize();
        if (n.dotProduct(plane.Normal) < 0.0f)
            n = -n;
        plane = vantry::core::plane3df(n, -n.dotProduct(cam));
    }
    frustum.BoundingBox.reset(cam);
    frustum.BoundingBox.addInternalPoint(frustum.getFarLeftUp());
    frustum.BoundingBox.addInternalPoint(frustum.getFarRightUp());
    frustum.BoundingBox.addInternalPoint(frustum.getFarLeftDown());
    frustum.BoundingBox.addInternalPoint(frustum.getFarRightDown());
    return true;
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

void CZonePortal::Draw(vantry::video::IVideoDriver* driver) const
{
    const vantry::core::vector3df* c = m_corners;
    const vantry::core::triangle3df quad[2] = {{c[0], c[1], c[2]}, {c[0], c[2], c[3]}};
    DebugRenderSolidTriangles(driver, quad, 2, vantry::video::SColor(0, 255, 0, 255));
}
