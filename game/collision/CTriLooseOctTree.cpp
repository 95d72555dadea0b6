/*
 * Indexes triangles in a loose octree, so that a box or line query returns a short list of
 * candidate indices; the exact test is left to the caller. A node's eight children overlap in its
 * central band, and a triangle sinks as long as one child can hold its box. Box queries collect
 * directly while descending. Line queries first stamp the nodes reached by pieces of the segment,
 * then collect the stamped ones. Nodes come from the factory singleton, which must exist before
 * SetTriangles and stay until the tree is released.
 */
#include "game/collision/CTriLooseOctTree.h"

#include "engine/core/os.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

using vantry::core::aabbox3df;
using vantry::core::line3df;
using vantry::core::triangle3df;
using vantry::core::vector3df;

CTriLooseOctTreeNodeFactory* CTriLooseOctTreeNodeFactory::Singleton = nullptr;

namespace {

// Per axis: the octants on the high side and on the low side.
const std::uint8_t kHigh[3] = {0x55, 0x33, 0x0F};
// Combining one mask per axis with AND leaves a single octant; an axis left undecided doubles the
// number that remain.
const std::uint8_t kLow[3] = {0xAA, 0xCC, 0xF0};

float Axis(const vector3df& v, int axis)
{
    return axis == 0 ? v.X : (axis == 1 ? v.Y : v.Z);
}

aabbox3df BoxOf(const triangle3df& t)
{
    aabbox3df box(t.pointA);
    box.addInternalPoint(t.pointB);
    box.addInternalPoint(t.pointC);
    return box;
}

} // namespace

// --- Node ---

void CTriLooseOctTreeNode::Constructor(const vector3df& centre, float halfSide, int d)
{
    depth = static_cast<std::uint16_t>(d);
    mark = 0;
    // Children have 0.7 of the half-side and sit 0.3 of it off centre, so each reaches 0.4 past
    // the middle. The band is that overlap.
    const float b = 0.4f * halfSide;
    band = aabbox3df(centre.X - b, centre.Y - b, centre.Z - b, centre.X + b, centre.Y + b, centre.Z + b);
    spare = 0.6f * halfSide;
    std::fill(std::begin(children), std::end(children), nullptr);
    entries.clear();
}

// Children go back through the factory, which calls this method on them in turn. The entries are
// freed here because the node's memory stays in its batch until the whole batch goes.
void CTriLooseOctTreeNode::Destructor()
{
    for (int i = 7; i >= 0; --i) {
        if (children[i] && CTriLooseOctTreeNodeFactory::Singleton)
            CTriLooseOctTreeNodeFactory::Singleton->delTriLooseOctTreeNode(children[i]);
        children[i] = nullptr;
    }
    std::vector<SEntry>().swap(entries);
}

// Finds the children that can hold the box entirely. With half-side 10 and centre 0 the band is -4
// to 4 and a high child spans -4 to 10: a box from -3 to 9 goes high, one from -5 to 3 goes low,
// and one from -5 to 5 fits neither, so both sides stay in the mask. A box inside the band could
// go either way and goes high.
std::uint8_t CTriLooseOctTreeNode::GetBoxInsertFlags(const aabbox3df& box) const
{
    std::uint8_t mask = 0xFF;
    for (int axis = 0; axis < 3; ++axis) {
        if (Axis(band.MinEdge, axis) < Axis(box.MinEdge, axis))
            mask &= kHigh[axis];
        else if (Axis(box.MaxEdge, axis) < Axis(band.MaxEdge, axis))
            mask &= kLow[axis];
    }
    return mask;
}

// Finds the octants a query can touch. A side is ruled out only when the box lies wholly beyond
// the band: with a band of -4 to 4, a box from 5 to 6 needs the high side alone, but one from 3 to
// 5 needs both.
std::uint8_t CTriLooseOctTreeNode::GetBoxIntersFlags(const aabbox3df& box) const
{
    std::uint8_t mask = 0xFF;
    for (int axis = 0; axis < 3; ++axis) {
        if (Axis(band.MaxEdge, axis) < Axis(box.MinEdge, axis))
            mask &= kHigh[axis];
        else if (Axis(box.MaxEdge, axis) < Axis(band.MinEdge, axis))
            mask &= kLow[axis];
    }
    return mask;
}

