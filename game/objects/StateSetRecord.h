// Record of the states-set component (type 12): named states, each with the animations it picks
// from and their timed tracks of game events, sounds and scripts. Times are milliseconds within
// the clip; an event covers [m_start, m_end). Field lists are in stream order (RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// A game event.
struct CContainerTrackEvent
{
    std::string m_eventName;
    // With a start of 100 and an end of 200 the event covers 100 to 199. Equal start and end cover
    // nothing.
    int32_t m_start = 0;
    int32_t m_end = 0;
    int32_t m_code = 0;
    int32_t m_value = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_eventName); v(m_start); v(m_end); v(m_code); v(m_value);
    }
};

// A sound event.
struct CContainerTrackEvent_
{
    std::string m_eventName;
    int32_t m_start = 0;
    int32_t m_end = 0;
    // The seven flags are separate fields, not bits of one number, so each must keep its place in
    // Fields.
    bool m_is3D = false;
    bool m_play = false;
    bool m_noRetrigger = false;
    bool m_stopOnStateExit = false;
    bool m_anyState = false;
    bool m_pausable = false;
    bool m_loop = false;
    int32_t m_maxDistance = 0;
    int32_t m_fadeMs = 0;
    std::vector<std::string> m_soundNames; // one is picked at random at each start

    template <class V>
    void Fields(V& v)
    {
        v(m_eventName); v(m_start); v(m_end); v(m_is3D); v(m_play); v(m_noRetrigger);
        v(m_stopOnStateExit); v(m_anyState); v(m_pausable); v(m_loop); v(m_maxDistance);
        v(m_fadeMs); v(m_soundNames);
    }
};

// A script event.
struct CContainerTrackEvent__
{
    std::string m_eventName;
    int32_t m_start = 0;
    int32_t m_end = 0;
    std::string m_script;

    template <class V>
    void Fields(V& v)
    {
        v(m_eventName); v(m_start); v(m_end); v(m_script);
    }
};

// The three track types begin with the same two strings and differ in the type of their events, so
// a change to the common head has to be made in all three.
struct CContainerTracks_GameEvent
{
    std::string m_trackName;
    std::string m_trackText;
    std::vector<CContainerTrackEvent> m_events;

    template <class V>
    void Fields(V& v)
    {
        v(m_trackName); v(m_trackText); v(m_events);
    }
};

struct CContainerTracks_Sound
{
    std::string m_trackName;
    std::string m_trackText;
    std::vector<CContainerTrackEvent_> m_events;

    template <class V>
    void Fields(V& v)
    {
        v(m_trackName); v(m_trackText); v(m_events);
    }
    // Lets a sound track be read by itself. It uses the same Fields as a track nested in an
    // animation, so both forms share one layout.
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerTracks_Script
{
    std::string m_trackName;
    std::string m_trackText;
    std::vector<CContainerTrackEvent__> m_events;

    template <class V>
    void Fields(V& v)
    {
        v(m_trackName); v(m_trackText); v(m_events);
    }
};

struct CContainerStateAnimation
{
    std::string m_animationName;
    float m_speed = 0.0f;
    // The three lists are read one after the other, game events, then sounds, then scripts.
    // Swapping two of them would read one kind of event with the field list of another.
    std::vector<CContainerTracks_GameEvent> m_gameEventTracks;
    std::vector<CContainerTracks_Sound> m_soundTracks;
    std::vector<CContainerTracks_Script> m_scriptTracks;

    template <class V>
    void Fields(V& v)
    {
        v(m_animationName); v(m_speed); v(m_gameEventTracks); v(m_soundTracks); v(m_scriptTracks);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerTrigger
{
    int32_t m_triggerType = 0;
    // Always four values, whatever m_triggerType holds, so the size of this part does not depend
    // on the kind of trigger.
    int32_t m_params[4] = {0, 0, 0, 0};
    bool m_flag = false;
    std::string m_text;

    template <class V>
    void Fields(V& v)
    {
        v(m_triggerType); v(m_params); v(m_flag); v(m_text);
    }
};

struct CContainerState
{
    std::string m_name;
    int32_t m_type = 0;
    bool m_loop = false;
    int32_t m_playCount = 0;
    int32_t m_replayMode = 0;
    // Held as a string, while CComponentStateSet::m_initialState is an integer, so the two cannot
    // be compared directly.
    std::string m_nextState;
    int32_t m_filterKeyA = 0;
    int32_t m_filterKeyB = 0;
    int32_t m_extra = 0;
    int32_t m_filterMask = 0;
    int32_t m_animSelection = 0;
    std::vector<CContainerStateAnimation> m_animations;
    std::vector<CContainerTrigger> m_triggers;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_type); v(m_loop); v(m_playCount); v(m_replayMode); v(m_nextState);
        v(m_filterKeyA); v(m_filterKeyB); v(m_extra); v(m_filterMask); v(m_animSelection);
        v(m_animations); v(m_triggers);
    }
    // Reads one state with everything below it, using the same field list as a state inside
    // CComponentStateSet.
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Root of a nested record: states hold animations, animations hold tracks and tracks hold events.
// One Load call reads the whole tree, parents before children, so a field added to an event moves
// all the data that follows it.
class CComponentStateSet : public IComponentBase
{
public:
    int32_t m_initialState = 0;
    std::vector<CContainerState> m_states;

    template <class V>
    void Fields(V& v)
    {
        v(m_initialState); v(m_states);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
