// Construction of sound engine objects in AuvoAlloc memory and their destruction (destructor,
// then AuvoFree), the pairing every owner of streams, decoders and cursors follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "extern/AUVO/src/AuvoAlloc.h"

namespace auvo {

// A new T in zero-filled AuvoAlloc memory; null when the allocation fails.
template <class T, class... Args>
T* AuvoNew(Args&&... args)
{
    void* memory = AuvoAlloc(static_cast<unsigned int>(sizeof(T)));
    if (!memory)
        return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

// Runs the destructor and frees the memory; null is ignored.
template <class T>
void AuvoDelete(T* object)
{
    if (!object)
        return;
    object->~T();
    AuvoFree(object);
}

// A new T as AuvoNew makes it, then started with its Init; null when the allocation fails.
// Streams and decoders make their cursors so.
template <class T, class... Args>
T* AuvoNewInitialized(Args&&... args)
{
    T* object = AuvoNew<T>(std::forward<Args>(args)...);
    if (object)
        object->Init();
    return object;
}

// Stops the object with its Shutdown, then destroys and frees it as AuvoDelete does; null is
// ignored. The end of a cursor made by AuvoNewInitialized.
template <class T>
void AuvoShutdownAndDelete(T* object)
{
    if (!object)
        return;
    object->Shutdown();
    AuvoDelete(object);
}

// Allocator of the engine's containers and strings: their nodes come from AuvoAlloc too.
// A refused allocation ends the program (bad_alloc is never thrown into the engine).
template <class T>
struct AuvoStlAllocator
{
    typedef T value_type;

    AuvoStlAllocator() noexcept = default;
    template <class U>
    AuvoStlAllocator(const AuvoStlAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        void* memory = AuvoAlloc(static_cast<unsigned int>(n * sizeof(T)));
        if (!memory)
            std::abort();
        return static_cast<T*>(memory);
    }
    void deallocate(T* p, std::size_t) noexcept { AuvoFree(p); }

    template <class U>
    bool operator==(const AuvoStlAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const AuvoStlAllocator<U>&) const noexcept
    {
        return false;
    }
};

typedef std::basic_string<char, std::char_traits<char>, AuvoStlAllocator<char>> AuvoString;
typedef std::vector<std::int32_t, AuvoStlAllocator<std::int32_t>> AuvoIntVector;

} // namespace auvo
