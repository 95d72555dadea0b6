/*
 * Keeps the reference counts of engine objects in step with the handles naming them, and holds
 * such objects by id. Making, copying, assigning or destroying an EmitterHandle or DataHandle goes
 * through the Count templates to the engine, which finds the object and retains or releases it.
 * Without an engine nothing is counted. Releasing destroys nothing; objects held in a container
 * are destroyed by Erase and Clear.
 */
#include "extern/AUVO/src/auvo_handle.h"

#include "extern/AUVO/src/auvo_internal.h"
#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

void Handlable::Retain()
{
    MutexLock guard(m_lock);
    ++m_refCount;
}

void Handlable::Release()
{
    MutexLock guard(m_lock);
    if (m_refCount > 0)
        --m_refCount;
}

int Handlable::GetRefCount()
{
    MutexLock guard(m_lock);
    return m_refCount;
}

// ---------------------------------------------------------------------------------------------

template <class H>
void Handle::CountNew(RefCountFn<H> increase)
{
    if (AuvoEngineInternal* e = Engine()) {
        // An object passed in is retained directly, with no lookup, so this works before the
        // object has been added to the engine's containers.
        if (m_object)
            m_object->Retain();
        else
            (e->*increase)(static_cast<H&>(*this));
    }
}

template <class H>
void Handle::Count(RefCountFn<H> fn)
{
    if (AuvoEngineInternal* e = Engine())
        (e->*fn)(static_cast<H&>(*this));
}

template <class H>
void Handle::AssignCounted(const H& other, RefCountFn<H> decrease, RefCountFn<H> increase)
{
    // The decrease must run while this handle still has its old id and engine; after the copy it
    // would release the new object.
    Count<H>(decrease);
    Handle::operator=(other);
    Count<H>(increase);
}

EmitterHandle::EmitterHandle(long long id, AuvoEngineInternal** engine, Handlable* object,
                             unsigned int stamp, unsigned int index)
    : Handle(id, engine, object, stamp, index)
{
    CountNew<EmitterHandle>(&AuvoEngineInternal::IncreaseEmitterObjectRefCount);
}

EmitterHandle::EmitterHandle(const EmitterHandle& other) : Handle(other)
{
    // The copied address may be stale, so the reference is counted through the engine, which
    // checks the stamp first.
    Count<EmitterHandle>(&AuvoEngineInternal::IncreaseEmitterObjectRefCount);
}

EmitterHandle& EmitterHandle::operator=(const EmitterHandle& other)
{
    if (this != &other)
        AssignCounted<EmitterHandle>(other, &AuvoEngineInternal::DecreaseEmitterObjectRefCount,
                                     &AuvoEngineInternal::IncreaseEmitterObjectRefCount);
    return *this;
}

EmitterHandle::~EmitterHandle()
{
    Count<EmitterHandle>(&AuvoEngineInternal::DecreaseEmitterObjectRefCount);
}

DataHandle::DataHandle(long long id, AuvoEngineInternal** engine, Handlable* object,
                       unsigned int stamp, unsigned int index)
    : Handle(id, engine, object, stamp, index)
{
    CountNew<DataHandle>(&AuvoEngineInternal::IncreaseDataObjectRefCount);
}

DataHandle::DataHandle(const DataHandle& other) : Handle(other)
{
    Count<DataHandle>(&AuvoEngineInternal::IncreaseDataObjectRefCount);
}

DataHandle& DataHandle::operator=(const DataHandle& other)
{
    // A self-assignment would release the source and queue it for a check, only to count it again.
    if (this != &other)
        AssignCounted<DataHandle>(other, &AuvoEngineInternal::DecreaseDataObjectRefCount,
                                  &AuvoEngineInternal::IncreaseDataObjectRefCount);
    return *this;
}

DataHandle::~DataHandle()
{
    Count<DataHandle>(&AuvoEngineInternal::DecreaseDataObjectRefCount);
}

// ---------------------------------------------------------------------------------------------

HandlableContainer::~HandlableContainer()
{
    Clear();
}

Handlable* HandlableContainer::Find(long long id) const
{
    Map::const_iterator it = m_map.find(id);
    return it == m_map.end() ? nullptr : it->second;
}

// A second object with the same id replaces the pointer of the first without destroying it.
void HandlableContainer::Add(Handlable* object)
{
    if (object)
        m_map[object->GetId()] = object;
}

// Ownership passes to the caller.
Handlable* HandlableContainer::Detach(long long id)
{
    Map::iterator it = m_map.find(id);
    if (it == m_map.end())
        return nullptr;
    Handlable* object = it->second;
    m_map.erase(it);
    return object;
}

void HandlableContainer::Erase(long long id)
{
    AuvoDelete(Detach(id));
}

void HandlableContainer::Merge(HandlableContainer* other)
{
    if (!other)
        return;
    // Until other is emptied with Forget, both maps point to the same objects, and clearing both
    // would destroy them twice.
    for (const auto& entry : other->m_map)
        Add(entry.second);
}

void HandlableContainer::Clear()
{
    for (auto& entry : m_map)
        AuvoDelete(entry.second);
    m_map.clear();
}

} // namespace auvo
