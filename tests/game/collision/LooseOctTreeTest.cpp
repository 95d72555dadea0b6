// The loose octree's candidates against a brute-force overlap test on random triangle soups.
#include "game/collision/CTriLooseOctTree.h"
#include "platform/Rand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using vantry::core::aabbox3df;
using vantry::core::line3df;
using vantry::core::triangle3df;
using vantry::core::vector3df;

namespace {

// Maps a draw linearly: 0 gives lo and 32767 gives hi, so with -500 and 500 a draw of 0 yields
// -500.
float Random(float lo, float hi)
{
    return lo + (hi - lo) * static_cast<float>(platform::Rand()) / 32767.0f;
}

// The language does not fix which of the three draws becomes x, y or z, so one seed may give
// different points under another compiler. The checks therefore compare against a brute-force
// answer, not stored coordinates.
vector3df RandomPoint(float lo, float hi)
{
    return vector3df(Random(lo, hi), Random(lo, hi), Random(lo, hi));
}

// Small and large triangles mixed, so that some stay high in the tree and some go deep.
std::vector<triangle3df> Soup(int count)
{
    std::vector<triangle3df> soup;
    for (int i = 0; i < count; ++i) {
        const vector3df a = RandomPoint(-500, 500);
        // Indices 0, 10, 20 and so on get offsets of up to 300 per axis, the rest up to 8: in a
        // soup of 2000 that is 200 large triangles.
        const float size = i % 10 == 0 ? 300.0f : 8.0f;
        soup.emplace_back(a, a + RandomPoint(-size, size), a + RandomPoint(-size, size));
    }
    return soup;
}

// Growing from pointA, not from a default box, keeps out of the result any point that is not a
// corner of the triangle.
aabbox3df BoxOf(const triangle3df& t)
{
    aabbox3df b(t.pointA);
    b.addInternalPoint(t.pointB);
    b.addInternalPoint(t.pointC);
    return b;
}

// Every triangle whose box meets the query must be a candidate.
void ExpectSuperset(const std::vector<int>& candidates, const std::vector<int>& truth, const char* what)
{
    // The set folds repeats, so a size below the list's reveals a triangle listed twice. Extra
    // candidates pass, because a loose tree may return more than the exact overlaps.
    const std::set<int> got(candidates.begin(), candidates.end());
    EXPECT_EQ(got.size(), candidates.size()) << what << ": a triangle listed twice";
    for (int index : truth)
        EXPECT_TRUE(got.count(index)) << what << ": missing triangle " << index;
}

} // namespace

TEST(LooseOctTree, BoxAndSegmentCandidatesCoverEveryOverlap)
{
    platform::SRand(7);
    // Declared before the tree, so it is destroyed after it and is still there when the tree gives
    // its nodes back.
    CTriLooseOctTreeNodeFactory factory;
    const std::vector<triangle3df> soup = Soup(2000);
    CTriLooseOctTree tree;
    tree.SetTriangles(soup);
    std::vector<int> out;
    // Counts box candidates only. The final bound is 200 * 2000 / 4 = 100000, an average of under
    // 500 of the 2000 triangles per query.
    std::size_t total = 0;
    for (int q = 0; q < 200; ++q) {
        const vector3df c = RandomPoint(-600, 600);
        // Half extents are never negative, which keeps c - e the lower corner and c + e the upper
        // one.
        const vector3df e = RandomPoint(0, 60);
        const aabbox3df box(c - e, c + e);
        std::vector<int> truth;
        for (std::size_t i = 0; i < soup.size(); ++i)
            if (BoxOf(soup[i]).intersectsWithBox(box))
                truth.push_back(static_cast<int>(i));
        tree.GetIntersTriangles(box, out);
        ExpectSuperset(out, truth, "box");
        total += out.size();

        const line3df line(RandomPoint(-700, 700), RandomPoint(-700, 700));
        truth.clear();
        for (std::size_t i = 0; i < soup.size(); ++i)
            if (BoxOf(soup[i]).intersectsWithLine(line))
                truth.push_back(static_cast<int>(i));
        tree.GetIntersTriangles(line, out);
        ExpectSuperset(out, truth, "segment");
    }
    // The tree prunes: the box candidates are far fewer than every triangle each time.
    EXPECT_LT(total, 200u * soup.size() / 4);
}

