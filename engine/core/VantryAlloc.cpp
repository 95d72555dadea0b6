#include "engine/core/SAllocator.h"

#include <cstdlib>
#include <cstring>

// The system assumes memory never runs out; we stop at once rather than zero-fill a null block.
void* VantryAlloc(unsigned int size, vantry::memory::E_MEMORY_HINT)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        std::abort();
    std::memset(p, 0, size);
    return p;
}

void* VantryAlloc(unsigned int size, vantry::memory::E_MEMORY_HINT hint, int, const char*, int)
{
    return VantryAlloc(size, hint);
}

void VantryFree(void* pointer)
{
    std::free(pointer);
}
