// Construction of sound engine objects in AuvoAlloc memory and their destruction (destructor,
// then AuvoFree), the pairing every owner of streams, decoders and cursors follows.
#pragma once

#include <new>
#include <utility>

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

} // namespace auvo
