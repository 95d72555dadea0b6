/*
 * Keeps per-zone lists of collision components and answers segment and box queries against their
 * world triangles. Callers first add a zone, then use the index it returns to add and remove
 * components. Both kinds of query walk the active zones, drop components by flags and bounding
 * box, let a passed-in selection fill the shared candidate list with triangle indices, and read
 * those triangles from the component. The segment query then tests each candidate exactly and
 * keeps the nearest, while the box query collects its candidates without a further test. The
 * component pointers are not owned, so a component has to leave the lists before it is destroyed.
 */
#include "game/collision/CCollisionManager.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CTriLooseOctTree.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using vantry::core::aabbox3df;
using vantry::core::line3df;
using vantry::core::triangle3df;
using vantry::core::vector3df;

bool CCollisionManager::s_changeSlidingPlane = false;

void CCollisionZone::RemoveCollisionObject(CCollisionComponent* component)
{
    // Erasing keeps the order of the remaining components, and a second entry of the same
    // component stays listed until it is removed too.
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it != m_components.end())
        m_components.erase(it);
}

bool CCollisionZone::IsActive() const
{
    // A zone whose count is 0 stays out of the ray, box and ellipsoid queries, yet its components
    // still count in GetBoundingBox and can be drawn.
    return m_zone == nullptr || m_zone->m_activeCount > 0;
}

CCollisionManager::CCollisionManager()
{
    m_candidates.reserve(200);
    m_hitTriangles.reserve(10);
    // With a factory already in place m_factory stays null, so destroying this manager leaves that
    // factory alone.
    if (CTriLooseOctTreeNodeFactory::Singleton == nullptr)
        m_factory.reset(new CTriLooseOctTreeNodeFactory());
}

// Defaulted here and not in the header, because the unique_ptr needs the complete factory type to
// delete it and the header only forward-declares that type.
CCollisionManager::~CCollisionManager() = default;

int CCollisionManager::AddCollisionZone(CZone* zone)
{
    // The vector holds pointers, so a CCollisionZone keeps its address when the vector grows. No
    // method erases a zone, which keeps the returned indices valid.
    m_zones.push_back(std::make_unique<CCollisionZone>(zone));
    return static_cast<int>(m_zones.size()) - 1;
}

CCollisionZone* CCollisionManager::GetCollisionZone(int index) const
{
    // The range is checked before the cast, so -1 gives null instead of turning into a huge
    // unsigned index.
    return index >= 0 && index < GetCollisionZoneCount() ? m_zones[static_cast<std::size_t>(index)].get() : nullptr;
}

void CCollisionManager::AddCollisionObject(int zoneIndex, CCollisionComponent* component)
{
    if (CCollisionZone* zone = GetCollisionZone(zoneIndex))
        zone->AddCollisionObject(component);
}

void CCollisionManager::RemoveCollisionObject(int zoneIndex, CCollisionComponent* component)
{
    if (CCollisionZone* zone = GetCollisionZone(zoneIndex))
        zone->RemoveCollisionObject(component);
}

void CCollisionManager::RemoveFromAllZones(CCollisionComponent* component)
{
    for (const std::unique_ptr<CCollisionZone>& zone : m_zones) {
        // The lists hold raw pointers; remove plus erase takes out duplicates as well, so no query
        // can reach the component through a leftover entry.
        std::vector<CCollisionComponent*>& list = zone->m_components;
        list.erase(std::remove(list.begin(), list.end(), component), list.end());
    }
}

// --- Ray query ---

