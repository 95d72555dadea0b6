/*
 * Tests a process-wide memory area that hands out blocks like a stack: a new block goes on top,
 * and the top sinks when the highest block in use is released. A block takes whole 4-byte words
 * plus one tag word at each end, and the expected numbers follow from that. A block released below
 * another stays as a free run, merges with free neighbours and returns with the block above it.
 * Requests that do not fit go to the heap while excess is enabled and otherwise give null. The
 * fixture rebuilds the area for each test and checks at the end that no block is left in use.
 */
#include "engine/core/ProcessBuffer.h"
#include "engine/core/ProcessBufferScopes.h"

#include "RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vantry::core;

const int AreaBytes = 0x10000;

class ProcessBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Asking for the current size does nothing, so going through 0 first guarantees a new,
        // empty area.
        ASSERT_EQ(0, setProcessBufferHeapSize(0));
        ASSERT_EQ(0, setProcessBufferHeapSize(AreaBytes));
        setProcessBufferHeapExcessEnabled(true);
        Begin = static_cast<char*>(allocProcessBuffer(0)) - 4; // the first block's header
        // The probe block must go back, or used() would start at 8 instead of 0.
        releaseProcessBuffer(Begin + 4);
    }
    void TearDown() override
    {
        // With a null logger the dump only counts the blocks in use. The check comes before the
        // resize, which is refused while blocks are live.
        EXPECT_EQ(0, dumpProcessBufferAllocations(nullptr, vantry::ELL_INFORMATION));
        setProcessBufferHeapExcessEnabled(true);
        setProcessBufferHeapSize(0);
    }
    // Bytes between the area's start and its top, read from the free space.
    static int used() { return AreaBytes - 8 - getProcessBufferHeapAvailableMemory(); }
    // Tells blocks of the area from those that came from the heap.
    bool inArea(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return c >= Begin && c < Begin + AreaBytes;
    }

    char* Begin = nullptr;
};

TEST_F(ProcessBufferTest, RequestsTakeWholeWordsAndTwoTags)
{
    EXPECT_EQ(AreaBytes, getProcessBufferHeapSize());
    // The reported space already leaves out the two tags of the next block, so it is the largest
    // payload that still fits: 65536 - 8.
    EXPECT_EQ(65528, getProcessBufferHeapAvailableMemory());
    // 10 bytes round up to 3 words, and two tags make 5 words or 20 bytes. The next header
    // therefore lies at offset 20 and its payload at 24.
    void* ten = allocProcessBuffer(10);
    EXPECT_EQ(Begin + 4, ten);
    EXPECT_EQ(65508, getProcessBufferHeapAvailableMemory()); // 5 words
    void* zero = allocProcessBuffer(0);
    EXPECT_EQ(Begin + 24, zero);
    EXPECT_EQ(65500, getProcessBufferHeapAvailableMemory()); // 2 words
    releaseProcessBuffer(zero);
    releaseProcessBuffer(ten);
    EXPECT_EQ(65528, getProcessBufferHeapAvailableMemory());
}

TEST_F(ProcessBufferTest, OutOfOrderReleasesMergeAndReturnWithTheBlockAbove)
{
    // First and second; the first released stays as a run below the second.
    void* a = allocProcessBuffer(16);
    void* b = allocProcessBuffer(16);
    releaseProcessBuffer(a);
    // Each block takes 4 + 2 words, 24 bytes. The top stays at 48 because b lies above the
    // released a.
    EXPECT_EQ(48, used());
    EXPECT_EQ(1, dumpProcessBufferAllocations(nullptr, vantry::ELL_INFORMATION));
    releaseProcessBuffer(b);
    EXPECT_EQ(0, used());

    // Three: the middle, then the lowest, merge into one run below the third.
    a = allocProcessBuffer(4);
    b = allocProcessBuffer(8);
    void* c = allocProcessBuffer(12);
    releaseProcessBuffer(b);
    releaseProcessBuffer(a);
    EXPECT_EQ(48, used()); // 3 + 4 + 5 words
    // A new block still goes on top, not into the run.
    void* d = allocProcessBuffer(4);
    // The free run of 7 words could hold this 3-word block, but space below the top is not reused.
    EXPECT_EQ(Begin + 48 + 4, d);
    releaseProcessBuffer(d);
    releaseProcessBuffer(c);
    EXPECT_EQ(0, used());
}

