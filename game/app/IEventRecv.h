// IEventRecv: what listens on the event bus. A receiver attaches to an EventManager for the
// type ids it wants; the manager holds only its pointer. Destroying a receiver does not detach
// it: it must stay alive until the UpdateEvents that applies its detachment, or leave with
// EventManager::withdraw, which also drops an attachment of it still queued (a plain detach
// queued after an attach in the same frame leaves it attached).
#pragma once

class EventManager;
class IEvent;

class IEventRecv
{
public:
    virtual ~IEventRecv() {}

    // `event` belongs to the caller and lives only during the call; `manager` is the bus that
    // delivers it. Main thread.
    virtual void onEvent(const IEvent* event, const EventManager* manager) = 0;
};
