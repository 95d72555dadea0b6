// Weak stand-ins for the engine core's sound allocation hooks, for programs that may be linked
// before the core defines them; the core's definitions replace them when present. Include in
// exactly one source of a program.
#pragma once

#include <cstdlib>

#include "extern/AUVO/src/AuvoAlloc.h"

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
