// The allocation hooks that the application hands to the sound engine. The sound engine
// allocates every object, buffer and container node through them, from any of its threads, and
// relies on the zero fill. Unlike the engine's own allocation, a refused request returns null:
// the sound engine tests for it. The hint and the source position are accepted and ignored.
#pragma once

// A memory hint of the sound engine: a plain integer.
typedef int AuvoMemHint;

void* AuvoAlloc(unsigned int size);
void* AuvoAlloc(unsigned int size, AuvoMemHint hint);
void* AuvoAlloc(unsigned int size, const char* file, const char* function, int line);
void* AuvoAlloc(unsigned int size, AuvoMemHint hint, const char* file, const char* function,
                int line);
// Gives back a block from any AuvoAlloc form; null is accepted.
void AuvoFree(void* block);
