// IEvent: the base of every event on the game's event bus (EventManager). An event is a plain
// value: a type id chosen by the raiser (one class carries several ids) and the payload of its
// class. The bus queues events by copying their bytes, virtual-table pointer included, so an
// event class has no destructor, owns nothing, derives from IEvent alone and reports its own
// size with GetSize().
//
// Queued copies live in slots of EVENT_SLOT_SIZE bytes. Classes that hold pointers grow on a
// 64-bit host, so every event class declares beside itself that it fits:
//
//     class EvBulletHit : public IEvent { ... };
//     EVENT_FITS_SLOT(EvBulletHit);
#pragma once

#include <cstddef>
#include <type_traits>

// Bytes of one queue slot; slots are aligned for any type.
const std::size_t EVENT_SLOT_SIZE = 128;

class IEvent
{
public:
    explicit IEvent(unsigned int type = 0) : m_type(type) {}

    // Size in bytes of the concrete event object, virtual-table pointer included:
    // `return sizeof(*this);` in every concrete class.
    virtual int GetSize() const = 0;

    unsigned int m_type = 0;

protected:
    // Events are copied bitwise and never deleted through the base.
    ~IEvent() = default;
    IEvent(const IEvent&) = default;
    IEvent& operator=(const IEvent&) = default;
};

// Compile-time check that an event class can be queued: it derives from IEvent, fits one
// slot, needs no stronger alignment than the slot and has nothing to destroy.
template <class TEvent>
struct SEventFitsSlot
{
    static_assert(std::is_base_of<IEvent, TEvent>::value, "an event derives from IEvent");
    static_assert(sizeof(TEvent) <= EVENT_SLOT_SIZE, "the event is larger than a queue slot");
    static_assert(alignof(TEvent) <= alignof(std::max_align_t),
                  "the event needs a stronger alignment than a queue slot has");
    static_assert(std::is_trivially_destructible<TEvent>::value,
                  "an event is a plain value with nothing to destroy");
    static const bool value = true;
};

#define EVENT_FITS_SLOT(EventClass) \
    static_assert(SEventFitsSlot<EventClass>::value, #EventClass " fits an event queue slot")
