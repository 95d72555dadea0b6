// CStatesSetComponent (type 12): the data-driven state machine of an animated object (weapons,
// enemies, turrets, doors, props). The record names states with the animations they pick from,
// their play counts and the state that follows. Two slots each play a state on the animation
// component's slot of the same number; while a state's animation runs, the component scans its
// timed tracks and reports game events crossed (object event 7 to its track listeners) and
// starts and stops sounds; when a non-looping state has played out it tells its state-end
// listeners (event 15) and enters the next state. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/app/IEventRecv.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/IComponent.h"
#include "game/objects/StateSetRecord.h"
#include "game/sound/SoundId.h"

#include <vector>

struct StateFilter
{
    int32_t m_type = -1;
    int32_t m_keyA = -1;
    int32_t m_mask = -1;
    int32_t m_keyB = -1;
};

class CStatesSetComponent : public IComponent, public IEventRecv
{
public:
    static constexpr int TYPE = 12;

    struct TStateSlot
    {
        int32_t m_state = -1;
        int32_t m_oldState = -1;
        int32_t m_animIndex = -1;
        int32_t m_animId = -1;
        int32_t m_nextTime = 0;
        int32_t m_playsLeft = 0;
    };

    struct TSoundData
    {
        SoundEmitterId m_handle = -1;
        SoundId m_soundId = nullptr;
        float m_fadeMs = 0.0f;
        int32_t m_eventIndex = 0;
        int32_t m_stateIndex = -1;  // the whole index of the state that started the sound
        uint8_t m_flags = 0;        // bit 0: stop when the state is left; bit 1: pausable
    };

    // The data of a game event reported to the track listeners (object event 7).
    struct SGameEvent
    {
        int32_t code = 0;
        int32_t value = 0;
    };

    explicit CStatesSetComponent(CGameObject* owner);
    ~CStatesSetComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void Update(int dt) override;
    void OnEvent(int type, const void* data) override;
    void onEvent(const IEvent* event, const EventManager* from) override;

    void SetStateOnSlot(int slot, int stateIndex, int filterMode, bool force);
    void SetStateOnSlot(int slot, const char* name, int filterMode, bool force);
    void SetState(int stateIndex) { SetStateOnSlot(0, stateIndex, 2, false); }
    void DisableStateSlot(int slot);

    const CContainerState* GetState(int index) const;
    const CContainerState* GetState(const char* name) const;
    int GetStateIdx(const StateFilter* filter) const;
    int GetStateIdx(int type) const;
    int GetStateIdx(const char* name, const StateFilter* filter) const;
    const CContainerState* GetCurrentStateOnSlot(int slot) const;
    const CContainerState* GetOldStateOnSlot(int slot) const;
    int GetCurrentStateIdxOnSlot(int slot) const;
    int GetOldStateIdxOnSlot(int slot) const;
    bool HasCurrentStateLoopOnSlot(int slot) const;
    // The type of the slot's current (previous) state; -1 when the slot has none.
    int GetCurrentStateTypeOnSlot(int slot) const;
    int GetOldStateTypeOnSlot(int slot) const;
    // The name of the state that follows the slot's current state; empty when it has none.
    std::string GetNextStateOnSlot(int slot) const;
    // The motion vector of the state's first animation (the animation component's, of that
    // clip): x sideways, y forward; *status 0. A state, first animation or clip that does not
    // exist gives (0, 0, 0) and *status -1. status may be null.
    void GetStateAnimationMotionVector(int stateIndex, vantry::core::vector3df& out, int* status);
    const TStateSlot& GetSlot(int slot) const { return m_slots[slot == 1 ? 1 : 0]; }

    // The window test of the track scan: an event [start, end) against the scanned interval
    // from..to of a clip of `length` ms (wrapped when from > to).
    static bool CheckEventHit(int from, int to, int length, int start, int end, bool backward);

    void AddTrackListener(IComponent* c) { m_trackListeners.Add(c); }
    void AddStateEndListener(IComponent* c) { m_stateEndListeners.Add(c); }
    const std::vector<TSoundData>& GetSounds() const { return m_sounds; }

    float m_speedFactor = 1.0f;

    // The record in use is the state set of the one template the owner's template references
    // (not owned, not the component's own).
    bool IsRecordBorrowed() const { return m_recordBorrowed; }

private:
    void UpdateTracksEvents(int slot);
    int NextSequential(int stateIndex, int count);

    CComponentListenerArray m_trackListeners;
    CComponentListenerArray m_stateEndListeners;
    TStateSlot m_slots[2];
    std::vector<TSoundData> m_sounds;
    TComponentRecord<CComponentStateSet> m_ownRecord;
    const CComponentStateSet* m_record = nullptr;
    bool m_recordBorrowed = false;
    CAnimationComponent* m_animationComponent = nullptr;
    // One counter per state for the sequential animation pick.
    std::vector<int32_t> m_sequenceCounters;
    bool m_stateChanged = false;
    bool m_stateEntered = false;
};
