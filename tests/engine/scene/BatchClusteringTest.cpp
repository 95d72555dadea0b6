// Clustering of a draw's triangles: grid keys and cells, kd-tree cluster sizes and order,
// k-means seeding, and triangles whose centre is not finite.
#include "engine/scene/BatchClustering.h"
#include "platform/Rand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vantry;

namespace {

// Builds small sets of numbered triangle boxes, clusters them and checks which numbers end up
// together. The helper centres a 2-unit box on the given point, so a test picks triangle centres
// directly, and a NaN or infinite coordinate carries through to the box. Each clustering call
// fills a map whose values are lists of triangle numbers. The checks look a list up by its key,
// search for it by a member, rely on the map's order, or gather all lists to show that no triangle
// was lost.
STriangleRecord at(u32 n, float x, float y, float z)
{
    return STriangleRecord(n, core::aabbox3d<float>(x - 1, y - 1, z - 1, x + 1, y + 1, z + 1));
}

// Finds a cluster by one of its members, for cells whose hashed key is not written out in the
// test. An unplaced triangle gives an empty list, so the caller's comparison fails cleanly.
std::vector<u32> clusterOf(const video::SClusterMap& m, u32 triangle)
{
    for (const auto& c : m)
        if (std::find(c.second.begin(), c.second.end(), triangle) != c.second.end())
            return c.second;
    return {};
}

TEST(BatchClustering, GridKeysHashTheCellText)
{
    struct SCase { const char* text; u32 key; };
    // The grid test below reuses these two keys to look up cells (0, 0, 0) and (1, 0, 0).
    const SCase cases[] = {{"000", 0xFB53DC71u}, {"100", 0xFB53CDE2u}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.key, video::hashCellText(c.text)) << c.text;
}

TEST(BatchClustering, GridCellsFollowTruncatedCentres)
{
    // With 10-unit cells, 5 and -5 both truncate to 0, so triangles 0 and 1 share a cell. Triangle
    // 3 falls in cell (1, 23, 4) and triangle 4 in (12, 3, 4); the indices are joined without a
    // separator, so both read "1234" and merge.
    const std::vector<STriangleRecord> records = {
        at(0, 5, 5, 5), at(1, -5, -5, -5), at(2, 15, 5, 5), at(3, 15, 235, 45), at(4, 125, 35, 45)};
    video::SClusterMap m;
    video::spatialGridClustering(m, records, core::vector3d<float>(10, 10, 10));
    ASSERT_EQ(3u, m.size());
    EXPECT_EQ((std::vector<u32>{0, 1}), m[0xFB53DC71u]);  // cell 0 spans -10..10
    EXPECT_EQ((std::vector<u32>{2}), m[0xFB53CDE2u]);
    EXPECT_EQ((std::vector<u32>{3, 4}), clusterOf(m, 3));  // "1234" twice
    // Hash order, not cell order: cell (1, 0, 0) comes before cell (0, 0, 0).
    std::vector<u32> firsts;
    for (const auto& c : m)
        firsts.push_back(c.second.front());
    EXPECT_LT(std::find(firsts.begin(), firsts.end(), 2u), std::find(firsts.begin(), firsts.end(), 0u));
}

TEST(BatchClustering, ZeroCellSizeSeparatesOnlySigns)
{
    // Over a zero cell width, 5 and 7 both divide to +infinity, -3 to -infinity and 0 to NaN,
    // which accounts for the three clusters.
    const std::vector<STriangleRecord> records = {at(0, 5, 0, 0), at(1, 7, 0, 0), at(2, -3, 0, 0),
                                                  at(3, 0, 0, 0)};
    video::SClusterMap m;
    video::spatialGridClustering(m, records, core::vector3d<float>(0, 1, 1));
    EXPECT_EQ(3u, m.size());
    EXPECT_EQ((std::vector<u32>{0, 1}), clusterOf(m, 0));
}

TEST(BatchClustering, KdTreeClustersAreBoundedAndStartOutside)
{
    struct SCase { u32 records; u32 target; u32 maxSize; };
    // Each maxSize equals target / 3 + 1 in integer division: 5 gives 2, 9 gives 4, and 0 still
    // gives 1.
    const SCase cases[] = {{10, 5, 2}, {10, 2, 1}, {4, 10, 4}, {50, 9, 4}, {7, 0, 1}};
    for (const SCase& c : cases) {
        std::vector<STriangleRecord> records;
        core::aabbox3d<float> bounds(-100, -100, -100, 100, 100, 100);
        for (u32 i = 0; i < c.records; ++i)
            records.push_back(at(i, float(i * 7 % 13) * 3 - 20, float(i % 5) * 4, float(i) - 5));
        video::SClusterMap m;
        video::kdTreeClustering(m, records, c.target, bounds);
        u32 total = 0;
        for (const auto& cluster : m) {
            EXPECT_LE(cluster.second.size(), c.maxSize) << c.records << "/" << c.target;
            total += u32(cluster.second.size());
        }
        EXPECT_EQ(c.records, total) << c.records << "/" << c.target;
        // The first cluster starts with the triangle farthest from the centre.
        float best = -1;
        u32 farthest = 0;
        // The strict comparison keeps the earliest record on a tie.
        for (const STriangleRecord& r : records)
            if (distanceKdTree(r, bounds) > best) {
                best = distanceKdTree(r, bounds);
                farthest = r.first;
            }
        EXPECT_EQ(farthest, m.begin()->second.front()) << c.records << "/" << c.target;
    }
}

// Bounds taken over a draw whose unplaceable triangles reach both infinities have no finite
// centre: every distance to it is NaN, and the placeable triangles must still all be placed.
TEST(BatchClustering, KdTreePlacesEveryTriangleWhenTheBoundsHaveNoFiniteCentre)
{
    const float inf = std::numeric_limits<float>::infinity();
    const core::aabbox3d<float> bounds(-inf, -10, -10, inf, 10, 10);
    for (u32 target : {1u, 3u, 6u}) {
        std::vector<STriangleRecord> records;
        for (u32 i = 0; i < 6; ++i)
            records.push_back(at(i, float(i) * 3 - 8, 0, 1));
        video::SClusterMap m;
        video::kdTreeClustering(m, records, target, bounds);
        std::vector<u32> placed;
        for (const auto& cluster : m)
            placed.insert(placed.end(), cluster.second.begin(), cluster.second.end());
        // Clusters come out in no particular triangle order; once sorted, a lost or doubly placed
        // triangle shows up as a mismatch.
        std::sort(placed.begin(), placed.end());
        EXPECT_EQ((std::vector<u32>{0, 1, 2, 3, 4, 5}), placed) << target;
    }
}

TEST(BatchClustering, KdTreeRemovalOfAMissingElementChangesNothing)
{
    core::CKdTree tree(2, core::aabbox3d<float>(-10, -10, -10, 10, 10, 10));
    tree.add(at(0, 1, 1, 1));
    tree.add(at(1, -5, 2, 3));
    // Same box as triangle 0 but another number: a match on position alone would wrongly remove
    // triangle 0.
    tree.remove(at(7, 1, 1, 1));
    EXPECT_EQ(2u, tree.getCount());
    // A freshly built record is enough to remove an element, so matching goes by value and not by
    // address.
    tree.remove(at(1, -5, 2, 3));
    EXPECT_EQ(1u, tree.getCount());
    std::vector<STriangleRecord> near;
    tree.findKNearest(0, at(9, 0, 0, 0), near);
    EXPECT_TRUE(near.empty());
}

TEST(BatchClustering, NonFiniteCentresGetAClusterOfTheirOwn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<STriangleRecord> records = {at(0, 1, 1, 1), at(1, nan, 0, 0),
                                                  at(2, 2, 2, 2), at(3, inf, 0, 0)};
    const core::aabbox3d<float> bounds(-10, -10, -10, 10, 10, 10);
    for (int method = 0; method < 3; ++method) {
        video::SClusterMap m;
        if (method == 0)
            video::kdTreeClustering(m, records, 3, bounds);
        else if (method == 1)
            video::spatialGridClustering(m, records, core::vector3d<float>(5, 5, 5));
        else
            video::kMeansClustering(m, records, 2, bounds);
        // The shared cluster must have the highest key, whichever method ran, and list its
        // triangles in input order.
        EXPECT_EQ((std::vector<u32>{1, 3}), m.rbegin()->second) << method;
    }
}

TEST(BatchClustering, MeansFillLeafBoxesInOrder)
{
    platform::SRand(1);
    std::vector<core::vector3d<float>> means;
    u32 remaining = 3;
    // Two levels of halving, first x and then y, give four leaves. Three means fill the first
    // three, and the count passed by reference drops to 0.
    video::distributeMeans(2, core::aabbox3d<float>(0, 0, 0, 4, 4, 4), means, 0, remaining);
    ASSERT_EQ(3u, means.size());
    EXPECT_EQ(0u, remaining);
    // Both sides accept 2 because a mean may lie exactly on the split plane.
    EXPECT_TRUE(means[0].X <= 2 && means[0].Y <= 2);
    EXPECT_TRUE(means[1].X <= 2 && means[1].Y >= 2);
    EXPECT_TRUE(means[2].X >= 2 && means[2].Y <= 2);
}

TEST(BatchClustering, KMeansUsesAPowerOfTwoOfMeansAndPlacesEveryTriangle)
{
    platform::SRand(7);
    std::vector<STriangleRecord> records;
    for (u32 i = 0; i < 2; ++i)  // fewer triangles than means
        records.push_back(at(i, float(i), 0, 0));
    for (u32 i = 2; i < 40; ++i)
        records.push_back(at(i, i < 20 ? -8.0f : 8.0f, float(i % 3), 0));
    video::SClusterMap m;
    video::kMeansClustering(m, records, 3, core::aabbox3d<float>(-10, -10, -10, 10, 10, 10));
    u32 total = 0;
    for (const auto& c : m) {
        // Three requested means are rounded up to four, so the keys run from 0 to 3.
        EXPECT_LT(c.first, 4u);
        total += u32(c.second.size());
    }
    EXPECT_EQ(40u, total);
}

} // namespace
