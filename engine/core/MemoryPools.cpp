/*
 * Defines the matrix and box pools, the identity matrix, and the aligned block source behind the
 * matrix pool.
 */
#include "engine/core/MemoryPools.h"


#include <cstdlib>
#include <cstring>

namespace vantry {
namespace core {

template <std::size_t Alignment>
char* SAlignedMalloc<Alignment>::malloc(size_type bytes)
{
    // posix_memalign rejects alignments that are not a multiple of the pointer size, so 4 becomes
    // 8 where pointers take 8 bytes.
    const std::size_t alignment = Alignment < sizeof(void*) ? sizeof(void*) : Alignment;
    void* block = nullptr;
    if (posix_memalign(&block, alignment, bytes == 0 ? 1 : bytes) != 0)
        return nullptr;
    std::memset(block, 0, bytes);
    return static_cast<char*>(block);
}

template <std::size_t Alignment>
void SAlignedMalloc<Alignment>::free(char* block)
{
    std::free(block);
}

// The member bodies are visible only here, so another alignment needs its own instantiation to
// link.
template struct SAlignedMalloc<4>;

const matrix4 IdentityMatrix(matrix4::EM4CONST_IDENTITY);

} // namespace core

namespace memory {

namespace {
const std::size_t FirstBlockElements = 32;
} // namespace

boost::pool<core::SAlignedMalloc<4>> Matrix4Pool(sizeof(core::matrix4), FirstBlockElements);

boost::object_pool<core::aabbox3df, core::SEngineUserAllocator> Aabbox3dfPool(FirstBlockElements);

} // namespace memory
} // namespace vantry
