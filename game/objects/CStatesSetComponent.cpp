/*
 * Steps a state machine through its record's states on two slots and turns the playing clip's time
 * into game events and sounds. SetStateOnSlot enters a state and starts its clip, Update scans the
 * time passed since the last scan, and the animation component's finished event drives replays and
 * the move to the next state. They share the slots, the list of started sounds and two flags, one
 * for a fresh entry and one that shows whether a listener has picked a state. Load comes before
 * Init, which enters the initial state.
 */
#include "game/objects/CStatesSetComponent.h"

#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/sound/AuvoSoundManager.h"
#include "engine/core/vantryMath.h"
#include "platform/Rand.h"

#include <cstring>
#include <strings.h>

namespace {

// A fade kept as a float goes back to the sound manager in whole milliseconds: a record's
// fade near 2^31 ms rounds up to 2^31 as a float, which a plain cast to int cannot hold.
int FadeArgument(float ms)
{
    return vantry::core::truncateToS32(ms);
}

} // namespace

// The animation component is fetched once, so the owner must have it before this component is
// built; without one, states still change but no clip plays and no track is scanned.
CStatesSetComponent::CStatesSetComponent(CGameObject* owner) : IComponent(owner), IEventRecv()
{
    owner->AddListener(this);
    m_animationComponent = static_cast<CAnimationComponent*>(owner->m_animation);
    if (m_animationComponent != nullptr)
        m_animationComponent->AddAnimationFinishedListener(this);
    if (GlobalEventManager::Singleton != nullptr) {
        GlobalEventManager::Singleton->attach(45, this);
        GlobalEventManager::Singleton->attach(46, this);
    }
}

CStatesSetComponent::~CStatesSetComponent()
{
    m_owner->RemoveListener(this);
    // The kept pointer is used only while the owner still holds that same component; one removed
    // or replaced meanwhile may be gone.
    if (m_owner->m_animation == m_animationComponent && m_animationComponent != nullptr)
        m_animationComponent->RemoveAnimationFinishedListener(this);
    if (AuvoSoundManager::Singleton != nullptr) {
        for (const TSoundData& s : m_sounds)
            AuvoSoundManager::Singleton->StopByHandleId(s.m_soundId, s.m_handle, FadeArgument(s.m_fadeMs));
    }
    if (GlobalEventManager::Singleton != nullptr) {
        GlobalEventManager::Singleton->withdraw(45, this);
        GlobalEventManager::Singleton->withdraw(46, this);
    }
}

// The own record stays in use unless a borrowed one replaces it: with two references, or a single
// one without a state set, nothing is borrowed. A failed load returns before m_record is touched.
bool CStatesSetComponent::Load(CMemoryStream* stream)
{
    m_recordBorrowed = false;
    if (!m_ownRecord.Load(stream, m_template))
        return false;
    m_record = m_ownRecord.Get();
    // An object template that references exactly one other template plays that template's
    // states.
    CLevel* level = CLevel::GetLevel();
    CGameObjectManager* manager = level != nullptr ? level->GetObjectManager() : nullptr;
    if (manager != nullptr) {
        const std::vector<int> references = manager->GetObjectReferencesTemplateFromObject(m_owner->GetTemplateID());
        if (references.size() == 1) {
            if (const auto* borrowed = dynamic_cast<const CComponentStateSet*>(
                    manager->GetComponentTemplateFromObject(references[0], TYPE))) {
                m_record = borrowed;
                m_recordBorrowed = true;
            }
        }
    }
    return true;
}

// Clears both slots before ReInit, so the first entry has no previous state; ReInit alone keeps
// them, and the state running until then becomes the old state of slot 0.
void CStatesSetComponent::Init()
{
    m_slots[0] = TStateSlot();
    m_slots[1] = TStateSlot();
    ReInit();
}

void CStatesSetComponent::ReInit()
{
    m_sequenceCounters.assign(m_record != nullptr ? m_record->m_states.size() : 0, 0);
    if (m_record != nullptr)
        SetStateOnSlot(0, m_record->m_initialState, 2, false);
    m_speedFactor = 1.0f;
}

// Slots use -1 for no state, and this range check turns it into null, so callers test the pointer
// and not the index.
const CContainerState* CStatesSetComponent::GetState(int index) const
{
    if (m_record == nullptr || index < 0 || index >= static_cast<int>(m_record->m_states.size()))
        return nullptr;
    return &m_record->m_states[static_cast<std::size_t>(index)];
}

const CContainerState* CStatesSetComponent::GetState(const char* name) const
{
    return GetState(GetStateIdx(name, nullptr));
}

