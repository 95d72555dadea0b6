/*
 * Routes allocations by size between a small-block allocator and the system heap. One object plays
 * two parts: callers see a HeapManager, while the allocator sees a MicroHeap from which it takes
 * its own memory. It must therefore outlive its allocator.
 */
#include "game/app/HeapManager.h"

#include <cstdlib>
#include <cstring>
#include <new>

MICRO_ALLOCATOR::HeapManager* s_HeapManager = nullptr;

namespace MICRO_ALLOCATOR {

namespace {

const unsigned int LargestSmallBlock = 256;
const unsigned int ApplicationChunkSize = 65536;

// Takes its own memory and the allocator's from the system heap.
class MyHeapManager final : public MicroHeap, public HeapManager
{
public:
    void* micro_malloc(std::size_t size) override { return std::malloc(size); }
    void micro_free(void* pointer) override { std::free(pointer); }
    void* micro_realloc(void* pointer, std::size_t size) override
    {
        return std::realloc(pointer, size);
    }

    void* heap_malloc(unsigned int size) override
    {
        // Size 0 goes to the allocator too. If the allocator refuses, the caller gets null; the
        // system heap is not tried.
        if (size <= LargestSmallBlock)
            return m_allocator->malloc(size);
        return std::malloc(size);
    }

    void heap_free(void* pointer) override
    {
        // Null belongs to no chunk and so reaches std::free, which ignores it.
        if (MemoryChunk* chunk = m_allocator->isMicroAlloc(pointer))
            m_allocator->free(pointer, chunk);
        else
            std::free(pointer);
    }

    void* heap_realloc(void* pointer, unsigned int size) override
    {
        MemoryChunk* chunk = m_allocator->isMicroAlloc(pointer);
        // The system's realloc frees the block and may give null for size 0, which callers
        // would take for "refused, old block kept": ask for one byte instead.
        if (!chunk)
            return std::realloc(pointer, size ? size : 1);
        void* moved = heap_malloc(size);
        if (!moved)
            return nullptr;
        const unsigned int oldSize = m_allocator->getChunkSize(chunk);
        // The old size is the block's, not the one once requested: 100 bytes sit in a 128-byte
        // block, so growing to 300 copies 128 bytes and shrinking to 20 copies 20.
        std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
        m_allocator->free(pointer, chunk);
        return moved;
    }

    MicroAllocator* m_allocator = nullptr;
};

} // namespace

HeapManager* createHeapManager(unsigned int chunkSize)
{
    void* memory = std::malloc(sizeof(MyHeapManager));
    if (!memory)
        return nullptr;
    MyHeapManager* manager = new (memory) MyHeapManager();
    // Set after construction because the allocator needs the finished manager as its heap.
    manager->m_allocator = createMicroAllocator(manager, chunkSize);
    if (!manager->m_allocator) {
        manager->~MyHeapManager();
        std::free(memory);
        return nullptr;
    }
    return manager;
}

void releaseHeapManager(HeapManager* manager)
{
    if (!manager)
        return;
    MyHeapManager* my = static_cast<MyHeapManager*>(manager);
    // The allocator goes first, since it returns its memory through the manager's micro_free.
    releaseMicroAllocator(my->m_allocator);
    my->~MyHeapManager();
    std::free(my);
}

void* heap_malloc(HeapManager* manager, unsigned int size)
{
    return manager->heap_malloc(size);
}

void heap_free(HeapManager* manager, void* pointer)
{
    manager->heap_free(pointer);
}

void* heap_realloc(HeapManager* manager, void* pointer, unsigned int size)
{
    return manager->heap_realloc(pointer, size);
}

} // namespace MICRO_ALLOCATOR

void CreateHeapManager()
{
    s_HeapManager = MICRO_ALLOCATOR::createHeapManager(MICRO_ALLOCATOR::ApplicationChunkSize);
}

void DestroyHeapManager()
{
    MICRO_ALLOCATOR::releaseHeapManager(s_HeapManager);
    // Clearing the pointer makes a repeated call do nothing.
    s_HeapManager = nullptr;
}
