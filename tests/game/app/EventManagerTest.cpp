#include "game/app/EvGeneric.h"
#include "game/app/EventManager.h"
#include "game/app/GlobalEventManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Log;

// An event with pointers in it: larger than 64 bytes on a 64-bit host, as several game events.
class EvWide : public IEvent
{
public:
    explicit EvWide(unsigned int type, int value) : IEvent(type), m_value(value) {}
    int GetSize() const override { return sizeof(*this); }

    int m_value = 0;
    const void* m_pointers[13] = {};
};
EVENT_FITS_SLOT(EvWide);
static_assert(sizeof(EvWide) > 64, "the test needs an event past 64 bytes");

// Reports a size larger than a slot: the bus must refuse it without copying.
class EvOversized : public IEvent
{
public:
    EvOversized() : IEvent(1) {}
    int GetSize() const override { return int(EVENT_SLOT_SIZE) + 1; }
};

struct CRecorder : IEventRecv
{
    void onEvent(const IEvent* event, const EventManager*) override
    {
        std::string entry = name + ":" + std::to_string(event->m_type);
        if (const EvWide* wide = dynamic_cast<const EvWide*>(event))
            entry += "=" + std::to_string(wide->m_value);
        log->push_back(entry);
        if (action)
            action(event);
    }

    std::string name;
    Log* log = nullptr;
    std::function<void(const IEvent*)> action;
};

// Receivers in one array: their addresses ascend with their index.
struct SReceivers
{
    explicit SReceivers(Log* log)
    {
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            r[i].name = names[i];
            r[i].log = log;
        }
    }
    CRecorder r[3];
};

// Records the hooks, as a zone or game object would use them.
struct CHookedManager : EventManager
{
    void OnReceiverAttached(unsigned int type, bool first) override
    {
        hooks.push_back("attached " + std::to_string(type) + (first ? " first" : ""));
    }
    void OnReceiverDetached(unsigned int type, bool none) override
    {
        hooks.push_back("detached " + std::to_string(type) + (none ? " none left" : ""));
    }
    Log hooks;
};

TEST(EventManager, AttachTakesEffectAtTheNextUpdate)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(1, &rs.r[0]);
    bus.raiseAsync(EvGeneric(1));
    bus.raiseSync(EvGeneric(1));
    EXPECT_TRUE(log.empty()) << "nobody is attached before UpdateEvents";
    bus.UpdateEvents(33);
    EXPECT_EQ((Log{"a:1"}), log) << "the queued event reaches the receiver attached in step 2";
    log.clear();
    bus.raiseAsync(EvGeneric(1));
    bus.raiseAsync(EvGeneric(2));
    EXPECT_EQ((Log{"a:1"}), log);
}

// The order must not follow addresses: "c", "a", "b" are attached against their address order.
TEST(EventManager, ReceiversOfATypeAreCalledInAttachOrder)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(4, &rs.r[2]);
    bus.attach(4, &rs.r[0]);
    bus.attach(4, &rs.r[1]);
    bus.attach(4, &rs.r[0]);  // twice in one frame: held once, at its first place
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(4));
    EXPECT_EQ((Log{"c:4", "a:4", "b:4"}), log);

    log.clear();
    bus.attach(4, &rs.r[2]);  // again in a later frame: keeps its place
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(4));
    EXPECT_EQ((Log{"c:4", "a:4", "b:4"}), log);

    log.clear();
    bus.detach(4, &rs.r[2]);
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(4));
    EXPECT_EQ((Log{"a:4", "b:4"}), log);

    log.clear();
    bus.attach(4, &rs.r[2]);  // detached, then attached again: goes last
    bus.detach(4, &rs.r[0]);  // detach and attach in one frame: re-listed last
    bus.attach(4, &rs.r[0]);
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(4));
    EXPECT_EQ((Log{"b:4", "c:4", "a:4"}), log);
}

// A derived manager (a zone, a game object) may change its lists at once while it delivers.
struct CDirectManager : EventManager
{
    using EventManager::internal_attach;
    using EventManager::internal_detach;
};

