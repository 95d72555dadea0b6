/*
 * Hands out blocks of up to 256 bytes from six pools, each with one block size. A pool starts with
 * a chunk inside the allocator's own memory and takes more from the MicroHeap when its chunks are
 * full. malloc pops a block from a chunk's free list; to return it, the caller first gets the
 * chunk from isMicroAlloc, then passes both to free. Chunks taken from the heap are registered in
 * a sorted range table so that this lookup by address can find them. Release gives everything back
 * at once.
 */
#include "game/app/MicroAllocator.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

namespace MICRO_ALLOCATOR {

namespace {

constexpr unsigned int PoolCount = 6;
// Must stay in ascending order and end with LargestBlock: the constructor moves through it one
// pool at a time while filling the size table.
constexpr unsigned int PoolBlockSizes[PoolCount] = {8, 16, 32, 64, 128, 256};
const unsigned int LargestBlock = 256;
const unsigned int ChunksPerGroup = 32;
const unsigned int FirstRangeCapacity = 64;
const std::size_t AreaAlignment = 16;

static_assert(sizeof(void*) <= PoolBlockSizes[0], "a free block holds the link to the next");

std::uintptr_t Address(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

// A pool's chunks come in groups of 32 slots; the pool holds its first group, further
// groups are chained after it, newest first.
struct ChunkGroup
{
    MicroHeap* m_heap = nullptr;
    unsigned int m_blockSize = 0;
    unsigned int m_blocksPerChunk = 0;
    ChunkGroup* m_next = nullptr;
    // A slot whose m_start is null has no memory yet, or has given it back. The range table,
    // m_current and callers hold pointers to slots, so a group must not move while in use.
    MemoryChunk m_chunks[ChunksPerGroup];
};

struct Pool
{
    unsigned char* m_firstStart = nullptr;
    unsigned char* m_firstEnd = nullptr;
    // The chunk malloc tries first. It can point to a slot whose memory free has returned, which
    // malloc then fills again; the slot itself stays valid because groups are kept until Release.
    MemoryChunk* m_current = nullptr;
    ChunkGroup m_group;
};

// Covers the addresses from m_start up to but not including m_end.
struct ChunkRange
{
    const unsigned char* m_start;
    const unsigned char* m_end;
    MemoryChunk* m_chunk;
    void* m_reserved;
};

// Chains the blocks of a chunk's memory into its free list in address order.
void FillChunk(MemoryChunk& chunk, unsigned char* memory, unsigned int blockSize,
               unsigned int blocks, bool owns)
{
    // False for a pool's first chunk, which lies inside the allocator's own block and must not be
    // given to the heap separately.
    chunk.m_ownsMemory = owns;
    chunk.m_start = memory;
    chunk.m_end = memory + std::size_t(blockSize) * blocks;
    chunk.m_handedOut = 0;
    chunk.m_blockSize = blockSize;
    chunk.m_freeList = blocks ? memory : nullptr;
    for (unsigned int i = 0; i < blocks; ++i) {
        // Each free block stores the link to the next in its own first bytes. With three blocks of
        // 8 bytes, the one at offset 0 links to 8, that one to 16, and the last holds null.
        void* next = i + 1 < blocks ? memory + std::size_t(blockSize) * (i + 1) : nullptr;
        std::memcpy(memory + std::size_t(blockSize) * i, &next, sizeof next);
    }
}

// Takes the head of the free list, so the block freed last is reused first. The caller must have
// checked that the list is not empty, as the link is read from the block itself.
void* PopBlock(MemoryChunk& chunk)
{
    void* block = chunk.m_freeList;
    void* next = nullptr;
    std::memcpy(&next, block, sizeof next);
    chunk.m_freeList = next;
    ++chunk.m_handedOut;
    return block;
}

class MyMicroAllocator final : public MicroAllocator, public MicroChunkUpdate, public MemMutex
{
public:
    MyMicroAllocator(MicroHeap* heap, unsigned char* blockEnd, unsigned int chunkSize);

    void* malloc(unsigned int size) override;
    void free(void* pointer, MemoryChunk* chunk) override;
    MemoryChunk* isMicroAlloc(const void* pointer) override;
    unsigned int getChunkSize(MemoryChunk* chunk) override;

    void addMicroChunk(const unsigned char* start, const unsigned char* end,
                       MemoryChunk* chunk) override;
    void removeMicroChunk(MemoryChunk* chunk) override;

    // Locking does nothing here, so the Lock and Unlock pairs in malloc and free do not make them
    // usable from several threads.
    void Lock() override {}
    void Unlock() override {}

    // Gives back every chunk and group taken from the heap, the range table and the
    // allocator's own block; the allocator is gone afterwards.
    void Release();

    static std::size_t BlockBytes(unsigned int chunkSize)
    {
        // The extra AreaAlignment bytes leave room for rounding up the start of the chunk area.
        return sizeof(MyMicroAllocator) + AreaAlignment + std::size_t(PoolCount) * chunkSize;
    }

private:
    // Gives an empty chunk slot of `group` memory from the heap and registers its range.
    bool GiveMemory(ChunkGroup& group, MemoryChunk& chunk);
    bool GrowRanges();
    void* TakeFromGroups(Pool& pool);

protected:
    // The allocator's own block: itself, then its pools' first chunks.
    MicroHeap* m_heap = nullptr;
    unsigned char* m_blockStart = nullptr;
    unsigned char* m_blockEnd = nullptr;
    // Indexed directly by requested size, 0 to 256 inclusive, hence the extra entry.
    Pool* m_sizeTable[LargestBlock + 1] = {};
    unsigned int m_chunkSize = 0;
    unsigned char* m_areaStart = nullptr;
    unsigned char* m_areaEnd = nullptr;
    unsigned int m_rangeCapacity = 0;
    unsigned int m_rangeCount = 0;
    // Index of the range that answered last, or -1. Inserting or removing a range shifts indexes,
    // so both operations set it anew.
    int m_lastFound = -1;
    ChunkRange* m_ranges = nullptr;
    Pool m_pools[PoolCount];
};

MyMicroAllocator::MyMicroAllocator(MicroHeap* heap, unsigned char* blockEnd,
                                   unsigned int chunkSize)
    : m_heap(heap),
      m_blockStart(reinterpret_cast<unsigned char*>(this)),
      m_blockEnd(blockEnd),
      m_chunkSize(chunkSize)
{
    unsigned int pool = 0;
    for (unsigned int size = 0; size <= LargestBlock; ++size) {
        // One advance is enough because size grows by one. Sizes 0 to 8 go to the 8-byte pool, 9
        // moves on to the 16-byte pool, and 129 to 256 share the last.
        if (size > PoolBlockSizes[pool])
            ++pool;
        m_sizeTable[size] = &m_pools[pool];
    }

    const std::uintptr_t afterPools = Address(this) + sizeof(MyMicroAllocator);
    // Rounds up to a multiple of 16: an address ending in hex 28 becomes one ending in 30.
    const std::uintptr_t aligned = (afterPools + AreaAlignment - 1) & ~(AreaAlignment - 1);
    m_areaStart = m_blockStart + (aligned - Address(this));
    m_areaEnd = m_areaStart + std::size_t(PoolCount) * chunkSize;
    assert(m_areaEnd <= m_blockEnd);
    for (unsigned int i = 0; i < PoolCount; ++i) {
        Pool& p = m_pools[i];
        ChunkGroup& g = p.m_group;
        g.m_heap = heap;
        g.m_blockSize = PoolBlockSizes[i];
        // Rounds down, so a chunk size of 1000 gives three 256-byte blocks and an unused tail. The
        // first chunks are still spaced by the full chunkSize, which the division in isMicroAlloc
        // relies on.
        g.m_blocksPerChunk = chunkSize / PoolBlockSizes[i];
        unsigned char* first = m_areaStart + std::size_t(i) * chunkSize;
        FillChunk(g.m_chunks[0], first, g.m_blockSize, g.m_blocksPerChunk, false);
        p.m_firstStart = g.m_chunks[0].m_start;
        p.m_firstEnd = g.m_chunks[0].m_end;
        p.m_current = &g.m_chunks[0];
    }
}

bool MyMicroAllocator::GiveMemory(ChunkGroup& group, MemoryChunk& chunk)
{
    const std::size_t bytes = std::size_t(group.m_blockSize) * group.m_blocksPerChunk;
    unsigned char* memory = static_cast<unsigned char*>(m_heap->micro_malloc(bytes));
    if (!memory)
        return false;
    // Room in the table is made before the slot is filled, so the registration below succeeds and
    // a failure leaves the slot empty.
    if (m_rangeCount == m_rangeCapacity && !GrowRanges()) {
        // Unregistered memory could not be told apart from the system heap's when freed.
        m_heap->micro_free(memory);
        return false;
    }
    FillChunk(chunk, memory, group.m_blockSize, group.m_blocksPerChunk, true);
    addMicroChunk(chunk.m_start, chunk.m_end, &chunk);
    return true;
}

void* MyMicroAllocator::malloc(unsigned int size)
{
    if (size > LargestBlock)
        return nullptr;
    Lock();
    Pool& pool = *m_sizeTable[size];
    MemoryChunk& current = *pool.m_current;
    void* block = nullptr;
    // The current slot may be without memory after a free. Passing the pool's own group is right
    // even if the slot sits in another one, since GiveMemory reads only the block size and count,
    // which are equal across a pool's groups.
    if (current.m_start || GiveMemory(pool.m_group, current))
        block = current.m_freeList ? PopBlock(current) : TakeFromGroups(pool);
    Unlock();
    return block;
}

// The current chunk is full: the first chunk with a free block in the pool's groups, its own
// group first, or the first chunk of a new group.
void* MyMicroAllocator::TakeFromGroups(Pool& pool)
{
    for (ChunkGroup* g = &pool.m_group; g; g = g->m_next) {
        for (MemoryChunk& c : g->m_chunks) {
            // An unused slot gets memory before a further group is considered; if the heap
            // refuses, the request fails.
            if (!c.m_start && !GiveMemory(*g, c))
                return nullptr;
            if (c.m_freeList) {
                pool.m_current = &c;
                return PopBlock(c);
            }
        }
    }
    // Reached when all slots of all the pool's groups are full.
    void* memory = m_heap->micro_malloc(sizeof(ChunkGroup));
    if (!memory)
        return nullptr;
    ChunkGroup* group = new (memory) ChunkGroup();
    group->m_heap = m_heap;
    group->m_blockSize = pool.m_group.m_blockSize;
    group->m_blocksPerChunk = pool.m_group.m_blocksPerChunk;
    group->m_next = pool.m_group.m_next;
    // Chained before its first chunk has memory. If that request fails, the group stays in the
    // list with empty slots, for a later call to use and Release to free.
    pool.m_group.m_next = group;
    if (!GiveMemory(*group, group->m_chunks[0]))
        return nullptr;
    pool.m_current = &group->m_chunks[0];
    return PopBlock(group->m_chunks[0]);
}

void MyMicroAllocator::free(void* pointer, MemoryChunk* chunk)
{
    if (!pointer || !chunk)
        return;
    Lock();
    // The block becomes the new head of the list, its first bytes overwritten by the link. `chunk`
    // must be the one that holds the pointer, since nothing here checks it.
    std::memcpy(pointer, &chunk->m_freeList, sizeof chunk->m_freeList);
    chunk->m_freeList = pointer;
    --chunk->m_handedOut;
    // The last block back returns a heap chunk's memory at once; a first chunk stays.
    if (chunk->m_handedOut == 0 && chunk->m_ownsMemory) {
        // The range goes before the memory does: the heap may reuse those addresses, and a stale
        // range would claim them for the allocator. The slot is reset last because micro_free
        // still needs m_start.
        removeMicroChunk(chunk);
        m_heap->micro_free(chunk->m_start);
        *chunk = MemoryChunk();
    }
    Unlock();
}

MemoryChunk* MyMicroAllocator::isMicroAlloc(const void* pointer)
{
    const std::uintptr_t p = Address(pointer);
    // The first chunks lie side by side in pool order, so a division finds the pool without the
    // table. With chunks of 65536 bytes, offset 140000 gives index 2, the 32-byte pool.
    if (p >= Address(m_areaStart) && p < Address(m_areaEnd))
        return &m_pools[(p - Address(m_areaStart)) / m_chunkSize].m_group.m_chunks[0];
    if (m_rangeCount == 0)
        return nullptr;
    auto contains = [p](const ChunkRange& r) {
        return Address(r.m_start) <= p && p < Address(r.m_end);
    };
    // Tries the previous hit first, which saves the search when neighbouring blocks are looked up
    // in a row.
    if (m_lastFound >= 0 && contains(m_ranges[m_lastFound]))
        return m_ranges[m_lastFound].m_chunk;
    int found = -1;
    if (m_rangeCount < 4) {
        for (unsigned int i = 0; i < m_rangeCount && found < 0; ++i)
            if (contains(m_ranges[i]))
                found = int(i);
    } else {
        // The last range starting at or before p is the only one that can hold it.
        unsigned int low = 0, high = m_rangeCount;
        // Ends with low as the number of ranges starting at or before p. For starts 100, 200, 300,
        // 400 and p = 250, low ends at 2, so range 1 is checked. A low of 0 means p lies before
        // them all.
        while (low < high) {
            const unsigned int mid = (low + high) / 2;
            if (Address(m_ranges[mid].m_start) <= p)
                low = mid + 1;
            else
                high = mid;
        }
        if (low > 0 && contains(m_ranges[low - 1]))
            found = int(low - 1);
    }
    if (found < 0)
        return nullptr;
    m_lastFound = found;
    return m_ranges[found].m_chunk;
}

unsigned int MyMicroAllocator::getChunkSize(MemoryChunk* chunk)
{
    return chunk ? chunk->m_blockSize : 0;
}

bool MyMicroAllocator::GrowRanges()
{
    // Capacity runs 64, 128, 256 and so on. The members change only after the heap has agreed, so
    // a refusal leaves the present table in use.
    const unsigned int capacity = m_rangeCapacity ? m_rangeCapacity * 2 : FirstRangeCapacity;
    const std::size_t bytes = sizeof(ChunkRange) * capacity;
    void* table = m_ranges ? m_heap->micro_realloc(m_ranges, bytes) : m_heap->micro_malloc(bytes);
    if (!table)
        return false;
    m_ranges = static_cast<ChunkRange*>(table);
    m_rangeCapacity = capacity;
    return true;
}

// Keeps the ranges sorted by start, so that lookups can bisect them.
void MyMicroAllocator::addMicroChunk(const unsigned char* start, const unsigned char* end,
                                     MemoryChunk* chunk)
{
    if (m_rangeCount == m_rangeCapacity && !GrowRanges())
        return;  // GiveMemory made room first; not reached from the pools
    unsigned int at = 0;
    while (at < m_rangeCount && Address(m_ranges[at].m_start) < Address(start))
        ++at;
    // Opens a gap at the insertion place; memmove is needed because source and target overlap.
    std::memmove(m_ranges + at + 1, m_ranges + at, sizeof(ChunkRange) * (m_rangeCount - at));
    m_ranges[at] = ChunkRange{start, end, chunk, nullptr};
    ++m_rangeCount;
    m_lastFound = int(at);
}

void MyMicroAllocator::removeMicroChunk(MemoryChunk* chunk)
{
    // Reset first, as the remembered index may name the removed range or one that is about to
    // shift.
    m_lastFound = -1;
    for (unsigned int i = 0; i < m_rangeCount; ++i) {
        if (m_ranges[i].m_chunk == chunk) {
            std::memmove(m_ranges + i, m_ranges + i + 1,
                         sizeof(ChunkRange) * (m_rangeCount - i - 1));
            --m_rangeCount;
            return;
        }
    }
}

void MyMicroAllocator::Release()
{
    for (Pool& pool : m_pools) {
        ChunkGroup* group = &pool.m_group;
        while (group) {
            for (MemoryChunk& c : group->m_chunks)
                if (c.m_ownsMemory)
                    m_heap->micro_free(c.m_start);
            // Read before the group is freed. The pool's first group is a member of the pool, so
            // it goes with the allocator's block and is not freed by itself.
            ChunkGroup* next = group->m_next;
            if (group != &pool.m_group)
                m_heap->micro_free(group);
            group = next;
        }
    }
    if (m_ranges)
        m_heap->micro_free(m_ranges);
    // Copied to locals because the destructor ends the life of the members, while the heap and the
    // block address are still needed to free the memory this object stands in.
    MicroHeap* heap = m_heap;
    unsigned char* block = m_blockStart;
    this->~MyMicroAllocator();
    heap->micro_free(block);
}

} // namespace

MicroAllocator* createMicroAllocator(MicroHeap* heap, unsigned int chunkSize)
{
    // A chunk below 256 bytes could not hold a single block of the largest pool.
    if (!heap || chunkSize < LargestBlock)
        return nullptr;
    const std::size_t bytes = MyMicroAllocator::BlockBytes(chunkSize);
    unsigned char* block = static_cast<unsigned char*>(heap->micro_malloc(bytes));
    if (!block)
        return nullptr;
    // The object is built at the very start of the block, so m_blockStart is also the address
    // Release must give back.
    return new (block) MyMicroAllocator(heap, block + bytes, chunkSize);
}

void releaseMicroAllocator(MicroAllocator* allocator)
{
    if (!allocator)
        return;
    static_cast<MyMicroAllocator*>(allocator)->Release();
}

} // namespace MICRO_ALLOCATOR
