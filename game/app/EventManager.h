// EventManager: the game's event bus. Per event type id it keeps the set of receivers that
// listen to it; an event is delivered at once (raiseAsync) or queued as a copy and delivered at
// the manager's next UpdateEvents (raiseSync). Attach and detach requests are queued too and
// applied at the start of the next UpdateEvents, detachments first; a receiver asked to detach
// is skipped at once by every delivery of that type on this manager.
//
// Game objects and zones derive from it to form a tree of buses: the hooks OnReceiverAttached
// and OnReceiverDetached let them listen to the bus above only while they have listeners of
// their own (hooks may make requests only on other managers). GlobalEventManager is the
// program-wide bus.
//
// The manager does not own its receivers. Receivers of one type are called in the order they
// were attached: a receiver attached again while listed keeps its place; one detached and
// attached again goes last. The order never depends on addresses, so a run replays the same
// on any allocator or build. Receivers must not call UpdateEvents, ClearRemovals or Reset of the
// manager delivering to them. Main thread only; nothing is locked.
#pragma once

#include "game/app/IEvent.h"
#include "game/app/IEventRecv.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

class EventManager
{
public:
    // One queued event: a bitwise copy of the raised event in its first GetSize() bytes.
    struct alignas(std::max_align_t) EventHolder
    {
        unsigned char bytes[EVENT_SLOT_SIZE];
    };

    struct EventAssociation
    {
        unsigned int type;
        IEventRecv* receiver;
    };

    EventManager() = default;
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;
    // Frees the lists, the queue and the pending lists without calling hooks.
    virtual ~EventManager();

    // Called after a receiver was added for `type` (also when it was already there);
    // firstReceiver when the type had no receiver before. Does nothing here.
    virtual void OnReceiverAttached(unsigned int type, bool firstReceiver);
    // Called after a receiver was removed from an attached type (also when it was absent);
    // noReceiverLeft when the type's list is now empty. Does nothing here.
    virtual void OnReceiverDetached(unsigned int type, bool noReceiverLeft);

    // Queued until the next UpdateEvents.
    void attach(unsigned int type, IEventRecv* receiver);
    // Queued until the next UpdateEvents; deliveries of `type` skip the receiver from now on.
    void detach(unsigned int type, IEventRecv* receiver);
    // For a receiver about to be deleted: detach, and an attachment of it to `type` still
    // queued is dropped, so the next UpdateEvents cannot list it again.
    void withdraw(unsigned int type, IEventRecv* receiver);

    // Delivers the event now to the receivers of its type; they see this object.
    void raiseAsync(const IEvent& event);
    // Queues a copy of GetSize() bytes for the next UpdateEvents. An event whose size does not
    // fit a slot (or is smaller than IEvent) is dropped with a message.
    void raiseSync(const IEvent& event);

    // Applies the pending detachments, then the pending attachments, then delivers the events
    // queued before this call; events queued meanwhile wait for the next call. `timeStep`
    // (ms) is not used.
    void UpdateEvents(int timeStep);
    // Applies the pending detachments now.
    void ClearRemovals();
    // Drops every queued event undelivered (also during a delivery: the rest is not delivered).
    void ClearEventsFromQueue();
    // Forgets every type, receiver, queued event and pending request; calls no hook.
    void Reset();

protected:
    void sendEvent(const IEvent& event);
    void internal_attach(unsigned int type, IEventRecv* receiver);
    void internal_detach(unsigned int type, IEventRecv* receiver);

private:
    // One listed receiver; `serial` grows with every attachment made on this manager, so a
    // type's list is sorted by it and a walk can find its place again after a change.
    struct Listed
    {
        std::uint64_t serial;
        IEventRecv* receiver;
    };
    // The receivers of one type in attach order, and where each one is (looked up only, never
    // walked: its order is not the address-free attach order).
    struct Receivers
    {
        std::vector<Listed> inOrder;
        std::unordered_map<const IEventRecv*, std::uint64_t> serialOf;
    };

    bool IsDetachPending(unsigned int type, const IEventRecv* receiver) const;
    void ApplyDetachments();

    std::map<unsigned int, Receivers> m_receivers;
    std::uint64_t m_nextSerial = 0;
    // Counts changes of the lists, so that a delivery walk notices one made by a receiver.
    unsigned int m_listsGeneration = 0;
    std::vector<EventHolder> m_queue;
    std::vector<EventAssociation> m_pendingAttachments;
    std::vector<EventAssociation> m_pendingDetachments;
    // Counts queue drops, so that a delivery pass notices one made by a receiver.
    unsigned int m_queueGeneration = 0;
};
