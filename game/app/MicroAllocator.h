// MICRO_ALLOCATOR: a small-block allocator. Requests of up to 256 bytes are served from six
// pools of fixed-size blocks (8, 16, 32, 64, 128 and 256 bytes) carved from chunks; the
// heap manager (HeapManager.h) sends larger requests to the system heap. The allocator gets
// its memory from a MicroHeap: one block holding the allocator, its pools and each pool's
// first chunk, then further chunks and chunk groups as pools fill. A chunk that got its memory
// from the heap gives it back when its last block is freed; a pool's first chunk never does.
// One thread only: the mutex operations do nothing.
#pragma once

#include <cstddef>

namespace MICRO_ALLOCATOR {

// The memory source of the allocator.
class MicroHeap
{
public:
    virtual void* micro_malloc(std::size_t size) = 0;
    virtual void micro_free(void* pointer) = 0;
    virtual void* micro_realloc(void* pointer, std::size_t size) = 0;

protected:
    ~MicroHeap() = default;
};

// One run of equal blocks; free blocks are chained through their first word.
struct MemoryChunk
{
    bool m_ownsMemory = false;
    unsigned char* m_start = nullptr;
    unsigned char* m_end = nullptr;
    unsigned int m_handedOut = 0;
    void* m_freeList = nullptr;
    unsigned int m_blockSize = 0;
};

class MicroAllocator
{
public:
    // A block of the pool for `size` (0 to 256), null for larger sizes or when the heap
    // refuses memory.
    virtual void* malloc(unsigned int size) = 0;
    // Gives `pointer` back to `chunk`, which isMicroAlloc found for it.
    virtual void free(void* pointer, MemoryChunk* chunk) = 0;
    // The chunk holding `pointer`, or null when it is not a small block.
    virtual MemoryChunk* isMicroAlloc(const void* pointer) = 0;
    // The chunk's block size; 0 for null.
    virtual unsigned int getChunkSize(MemoryChunk* chunk) = 0;

protected:
    ~MicroAllocator() = default;
};

// Told by the pools when a chunk gets memory from the heap or gives it back.
class MicroChunkUpdate
{
public:
    virtual void addMicroChunk(const unsigned char* start, const unsigned char* end,
                               MemoryChunk* chunk) = 0;
    virtual void removeMicroChunk(MemoryChunk* chunk) = 0;

protected:
    ~MicroChunkUpdate() = default;
};

class MemMutex
{
public:
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

protected:
    ~MemMutex() = default;
};

// An allocator whose pools take chunks of `chunkSize` bytes (at least 256) from `heap`;
// null when the heap refuses its block or the chunk size is too small for a 256-byte block.
MicroAllocator* createMicroAllocator(MicroHeap* heap, unsigned int chunkSize);
// Gives everything the allocator took back to its heap: chunks, chunk groups, the range table
// and its own block. Blocks still handed out become invalid.
void releaseMicroAllocator(MicroAllocator* allocator);

} // namespace MICRO_ALLOCATOR
