// The sound engine's allocation hooks. The engine core defines them (zero-filled blocks from the
// system heap; the hint and the source position are ignored); every object, buffer and table of
// the sound engine is allocated through them, so its fields start at zero.
#pragma once

// A memory hint: a plain integer (declared exactly as the engine core declares it).
typedef int AuvoMemHint;

// Returns size bytes filled with zeros, or null when the heap is exhausted.
void* AuvoAlloc(unsigned int size);
void* AuvoAlloc(unsigned int size, AuvoMemHint hint);
void* AuvoAlloc(unsigned int size, const char* file, const char* function, int line);
void* AuvoAlloc(unsigned int size, AuvoMemHint hint, const char* file, const char* function,
                int line);
// Gives back a block of AuvoAlloc; null is accepted.
void AuvoFree(void* block);
