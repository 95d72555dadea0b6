// The two global pools that scene code takes node matrices and bounding boxes from instead of
// the heap, because it creates and destroys them often, and the global identity matrix. The
// pools start with blocks of 32 elements, each further block twice as large as the one before,
// and give their memory back at program exit. Main thread only. Built during static
// initialisation: code that runs before main in another file must not rely on them.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/SAllocator.h"
#include "engine/core/aabbox3d.h"

#include <boost/pool/object_pool.hpp>
#include <boost/pool/pool.hpp>

#include <cstddef>

namespace vantry {
namespace core {

// A pool user allocator: blocks aligned to at least Alignment bytes, zero-filled, from the
// system heap; null when the heap refuses (the pool then reports the failure).
template <std::size_t Alignment>
struct SAlignedMalloc
{
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;

    static char* malloc(size_type bytes);
    static void free(char* block);
};

// A pool user allocator over the engine allocator.
struct SEngineUserAllocator
{
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;

    static char* malloc(size_type bytes) { return SAllocator<char>().allocate(bytes); }
    static void free(char* block) { SAllocator<char>().deallocate(block, 0); }
};

// The identity, with its identity flag set.
extern const matrix4 IdentityMatrix;

} // namespace core

namespace memory {

// Elements of sizeof(matrix4) bytes (16 floats and the flag word); take with malloc(), give
// back with free().
extern boost::pool<core::SAlignedMalloc<4>> Matrix4Pool;

// Boxes: construct() and destroy().
extern boost::object_pool<core::aabbox3df, core::SEngineUserAllocator> Aabbox3dfPool;

} // namespace memory
} // namespace vantry
