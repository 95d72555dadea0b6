/*
 * Keeps an object's collision triangles and answers which of them a box or a line may touch. Load
 * reads them, places them with the owner's transform and grows the box around them; Init ties
 * their tags to scene nodes, and UpdateDinamicCollision then places the moving ones again from
 * those nodes. The queries all pass through Select and return indices into the world triangles and
 * the tags, so these two arrays must keep the same length and order. The owner's death switches
 * the component off.
 */
#include "game/collision/CCollisionComponent.h"

#include "engine/core/CMatrix4.h"
#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/collision/CCollisionManager.h"
#include "game/collision/CTriLooseOctTree.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/SceneRecords.h"
#include "game/weapons/CHealthComponent.h"

#include <cmath>
#include <cstdio>

using vantry::core::aabbox3df;
using vantry::core::line3df;
using vantry::core::matrix4;
using vantry::core::triangle3df;
using vantry::core::vector3df;

namespace {

const aabbox3df kUnitCube(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f);

// The object's placement: rotation angles in degrees about x, then y, then z, and scale.
struct SPlacement
{
    vector3df x, y, z, p;

    vector3df Map(const vector3df& v) const { return x * v.X + y * v.Y + z * v.Z + p; }
};

// Returns where the object's three axes and its origin end up, and Map adds these up for a point.
// The scale acts along the object's own axes, before the rotation. With a turn of 90 degrees about
// z alone, the x axis becomes (0, 1, 0), so the point (2, 0, 0) lands at (0, 2, 0) plus the
// position. Without an owner the placement changes nothing.
SPlacement PlacementOf(const CGameObject* owner)
{
    SPlacement m{vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 1), vector3df(0, 0, 0)};
    if (owner == nullptr)
        return m;
    const vector3df r = owner->GetRotation() * 0.017453292f;
    const vector3df& s = owner->m_scale;
    const float cx = std::cos(r.X), sx = std::sin(r.X);
    const float cy = std::cos(r.Y), sy = std::sin(r.Y);
    const float cz = std::cos(r.Z), sz = std::sin(r.Z);
    m.x = vector3df(cy * cz, cy * sz, -sy) * s.X;
    m.y = vector3df(sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy) * s.Y;
    m.z = vector3df(cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy) * s.Z;
    m.p = owner->GetPosition();
    return m;
}

triangle3df Transformed(const matrix4& m, const triangle3df& t)
{
    triangle3df out = t;
    m.transformVect(out.pointA);
    m.transformVect(out.pointB);
    m.transformVect(out.pointC);
    return out;
}

void Grow(aabbox3df& box, const triangle3df& t)
{
    box.addInternalPoint(t.pointA);
    box.addInternalPoint(t.pointB);
    box.addInternalPoint(t.pointC);
}

// The != flips the result when exclude is set: a stored 3 asked for with tag 3 passes normally and
// fails with exclude. The stored byte is signed, so one holding -1 matches the tag -1 and not 255.
bool TagPasses(std::int8_t stored, int tag, bool exclude)
{
    return (static_cast<int>(stored) == tag) != exclude;
}

CCollisionManager* World()
{
    CLevel* level = CLevel::GetLevel();
    return level ? level->GetCollisionManager() : nullptr;
}

} // namespace

CCollisionComponent::CCollisionComponent(CGameObject* owner) : IComponent(owner) {}

CCollisionComponent::~CCollisionComponent()
{
    if (CCollisionManager* world = World())
        world->RemoveFromAllZones(this);
    // The object deletes its components in list order and clears a typed reference before it
    // deletes that component, so m_health is either alive or null here.
    if (auto* health = m_owner ? static_cast<CHealthComponent*>(m_owner->m_health) : nullptr)
        health->RemoveDeadListener(this);
}

