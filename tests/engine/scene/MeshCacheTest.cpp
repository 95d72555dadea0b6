// The mesh cache: name order (signed bytes), lower-cased names, binary search checked against a
// plain linear search, duplicates, renames, removal, the sweep of unused meshes and the
// generating operations.
#include "engine/scene/CMeshCache.h"
#include "engine/scene/SAnimatedMesh.h"
#include "platform/Rand.h"
#include "tests/engine/scene/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantry;
using namespace vantry::scene;

namespace {

class MeshCacheTest : public ::testing::Test
{
protected:
    // Each call makes a new one-frame mesh, so comparing pointers is enough to tell which entry a
    // lookup found.
    static intrusive_ptr<SAnimatedMesh> frameMesh()
    {
        return adopt(new SAnimatedMesh(adopt(new CMesh()), EAMT_UNKNOWN));
    }
    // Lists the names in stored order. The loop stays below the mesh count because getMeshFilename
    // gives null past the end, and a std::string can't be built from null.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (u32 i = 0; i < Cache->getMeshCount(); ++i)
            out.push_back(Cache->getMeshFilename(i));
        return out;
    }

    intrusive_ptr<video::CNullDriver> Driver = test::makeNullDriver();
    // Has to stay declared after Driver: members are initialized in declaration order, and the
    // cache is constructed from that pointer.
    intrusive_ptr<CMeshCache> Cache = adopt(new CMeshCache(Driver.get()));
};

TEST_F(MeshCacheTest, KeepsNamesSortedAndFindsEach)
{
    EXPECT_EQ(1, Cache->getReferenceCount());
    intrusive_ptr<SAnimatedMesh> b = frameMesh(), a = frameMesh(), c = frameMesh();
    // Added out of order on purpose, so that the sorted result can't come from insertion order.
    Cache->addMesh("b", b);
    Cache->addMesh("a", a);
    Cache->addMesh("c", c);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names());
    EXPECT_EQ(a, Cache->getMeshByIndex(0));
    EXPECT_EQ(a, Cache->getMeshByFilename("a"));
    EXPECT_EQ(b, Cache->getMeshByFilename("b"));
    EXPECT_EQ(c, Cache->getMeshByFilename("c"));
    EXPECT_EQ(nullptr, Cache->getMeshByFilename("d"));
    EXPECT_EQ(nullptr, Cache->getMeshByFilename(""));
    // With three entries, 3 is the first index out of range: reads give null and the rename below
    // reports false.
    EXPECT_EQ(nullptr, Cache->getMeshByIndex(3));
    EXPECT_EQ(nullptr, Cache->getMeshFilename(3));
    EXPECT_FALSE(Cache->setMeshFilename(3u, "x"));
    // One reference is the test's and one the cache's, so the lookups above left none behind.
    EXPECT_EQ(2, a->getReferenceCount());
}

TEST_F(MeshCacheTest, OrdersNamesBySignedBytes)
{
    // A high byte reads as a negative char: it sorts before every ASCII byte. A prefix sorts
    // before the longer name.
    for (const char* n : {"b", "ab", "\xE9t\xE9", "a", "Z", "_"})
        Cache->addMesh(n, frameMesh());
    // The byte 0xE9 is -23 as a signed char, so it leads. "Z" was folded to "z" (122) before
    // sorting and comes last; unfolded, its 90 would have put it ahead of "_" (95).
    EXPECT_EQ((std::vector<std::string>{"\xE9t\xE9", "_", "a", "ab", "b", "z"}), names());
    EXPECT_TRUE(Cache->isMeshLoaded("\xE9T\xE9")); // only A..Z fold
}

TEST_F(MeshCacheTest, NamesAreLowerCasedOnTheWayInAndOnLookup)
{
    intrusive_ptr<SAnimatedMesh> m = frameMesh();
    Cache->addMesh("Data/Models/Crate.BDAE", m);
    for (const char* query : {"data/models/crate.bdae", "DATA/MODELS/CRATE.BDAE",
                              "Data/Models/Crate.BDAE", "dAtA/mOdElS/cRaTe.bDaE"})
        EXPECT_EQ(m, Cache->getMeshByFilename(query)) << query;
    // The stored name itself is lower case; the capitals given to addMesh are gone.
    EXPECT_STREQ("data/models/crate.bdae", Cache->getMeshFilename(intrusive_ptr<const IAnimatedMesh>(m)));

    // A rename keeps its capitals, so the name no longer finds the entry.
    EXPECT_TRUE(Cache->setMeshFilename(intrusive_ptr<const IAnimatedMesh>(m), "Renamed"));
    EXPECT_STREQ("Renamed", Cache->getMeshFilename(0u));
    // Lookup folds the query to "renamed", which doesn't equal the stored "Renamed", so even the
    // exact spelling fails.
    EXPECT_EQ(nullptr, Cache->getMeshByFilename("Renamed"));
    EXPECT_FALSE(Cache->isMeshLoaded("Renamed"));
}