// Every release order of five blocks: after each release the top is the end of the highest
// block still in use, and the count of blocks in use is right.
TEST_F(ProcessBufferTest, EveryReleaseOrderEmptiesTheArea)
{
    // With rounding and tags the blocks take 8, 16, 24, 12 and 48 bytes, so they end at 8, 24, 48,
    // 60 and 108. If the last block goes first the top falls to 60; if the fourth was already free
    // it falls to 48.
    const int sizes[5] = {0, 7, 16, 1, 40};
    // next_permutation visits all 120 orders only when it starts from the sorted one.
    std::vector<int> order = {0, 1, 2, 3, 4};
    int permutations = 0;
    do {
        void* blocks[5];
        int ends[5];
        for (int i = 0; i < 5; ++i) {
            blocks[i] = allocProcessBuffer(sizes[i]);
            ASSERT_TRUE(inArea(blocks[i]));
            ends[i] = used();
        }
        bool live[5] = {true, true, true, true, true};
        for (int step = 0; step < 5; ++step) {
            const int k = order[step];
            releaseProcessBuffer(blocks[k]);
            live[k] = false;
            int expectedTop = 0;
            int liveCount = 0;
            for (int i = 0; i < 5; ++i)
                if (live[i]) {
                    // Blocks were taken in rising address order, so the last live one seen is the
                    // highest. With none left the expected top stays 0.
                    expectedTop = ends[i];
                    ++liveCount;
                }
            ASSERT_EQ(expectedTop, used()) << "permutation " << permutations << " step " << step;
            ASSERT_EQ(liveCount, dumpProcessBufferAllocations(nullptr, vantry::ELL_INFORMATION));
        }
        ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(120, permutations);
}

// Random interleaved takes and releases against a model: payloads never overlap (each keeps
// its fill pattern) and the top always matches the highest live block.
TEST_F(ProcessBufferTest, RandomInterleavingKeepsPayloadsIntact)
{
    struct SLive
    {
        unsigned char* p;
        int bytes;
        unsigned char fill;
    };
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 generator(12345);
    std::vector<SLive> live;
    for (int op = 0; op < 5000; ++op) {
        const bool take = live.empty() || (generator() % 100) < 55;
        // At 200 live blocks a take turns into a release, which bounds the list.
        if (take && live.size() < 200) {
            const int bytes = static_cast<int>(generator() % 300);
            unsigned char* p = static_cast<unsigned char*>(allocProcessBuffer(bytes));
            ASSERT_NE(nullptr, p);
            const unsigned char fill = static_cast<unsigned char>(op);
            std::memset(p, fill, bytes);
            live.push_back({p, bytes, fill});
        } else if (!live.empty()) {
            const std::size_t k = generator() % live.size();
            for (int i = 0; i < live[k].bytes; ++i)
                ASSERT_EQ(live[k].fill, live[k].p[i]) << "op " << op;
            releaseProcessBuffer(live[k].p);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        }
        int top = 0;
        // Free runs are not reused, so the area can fill up and later blocks may come from the
        // heap. Those do not affect the top and are skipped.
        for (const SLive& l : live)
            if (inArea(l.p))
                top = std::max(top, static_cast<int>(reinterpret_cast<char*>(l.p) - Begin) +
                                        (l.bytes + 3) / 4 * 4 + 4);
        ASSERT_EQ(top, used()) << "op " << op;
    }
    for (const SLive& l : live)
        releaseProcessBuffer(l.p);
    EXPECT_EQ(0, used());
}

TEST_F(ProcessBufferTest, RequestsThatDoNotFitUseTheHeapWhileExcessIsOn)
{
    // The payload alone equals the area, so with its tags it cannot fit and comes from the heap,
    // leaving the top at 0.
    void* big = allocProcessBuffer(AreaBytes);
    ASSERT_NE(nullptr, big);
    EXPECT_FALSE(inArea(big));
    std::memset(big, 1, AreaBytes);
    EXPECT_EQ(0, used());
    releaseProcessBuffer(big);

    setProcessBufferHeapExcessEnabled(false);
    EXPECT_FALSE(isProcessBufferHeapExcessEnabled());
    EXPECT_EQ(nullptr, allocProcessBuffer(AreaBytes));
    void* exact = allocProcessBuffer(AreaBytes - 8); // the whole free space
    EXPECT_TRUE(inArea(exact));
    // The area is completely full, and the two tags a further block would need make the figure
    // negative. Even an empty request fails now.
    EXPECT_EQ(-8, getProcessBufferHeapAvailableMemory());
    EXPECT_EQ(nullptr, allocProcessBuffer(0));
    releaseProcessBuffer(exact);
    EXPECT_EQ(nullptr, allocProcessBuffer(-1));
    // Rounding this size up to whole words by adding 3 first would overflow an int.
    EXPECT_EQ(nullptr, allocProcessBuffer(0x7FFFFFFF)); // no overflow in the word count
    releaseProcessBuffer(nullptr);
}

TEST_F(ProcessBufferTest, ResizeIsRefusedWhileBlocksAreInUse)
{
    void* a = allocProcessBuffer(8);
    // A result of 1 means refused: moving the area would invalidate the pointer held in a.
    EXPECT_EQ(1, setProcessBufferHeapSize(1024));
    EXPECT_EQ(AreaBytes, getProcessBufferHeapSize());
    EXPECT_EQ(0, setProcessBufferHeapSize(AreaBytes)); // same size: nothing to do
    releaseProcessBuffer(a);
    EXPECT_EQ(0, setProcessBufferHeapSize(1023));     // rounded up to whole words
    EXPECT_EQ(1024, getProcessBufferHeapSize());
    EXPECT_EQ(0, setProcessBufferHeapSize(0));
    EXPECT_EQ(0, getProcessBufferHeapSize());
    // No area leaves 0 bytes, less the 8 for tags.
    EXPECT_EQ(-8, getProcessBufferHeapAvailableMemory());
    EXPECT_EQ(0, setProcessBufferHeapSize(AreaBytes));
}

TEST_F(ProcessBufferTest, WithoutAnAreaEveryRequestIsAHeapArray)
{
    ASSERT_EQ(0, setProcessBufferHeapSize(0));
    void* p = allocProcessBuffer(10);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(-8, getProcessBufferHeapAvailableMemory());
    // Release has to recognise a heap block even when there is no area to compare it with.
    releaseProcessBuffer(p);
    setProcessBufferHeapExcessEnabled(false);
    EXPECT_EQ(nullptr, allocProcessBuffer(10));
}

TEST_F(ProcessBufferTest, DumpListsBlocksInUse)
{
    vantry::test::CRecordingLogger logger;
    void* a = allocProcessBuffer(10);
    void* b = allocProcessBuffer(3);
    void* c = allocProcessBuffer(100);
    releaseProcessBuffer(b);
    // The lines come in address order and show the payload rounded to words without the tags, so
    // 10 bytes are listed as 12. The released b does not appear.
    EXPECT_EQ(2, dumpProcessBufferAllocations(&logger, vantry::ELL_WARNING));
    ASSERT_EQ(2u, logger.Lines.size());
    char expected[64];
    std::snprintf(expected, sizeof(expected), "0x%08lx: %8d",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(a)), 12);
    EXPECT_EQ(expected, logger.Lines[0]);
    std::snprintf(expected, sizeof(expected), "0x%08lx: %8d",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(c)), 100);
    EXPECT_EQ(expected, logger.Lines[1]);
    EXPECT_EQ(vantry::ELL_WARNING, logger.Levels[0]);
    releaseProcessBuffer(c);
    releaseProcessBuffer(a);
}