TEST(EventManager, WalkKeepsAttachOrderWhenTheListsChangeDuringDelivery)
{
    Log log;
    SReceivers rs(&log);
    CRecorder d;
    d.name = "d";
    d.log = &log;
    CDirectManager bus;
    bus.attach(6, &rs.r[2]);
    bus.attach(6, &rs.r[1]);
    bus.attach(6, &rs.r[0]);
    bus.UpdateEvents(0);
    // "c" removes itself and lists "d"; "b" removes "a", which was not called yet. The walk
    // goes on after "c", skips "a" and reaches "d", attached last.
    rs.r[2].action = [&](const IEvent*) {
        bus.internal_detach(6, &rs.r[2]);
        bus.internal_attach(6, &d);
    };
    rs.r[1].action = [&](const IEvent*) { bus.internal_detach(6, &rs.r[0]); };
    bus.raiseAsync(EvGeneric(6));
    EXPECT_EQ((Log{"c:6", "b:6", "d:6"}), log);

    log.clear();
    rs.r[1].action = nullptr;
    bus.raiseAsync(EvGeneric(6));
    EXPECT_EQ((Log{"b:6", "d:6"}), log);
}

// Requests made in one frame, the receiver's state after UpdateEvents: detachments apply
// before attachments, so attach + detach in either order ends attached.
struct SRequestCase
{
    const char* requests;  // 'a' attach, 'd' detach, 'u' UpdateEvents
    bool attached;
};
const SRequestCase RequestCases[] = {
    {"au", true},   {"du", false},  {"adu", true}, {"dau", true},
    {"audu", false}, {"auadu", true}, {"audau", true}, {"auddu", false},
};

TEST(EventManager, PendingDetachmentsApplyBeforeAttachments)
{
    for (const SRequestCase& c : RequestCases) {
        Log log;
        SReceivers rs(&log);
        EventManager bus;
        for (const char* p = c.requests; *p; ++p) {
            if (*p == 'a')
                bus.attach(7, &rs.r[0]);
            else if (*p == 'd')
                bus.detach(7, &rs.r[0]);
            else
                bus.UpdateEvents(0);
        }
        bus.raiseAsync(EvGeneric(7));
        EXPECT_EQ(c.attached, log.size() == 1) << c.requests;
    }
}

TEST(EventManager, HooksReportFirstAndLastReceivers)
{
    Log log;
    SReceivers rs(&log);
    CHookedManager bus;
    bus.detach(3, &rs.r[0]);  // never attached: no hook
    bus.attach(3, &rs.r[0]);
    bus.attach(3, &rs.r[0]);
    bus.attach(3, &rs.r[1]);
    bus.UpdateEvents(0);
    bus.detach(3, &rs.r[1]);
    bus.detach(3, &rs.r[2]);  // attached type, absent receiver: hook still called
    bus.detach(3, &rs.r[0]);
    bus.UpdateEvents(0);
    bus.attach(3, &rs.r[2]);  // the entry stayed, empty: first again
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"attached 3 first", "attached 3", "attached 3", "detached 3",
                   "detached 3", "detached 3 none left", "attached 3 first"}),
              bus.hooks);
}

TEST(EventManager, DetachDuringDeliverySkipsTheReceiverAtOnce)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    for (CRecorder& r : rs.r)
        bus.attach(5, &r);
    bus.UpdateEvents(0);
    // "a" detaches "c" (later in the walk) and itself; the walk goes on with "b" only.
    rs.r[0].action = [&](const IEvent*) {
        bus.detach(5, &rs.r[2]);
        bus.detach(5, &rs.r[0]);
    };
    bus.raiseAsync(EvGeneric(5));
    EXPECT_EQ((Log{"a:5", "b:5"}), log);
    log.clear();
    bus.raiseAsync(EvGeneric(5));
    EXPECT_EQ((Log{"b:5"}), log) << "skipped until the detachment is applied";
    log.clear();
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(5));
    EXPECT_EQ((Log{"b:5"}), log);
}

TEST(EventManager, EventsRaisedDuringDeliveryKeepTheirOrderAcrossFrames)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(1, &rs.r[0]);
    bus.attach(2, &rs.r[1]);
    bus.attach(3, &rs.r[2]);
    bus.UpdateEvents(0);
    // On 1, "a" queues a 3 and raises a 2 at once (delivered inside its call).
    rs.r[0].action = [&](const IEvent*) {
        bus.raiseSync(EvWide(3, 30));
        bus.raiseAsync(EvGeneric(2));
    };
    bus.raiseSync(EvWide(1, 10));
    bus.raiseSync(EvWide(3, 31));
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"a:1=10", "b:2", "c:3=31"}), log);
    log.clear();
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"c:3=30"}), log) << "queued during delivery: delivered at the next update";
    log.clear();
    bus.UpdateEvents(0);
    EXPECT_TRUE(log.empty());
}

