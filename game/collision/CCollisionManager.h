// CCollisionManager: the collision world of one level. One CCollisionZone per level zone lists
// the collision components of the objects in that zone; zone 0 (no level zone) takes objects
// that belong to no zone. Queries: the nearest triangle along a segment, the triangles in a
// box (optionally by tag; tag 5 marks the walls of car tracks), and the swept-ellipsoid
// collide-and-slide that moves actors (CCollisionManager_Ellipsoid.cpp).
//
// Only zones that are active (null zone, or an active-object count above 0) take part, and in
// them the components whose IsCollisionEnabled holds; the ray and box queries leave out
// transparent components, the ellipsoid query keeps them. The queries share the manager's
// work lists: never nest them; use a box result before the next box query.
//
// The level creates the manager while it loads (it owns it) and deletes it after its zones.
// The first manager makes the loose-octree node factory and destroys it with itself.
// Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"

#include <memory>
#include <vector>

class CCollisionComponent;
class CTriLooseOctTreeNodeFactory;
class CZone;

class CCollisionZone
{
public:
    explicit CCollisionZone(CZone* zone) : m_zone(zone) {}

    // A component added twice is listed twice.
    void AddCollisionObject(CCollisionComponent* component) { m_components.push_back(component); }
    // Removes the first entry of the component; nothing when it is not listed.
    void RemoveCollisionObject(CCollisionComponent* component);
    bool IsActive() const;

    std::vector<CCollisionComponent*> m_components;
    CZone* m_zone = nullptr;
};

class CCollisionManager
{
public:
    // Debug switch of the ellipsoid query: a contact reached from closer than 0.05 slides
    // along the triangle's own plane instead of the plane toward the contact point.
    static bool s_changeSlidingPlane;

    CCollisionManager();
    ~CCollisionManager();
    CCollisionManager(const CCollisionManager&) = delete;
    CCollisionManager& operator=(const CCollisionManager&) = delete;

    // Appends a collision zone for the level zone (may be null); returns its index.
    int AddCollisionZone(CZone* zone);
    int GetCollisionZoneCount() const { return static_cast<int>(m_zones.size()); }
    CCollisionZone* GetCollisionZone(int index) const;
    // An index that no zone has is ignored.
    void AddCollisionObject(int zoneIndex, CCollisionComponent* component);
    void RemoveCollisionObject(int zoneIndex, CCollisionComponent* component);
    // Every entry of the component in every zone (a component being destroyed).
    void RemoveFromAllZones(CCollisionComponent* component);

    // The nearest hit along start-end (front faces only, the end itself excluded): 1 with the
    // point, the triangle and the hit object's instance id (-1 for a component without an
    // object), 0 without a hit (hit is then the end). hitId may be null.
    int CollideRayWithWorld(const vantry::core::vector3df& start, const vantry::core::vector3df& end,
                            vantry::core::vector3df& hit, vantry::core::triangle3df& triangle, int* hitId);
    // The same, keeping only triangles tagged `tag` (exclude false) or the others (true).
    int CollideRayWithWorld(const vantry::core::vector3df& start, const vantry::core::vector3df& end,
                            vantry::core::vector3df& hit, vantry::core::triangle3df& triangle, int tag, bool exclude);
    // The world triangles of the candidates in the box; valid until the next box query.
    const std::vector<vantry::core::triangle3df>& CollideBoxWithWorld(vantry::core::aabbox3df box, int tag,
                                                                      bool exclude);
    const std::vector<vantry::core::triangle3df>& CollideBoxWithWorld(vantry::core::aabbox3df box);

    // Moves an axis-aligned ellipsoid of `radii` whose lowest point is at `start` toward
    // `end`, sliding along what it meets (at most five sweeps), then with `gravity` lets it
    // drop by the frame's probe onto the ground. outPosition: the new feet position;
    // outGroundNormal (with gravity): the most upward normal landed on, (0, 0, 1) without
    // ground; noGround: the last pass touched nothing. Always true.
    bool CollideEllipsoidWithWorld(const vantry::core::vector3df& start, const vantry::core::vector3df& end,
                                   const vantry::core::vector3df& radii, vantry::core::vector3df& outPosition,
                                   vantry::core::vector3df& outGroundNormal, bool& noGround, bool gravity);
    // The normal the last ellipsoid move stopped on; false (normal untouched) when none.
    bool GetLastCollisionNormal(vantry::core::vector3df& normal) const;

    // Union of the octree cubes of every component with at least one triangle; unchanged
    // when there is none.
    void GetBoundingBox(vantry::core::aabbox3df& box) const;
    // Debug: the triangles of the zone's enabled components in white.
    void Draw(int zoneIndex) const;
    static void DrawTriangles(const std::vector<vantry::core::triangle3df>& triangles);

    // The ellipsoid query's steps (ellipsoid space: coordinates divided by the radii).
    void TransformCollisionTriangles(const vantry::core::vector3df& inverseRadii, const vantry::core::aabbox3df& box);
    void CollideWithWorld(int depth);
    void CollideWithTriangles();

    // The frame time the gravity probe uses, in ms (the application's frame step, at least 1).
    static int FrameStep();

    // The collision packet (ellipsoid space).
    struct SPacket
    {
        vantry::core::vector3df basePoint{0.0f, 0.0f, 0.0f};
        vantry::core::vector3df velocity{0.0f, 0.0f, 0.0f};
        vantry::core::vector3df normalizedVelocity{0.0f, 0.0f, 0.0f};
        vantry::core::vector3df finalPosition{0.0f, 0.0f, 0.0f};
        vantry::core::vector3df intersectionPoint{0.0f, 0.0f, 0.0f};
        vantry::core::triangle3df collidedTriangle;
        float nearestDistance = 0.0f;
        bool foundCollision = false;
        int contactCount = 0;
    };
    const SPacket& GetPacket() const { return m_packet; }
    const std::vector<vantry::core::triangle3df>& GetGatheredTriangles() const { return m_gathered; }
    const std::vector<vantry::core::triangle3df>& GetHitTriangles() const { return m_hitTriangles; }
    // Sweeps made by the last ellipsoid pass (CollideWithWorld calls that tested triangles).
    int GetLastSweepCount() const { return m_sweeps; }

private:
    template <class Select>
    int CollideRay(const vantry::core::vector3df& start, const vantry::core::vector3df& end,
                   vantry::core::vector3df& hit, vantry::core::triangle3df& triangle, int* hitId, Select select);
    template <class Select>
    const std::vector<vantry::core::triangle3df>& CollideBox(const vantry::core::aabbox3df& box, Select select);
    void SupportCorrection(const vantry::core::vector3df& radii, const vantry::core::vector3df& startBase);
    void GravityPass(const vantry::core::vector3df& radii, vantry::core::vector3df& outGroundNormal);

    std::vector<vantry::core::triangle3df> m_boxResult;
    std::vector<vantry::core::triangle3df> m_gathered;
    std::vector<std::unique_ptr<CCollisionZone>> m_zones;
    SPacket m_packet;
    std::vector<int> m_candidates;
    std::vector<vantry::core::triangle3df> m_hitTriangles;
    vantry::core::vector3df m_lastNormal{0.0f, 0.0f, 0.0f};
    bool m_lastNormalValid = false;
    int m_sweeps = 0;
    std::unique_ptr<CTriLooseOctTreeNodeFactory> m_factory; // null when another manager made it
};