TEST_F(ProcessBufferTest, ASecondReleaseIsRefusedAndChangesNothing)
{
    vantry::test::SInstalledLogger installed;
    void* a = allocProcessBuffer(8);
    void* b = allocProcessBuffer(8);
    void* c = allocProcessBuffer(8);
    // c lies above b, so b stays behind as a free run and the second release still finds it marked
    // as free.
    releaseProcessBuffer(b);
    const int before = used();
    releaseProcessBuffer(b);
    EXPECT_EQ(before, used());
    ASSERT_EQ(1u, installed.Logger.Lines.size());
    EXPECT_EQ(vantry::ELL_ERROR, installed.Logger.Levels[0]);
    releaseProcessBuffer(c);
    // Releasing c also takes back the run of b, leaving only a: 8 bytes and two tags.
    EXPECT_EQ(16, used());
    releaseProcessBuffer(a);
    EXPECT_EQ(0, used());
}

TEST_F(ProcessBufferTest, ScopedArrayGivesItsBlockBack)
{
    {
        SScopedProcessArray<float> values(static_cast<float*>(allocProcessBuffer(16 * 4)));
        values[15] = 1.f;
        // 16 floats are 64 bytes, plus 8 for the tags.
        EXPECT_EQ(72, used());
        SScopedProcessArray<char> none;
        EXPECT_EQ(nullptr, none.get());
    }
    EXPECT_EQ(0, used());
}

