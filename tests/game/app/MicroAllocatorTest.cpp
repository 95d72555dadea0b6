/*
 * Checks a pool allocator for requests of up to 256 bytes, and the heap manager functions that
 * also serve larger ones. The allocator tests hand it a recording heap, so each chunk it takes or
 * gives back shows up as an entry in a map that the test can count. The manager tests see only
 * pointers and contents, so they judge by addresses and byte patterns. A block is freed together
 * with the chunk it belongs to, which has to be looked up first. The last test works on a global
 * manager and needs it to be null on entry.
 */
#include "game/app/HeapManager.h"
#include "game/app/MicroAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

using namespace MICRO_ALLOCATOR;

// A system-heap source that records what is outstanding and can be told to refuse.
struct CRecordingHeap : MicroHeap
{
    void* micro_malloc(std::size_t size) override
    {
        if (refuse)
            return nullptr;
        void* p = std::malloc(size);
        live[p] = size;
        ++mallocs;
        return p;
    }
    void micro_free(void* pointer) override
    {
        // `erase` returns how many entries it removed, so an unknown pointer or a second free
        // gives 0 and fails the running test.
        EXPECT_EQ(1u, live.erase(pointer)) << "freeing memory the heap did not give";
        std::free(pointer);
    }
    void* micro_realloc(void* pointer, std::size_t size) override
    {
        if (refuse)
            return nullptr;
        // The old entry goes first because `realloc` may return the same address, and erasing
        // afterwards would then drop the new entry.
        live.erase(pointer);
        void* p = std::realloc(pointer, size);
        live[p] = size;
        return p;
    }
    // Matches the exact size requested, so passing the chunk size counts heap chunks and leaves
    // out bookkeeping allocations of other sizes.
    size_t LiveOfSize(std::size_t size) const
    {
        return size_t(std::count_if(live.begin(), live.end(),
                                    [size](const auto& e) { return e.second == size; }));
    }

    std::map<void*, std::size_t> live;
    // Counts successful `micro_malloc` calls and is not lowered by frees, so an unchanged value
    // means no new memory was taken, not even briefly.
    int mallocs = 0;
    bool refuse = false;
};

// Ties an allocator to a scope. Declare the heap before it: the destructor still returns memory to
// that heap, and locals are destroyed in reverse order.
struct SAllocator
{
    SAllocator(CRecordingHeap& heap, unsigned int chunkSize)
        : Heap(heap), A(createMicroAllocator(&heap, chunkSize))
    {
    }
    ~SAllocator() { releaseMicroAllocator(A); }
    void Free(void* p) { A->free(p, A->isMicroAlloc(p)); }

    CRecordingHeap& Heap;
    MicroAllocator* A;
};

struct SSizeCase
{
    unsigned int request;
    unsigned int block;  // 0: not a small block
};
// Tries both sides of each block size: 128 still fits a 128-byte block, while 129 moves up to 256.
// A request of 0 still gets the smallest block, and 257 is the first size outside the pools.
const SSizeCase SizeCases[] = {
    {0, 8},   {1, 8},    {8, 8},     {9, 16},    {16, 16},   {17, 32},   {32, 32},
    {33, 64}, {64, 64},  {65, 128},  {128, 128}, {129, 256}, {256, 256}, {257, 0},
    {4096, 0},
};

TEST(MicroAllocator, RequestsGetTheBlockSizeOfTheirPool)
{
    HeapManager* manager = createHeapManager(65536);
    ASSERT_NE(nullptr, manager);
    CRecordingHeap probeHeap;
    SAllocator probe(probeHeap, 65536);
    for (const SSizeCase& c : SizeCases) {
        void* p = heap_malloc(manager, c.request);
        ASSERT_NE(nullptr, p) << c.request;
        std::memset(p, 0xA5, c.request);  // the whole request is usable
        void* q = probe.A->malloc(c.request);
        MemoryChunk* chunk = probe.A->isMicroAlloc(q);
        // For 257 and 4096 `q` is null, so this also expects the chunk lookup and the size query
        // to cope with null and yield 0.
        EXPECT_EQ(c.block, probe.A->getChunkSize(chunk)) << c.request;
        if (c.block)
            EXPECT_EQ(0u, (static_cast<unsigned char*>(q) - chunk->m_start) % c.block);
        else
            EXPECT_EQ(nullptr, q) << "the allocator itself takes nothing above 256";
        if (q)
            probe.A->free(q, chunk);
        heap_free(manager, p);
    }
    releaseHeapManager(manager);
}