namespace {

bool TakesPartInQueries(const CCollisionComponent* c)
{
    return c->IsCollisionEnabled() && !c->IsCollisionTransparent();
}

// On every axis at least one vertex at or above the box's minimum and one at or below its
// maximum.
bool ReachesBox(const triangle3df& t, const aabbox3df& box)
{
    // This is a quick reject only: a triangle can pass on all three axes and still miss the box,
    // so the exact tests must follow.
    auto axisOk = [](float a, float b, float c, float lo, float hi) {
        return (a >= lo || b >= lo || c >= lo) && (a <= hi || b <= hi || c <= hi);
    };
    return axisOk(t.pointA.X, t.pointB.X, t.pointC.X, box.MinEdge.X, box.MaxEdge.X) &&
           axisOk(t.pointA.Y, t.pointB.Y, t.pointC.Y, box.MinEdge.Y, box.MaxEdge.Y) &&
           axisOk(t.pointA.Z, t.pointB.Z, t.pointC.Z, box.MinEdge.Z, box.MaxEdge.Z);
}

bool SameSide(const vector3df& p, const vector3df& opposite, const vector3df& a, const vector3df& b)
{
    const vector3df ab = b - a;
    // Both cross products use the same edge, so their dot product is positive when p and the
    // opposite vertex lie on one side of it. Zero passes too, so a point exactly on an edge
    // belongs to the triangle.
    return ab.crossProduct(p - a).dotProduct(ab.crossProduct(opposite - a)) >= 0.0f;
}

aabbox3df BoxOf(const vector3df& a, const vector3df& b)
{
    aabbox3df box(a);
    box.addInternalPoint(b);
    return box;
}

} // namespace

template <class Select>
int CCollisionManager::CollideRay(const vector3df& start, const vector3df& end, vector3df& hit, triangle3df& triangle,
                                  int* hitId, Select select)
{
    const vector3df d0 = end - start;
    const float length = d0.getLength();
    vector3df d = d0;
    d.normalize();
    // A hit is taken along the segment from its start to its end, both ends included, with a
    // margin of the rounding of coordinates of this size: a step that ends on a face (or a hair
    // beyond it, as its end was rounded) hits it, where the next step, starting on or behind the
    // face, could not.
    const float scale = std::max({1.0f, std::fabs(start.X), std::fabs(start.Y), std::fabs(start.Z),
                                  std::fabs(end.X), std::fabs(end.Y), std::fabs(end.Z)});
    // With 2000 as the largest coordinate the margin is 0.02, so a face 0.01 beyond the end still
    // counts as hit.
    const float margin = scale * 1e-5f;
    aabbox3df searchBox = BoxOf(start, end);
    float best = FLT_MAX;
    // Without a hit this value stands, while triangle and hitId keep whatever the caller had in
    // them.
    hit = end;
    int result = 0;
    const line3df segment(start, end);
    for (const std::unique_ptr<CCollisionZone>& zone : m_zones) {
        if (!zone->IsActive())
            continue;
        for (CCollisionComponent* component : zone->m_components) {
            if (!TakesPartInQueries(component) || !component->GetBox().intersectsWithLine(segment))
                continue;
            // m_candidates is not cleared here, so the selection has to replace its contents: an
            // index left from the previous component would be looked up in the wrong triangle
            // list.
            select(component, segment, m_candidates);
            for (int index : m_candidates) {
                const triangle3df& t = component->m_worldTriangles[static_cast<std::size_t>(index)];
                if (!ReachesBox(t, searchBox))
                    continue;
                // The sign of the dot product does not depend on the normal's length, so back
                // faces are dropped before the cost of normalizing.
                vector3df n = (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA);
                if (n.dotProduct(d) > 0.0f)
                    continue;
                n.normalize();
                const float nd = n.dotProduct(d);
                // A segment almost parallel to the plane would make the division below blow up.
                // The negated form also rejects a NaN.
                if (!(std::fabs(nd) > 1e-6f))
                    continue;
                // d has unit length, so dist is in world units. From (0, 0, 5) straight down to
                // (0, 0, -5) over a floor at z 0 with its normal up, nd is -1 and dist is -(5 - 0)
                // / -1 = 5.
                const float dist = -(n.dotProduct(start) - n.dotProduct(t.pointA)) / nd;
                const vector3df x = start + d * dist;
                if (!SameSide(x, t.pointA, t.pointB, t.pointC) || !SameSide(x, t.pointB, t.pointA, t.pointC) ||
                    !SameSide(x, t.pointC, t.pointA, t.pointB))
                    continue;
                // Along the segment (never behind its start), and nearer than the best so far.
                if (!(dist >= -margin && dist <= length + margin))
                    continue;
                const float fromStart = (x - start).getLengthSQ();
                // At equal distance the triangle found first stays, so the order of zones and
                // components decides ties.
                if (!(fromStart < best))
                    continue;
                if (hitId)
                    *hitId = component->GetOwner() ? component->GetOwner()->GetID() : -1;
                hit = x;
                triangle = t;
                best = fromStart;
                // Shrinking the box to the best hit lets ReachesBox discard farther triangles
                // early; a nearer hit still lies inside it.
                searchBox = BoxOf(start, x);
                result = 1;
            }
        }
    }
    return result;
}