// Requests are int byte counts inside: a size_t size past them is refused, never cut down to
// a small block that its caller would then overrun.
TEST_F(ProcessBufferTest, SizesPastTheIntRangeAreRefusedByTheScopes)
{
    struct SCase
    {
        std::size_t bytes;
        bool served;
    };
    // Cut to an int, 2^32 + 4 would become 4 and SIZE_MAX - 4 would become -5. INT_MAX is refused
    // as well, although it fits an int.
    static const SCase Cases[] = {
        {8, true},
        {std::size_t(INT_MAX), false},
        {std::size_t(1) << 32, false},
        {(std::size_t(1) << 32) + 4, false},
        {SIZE_MAX - 4, false},
    };
    for (const SCase& c : Cases) {
        void* aligned = allocAlignedProcessBuffer(c.bytes);
        EXPECT_EQ(c.served, aligned != nullptr) << c.bytes;
        // Refused sizes pass null here, which the release accepts.
        releaseAlignedProcessBuffer(aligned);
        SSharedProcessArray<unsigned char> array(c.bytes);
        EXPECT_EQ(c.served, array.get() != nullptr) << c.bytes;
    }
    EXPECT_EQ(0, used());
}

TEST_F(ProcessBufferTest, EngineStepsMakeAndFreeTheAreaAndReportSurvivors)
{
    vantry::test::SInstalledLogger installed;
    // Removes the fixture's area, so the engine step has to create its own.
    ASSERT_EQ(0, setProcessBufferHeapSize(0));
    detail::initProcessBufferHeap(true);
    EXPECT_EQ(0x10000, getProcessBufferHeapSize());

    void* survivor = allocProcessBuffer(20);
    detail::initProcessBufferHeap(false);
    EXPECT_EQ(0, getProcessBufferHeapSize());
    // One heading, one line for each surviving block and one closing line; the area is given up
    // even though a block is live.
    ASSERT_EQ(3u, installed.Logger.Lines.size());
    EXPECT_EQ("Freeing process buffer heap would fail due to the following allocated blocks:",
              installed.Logger.Lines[0]);
    EXPECT_NE(std::string::npos, installed.Logger.Lines[1].find(":       20"));
    EXPECT_EQ("Freeing anyways (at Vantry exit)", installed.Logger.Lines[2]);
    for (vantry::ELOG_LEVEL level : installed.Logger.Levels)
        EXPECT_EQ(vantry::ELL_ERROR, level);

    // The survivor's memory stays valid, and its late release is ignored rather than handed
    // to the heap as a pointer into the middle of the old area.
    std::memset(survivor, 7, 20);
    releaseProcessBuffer(survivor);
    EXPECT_EQ(0, getProcessBufferHeapSize());
    // A new area can be made after the forced end, and TearDown's count shows that the old
    // survivor is not part of it.
    ASSERT_EQ(0, setProcessBufferHeapSize(AreaBytes));
}

} // namespace
