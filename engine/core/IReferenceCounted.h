// Counted engine objects: every engine object derives from IReferenceCounted and is held by
// boost::intrusive_ptr. The count is a plain int: counted objects belong to the main thread.
// A new object starts at 1 (its creator's reference); the last drop() calls onDelete() while
// the object is still whole, then destroys it.
#pragma once

#include "engine/core/vantryTypes.h"

#include <boost/intrusive_ptr.hpp>
#include <new>

namespace vantry {

using boost::intrusive_ptr;

class IReferenceCountedBase
{
public:
    explicit IReferenceCountedBase(s32 count = 1) : ReferenceCounter(count) {}

    s32 getReferenceCount() const { return ReferenceCounter; }
    void grab() const { ++ReferenceCounter; }

protected:
    mutable s32 ReferenceCounter;
};

class IReferenceCounted : public IReferenceCountedBase
{
public:
    IReferenceCounted() : IReferenceCountedBase(1) {}
    // The engine file system alone starts at 0: the counted reference that receives it
    // takes the first count.
    explicit IReferenceCounted(s32 initialCount) : IReferenceCountedBase(initialCount) {}
    IReferenceCounted(const IReferenceCounted&) : IReferenceCountedBase(1) {}
    IReferenceCounted& operator=(const IReferenceCounted&) { return *this; }
    virtual ~IReferenceCounted() {}

    // Subtracts one reference. At zero: onDelete(), then the object is destroyed, and the
    // result is true. Otherwise false.
    bool drop() const
    {
        if (--ReferenceCounter != 0)
            return false;
        const_cast<IReferenceCounted*>(this)->onDelete();
        delete this;
        return true;
    }

protected:
    // Called just before the last drop destroys the object.
    virtual void onDelete() {}
};

inline void intrusive_ptr_add_ref(const IReferenceCounted* p) { p->grab(); }
inline void intrusive_ptr_release(const IReferenceCounted* p) { p->drop(); }

// Takes a newly made counted object into its first intrusive pointer, whatever count its class
// starts at: most classes start at 1 (the creator's reference, which the pointer takes over),
// mesh buffers, meshes and animated meshes at 0 (the pointer takes the first reference). Use it
// on fresh objects only: on one that is already shared it would take over a reference it does
// not own.
template <class T>
inline intrusive_ptr<T> adopt(T* fresh)
{
    return intrusive_ptr<T>(fresh, fresh && fresh->getReferenceCount() == 0);
}

// Objects shared without a virtual table (the vertex streams of a mesh, material instances):
// a plain count as the first field. The last release runs T's destructor and frees the memory
// with the global delete, so such objects must be made with the global new.
template <class T>
struct ISharedMemoryBlockHeader
{
    s32 ReferenceCounter = 1;
};

template <class T>
inline void intrusive_ptr_add_ref(const ISharedMemoryBlockHeader<T>* p)
{
    ++const_cast<ISharedMemoryBlockHeader<T>*>(p)->ReferenceCounter;
}

template <class T>
inline void intrusive_ptr_release(const ISharedMemoryBlockHeader<T>* p)
{
    ISharedMemoryBlockHeader<T>* h = const_cast<ISharedMemoryBlockHeader<T>*>(p);
    if (--h->ReferenceCounter == 0)
        delete static_cast<T*>(h);
}

// The empty root of scene objects (nodes, animators, the scene manager).
class IObject
{
};

} // namespace vantry
