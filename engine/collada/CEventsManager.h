// Animation events: names attached to key times of a model file's events record. While an
// animator plays, its events manager reports every event whose key time the local time passes,
// through a callback the game installs. The record lives in the model file; the manager keeps
// the file (and its reader) through a database copy. Main thread only.
#pragma once

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace collada {

struct STriggeredEvent
{
    s32 delay = 0; // dispatch time minus the event's key time, ms
    const char* eventName = nullptr;
};

typedef void (*EventsCallback)(const STriggeredEvent& event, void* user);

// Logs every event it receives as not handled.
void FxEchoNotHandledEvents(const STriggeredEvent& event, void* user);

class IEventsManager : public IReferenceCounted
{
public:
    virtual void onUpdate(int from, int to) = 0;
    virtual void onUpdate(int prev, int cur, int start, int end) = 0;
    virtual int getEventTimeFromEventName(const char* name) = 0;
};

class CEventsManager : public IEventsManager
{
public:
    CEventsManager(const CColladaDatabase& db, const SAnimationEvents* record);

    void onUpdate(int from, int to) override;
    void onUpdate(int prev, int cur, int start, int end) override;
    int getEventTimeFromEventName(const char* name) override;
    // Calls the callback for keys first..last (inclusive), each name in list order.
    void dispatchEvents(int first, int last, int time);
    // The last key reached at time t, -1 before the first.
    int findKey(int t) const;

    EventsCallback m_callback = &FxEchoNotHandledEvents;
    void* m_userData = nullptr;
    s32 m_lastKey = -1;

private:
    // Keys and lists readable in the file: 0 when the record's arrays do not lie in it.
    int keyCount() const;
    bool reaches(int t, int k) const;
    s32 keyTime(int k) const;

    CColladaDatabase m_db;
    const SAnimationEvents* m_record = nullptr;
    const u8* m_keys = nullptr;
    const res::vector<String>* m_lists = nullptr;
    u32 m_width = 0;
};

} // namespace collada
} // namespace vantry
