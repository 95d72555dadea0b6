// CZonePortal: the opening through which two zones touch. Scripts open and close portals
// (sight and paths pass only open ones). Geometrically a portal is a rectangle in a plane: a
// moving object whose step crosses the plane inside the rectangle passes from one of its zones
// into the other. Owned by the zones manager.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/vector3d.h"

#include "engine/scene/SViewFrustum.h"

#include <memory>
#include <set>

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video
} // namespace vantry

class CMemoryStream;
class CZone;
class CZonesManager;
struct CTemplatePortal;

class CZonePortal
{
public:
    // Every portal is built from a record (a level file's, or one a door makes), so there is no
    // constructor from four bare corners: such a portal would have nothing for Init to read.
    explicit CZonePortal(int id = 0);
    ~CZonePortal();
    CZonePortal(const CZonePortal&) = delete;
    CZonePortal& operator=(const CZonePortal&) = delete;

    // Reads the portal record of a level file (74 bytes) and keeps it; false when the stream
    // ends inside it.
    bool Create(CMemoryStream* stream);
    // Keeps a record built elsewhere (doors); takes ownership.
    void Create(std::unique_ptr<CTemplatePortal> record);
    const CTemplatePortal* GetTemplate() const { return m_template.get(); }
    // Binds the portal to the zones its record names (each zone lists the portal) and computes
    // its corners, plane and box from the record's transform and size. False when the portal
    // has no record or a zone is missing (the zones manager then drops it).
    bool Init(const CZonesManager& zones);
    // Sight never passes from a portal to one of its occluders.
    bool NotOccluded(const CZonePortal* other) const { return m_occluders.count(other) == 0; }
    std::set<const CZonePortal*> m_occluders;

    // The zone on the other side of the portal seen from `from`, or null when the portal does
    // not join `from`.
    CZone* GetOtherZone(const CZone* from) const
    {
        return from == m_zoneA ? m_zoneB : (from == m_zoneB ? m_zoneA : nullptr);
    }
    // True for an open portal when the segment's ends lie on different sides of its plane (a
    // point on the plane counts as the negative side) and it crosses the plane inside the quad
    // (edges included).
    bool PassedTroughPortal(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const;
    bool IsCrossedBy(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const
    {
        return PassedTroughPortal(from, to);
    }
    // The open portal's plane is crossed, anywhere.
    bool PassedByPortal(const vantry::core::vector3df& from, const vantry::core::vector3df& to) const;
    static bool isOnSameSide(const vantry::core::vector3df& p1, const vantry::core::vector3df& p2,
                             const vantry::core::vector3df& a, const vantry::core::vector3df& b);
    // The sight test: false for a closed portal or one wholly outside a plane of the frustum
    // (conservative: a quad straddling planes outside the frustum still passes). For the near
    // plane the quad must also lie wholly behind the eye: a doorway nearer to the eye than the
    // near plane, or one the eye stands in, is seen.
    bool IntersectsWithFrustum(const vantry::scene::SViewFrustum& frustum) const;
    // Narrows the frustum's side planes to the portal's edges (see the source); false for a
    // closed portal or one outside a plane, with the planes replaced so far kept.
    bool IntersectsFrustum(vantry::scene::SViewFrustum& frustum) const;
    // Debug drawing: the portal's quad, filled in green, through the driver given (null:
    // nothing).
    void Draw(vantry::video::IVideoDriver* driver) const;
    // Set while the portal lies on the path of the running visibility pass.
    unsigned int m_pathStamp = 0;

    // The crossing segment paths aim through: from the waypoint named first to the one named
    // second, or from the third corner to the fourth when either waypoint is missing. Also
    // sets the centre (the mean of the corners).
    void InitCrossing(const CZonesManager& zones);
    const vantry::core::vector3df& GetCentre() const { return m_centre; }

    std::unique_ptr<CTemplatePortal> m_template;
    int m_id = 0;
    int m_zoneAId = 0;
    int m_zoneBId = 0;
    bool m_enabled = true;
    // The record's flag after its two zone ids; paths cross only portals with both flags set.
    bool m_secondFlag = true;
    vantry::core::vector3df m_corners[4] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f},
                                            {0.0f, 0.0f, 0.0f}};
    vantry::core::vector3df m_centre{0.0f, 0.0f, 0.0f};
    int m_wayPointIds[2] = {-1, -1};
    vantry::core::vector3df m_crossStart{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_crossEnd{0.0f, 0.0f, 0.0f};
    CZone* m_zoneA = nullptr;
    CZone* m_zoneB = nullptr;
    // The plane: points p with m_normal . p == m_distance.
    vantry::core::vector3df m_normal{0.0f, 1.0f, 0.0f};
    float m_distance = 0.0f;
    // The rectangle's bounds (slightly thick across the plane).
    vantry::core::aabbox3df m_box{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};