bool CCollisionComponent::Load(CMemoryStream* stream)
{
    const vector3df position = m_owner ? m_owner->GetPosition() : vector3df(0, 0, 0);
    // The box starts as a single point at the object's position, so it contains that point even
    // when there are no triangles.
    m_box = aabbox3df(position);
    m_record.reset();
    if (stream == nullptr)
        return true;
    std::unique_ptr<CComponentCollision> record(new CComponentCollision());
    // Local copies are kept for a dynamic record only. The record reaches m_record after both
    // reads have succeeded, so a set m_record also means that its triangles are complete.
    if (!record->Load(stream) || !ReadTriangles(stream, record->m_triangleCount, !record->m_static)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Collision: object %d: the collision record or its triangles are cut short; "
                                  "no collision",
                                  m_owner ? m_owner->GetID() : -1);
        // Some triangles may already be stored when the reading fails, so the arrays and the box
        // go back to their empty state.
        stream->SetError();
        m_worldTriangles.clear();
        m_localTriangles.clear();
        m_tags.clear();
        m_box = aabbox3df(position);
        return false;
    }
    m_record = std::move(record);
    // A dynamic component gets a tree too, but it stays empty: its triangles move, and Select
    // lists them without it.
    m_tree.reset(new CTriLooseOctTree());
    if (m_record->m_static && !m_worldTriangles.empty())
        m_tree->SetTriangles(m_worldTriangles);
    return true;
}

bool CCollisionComponent::ReadTriangles(CMemoryStream* stream, std::int32_t count, bool keepLocal)
{
    if (count < 0)
        return false;
    // The count is checked against the bytes left before any memory is reserved for it: 100
    // triangles need 3700 bytes, so with 3699 left the load fails. The product is formed in 64
    // bits and cannot overflow, and a position past the end counts as nothing left.
    const std::uint64_t left =
        stream->m_position < static_cast<vantry::u32>(stream->m_size) ? stream->m_size - stream->m_position : 0;
    if (static_cast<std::uint64_t>(count) * TRIANGLE_BYTES > left)
        return false;
    const SPlacement placement = PlacementOf(m_owner);
    m_worldTriangles.reserve(static_cast<std::size_t>(count));
    m_tags.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        triangle3df t;
        stream->Read(t.pointA);
        stream->Read(t.pointB);
        stream->Read(t.pointC);
        // Each pass adds one tag and one world triangle, and for a dynamic component one local
        // triangle, so an index means the same triangle in all the arrays.
        m_tags.push_back(static_cast<std::int8_t>(stream->ReadChar()));
        if (keepLocal)
            m_localTriangles.push_back(t);
        const triangle3df world(placement.Map(t.pointA), placement.Map(t.pointB), placement.Map(t.pointC));
        m_worldTriangles.push_back(world);
        Grow(m_box, world);
    }
    return !stream->HasError();
}

void CCollisionComponent::Init()
{
    if (!m_record)
        return; // no collision: nothing to register or place
    // This block must run once only: InitDinamicCollision rewrites the local triangles in place,
    // and a second run would apply the node transforms to them again.
    if (!m_initialized) {
        CCollisionManager* world = World();
        if (world && (m_owner == nullptr || m_owner->GetZone() == nullptr))
            world->AddCollisionObject(0, this);
        vantry::scene::ISceneNode* root = m_owner ? m_owner->GetSceneNode() : nullptr;
        for (const CContainerCollisionLink& link : m_record->m_links)
            m_nodeMap[link.m_key] = root ? root->getSceneNodeFromName(link.m_nodeName.c_str()) : nullptr;
        InitDinamicCollision();
    }
    // Each Init goes back to the record's setting, which undoes an Enable call made since the last
    // one.
    Enable(m_record->m_enabled);
    // A destroyed object stops blocking movement and shots: the component hears its owner's
    // death (the health component takes one listener of a type, so a second Init adds nothing).
    if (auto* health = m_owner ? static_cast<CHealthComponent*>(m_owner->m_health) : nullptr)
        health->AddDeadListener(this);
    UpdateDinamicCollision();
    m_initialized = true;
}

void CCollisionComponent::OnEvent(int type, const void* /*data*/)
{
    if (type == 12) // the owner died
        Enable(false);
}

