// The program's global allocation operators: every object and array made with new comes from
// the system heap zero-filled, and every delete form gives it back with free. Linked whole into
// every program, so these definitions replace the standard library's (and a sanitizer's)
// everywhere. All replaceable forms are defined, sized and aligned ones included, so that no
// standard form is left that would free our blocks with another allocator's bookkeeping.
#include "engine/core/SAllocator.h"
#include "engine/core/VantryAllocInternal.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

void* allocAligned(std::size_t size, std::size_t alignment)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0)
        return nullptr;
    std::memset(p, 0, size);
    return p;
}

void* allocAlignedOrStop(std::size_t size, std::size_t alignment)
{
    void* p = allocAligned(size, alignment);
    if (!p)
        std::abort();
    return p;
}

} // namespace

using vantry::memory::allocZeroed;
using vantry::memory::allocZeroedOrStop;
using vantry::memory::E_MEMORY_HINT;

void* operator new(std::size_t size)
{
    return allocZeroedOrStop(size);
}
void* operator new[](std::size_t size)
{
    return allocZeroedOrStop(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocZeroed(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocZeroed(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocAlignedOrStop(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocAlignedOrStop(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocAligned(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocAligned(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    std::free(pointer);
}

// The engine's hinted forms.
void* operator new(std::size_t size, E_MEMORY_HINT)
{
    return allocZeroedOrStop(size);
}
void* operator new[](std::size_t size, E_MEMORY_HINT)
{
    return allocZeroedOrStop(size);
}
void* operator new(std::size_t size, E_MEMORY_HINT, int, const char*, int)
{
    return allocZeroedOrStop(size);
}
void* operator new[](std::size_t size, E_MEMORY_HINT, int, const char*, int)
{
    return allocZeroedOrStop(size);
}
void operator delete(void* pointer, E_MEMORY_HINT) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, E_MEMORY_HINT) noexcept
{
    std::free(pointer);
}
void operator delete(void* pointer, E_MEMORY_HINT, int, const char*, int) noexcept
{
    std::free(pointer);
}
void operator delete[](void* pointer, E_MEMORY_HINT, int, const char*, int) noexcept
{
    std::free(pointer);
}