TEST(EventManager, QueuedCopiesKeepClassTypeAndPayload)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(9, &rs.r[0]);
    bus.attach(9, &rs.r[1]);
    bus.UpdateEvents(0);

    const IEvent* seen = nullptr;
    const void* pointer = nullptr;
    rs.r[1].action = [&](const IEvent* e) {
        seen = e;
        pointer = static_cast<const EvWide*>(e)->m_pointers[12];
    };
    EvWide wide(9, 77);
    wide.m_pointers[12] = &log;
    bus.raiseSync(wide);
    wide.m_value = 0;  // the queue holds its own copy
    // Many events queued while the first is delivered move the queue's storage; the receivers
    // after "a" must still read the event intact.
    rs.r[0].action = [&](const IEvent*) {
        for (int i = 0; i < 100; ++i)
            bus.raiseSync(EvGeneric(50));
    };
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"a:9=77", "b:9=77"}), log);
    EXPECT_NE(static_cast<const IEvent*>(&wide), seen);
    EXPECT_EQ(static_cast<const void*>(&log), pointer);

    log.clear();
    bus.raiseSync(EvGeneric(9));
    rs.r[0].action = nullptr;
    rs.r[1].action = [&](const IEvent* e) {
        EXPECT_NE(nullptr, dynamic_cast<const EvGeneric*>(e));
        EXPECT_EQ(int(sizeof(EvGeneric)), e->GetSize());
    };
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"a:9", "b:9"}), log);
}

TEST(EventManager, RefusesEventsThatDoNotFitASlot)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(1, &rs.r[0]);
    bus.UpdateEvents(0);
    bus.raiseSync(EvOversized());
    bus.UpdateEvents(0);
    EXPECT_TRUE(log.empty());
    bus.raiseAsync(EvOversized());  // at once nothing is copied: delivered
    EXPECT_EQ((Log{"a:1"}), log);
}

TEST(EventManager, ClearingTheQueueDuringDeliveryStopsThePass)
{
    Log log;
    SReceivers rs(&log);
    EventManager bus;
    bus.attach(1, &rs.r[0]);
    bus.attach(2, &rs.r[1]);
    bus.UpdateEvents(0);
    rs.r[0].action = [&](const IEvent*) {
        bus.ClearEventsFromQueue();
        bus.raiseSync(EvGeneric(2));  // queued after the drop: kept for the next update
    };
    bus.raiseSync(EvGeneric(1));
    bus.raiseSync(EvGeneric(2));
    bus.raiseSync(EvGeneric(2));
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"a:1"}), log);
    log.clear();
    rs.r[0].action = nullptr;
    bus.UpdateEvents(0);
    EXPECT_EQ((Log{"b:2"}), log);
}

TEST(EventManager, ClearRemovalsAndResetEmptyTheBus)
{
    Log log;
    SReceivers rs(&log);
    CHookedManager bus;
    bus.attach(1, &rs.r[0]);
    bus.attach(2, &rs.r[1]);
    bus.UpdateEvents(0);
    bus.detach(1, &rs.r[0]);
    bus.ClearRemovals();
    EXPECT_EQ("detached 1 none left", bus.hooks.back());
    bus.raiseSync(EvGeneric(2));
    bus.attach(1, &rs.r[0]);
    bus.detach(2, &rs.r[1]);
    const size_t hooks = bus.hooks.size();
    bus.Reset();
    bus.UpdateEvents(0);
    bus.raiseAsync(EvGeneric(1));
    bus.raiseAsync(EvGeneric(2));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(hooks, bus.hooks.size()) << "Reset calls no hook";
}

TEST(EventManager, GlobalSingletonLivesWithItsManager)
{
    EXPECT_EQ(nullptr, GlobalEventManager::Singleton);
    {
        GlobalEventManager global;
        EXPECT_EQ(&global, GlobalEventManager::Singleton);
    }
    EXPECT_EQ(nullptr, GlobalEventManager::Singleton);
}

} // namespace