bool CCollisionComponent::IsCollisionEnabled() const
{
    if (!m_enabled)
        return false;
    return m_owner == nullptr || (m_owner->IsVisible() && m_owner->IsEnabled());
}

bool CCollisionComponent::IsCollisionTransparent() const
{
    return m_record && m_record->m_transparent;
}

bool CCollisionComponent::IsStatic() const
{
    return m_record && m_record->m_static;
}

bool CCollisionComponent::ShouldExplodeMinesOnCollision() const
{
    // IsStatic() is false without a record, so m_record is read only when it exists; a component
    // without one answers true, like a dynamic one.
    return !IsStatic() || m_record->m_explodeMines;
}

const aabbox3df& CCollisionComponent::GetBoundingBox() const
{
    return m_tree ? m_tree->GetBox() : kUnitCube;
}

void CCollisionComponent::ListAll(int tag, bool filter, bool exclude, std::vector<int>& out) const
{
    // The indices are appended from the last to the first: three passing triangles give 2, 1, 0.
    for (int i = static_cast<int>(m_worldTriangles.size()) - 1; i >= 0; --i) {
        if (!filter || TagPasses(m_tags[static_cast<std::size_t>(i)], tag, exclude))
            out.push_back(i);
    }
}

// Keeps the passing indices at the front by swapping the first failing one with the last
// passing one, then cuts the list after them.
void CCollisionComponent::FilterByTag(int tag, bool exclude, std::vector<int>& out) const
{
    auto passes = [&](int index) { return TagPasses(m_tags[static_cast<std::size_t>(index)], tag, exclude); };
    // Take 4, 7, 2, 9, where 4 and 9 pass: front stops at the 7 and back at the 9, the swap gives
    // 4, 9, 2, 7, and then the two cross with front at 2, so 4, 9 remain. At the end front is the
    // number of passing entries. The order of the entries may change, and an empty list stays
    // empty.
    std::ptrdiff_t front = 0;
    std::ptrdiff_t back = static_cast<std::ptrdiff_t>(out.size()) - 1;
    for (;;) {
        while (front <= back && passes(out[static_cast<std::size_t>(front)]))
            ++front;
        while (back >= front && !passes(out[static_cast<std::size_t>(back)]))
            --back;
        if (front >= back)
            break;
        std::swap(out[static_cast<std::size_t>(front)], out[static_cast<std::size_t>(back)]);
    }
    out.resize(static_cast<std::size_t>(front));
}

// The tree's candidates for a static component; for a dynamic one every triangle once the
// query meets its box. With `filter`, only indices whose tag passes.
template <class Query, class TreeQuery, class Meets>
void CCollisionComponent::Select(const Query& query, TreeQuery treeQuery, Meets meets, int tag, bool filter,
                                 bool exclude, std::vector<int>& out) const
{
    // Clearing comes before the record test, so a component without collision hands back an empty
    // list and not the caller's old one.
    out.clear();
    if (!m_record)
        return;
    if (m_record->m_static) {
        if (m_tree)
            treeQuery(*m_tree, query, out);
        // The tree query takes no tag, so its candidates are filtered afterwards; the dynamic
        // branch tests the tags while it lists.
        if (filter)
            FilterByTag(tag, exclude, out);
    } else if (meets(m_box, query)) {
        ListAll(tag, filter, exclude, out);
    }
}

namespace {

void TreeBox(const CTriLooseOctTree& tree, const aabbox3df& box, std::vector<int>& out)
{
    tree.GetIntersTriangles(box, out);
}

// The tree is taken as non-const here. Select can still be const, because a const unique_ptr gives
// access to a non-const tree.
void TreeLine(CTriLooseOctTree& tree, const line3df& line, std::vector<int>& out)
{
    tree.GetIntersTriangles(line, out);
}

bool MeetsBox(const aabbox3df& box, const aabbox3df& query)
{
    return query.intersectsWithBox(box);
}

bool MeetsLine(const aabbox3df& box, const line3df& line)
{
    return box.intersectsWithLine(line);
}

} // namespace