// A filter field of -1 matches anything. The mask needs just one common bit: mask 6 accepts a
// state with 2 (6 & 2 is 2) and refuses one with 8.
static bool PassesFilter(const CContainerState& s, const StateFilter* f)
{
    if (f == nullptr)
        return true;
    return (f->m_type == -1 || f->m_type == s.m_type) && (f->m_keyA == -1 || f->m_keyA == s.m_filterKeyA) &&
           (f->m_keyB == -1 || f->m_keyB == s.m_filterKeyB) && (f->m_mask == -1 || (f->m_mask & s.m_filterMask) != 0);
}

int CStatesSetComponent::GetStateIdx(const StateFilter* filter) const
{
    if (m_record == nullptr)
        return -1;
    for (std::size_t i = 0; i < m_record->m_states.size() && i < 65535; ++i) {
        if (PassesFilter(m_record->m_states[i], filter))
            return static_cast<int>(i);
    }
    return -1;
}

int CStatesSetComponent::GetStateIdx(int type) const
{
    StateFilter f;
    f.m_type = type;
    return GetStateIdx(&f);
}

// Names compare without regard to case, and with duplicates the lowest index wins.
int CStatesSetComponent::GetStateIdx(const char* name, const StateFilter* filter) const
{
    if (m_record == nullptr || name == nullptr)
        return -1;
    for (std::size_t i = 0; i < m_record->m_states.size() && i < 65535; ++i) {
        const CContainerState& s = m_record->m_states[i];
        if (strcasecmp(s.m_name.c_str(), name) == 0 && PassesFilter(s, filter))
            return static_cast<int>(i);
    }
    return -1;
}

// GetSlot maps every number but 1 to slot 0, so these getters answer for slot 0 when given 5,
// while SetStateOnSlot and DisableStateSlot ignore such a slot.
const CContainerState* CStatesSetComponent::GetCurrentStateOnSlot(int slot) const
{
    return GetState(GetSlot(slot).m_state);
}

const CContainerState* CStatesSetComponent::GetOldStateOnSlot(int slot) const
{
    return GetState(GetSlot(slot).m_oldState);
}

int CStatesSetComponent::GetCurrentStateIdxOnSlot(int slot) const
{
    return GetSlot(slot).m_state;
}

int CStatesSetComponent::GetOldStateIdxOnSlot(int slot) const
{
    return GetSlot(slot).m_oldState;
}

bool CStatesSetComponent::HasCurrentStateLoopOnSlot(int slot) const
{
    const CContainerState* s = GetCurrentStateOnSlot(slot);
    return s != nullptr && s->m_loop;
}

int CStatesSetComponent::GetCurrentStateTypeOnSlot(int slot) const
{
    const CContainerState* s = GetCurrentStateOnSlot(slot);
    return s != nullptr ? s->m_type : -1;
}

int CStatesSetComponent::GetOldStateTypeOnSlot(int slot) const
{
    const CContainerState* s = GetOldStateOnSlot(slot);
    return s != nullptr ? s->m_type : -1;
}

std::string CStatesSetComponent::GetNextStateOnSlot(int slot) const
{
    const CContainerState* s = GetCurrentStateOnSlot(slot);
    return s != nullptr ? s->m_nextState : std::string();
}

// Steps before it returns: with 3 animations and a counter at 0 the picks are 1, 2, 0, 1. Entry
// picks and replays of a state share its counter.
int CStatesSetComponent::NextSequential(int stateIndex, int count)
{
    if (count <= 0 || stateIndex < 0 || stateIndex >= static_cast<int>(m_sequenceCounters.size()))
        return 0;
    int32_t& counter = m_sequenceCounters[static_cast<std::size_t>(stateIndex)];
    counter = counter + 1 >= count ? 0 : counter + 1;
    return counter;
}

void CStatesSetComponent::SetStateOnSlot(int slot, const char* name, int filterMode, bool force)
{
    const int index = GetStateIdx(name, nullptr);
    if (index >= 0)
        SetStateOnSlot(slot, index, filterMode, force);
}

