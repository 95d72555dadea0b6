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

EmitterHandle::EmitterHandle(long long id, AuvoEngineInternal** engine, Handlable* object,
                             unsigned int stamp, unsigned int index)
    : Handle(id, engine, object, stamp, index)
{
    if (AuvoEngineInternal* e = Engine()) {
        if (m_object)
            m_object->Retain();
        else
            e->IncreaseEmitterObjectRefCount(*this);
    }
}

EmitterHandle::EmitterHandle(const EmitterHandle& other) : Handle(other)
{
    if (AuvoEngineInternal* e = Engine())
        e->IncreaseEmitterObjectRefCount(*this);
}

EmitterHandle& EmitterHandle::operator=(const EmitterHandle& other)
{
    if (this == &other)
        return *this;
    if (AuvoEngineInternal* e = Engine())
        e->DecreaseEmitterObjectRefCount(*this);
    Handle::operator=(other);
    if (AuvoEngineInternal* e = Engine())
        e->IncreaseEmitterObjectRefCount(*this);
    return *this;
}

EmitterHandle::~EmitterHandle()
{
    if (AuvoEngineInternal* e = Engine())
        e->DecreaseEmitterObjectRefCount(*this);
}

DataHandle::DataHandle(long long id, AuvoEngineInternal** engine, Handlable* object,
                       unsigned int stamp, unsigned int index)
    : Handle(id, engine, object, stamp, index)
{
    if (AuvoEngineInternal* e = Engine()) {
        if (m_object)
            m_object->Retain();
        else
            e->IncreaseDataObjectRefCount(*this);
    }
}

DataHandle::DataHandle(const DataHandle& other) : Handle(other)
{
    if (AuvoEngineInternal* e = Engine())
        e->IncreaseDataObjectRefCount(*this);
}

DataHandle& DataHandle::operator=(const DataHandle& other)
{
    if (this == &other)
        return *this;
    if (AuvoEngineInternal* e = Engine())
        e->DecreaseDataObjectRefCount(*this);
    Handle::operator=(other);
    if (AuvoEngineInternal* e = Engine())
        e->IncreaseDataObjectRefCount(*this);
    return *this;
}

DataHandle::~DataHandle()
{
    if (AuvoEngineInternal* e = Engine())
        e->DecreaseDataObjectRefCount(*this);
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

void HandlableContainer::Add(Handlable* object)
{
    if (object)
        m_map[object->GetId()] = object;
}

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
