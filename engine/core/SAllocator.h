// The engine's allocation: VantryAlloc/VantryFree (zero-filled blocks from the system heap; the
// memory hint is accepted and ignored), the allocator of engine containers and the engine
// string types built on it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

namespace vantry {
namespace memory {

enum E_MEMORY_HINT
{
    EMH_DEFAULT = 0,
};

} // namespace memory
} // namespace vantry

// Returns size bytes, zero-filled. Never null for a size the heap can give.
void* VantryAlloc(unsigned int size, vantry::memory::E_MEMORY_HINT hint);
void* VantryAlloc(unsigned int size, vantry::memory::E_MEMORY_HINT hint, int, const char* file,
                  int line);
void VantryFree(void* pointer);

// The C-style pair: vantry_malloc is VantryAlloc with the default hint; vantry_free is
// VantryFree and returns 0.
void* vantry_malloc(std::size_t size);
int vantry_free(void* pointer);

namespace vantry {
namespace memory {

// A data buffer that is written whole at once (inflated archive entries, file reads): size bytes
// (at least one) from the system heap, NOT zero-filled, so large buffers are not cleared only to
// be overwritten. Objects never come from here. Give it back with VantryFree or delete[] (every
// delete form of the program frees with the system heap). Stops the program when the heap
// refuses, as the zero-filling forms do.
unsigned char* allocDataBuffer(std::size_t size);

} // namespace memory
} // namespace vantry

// The global operators replace the standard ones program-wide (VantryNew_obj.cpp), so every
// object and array made with new starts zero-filled. These forms carry a memory hint (and a
// source position), accepted and ignored; their deletes are only called when a constructor
// fails.
void* operator new(std::size_t size, vantry::memory::E_MEMORY_HINT hint);
void* operator new[](std::size_t size, vantry::memory::E_MEMORY_HINT hint);
void* operator new(std::size_t size, vantry::memory::E_MEMORY_HINT hint, int, const char* file,
                   int line);
void* operator new[](std::size_t size, vantry::memory::E_MEMORY_HINT hint, int, const char* file,
                     int line);
void operator delete(void* pointer, vantry::memory::E_MEMORY_HINT) noexcept;
void operator delete[](void* pointer, vantry::memory::E_MEMORY_HINT) noexcept;
void operator delete(void* pointer, vantry::memory::E_MEMORY_HINT, int, const char*, int) noexcept;
void operator delete[](void* pointer, vantry::memory::E_MEMORY_HINT, int, const char*,
                       int) noexcept;

namespace vantry {
namespace core {

template <class T, memory::E_MEMORY_HINT Hint = memory::EMH_DEFAULT>
struct SAllocator
{
    typedef T value_type;

    template <class U>
    struct rebind
    {
        typedef SAllocator<U, Hint> other;
    };

    SAllocator() noexcept = default;
    template <class U>
    SAllocator(const SAllocator<U, Hint>&) noexcept
    {
    }

    // The engine's allocation counts in 32 bits: a request beyond them (a count from data, say)
    // stops the program as a refused allocation does, instead of being cut down to a small
    // block that the container would then overrun.
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(0xFFFFFFFFu) / sizeof(T))
            std::abort();
        return static_cast<T*>(VantryAlloc(static_cast<unsigned int>(n * sizeof(T)), Hint));
    }
    void deallocate(T* p, std::size_t) noexcept { VantryFree(p); }

    template <class U>
    bool operator==(const SAllocator<U, Hint>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const SAllocator<U, Hint>&) const noexcept
    {
        return false;
    }
};

// Engine strings: narrow (file names, attribute names) and wide (32-bit characters).
typedef std::basic_string<char, std::char_traits<char>, SAllocator<char>> stringc;
typedef std::basic_string<wchar_t, std::char_traits<wchar_t>, SAllocator<wchar_t>> stringw;

} // namespace core
} // namespace vantry
