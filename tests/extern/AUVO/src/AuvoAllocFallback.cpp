// Stand-ins for the engine core's allocation hooks while the core does not define them yet:
// weak, so the core's definitions take their place as soon as they are linked.
#include "extern/AUVO/src/AuvoAlloc.h"

#include <cstdlib>

__attribute__((weak)) void* AuvoAlloc(unsigned int size)
{
    return std::calloc(size ? size : 1, 1);
}

__attribute__((weak)) void* AuvoAlloc(unsigned int size, AuvoMemHint)
{
    return AuvoAlloc(size);
}

__attribute__((weak)) void* AuvoAlloc(unsigned int size, const char*, const char*, int)
{
    return AuvoAlloc(size);
}

__attribute__((weak)) void* AuvoAlloc(unsigned int size, AuvoMemHint, const char*, const char*,
                                      int)
{
    return AuvoAlloc(size);
}

__attribute__((weak)) void AuvoFree(void* block)
{
    std::free(block);
}