void CStatesSetComponent::SetStateOnSlot(int slot, int stateIndex, int filterMode, bool force)
{
    if (slot != 0 && slot != 1)
        return;
    const CContainerState* state = GetState(stateIndex);
    if (state == nullptr)
        return;
    m_stateEntered = true;
    m_stateChanged = true;
    TStateSlot& s = m_slots[slot];
    const CContainerState* old = GetState(s.m_state);
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    // Runs from the end so that an erase does not shift entries still to be visited. Entering the
    // same state again stops its flagged sounds too.
    for (std::size_t i = m_sounds.size(); i-- > 0;) {
        const TSoundData& d = m_sounds[i];
        if ((d.m_flags & 1) != 0 && d.m_stateIndex == s.m_state && sound != nullptr &&
            sound->IsPlayingByHandleId(d.m_soundId, d.m_handle)) {
            sound->StopByHandleId(d.m_soundId, d.m_handle, FadeArgument(d.m_fadeMs));
            m_sounds.erase(m_sounds.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    const int n = static_cast<int>(state->m_animations.size());
    // A state without animations leaves the animation component as it is. The index of -1 keeps
    // UpdateTracksEvents off this slot and makes the next entry start its clip in full.
    if (n == 0) {
        s.m_oldState = s.m_state;
        s.m_state = stateIndex;
        s.m_animIndex = -1;
        s.m_animId = -1;
        return;
    }
    int a = 0;
    if (state->m_animSelection == 1)
        a = NextSequential(stateIndex, n);
    else if (n > 1)
        a = random(0, n);
    if (a < 0 || a >= n)
        a = 0;
    const std::string& newName = state->m_animations[static_cast<std::size_t>(a)].m_animationName;
    CAnimationComponent* anim = m_animationComponent;
    // Entering the state already in the slot lets its clip run on and refills the play count,
    // provided the pick has the same name and this slot's layer is active, or none is (-1). A clip
    // that has finished is started again, as nothing would move otherwise.
    bool restart = force || s.m_animIndex < 0 || stateIndex != s.m_state;
    if (!restart && anim != nullptr && anim->IsCurrentAnimFinished() && old != nullptr &&
        s.m_animIndex < static_cast<int>(old->m_animations.size()) &&
        old->m_animations[static_cast<std::size_t>(s.m_animIndex)].m_animationName == newName)
        restart = true;
    if (!restart) {
        const bool sameName = s.m_animIndex < n && state->m_animations[static_cast<std::size_t>(s.m_animIndex)].m_animationName == newName;
        const int active = anim != nullptr ? anim->GetActiveAnimationSlot() : -1;
        if (sameName && (active == slot || active == -1)) {
            s.m_oldState = s.m_state;
            s.m_state = stateIndex;
            s.m_animIndex = a;
            s.m_playsLeft = state->m_playCount;
        } else {
            restart = true;
        }
    }
    if (restart) {
        s.m_oldState = s.m_state;
        s.m_animIndex = a;
        s.m_state = stateIndex;
        s.m_playsLeft = state->m_playCount;
        s.m_animId = anim != nullptr ? anim->GetAnimnationIdFromName(newName.c_str()) : -1;
        if (anim != nullptr) {
            anim->PlayMixedAnimation(slot, s.m_animId, false);
            // The scan starts from the new clip's own time; the old clip's mark would make the
            // next scan sweep a stretch that never played.
            s.m_nextTime = anim->GetCurrentAnimationTimeOnSlot(slot);
        }
    }
    // Applied to a clip that runs on as well, since a pick of the same name can carry another
    // speed. Filter mode 0, used for a following state, leaves the layers alone.
    if (anim != nullptr) {
        anim->SetMixedAnimationSpeed(slot, state->m_animations[static_cast<std::size_t>(s.m_animIndex)].m_speed * m_speedFactor);
        anim->SetMixedAnimationLoop(slot, state->m_loop);
        // Mode 1 splits the body between the layers by the first filter set (both layers
        // weigh half); mode 2 lifts any filter and gives this slot's layer the whole body.
        if (filterMode == 1) {
            anim->ActivateFilterSet(0);
        } else if (filterMode == 2) {
            anim->DeactivateFilter();
            anim->SetActiveAnimationSlot(slot);
        }
    }
}

void CStatesSetComponent::DisableStateSlot(int slot)
{
    if (slot != 0 && slot != 1)
        return;
    TStateSlot& s = m_slots[slot];
    if (GetState(s.m_state) == nullptr)
        return;
    s = TStateSlot();
    // The other layer takes the whole body again: a filter left on would keep it at half weight.
    if (m_animationComponent != nullptr) {
        m_animationComponent->DeactivateFilter();
        m_animationComponent->SetActiveAnimationSlot(1 - slot);
    }
}

// Tests overlap, so a long event is hit by each scan that touches it. With from 100 and to 133,
// [120, 125) hits and [90, 100) misses. Wrapped, from 950 to 30 in a clip of 1000, [980, 990) hits
// by the first half, [10, 20) by the second, [500, 600) by neither.
bool CStatesSetComponent::CheckEventHit(int from, int to, int length, int start, int end, bool /*backward*/)
{
    if (from <= to)
        return start <= to && end > from;
    return (start <= length && end > from) || (start <= to && end > 0);
}

void CStatesSetComponent::UpdateTracksEvents(int slot)
{
    TStateSlot& s = m_slots[slot];
    const CContainerState* state = GetState(s.m_state);
    CAnimationComponent* anim = m_animationComponent;
    if (state == nullptr || s.m_animIndex < 0 || s.m_animIndex >= static_cast<int>(state->m_animations.size()) ||
        anim == nullptr)
        return;
    const bool backward = anim->GetCurrentAnimationSpeedOnSlot(slot) < 0;
    const int t = anim->GetCurrentAnimationTimeOnSlot(slot);
    const int length = anim->GetCurrentAnimationLengthOnSlot(slot);
    const int next = backward ? t - 1 : t + 1;
    // The mark m_nextTime is the first time not yet scanned. Forward from 0, a scan at 33 covers
    // 0..33 and leaves 34; one at 66 covers 34..66 and leaves 67. Another call at 66 finds 67 - 1
    // and returns, so a clip standing still reports nothing twice.
    if ((!backward && t == s.m_nextTime - 1) || (backward && t == s.m_nextTime + 1))
        return;
    // Backward, the ends are swapped: at time 66 with mark 100 the scan covers 66..100 and leaves
    // 65. So from above to means a wrap in both directions.
    const int from = backward ? t : s.m_nextTime;
    const int to = backward ? s.m_nextTime : t;
    const CContainerStateAnimation& animation = state->m_animations[static_cast<std::size_t>(s.m_animIndex)];
    for (const CContainerTracks_GameEvent& track : animation.m_gameEventTracks) {
        for (const CContainerTrackEvent& e : track.m_events) {
            if (CheckEventHit(from, to, length, e.m_start, e.m_end, backward)) {
                const SGameEvent data{e.m_code, e.m_value};
                m_trackListeners.SendEvent(7, &data);
            }
        }
    }
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    for (const CContainerTracks_Sound& track : animation.m_soundTracks) {
        for (std::size_t e = 0; e < track.m_events.size(); ++e) {
            const CContainerTrackEvent_& ev = track.m_events[e];
            if (ev.m_soundNames.empty() || !CheckEventHit(from, to, length, ev.m_start, ev.m_end, backward))
                continue;
            std::size_t found = m_sounds.size();
            for (std::size_t k = 0; k < m_sounds.size(); ++k) {
                const TSoundData& d = m_sounds[k];
                if (d.m_eventIndex == static_cast<int32_t>(e) && (ev.m_anyState || d.m_stateIndex == s.m_state) &&
                    sound != nullptr && sound->IsPlayingByHandleId(d.m_soundId, d.m_handle)) {
                    found = k;
                    break;
                }
            }
            // An event that does not play is a stop, without a fade. A match is found only with a
            // sound manager present, so the pointer needs no test here.
            if (!ev.m_play) {
                if (found < m_sounds.size()) {
                    sound->StopByHandleId(m_sounds[found].m_soundId, m_sounds[found].m_handle, 0);
                    m_sounds.erase(m_sounds.begin() + static_cast<std::ptrdiff_t>(found));
                }
                continue;
            }
            // An event's window can span many scans, so a sound still playing is not started
            // again, except just after a state entry when the event allows retriggering.
            if (found < m_sounds.size() && (ev.m_noRetrigger || !m_stateEntered))
                continue;
            TSoundData d;
            const std::size_t pick = static_cast<std::size_t>(platform::Rand()) % ev.m_soundNames.size();
            if (sound != nullptr) {
                d.m_soundId = sound->GetSoundIdFromName(ev.m_soundNames[pick].c_str());
                d.m_handle = ev.m_is3D ? sound->Play3D(d.m_soundId, m_owner->GetPosition(), ev.m_loop, 1, false, 1.0f,
                                                       static_cast<float>(ev.m_maxDistance), 1.0f, 0)
                                       : sound->Play(d.m_soundId, ev.m_loop, ev.m_fadeMs, 1, false);
            }
            d.m_fadeMs = static_cast<float>(ev.m_fadeMs);
            d.m_eventIndex = static_cast<int32_t>(e);
            d.m_stateIndex = s.m_state;
            d.m_flags = static_cast<uint8_t>((ev.m_stopOnStateExit ? 1 : 0) | (ev.m_pausable ? 2 : 0));
            m_sounds.push_back(d);
        }
    }
    s.m_nextTime = next;
}

void CStatesSetComponent::Update(int /*dt*/)
{
    UpdateTracksEvents(0);
    UpdateTracksEvents(1);
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    for (std::size_t i = m_sounds.size(); i-- > 0;) {
        if (sound == nullptr || !sound->IsPlayingByHandleId(m_sounds[i].m_soundId, m_sounds[i].m_handle))
            m_sounds.erase(m_sounds.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Cleared after both scans, so each slot's sound events see an entry made since the last
    // Update.
    m_stateEntered = false;
}

void CStatesSetComponent::OnEvent(int type, const void* data)
{
    if (type == CGameObject::EVENT_SCRIPT) {
        // Text events: "open" and "close" (compared with their case) open and close doors and
        // props. The object's named events carry the text as their key.
        const auto* event = static_cast<const IC_Event_Script_Event*>(data);
        if (event != nullptr && event->name == "open")
            SetStateOnSlot(0, "Open", 2, false);
        else if (event != nullptr && event->name == "close")
            SetStateOnSlot(0, "Close", 2, false);
        return;
    }
    if (type != 0 || data == nullptr)
        return;
    const int slot = static_cast<const CAnimationComponent::SFinished*>(data)->slot;
    if (slot != 0 && slot != 1)
        return;
    // The last stretch of the clip is scanned first, or events near its end would be lost. The
    // state is read afterwards because a track listener may have set another one.
    UpdateTracksEvents(slot);
    TStateSlot& s = m_slots[slot];
    const CContainerState* state = GetState(s.m_state);
    if (state == nullptr || state->m_loop)
        return;
    // A play count of 3 replays twice: the ends leave 2, 1 and 0, and the third moves on. A count
    // of 0 goes to -1 and ends after one play, like 1.
    --s.m_playsLeft;
    if (s.m_playsLeft > 0) {
        // Mode 0 repeats the same clip, mode 2 takes the next by the state's counter. The mark is
        // then reset, or the scan would take the jump back for a wrap.
        if (state->m_replayMode == 0) {
            m_animationComponent->PlayAgainMixedAnimation(slot);
        } else if (state->m_replayMode == 2 && !state->m_animations.empty()) {
            s.m_animIndex = NextSequential(s.m_state, static_cast<int>(state->m_animations.size()));
            s.m_animId = m_animationComponent->GetAnimnationIdFromName(
                state->m_animations[static_cast<std::size_t>(s.m_animIndex)].m_animationName.c_str());
            m_animationComponent->PlayMixedAnimation(slot, s.m_animId, false);
        }
        s.m_nextTime = m_animationComponent->GetCurrentAnimationTimeOnSlot(slot);
        return;
    }
    // The flag works as a probe: it is cleared, the listeners hear which slot ended, and if one
    // set a state in either slot, the record's next state is not entered over it.
    m_stateChanged = false;
    const int32_t slotValue = slot;
    m_stateEndListeners.SendEvent(15, &slotValue);
    if (m_stateChanged) {
        m_stateEntered = true;
        return;
    }
    const std::string next = state->m_nextState;  // the record may be replaced by the entry
    // A name that matches no state enters nothing: the slot stays in its finished state and both
    // flags end up false.
    SetStateOnSlot(slot, next.c_str(), 0, false);
    m_stateEntered = m_stateChanged;
}

// Event 45 pauses pausable sounds that are playing, with their own fade; 46 resumes those that are
// not, without one. Other sounds are left alone.
void CStatesSetComponent::onEvent(const IEvent* event, const EventManager* /*from*/)
{
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (event == nullptr || sound == nullptr)
        return;
    for (const TSoundData& d : m_sounds) {
        if ((d.m_flags & 2) == 0)
            continue;
        const bool playing = sound->IsPlayingByHandleId(d.m_soundId, d.m_handle);
        if (event->m_type == 45 && playing)
            sound->PauseByHandleId(d.m_soundId, d.m_handle, FadeArgument(d.m_fadeMs));
        else if (event->m_type == 46 && !playing)
            sound->ResumeByHandleId(d.m_soundId, d.m_handle, 0.0f);
    }
}

// The clip is looked up by name from the record, so the state need not be in a slot and nothing is
// played or changed.
void CStatesSetComponent::GetStateAnimationMotionVector(int stateIndex, vantry::core::vector3df& out, int* status)
{
    out.set(0.0f, 0.0f, 0.0f);
    const CContainerState* state = GetState(stateIndex);
    const int clip = state != nullptr && !state->m_animations.empty() && m_animationComponent != nullptr
                         ? m_animationComponent->GetAnimnationIdFromName(state->m_animations[0].m_animationName.c_str())
                         : -1;
    if (clip >= 0)
        out = m_animationComponent->GetMotionVector(clip);
    if (status != nullptr)
        *status = clip >= 0 ? 0 : -1;
}
