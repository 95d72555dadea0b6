// Defined by the engine, called by the sound engine (a library linked after it): linked whole.
#include "engine/core/AuvoAlloc.h"
#include "engine/core/VantryAllocInternal.h"

#include <cstdlib>

void* AuvoAlloc(unsigned int size)
{
    return vantry::memory::allocZeroed(size);
}

void* AuvoAlloc(unsigned int size, AuvoMemHint)
{
    return vantry::memory::allocZeroed(size);
}

void* AuvoAlloc(unsigned int size, const char*, const char*, int)
{
    return vantry::memory::allocZeroed(size);
}

void* AuvoAlloc(unsigned int size, AuvoMemHint, const char*, const char*, int)
{
    return vantry::memory::allocZeroed(size);
}

void AuvoFree(void* block)
{
    std::free(block);
}