void CTriLooseOctTreeNode::AddTriangle(const triangle3df& triangle, const aabbox3df& box, int index)
{
    const std::uint8_t mask = GetBoxInsertFlags(box);
    for (int i = 0; i < 8; ++i) {
        // One bit left means that a single child holds the box on all three axes. Otherwise the
        // triangle stays here, with the mask of the octants it may concern.
        if (mask == (1u << i)) {
            AddTriToChild(static_cast<unsigned char>(i), triangle, box, index);
            return;
        }
    }
    entries.push_back(SEntry{index, mask});
}

void CTriLooseOctTreeNode::AddTriToChild(unsigned char octant, const triangle3df& triangle, const aabbox3df& box,
                                         int index)
{
    CTriLooseOctTreeNodeFactory* factory = CTriLooseOctTreeNodeFactory::Singleton;
    // At the lowest level the triangle stays here but keeps its octant as the mask, so queries can
    // still filter by it.
    if (depth == 0 || factory == nullptr) {
        entries.push_back(SEntry{index, static_cast<std::uint8_t>(1u << octant)});
        return;
    }
    if (children[octant] == nullptr) {
        const float s = band.getExtent().X / 0.8f; // half-side: the band is 0.8 s wide
        const vector3df c = band.getCenter();
        // A set bit in the octant number means the low side of that axis. With half-side 10 the
        // child's centre is 3 off and its half-side is 7, so it spans -4 to 10 or -10 to 4.
        const float x = (octant & 1) ? c.X - 0.3f * s : c.X + 0.3f * s;
        const float y = (octant & 2) ? c.Y - 0.3f * s : c.Y + 0.3f * s;
        const float z = (octant & 4) ? c.Z - 0.3f * s : c.Z + 0.3f * s;
        children[octant] = factory->newTriLooseOctTreeNode(vector3df(x, y, z), 0.7f * s, depth - 1);
    }
    children[octant]->AddTriangle(triangle, box, index);
}

// A triangle is stored in exactly one node, so no index comes out twice. Entries whose octants the
// query does not touch are skipped.
void CTriLooseOctTreeNode::GetIntersTriangles(const aabbox3df& box, std::vector<int>& out) const
{
    const std::uint8_t mask = GetBoxIntersFlags(box);
    for (int i = 7; i >= 0; --i) {
        if ((mask & (1u << i)) && children[i])
            children[i]->GetIntersTriangles(box, out);
    }
    for (const SEntry& e : entries) {
        if (e.mask & mask)
            out.push_back(e.index);
    }
}

// Stamps the path from this node down to the nodes the box reaches. A stamped node therefore has
// stamped ancestors, and GetMarkedTriangles relies on this when it stops at the first node without
// the stamp.
void CTriLooseOctTreeNode::MarkInters(const aabbox3df& box, unsigned short stamp)
{
    mark = stamp;
    const std::uint8_t mask = GetBoxIntersFlags(box);
    for (int i = 7; i >= 0; --i) {
        if ((mask & (1u << i)) && children[i])
            children[i]->MarkInters(box, stamp);
    }
}

void CTriLooseOctTreeNode::GetMarkedTriangles(std::vector<int>& out, int stamp) const
{
    if (mark != stamp)
        return;
    GetAllTriangles(out);
    for (int i = 7; i >= 0; --i) {
        if (children[i])
            children[i]->GetMarkedTriangles(out, stamp);
    }
}

void CTriLooseOctTreeNode::GetAllTriangles(std::vector<int>& out) const
{
    for (const SEntry& e : entries)
        out.push_back(e.index);
}

// --- Factory ---

CTriLooseOctTreeNodeFactory::CTriLooseOctTreeNodeFactory()
{
    Singleton = this;
    newBatch();
}

CTriLooseOctTreeNodeFactory::~CTriLooseOctTreeNodeFactory()
{
    m_batches.clear();
    if (Singleton == this)
        Singleton = nullptr;
}

