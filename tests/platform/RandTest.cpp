#include "platform/Rand.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// The classic sequence, checked by hand against the recurrence for the first steps.
const int FirstValuesSeed1[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};

TEST(PlatformRand, FirstValuesForSeedOneAndAfterReseeding)
{
    platform::SRand(1);
    for (int expected : FirstValuesSeed1)
        EXPECT_EQ(expected, platform::Rand());

    // Seeding again restarts the same sequence.
    platform::SRand(1);
    EXPECT_EQ(FirstValuesSeed1[0], platform::Rand());

    // Another seed gives another sequence: next = 42 * 1103515245 + 12345 (mod 2^32).
    platform::SRand(42);
    const std::uint32_t next = 42u * 1103515245u + 12345u;
    EXPECT_EQ(int((next / 65536u) % 32768u), platform::Rand());
}

TEST(PlatformRand, StaysInRange)
{
    platform::SRand(7);
    for (int i = 0; i < 100000; ++i) {
        const int v = platform::Rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, platform::RAND_MAX_VALUE);
    }
}

// Threads drawing together still walk the one sequence: every step is taken exactly once, so
// the multiset of all values drawn equals that of a single thread drawing as many.
TEST(PlatformRand, ThreadsShareOneSequenceWithoutLosingSteps)
{
    const int perThread = 20000;
    const int threads = 4;

    platform::SRand(123);
    std::multiset<int> expected;
    for (int i = 0; i < perThread * threads; ++i)
        expected.insert(platform::Rand());

    platform::SRand(123);
    std::vector<std::vector<int>> drawn(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&drawn, t] {
            for (int i = 0; i < perThread; ++i)
                drawn[t].push_back(platform::Rand());
        });
    for (std::thread& th : pool)
        th.join();

    std::multiset<int> got;
    for (const std::vector<int>& v : drawn)
        got.insert(v.begin(), v.end());
    EXPECT_EQ(expected, got);
}

} // namespace
