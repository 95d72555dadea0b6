/*
 * Checks the engine's shared element pools and its constant identity matrix. Matrix elements are
 * taken as raw memory and filled by placement new, while boxes go through construct() and
 * destroy(). The pools outlive a test, so the tests return the elements they took.
 */
#include "engine/core/MemoryPools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

TEST(MemoryPools, MatricesComeFromBlocksThatStartAt32AndDouble)
{
    boost::pool<vantry::core::SAlignedMalloc<4>>& pool = vantry::memory::Matrix4Pool;
    EXPECT_EQ(68u, pool.get_requested_size());
    std::vector<void*> taken;
    std::set<void*> distinct;
    // The first two blocks hold 32 + 64 = 96 elements, so the last four need the block of 128.
    // That presumes a pool with no earlier growth, because returning elements does not lower the
    // next block size.
    for (int i = 0; i < 100; ++i) {
        void* p = pool.malloc();
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 4);
        // A whole matrix fits in every element.
        vantry::core::matrix4* m = new (p) vantry::core::matrix4(vantry::core::IdentityMatrix);
        EXPECT_TRUE(m->getIdentityFlag());
        taken.push_back(p);
        distinct.insert(p);
    }
    EXPECT_EQ(100u, distinct.size());
    // 100 elements took blocks of 32, 64 and 128: the next block holds 256.
    EXPECT_EQ(256u, pool.get_next_size());
    for (void* p : taken) {
        EXPECT_TRUE(pool.is_from(p));
        pool.free(p);
    }
}

TEST(MemoryPools, BoxesAreConstructedAndDestroyedInThePool)
{
    std::vector<vantry::core::aabbox3df*> boxes;
    for (int i = 0; i < 40; ++i) {
        vantry::core::aabbox3df* box = vantry::memory::Aabbox3dfPool.construct();
        ASSERT_NE(nullptr, box);
        box->MinEdge.X = float(i);
        boxes.push_back(box);
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(float(i), boxes[i]->MinEdge.X);
    for (vantry::core::aabbox3df* box : boxes) {
        EXPECT_TRUE(vantry::memory::Aabbox3dfPool.is_from(box));
        vantry::memory::Aabbox3dfPool.destroy(box);
    }
}

TEST(MemoryPools, IdentityMatrixCarriesItsFlag)
{
    const vantry::core::matrix4& m = vantry::core::IdentityMatrix;
    EXPECT_TRUE(m.getIdentityFlag());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(r == c ? 1.f : 0.f, m(r, c)) << r << "," << c;
}

} // namespace