void CTriLooseOctTreeNodeFactory::newBatch()
{
    // Batches are allocated one by one, so node pointers stay valid when the vector grows or
    // erases an element.
    m_batches.push_back(std::make_unique<SBatch>());
}

CTriLooseOctTreeNode* CTriLooseOctTreeNodeFactory::getEmptyPlace(int batch)
{
    if (batch < 0 || batch >= GetBatchCount())
        return nullptr;
    SBatch& b = *m_batches[static_cast<std::size_t>(batch)];
    return b.handed < BATCH_SIZE ? &b.nodes[b.handed] : nullptr;
}

CTriLooseOctTreeNode* CTriLooseOctTreeNodeFactory::newTriLooseOctTreeNode(const vector3df& centre, float halfSide,
                                                                         int depth)
{
    // Only the newest batch hands out nodes, and handed never goes down, so a released slot is not
    // used again. Memory returns when a batch has no live node left.
    if (m_batches.empty() || m_batches.back()->handed >= BATCH_SIZE)
        newBatch();
    SBatch& b = *m_batches.back();
    CTriLooseOctTreeNode* node = &b.nodes[b.handed];
    ++b.handed;
    ++b.count;
    node->Constructor(centre, halfSide, depth);
    return node;
}

void CTriLooseOctTreeNodeFactory::delTriLooseOctTreeNode(CTriLooseOctTreeNode* node)
{
    if (node == nullptr)
        return;
    const int batch = findBatch(node);
    if (batch < 0)
        return;
    node->Destructor();
    // The destructor's releases may have freed other batches: look the batch up again.
    const int index = findBatch(node);
    if (index < 0)
        return;
    SBatch& b = *m_batches[static_cast<std::size_t>(index)];
    // The node's own batch cannot have gone during Destructor, because the node was still included
    // in its count until here.
    if (--b.count == 0)
        m_batches.erase(m_batches.begin() + index);
}

int CTriLooseOctTreeNodeFactory::findBatch(const CTriLooseOctTreeNode* node) const
{
    for (int i = GetBatchCount() - 1; i >= 0; --i) {
        const SBatch& b = *m_batches[static_cast<std::size_t>(i)];
        if (node >= b.nodes && node < b.nodes + BATCH_SIZE)
            return i;
    }
    return -1;
}

int CTriLooseOctTreeNodeFactory::GetLiveNodeCount() const
{
    int count = 0;
    for (const std::unique_ptr<SBatch>& b : m_batches)
        count += b->count;
    return count;
}

// --- Tree ---

CTriLooseOctTree::~CTriLooseOctTree()
{
    Release();
}

void CTriLooseOctTree::Release()
{
    // A tree outliving its factory has nothing left to release: the batches went with it.
    if (m_root && m_factory && m_factory == CTriLooseOctTreeNodeFactory::Singleton)
        m_factory->delTriLooseOctTreeNode(m_root);
    m_root = nullptr;
    m_factory = nullptr;
}

void CTriLooseOctTree::SetTriangles(const std::vector<triangle3df>& triangles)
{
    // An inside-out box, so the first point sets both edges.
    aabbox3df box(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const triangle3df& t : triangles) {
        box.addInternalPoint(t.pointA);
        box.addInternalPoint(t.pointB);
        box.addInternalPoint(t.pointC);
    }
    const vector3df extent = box.getExtent();
    const float side = std::max(extent.X, std::max(extent.Y, extent.Z));
    // Nodes have one half-side for the three axes, so the box grows into a cube from its low
    // corner: 8 x 2 x 5 becomes 8 x 8 x 8.
    box.MaxEdge = box.MinEdge + vector3df(side, side, side);
    Release();
    m_box = box;
    CTriLooseOctTreeNodeFactory* factory = CTriLooseOctTreeNodeFactory::Singleton;
    if (factory == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Collision: no octree node factory; the triangles are not indexed");
        return;
    }
    m_factory = factory;
    // Depth 7 allows seven halvings by 0.7, so the smallest nodes have about 0.082 of the root's
    // side.
    m_root = factory->newTriLooseOctTreeNode(box.getCenter(), side / 2.0f, 7);
    const int count = static_cast<int>(triangles.size());
    for (int i = count - 1; i >= 0; --i)
        m_root->AddTriangle(triangles[static_cast<std::size_t>(i)], BoxOf(triangles[static_cast<std::size_t>(i)]), i);
    // Makes line pieces shorter than 0.08 of the side, close to the size of the smallest nodes.
    m_stepScale = 1.0f / (0.08f * side);
}