TEST(LooseOctTree, MarksWrapWithoutDroppingCandidatesAndNodesGoBackToTheFactory)
{
    platform::SRand(11);
    CTriLooseOctTreeNodeFactory factory;
    const std::vector<triangle3df> soup = Soup(300);
    {
        CTriLooseOctTree tree;
        tree.SetTriangles(soup);
        const int nodes = factory.GetLiveNodeCount();
        EXPECT_GT(nodes, 1);
        tree.SetTriangles(soup); // a rebuild releases the old nodes first
        // The same soup needs the same number of nodes, so a rebuild that kept the old ones would
        // show a higher count.
        EXPECT_EQ(nodes, factory.GetLiveNodeCount());

        const line3df line(vector3df(-600, 0, 0), vector3df(600, 10, 5));
        std::vector<int> first, out;
        tree.GetIntersTriangles(line, first);
        std::sort(first.begin(), first.end());
        const line3df elsewhere(vector3df(400, 400, 400), vector3df(410, 400, 400));
        // One query has run, so 65534 more bring the mark to 1 + 65534 = 65535, the last value
        // before it wraps.
        for (int i = 0; i < 65534; ++i) // the first query made the mark 1
            tree.GetIntersTriangles(elsewhere, out);
        EXPECT_EQ(65535, tree.GetMark());
        tree.GetIntersTriangles(line, out); // the mark wraps to 0 here
        EXPECT_EQ(0, tree.GetMark());
        std::sort(out.begin(), out.end());
        // std::includes needs both lists sorted. It accepts extra triangles after the wrap but
        // none missing from the first answer.
        EXPECT_TRUE(std::includes(out.begin(), out.end(), first.begin(), first.end()));
    }
    EXPECT_EQ(0, factory.GetLiveNodeCount());
    EXPECT_EQ(0, factory.GetBatchCount()); // emptied batches are freed
    // A new tree after the release starts a fresh batch.
    CTriLooseOctTree again;
    again.SetTriangles(soup);
    EXPECT_GE(factory.GetBatchCount(), 1);
}

// A batch's next free slot is the node the factory hands out next; a full batch, or a batch
// that does not exist, has none.
TEST(LooseOctTree, TheEmptyPlaceIsTheNextNodeHandedOut)
{
    CTriLooseOctTreeNodeFactory factory;
    std::vector<CTriLooseOctTreeNode*> nodes;
    // With no batch yet the index is -1 and the result is null, which is why the comparison below
    // is conditional.
    CTriLooseOctTreeNode* next = factory.getEmptyPlace(factory.GetBatchCount() - 1);
    nodes.push_back(factory.newTriLooseOctTreeNode(vector3df(), 1, 0));
    if (next)
        EXPECT_EQ(next, nodes.back()); // a batch made at construction
    next = factory.getEmptyPlace(0);
    ASSERT_NE(nullptr, next);
    nodes.push_back(factory.newTriLooseOctTreeNode(vector3df(), 1, 0));
    EXPECT_EQ(next, nodes.back());
    // Two nodes are already out, so this fills batch 0 exactly and does not open batch 1.
    while (nodes.size() < size_t(CTriLooseOctTreeNodeFactory::BATCH_SIZE))
        nodes.push_back(factory.newTriLooseOctTreeNode(vector3df(), 1, 0));
    EXPECT_EQ(nullptr, factory.getEmptyPlace(0));
    EXPECT_EQ(nullptr, factory.getEmptyPlace(1));
    EXPECT_EQ(nullptr, factory.getEmptyPlace(-1));
    for (CTriLooseOctTreeNode* n : nodes)
        factory.delTriLooseOctTreeNode(n);
    EXPECT_EQ(0, factory.GetLiveNodeCount());
}

// An index cut to 16 bits would come back as 69999 - 65536 = 4463, so finding 69999 shows the full
// value survives.
TEST(LooseOctTree, MoreThan65536TrianglesKeepTheirIndices)
{
    CTriLooseOctTreeNodeFactory factory;
    std::vector<triangle3df> soup;
    // Rows hold 300 triangles with legs of 1 at a spacing of 3, so their boxes never touch. The
    // last one, 69999, has x = 99 * 3 = 297 and y = 233 * 3 = 699.
    for (int i = 0; i < 70000; ++i) {
        const float x = static_cast<float>(i % 300) * 3.0f;
        const float y = static_cast<float>(i / 300) * 3.0f;
        soup.emplace_back(vector3df(x, y, 0), vector3df(x + 1, y, 0), vector3df(x, y + 1, 0));
    }
    CTriLooseOctTree tree;
    tree.SetTriangles(soup);
    std::vector<int> out;
    const triangle3df& last = soup.back();
    tree.GetIntersTriangles(aabbox3df(last.pointA, last.pointA + vector3df(0.5f, 0.5f, 0.1f)), out);
    EXPECT_NE(out.end(), std::find(out.begin(), out.end(), 69999));
}

TEST(LooseOctTree, UnbuiltTreesAndMissesReturnNothing)
{
    CTriLooseOctTreeNodeFactory factory;
    // Filled beforehand to show that a query empties its output even when the tree was never
    // built.
    std::vector<int> out{1, 2};
    CTriLooseOctTree tree;
    tree.GetIntersTriangles(aabbox3df(-5, -5, -5, 5, 5, 5), out);
    EXPECT_TRUE(out.empty());
    tree.SetTriangles({triangle3df(vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(0, 10, 0))});
    tree.GetIntersTriangles(line3df(vector3df(50, 50, 50), vector3df(60, 50, 50)), out);
    EXPECT_TRUE(out.empty());
    tree.GetIntersTriangles(aabbox3df(20, 20, 20, 30, 30, 30), out);
    EXPECT_TRUE(out.empty());
    tree.GetIntersTriangles(line3df(vector3df(1, 1, 0), vector3df(1, 1, 0)), out); // zero length inside
    EXPECT_EQ(std::vector<int>{0}, out);
}
