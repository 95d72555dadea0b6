#include "game/app/EventManager.h"

#include <cstdio>
#include <cstring>

namespace {

const IEvent* EventIn(const EventManager::EventHolder& slot)
{
    return reinterpret_cast<const IEvent*>(slot.bytes);
}

} // namespace

EventManager::~EventManager() = default;

void EventManager::OnReceiverAttached(unsigned int, bool) {}

void EventManager::OnReceiverDetached(unsigned int, bool) {}

void EventManager::attach(unsigned int type, IEventRecv* receiver)
{
    m_pendingAttachments.push_back({type, receiver});
}

void EventManager::detach(unsigned int type, IEventRecv* receiver)
{
    m_pendingDetachments.push_back({type, receiver});
}

void EventManager::withdraw(unsigned int type, IEventRecv* receiver)
{
    // An attachment still queued would be applied after the detachment and leave a receiver
    // that is about to be deleted listed.
    for (std::size_t i = m_pendingAttachments.size(); i-- > 0;)
        if (m_pendingAttachments[i].type == type && m_pendingAttachments[i].receiver == receiver)
            m_pendingAttachments.erase(m_pendingAttachments.begin() + std::ptrdiff_t(i));
    detach(type, receiver);
}

void EventManager::raiseAsync(const IEvent& event)
{
    sendEvent(event);
}

void EventManager::raiseSync(const IEvent& event)
{
    const int size = event.GetSize();
    if (size < int(sizeof(IEvent)) || size > int(EVENT_SLOT_SIZE)) {
        std::printf("EventManager: event of type %u and %d bytes does not fit a queue slot\n",
                    event.m_type, size);
        return;
    }
    m_queue.emplace_back();
    EventHolder& slot = m_queue.back();
    std::memset(slot.bytes, 0, sizeof slot.bytes);
    std::memcpy(slot.bytes, static_cast<const void*>(&event), std::size_t(size));
}

void EventManager::UpdateEvents(int)
{
    ApplyDetachments();

    std::vector<EventAssociation> attachments;
    attachments.swap(m_pendingAttachments);
    for (const EventAssociation& a : attachments)
        internal_attach(a.type, a.receiver);

    const std::size_t count = m_queue.size();
    const unsigned int generation = m_queueGeneration;
    for (std::size_t i = 0; i < count && generation == m_queueGeneration; ++i) {
        // Delivered from a copy: receivers may queue events, which can move the queue's
        // storage while later receivers still read this one.
        const EventHolder slot = m_queue[i];
        sendEvent(*EventIn(slot));
    }
    if (generation == m_queueGeneration)
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(count));
}

void EventManager::ClearRemovals()
{
    ApplyDetachments();
}

void EventManager::ClearEventsFromQueue()
{
    std::vector<EventHolder>().swap(m_queue);
    ++m_queueGeneration;
}

void EventManager::Reset()
{
    m_receivers.clear();
    ClearEventsFromQueue();
    std::vector<EventAssociation>().swap(m_pendingAttachments);
    std::vector<EventAssociation>().swap(m_pendingDetachments);
}

void EventManager::ApplyDetachments()
{
    std::vector<EventAssociation> detachments;
    detachments.swap(m_pendingDetachments);
    for (const EventAssociation& d : detachments)
        internal_detach(d.type, d.receiver);
}

bool EventManager::IsDetachPending(unsigned int type, const IEventRecv* receiver) const
{
    for (const EventAssociation& d : m_pendingDetachments)
        if (d.type == type && d.receiver == receiver)
            return true;
    return false;
}

void EventManager::sendEvent(const IEvent& event)
{
    const unsigned int type = event.m_type;
    // The walk finds its place again after each call by the last receiver's address, so it
    // stays in ascending order and valid whatever a receiver changes on this manager.
    IEventRecv* last = nullptr;
    bool first = true;
    for (;;) {
        const auto entry = m_receivers.find(type);
        if (entry == m_receivers.end())
            return;
        const std::set<IEventRecv*>& receivers = entry->second;
        const auto next = first ? receivers.begin() : receivers.upper_bound(last);
        if (next == receivers.end())
            return;
        last = *next;
        first = false;
        if (!IsDetachPending(type, last))
            last->onEvent(&event, this);
    }
}

void EventManager::internal_attach(unsigned int type, IEventRecv* receiver)
{
    std::set<IEventRecv*>& receivers = m_receivers[type];
    const bool firstReceiver = receivers.empty();
    receivers.insert(receiver);
    OnReceiverAttached(type, firstReceiver);
}

void EventManager::internal_detach(unsigned int type, IEventRecv* receiver)
{
    const auto entry = m_receivers.find(type);
    if (entry == m_receivers.end())
        return;
    entry->second.erase(receiver);
    OnReceiverDetached(type, entry->second.empty());
}
