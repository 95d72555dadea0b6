// The heap manager: a malloc/free/realloc face over the small-block allocator. Sizes up to
// 256 bytes are served by the allocator, larger ones by the system heap; frees and
// reallocations find by address which of the two a block came from. The application creates
// one (CreateHeapManager, chunk size 65536) and releases it at its end; nothing else in the
// program allocates through it. One thread only.
#pragma once

#include "game/app/MicroAllocator.h"

namespace MICRO_ALLOCATOR {

class HeapManager
{
public:
    // Null when the heap refuses.
    virtual void* heap_malloc(unsigned int size) = 0;
    // Accepts null.
    virtual void heap_free(void* pointer) = 0;
    // As realloc: null (the old block kept) when no block of the new size can be had.
    virtual void* heap_realloc(void* pointer, unsigned int size) = 0;

protected:
    ~HeapManager() = default;
};

// A manager over the system heap with an allocator of `chunkSize`-byte chunks; null when the
// system heap refuses or the chunk size is below 256.
HeapManager* createHeapManager(unsigned int chunkSize);
// Releases the manager's allocator and the manager; accepts null.
void releaseHeapManager(HeapManager* manager);

void* heap_malloc(HeapManager* manager, unsigned int size);
void heap_free(HeapManager* manager, void* pointer);
void* heap_realloc(HeapManager* manager, void* pointer, unsigned int size);

} // namespace MICRO_ALLOCATOR

// The application's heap manager, between CreateHeapManager and DestroyHeapManager.
extern MICRO_ALLOCATOR::HeapManager* s_HeapManager;

void CreateHeapManager();
void DestroyHeapManager();
