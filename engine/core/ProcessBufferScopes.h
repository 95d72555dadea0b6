// Scope helpers over the process buffers: switching the excess mode on for the length of an
// operation, a counted byte array in the process buffers, and an allocator that lets standard
// containers take their nodes from them. Main thread only, like the process buffers.
#pragma once

#include "engine/core/ProcessBuffer.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace vantry {
namespace core {

// Process-buffer blocks are only 4-byte aligned: objects holding pointers or 8-byte values
// take their block through these, which align it (to at least the pointer size) and keep the
// raw block's address in the word before it. Null when no block could be had.
inline void* allocAlignedProcessBuffer(std::size_t bytes, std::size_t alignment = sizeof(void*))
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // Requests are int byte counts: a larger one must not be cut down to a small block.
    if (alignment > std::size_t(INT_MAX) / 2 ||
        bytes > std::size_t(INT_MAX) - alignment - sizeof(void*))
        return nullptr;
    char* raw = static_cast<char*>(allocProcessBuffer(int(bytes + alignment + sizeof(void*))));
    if (!raw)
        return nullptr;
    std::uintptr_t aligned = (std::uintptr_t(raw) + sizeof(void*) + alignment - 1) &
                             ~std::uintptr_t(alignment - 1);
    reinterpret_cast<void**>(aligned)[-1] = raw;
    return reinterpret_cast<void*>(aligned);
}

inline void releaseAlignedProcessBuffer(void* block)
{
    if (block)
        releaseProcessBuffer(static_cast<void**>(block)[-1]);
}

// Turns the excess mode on and restores the remembered mode when the scope ends, so that a
// request the 64 KB area cannot serve falls back to the heap instead of failing.
class SScopedEnableProcessBufferHeapExcess
{
public:
    SScopedEnableProcessBufferHeapExcess() : Previous(isProcessBufferHeapExcessEnabled())
    {
        setProcessBufferHeapExcessEnabled(true);
    }
    ~SScopedEnableProcessBufferHeapExcess() { setProcessBufferHeapExcessEnabled(Previous); }
    SScopedEnableProcessBufferHeapExcess(const SScopedEnableProcessBufferHeapExcess&) = delete;
    SScopedEnableProcessBufferHeapExcess& operator=(const SScopedEnableProcessBufferHeapExcess&) =
        delete;

private:
    bool Previous;
};

// A byte array in the process buffers whose reference count lies in the word before its first
// byte; the last holder gives the block back.
template <class T>
class SSharedProcessArray;

template <>
class SSharedProcessArray<unsigned char>
{
public:
    SSharedProcessArray() : Data(nullptr) {}
    // A new array of size bytes (count 1), or an empty one when no buffer could be had.
    explicit SSharedProcessArray(std::size_t size) : Data(nullptr)
    {
        if (size > std::size_t(INT_MAX) - sizeof(int))
            return;
        void* block = allocProcessBuffer(int(size + sizeof(int)));
        if (!block)
            return;
        *static_cast<int*>(block) = 1;
        Data = static_cast<unsigned char*>(block) + sizeof(int);
    }
    SSharedProcessArray(const SSharedProcessArray& other) : Data(other.Data)
    {
        if (Data)
            ++count();
    }
    SSharedProcessArray& operator=(const SSharedProcessArray& other)
    {
        SSharedProcessArray copy(other);
        unsigned char* mine = Data;
        Data = copy.Data;
        copy.Data = mine;
        return *this;
    }
    ~SSharedProcessArray()
    {
        if (Data && --count() == 0)
            releaseProcessBuffer(Data - sizeof(int));
        Data = nullptr;
    }

    unsigned char* get() const { return Data; }
    unsigned char& operator[](std::size_t i) const { return Data[i]; }

private:
    int& count() const { return *reinterpret_cast<int*>(Data - sizeof(int)); }

    unsigned char* Data;
};

// An allocator over the process buffers for standard containers.
template <class T>
struct SProcessBufferAllocator
{
    typedef T value_type;

    SProcessBufferAllocator() = default;
    template <class U>
    SProcessBufferAllocator(const SProcessBufferAllocator<U>&)
    {
    }

    T* allocate(std::size_t n)
    {
        void* block = allocAlignedProcessBuffer(n * sizeof(T), alignof(T));
        if (!block)
            std::abort(); // only reachable with the excess mode off: callers switch it on
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) { releaseAlignedProcessBuffer(p); }

    template <class U>
    bool operator==(const SProcessBufferAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const SProcessBufferAllocator<U>&) const
    {
        return false;
    }
};

} // namespace core
} // namespace vantry
