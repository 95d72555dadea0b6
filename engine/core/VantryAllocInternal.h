// The zero-filling system-heap allocation behind VantryAlloc, the global operators and the
// sound engine's hooks. Sizes are size_t here so that no request is cut to 32 bits on the way.
// Inline, so that the whole-linked operator and hook objects need nothing from the library.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace vantry {
namespace memory {

// size bytes (at least one), zero-filled; null when the system heap refuses.
inline void* allocZeroed(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p)
        std::memset(p, 0, size);
    return p;
}

// The same, but stops the program when the system heap refuses: the engine assumes memory
// never runs out, and stopping beats zero-filling a null block.
inline void* allocZeroedOrStop(std::size_t size)
{
    void* p = allocZeroed(size);
    if (!p)
        std::abort();
    return p;
}

} // namespace memory
} // namespace vantry