void CTriLooseOctTree::GetIntersTriangles(const aabbox3df& box, std::vector<int>& out) const
{
    out.clear();
    if (m_root == nullptr)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        if (Axis(m_box.MinEdge, axis) > Axis(box.MaxEdge, axis) || Axis(m_box.MaxEdge, axis) < Axis(box.MinEdge, axis))
            return;
    }
    m_root->GetIntersTriangles(box, out);
}

namespace {

// Clips p-q to [lo, hi] on one axis, keeping the other end; false when it misses.
bool ClipAxis(vector3df& p, vector3df& q, int axis, float lo, float hi)
{
    float* pp = axis == 0 ? &p.X : (axis == 1 ? &p.Y : &p.Z);
    float* qq = axis == 0 ? &q.X : (axis == 1 ? &q.Y : &q.Z);
    const vector3df p0 = p;
    const vector3df q0 = q;
    auto at = [&](float value) { return p0 + (q0 - p0) * ((value - *pp) / (*qq - *pp)); };
    if (*pp < *qq) {
        if (lo > *qq || hi < *pp)
            return false;
        // Both new ends are computed before either is stored: pp and qq point into p and q, so an
        // early store would change what at() divides by. For 0 to 10 clipped to 2 and 6 the
        // fractions are 0.2 and 0.6.
        const vector3df newP = lo > *pp ? at(lo) : p0;
        const vector3df newQ = hi < *qq ? at(hi) : q0;
        p = newP;
        q = newQ;
    } else {
        if (lo > *pp || hi < *qq)
            return false;
        // Here p.x >= q.x; moving an end needs p.x != q.x, which holds whenever it moves.
        const vector3df newQ = lo > *qq ? at(lo) : q0;
        const vector3df newP = hi < *pp ? at(hi) : p0;
        p = newP;
        q = newQ;
    }
    return true;
}

} // namespace

// Cuts the segment to the cube and covers it with small boxes, since one box around a long
// diagonal would take in most of the tree. The stamps live in the nodes, so two line queries on
// one tree must not overlap.
void CTriLooseOctTree::GetIntersTriangles(const line3df& line, std::vector<int>& out)
{
    out.clear();
    if (m_root == nullptr)
        return;
    vector3df p = line.start;
    vector3df q = line.end;
    for (int axis = 0; axis < 3; ++axis) {
        if (!ClipAxis(p, q, axis, Axis(m_box.MinEdge, axis), Axis(m_box.MaxEdge, axis)))
            return;
    }
    const float length = std::max(std::fabs(p.X - q.X), std::max(std::fabs(p.Y - q.Y), std::fabs(p.Z - q.Z)));
    ++m_mark; // wraps at 16 bits: a wrap can only add candidates (stale marks), never drop one
    // At most 13 pieces for a segment inside the cube; a degenerate (flat, zero-size or
    // non-finite) cube gives one piece rather than an undefined count.
    const float pieces = 1.0f + length * m_stepScale;
    // For a side of 100 the scale is 0.125, so a length of 50 gives 7.25 and thus 7 pieces.
    const int n = pieces >= 1.0f && pieces < 64.0f ? static_cast<int>(pieces) : 1;
    const vector3df step = (q - p) / static_cast<float>(std::max(n, 1));
    vector3df from = p;
    for (int i = 0; i < n; ++i) {
        // The last piece ends at q itself, so rounding in the repeated sums cannot leave a gap at
        // the end.
        const vector3df to = i + 1 == n ? q : from + step;
        aabbox3df piece(from);
        piece.addInternalPoint(to);
        m_root->MarkInters(piece, m_mark);
        from = to;
    }
    // Collecting after the pieces are marked lists a node once, even if several pieces reached it.
    m_root->GetMarkedTriangles(out, m_mark);
}