TEST(MicroAllocator, FirstChunksHoldAChunkOfBlocksWithoutTouchingTheHeap)
{
    struct SCount { unsigned int size; unsigned int blocks; };
    const SCount counts[] = {{8, 8192}, {256, 256}};
    for (const SCount& c : counts) {
        CRecordingHeap heap;
        SAllocator s(heap, 65536);
        // Taken after construction, since creating the allocator already takes memory from the
        // heap.
        const int baseline = heap.mallocs;
        std::vector<void*> blocks;
        for (unsigned int i = 0; i < c.blocks; ++i)
            blocks.push_back(s.A->malloc(c.size));
        EXPECT_EQ(baseline, heap.mallocs) << c.size;
        std::sort(blocks.begin(), blocks.end());
        EXPECT_EQ(blocks.end(), std::adjacent_find(blocks.begin(), blocks.end())) << c.size;
        // With n blocks packed end to end, the first and last starts lie n - 1 blocks apart: 8 *
        // 8191 = 65528 bytes for the 8-byte pool.
        EXPECT_EQ(c.size * (c.blocks - 1),
                  size_t(static_cast<char*>(blocks.back()) - static_cast<char*>(blocks[0])));
        // One block more than the first chunk holds, which forces the pool to fetch a second
        // chunk.
        void* extra = s.A->malloc(c.size);
        EXPECT_EQ(1u, heap.LiveOfSize(65536)) << "one chunk from the heap, " << c.size;
        s.Free(extra);
        for (void* p : blocks)
            s.Free(p);
    }
}

TEST(MicroAllocator, ChunksFromTheHeapGoBackWhenEmpty)
{
    CRecordingHeap heap;
    SAllocator s(heap, 1024);  // 8 blocks of 128 bytes per chunk
    std::vector<void*> first, second;
    // 100 bytes round up to a 128-byte block, so these eight fill the first chunk of the same pool
    // that the next loop draws from.
    for (int i = 0; i < 8; ++i)
        first.push_back(s.A->malloc(100));
    for (int i = 0; i < 8; ++i)
        second.push_back(s.A->malloc(128));
    EXPECT_EQ(1u, heap.LiveOfSize(1024));
    MemoryChunk* heapChunk = s.A->isMicroAlloc(second[0]);
    ASSERT_NE(s.A->isMicroAlloc(first[0]), heapChunk);
    // The heap chunk's blocks, freed in any order: the memory goes back with the last one.
    for (int i : {3, 0, 7, 1, 2, 6, 5})
        s.Free(second[i]);
    // Seven of the eight blocks are back; index 4 was left out, and that one block keeps the chunk
    // alive.
    EXPECT_EQ(1u, heap.LiveOfSize(1024));
    s.Free(second[4]);
    EXPECT_EQ(0u, heap.LiveOfSize(1024));
    // The pool's first chunk stays even when empty.
    for (void* p : first)
        s.Free(p);
    EXPECT_EQ(0u, heap.LiveOfSize(1024));
    // The emptied slot stays the pool's current chunk: the next request refills it.
    void* again = s.A->malloc(128);
    EXPECT_EQ(1u, heap.LiveOfSize(1024));
    EXPECT_EQ(heapChunk, s.A->isMicroAlloc(again));
    s.Free(again);
    EXPECT_EQ(0u, heap.LiveOfSize(1024));
}

TEST(MicroAllocator, ManyChunksAndGroupsAreFoundAndGivenBack)
{
    CRecordingHeap heap;
    SAllocator s(heap, 256);  // one 256-byte block per chunk: 32 chunks fill a group
    const size_t groupsBefore = heap.live.size();
    std::vector<void*> blocks;
    for (int i = 0; i < 80; ++i) {
        void* p = s.A->malloc(200);
        ASSERT_NE(nullptr, p);
        // The request was for 200 bytes but the block has 256, so the whole chunk is filled. The
        // values 0 to 79 fit in a byte and tell the blocks apart.
        std::memset(p, i, 256);
        blocks.push_back(p);
    }
    // The first of the 80 blocks comes from the pool's first chunk, so 79 come from the heap, more
    // than two groups of 32 can hold.
    EXPECT_EQ(79u, heap.LiveOfSize(256));
    // Every block is found in its own chunk (bisection over the ranges) and kept its bytes.
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Looks up the last byte of the block rather than its start, so the upper end of each
        // chunk's range is tested too.
        MemoryChunk* chunk = s.A->isMicroAlloc(static_cast<char*>(blocks[i]) + 255);
        ASSERT_NE(nullptr, chunk) << i;
        EXPECT_EQ(static_cast<unsigned char*>(blocks[i]), chunk->m_start) << i;
        EXPECT_EQ(static_cast<unsigned char>(i), static_cast<unsigned char*>(blocks[i])[255]);
    }
    int onStack = 0;
    EXPECT_EQ(nullptr, s.A->isMicroAlloc(&onStack));
    // Free from both ends towards the middle; every heap chunk goes back.
    for (size_t i = 0; i < blocks.size() / 2; ++i) {
        s.Free(blocks[i]);
        s.Free(blocks[blocks.size() - 1 - i]);
    }
    EXPECT_EQ(0u, heap.LiveOfSize(256));
    EXPECT_LT(groupsBefore, heap.live.size()) << "groups stay until the allocator is released";
}

