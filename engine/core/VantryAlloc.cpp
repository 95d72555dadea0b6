/*
 * Thin entry points over the system heap: zero-filled requests go through allocZeroedOrStop, raw
 * data buffers straight to malloc, and one free serves both.
 */
#include "engine/core/SAllocator.h"
#include "engine/core/VantryAllocInternal.h"

#include <cstdlib>
#include <cstring>

void* VantryAlloc(unsigned int size, vantry::memory::E_MEMORY_HINT)
{
    return vantry::memory::allocZeroedOrStop(size);
}

void* VantryAlloc(unsigned int size, vantry::memory::E_MEMORY_HINT hint, int, const char*, int)
{
    return VantryAlloc(size, hint);
}

void VantryFree(void* pointer)
{
    std::free(pointer);
}

void* vantry_malloc(std::size_t size)
{
    return vantry::memory::allocZeroedOrStop(size);
}

int vantry_free(void* pointer)
{
    VantryFree(pointer);
    return 0;
}

unsigned char* vantry::memory::allocDataBuffer(std::size_t size)
{
    // malloc(0) may return null, which the check below would take for a refusal, so size 0 asks
    // for 1 byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        std::abort();
    return static_cast<unsigned char*>(p);
}
