/*
 * Delivers events to receivers listed by type, either at once or from a queue of byte copies.
 * Attach and detach requests collect in pending lists until UpdateEvents applies them and then
 * delivers the queue through sendEvent. Receivers may raise events or make requests during a
 * delivery, so the loops work on copies and compare generation counters to notice that a list or
 * the queue was changed under them. Serial numbers give each type's receivers their order and let
 * an interrupted walk resume.
 */
#include "game/app/EventManager.h"

#include "engine/core/os.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The result points into the slot, so it is valid only as long as that slot stays in place.
const IEvent* EventIn(const EventManager::EventHolder& slot)
{
    return reinterpret_cast<const IEvent*>(slot.bytes);
}

// First entry of a serial-sorted list whose serial is above `serial`.
template <class List>
std::size_t FirstAfter(const List& list, std::uint64_t serial)
{
    // The serial itself need not be present: in 2, 5, 9 both 5 and 6 give index 2.
    const auto it = std::upper_bound(
        list.begin(), list.end(), serial,
        [](std::uint64_t s, const typename List::value_type& e) { return s < e.serial; });
    return std::size_t(it - list.begin());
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

// The backward loop keeps the indexes still to visit valid after an erase and removes repeated
// requests too. The receiver stays listed until the detachment is applied; until then sendEvent
// only compares its pointer and does not call it.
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
    // The signed comparison rejects negative sizes as well, before the size is used as a copy
    // length.
    if (size < int(sizeof(IEvent)) || size > int(EVENT_SLOT_SIZE)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "EventManager: event of type %u and %d bytes does not fit a queue slot", event.m_type,
                                  size);
        return;
    }
    m_queue.emplace_back();
    EventHolder& slot = m_queue.back();
    std::memset(slot.bytes, 0, sizeof slot.bytes);
    std::memcpy(slot.bytes, static_cast<const void*>(&event), std::size_t(size));
}

void EventManager::UpdateEvents(int)
{
    // Detachments go first so that a receiver detached and attached again in one pass ends up
    // listed, at the end. In the opposite order the attachment would find it present and the
    // detachment would then remove it.
    ApplyDetachments();

    std::vector<EventAssociation> attachments;
    // Emptying the member list first makes requests that arrive during the loop wait for the next
    // call.
    attachments.swap(m_pendingAttachments);
    for (const EventAssociation& a : attachments)
        internal_attach(a.type, a.receiver);

    // The count is fixed here, so events raised by receivers stay queued: with 3 events waiting
    // and 1 raised meanwhile, 3 are delivered and erased and 1 remains.
    const std::size_t count = m_queue.size();
    const unsigned int generation = m_queueGeneration;
    for (std::size_t i = 0; i < count && generation == m_queueGeneration; ++i) {
        // Delivered from a copy: receivers may queue events, which can move the queue's
        // storage while later receivers still read this one.
        const EventHolder slot = m_queue[i];
        sendEvent(*EventIn(slot));
    }
    // After a queue drop the count no longer describes the queue, and erasing by it could run past
    // the end or remove events queued since.
    if (generation == m_queueGeneration)
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(count));
}

void EventManager::ClearRemovals()
{
    ApplyDetachments();
}

void EventManager::ClearEventsFromQueue()
{
    // Swapping with an empty vector also gives up the storage, which clear would keep.
    std::vector<EventHolder>().swap(m_queue);
    ++m_queueGeneration;
}

void EventManager::Reset()
{
    m_receivers.clear();
    // Tells a walk in progress that its list is gone. m_nextSerial is not reset, so receivers
    // attached later still get higher serials than any before.
    ++m_listsGeneration;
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
    const auto entry = m_receivers.find(type);
    if (entry == m_receivers.end())
        return;
    // The walk keeps the serial of the last receiver called; when a receiver changed the lists
    // meanwhile, it finds its place again by that serial, so it stays in attach order and valid
    // whatever a receiver changes on this manager.
    const std::vector<Listed>* list = &entry->second.inOrder;
    unsigned int generation = m_listsGeneration;
    std::size_t next = 0;
    while (next < list->size()) {
        // Copied because the call may change the list, while the serial is still needed afterwards
        // to find the place again.
        const Listed listed = (*list)[next];
        if (!IsDetachPending(type, listed.receiver))
            listed.receiver->onEvent(&event, this);
        if (generation == m_listsGeneration) {
            ++next;
            continue;
        }
        const auto again = m_receivers.find(type);
        if (again == m_receivers.end())
            return;
        list = &again->second.inOrder;
        generation = m_listsGeneration;
        // If serial 4 of 4, 7, 9 is removed while 7 is being called, the list is 7, 9 and the walk
        // resumes at index 1, which is 9. Simply advancing to index 2 would skip it.
        next = FirstAfter(*list, listed.serial);
    }
}

void EventManager::internal_attach(unsigned int type, IEventRecv* receiver)
{
    Receivers& receivers = m_receivers[type];
    const bool firstReceiver = receivers.inOrder.empty();
    // For a receiver already listed emplace changes nothing, so it keeps its serial and place, but
    // the hook below still runs.
    if (receivers.serialOf.emplace(receiver, m_nextSerial).second) {
        receivers.inOrder.push_back({m_nextSerial, receiver});
        ++m_nextSerial;
        ++m_listsGeneration;
    }
    OnReceiverAttached(type, firstReceiver);
}

void EventManager::internal_detach(unsigned int type, IEventRecv* receiver)
{
    const auto entry = m_receivers.find(type);
    if (entry == m_receivers.end())
        return;
    Receivers& receivers = entry->second;
    const auto found = receivers.serialOf.find(receiver);
    if (found != receivers.serialOf.end()) {
        // The serial is known to be listed, so it sits just before the first higher one: removing
        // 5 from 2, 5, 9 gives 2 - 1 = 1.
        const std::size_t at = FirstAfter(receivers.inOrder, found->second) - 1;
        receivers.inOrder.erase(receivers.inOrder.begin() + std::ptrdiff_t(at));
        receivers.serialOf.erase(found);
        ++m_listsGeneration;
    }
    // An emptied type keeps its map entry, so a later detachment for it calls the hook again; a
    // type with no entry returned above without a hook.
    OnReceiverDetached(type, receivers.inOrder.empty());
}