TEST_F(MeshCacheTest, LookupsByMeshAndByFrameZero)
{
    intrusive_ptr<SAnimatedMesh> x = frameMesh(), y = frameMesh();
    Cache->addMesh("x", x);
    Cache->addMesh("y", y);
    Cache->addMesh("none", nullptr); // an entry without a mesh is skipped by mesh lookups
    // Frame zero of y. The overloads taking an IMesh find an entry through this pointer, so the
    // frame stands for its animated mesh.
    const intrusive_ptr<const IMesh> yFrame = y->getMesh(0);
    // The sorted order is "none", "x", "y", which puts y at index 2.
    EXPECT_EQ(2, Cache->getMeshIndex(intrusive_ptr<const IAnimatedMesh>(y)));
    EXPECT_EQ(2, Cache->getMeshIndex(yFrame));
    EXPECT_STREQ("y", Cache->getMeshFilename(yFrame));
    EXPECT_EQ(-1, Cache->getMeshIndex(intrusive_ptr<const IMesh>(adopt(new CMesh()))));
    EXPECT_EQ(nullptr, Cache->getMeshFilename(intrusive_ptr<const IAnimatedMesh>(frameMesh())));
    // The name is in the cache, but being loaded also needs a mesh behind it.
    EXPECT_FALSE(Cache->isMeshLoaded("none"));

    // Renaming moves the entry to its new place: "a" sorts before "none" and "x", so y goes from
    // index 2 to 0. Without that move the binary search would run over an unsorted list.
    EXPECT_TRUE(Cache->setMeshFilename(yFrame, "a"));
    EXPECT_EQ(y, Cache->getMeshByIndex(0));
    Cache->removeMesh(yFrame);
    // Null must match nothing. If it were compared with the stored pointers, it would remove the
    // "none" entry, whose mesh is null as well.
    Cache->removeMesh(intrusive_ptr<const IMesh>());
    Cache->removeMesh(intrusive_ptr<const IAnimatedMesh>());
    EXPECT_EQ((std::vector<std::string>{"none", "x"}), names());
    // Only the test's own pointer is left, so the removal gave up the cache's reference.
    EXPECT_EQ(1, y->getReferenceCount());
}

// Both names fold to "same" and both entries are kept, because adding doesn't replace.
TEST_F(MeshCacheTest, DuplicateNames)
{
    intrusive_ptr<SAnimatedMesh> one = frameMesh(), two = frameMesh();
    Cache->addMesh("same", one);
    Cache->addMesh("SAME", two);
    ASSERT_EQ(2u, Cache->getMeshCount());
    // The order of the two is read from the cache and not assumed. The test asks only that a name
    // lookup agrees with index 0.
    const intrusive_ptr<IAnimatedMesh> first = Cache->getMeshByIndex(0);
    const intrusive_ptr<IAnimatedMesh> second = Cache->getMeshByIndex(1);
    EXPECT_EQ(first, Cache->getMeshByFilename("same"));
    // Removal goes by mesh and not by name, so the other entry with the same name has to survive.
    Cache->removeMesh(intrusive_ptr<const IAnimatedMesh>(second));
    ASSERT_EQ(1u, Cache->getMeshCount());
    EXPECT_EQ(first, Cache->getMeshByIndex(0));
}

TEST_F(MeshCacheTest, BinarySearchAgreesWithALinearSearch)
{
    platform::SRand(7);
    std::vector<std::pair<std::string, intrusive_ptr<IAnimatedMesh>>> added;
    for (int i = 0; i < 300; ++i) {
        std::string name;
        // Names have 1 to 4 characters drawn from five. Only five one-character names exist, and
        // about a quarter of the 300 draws have that length, so duplicates are plentiful.
        const int length = 1 + platform::Rand() % 4;
        for (int k = 0; k < length; ++k)
            name += "aBz\xE9_"[platform::Rand() % 5];
        intrusive_ptr<IAnimatedMesh> m = frameMesh();
        Cache->addMesh(name.c_str(), m);
        // Keeps the name as it was given, capitals included, for the lookups at the end.
        added.emplace_back(name, m);
    }
    // Checks each neighbouring pair with the cache's own comparison. Asking that cur is not less
    // than prev, and not that prev is less than cur, lets equal names stand side by side.
    for (u32 i = 1; i < Cache->getMeshCount(); ++i) {
        CMeshCache::MeshEntry prev{Cache->getMeshFilename(i - 1), nullptr};
        CMeshCache::MeshEntry cur{Cache->getMeshFilename(i), nullptr};
        EXPECT_FALSE(cur < prev) << i;
    }
    for (const auto& a : added) {
        // The reference: the first entry, in stored order, with that lower-cased name.
        std::string key = a.first;
        for (char& ch : key)
            if (ch >= 'A' && ch <= 'Z')
                ch = char(ch + 32);
        // Stays null until the first match and so also ends the loop. That works because every
        // mesh added in this test is non-null.
        intrusive_ptr<IAnimatedMesh> expected;
        for (u32 i = 0; i < Cache->getMeshCount() && !expected; ++i)
            if (key == Cache->getMeshFilename(i))
                expected = Cache->getMeshByIndex(i);
        // The name goes in unfolded, so the search is tested together with its lower-casing.
        EXPECT_EQ(expected, Cache->getMeshByFilename(a.first.c_str())) << a.first;
    }
}

