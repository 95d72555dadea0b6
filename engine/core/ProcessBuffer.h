// Process buffers: temporary arrays for the length of one operation (decoding a texture,
// converting vertex data, parsing), taken from one preallocated scratch area that works like a
// stack instead of from the heap. Blocks are normally given back in reverse order; any other
// order works too (a released block waits, merged with released neighbours, until the blocks
// above it are gone). The area is 64 KB once the engine is initialised. A request that does not
// fit is served by the global array new while the excess switch is on (the default); with it
// off the request fails with null. Blocks are 4-byte aligned. Main thread only.
#pragma once

#include "engine/core/ILogger.h"

namespace vantry {
namespace core {

// A block of at least bytes bytes, or null (excess off and no room, or bytes < 0).
void* allocProcessBuffer(int bytes);

// Gives back a block from allocProcessBuffer; null does nothing.
void releaseProcessBuffer(void* pointer);

// Resizes the area to bytes (rounded up to 4): 0 done or nothing to do, 1 refused because
// blocks are in use, 2 out of memory. 0 bytes leaves no area.
int setProcessBufferHeapSize(int bytes);

// The area's size in bytes (0 without an area).
int getProcessBufferHeapSize();

// Bytes a request can still take from the area: the free space minus the 8 bytes of a block's
// two tags, so -8 when the area is full or absent.
int getProcessBufferHeapAvailableMemory();

bool isProcessBufferHeapExcessEnabled();
void setProcessBufferHeapExcessEnabled(bool enabled);

// Passes one line per block in use ("0x<payload address>: <payload bytes>") to the logger at
// the given level and returns the number of blocks in use. A null logger only counts.
int dumpProcessBufferAllocations(ILogger* logger, ELOG_LEVEL level);

// Releases its buffer when it goes out of scope.
template <class T>
class SScopedProcessArray
{
public:
    explicit SScopedProcessArray(T* array = nullptr) : Array(array) {}
    ~SScopedProcessArray()
    {
        if (Array)
            releaseProcessBuffer(Array);
        Array = nullptr;
    }
    SScopedProcessArray(const SScopedProcessArray&) = delete;
    SScopedProcessArray& operator=(const SScopedProcessArray&) = delete;

    T* get() const { return Array; }
    T& operator[](int i) const { return Array[i]; }

private:
    T* Array;
};

namespace detail {

// The heap's init step: with true it makes the 64 KB area; with false it frees the area,
// reporting (and abandoning) blocks still in use.
void initProcessBufferHeap(bool initialising);

} // namespace detail

} // namespace core
} // namespace vantry
