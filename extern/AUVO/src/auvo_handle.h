// Handles and reference-counted engine objects. Callers never hold a pointer to an engine
// object: an EmitterHandle names a playing instance, a DataHandle a loaded sound, by a 64-bit id,
// with a cached address and a time stamp that says whether the cached address can be trusted.
// A handle keeps its object's reference count up while it lives; objects are destroyed only by
// the engine's update passes, so a handle may outlive its object and then finds nothing.
// Handlable is the base of EmitterObj and DataObj; HandlableContainer holds them by id.
#pragma once

#include "extern/AUVO/src/auvo_mutex.h"

#include <cstdint>
#include <map>

namespace auvo {

class AuvoEngineInternal;

class Handlable
{
public:
    Handlable(long long id, unsigned int stampIndex) : m_id(id), m_stampIndex(stampIndex) {}
    Handlable(const Handlable&) = delete;
    Handlable& operator=(const Handlable&) = delete;
    virtual ~Handlable() = default;

    // Under the object's lock; Release never goes below 0 and neither destroys anything.
    virtual void Retain();
    virtual void Release();

    long long GetId() const { return m_id; }
    unsigned int GetTimeStampIndex() const { return m_stampIndex; }
    int GetRefCount();

protected:
    long long m_id = -1;
    std::int32_t m_refCount = 0;
    unsigned int m_stampIndex = 0;
    Mutex m_lock;
};

class Handle
{
public:
    Handle() = default;
    Handle(long long id, AuvoEngineInternal** engine, Handlable* object, unsigned int stamp,
           unsigned int index)
        : m_id(id), m_stamp(stamp), m_stampIndex(index), m_object(object), m_engine(engine)
    {
    }
    virtual ~Handle() = default;

    virtual long long GetId() const { return m_id; }
    virtual Handlable* GetObjectPointer() const { return m_object; }
    virtual void GetTimeStamp(unsigned int& stamp, unsigned int& index) const
    {
        stamp = m_stamp;
        index = m_stampIndex;
    }
    virtual void SetTimeStamp(unsigned int stamp, unsigned int index)
    {
        m_stamp = stamp;
        m_stampIndex = index;
    }
    bool operator==(const Handle& other) const { return m_id == other.m_id; }

protected:
    // The engine when both its location and the engine exist; null otherwise.
    AuvoEngineInternal* Engine() const { return m_engine ? *m_engine : nullptr; }

    // The engine's reference counting of the objects behind handles of type H.
    template <class H>
    using RefCountFn = void (AuvoEngineInternal::*)(H& handle);
    // Shared by the counted handle types H (this is an H): with an engine, a new handle retains
    // the object it holds, or has the engine count one more reference to it.
    template <class H>
    void CountNew(RefCountFn<H> increase);
    // With an engine, has it count (increase or decrease) one reference through this handle.
    template <class H>
    void Count(RefCountFn<H> fn);
    // Assignment of a counted handle: the old reference is released, other's id and engine
    // taken, and the new reference counted.
    template <class H>
    void AssignCounted(const H& other, RefCountFn<H> decrease, RefCountFn<H> increase);

    long long m_id = -1;
    unsigned int m_stamp = 0;
    unsigned int m_stampIndex = 0;
    Handlable* m_object = nullptr;
    AuvoEngineInternal** m_engine = nullptr;
};

class EmitterHandle : public Handle
{
public:
    // An invalid handle: id -1, no engine.
    EmitterHandle() = default;
    EmitterHandle(long long id, AuvoEngineInternal** engine, Handlable* object,
                  unsigned int stamp, unsigned int index);
    EmitterHandle(const EmitterHandle& other);
    EmitterHandle& operator=(const EmitterHandle& other);
    ~EmitterHandle() override;
};

class DataHandle : public Handle
{
public:
    DataHandle() = default;
    DataHandle(long long id, AuvoEngineInternal** engine, Handlable* object, unsigned int stamp,
               unsigned int index);
    DataHandle(const DataHandle& other);
    DataHandle& operator=(const DataHandle& other);
    ~DataHandle() override;
};

struct HandleIdCompStruct
{
    bool operator()(long long a, long long b) const { return a < b; }
};

// Objects by id, in ascending id order. Clear and the destructor destroy the objects held.
class HandlableContainer
{
public:
    typedef std::map<long long, Handlable*, HandleIdCompStruct> Map;

    HandlableContainer() = default;
    HandlableContainer(const HandlableContainer&) = delete;
    HandlableContainer& operator=(const HandlableContainer&) = delete;
    ~HandlableContainer();

    Handlable* Find(long long id) const;
    // Nothing calls it: the engine draws emitter and data-source ids from process-wide sequences,
    // so that a handle kept past the engine's destruction never matches an object of a new engine.
    long long GetFreeHandleId() { return m_nextId++; }
    Map::const_iterator begin() const { return m_map.begin(); }
    Map::const_iterator end() const { return m_map.end(); }
    size_t Size() const { return m_map.size(); }
    bool Empty() const { return m_map.empty(); }
    void Add(Handlable* object);
    Handlable* Detach(long long id);
    void Erase(long long id);
    // Adds every object of other; other is unchanged (the caller empties it).
    void Merge(HandlableContainer* other);
    // Empties the map without destroying the objects (after a Merge).
    void Forget() { m_map.clear(); }
    void Clear();

private:
    Map m_map;
    long long m_nextId = 1;
};

} // namespace auvo
