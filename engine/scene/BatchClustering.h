// Splitting one draw's triangles into spatially compact clusters while a scene is compiled into
// batches: each cluster becomes a segment of its own, the unit the batch node culls. Three
// methods share one contract: they read triangle records (number within the draw, box of its
// three corners) and fill an ordered map from a cluster key to the cluster's triangle numbers.
// - spatialGridClustering: one cluster per grid cell of the triangle centres; the key is a
//   32-bit hash of the cell's text, so clusters come out in hash order;
// - kdTreeClustering: repeatedly the remaining triangle farthest from the centre of the bounds
//   with its nearest neighbours, up to a wished size; keys count the clusters;
// - kMeansClustering: Lloyd iterations around a power-of-two number of means (no caller).
// Triangles whose centre is not finite cannot be placed: every method gives them one cluster of
// their own, after the others. Stateless; any thread.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/vantryTypes.h"
#include "engine/core/vector3d.h"

#include <boost/pool/object_pool.hpp>

#include <map>
#include <queue>
#include <utility>
#include <vector>

namespace vantry {

typedef std::pair<u32, core::aabbox3d<float>> STriangleRecord;

// Compares the triangle numbers only.
bool operator==(const STriangleRecord& a, const STriangleRecord& b);

// Centre of a record's box, computed in single precision.
core::vector3d<float> recordCentre(const STriangleRecord& r);
bool lessThanPlane(const STriangleRecord& r, float plane, char axis);
float distanceKdTree(const STriangleRecord& r, float plane, char axis);
float distanceKdTree(const STriangleRecord& r, const core::aabbox3d<float>& box);
float distanceKdTree(const STriangleRecord& a, const STriangleRecord& b);

namespace core {

// A kd-tree over triangle records, split at box centres down to a fixed depth; elements live in
// the nodes at that depth. Nodes come from one pool released with the tree.
class CKdTree
{
public:
    struct SKdNode
    {
        std::vector<STriangleRecord> Elements;
        float Split = 0.0f;
        SKdNode* Left = nullptr;
        SKdNode* Right = nullptr;
        u8 Axis = 0;
    };
    struct SKdDistance
    {
        float Distance = 0.0f;
        const STriangleRecord* Element = nullptr;
        bool operator<(const SKdDistance& o) const { return Distance < o.Distance; }
    };
    // Matches an element by its number and all six box coordinates.
    struct SEqPredicate
    {
        const STriangleRecord* Element;
        bool operator()(const STriangleRecord& e) const;
    };

    CKdTree(u32 depth, const aabbox3d<float>& box);
    ~CKdTree() = default;
    CKdTree(const CKdTree&) = delete;
    CKdTree& operator=(const CKdTree&) = delete;

    void add(const STriangleRecord& element);
    // Removes every stored copy of the element; the count drops by the number removed.
    void remove(const STriangleRecord& element);
    // The stored element farthest from the centre of the tree's box (the first met among equal
    // distances), or null when the tree holds none.
    const STriangleRecord* findFarthest() const;
    // Up to k stored elements nearest to the query's centre, farthest first.
    void findKNearest(u32 k, const STriangleRecord& query, std::vector<STriangleRecord>& out) const;

    u32 getCount() const { return Count; }
    u32 getDepth() const { return Depth; }

    void addElemInternal(const STriangleRecord& element, SKdNode* node, u32 levels,
                         const aabbox3d<float>& box);
    void removeElemInternal(const STriangleRecord& element, SKdNode* node);
    void findFarthestElemInternal(const STriangleRecord*& found, float& distance,
                                  const SKdNode* node) const;
    void findKNearestElemsInternal(u32& remaining, const STriangleRecord& query,
                                   std::priority_queue<SKdDistance>& queue, const SKdNode* node,
                                   float& bound) const;

private:
    SKdNode Root;
    boost::object_pool<SKdNode> Pool{32};
    u32 Depth = 0;
    aabbox3d<float> Box;
    u32 Count = 0;
};

} // namespace core

namespace video {

typedef std::map<u32, std::vector<u32>> SClusterMap;

// The key of a grid cell: the 32-bit hash of the cell's indices written as decimal text.
u32 hashCellText(const char* text);

void spatialGridClustering(SClusterMap& clusters, const std::vector<STriangleRecord>& records,
                           const core::vector3d<float>& cellSize);
// target: wished vertices per cluster (0 counts as 1); bounds encloses all records.
void kdTreeClustering(SClusterMap& clusters, const std::vector<STriangleRecord>& records,
                      u32 target, const core::aabbox3d<float>& bounds);
void kMeansClustering(SClusterMap& clusters, const std::vector<STriangleRecord>& records,
                      u32 clusterCount, const core::aabbox3d<float>& bounds);
// Places up to `remaining` points, one per leaf box of a 2^depth split of box.
void distributeMeans(u32 depth, const core::aabbox3d<float>& box,
                     std::vector<core::vector3d<float>>& means, u32 axis, u32& remaining);

} // namespace video
} // namespace vantry