int CCollisionManager::CollideRayWithWorld(const vector3df& start, const vector3df& end, vector3df& hit,
                                           triangle3df& triangle, int* hitId)
{
    return CollideRay(start, end, hit, triangle, hitId,
                      [](CCollisionComponent* c, const line3df& s, std::vector<int>& out) { c->SelectColTris(s, out); });
}

int CCollisionManager::CollideRayWithWorld(const vector3df& start, const vector3df& end, vector3df& hit,
                                           triangle3df& triangle, int tag, bool exclude)
{
    return CollideRay(start, end, hit, triangle, nullptr,
                      [tag, exclude](CCollisionComponent* c, const line3df& s, std::vector<int>& out) {
                          c->SelectColTris(s, tag, out, exclude);
                      });
}

// --- Box query ---

template <class Select>
const std::vector<triangle3df>& CCollisionManager::CollideBox(const aabbox3df& box, Select select)
{
    // Swapping with an empty vector also frees the storage, so one large result does not hold its
    // memory. Pointers into the previous result dangle from here on.
    std::vector<triangle3df>().swap(m_boxResult);
    for (const std::unique_ptr<CCollisionZone>& zone : m_zones) {
        if (!zone->IsActive())
            continue;
        for (CCollisionComponent* component : zone->m_components) {
            if (!TakesPartInQueries(component) || !component->GetBox().intersectsWithBox(box))
                continue;
            select(component, m_candidates);
            // There is no check for duplicates: a component listed twice delivers its triangles
            // twice.
            for (int index : m_candidates)
                m_boxResult.push_back(component->m_worldTriangles[static_cast<std::size_t>(index)]);
        }
    }
    return m_boxResult;
}

const std::vector<triangle3df>& CCollisionManager::CollideBoxWithWorld(aabbox3df box, int tag, bool exclude)
{
    // The lambda refers to the by-value parameter, which is fine because CollideBox runs it before
    // this function returns.
    return CollideBox(box, [&box, tag, exclude](CCollisionComponent* c, std::vector<int>& out) {
        c->SelectColTris(box, tag, out, exclude);
    });
}

const std::vector<triangle3df>& CCollisionManager::CollideBoxWithWorld(aabbox3df box)
{
    return CollideBox(box, [&box](CCollisionComponent* c, std::vector<int>& out) { c->SelectColTris(box, out); });
}

bool CCollisionManager::GetLastCollisionNormal(vector3df& normal) const
{
    if (!m_lastNormalValid)
        return false;
    // The value comes from the move itself; triangles touched by the gravity pass do not change
    // it.
    normal = m_lastNormal;
    return true;
}

void CCollisionManager::GetBoundingBox(aabbox3df& box) const
{
    bool first = true;
    for (const std::unique_ptr<CCollisionZone>& zone : m_zones) {
        for (const CCollisionComponent* component : zone->m_components) {
            if (component->m_worldTriangles.empty())
                continue;
            // The first box replaces the caller's contents, since merging into them would stretch
            // the union to whatever the box held before.
            if (first)
                box = component->GetBoundingBox();
            else
                box.addInternalBox(component->GetBoundingBox());
            first = false;
        }
    }
}

void CCollisionManager::DrawTriangles(const std::vector<triangle3df>& triangles)
{
    vantry::video::IVideoDriver* driver = g_sceneManager ? g_sceneManager->getVideoDriver() : nullptr;
    if (driver == nullptr)
        return;
    for (const triangle3df& t : triangles)
        driver->draw3DTriangle(t, vantry::video::SColor(255, 255, 255, 255));
}

void CCollisionManager::Draw(int zoneIndex) const
{
    const CCollisionZone* zone = GetCollisionZone(zoneIndex);
    if (zone == nullptr)
        return;
    for (const CCollisionComponent* component : zone->m_components) {
        if (component->IsEnabled())
            DrawTriangles(component->m_worldTriangles);
    }
}

int CCollisionManager::FrameStep()
{
    const int step = Application::HasInstance() ? Application::GetInstance()->m_frameStep : 1;
    // The lower bound of 1 keeps the gravity probe from getting a zero velocity, which would have
    // no direction to sweep along.
    return std::max(step, 1);
}