TEST(MicroAllocator, ReleaseGivesEverythingBackToTheHeap)
{
    CRecordingHeap heap;
    // Released by hand, because the heap has to be inspected after the release and `SAllocator`
    // would release only at the end of the scope.
    MicroAllocator* a = createMicroAllocator(&heap, 256);
    for (int i = 0; i < 40; ++i)
        a->malloc(130);
    a->malloc(8);
    releaseMicroAllocator(a);
    EXPECT_TRUE(heap.live.empty());
}

TEST(MicroAllocator, RefusedHeapMemoryGivesNull)
{
    CRecordingHeap heap;
    SAllocator s(heap, 256);
    void* first = s.A->malloc(256);
    ASSERT_NE(nullptr, first);
    heap.refuse = true;
    // A 256-byte chunk holds a single block of this size and `first` occupies it, so this request
    // depends on the refusing heap.
    EXPECT_EQ(nullptr, s.A->malloc(256));
    EXPECT_NE(nullptr, s.A->malloc(8)) << "a pool with room still serves";
    heap.refuse = false;
    EXPECT_NE(nullptr, s.A->malloc(256));

    CRecordingHeap none;
    none.refuse = true;
    EXPECT_EQ(nullptr, createMicroAllocator(&none, 65536));
    // `heap` serves requests again by now, so the null comes from the chunk size and not from
    // refused memory.
    EXPECT_EQ(nullptr, createMicroAllocator(&heap, 255)) << "too small for a 256-byte block";
}

TEST(MicroAllocator, ReallocationCopiesTheSmallerOfTheTwoSizes)
{
    HeapManager* manager = createHeapManager(1024);
    CRecordingHeap probeHeap;
    unsigned char* small = static_cast<unsigned char*>(heap_malloc(manager, 16));
    for (int i = 0; i < 16; ++i)
        small[i] = static_cast<unsigned char>(i + 1);
    unsigned char* grown = static_cast<unsigned char*>(heap_realloc(manager, small, 100));
    // 100 bytes need a 128-byte block, so the data cannot stay in the 16-byte one.
    ASSERT_NE(small, grown);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i + 1, grown[i]);
    // The old 16-byte block went back: the next 16-byte request gets it again.
    void* reused = heap_malloc(manager, 10);
    EXPECT_EQ(static_cast<void*>(small), reused);
    heap_free(manager, reused);

    // 128-byte block down to 10 bytes, then out to the system heap and back in.
    std::memset(grown + 16, 0x77, 112);
    unsigned char* shrunk = static_cast<unsigned char*>(heap_realloc(manager, grown, 10));
    EXPECT_EQ(1, shrunk[0]);
    EXPECT_EQ(10, shrunk[9]);
    unsigned char* big = static_cast<unsigned char*>(heap_realloc(manager, shrunk, 1000));
    EXPECT_EQ(10, big[9]);
    // Marks the last of the 1000 bytes, so the next step shows that the old contents were copied
    // to their very end.
    big[999] = 9;
    unsigned char* bigger = static_cast<unsigned char*>(heap_realloc(manager, big, 5000));
    EXPECT_EQ(10, bigger[9]);
    EXPECT_EQ(9, bigger[999]);
    heap_free(manager, bigger);
    heap_free(manager, nullptr);
    releaseHeapManager(manager);
}

// A reallocation to 0 bytes gives a block that can be freed, from either source: null would
// mean the old block was kept.
TEST(MicroAllocator, ReallocationToZeroBytesGivesABlock)
{
    HeapManager* manager = createHeapManager(1024);
    // 16 bytes come from a small block, while 1000 is above the 256-byte limit and takes the other
    // path.
    for (unsigned size : {16u, 1000u}) {
        void* block = heap_malloc(manager, size);
        ASSERT_NE(nullptr, block) << size;
        void* moved = heap_realloc(manager, block, 0);
        EXPECT_NE(nullptr, moved) << size;
        heap_free(manager, moved);
    }
    releaseHeapManager(manager);
}

TEST(MicroAllocator, ApplicationHeapManagerLivesBetweenCreateAndDestroy)
{
    EXPECT_EQ(nullptr, s_HeapManager);
    CreateHeapManager();
    ASSERT_NE(nullptr, s_HeapManager);
    void* p = heap_malloc(s_HeapManager, 24);
    EXPECT_NE(nullptr, p);
    heap_free(s_HeapManager, p);
    DestroyHeapManager();
    EXPECT_EQ(nullptr, s_HeapManager);
    DestroyHeapManager();  // twice is harmless
}

} // namespace
