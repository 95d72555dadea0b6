/*
 * Groups triangles into clusters by the centre of their bounding boxes, in three ways: hashed grid
 * cells, a kd-tree that gathers neighbours around far-out seeds, and k-means with re-seeding. Each
 * method appends triangle indices to a map from cluster key to index list and does not clear the
 * map first. Records whose centre is not finite are set aside at the start and go into one cluster
 * at the end, so the distance and split tests work on finite centres. The kd-tree's insertion,
 * removal and search must agree on which side of a split a centre belongs to.
 */
#include "engine/scene/BatchClustering.h"

#include "platform/Rand.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace vantry {

// Compares the triangle index alone; SEqPredicate below also compares the boxes.
bool operator==(const STriangleRecord& a, const STriangleRecord& b) { return a.first == b.first; }

core::vector3d<float> recordCentre(const STriangleRecord& r)
{
    const core::aabbox3d<float>& b = r.second;
    return core::vector3d<float>((b.MinEdge.X + b.MaxEdge.X) * 0.5f,
                                 (b.MinEdge.Y + b.MaxEdge.Y) * 0.5f,
                                 (b.MinEdge.Z + b.MaxEdge.Z) * 0.5f);
}

namespace {

float component(const core::vector3d<float>& v, int axis)
{
    return axis == 0 ? v.X : (axis == 1 ? v.Y : v.Z);
}

void setComponent(core::vector3d<float>& v, int axis, float value)
{
    (axis == 0 ? v.X : (axis == 1 ? v.Y : v.Z)) = value;
}

float squaredDistance(const core::vector3d<float>& a, const core::vector3d<float>& b)
{
    const float dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
    return dx * dx + dy * dy + dz * dz;
}

core::vector3d<float> boxCentre(const core::aabbox3d<float>& b)
{
    return core::vector3d<float>((b.MinEdge.X + b.MaxEdge.X) * 0.5f,
                                 (b.MinEdge.Y + b.MaxEdge.Y) * 0.5f,
                                 (b.MinEdge.Z + b.MaxEdge.Z) * 0.5f);
}

bool isFinite(const core::vector3d<float>& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// Splits off the records whose centre is not finite: no method can place them.
std::vector<STriangleRecord> finiteRecords(const std::vector<STriangleRecord>& records,
                                           std::vector<u32>& unplaced)
{
    std::vector<STriangleRecord> out;
    out.reserve(records.size());
    for (const STriangleRecord& r : records) {
        if (isFinite(recordCentre(r)))
            out.push_back(r);
        else
            unplaced.push_back(r.first);
    }
    return out;
}

// Unplaced triangles go into one cluster after every key in use.
void addUnplaced(video::SClusterMap& clusters, std::vector<u32>& unplaced)
{
    if (unplaced.empty())
        return;
    u32 key = 0;
    // With 6 as the highest key the unplaced go to 7. At the highest possible key adding 1 would
    // wrap to 0, so they join that last cluster instead.
    if (!clusters.empty())
        key = clusters.rbegin()->first == 0xFFFFFFFFu ? 0xFFFFFFFFu : clusters.rbegin()->first + 1;
    std::vector<u32>& list = clusters[key];
    list.insert(list.end(), unplaced.begin(), unplaced.end());
}

// A quotient as a cell index: truncated toward zero, saturated at the 32-bit range, NaN 0.
s32 cellIndex(float q)
{
    if (std::isnan(q))
        return 0;
    // As a float this constant rounds up to 2147483648, so the test catches each value too large
    // for the cast below, which would be undefined.
    if (q >= 2147483647.0f)
        return 2147483647;
    if (q <= -2147483648.0f)
        return -2147483647 - 1;
    // Truncation makes the cell around zero twice as wide as the others: quotients of -0.5 and 0.5
    // both give 0.
    return s32(q);
}

// Gives 0 for 0, 1 for 1 and 4 for 10.
u32 bitLength(u32 q)
{
    u32 n = 0;
    while (q) {
        ++n;
        q >>= 1;
    }
    return n;
}

// Gives 0 for 0 and 1, and 3 for 5 to 8. The 64-bit shift lets n reach 32 for values above
// 0x80000000.
u32 ceilLog2(u32 q)
{
    u32 n = 0;
    while ((1ull << n) < q)
        ++n;
    return n;
}

} // namespace

bool lessThanPlane(const STriangleRecord& r, float plane, char axis)
{
    return component(recordCentre(r), axis) < plane;
}

float distanceKdTree(const STriangleRecord& r, float plane, char axis)
{
    const float d = component(recordCentre(r), axis) - plane;
    return d * d;
}

float distanceKdTree(const STriangleRecord& r, const core::aabbox3d<float>& box)
{
    return squaredDistance(recordCentre(r), boxCentre(box));
}

float distanceKdTree(const STriangleRecord& a, const STriangleRecord& b)
{
    return squaredDistance(recordCentre(a), recordCentre(b));
}

namespace core {

// Index and box must both match. Exact float comparison is enough because kdTreeClustering removes
// copies of the stored records.
bool CKdTree::SEqPredicate::operator()(const STriangleRecord& e) const
{
    const aabbox3d<float>& a = e.second;
    const aabbox3d<float>& b = Element->second;
    return e.first == Element->first && a.MinEdge.X == b.MinEdge.X &&
           a.MinEdge.Y == b.MinEdge.Y && a.MinEdge.Z == b.MinEdge.Z &&
           a.MaxEdge.X == b.MaxEdge.X && a.MaxEdge.Y == b.MaxEdge.Y && a.MaxEdge.Z == b.MaxEdge.Z;
}

CKdTree::CKdTree(u32 depth, const aabbox3d<float>& box) : Depth(depth), Box(box)
{
    Root.Axis = 0;
    Root.Split = component(boxCentre(box), 0);
}

void CKdTree::add(const STriangleRecord& element)
{
    addElemInternal(element, &Root, Depth, Box);
    ++Count;
}

void CKdTree::remove(const STriangleRecord& element) { removeElemInternal(element, &Root); }

// Elements are stored only after all levels are used up, so inner nodes hold none. In a box from 0
// to 8 on X the root splits at 4; a centre at 3 goes left into 0 to 4, and the next level halves
// Y. Centres outside the box still land in an outer leaf.
void CKdTree::addElemInternal(const STriangleRecord& element, SKdNode* node, u32 levels,
                              const aabbox3d<float>& box)
{
    if (levels == 0) {
        node->Elements.push_back(element);
        return;
    }
    const u8 a = node->Axis;
    aabbox3d<float> child = box;
    SKdNode** slot;
    if (lessThanPlane(element, node->Split, char(a))) {
        setComponent(child.MaxEdge, a, node->Split);
        slot = &node->Left;
    } else {
        setComponent(child.MinEdge, a, node->Split);
        slot = &node->Right;
    }
    if (!*slot) {
        SKdNode* n = Pool.construct();
        n->Axis = u8((a + 1) % 3);
        n->Split = component(boxCentre(child), n->Axis);
        *slot = n;
    }
    addElemInternal(element, *slot, levels - 1, child);
}

void CKdTree::removeElemInternal(const STriangleRecord& element, SKdNode* node)
{
    // Both the insertion and this search send a centre on the split value right, so an
    // element is found where it was stored (non-finite centres never reach the tree).
    for (;;) {
        const float c = component(recordCentre(element), node->Axis);
        SKdNode* next = c < node->Split ? node->Left : node->Right;
        // A stored element's path ends at its leaf. For one that was not stored it may end
        // earlier, at an inner node with nothing to erase.
        if (!next)
            break;
        node = next;
    }
    const SEqPredicate match{&element};
    const size_t before = node->Elements.size();
    node->Elements.erase(std::remove_if(node->Elements.begin(), node->Elements.end(), match),
                         node->Elements.end());
    // Counts what was really erased: nothing for an unknown element, several for identical records
    // in the leaf.
    Count -= u32(before - node->Elements.size());
}

// Visits the whole tree and measures from the centre of the tree's box. Null means the tree is
// empty; otherwise the pointer leads into a leaf and does not outlast a removal there.
const STriangleRecord* CKdTree::findFarthest() const
{
    const STriangleRecord* found = nullptr;
    float distance = -1.0f;
    findFarthestElemInternal(found, distance, &Root);
    return found;
}

void CKdTree::findFarthestElemInternal(const STriangleRecord*& found, float& distance,
                                       const SKdNode* node) const
{
    if (node->Left || node->Right) {
        if (node->Left)
            findFarthestElemInternal(found, distance, node->Left);
        if (node->Right)
            findFarthestElemInternal(found, distance, node->Right);
        return;
    }
    for (const STriangleRecord& e : node->Elements) {
        const float d = distanceKdTree(e, Box);
        // A box without a finite centre makes every distance NaN: the first element is taken,
        // so that a tree that holds elements always answers one.
        if (d > distance || !found) {
            distance = d;
            found = &e;
        }
    }
}

// Appends up to k copies to out, fewer if the tree holds fewer. The query itself is not left out
// if it is stored, so kdTreeClustering removes its seed first.
void CKdTree::findKNearest(u32 k, const STriangleRecord& query,
                           std::vector<STriangleRecord>& out) const
{
    std::priority_queue<SKdDistance> queue;
    u32 remaining = k;
    float bound = 0.0f;
    if (k)
        findKNearestElemsInternal(remaining, query, queue, &Root, bound);
    while (!queue.empty()) {
        out.push_back(*queue.top().Element);
        queue.pop();
    }
}

void CKdTree::findKNearestElemsInternal(u32& remaining, const STriangleRecord& query,
                                        std::priority_queue<SKdDistance>& queue,
                                        const SKdNode* node, float& bound) const
{
    if (node->Left || node->Right) {
        const float c = component(recordCentre(query), node->Axis);
        const SKdNode* nearNode = node->Split > c ? node->Left : node->Right;
        const SKdNode* farNode = node->Split > c ? node->Right : node->Left;
        if (nearNode)
            findKNearestElemsInternal(remaining, query, queue, nearNode, bound);
        const float plane = (c - node->Split) * (c - node->Split);
        // The far side can help only while places are free or the squared distance to the plane is
        // below the farthest one kept. At equality it is skipped, since an equal distance would
        // not replace anything.
        if (farNode && (remaining != 0 || plane < bound))
            findKNearestElemsInternal(remaining, query, queue, farNode, bound);
        return;
    }
    for (const STriangleRecord& e : node->Elements) {
        const float d = distanceKdTree(e, query);
        if (remaining != 0) {
            bound = std::max(bound, d);
            queue.push(SKdDistance{d, &e});
            --remaining;
        } else if (!queue.empty() && d < queue.top().Distance) {
            // The farthest kept element makes room, and bound becomes the new farthest distance.
            // With 9 and 4 kept, a distance of 6 drops the 9 and leaves bound at 6; a distance of
            // 1 would leave it at 4.
            queue.pop();
            bound = queue.empty() ? 0.0f : queue.top().Distance;
            queue.push(SKdDistance{d, &e});
            bound = std::max(bound, d);
        }
    }
}

} // namespace core

namespace video {

// Mixes each character into the seed with 32-bit wraparound; "1", code 49, gives 0x9E3779EA. The
// signed cast keeps the result the same where plain char is unsigned.
u32 hashCellText(const char* text)
{
    u32 seed = 0;
    for (const char* p = text; *p; ++p) {
        const u32 c = u32(s32(static_cast<signed char>(*p)));
        seed ^= c + 0x9E3779B9u + (seed << 6) + (seed >> 2);
    }
    return seed;
}

void spatialGridClustering(SClusterMap& clusters, const std::vector<STriangleRecord>& records,
                           const core::vector3d<float>& cellSize)
{
    std::vector<u32> unplaced;
    // Three 32-bit numbers take at most 11 characters each, so 33 and the terminator fit.
    char text[48];
    for (const STriangleRecord& r : records) {
        const core::vector3d<float> c = recordCentre(r);
        if (!isFinite(c)) {
            unplaced.push_back(r.first);
            continue;
        }
        std::snprintf(text, sizeof text, "%d%d%d", int(cellIndex(c.X / cellSize.X)),
                      int(cellIndex(c.Y / cellSize.Y)), int(cellIndex(c.Z / cellSize.Z)));
        clusters[hashCellText(text)].push_back(r.first);
    }
    addUnplaced(clusters, unplaced);
}

void kdTreeClustering(SClusterMap& clusters, const std::vector<STriangleRecord>& all,
                      u32 target, const core::aabbox3d<float>& bounds)
{
    if (target == 0)
        target = 1;
    std::vector<u32> unplaced;
    const std::vector<STriangleRecord> records = finiteRecords(all, unplaced);
    // Depth follows the expected number of clusters: 1000 records with a target of 100 give 10,
    // hence 4 levels and at most 16 leaves. The target was raised from 0 to 1 to keep this
    // division valid.
    core::CKdTree tree(bitLength(u32(records.size()) / target), bounds);
    for (const STriangleRecord& r : records)
        tree.add(r);
    // A cluster is one seed and up to k neighbours, so a target of 100 gives at most 34 triangles.
    // Below 3, each seed stands alone.
    const u32 k = target / 3;
    u32 key = 0;
    while (tree.getCount() != 0) {
        const STriangleRecord* farthest = tree.findFarthest();
        if (!farthest)
            break;
        // Copied because remove erases the record that farthest points to. Removing the seed also
        // lowers the count in each round, which is what ends the loop.
        const STriangleRecord seed = *farthest;
        tree.remove(seed);
        std::vector<STriangleRecord> neighbours;
        tree.findKNearest(k, seed, neighbours);
        std::vector<u32>& list = clusters[key++];
        list.push_back(seed.first);
        for (const STriangleRecord& n : neighbours) {
            tree.remove(n);
            list.push_back(n.first);
        }
    }
    addUnplaced(clusters, unplaced);
}

// Halves the box depth times, cycling through the axes, and puts one random mean in each final
// part. The count is shared by the whole recursion: depth 2 with 3 remaining fills three of the
// four parts and skips the last.
void distributeMeans(u32 depth, const core::aabbox3d<float>& box,
                     std::vector<core::vector3d<float>>& means, u32 axis, u32& remaining)
{
    if (remaining == 0)
        return;
    if (depth != 0) {
        const float centre = component(boxCentre(box), int(axis));
        core::aabbox3d<float> lower = box, upper = box;
        setComponent(lower.MaxEdge, int(axis), centre);
        setComponent(upper.MinEdge, int(axis), centre);
        distributeMeans(depth - 1, lower, means, (axis + 1) % 3, remaining);
        distributeMeans(depth - 1, upper, means, (axis + 1) % 3, remaining);
        return;
    }
    // Drawn in separate statements because the order in which call arguments are evaluated is not
    // fixed, and the sequence of random numbers would depend on it.
    const float rx = float(platform::Rand()) / 32767.0f;
    const float ry = float(platform::Rand()) / 32767.0f;
    const float rz = float(platform::Rand()) / 32767.0f;
    const core::vector3d<float>& lo = box.MinEdge;
    const core::vector3d<float>& hi = box.MaxEdge;
    means.push_back(core::vector3d<float>(lo.X + rx * (hi.X - lo.X), lo.Y + ry * (hi.Y - lo.Y),
                                          lo.Z + rz * (hi.Z - lo.Z)));
    --remaining;
}

namespace {

struct SMeanCluster
{
    u32 Count = 0;
    core::aabbox3d<float> Box;
};

// Inverted limits let the first addBox take over the other box unchanged.
void emptyBox(core::aabbox3d<float>& b)
{
    b.MinEdge.set(FLT_MAX, FLT_MAX, FLT_MAX);
    b.MaxEdge.set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

void addBox(core::aabbox3d<float>& b, const core::aabbox3d<float>& o)
{
    b.MinEdge.set(std::min(b.MinEdge.X, o.MinEdge.X), std::min(b.MinEdge.Y, o.MinEdge.Y),
                  std::min(b.MinEdge.Z, o.MinEdge.Z));
    b.MaxEdge.set(std::max(b.MaxEdge.X, o.MaxEdge.X), std::max(b.MaxEdge.Y, o.MaxEdge.Y),
                  std::max(b.MaxEdge.Z, o.MaxEdge.Z));
}

} // namespace

void kMeansClustering(SClusterMap& clusters, const std::vector<STriangleRecord>& all,
                      u32 clusterCount, const core::aabbox3d<float>& bounds)
{
    std::vector<u32> unplaced;
    const std::vector<STriangleRecord> records = finiteRecords(all, unplaced);
    const u32 n = u32(records.size());
    // Rounded up to a power of two, so that halving the bounds yields exactly K means: 5 becomes
    // 8, and 0 gives 1. The second condition stops the shift before it overflows to 0.
    u32 K = 1;
    while (K < clusterCount && K < 0x80000000u)
        K <<= 1;
    // A share of 0 (fewer triangles than means) would divide by zero when re-seeding.
    const u32 share = std::max(1u, n / K);
    std::vector<core::vector3d<float>> means;
    u32 remaining = 0xFFFFFFFFu;
    distributeMeans(ceilLog2(K), bounds, means, 0, remaining);
    std::vector<u32> assignment(n, 0);
    std::vector<SMeanCluster> stats(K);
    std::vector<core::vector3d<float>> previous = means;

    // Each pass moves the means until they settle, then seeds new ones. Starting from DBL_MAX
    // forces at least one assignment per pass, and the last assignment made decides the clusters.
    for (int pass = 0; pass < 5; ++pass) {
        double movement = DBL_MAX;
        while (movement > 0.01) {
            for (SMeanCluster& c : stats) {
                c.Count = 0;
                emptyBox(c.Box);
            }
            std::vector<core::vector3d<float>> sums(K, core::vector3d<float>(0, 0, 0));
            for (u32 i = 0; i < n; ++i) {
                const core::vector3d<float> c = recordCentre(records[i]);
                u32 best = 0;
                float bestDistance = FLT_MAX;
                for (u32 m = 0; m < means.size(); ++m) {
                    const float d = squaredDistance(c, means[m]);
                    // A NaN distance fails this test, so a mean without a position is passed over.
                    // On a tie the lower index wins.
                    if (d < bestDistance) {
                        bestDistance = d;
                        best = m;
                    }
                }
                assignment[i] = best;
                ++stats[best].Count;
                addBox(stats[best].Box, records[i].second);
                sums[best] += c;
            }
            // Every mean moves to its centroid before the movement is summed (a mean without
            // triangles becomes NaN and is not chosen again before the next re-seeding).
            for (u32 m = 0; m < means.size(); ++m)
                means[m] = sums[m] * (1.0f / float(stats[m].Count));
            movement = 0.0;
            for (u32 m = 0; m < means.size(); ++m) {
                const double d = double(squaredDistance(means[m], previous[m]));
                // A mean that lost its triangles ends the pass here, unless the means before it
                // have already moved enough to ask for another round.
                if (std::isnan(d)) {
                    movement = 0.0;
                    break;
                }
                movement += d;
                if (movement > 0.01)
                    break;
            }
            previous = means;
        }
        // Re-seeding, never beyond K means.
        means.clear();
        for (u32 c = 0; c < K && means.size() < K; ++c) {
            // Crowded clusters receive more means. With 1000 triangles and K of 8 the share is
            // 125: a cluster of 300 gets 2 and one of 100 gets none, so the inverted box of an
            // empty cluster is never used.
            u32 q = std::min<u32>(stats[c].Count / share, K - u32(means.size()));
            if (q)
                distributeMeans(ceilLog2(q), stats[c].Box, means, 0, q);
        }
        // Tops the list up to K from the whole bounds, so that the next pass again starts with one
        // mean per entry in stats.
        if (means.size() < K) {
            u32 missing = K - u32(means.size());
            distributeMeans(ceilLog2(missing), bounds, means, 0, missing);
        }
        previous = means;
    }
    // Keys are mean indices, so a mean without triangles leaves a gap in the numbering.
    for (u32 i = 0; i < n; ++i)
        clusters[assignment[i]].push_back(records[i].first);
    addUnplaced(clusters, unplaced);
}

} // namespace video
} // namespace vantry