// A mesh counts as unused when the cache holds the only reference to it; an entry without a mesh
// goes too.
TEST_F(MeshCacheTest, ClearUnusedMeshesKeepsWhatOthersHold)
{
    intrusive_ptr<SAnimatedMesh> kept = frameMesh();
    Cache->addMesh("kept", kept);
    Cache->addMesh("dropped", frameMesh());
    Cache->addMesh("empty", nullptr);
    Cache->addMesh("also dropped", frameMesh());
    // In sorted order the three entries to drop stand next to each other, ahead of "kept". A sweep
    // that stepped past the neighbour of an erased entry would leave one behind.
    Cache->clearUnusedMeshes();
    EXPECT_EQ((std::vector<std::string>{"kept"}), names());
    kept.reset();
    Cache->clearUnusedMeshes();
    EXPECT_EQ(0u, Cache->getMeshCount());
}

TEST_F(MeshCacheTest, GeneratingOperations)
{
    // Without a name there is no key to store the mesh under, so the call gives null.
    EXPECT_EQ(nullptr, Cache->addSphereMesh(1, nullptr, 1.f, 8, 8));
    intrusive_ptr<IAnimatedMesh> sphere = Cache->addSphereMesh(1, "Ball", 1.f, 8, 8);
    ASSERT_TRUE(sphere);
    EXPECT_EQ(1u, sphere->getFrameCount());
    EXPECT_FLOAT_EQ(1.f, sphere->getBoundingBox().MaxEdge.Y);
    // The same name gives the cached sphere, whatever the radius.
    EXPECT_EQ(sphere, Cache->addSphereMesh(1, "ball", 5.f, 8, 8));
    // Generated meshes enter under the folded name like added ones. The box above still had the
    // first radius, 1, since the call with 5 built nothing.
    EXPECT_EQ(sphere, Cache->getMeshByFilename("BALL"));

    intrusive_ptr<IAnimatedMesh> arrow = Cache->addArrowMesh(
        0x60003, "arrow", video::SColor(255, 0, 0, 255), video::SColor(0, 255, 0, 255), 4, 8,
        10.f, 6.f, 0.5f, 1.f);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(2u, arrow->getMeshBufferCount());
    // The height of 10 passed above comes back as the top of the bounding box.
    EXPECT_FLOAT_EQ(10.f, arrow->getBoundingBox().MaxEdge.Y);

    intrusive_ptr<IAnimatedMesh> hills = Cache->addHillPlaneMesh(
        1, "hills", core::dimension2d<f32>(1, 1), core::dimension2d<u32>(4, 4), nullptr, nullptr,
        0.f, core::dimension2d<f32>(0, 0), core::dimension2d<f32>(1, 1));
    ASSERT_TRUE(hills);
    // The ball, the arrow and the hills; the second sphere call added no entry.
    EXPECT_EQ(3u, Cache->getMeshCount());

    // Refused arguments and the terrain generator add nothing.
    EXPECT_EQ(nullptr, Cache->addHillPlaneMesh(1, "flat", core::dimension2d<f32>(1, 1),
                                               core::dimension2d<u32>(0, 4), nullptr, nullptr,
                                               1.f, core::dimension2d<f32>(1, 1),
                                               core::dimension2d<f32>(1, 1)));
    EXPECT_EQ(nullptr, Cache->addTerrainMesh("terrain", nullptr, nullptr,
                                             core::dimension2d<f32>(1, 1), 1.f,
                                             core::dimension2d<s32>(16, 16)));
    // The count is unchanged, so neither the plane with zero tiles along one side nor the terrain
    // call left an entry behind its null result.
    EXPECT_EQ(3u, Cache->getMeshCount());
}

} // namespace