void CCollisionComponent::SelectColTris(const aabbox3df& box, std::vector<int>& out) const
{
    // The tag 0 is ignored because filter is false; the overload with a tag would treat 0 as a
    // real tag to match.
    Select(box, TreeBox, MeetsBox, 0, false, false, out);
}

void CCollisionComponent::SelectColTris(const aabbox3df& box, int tag, std::vector<int>& out, bool exclude) const
{
    Select(box, TreeBox, MeetsBox, tag, true, exclude, out);
}

void CCollisionComponent::SelectColTris(const line3df& line, std::vector<int>& out)
{
    Select(line, TreeLine, MeetsLine, 0, false, false, out);
}

void CCollisionComponent::SelectColTris(const line3df& line, int tag, std::vector<int>& out, bool exclude)
{
    Select(line, TreeLine, MeetsLine, tag, true, exclude, out);
}

vantry::scene::ISceneNode* CCollisionComponent::NodeForTag(int tag)
{
    return m_nodeMap[tag]; // a missing key is inserted as null
}

void CCollisionComponent::InitDinamicCollision()
{
    vantry::scene::ISceneNode* root = m_owner ? m_owner->GetSceneNode() : nullptr;
    if (!m_record || m_record->m_static || root == nullptr)
        return;
    // The absolute transforms of the root and of the nodes below it are read next, so they have to
    // be brought up to date first.
    root->updateAbsolutePosition(true);
    const matrix4& o = root->getAbsoluteTransformation();
    for (std::size_t i = 0; i < m_localTriangles.size(); ++i) {
        vantry::scene::ISceneNode* node = NodeForTag(m_tags[i]);
        // Triangles without a node of their own, or tied to the root, are already in the root's
        // space and stay as they were read.
        if (node == nullptr || node == root)
            continue;
        const matrix4& a = node->getAbsoluteTransformation();
        matrix4 b = a;
        if (!a.getIdentityFlag()) {
            matrix4 inverse;
            if (a.getInverse(inverse))
                b = inverse;
        }
        // This moves the triangle from the object's space into its node's space: o applies first,
        // then the inverse of the node's transform. With the root at x = 10 and the node at x =
        // 12, a point at 3 goes to 13 and is stored as 1. The update adds the node's 12 and gets
        // 13 again, or 16 once the node has moved to 15. An identity factor is left out of the
        // product.
        const matrix4 r = b.getIdentityFlag() ? o : (o.getIdentityFlag() ? b : b * o);
        m_localTriangles[i] = Transformed(r, m_localTriangles[i]);
    }
}

void CCollisionComponent::UpdateDinamicCollision()
{
    if (!m_record || m_record->m_static)
        return;
    vantry::scene::ISceneNode* root = m_owner ? m_owner->GetSceneNode() : nullptr;
    if (root) {
        // The chain above the object's node first (a carrier may have moved it this frame), then
        // the node and the nodes below it that carry triangles.
        FastNodeUpdate(root->getParent());
        root->updateAbsolutePosition(true);
    }
    // The box is built anew from the object's position each time; growing the old one would keep
    // every place the object has been.
    m_box = aabbox3df(m_owner ? m_owner->GetPosition() : vector3df(0, 0, 0));
    for (std::size_t i = 0; i < m_localTriangles.size() && i < m_worldTriangles.size(); ++i) {
        vantry::scene::ISceneNode* node = NodeForTag(m_tags[i]);
        // A tag that names no node follows the object's root node, which matches the binding step,
        // where such triangles were left in the root's space.
        if (node == nullptr)
            node = root;
        // Without any scene node the triangles keep the placement they got at load.
        if (node)
            m_worldTriangles[i] = Transformed(node->getAbsoluteTransformation(), m_localTriangles[i]);
        Grow(m_box, m_worldTriangles[i]);
    }
}

void CCollisionComponent::RenderDebug()
{
    CCollisionManager::DrawTriangles(m_worldTriangles);
}
